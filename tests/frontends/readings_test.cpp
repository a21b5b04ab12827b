// How odd a reading of a file's bytes is: each rule of the count, on the bytes of one encoding read
// in another, which it counts, beside a text that someone wrote, which it does not; and the hanzi
// that Chinese commonly writes, by which the readings of Chinese are weighed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Encoded.h"
#include "XmlCommonHanzi.h"
#include "XmlEncoding.h"
#include "XmlOddness.h"
#include "XmlReadingRecord.h"

namespace {

using frontends::xmltext::OddnessBy;

// A text written in `written` and read in `read`, as a file saved in one encoding is read in
// another.
std::string Misread(const std::string& utf8, const char* written, const std::string& read) {
    const std::optional<std::string> text = frontends::xmltext::ReadIn(fetest::Encoded(utf8, written), read);
    EXPECT_TRUE(text) << utf8 << " written in " << written << " does not read whole in " << read;
    return text.value_or("");
}

TEST(Oddness, EachRuleCountsAMisreadingAndNotTheTextWritten) {
    struct Row {
        std::string rule, misread, honest;
    };
    const std::vector<Row> rows = {
        {"a sign or control that texts seldom hold", Misread("\u30dd\u30f3\u30d7", "SHIFT_JIS", "ISO-8859-1"),
         "Gr\u00f6\u00dfe \u20ac 5"},
        // The integral halves that CP437 reads the "ô" and "õ" of windows-1252 as: "H\u2320tel".
        {"a sign or control that texts seldom hold", Misread("H\u00f4tel P\u00f5e", "WINDOWS-1252", "CP437"),
         "H\u00f4tel \u222b 5"},
        {"a Latin letter past ASCII after two in a row, or four where one is past Latin-1",
         Misread("\u8a2d\u5b9a", "EUC-JP", "windows-1252"), "Gr\u00f6\u00dfe \u017b\u00f3\u0142\u0107"},
        {"a sign of Latin-1 between two letters", Misread("\u30dd\u30f3", "EUC-JP", "windows-1252"),
         "A \u00d7 B \u00bfQu\u00e9?"},
        {"a digit written small before a letter, or after a word longer than a unit's",
         Misread("\u0142azienki Micha\u0142", "WINDOWS-1250", "windows-1252"), "5 m\u00b3 2 cm\u00b2"},
        {"a degree sign before a small letter", Misread("\u015bnieg", "WINDOWS-1250", "KOI8-R"), "20 \u00b0C 45\u00b0N"},
        {"an operator of mathematics beside a letter", Misread("\u0142azienki", "WINDOWS-1250", "macintosh"),
         "x \u2265 5"},
        {"a sign that a text holds, before a small letter of a word", Misread("\u00c9tage", "UTF-8", "windows-1252"),
         "Gef\u00e4lle 2\u2030 \u201cPump\u201d \u2022 Nord"},
        {"a capital past ASCII inside a word of small letters", Misread("K\u00fchler", "MACINTOSH", "windows-1252"),
         "W\u00e4rme\u00dcbertrager CAF\u00c9"},
        {"a line or block of box drawing beside a letter", Misread("\u015al\u0105sk", "WINDOWS-1250", "CP437"),
         "\u250c\u2500\u2510 1 \u2502 2"},
        {"a letter of ASCII beside a Greek or Cyrillic one", Misread("\u015aroda", "WINDOWS-1250", "windows-1251"),
         "Pivra_\u041d\u0430\u0441\u043e\u0441 \u0391 1"},
        {"a letter past ASCII beside one of another script", Misread("D\u00e9bit", "WINDOWS-1252", "Shift_JIS"),
         "\u30dd\u30f3\u30d7_Pump \u041d\u0430\u0441\u043e\u0441 \u00e9t\u00e9"},
        {"letters of two alphabets across the signs that join a name",
         Misread("\u017c\u00f3\u0142\u0107_\u015bnieg_", "WINDOWS-1250", "KOI8-R"), "Pivra_\u041d\u0430\u0441\u043e\u0441"},
        {"a half-width kana alone", Misread("20\u00b0", "WINDOWS-1252", "Shift_JIS"),
         "\uff7a\uff9d\uff84\uff9b\uff70\uff99 1"},
    };
    for (const Row& row : rows) {
        EXPECT_GT(OddnessBy(row.rule, row.misread), 0u) << row.rule << ": " << row.misread;
        EXPECT_EQ(OddnessBy(row.rule, row.honest), 0u) << row.rule << ": " << row.honest;
        // The oddness of a text is what its rules count, all together, to its last character.
        for (const std::string& text : {row.misread, row.honest}) {
            size_t each = 0;
            for (std::string_view rule : frontends::xmltext::OddRuleNames()) each += OddnessBy(rule, text);
            EXPECT_EQ(frontends::xmltext::Oddness(text), each) << text;
        }
    }
    // A run of Latin letters past ASCII is counted however long: each letter after the first two.
    std::string accents;
    for (int k = 0; k < 300; ++k) accents += "\u00e9";
    EXPECT_EQ(OddnessBy("a Latin letter past ASCII after two in a row, or four where one is past Latin-1", accents),
              298u);
    // Every rule has its row.
    for (std::string_view rule : frontends::xmltext::OddRuleNames())
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.rule == rule; })) << rule;
}

// The enclosed and squared forms that Chinese and Japanese write among their hanzi ("㈱", "㎡") are
// of the script of those hanzi: no letter of another script beside them.
TEST(Oddness, TheSquaredAndEnclosedFormsStandAmongHanzi) {
    for (const std::string text : {"\u9762\u79ef\u33a1", "\u673a\u623f 20\u33a1", "\u3231\u673a\u7535",
                                   "\u682a\u5f0f\u4f1a\u793e\u3231"})
        EXPECT_EQ(frontends::xmltext::Oddness(text), 0u) << text;
}

// Each of the three lists gives common hanzi, to its last: the first and last of GB2312 (the last
// alone in its list), the first and last of Big5's first level (the last a traditional form that
// neither other list holds), the simplified ones of the general standard table that GB2312 lacks,
// of the basic plane and beyond. Each list's first row and first column give them too, where no
// other list holds them: GB2312's "\u7231" and "\u573a" (0xb0ae, 0xb3a1), Big5's "\u8b77" (0xc540).
// Beside them, the rare hanzi that the bytes of UTF-8 and Shift_JIS read in GB18030 give: the first
// of Big5's second level, and two of neither list.
TEST(CommonHanzi, TheListsThatTellThemAndTheRareOnesBeside) {
    using frontends::xmltext::CommonHanzi;
    for (const char32_t c : {U'\u554a', U'\u9f44', U'\u4e00', U'\u7c72', U'\u98a8', U'\u9555', U'\U00020cd0',
                             U'\u7231', U'\u573a', U'\u8b77'})
        EXPECT_TRUE(CommonHanzi(c)) << std::hex << static_cast<unsigned>(c);
    for (const char32_t c : {U'\u57e7', U'\u667d', U'\u5a61', U'\u00e9', U'\u30dd'})
        EXPECT_FALSE(CommonHanzi(c)) << std::hex << static_cast<unsigned>(c);
}

// Each table's levels give their grade, whichever of the tables lists a hanzi: GB2312's first
// level, Big5's first (traditional forms) and the general standard table's levels; a kanji of
// Japanese forms, which Chinese writes otherwise, is common in Japanese alone; no table lists the
// ideographs of the first extension, the last of the basic plane or those beyond it but the
// general standard table's.
TEST(Grades, EachTableAndLevelGivesItsGrade) {
    using namespace frontends::xmltext;
    struct Row {
        const char* what;
        char32_t c;
        Grade chinese, japanese;
    };
    for (const Row& row : std::vector<Row>{
             {"GB2312's first hanzi", U'\u554a', Grade::First, Grade::Unlisted},
             {"GB2312's last of its second level", U'\u9f44', Grade::Second, Grade::Unlisted},
             {"a hanzi of both tables' first levels", U'\u767c', Grade::First, Grade::Second},
             {"a traditional form of Big5's first level", U'\u98a8', Grade::First, Grade::First},
             {"of the general standard table's third level, not GB2312's", U'\u9555', Grade::Third, Grade::Unlisted},
             {"of Big5's second level alone", U'\u66bb', Grade::Third, Grade::Unlisted},
             {"of the general standard table, beyond the basic plane", U'\U0002b5af', Grade::Third, Grade::Unlisted},
             {"a kanji of Japanese form", U'\u6c17', Grade::Unlisted, Grade::First},
             {"the same", U'\u56f3', Grade::Unlisted, Grade::First},
             {"of JIS X 0208's second level", U'\u5f0c', Grade::Unlisted, Grade::Second},
             {"of its last row, added last", U'\u7199', Grade::First, Grade::Second},
             {"of the first extension", U'\u3400', Grade::Unlisted, Grade::Unlisted},
             {"its last", U'\u4db5', Grade::Unlisted, Grade::Unlisted},
             {"past U+9FA5", U'\u9ff4', Grade::Unlisted, Grade::Unlisted},
             {"beyond the basic plane", U'\U0002123d', Grade::Unlisted, Grade::Unlisted},
         }) {
        EXPECT_EQ(ChineseGrade(row.c), row.chinese) << row.what;
        EXPECT_EQ(JapaneseGrade(row.c), row.japanese) << row.what;
    }
    // Big5's two compatibility ideographs, of its second level, as traditional forms.
    for (const char32_t c : {U'\ufa0c', U'\ufa0d'})
        EXPECT_EQ(TraditionalGrade(c), Grade::Third) << std::hex << unsigned(c);
    // The basic plane's code points kept for private use, its first and last, in UTF-8, beside the
    // compatibility ideographs after them.
    for (const char* text : {"\ue000", "A\uf8ff"}) EXPECT_TRUE(HoldsPrivateUse(text)) << text;
    for (const char* text : {"\uf900", "\u9f44", "A"}) EXPECT_FALSE(HoldsPrivateUse(text)) << text;
    // KS X 1001's Hangul, its first and last, and two syllables it leaves out.
    for (const char32_t c : {U'\uac00', U'\ud79d'}) EXPECT_TRUE(CommonHangul(c)) << std::hex << unsigned(c);
    for (const char32_t c : {U'\ub620', U'\ubc56'}) EXPECT_FALSE(CommonHangul(c)) << std::hex << unsigned(c);
}

// The characters of each level that the project keeps, as tools/hanzi/levels.py wrote them, are
// those the C library's converters read the level's bytes as, pair by pair, in their order:
// the weighing grades by the kept ones, and a converter that reads otherwise is a table to write
// again.
namespace levels {
#include "XmlHanziLevels.inc"
}  // namespace levels

TEST(Grades, TheLevelsKeptAreThoseTheConvertersRead) {
    struct Level {
        std::u32string_view kept;
        const char* encoding;
        unsigned lead, lastLead;
        std::vector<std::pair<unsigned, unsigned>> trails;
        unsigned last;
    };
    const std::vector<std::pair<unsigned, unsigned>> euc = {{0xa1, 0xfe}}, big5 = {{0x40, 0x7e}, {0xa1, 0xfe}};
    for (const Level& level : std::vector<Level>{
             {levels::kGb2312FirstCharacters, "GB2312", 0xb0, 0xd7, euc, 0xd7fe},
             {levels::kGb2312SecondCharacters, "GB2312", 0xd8, 0xf7, euc, 0xf7fe},
             {levels::kBig5FirstCharacters, "BIG5", 0xa4, 0xc6, big5, 0xc67e},
             {levels::kBig5SecondCharacters, "BIG5", 0xc9, 0xf9, big5, 0xf9d5},
             {levels::kJisFirstCharacters, "EUC-JP", 0xb0, 0xcf, euc, 0xcffe},
             {levels::kJisSecondCharacters, "EUC-JP", 0xd0, 0xf4, euc, 0xf4fe},
             {levels::kKsHangulCharacters, "EUC-KR", 0xb0, 0xc8, euc, 0xc8fe},
         }) {
        std::string read;
        for (unsigned lead = level.lead; lead <= level.lastLead; ++lead)
            for (const auto& [first, lastTrail] : level.trails)
                for (unsigned trail = first; trail <= lastTrail && (lead << 8 | trail) <= level.last; ++trail) {
                    const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
                    if (const std::optional<std::string> c = frontends::xmltext::ReadIn(pair, level.encoding))
                        read += *c;
                }
        EXPECT_TRUE(frontends::xmltext::CodePoints(read) == level.kept)
            << level.encoding << " from " << std::hex << level.lead;
    }
}

}  // namespace
