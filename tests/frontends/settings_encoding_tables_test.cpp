// What a settings file declared GB2312 or GBK is told of each kind of name that its declaration
// does not read: tables of names of each kind, each saved in the encoding that kind is written in,
// and the share of them told that encoding first, and beside the first, to declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "NameTables.h"
#include "TempDir.h"
#include "XmlOddness.h"
#include "XmlUtf8Scan.h"
#include "XmlUtf8Word.h"
#include "XmlWeighing.h"
#include "kelvane/Utf8.h"
#include "partsmith/PartsmithTargets.h"
#include "utf8proc.h"

namespace {

using fetest::NameTable;

// The encodings that a refusal names in its fix, the first first.
std::vector<std::string> NamedInTheFix(const std::string& said) {
    std::vector<std::string> named;
    const size_t fix = said.find("its XML declaration names it");
    if (fix == std::string::npos) return named;
    constexpr std::string_view kDeclared = "encoding=\"";
    for (size_t at = said.find(kDeclared, fix); at != std::string::npos; at = said.find(kDeclared, at + 1)) {
        const size_t from = at + kDeclared.size();
        named.push_back(said.substr(from, said.find('"', from) - from));
    }
    return named;
}

// What the names of a table are told under a declaration, of those that it leaves a byte of
// unread: how many it leaves so, how many are told their own encoding first to declare, how many
// name it in the fix or say it with its reading, how many are told that the file mixes two
// encodings, and how many name Big5 alone in the fix.
struct Figures {
    size_t refused = 0, first = 0, named = 0, said = 0, mixed = 0, big5Alone = 0;
};

Figures FiguresOf(const NameTable& table, const std::string& declared, fetest::TempDir& dir) {
    Figures f;
    for (const std::string& name : table.names) {
        const std::optional<std::string> bytes = fetest::WrittenIn(name, table.written);
        if (!bytes || fetest::Decoded(*bytes, declared.c_str())) continue;
        ++f.refused;
        partsmith::PartsmithTargets targets;
        const std::string file =
            dir.Write("t.xml", "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n<Targets><Family PartsGuid=\"" +
                                   *bytes + "\"/></Targets>");
        const std::string said = targets.Load(file, [](const std::string&) {}) ? "" : targets.Failure().Text();
        const std::vector<std::string> named = NamedInTheFix(said);
        const std::string told = table.told;
        f.first += !named.empty() && named.front() == told;
        f.named += std::find(named.begin(), named.end(), told) != named.end();
        f.said += said.find(told + " (\"") != std::string::npos;
        f.mixed += said.find("the file mixes two encodings") != std::string::npos ||
                   said.find("a text holds characters of UTF-8") != std::string::npos;
        f.big5Alone += named == std::vector<std::string>{"Big5"} && told != "Big5";
    }
    return f;
}

// Each kind of name that such a file may hold in another encoding, saved in it, is told that
// encoding to declare, first in the share the table states and beside the first in all of them
// (but for those told that the file mixes two encodings, as a GBK that makes a common hanzi of UTF-8
// by chance is): GBK with hanzi that GB2312 lacks, traditional forms, signs and the characters of
// four bytes of GB18030, GB18030; UTF-8 of hanzi, Latin letters, Japanese and Korean, UTF-8;
// Japanese of Shift_JIS, traditional names of Big5, European names of the code pages, their own.
// Where two encodings read the same bytes as common characters, both are named and the one the
// declaration makes likelier first: GBK of one common hanzi and one rare whose bytes Big5 reads
// as two common ones, windows-1250's words that windows-1252 reads in its own letters. GBK's
// hanzi of a lead byte below 0xA1 alone, which Shift_JIS reads as kanji, are told GB18030 with its
// reading wherever they are not told it first. Big5 is never named alone for a name of GBK. Hanzi
// of GB18030's four bytes alone, which a code page reads as letters and digits, GB18030, and so a
// Latin letter of its four bytes among hanzi and letters of ASCII.
TEST(WhatTheFilesSay, UnderAChineseDeclarationEachKindOfNameIsToldItsEncoding) {
    struct Expected {
        const char* kind;
        const char* declared;
        size_t refused, first;  // first: at least
    };
    const std::vector<Expected> expected = {
        {"common hanzi with one or two rare of GBK", "GB2312", 1000, 953},
        {"common hanzi with one or two rare of GBK", "EUC-CN", 1000, 953},
        {"UTF-8 of common hanzi with one or two rare", "GB2312", 982, 974},
        {"UTF-8 of common hanzi with one or two rare", "EUC-CN", 982, 974},
        {"UTF-8 of common hanzi with one or two rare", "GBK", 413, 413},
        {"UTF-8 of common hanzi with one or two rare", "CP936", 413, 413},
        {"a common hanzi and each rare of GBK", "GB2312", 14160, 14160},
        {"a common hanzi and each rare of GBK", "EUC-CN", 14160, 14160},
        {"UTF-8 of a common hanzi and each rare of GBK", "GB2312", 14160, 14160},
        {"UTF-8 of a common hanzi and each rare of GBK", "EUC-CN", 14160, 14160},
        {"UTF-8 of a common hanzi and each rare of GBK", "GBK", 1898, 1898},
        {"UTF-8 of a common hanzi and each rare of GBK", "CP936", 1898, 1898},
        {"traditional forms of GBK", "GB2312", 1000, 997},
        {"traditional forms of GBK", "EUC-CN", 1000, 997},
        {"a sign of GBK beside common hanzi", "GB2312", 984, 984},
        {"a sign of GBK beside common hanzi", "EUC-CN", 984, 984},
        {"a character of four bytes of GB18030 beside common hanzi", "GB2312", 1000, 1000},
        {"a character of four bytes of GB18030 beside common hanzi", "EUC-CN", 1000, 1000},
        {"a character of four bytes of GB18030 beside common hanzi", "GBK", 1000, 1000},
        {"a character of four bytes of GB18030 beside common hanzi", "CP936", 1000, 1000},
        {"UTF-8 of common hanzi", "GB2312", 993, 993},
        {"UTF-8 of common hanzi", "EUC-CN", 993, 993},
        {"UTF-8 of common hanzi", "GBK", 446, 446},
        {"UTF-8 of common hanzi", "CP936", 446, 446},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "GB2312", 998, 998},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "EUC-CN", 998, 998},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "GBK", 553, 553},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "CP936", 553, 553},
        {"UTF-8 of Latin letters in names of ASCII", "GB2312", 335, 335},
        {"UTF-8 of Latin letters in names of ASCII", "EUC-CN", 335, 335},
        {"windows-1252 of European names", "GB2312", 345, 316},
        {"windows-1252 of European names", "EUC-CN", 345, 316},
        {"windows-1252 of European names", "GBK", 10, 10},
        {"windows-1252 of European names", "CP936", 10, 10},
        {"windows-1250 of European names", "GB2312", 240, 64},
        {"windows-1250 of European names", "EUC-CN", 240, 64},
        {"windows-1250 of European names", "GBK", 15, 9},
        {"windows-1250 of European names", "CP936", 15, 9},
        {"Shift_JIS of Japanese", "GB2312", 1000, 989},
        {"Shift_JIS of Japanese", "EUC-CN", 1000, 989},
        {"EUC-JP of Japanese", "GB2312", 0, 0},
        {"EUC-JP of Japanese", "EUC-CN", 0, 0},
        {"EUC-JP of Japanese", "GBK", 0, 0},
        {"EUC-JP of Japanese", "CP936", 0, 0},
        {"UTF-8 of Japanese", "GB2312", 997, 997},
        {"UTF-8 of Japanese", "EUC-CN", 997, 997},
        {"UTF-8 of Japanese", "GBK", 509, 509},
        {"UTF-8 of Japanese", "CP936", 509, 509},
        {"UTF-8 of half-width kana", "GB2312", 965, 965},
        {"UTF-8 of half-width kana", "EUC-CN", 965, 965},
        {"UTF-8 of half-width kana", "GBK", 412, 412},
        {"UTF-8 of half-width kana", "CP936", 412, 412},
        {"Big5 of traditional names", "GB2312", 804, 749},
        {"Big5 of traditional names", "EUC-CN", 804, 749},
        {"Big5 of traditional names", "GBK", 370, 367},
        {"Big5 of traditional names", "CP936", 370, 367},
        {"EUC-KR of Hangul", "GB2312", 0, 0},
        {"EUC-KR of Hangul", "EUC-CN", 0, 0},
        {"EUC-KR of Hangul", "GBK", 0, 0},
        {"EUC-KR of Hangul", "CP936", 0, 0},
        {"UTF-8 of Korean", "GB2312", 996, 996},
        {"UTF-8 of Korean", "EUC-CN", 996, 996},
        {"UTF-8 of Korean", "GBK", 419, 419},
        {"UTF-8 of Korean", "CP936", 419, 419},
        {"hanzi of GBK of a lead byte 0x81 to 0xA0 alone", "GB2312", 1000, 416},
        {"hanzi of GBK of a lead byte 0x81 to 0xA0 alone", "EUC-CN", 1000, 416},
        {"UTF-8 of common kanji", "GB2312", 979, 979},
        {"UTF-8 of common kanji", "EUC-CN", 979, 979},
        {"UTF-8 of common kanji", "GBK", 200, 200},
        {"UTF-8 of common kanji", "CP936", 200, 200},
        {"hanzi of four bytes of GB18030 alone", "GB2312", 1000, 1000},
        {"hanzi of four bytes of GB18030 alone", "EUC-CN", 1000, 1000},
        {"hanzi of four bytes of GB18030 alone", "GBK", 1000, 1000},
        {"hanzi of four bytes of GB18030 alone", "CP936", 1000, 1000},
        {"a Latin letter of four bytes of GB18030 among hanzi and ASCII", "GB2312", 1000, 1000},
        {"a Latin letter of four bytes of GB18030 among hanzi and ASCII", "EUC-CN", 1000, 1000},
        {"a Latin letter of four bytes of GB18030 among hanzi and ASCII", "GBK", 1000, 1000},
        {"a Latin letter of four bytes of GB18030 among hanzi and ASCII", "CP936", 1000, 1000},
    };
    fetest::TempDir dir;
    const std::vector<NameTable> tables = fetest::NamesUnderChinese(1000);
    const bool show = std::getenv("MEPB_SHOW_FIGURES") != nullptr;
    size_t checked = 0;
    for (const NameTable& table : tables)
        for (const char* declared : {"GB2312", "EUC-CN", "GBK", "CP936"}) {
            const Figures f = FiguresOf(table, declared, dir);
            if (show)
                std::printf("        {\"%s\", \"%s\", %zu, %zu},  // named %zu, said %zu, mixed %zu\n", table.kind,
                            declared, f.refused, f.first, f.named, f.said, f.mixed);
            const auto e = std::find_if(expected.begin(), expected.end(), [&](const Expected& x) {
                return std::string_view(x.kind) == table.kind && std::string_view(x.declared) == declared;
            });
            if ((f.refused == 0 || show) && e == expected.end()) continue;
            ASSERT_NE(e, expected.end()) << table.kind << " under " << declared;
            ++checked;
            SCOPED_TRACE(std::string(table.kind) + " under " + declared);
            EXPECT_EQ(f.refused, e->refused);
            EXPECT_GE(f.first, e->first);
            if (table.kind == std::string_view("hanzi of GBK of a lead byte 0x81 to 0xA0 alone")) {
                EXPECT_EQ(f.said, f.refused);
            } else {
                EXPECT_EQ(f.named + f.mixed, f.refused);
            }
            EXPECT_EQ(f.big5Alone, 0u);
        }
    EXPECT_EQ(checked, expected.size());
}

// Whether each character of a text is one that the encoding of that name writes in two bytes from
// `first` to `last`, as the C library writes it: of the level of a table that those bytes hold.
bool EachOfLevel(const std::string& utf8, const char* name, unsigned first, unsigned last) {
    for (size_t at = 0; at < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(std::string_view(utf8).substr(at)), 1);
        const std::optional<std::string> bytes = fetest::WrittenIn(utf8.substr(at, n), name);
        at += n;
        if (!bytes || bytes->size() != 2) return false;
        const unsigned pair = static_cast<unsigned char>((*bytes)[0]) << 8 | static_cast<unsigned char>((*bytes)[1]);
        if (pair < first || pair > last) return false;
    }
    return true;
}

// The hanzi of the Table of General Standard Chinese Characters, as the project keeps it.
bool OfTheGeneralStandardTable(char32_t c) {
    struct Standard {
        char32_t c;
        int level;
    };
    static constexpr Standard kTable[] = {
#include "XmlGeneralStandardHanzi.inc"
    };
    return std::any_of(std::begin(kTable), std::end(kTable), [c](const Standard& s) { return s.c == c; });
}

// GBK's hanzi of a lead byte below 0xA1 alone, whose bytes Shift_JIS reads as kanji: each reading
// said, and first the one whose reading its language commonly writes: GB18030 where each hanzi is
// a traditional form of Big5's first level, which neither GB2312 nor the general standard table
// holds; Shift_JIS where each character it reads is a kanji of JIS X 0208's first level, and the
// name holds a hanzi that no table of Chinese lists.
TEST(WhatTheFilesSay, UnderAChineseDeclarationTheSameBytesInTwoEncodingsAreToldByTheirReadings) {
    fetest::TempDir dir;
    const std::vector<NameTable> tables = fetest::NamesUnderChinese(1000);
    const auto found = std::find_if(tables.begin(), tables.end(), [](const NameTable& t) {
        return std::string_view(t.kind) == "hanzi of GBK of a lead byte 0x81 to 0xA0 alone";
    });
    ASSERT_NE(found, tables.end());
    const NameTable& table = *found;
    size_t chinese = 0, japanese = 0;
    for (const std::string& name : table.names) {
        const std::string bytes = fetest::Encoded(name, "CP936");
        partsmith::PartsmithTargets targets;
        const std::string file = dir.Write("t.xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Targets><Family "
                                                    "PartsGuid=\"" +
                                                        bytes + "\"/></Targets>");
        ASSERT_FALSE(targets.Load(file, [](const std::string&) {})) << name;
        const std::string said = targets.Failure().Text();
        const std::vector<std::string> named = NamedInTheFix(said);
        ASSERT_FALSE(named.empty()) << name << ": " << said;
        EXPECT_NE(said.find("GB18030 (\"" + name + "\")"), std::string::npos) << name << ": " << said;
        const std::optional<std::string> kanji = fetest::Decoded(bytes, "SHIFT_JIS");
        if (kanji) {
            EXPECT_NE(said.find("Shift_JIS (\""), std::string::npos) << name << ": " << said;
        }
        bool traditional = true, rare = false;
        for (size_t at = 0; at < name.size();) {
            const size_t n = kelvane::Utf8Length(std::string_view(name).substr(at));
            const std::string hanzi = name.substr(at, n);
            const bool standard = OfTheGeneralStandardTable(fetest::CodePointOf(hanzi));
            traditional = traditional && EachOfLevel(hanzi, "BIG5", 0xa440, 0xc67e) && !standard;
            rare = rare || (!fetest::Holds(hanzi, "GB2312") && !fetest::Holds(hanzi, "BIG5") && !standard);
            at += n;
        }
        if (traditional) {
            ++chinese;
            EXPECT_EQ(named.front(), "GB18030") << name << ": " << said;
        }
        if (kanji && rare && EachOfLevel(*kanji, "EUC-JP", 0xb0a1, 0xcffe)) {
            ++japanese;
            EXPECT_EQ(named.front(), "Shift_JIS") << name << ": " << said;
        }
    }
    // Of the table's 1,000 names, so many of each.
    EXPECT_EQ(chinese, 51u);
    EXPECT_EQ(japanese, 137u);
}

// What the load of a targets file declared `declared` whose value is `bytes` says of it.
std::string NoticesOf(fetest::TempDir& dir, const std::string& declared, const std::string& bytes) {
    partsmith::PartsmithTargets targets;
    const std::string file = dir.Write("t.xml", "<?xml version=\"1.0\" encoding=\"" + declared +
                                                    "\"?>\n<Targets><Family PartsGuid=\"" + bytes + "\"/></Targets>");
    std::string notices;
    EXPECT_TRUE(targets.Load(file, [&](const std::string& notice) { notices += notice + "\n"; }))
        << declared << ": " << targets.Failure().Text();
    return notices;
}

constexpr std::string_view kReadsAsUtf8 = "; but the file reads whole as UTF-8, in which this reads";

// A file of UTF-8 under a declaration of an encoding of more bytes a character of Chinese,
// Japanese or Korean that reads it whole, as a modern editor saves a file of an old template,
// is read as declared and told that it reads whole as UTF-8, where UTF-8's reading outweighs
// the declared one: each kind of name, in the share its row states. An honest file of such an
// encoding whose bytes UTF-8 reads whole by chance is told nothing where its names are of the
// characters its language commonly writes; of its whole repertoire, where two hanzi of no table
// read in UTF-8 as a common one beside a letter ("鐜媔_" of GBK, "王i_"), in the few its row states.
TEST(WhatTheFilesSay, UnderADeclarationOfMoreBytesACharacterAFileOfUtf8IsTold) {
    fetest::TempDir dir;
    struct Honest {
        const char* encoding;
        bool common;
        size_t read, told;  // told: at most
    };
    const std::vector<Honest> honest = {
        {"GB2312", true, 1330, 0}, {"GB2312", false, 865, 0},     {"GBK", true, 969, 0},    {"GBK", false, 815, 70},
        {"CP936", false, 787, 71}, {"GB18030", false, 809, 51},   {"BIG5", true, 12, 0},    {"BIG5", false, 416, 19},
        {"SHIFT_JIS", true, 0, 0}, {"SHIFT_JIS", false, 918, 32}, {"EUC-JP", true, 769, 0}, {"EUC-JP", false, 889, 0},
        {"EUC-KR", true, 288, 0},
    };
    const bool show = std::getenv("MEPB_SHOW_FIGURES") != nullptr;
    for (const fetest::HonestNames& names : fetest::HonestNamesThatUtf8Reads(100000)) {
        size_t told = 0;
        for (const std::string& name : names.names) {
            const bool said =
                NoticesOf(dir, names.encoding, fetest::Encoded(name, names.encoding)).find(kReadsAsUtf8) !=
                std::string::npos;
            told += said;
            if (show && said) std::printf("        //   %s\n", name.c_str());
        }
        if (show)
            std::printf("        {\"%s\", %s, %zu, %zu},\n", names.encoding, names.common ? "true" : "false",
                        names.names.size(), told);
        const auto e = std::find_if(honest.begin(), honest.end(), [&](const Honest& h) {
            return std::string_view(h.encoding) == names.encoding && h.common == names.common;
        });
        if (show && e == honest.end()) continue;
        ASSERT_NE(e, honest.end()) << names.encoding;
        SCOPED_TRACE(std::string(names.encoding) + (names.common ? ", common" : ", whole repertoire"));
        EXPECT_EQ(names.names.size(), e->read);
        EXPECT_LE(told, e->told);
        if (names.common) {
            EXPECT_EQ(told, 0u);
        }
    }
    struct Misread {
        const char* kind;
        const char* declared;
        size_t read, told;  // told: at least
    };
    const std::vector<Misread> misread = {
        {"UTF-8 of common hanzi with one or two rare", "GB2312", 6, 4},
        {"UTF-8 of common hanzi with one or two rare", "GBK", 237, 212},
        {"UTF-8 of common hanzi with one or two rare", "CP936", 237, 212},
        {"UTF-8 of common hanzi with one or two rare", "GB18030", 317, 292},
        {"UTF-8 of common hanzi with one or two rare", "BIG5", 8, 5},
        {"UTF-8 of common hanzi with one or two rare", "SHIFT_JIS", 205, 183},
        {"UTF-8 of common hanzi with one or two rare", "EUC-JP", 28, 26},
        {"UTF-8 of common hanzi with one or two rare", "EUC-KR", 42, 38},
        {"UTF-8 of common hanzi", "GB2312", 1, 1},
        {"UTF-8 of common hanzi", "GBK", 223, 221},
        {"UTF-8 of common hanzi", "CP936", 223, 221},
        {"UTF-8 of common hanzi", "GB18030", 276, 274},
        {"UTF-8 of common hanzi", "BIG5", 8, 8},
        {"UTF-8 of common hanzi", "SHIFT_JIS", 237, 217},
        {"UTF-8 of common hanzi", "EUC-JP", 36, 35},
        {"UTF-8 of common hanzi", "EUC-KR", 42, 42},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "GB2312", 3, 3},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "GBK", 186, 184},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "CP936", 186, 184},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "GB18030", 232, 230},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "BIG5", 10, 10},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "SHIFT_JIS", 170, 162},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "EUC-JP", 33, 30},
        {"UTF-8 of common hanzi with letters, digits, units and signs", "EUC-KR", 39, 39},
        {"UTF-8 of Latin letters in names of ASCII", "GB2312", 250, 250},
        {"UTF-8 of Latin letters in names of ASCII", "GBK", 585, 585},
        {"UTF-8 of Latin letters in names of ASCII", "CP936", 585, 585},
        {"UTF-8 of Latin letters in names of ASCII", "GB18030", 585, 585},
        {"UTF-8 of Latin letters in names of ASCII", "BIG5", 250, 250},
        {"UTF-8 of Latin letters in names of ASCII", "SHIFT_JIS", 512, 512},
        {"UTF-8 of Latin letters in names of ASCII", "EUC-JP", 250, 250},
        {"UTF-8 of Latin letters in names of ASCII", "EUC-KR", 250, 250},
        {"UTF-8 of Japanese", "GB2312", 0, 0},
        {"UTF-8 of Japanese", "GBK", 210, 208},
        {"UTF-8 of Japanese", "CP936", 210, 208},
        {"UTF-8 of Japanese", "GB18030", 255, 253},
        {"UTF-8 of Japanese", "BIG5", 7, 7},
        {"UTF-8 of Japanese", "SHIFT_JIS", 236, 231},
        {"UTF-8 of Japanese", "EUC-JP", 18, 18},
        {"UTF-8 of Japanese", "EUC-KR", 21, 21},
        {"UTF-8 of half-width kana", "GB2312", 20, 3},
        {"UTF-8 of half-width kana", "GBK", 253, 228},
        {"UTF-8 of half-width kana", "CP936", 253, 228},
        {"UTF-8 of half-width kana", "GB18030", 286, 261},
        {"UTF-8 of half-width kana", "BIG5", 38, 38},
        {"UTF-8 of half-width kana", "SHIFT_JIS", 0, 0},
        {"UTF-8 of half-width kana", "EUC-JP", 97, 97},
        {"UTF-8 of half-width kana", "EUC-KR", 135, 135},
        {"UTF-8 of Korean", "GB2312", 5, 1},
        {"UTF-8 of Korean", "GBK", 211, 200},
        {"UTF-8 of Korean", "CP936", 211, 200},
        {"UTF-8 of Korean", "GB18030", 271, 260},
        {"UTF-8 of Korean", "BIG5", 17, 17},
        {"UTF-8 of Korean", "SHIFT_JIS", 0, 0},
        {"UTF-8 of Korean", "EUC-JP", 44, 39},
        {"UTF-8 of Korean", "EUC-KR", 50, 50},
        {"UTF-8 of common kanji", "GB2312", 17, 17},
        {"UTF-8 of common kanji", "GBK", 310, 309},
        {"UTF-8 of common kanji", "CP936", 310, 309},
        {"UTF-8 of common kanji", "GB18030", 386, 385},
        {"UTF-8 of common kanji", "BIG5", 30, 30},
        {"UTF-8 of common kanji", "SHIFT_JIS", 246, 243},
        {"UTF-8 of common kanji", "EUC-JP", 57, 56},
        {"UTF-8 of common kanji", "EUC-KR", 69, 68},
    };
    for (const NameTable& table : fetest::NamesUnderChinese(400)) {
        // Of UTF-8, but for the table of every rare hanzi of GBK, whose kind another holds.
        if (std::string_view(table.written) != "UTF-8" || table.names.size() > 1000) continue;
        for (const char* declared : {"GB2312", "GBK", "CP936", "GB18030", "BIG5", "SHIFT_JIS", "EUC-JP", "EUC-KR"}) {
            size_t read = 0, told = 0;
            for (const std::string& name : table.names) {
                if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) continue;
                if (!fetest::Decoded(name, declared)) continue;
                ++read;
                told += NoticesOf(dir, declared, name).find(kReadsAsUtf8) != std::string::npos;
            }
            if (show) std::printf("        {\"%s\", \"%s\", %zu, %zu},\n", table.kind, declared, read, told);
            const auto e = std::find_if(misread.begin(), misread.end(), [&](const Misread& m) {
                return std::string_view(m.kind) == table.kind && std::string_view(m.declared) == declared;
            });
            if ((show || read == 0) && e == misread.end()) continue;
            ASSERT_NE(e, misread.end()) << table.kind << " under " << declared;
            SCOPED_TRACE(std::string(table.kind) + " under " + declared);
            EXPECT_EQ(read, e->read);
            EXPECT_GE(told, e->told);
        }
    }
}

// A targets file declared `declared` whose value is `bytes`.
std::string TargetsFile(const std::string& declared, const std::string& bytes) {
    return "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n<Targets><Family PartsGuid=\"" + bytes +
           "\"/></Targets>";
}

// Of names of UTF-8, how many a declaration reads whole, and how many of those are told that the
// file reads whole as UTF-8: as many as its row states, and told at least as many.
struct ReadAndTold {
    const char* declared;
    size_t read, told;  // told: at least
};
void ExpectReadAndTold(const std::vector<std::string>& utf8, const std::vector<ReadAndTold>& rows) {
    const bool show = std::getenv("MEPB_SHOW_FIGURES") != nullptr;
    for (const ReadAndTold& row : rows) {
        size_t read = 0, told = 0;
        for (const std::string& name : utf8) {
            if (!fetest::Decoded(name, row.declared)) continue;
            ++read;
            told += frontends::xmltext::ReadWholeAsUtf8(TargetsFile(row.declared, name)).has_value();
        }
        if (show) std::printf("        {\"%s\", %zu, %zu},\n", row.declared, read, told);
        if (show) continue;
        SCOPED_TRACE(row.declared);
        EXPECT_EQ(read, row.read);
        EXPECT_GE(told, row.told);
    }
}

// Whether UTF-8 reads the bytes of a name in an encoding of that name as a text as likely as the
// declaration's, as the weighing tells each word (Utf8WordTells): so both readings may be weighed.
bool AsLikelyInUtf8(const std::string& bytes, const char* encoding) {
    using namespace frontends::xmltext;
    const std::optional<std::string> read = fetest::Decoded(bytes, encoding);
    return read &&
           Utf8WordTells(bytes, CodePoints(bytes), CodePoints(*read), WeighedAs(encoding)).tells == WordTells::Likely;
}

// Whether a text holds a half-width kana, or one of their signs, that no other half-width kana
// stands beside: as no name writes them ("Fanﾂ｡", "ﾃ坊"), but as a declaration of Shift_JIS reads
// UTF-8's signs and letters of Latin-1.
bool HalfWidthKanaAlone(const std::string& utf8) {
    const std::u32string text = frontends::xmltext::CodePoints(utf8);
    auto kana = [&](size_t k) { return k < text.size() && text[k] >= 0xff66 && text[k] <= 0xff9f; };
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] >= 0xff61 && text[k] <= 0xff9f && !(k > 0 && kana(k - 1)) && !kana(k + 1)) return true;
    return false;
}

// An honest name of a word or a unit, then one character that its language commonly writes, under
// the declaration of its encoding, whose bytes UTF-8 happens to read whole ("Fan前" of GBK, which
// UTF-8 reads "Fanǰ"; "Fan징" of EUC-KR, "Fan¡"; "ﾃｨ1" of Shift_JIS, "è1"; "Fan目A", "FanĿA";
// "room鲁", "room³"): told nothing where the weighing's own rule (Utf8WordTells) finds UTF-8's
// reading no text as likely, a letter of Latin Extended-B or of the phonetic alphabet that no word
// writes, a Greek or Cyrillic one after Latin letters, a sign, a control or a Latin letter alone.
// Where it is as likely, a Latin letter that goes on the word ("Fané" of "Fan茅"), a degree after
// a word ("Fan°" of "Fan掳"), the weighing may take either: those are counted apart, no more told
// than their rows say. So are the names of Shift_JIS whose half-width kana stand alone or beside a
// sign (HalfWidthKanaAlone), which are no honest text. Beside them, the same words and characters
// written in UTF-8, under each declaration that reads them whole, are told as before.
TEST(WhatTheFilesSay, UnderADeclarationOfMoreBytesACharacterAnHonestWordAndCharacterIsToldNothing) {
    struct Honest {
        const char* encoding;
        size_t names, asLikely, asLikelyTold, alone;  // asLikelyTold: at most
    };
    const std::vector<Honest> honest = {
        {"GB2312", 61380, 10651, 6622, 0},    {"EUC-CN", 61380, 10651, 6622, 0},
        {"GBK", 61380, 10651, 6622, 0},       {"CP936", 61380, 10651, 6622, 0},
        {"GB18030", 61380, 10651, 6622, 0},   {"BIG5", 11160, 7646, 4968, 0},
        {"CP950", 11160, 7646, 4968, 0},      {"SHIFT_JIS", 84086, 10713, 8496, 11777},
        {"CP932", 83700, 10651, 8486, 11635}, {"EUC-JP", 39060, 9956, 6622, 0},
        {"EUC-KR", 19530, 7891, 4380, 0},     {"CP949", 19530, 7891, 4380, 0},
        {"JOHAB", 18090, 3765, 2400, 0},
    };
    const bool show = std::getenv("MEPB_SHOW_FIGURES") != nullptr;
    for (const fetest::HonestWordNames& names : fetest::HonestWordAndCharacter()) {
        size_t asLikely = 0, asLikelyTold = 0, alone = 0;
        std::vector<std::string> told;
        for (const std::string& name : names.names) {
            const std::string bytes = fetest::Encoded(name, names.encoding);
            const bool saidUtf8 = frontends::xmltext::ReadWholeAsUtf8(TargetsFile(names.encoding, bytes)).has_value();
            if (AsLikelyInUtf8(bytes, names.encoding)) {
                ++asLikely;
                asLikelyTold += saidUtf8;
            } else if (HalfWidthKanaAlone(name)) {
                ++alone;
            } else if (saidUtf8) {
                told.push_back(name + " (UTF-8: " + bytes + ")");
            }
        }
        if (show) {
            std::printf("        {\"%s\", %zu, %zu, %zu, %zu},  // told %zu\n", names.encoding, names.names.size(),
                        asLikely, asLikelyTold, alone, told.size());
            for (const std::string& name : told) std::printf("        //   %s\n", name.c_str());
        }
        const auto e = std::find_if(honest.begin(), honest.end(),
                                    [&](const Honest& h) { return std::string_view(h.encoding) == names.encoding; });
        if (show) continue;
        ASSERT_NE(e, honest.end()) << names.encoding;
        SCOPED_TRACE(names.encoding);
        EXPECT_EQ(names.names.size(), e->names);
        EXPECT_EQ(asLikely, e->asLikely);
        EXPECT_LE(asLikelyTold, e->asLikelyTold);
        EXPECT_EQ(alone, e->alone);
        EXPECT_EQ(told, std::vector<std::string>{});
    }
    // The misdeclared beside them: the same words and characters in UTF-8.
    const std::vector<ReadAndTold> misread = {
        {"GB2312", 0, 0},  {"GBK", 767, 336},         {"CP936", 767, 336},  {"GB18030", 854, 423},
        {"BIG5", 169, 76}, {"SHIFT_JIS", 1227, 1018}, {"EUC-JP", 496, 496}, {"EUC-KR", 515, 515},
    };
    const fetest::Repertoires& r = fetest::Repertoires::Get();
    fetest::Seeded rng(20270104);
    std::vector<std::string> utf8;
    for (const std::vector<std::string>* from : {&r.gb2312First, &r.big5First, &r.jisFirst, &r.kana, &r.hangul})
        for (int k = 0; k < 500; ++k)
            utf8.push_back(rng.Of(fetest::WordsBeforeACharacter()) + rng.Of(*from) +
                           std::vector<std::string>{"", "_1", "-2F"}[rng.Below(3)]);
    ExpectReadAndTold(utf8, misread);
}

// Every sign, punctuation and number past ASCII of Latin-1, of the blocks from the general
// punctuation to the supplemental arrows, of the CJK signs and of the small and full-width forms,
// in UTF-8 before and after a number, after a letter and after a hanzi ("€100", "100€", "A€",
// "水€"), under each declaration of East Asia that reads it whole: told as before the weighing
// left out the words that tell nothing for UTF-8, but for the signs that no text writes (the
// pictures of controls, box drawing, those that the bytes of code pages make) beside no hanzi,
// and the signs of units and money not as names write them ("²100"), whose bytes are those of
// honest half-width kana.
TEST(WhatTheFilesSay, UnderADeclarationOfMoreBytesACharacterASignOfUtf8IsTold) {
    const std::vector<ReadAndTold> declared = {
        {"GB2312", 381, 77},    {"GBK", 2704, 1392},       {"CP936", 2704, 1392}, {"GB18030", 3024, 1742},
        {"BIG5", 647, 122},     {"SHIFT_JIS", 5708, 5417}, {"CP932", 5708, 5417}, {"EUC-JP", 2766, 2457},
        {"EUC-KR", 3100, 2711}, {"CP949", 2870, 2322},
    };
    std::vector<std::string> names;
    auto blocks = {std::pair<char32_t, char32_t>{0xa0, 0x100},
                   {0x2000, 0x2c00},
                   {0x3000, 0x3040},
                   {0xfe10, 0xfe70},
                   {0xff00, 0xfff0}};
    for (const auto& [from, to] : blocks)
        for (char32_t c = from; c < to; ++c) {
            const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
            if (category < UTF8PROC_CATEGORY_ND || category > UTF8PROC_CATEGORY_SO) continue;
            const std::string sign = fetest::Utf8Of(c);
            for (const std::string& name : {sign + "100", "100" + sign, "A" + sign, "\u6c34" + sign})
                names.push_back(name);
        }
    ExpectReadAndTold(names, declared);
}

// A file of UTF-8 under a declaration of Shift_JIS, which is read as Windows writes it (CP932),
// whose reading as declared holds characters that CP932 writes back otherwise (the IBM kanji that
// the bytes of Hangul from U+D000 on make, "\ufa11" of "\ud55c"): told as every other is, each
// reading quoted from the file's bytes.
TEST(WhatTheFilesSay, UnderShiftJisAFileOfUtf8WhoseReadingIsNotWrittenBackIsTold) {
    fetest::TempDir dir;
    size_t told = 0, unlike = 0;
    for (const NameTable& table : fetest::NamesUnderChinese(1500)) {
        if (std::string_view(table.kind) != "UTF-8 of Korean") continue;
        for (const std::string& name : table.names) {
            const std::optional<std::string> read = fetest::Decoded(name, "CP932");
            if (!read || !frontends::xmltext::ReadWholeAsUtf8(TargetsFile("Shift_JIS", name))) continue;
            ++told;
            unlike += fetest::WrittenIn(*read, "CP932") != name;
            const std::string notices = NoticesOf(dir, "Shift_JIS", name);
            EXPECT_NE(notices.find(std::string(kReadsAsUtf8) + " \"" + name + "\""), std::string::npos)
                << name << ": " << notices;
        }
    }
    // Of the table's names, so many are weighed as UTF-8, and so many of them read as declared in
    // characters that CP932 writes back otherwise.
    EXPECT_EQ(told, 73u);
    EXPECT_EQ(unlike, 73u);
}

// The names of every encoding that the C library lists, as `iconv -l` gives them, that an XML
// declaration can write.
std::vector<std::string> EveryEncodingListed() {
    std::vector<std::string> names;
    FILE* list = popen("iconv -l", "r");
    if (!list) return names;
    std::string all;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, list)) > 0;) all.append(buffer, n);
    pclose(list);
    std::string name;
    auto keep = [&] {
        while (!name.empty() && name.back() == '/') name.pop_back();
        const bool declarable =
            !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
            std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
            });
        if (declarable) names.push_back(name);
        name.clear();
    };
    for (const char c : all) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) keep();
        else name += c;
    }
    keep();
    return names;
}

// A file saved as UTF-8 under a declaration of every encoding listed, by each of its names, that
// reads it whole: told it reads whole as UTF-8 wherever the declaration reads its value otherwise
// (Chinese, Japanese, Korean and Latin letters, in encodings of a byte a character, of East Asia
// and of the letters written with a mark before them), and not where it reads it as UTF-8 does
// (UTF-8 by another name).
TEST(WhatTheFilesSay, UnderADeclarationOfEveryEncodingListedAFileOfUtf8IsTold) {
    const std::vector<std::string> listed = EveryEncodingListed();
    ASSERT_GT(listed.size(), 100u);
    fetest::TempDir dir;
    size_t read = 0;
    for (const std::string& name : listed)
        for (const char* value : {"\u98ce\u673a\u76d8\u7ba1_", "\u30dd\u30f3\u30d7\u5ba4_", "\ubc30\uad00_",
                                  "D\u00e9bit_", "Caf\u00e9_", "Rohr_\u00d8100"}) {
            const std::string xml = "<?xml version=\"1.0\" encoding=\"" + name + "\"?>\n<Targets><Family PartsGuid=\"" +
                                    value + "\"/></Targets>";
            const std::optional<std::string> whole = fetest::Decoded(xml, name.c_str());
            constexpr std::string_view kBefore = "<Targets><Family PartsGuid=\"";
            const size_t from = whole ? whole->find(kBefore) : std::string::npos;
            if (from == std::string::npos) continue;
            // Three code pages read a byte of UTF-8 as a sign of ASCII (ARMSCII-8's 0xa9, ".") and
            // write that sign back as itself: what UTF-8 reads of their reading is not said.
            const std::string valueRead =
                whole->substr(from + kBefore.size(), whole->find('"', from + kBefore.size()) - from - kBefore.size());
            if (fetest::WrittenIn(valueRead, name.c_str()) != std::optional<std::string>(value)) continue;
            partsmith::PartsmithTargets targets;
            std::string notices;
            if (!targets.Load(dir.Write("t.xml", xml), [&](const std::string& notice) { notices += notice; })) continue;
            ++read;
            const bool otherwise = whole->find(value) == std::string::npos;
            EXPECT_EQ(notices.find(kReadsAsUtf8) != std::string::npos, otherwise)
                << value << " under " << name << ": " << notices;
        }
    // Of the names listed, so many read one of the values whole.
    EXPECT_GT(read, 1000u);
}

}  // namespace
