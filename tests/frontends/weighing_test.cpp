// The one weighing of a file's readings: readings in, and their order and peers out; and when UTF-8
// outweighs a declared encoding of more bytes a character that reads a file whole, word by word as
// it does whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Encoded.h"
#include "NameTables.h"
#include "XmlReadings.h"
#include "XmlWeighing.h"

namespace {

using namespace frontends::xmltext;

// Readings in, their order and how many are peers out: the cheapest first, those within the
// margin beside it; of two alike, the one the declaration makes likelier; and whether the first
// and GB18030 read a text that someone wrote: what their characters past ASCII cost, on the whole,
// no more than an unlisted hanzi (a Hangul syllable in Chinese, to the last), and of a code page a
// plausible one.
TEST(Weighing, TheCheapestReadingFirstAndThoseWithinTheMarginBeside) {
    struct Row {
        const char* what;
        std::vector<Reading> readings;
        std::vector<std::string_view> order;
        size_t peers;
        bool firstIsText = true, gb18030IsText = true;
        bool fourBytes = false;  // the bytes hold a character of GB18030's four
    };
    auto read = [](std::string_view name, std::string text) { return Reading{0, name, std::move(text)}; };
    for (const Row& row : std::vector<Row>{
             {"GBK with a hanzi of the third grade",
              {read("windows-1252", "\u00cd\u00f5\u2022\u00c7_"), read("GB18030", "\u738b\u66bb_")},
              {"GB18030", "windows-1252"},
              1},
             {"UTF-8 of common hanzi, which GB18030 reads in three, two of no table",
              {read("GB18030", "\u93c8\u70d8\u57e7"), read("UTF-8", "\u673a\u623f"),
               read("windows-1252", "\u00e6\u0153\u00ba\u00e6\u02c6\u00bf")},
              {"UTF-8", "GB18030", "windows-1252"},
              1},
             {"kanji of Japanese forms, which GB18030 reads as hanzi of no table",
              {read("GB18030", "\u59fa\u5a65\u6135"), read("Shift_JIS", "\u63db\u6c17\u6247")},
              {"Shift_JIS", "GB18030"},
              1},
             {"a word of windows-1252, which GB18030 and Shift_JIS read with a hanzi inside",
              {read("Shift_JIS", "Pr\u99adixe"), read("GB18030", "Pr\u9592ixe"), read("windows-1252", "Pr\u00e9fixe")},
              {"windows-1252", "GB18030", "Shift_JIS"},
              1,
              true,
              false},
             {"Big5 of common hanzi, which GB18030 reads with one of no table",
              {read("GB18030", "\u781e\u79f0"), read("Big5", "\u8a2d\u5099")},
              {"Big5", "GB18030"},
              2},
             {"the same reading in two encodings: the declaration's likelier first",
              {read("EUC-JP", "\u914d\u7ba1"), read("Shift_JIS", "\u914d\u7ba1")},
              {"Shift_JIS", "EUC-JP"},
              2,
              true,
              false},
             {"a Hangul syllable of GB18030, as dear as a character of a text may be",
              {read("GB18030", "\uac00")},
              {"GB18030"},
              1},
             {"the same and one odd place more", {read("GB18030", "\uac00i")}, {"GB18030"}, 1, false, false},
             {"a code page's reading of a sign between letters, over and over: no text, though cheap",
              {read("windows-1252", "\u00cf\u00b1\u00ce\u00b1\u00d5\u00b1")},
              {"windows-1252"},
              1,
              false,
              false},
             // Bytes of GB18030's four alone, an ideograph of extension B each, which a code page
             // reads as letters and digits: GB18030 first, alone, as a text; not so the same readings
             // of other bytes, nor four bytes of a sign.
             {"four bytes of GB18030 alone, of ideographs",
              {read("CP850", "\u00f22\u00e96\u00f22\u00e97"), read("GB18030", "\U00020000\U00020001"),
               read("windows-1252", "\u20222\u201a6\u20222\u201a7")},
              {"GB18030", "CP850", "windows-1252"},
              1,
              true,
              true,
              true},
             {"the same readings of other bytes",
              {read("CP850", "\u00f22\u00e96\u00f22\u00e97"), read("GB18030", "\U00020000\U00020001"),
               read("windows-1252", "\u20222\u201a6\u20222\u201a7")},
              {"CP850", "GB18030", "windows-1252"},
              2,
              true,
              false},
             {"four bytes of GB18030 alone, of a code point of the ideographs' planes no table lists yet",
              {read("CP850", "\u00ff5\u00b66"), read("GB18030", "\U0002a6e0")},
              {"GB18030", "CP850"},
              1,
              true,
              true,
              true},
             {"four bytes of GB18030 alone, of a sign",
              {read("GB18030", "\u2022"), read("windows-1252", "\u02c60\u00e28")},
              {"GB18030", "windows-1252"},
              1,
              true,
              true,
              true},
             {"four bytes of GB18030 alone, of a sign that code pages read as letters and digits",
              {read("GB18030", "\u2411"), read("CP850", "\u00fc7\u00e47"), read("CP437", "\u00fc7\u00e47")},
              {"GB18030", "CP850", "CP437"},
              3,
              true,
              true,
              true},
             {"four bytes of GB18030 alone, of a code point kept for private use",
              {read("GB18030", "\ue865"), read("windows-1252", "\u01926\u00d00")},
              {"GB18030", "windows-1252"},
              1,
              false,
              false,
              true},
             // A letter of GB18030's four beside hanzi of its two, among letters of ASCII as a name
             // writes them: GB18030 first, alone, as a text; not so beside a sign of its two.
             {"four bytes of GB18030 of a letter, beside a hanzi of two",
              {read("CP850", "P\u00fc0\u00ef4H\u2551\u256cc"), read("GB18030", "P\u00fbH\u4f55c")},
              {"GB18030", "CP850"},
              1,
              true,
              true,
              true},
             {"the same readings of other bytes",
              {read("CP850", "P\u00fc0\u00ef4H\u2551\u256cc"), read("GB18030", "P\u00fbH\u4f55c")},
              {"GB18030", "CP850"},
              1,
              false,
              false},
             {"four bytes of GB18030 of a letter, beside a rare sign of two",
              {read("CP850", "P\u00ed\u00a8\u00fc0\u00ef3H\u2563\u2584c"), read("GB18030", "P\u203b\u00f8H\u7ba1c")},
              {"GB18030", "CP850"},
              1,
              false,
              false,
              true},
             {"four bytes of GB18030 alone, and no reading of GB18030 (\"\\x81\\x30\\x81\\x30\", U+0080)",
              {read("CP850", "\u00fc0\u00fc0"), read("macintosh", "\u00c50\u00c50")},
              {"CP850", "macintosh"},
              2,
              true,
              false,
              true},
             {"none", {}, {}, 0, false, false},
         }) {
        const Weighed weighed = WeighUnderChinese(row.readings, row.fourBytes);
        std::vector<std::string_view> order;
        for (size_t k : weighed.order) order.push_back(row.readings[k].name);
        EXPECT_EQ(order, row.order) << row.what;
        EXPECT_EQ(static_cast<size_t>(std::count(weighed.peer.begin(), weighed.peer.end(), true)), row.peers)
            << row.what;
        EXPECT_TRUE(std::is_sorted(weighed.cost.begin(), weighed.cost.end())) << row.what;
        EXPECT_EQ(weighed.firstIsText, row.firstIsText) << row.what;
        EXPECT_EQ(weighed.gb18030IsText, row.gb18030IsText) << row.what;
    }
}

// Whether the bytes hold a character of GB18030's four: beside ASCII, at the end of the bytes,
// beside one of two bytes; not cut short, nor after a lead byte at the end, nor of two bytes or
// ASCII alone.
TEST(Weighing, BytesThatHoldACharacterOfFourBytesOfGb18030) {
    struct Row {
        const char* bytes;
        bool four;
    };
    for (const Row& row : std::vector<Row>{{"\x95\x32\x82\x36", true},
                                           {"x=\"\x95\x32\x82\x36\x95\x32\x82\x37_1\" y", true},
                                           {"\x95\x32\x82\x36\x95\x32\x82\x36\xcd\xf5", true},
                                           {"\xcd\xf5\x95\x32\x82\x36", true},
                                           {"P\x81\x30\x8b\x34H\xba\xce", true},
                                           {"\x95\x32\x82", false},
                                           {"\xcd\xf5\x95\x32\x82", false},
                                           {"\x95\x32\x82\x36\x95", false},
                                           {"\xcd\xf5\xba\xce", false},
                                           {"ASCII alone", false}})
        EXPECT_EQ(HoldsFourBytes(row.bytes), row.four) << row.bytes;
}

// A hanzi before one small letter alone weighs as odd, as a trail byte of two read alone gives it
// ("王i_"), but before a metre's ("风量m³"): after the letter, where no rule looks, it weighs less.
TEST(Weighing, AHanziBeforeOneSmallLetterIsOddButForAMetres) {
    struct Row {
        const char* letter;
        bool odd;
    };
    for (const Row& row :
         std::vector<Row>{{"i", true}, {"u", true}, {"\u00e9", true}, {"\u016d", true}, {"m", false}}) {
        const unsigned before = ReadingCost(std::string("\u738b") + row.letter + "_", "GB18030"),
                       after = ReadingCost(std::string(row.letter) + "\u738b_", "GB18030");
        EXPECT_EQ(before > after, row.odd) << row.letter << ": " << before << " against " << after;
        EXPECT_GE(before, after) << row.letter;
    }
}

// A Latin letter past ASCII beside a letter or digit of ASCII costs as one inside a word ("Pré",
// "2è", "Ø50"); one beside neither more. A sign that names write beside a number costs less than
// another sign ("5m³", "5㎎", "20℃"), and one kept for private use more than any.
TEST(Weighing, WhatALetterOrASignStandsBesideWeighs) {
    const unsigned word = ReadingCost("A\u00e8_", "windows-1252");
    for (const char* beside : {"e\u00e8_", "2\u00e8_", "_\u00e8e", "_\u00e82"})
        EXPECT_EQ(ReadingCost(beside, "windows-1252"), word) << beside;
    EXPECT_GT(ReadingCost("_\u00e8_", "windows-1252"), word);
    const unsigned sign = ReadingCost("5\u00a7", "GB18030");
    for (const char* unit :
         {"\u00b0", "\u00b1", "\u00b2", "\u00b3", "\u00d7", "\u2103", "\u2116", "\u338e", "\u33a1", "\u33d5", "\uff08"})
        EXPECT_LT(ReadingCost(std::string("5") + unit, "GB18030"), sign) << unit;
    // A code point kept for private use, as GB18030 reads bytes that no other encoding of Chinese
    // does, costs more than a sign that texts seldom hold.
    EXPECT_GT(ReadingCost("5\ue178", "GB18030"), ReadingCost("5\u2020", "GB18030"));
}

// The numbers that XmlWeighing.h's head charts, as the weighing gives them: what a character of
// each kind costs in a reading of UTF-8, of Chinese (GB18030, Big5), of Japanese (Shift_JIS,
// EUC-JP), of Korean and of a code page, beside ASCII that costs nothing, and with the odd places
// it makes (XmlOddness.h) where it always makes them; an odd place; the priors under GB2312 or GBK,
// the margin and what a text costs at most, as WeighUnderChinese weighs readings; and UTF-8's prior
// against a declaration of more bytes a character, and what a letter of a trail byte costs it, the
// declared reading dearer by them and by one more.
TEST(Weighing, TheNumbersThatItsHeadCharts) {
    const std::array<std::string_view, 7> names = {"UTF-8",  "GB18030", "Big5",        "Shift_JIS",
                                                   "EUC-JP", "EUC-KR",  "windows-1252"};
    // A grade that the reading gives no ideograph, left unasked: Big5 grades none as the second,
    // Japanese none as the third.
    constexpr unsigned kNone = ~0u;
    constexpr unsigned kOddPlace = 10;
    struct Row {
        const char* what;
        const char* text;  // `times` characters of the kind among ASCII
        unsigned times;
        std::array<unsigned, 7> each;  // in the readings of `names`
        unsigned odd = 0;              // odd places that the characters make wherever they stand
        const char* without = "";      // what the text costs more than
    };
    for (const Row& row : std::vector<Row>{
             {"ASCII", "Fan_1-2", 1, {0, 0, 0, 0, 0, 0, 0}},
             {"signs of ASCII that names seldom write", "@|", 2, {6, 6, 6, 6, 6, 6, 6}},
             {"an ideograph of the first grade", "\u738b", 1, {10, 10, 10, 10, 10, 20, 24}},
             {"of the second (of Big5's first level)", "\u4e15", 1, {14, 14, kNone, 14, 14, 20, 24}},
             {"of the third (of no level of JIS X 0208)", "\u4e2e", 1, {17, 17, 17, kNone, kNone, 20, 24}},
             {"one that no table lists", "\u4e02", 1, {22, 22, 22, 22, 22, 20, 24}},
             {"of extension A, of B, a compatibility form, none listed",
              "\u3400\U00020000\ufa0e",
              3,
              {26, 26, 26, 26, 26, 20, 24}},
             {"a kana beside another", "\u3042\u3044", 2, {6, 8, 8, 6, 6, 12, 24}},
             {"a kana alone", "\u3042", 1, {6, 16, 16, 6, 6, 16, 24}},
             // Two, as one alone is odd.
             {"a half-width kana", "\uff71\uff72", 2, {10, 20, 20, 10, 10, 20, 24}},
             {"a Hangul syllable of KS X 1001", "\uac00", 1, {9, 24, 24, 24, 24, 9, 24}},
             {"another", "\uac02", 1, {24, 24, 24, 24, 24, 24, 24}},
             {"a small letter of Latin-1 beside a letter of ASCII, of Latin Extended-A beside a digit",
              "a\u00e9_2\u0151",
              2,
              {6, 12, 12, 12, 12, 12, 5}},
             {"a small letter beside letters past ASCII alone", "\u00e9\u00e8", 2, {11, 12, 12, 12, 12, 12, 10}},
             {"a small letter beside none", "\u00e9", 1, {13, 12, 12, 12, 12, 12, 12}},
             {"a capital beside a letter of ASCII", "\u00c9a", 1, {9, 12, 12, 12, 12, 12, 8}},
             {"a capital beside letters past ASCII alone", "\u00c0\u00c9", 2, {13, 12, 12, 12, 12, 12, 12}},
             {"a capital beside none", "\u00c9", 1, {15, 14, 14, 14, 14, 14, 14}},
             {"of Latin Extended-B, of the phonetic alphabet, of Latin Extended Additional",
              "\u01ce \u0259 \u1ea1",
              3,
              {16, 16, 16, 16, 16, 16, 16}},
             {"a Greek letter, a Cyrillic one", "\u03b1 \u0434", 2, {7, 10, 10, 10, 10, 10, 9}},
             {"one past their basic letters, as of another script", "\u03f5 \u0490", 2, {30, 30, 30, 30, 30, 30, 30}},
             {"a letter of Thai, of Hebrew, of Hangul written apart",
              "\u0e01 \u05d0 \u3131",
              3,
              {30, 30, 30, 30, 30, 30, 30}},
             {"signs of units", "5\u00b0 \u33a1", 2, {8, 8, 8, 8, 8, 8, 8}},
             {"a sign of Latin-1, of punctuation, a letterlike one",
              "\u00a7\u201c\u2122",
              3,
              {12, 12, 12, 12, 12, 12, 12}},
             {"an arrow, an operator, a shape", "\u2192\u2211\u25a0", 3, {16, 16, 16, 16, 16, 16, 16}},
             {"signs that names seldom write", "\u2300\u2605", 2, {24, 24, 24, 24, 24, 24, 24}},
             // Each also odd, as texts seldom hold it: a dagger, a line of the code pages' boxes.
             {"a rare sign", "\u2020", 1, {24, 24, 24, 24, 24, 24, 24}, 1},
             {"a line", "\u2500", 1, {24, 24, 24, 24, 24, 24, 24}, 1},
             {"a mark, alone and after a letter", "\u0301 a\u0301", 2, {24, 24, 24, 24, 24, 24, 24}},
             {"a code point kept for private use", "\ue000", 1, {28, 28, 28, 28, 28, 28, 28}, 1},
             {"an emoji, a code point kept for private use past the basic plane",
              "\U0001f600\U000f0000",
              2,
              {36, 36, 36, 36, 36, 36, 36}},
             {"a hanzi before one small letter alone", "\u738bi_", 1, {10, 10, 10, 10, 10, 10, 10}, 0, "i\u738b_"},
         })
        for (size_t k = 0; k < names.size(); ++k) {
            if (row.each[k] == kNone) continue;
            EXPECT_EQ(int(ReadingCost(row.text, names[k])) - int(ReadingCost(row.without, names[k])),
                      int(row.times * row.each[k] + row.odd * kOddPlace))
                << row.what << " in " << names[k];
        }

    // Readings weighed under GB2312 or GBK: what each costs with its prior, and whether it is a peer
    // of the first; and whether the first is a text.
    auto read = [](std::string_view name, std::string text) { return Reading{0, name, std::move(text)}; };
    struct Under {
        const char* what;
        std::vector<Reading> readings;
        std::vector<unsigned> cost;
        std::vector<bool> peer;
        bool firstIsText = true;
    };
    for (const Under& row : std::vector<Under>{
             {"ASCII in each encoding: its prior alone",
              {read("GB18030", "a"), read("UTF-8", "a"), read("Shift_JIS", "a"), read("EUC-JP", "a"), read("Big5", "a"),
               read("EUC-KR", "a"), read("windows-1252", "a"), read("windows-1250", "a"), read("CP850", "a")},
              {0, 2, 5, 6, 6, 8, 10, 11, 24},
              {true, true, true, true, true, true, true, true, false}},
             {"a peer 11 dearer than the first, none 13",
              {read("GB18030", "\u738b"), read("UTF-8", "\u738b\uac00"), read("Shift_JIS", "\u738b\u33a1")},
              {10, 21, 23},
              {true, true, false}},
             {"a Hangul syllable of GB18030: 24 of one character past ASCII",
              {read("GB18030", "\uac00")},
              {24},
              {true}},
             {"a lone letter of UTF-8 between signs: 25 of one", {read("UTF-8", "@\u00e9@")}, {27}, {true}, false},
             {"the same before a Hangul syllable: 34 of two", {read("UTF-8", "@\u00e9@\uac00")}, {36}, {true}},
         }) {
        const Weighed weighed = WeighUnderChinese(row.readings);
        ASSERT_EQ(weighed.order.size(), row.readings.size()) << row.what;
        for (size_t k = 0; k < weighed.order.size(); ++k) {
            const size_t at = weighed.order[k];
            EXPECT_EQ(weighed.cost[k], row.cost[at]) << row.what << ": " << row.readings[at].name;
            EXPECT_EQ(weighed.peer[k], row.peer[at]) << row.what << ": " << row.readings[at].name;
        }
        EXPECT_EQ(weighed.firstIsText, row.firstIsText) << row.what;
    }

    // UTF-8 against a declared reading dearer by its prior, and by one more.
    struct Against {
        const char* utf8;
        const char* read;
        std::string_view as;
        bool outweighs;
    };
    for (const Against& row : std::vector<Against>{
             // Latin letters, which every language's names write: 10.
             {"a\u00e9", "a\u2192", "GB18030", false},
             {"a\u00e9", "a\u4e2e", "GB18030", true},
             // A hanzi under GBK: 10.
             {"\u4e2e", "\u4e2e\u738b", "GB18030", false},
             {"\u4e2e", "\u4e15\u4e15", "GB18030", true},
             // A kana under GBK, of another language: 16.
             {"\u3042", "\u4e02", "GB18030", false},
             {"\u3042", "\u4e2e@", "GB18030", true},
             // A letter of ASCII of UTF-8 that the declaration reads as a byte of its own character,
             // beside a rare hanzi ("梿Y", which GBK reads as two characters): 6 more.
             {"\u68bfY", "\u738b\u738b\u738b", "GB18030", false},
             {"\u68bfY", "\u4e15\u4e2e", "GB18030", true},
         })
        EXPECT_EQ(Utf8Outweighs(row.utf8, row.read, row.as), row.outweighs) << row.utf8 << " / " << row.read;
}

// The language that a declaration of an encoding of more bytes a character weighs its reading
// in, by what it reads, whichever of its names: none for any other encoding, whose reading
// weighs as a code page's.
TEST(Weighing, WhatADeclarationOfMoreBytesACharacterIsWeighedAs) {
    struct Row {
        const char* name;
        std::string_view as;
    };
    for (const Row& row : std::vector<Row>{{"GB2312", "GB18030"},
                                           {"EUC-CN", "GB18030"},
                                           {"GBK", "GB18030"},
                                           {"CP936", "GB18030"},
                                           {"GB18030", "GB18030"},
                                           {"BIG5", "Big5"},
                                           {"CP950", "Big5"},
                                           {"SHIFT_JIS", "Shift_JIS"},
                                           {"SJIS", "Shift_JIS"},
                                           {"CP932", "Shift_JIS"},
                                           {"EUC-JP", "EUC-JP"},
                                           {"EUC-KR", "EUC-KR"},
                                           {"CP949", "EUC-KR"},
                                           {"JOHAB", "EUC-KR"},
                                           {"CP1361", "EUC-KR"},
                                           {"windows-1252", ""},
                                           {"KOI8-R", ""},
                                           {"ISO-2022-JP", ""},
                                           {"no such encoding", ""}})
        EXPECT_EQ(WeighedAs(row.name), row.as) << row.name;
}

// UTF-8 outweighs the declared reading where its reading costs clearly less: hanzi that the
// declaration reads in more characters, one of them seldom written, a Latin letter that it reads
// as a hanzi of no table; not where the declaration reads common hanzi and UTF-8 one beside a
// letter that a trail byte gives ("楗痲1" of GBK, which UTF-8 reads "饯q1"), nor Korean of a
// hanzi and a letter where the declaration is of Chinese ("瓴窩A", "겸CA").
TEST(Weighing, Utf8OutweighsTheDeclaredReadingWhereItTellsClearlyMore) {
    struct Row {
        const char* utf8;  // the bytes, as UTF-8 reads them
        const char* read;  // as the declaration reads them
        std::string_view as;
        bool outweighs;
    };
    for (const Row& row : std::vector<Row>{
             {"\u98ce\u673a", "\u6912\u5ea2\u6e80", "GB18030", true},
             {"\u6c34\u6cf5", "\u59d8\u5b58\u8f66", "GB18030", true},
             {"Rohr_\u00d8100", "Rohr_\u8134100", "GB18030", true},
             {"\u9965q1",
              "\u6957\u75f2"
              "1",
              "GB18030", false},
             {"\uacb8"
              "CA",
              "\u74f4\u7aa9"
              "A",
              "GB18030", false},
             // A letter of Hangul written apart, of Korean, read by Shift_JIS as a kanji and a kana.
             {"\u3131_", "\u7e56\uff71_", "Shift_JIS", false},
             // Kanji of a word, each one Japanese commonly writes, are of Japanese as of Chinese:
             // "水槽", which EUC-JP reads "羂贋Ы", and "暖房", which Shift_JIS reads "證匁袷"; not a
             // kanji alone beside a letter, as a trail byte of Shift_JIS read alone gives it ("榊J1"
             // of "讎開1", a rare kanji and a common one).
             {"\u6c34\u69fd", "\u7f82\u8d0b\u042b", "EUC-JP", true},
             {"\u6696\u623f", "\u8b49\u5301\u88b7", "Shift_JIS", true},
             {"\u698aJ1",
              "\u8b8e\u958b"
              "1",
              "Shift_JIS", false},
             // Honest bytes of a word and one character its language commonly writes, which UTF-8
             // reads as no text as likely: a letter of Latin Extended-B, a sign, a Greek letter after
             // Latin ones, a Latin letter beside none, a sign that texts seldom hold ("Fan前", "Fan징",
             // "Fan臓", "Fan癒", "Revit漏", "Fan伪", "ﾃｨ1", "ﾃｨA"; "鈵慠" of the Shift_JIS of "竦然").
             {"Fan\u01f0", "Fan\u524d", "GB18030", false},
             {"Fan\u00a1", "Fan\uc9d5", "EUC-KR", false},
             {"Fan\u00a1", "Fan\u81d3", "EUC-JP", false},
             {"Fan\u00a1", "Fan\u7652", "Big5", false},
             {"Revit\u00a9", "Revit\u6f0f", "GB18030", false},
             {"Fan\u03b1", "Fan\u4f2a", "GB18030", false},
             {"\u00e8"
              "1",
              "\uff83\uff68"
              "1",
              "Shift_JIS", false},
             {"\u00e8"
              "A",
              "\uff83\uff68"
              "A",
              "Shift_JIS", false},
             {"\u2411R", "\u9235\u6160", "GB18030", false},
             // A Latin letter that no word of today writes: the kra, the long s, a form kept for
             // compatibility ("Fan母", "Fan某", "Fan目", "Fan牟" of GBK, "Fan議" of Big5, "Pump顛" of
             // EUC-JP, "Fanﾅ叡" of Shift_JIS).
             {"Fan\u0138", "Fan\u6bcd", "GB18030", false},
             {"Fan\u0133", "Fan\u67d0", "GB18030", false},
             {"Fan\u0133", "Fan\u8b70", "Big5", false},
             {"Pump\u017f", "Pump\u985b", "EUC-JP", false},
             {"Fan\u013f", "Fan\u76ee", "GB18030", false},
             {"Fan\u0132", "Fan\u725f", "GB18030", false},
             {"Fan\u0149b", "Fan\uff85\u53e1", "Shift_JIS", false},
             // Latin letters past ASCII alone at the head of a word, a Cyrillic letter among signs
             // ("ﾅｯﾄ用", "ﾐｦ{" of Shift_JIS).
             {"\u016f\u0117p", "\uff85\uff6f\uff84\u7528", "Shift_JIS", false},
             {"\u0426{", "\uff90\uff66{", "Shift_JIS", false},
             // Beside them, UTF-8 that reads the same shapes as a text as likely, weighed as before: a
             // Latin letter that goes on the word, a degree after a number.
             {"Caf\u00e9", "Caf\u8305", "GB18030", true},
             {"Fan\u00e2", "Fan\ucc3d", "EUC-KR", true},
             {"Fan\u013e", "Fan\u6728", "GB18030", true},
             {"Fan\u013e", "Fan\u76f4", "EUC-JP", true},
             {"P\u00f6_2", "P\uff83\uff76_2", "Shift_JIS", true},
             {"50\u00b0", "50\uff82\uff70", "Shift_JIS", true},
             // A sign of money of Latin-1 beside a number ("£100", which Shift_JIS reads "ﾂ｣100"), not
             // beside a letter ("A£" of GBK's "A拢"); one of the block of money, whose bytes no encoding of East Asia
             // reads as characters it commonly writes, is weighed ("€100", "竄ｬ100"); a sign of a code
             // page's bytes is no text ("‡100", "窶｡100").
             {"\u00a3"
              "100",
              "\uff82\uff63"
              "100",
              "Shift_JIS", true},
             {"\u20ac"
              "100",
              "\u7ac4\uff6c"
              "100",
              "Shift_JIS", true},
             {"A\u00a3", "A\u62e2", "GB18030", false},
             {"\u2021"
              "100",
              "\u7ab6\uff61"
              "100",
              "Shift_JIS", false},
             // A Latin letter alone at a word's head before a small one ("Ãa" of "ﾃヂ"); a Greek
             // letter beside a digit alone ("5Ρ" of "5ﾎ｡"); not a Greek question mark ("Σ;" of GBK's
             // "危途").
             {"\u00c3a", "\uff83\u30c2", "Shift_JIS", true},
             {"5\u03a1", "5\uff8e\uff61", "Shift_JIS", true},
             {"\u03a3\u037e", "\u5371\u9014", "GB18030", false},
             // Where each rule of a text as likely stops: of CP932, a Cyrillic letter before a sign
             // ("ӗ`x" of "ﾓ輿x"), a letter of Latin-1 beside a sign ("è@" of "ﾃｨ@"), a small digit
             // before a letter ("A²m" of GBK); not a middle dot between numbers ("5·5"), a Greek letter
             // after one or before Hangul, a half-width sign in UTF-8 ("Fan｡h" of Big5, "m･_1" of
             // GB18030); and a declaration of no language of East Asia weighs as a code page's
             // ("Fan©" of EUC-TW).
             {"\u04d7`x", "\uff93\u8f3fx", "Shift_JIS", false},
             {"\u00e8@", "\uff83\uff68@", "Shift_JIS", false},
             {"A\u00b2m", "A\u864fm", "GB18030", false},
             {"5\u00b7"
              "5",
              "5\uff82\uff77"
              "5",
              "Shift_JIS", true},
             {"5\u0394\uff61", "5\uff8e\u8cbb\uff7d\uff61", "Shift_JIS", true},
             {"\u0394\ubc30", "\uff8e\u7f77\uff70\uff70", "Shift_JIS", true},
             {"Fan\uff61h", "Fan\u569a\ufe3a", "Big5", true},
             {"m\uff65_1",
              "m\u951d\ue665"
              "1",
              "GB18030", true},
             {"Fan\u00a9", "Fan\u2408", "", true},
             // A word that tells nothing for UTF-8 still tells the language of its text, as over the
             // whole: a Greek letter alone beside a word of Latin letters ("γ_ McDonaldøyene"), whose
             // prior under GBK is another language's. A control tells nothing for itself, not for the
             // Hangul beside it ("한␑ 水泵").
             {"\u03b3_ McDonald\u00f8yene", "\u7eac_ McDonald\u9176yene", "GB18030", false},
             {"\ud55c\u2411 \u6c34\u6cf5", "\u9803\u6ebe\u609c \u59d8\u5b58\u8f66", "GB18030", true},
             // What UTF-8 reads as a likely text keeps its weight beside what is none or less likely:
             // hanzi or kana beside a line drawn for a dash ("风机─1" of GBK's "椋庢満鈹€1", "ポンプ─A" of
             // Shift_JIS's "繝昴Φ繝冷楳A"), a letter that goes on a word beside one that begins none
             // ("ŸUnöit"), a Greek letter after Latin ones or before a sign ("Máltaα", "α_März"), a
             // unit glued to a word ("Wälderm³/h"), a run of accented letters after a word ("Caféé").
             {"\u98ce\u673a\u25001", "\u690b\u5ea2\u6e80\u9239\u20ac1", "GB18030", true},
             {"\u30dd\u30f3\u30d7\u2500A", "\u7e5d\u6634\u03a6\u7e5d\u51b7\u6973A", "Shift_JIS", true},
             {"\u0178Un\u00f6it", "\u9e25Un\u679ait", "GB18030", true},
             {"M\u00e1lta\u03b1", "M\u8c29lta\u4f2a", "GB18030", true},
             {"\u03b1_M\u00e4rz", "\u4f2a_M\u76f2rz", "GB18030", true},
             {"W\u00e4lderm\u00b3/h", "W\u76f2lderm\u9c81/h", "GB18030", true},
             {"Caf\u00e9\u00e9", "Caf\uff83\uff69\uff83\uff69", "Shift_JIS", true},
             // Signs of units as names write them, where nothing else of the name is past ASCII: a
             // degree of Celsius after a word or as a word of its own ("Temp°C", "°C_"), a degree that
             // ends a name after a word ("Zuluft°"), an inch's fraction ("Ventil½&quot;"), a metre's
             // power that the unit goes on after ("Volumenm³/h"), a times before the letters of a size
             // ("3×DN30"). Not a degree before a number ("A°1" of the Shift_JIS of "Aﾂｰ1"), a metre's
             // power after a word alone ("Volumenm³"), nor a fraction before the quote that ends a
             // value ("Fan½\"" of "Fan陆\"").
             {"Temp\u00b0C", "Temp\u63b3C", "GB18030", true},
             {"\u00b0C_", "\uff82\uff70C_", "Shift_JIS", true},
             {"Zuluft\u00b0", "Zuluft\uff82\uff70", "Shift_JIS", true},
             {"Ventil\u00bd&quot;", "Ventil\u9646&quot;", "GB18030", true},
             {"Volumenm\u00b3/h", "Volumenm\u9c81/h", "GB18030", true},
             {"3\u00d7DN30", "3\uff83\u512aN30", "Shift_JIS", true},
             {"A\u00b01", "A\uff82\uff701", "Shift_JIS", false},
             {"Volumenm\u00b3", "Volumenm\u9c81", "GB18030", false},
             {"Fan\u00bd\"/>", "Fan\u9646\"/>", "GB18030", false},
             // A Latin letter past Latin Extended-A that words of today write, inside a word or at its
             // head before a small letter of ASCII ("Đồng", "gwichʼin", "și"), two that begin one where
             // it goes on ("Čína"), an accent after a mark ("Ct̓é"); after a word, one that words of
             // today end in ("Bangladeș", "Larbeɛ"). Not one that no word writes, as UTF-8 reads the
             // bytes of a character of East Asia inside a name or at its end ("PumĿpe" of GBK's
             // "Pum目pe", "Daikinƀ" of "Daikin苺", "Daikin˿" of EUC-KR's "Daikin介", "AHU-1_ƥ" of a
             // character that Big5's makers added, read as one kept for private use).
             {"\u0110\u1ed3ng", "\uff84\u96ea\uff7b\u6e21g", "Shift_JIS", true},
             {"gwich\u02bcin", "gwich\u59cbin", "GB18030", true},
             {"Pum\u013fpe", "Pum\u76eepe", "GB18030", false},
             {"\u0219i", "\u846fi", "GB18030", true},
             {"\u010c\u00edna", "\uff84\u53e4\uff6dna", "Shift_JIS", true},
             {"Ct\u0313\u00e9", "Ct\uff8c\u79bf\uff69", "Shift_JIS", true},
             {"Banglade\u0219", "Banglade\u846f", "GB18030", true},
             {"Larbe\u025b", "Larbe\u84fb", "GB18030", true},
             {"Daikin\u0180", "Daikin\u82fa", "GB18030", false},
             {"Daikin\u02ff", "Daikin\u4ecb", "EUC-KR", false},
             {"AHU-1_\u01a5", "AHU-1_\uf6b5", "Big5", false},
             // Characters of ASCII that the declaration reads as bytes of its own, beside an ideograph
             // that the languages seldom write, are no likelier a text than the declared reading ("梿Y"
             // of Big5's "璇璣"); beside a common one, or against a reading rarer still, weighed as ever
             // ("水A", which Big5 reads "瘞媚"; "AHU窈_1" of GBK's "AHU绐坃1").
             {"\u68bfY", "\u7487\u74a3", "Big5", false},
             {"\u6c34A", "\u761e\u5a9a", "Big5", true},
             {"AHU\u7a88_1",
              "AHU\u7ed0\u5743"
              "1",
              "GB18030", true},
             // Where each rule of what a word tells stops. Of the letters: not one that no word writes
             // inside a word before a capital ("PumĿPe"), nor at a word's head before a small letter
             // ("ĳa"), nor one after a letter of another script ("Δ˝a"); the last of Latin
             // Extended-B, which no word ends in ("ɏəA'"), beside those that words end in ("Ʒ'",
             // "Tư" against the characters that Big5's makers added, "FanƐ<", "FanǍ&", "ǜA",
             // "Bangladeț", "FanƁ<", "FanƔ<", "FanȘ<"); none of the three that are signs of code
             // pages' bytes ("Aƒa", "Aˆa", "A˜a"); three accented letters that begin a word, not four
             // ("ÈÎân", "éíóúa").
             {"Pum\u013fPe", "Pum\u76eePe", "GB18030", false},
             {"\u0133"
              "a",
              "\u67d0"
              "a",
              "GB18030", false},
             {"\u0394\u02dd"
              "a",
              "\u8796\u85f5"
              "a",
              "GB18030", false},
             {"\u024f\u0259"
              "A'",
              "\uff89\u785d\u50ca'", "Shift_JIS", false},
             {"\u01b7'", "\uf6c7'", "Big5", true},
             {"T\u01b0", "T\uf6c0", "Big5", true},
             {"Fan\u0190<", "Fan\u831e<", "GB18030", true},
             {"Fan\u01cd&", "Fan\u83ce&", "GB18030", true},
             {"\u01dc"
              "A",
              "\uff87\u5ee3", "Shift_JIS", true},
             {"Banglade\u021b", "Banglade\u8472", "GB18030", true},
             {"Fan\u0181<", "Fan\u82fc<", "GB18030", true},
             {"Fan\u0194<", "Fan\u8322<", "GB18030", true},
             {"Fan\u0218<", "Fan\u846e<", "GB18030", true},
             {"A\u0192"
              "a",
              "A\u8320"
              "a",
              "GB18030", false},
             {"A\u02c6"
              "a",
              "A\u85db"
              "a",
              "GB18030", false},
             {"A\u02dc"
              "a",
              "A\u85f4"
              "a",
              "GB18030", false},
             {"\u00c8\u00ce\u00e2n", "\uff83\u6697\u5072\uff62n", "Shift_JIS", true},
             {"\u00e9\u00ed\u00f3\u00fa"
              "a",
              "\uff83\uff69\uff83\uff6d\uff83\uff73\uff83\uff7a"
              "a",
              "Shift_JIS", false},
             // Of the signs: a degree of Fahrenheit, not one before a word ("Temp°F", "Temp°Ca"); a
             // degree that ends a name where its value's markup begins ("Zuluft°'", "Temp°<",
             // "Temp°&"); an inch's sign as each form of a file writes it, a fraction before one as a
             // word of its own but not after a sign ("Temp½\"<", "Temp½&#34;", "Temp½&#x22;", "½\"<",
             // "(½\"<"); a times before a number or before a size's letters and number ("3×5Ĳ",
             // "5×C1"); the Greek ano teleia, and the last of the pictures of controls, no letter and
             // a sign of no text ("a·Α␀", "␡").
             {"Temp\u00b0"
              "F",
              "Temp\u63b3"
              "F",
              "GB18030", true},
             {"Temp\u00b0"
              "Ca",
              "Temp\u63b3"
              "Ca",
              "GB18030", false},
             {"Zuluft\u00b0'", "Zuluft\u63b3'", "GB18030", true},
             {"Temp\u00b0<", "Temp\u63b3<", "GB18030", true},
             {"Temp\u00b0&", "Temp\u63b3&", "GB18030", true},
             {"Temp\u00bd\"<", "Temp\u9646\"<", "GB18030", true},
             {"Temp\u00bd&#34;", "Temp\u9646&#34;", "GB18030", true},
             {"Temp\u00bd&#x22;", "Temp\u9646&#x22;", "GB18030", true},
             {"\u00bd\"<", "\uff82\uff7d\"<", "Shift_JIS", true},
             {"(\u00bd\"<", "(\uff82\uff7d\"<", "Shift_JIS", false},
             {"3\u00d7"
              "5\u0132",
              "3\u8133"
              "5\u725f",
              "GB18030", true},
             {"5\u00d7"
              "C1",
              "5\uff83\u4f51"
              "1",
              "Shift_JIS", true},
             {"a\u0387\u0391\u2400", "a\u8784\u8792\u9235\u20ac", "GB18030", false},
             {"\u2421", "\u7ae6\uff61", "Shift_JIS", false},
             // Of the bytes that the declaration reads as trails: CP949's, of ASCII ("夝A", which it
             // reads "鸚쒪"); CP936's "€" of 0x80, of one byte; Shift_JIS's half-width kana, of one
             // byte to 0xdf; its "¥" of "\\", which leaves its reading with fewer characters of ASCII
             // than the trails would ("夛A\\"); a letter of a trail after a rare hanzi as before one,
             // and each such letter of a word ("调a鵦", "锚A纉x").
             {"\u591d"
              "A",
              "\u9e1a\uc4aa", "EUC-KR", false},
             {"\u5040\u9b72"
              "A",
              "\u934b\u20ac\u6984\u775e", "GB18030", false},
             {"\u07cc\u3098\u574cY", "\uff9f\u5f8c\uff58\u876e\u5211", "Shift_JIS", false},
             {"\u591b"
              "A\\",
              "\u879f\u5981\u00a5", "Shift_JIS", true},
             {"\u8c03"
              "a\u9d66",
              "\u96b9\u30c2\u9b74\uff66", "Shift_JIS", false},
             {"\u951a"
              "A\u7e89x",
              "\u95bf\u6b30\u7efe\u5884", "GB18030", false},
             // Honest names of a word, one character and an ending, whose bytes UTF-8 reads as a letter
             // that no word of today writes, are told nothing ("FanĿA" of GBK's "Fan目A", "TypeʽA" of
             // "Type式A", "FanĳA" of Big5's "Fan議A", "LEDƮs" of EUC-KR's "LED트s", "FanĲs" of
             // Shift_JIS's "Fanﾄｲs"); names of UTF-8 that end in a modifier apostrophe, as names of
             // languages are written, are told ("ghomalaʼ" of Big5's "ghomala宎", "metaʼ" of EUC-KR's
             // "meta迦").
             {"Fan\u013f"
              "A",
              "Fan\u76ee"
              "A",
              "GB18030", false},
             {"Type\u02bd"
              "A",
              "Type\u5f0f"
              "A",
              "GB18030", false},
             {"Fan\u0133"
              "A",
              "Fan\u8b70"
              "A",
              "Big5", false},
             {"LED\u01aes", "LED\ud2b8s", "EUC-KR", false},
             {"Fan\u0132s", "Fan\uff84\uff72s", "Shift_JIS", false},
             {"ghomala\u02bc", "ghomala\u5b8e", "Big5", true},
             {"meta\u02bc", "meta\u8fe6", "EUC-KR", true},
             // Honest names whose bytes UTF-8 reads as a small digit after a word are told nothing
             // ("room³" of GBK's "room鲁", "Item²" of EUC-JP's "Item族", "Alarm²" of Big5's
             // "Alarm簡"); names of UTF-8 with a metre's power after a sign or before the unit goes
             // on, as unit lists and building models write them, are told ("W/m²K", "W/(m²K)",
             // "m²K/W", "U-Wert W/m²K").
             {"room\u00b3", "room\u9c81", "GB18030", false},
             {"Item\u00b2", "Item\u65cf", "EUC-JP", false},
             {"Alarm\u00b2", "Alarm\u7c21", "Big5", false},
             {"W/m\u00b2K", "W/m\u864fK", "GB18030", true},
             {"W/(m\u00b2K)", "W/(m\u7c21K)", "Big5", true},
             {"m\u00b2K/W", "m\u65cfK/W", "EUC-JP", true},
             {"U-Wert W/m\u00b2K", "U-Wert W/m\uc9fcK", "EUC-KR", true},
             // A degree or an inch's fraction after a word, the name going on, as a prefix or a fitting
             // is named ("Zuluft°_", "Zuluft°-", "Zuluft°1", "Ventil½\"_", "Ventil½\"-A"), and a sign
             // as a word of its own ("Winkel °" of Shift_JIS's "Winkel ﾂｰ", "Rohr ½\"_"), are told.
             {"Zuluft\u00b0_", "Zuluft\u63b3_", "GB18030", true},
             {"Zuluft\u00b0-", "Zuluft\u7c1e-", "Big5", true},
             {"Zuluft\u00b0"
              "1",
              "Zuluft\uc9f8"
              "1",
              "EUC-KR", true},
             {"Ventil\u00bd\"_<", "Ventil\u905c\"_<", "EUC-JP", true},
             {"Ventil\u00bd\"-A<", "Ventil\u9646\"-A<", "GB18030", true},
             {"Winkel \u00b0", "Winkel \uff82\uff70", "Shift_JIS", true},
             {"Rohr \u00bd\"_<", "Rohr \uff82\uff7d\"_<", "Shift_JIS", true},
             // Half-width kana alone or beside a sign are no honest name, whatever UTF-8 reads of their
             // bytes: names of UTF-8 with a sign or a letter of Latin-1 that Shift_JIS reads so are told
             // ("A×B" of "Aﾃ唯", "Pumpe_Ø_", "P-1_ä" of "P-1_ﾃ､", "Pumpe ä", "5µm", "ÖVP" of "ﾃ坊P"),
             // and so are those of a half-width kana beside a kanji, a full-width kana or a half-width
             // sign ("Ã@" of "ﾃァ", "×h" of "ﾃ揺", "5×A", "ы㍽5" of "ﾑ九鎖5", "Pǎv_2", "ÈďaB", "âA" of
             // "ﾃ｢A", "Ж{" of "ﾐ本").
             {"A\u00d7"
              "B",
              "A\uff83\u552f", "Shift_JIS", true},
             {"Pumpe_\u00d8_", "Pumpe_\uff83\u8ad6", "Shift_JIS", true},
             {"P-1_\u00e4", "P-1_\uff83\uff64", "Shift_JIS", true},
             {"Pumpe \u00e4", "Pumpe \uff83\uff64", "Shift_JIS", true},
             {"5\u00b5m", "5\uff82\uff75m", "Shift_JIS", true},
             {"\u00d6VP", "\uff83\u574aP", "Shift_JIS", true},
             {"\u00c3@", "\uff83\u30a1", "Shift_JIS", true},
             {"\u00d7h", "\uff83\u63fa", "Shift_JIS", true},
             {"5\u00d7"
              "A",
              "5\uff83\u8f38", "Shift_JIS", true},
             {"\u044b\u337d"
              "5",
              "\uff91\u4e5d\u9396"
              "5",
              "Shift_JIS", true},
             {"P\u01cev_2", "P\uff87\u601d_2", "Shift_JIS", true},
             {"\u00c8\u010f"
              "aB",
              "\uff83\u6848\u6e0b"
              "B",
              "Shift_JIS", true},
             {"\u00e2"
              "A",
              "\uff83\uff62"
              "A",
              "Shift_JIS", true},
             {"\u0416{", "\uff90\u672c", "Shift_JIS", true},
             // A rare hanzi before a unit or a word of ASCII, whose letter the declaration reads as a
             // byte of its own, is told ("鮔m³/h" of GBK's "楫攎鲁/h", "碻DN100", "爵淾梽WK_", "瀁m³/h"
             // of Shift_JIS); a letter that stands, before one more that ends the name, is charged as
             // before ("顃NA" of GBK's "椤僋A").
             {"\u9b94m\u00b3/h", "\u696b\u650e\u9c81/h", "GB18030", true},
             {"\u78bb"
              "DN100",
              "\u7eb0\u7c47N100", "GB18030", true},
             {"\u7235\u6dfe\u68bdWK_", "\u9416\u57ab\u80aa\u59ca\u7d4eK_", "GB18030", true},
             {"\u7001m\u00b3/h", "\u8f62\uff3b\uff82\uff73/h", "Shift_JIS", true},
             {"\u9843NA",
              "\u6924\u50cb"
              "A",
              "GB18030", false},
             // Beside a word that outweighs a little ("AÀB" of GBK's "A脌B"), one that tells nothing
             // for UTF-8 takes off what its declared reading costs less ("Fan¬" of "Fan卢"), and
             // nothing where it costs more as the declaration's language weighs it, though less as
             // another's would ("Ȅ" of "葎").
             {"A\u00c0"
              "B Fan\u00ac",
              "A\u810c"
              "B Fan\u5362",
              "GB18030", false},
             {"A\u00c0"
              "B \u0204",
              "A\u810c"
              "B \u844e",
              "GB18030", true},
             // Readings that do not stand word for word (a control that IBM943 reads as DEL) are
             // weighed whole, as before, no word left out.
             {"Fan\u01f0 A\x1cx", "Fan\uff87\uff70 A\x7fx", "Shift_JIS", true},
             {"ASCII alone", "ASCII alone", "GB18030", false},
         })
        EXPECT_EQ(Utf8Outweighs(row.utf8, row.read, row.as), row.outweighs) << row.utf8 << " / " << row.read;
}

// Files of a few names, each under the first batch of words weighed: word by word, the words that
// both readings read alike left out, UTF-8 outweighs the declared reading where it does over the
// whole, whatever stands between the names (spaces, tabs, lines, ASCII words and signs) or beside
// them in a word of their own ("Fan风机_1"). The names are of UTF-8 and, honest ones, of the
// declared encoding that UTF-8 reads whole by chance, so that both verdicts are in the sweep.
TEST(Weighing, Utf8OutweighsWordByWordAsOverTheWhole) {
    std::vector<std::string> utf8Names = {"Fan", "_1", "A-2", "@x", "m", "i", "DN50", "\\", "~"};
    for (const fetest::NameTable& table : fetest::NamesUnderChinese(40))
        if (std::string_view(table.written) == "UTF-8" && table.names.size() <= 40)
            utf8Names.insert(utf8Names.end(), table.names.begin(), table.names.end());
    const std::vector<fetest::HonestNames> honest = fetest::HonestNamesThatUtf8Reads(5000);
    const std::vector<std::string> between = {" ", "\t", "\n", "\r\n", " : ", ""};
    fetest::Seeded rng(20270103);
    for (const char* declared : {"GBK", "GB18030", "BIG5", "SHIFT_JIS", "EUC-JP", "EUC-KR", "JOHAB"}) {
        std::vector<std::string> pieces = utf8Names;
        for (const fetest::HonestNames& names : honest)
            if (std::string_view(names.encoding) == declared ||
                (std::string_view(declared) == "JOHAB" && std::string_view(names.encoding) == "EUC-KR"))
                for (const std::string& name : names.names)
                    if (const std::optional<std::string> bytes = fetest::WrittenIn(name, declared);
                        bytes && fetest::Decoded(*bytes, "UTF-8"))
                        pieces.push_back(*bytes);
        const std::string_view as = WeighedAs(declared);
        size_t told = 0, untold = 0;
        for (int k = 0; k < 2000; ++k) {
            std::string utf8;
            for (size_t n = 1 + rng.Below(6); n > 0; --n) utf8 += rng.Of(pieces) + (n > 1 ? rng.Of(between) : "");
            const std::optional<std::string> read = fetest::Decoded(utf8, declared);
            if (!read || *read == utf8) continue;
            const bool whole = Utf8OutweighsWhole(utf8, *read, as);
            EXPECT_EQ(Utf8Outweighs(utf8, *read, as), whole) << utf8 << " under " << declared;
            ++(whole ? told : untold);
        }
        // Both verdicts are in the sweep, so that a weighing that always told, or never, shows.
        EXPECT_GT(told, 0u) << declared;
        EXPECT_GT(untold, 0u) << declared;
    }
    // Readings that do not stand word for word are weighed whole.
    EXPECT_EQ(Utf8Outweighs("\u98ce\u673a", "\u6912\u5ea2 \u6e80", "GB18030"),
              Utf8OutweighsWhole("\u98ce\u673a", "\u6912\u5ea2 \u6e80", "GB18030"));
    EXPECT_EQ(Utf8Outweighs("\u98ce\u673a A", "\u6912\u5ea2\u6e80\tA", "GB18030"),
              Utf8OutweighsWhole("\u98ce\u673a A", "\u6912\u5ea2\u6e80\tA", "GB18030"));
}

// A word of a file, as UTF-8 and as GBK reads its bytes: "风机", which GBK reads as "椋庢満", and
// "ϵͳ" of two Greek letters, which it reads as "系统"; and the files of such words, each after
// the one before and " : ", as UTF-8 reads them and as the declaration does.
struct Word {
    std::string utf8, read;
};
Word InGbk(const std::string& utf8) { return {utf8, fetest::Decoded(utf8, "GBK").value_or("")}; }
const Word kFan = InGbk("\u98ce\u673a"), kSystem = InGbk("\u03f5\u0373");
struct Repeated {
    const Word* word;
    int times;
};
std::string FileOf(const std::vector<Repeated>& runs, bool read) {
    std::string text;
    for (const Repeated& run : runs)
        for (int k = 0; k < run.times; ++k) text += (read ? run.word->read : run.word->utf8) + " : ";
    return text;
}

// A large file, of many batches of words: UTF-8 outweighs as soon as it does over the words weighed
// so far, so that the first words decide where they tell it, however many follow; a file whose
// first words do not is weighed to its end, as the whole.
TEST(Weighing, Utf8OutweighsOverTheFirstWordsOfALargeFile) {
    ASSERT_FALSE(kFan.read.empty() || kSystem.read.empty());
    const int dearerFan = int(ReadingCost(kFan.read, "GB18030")) - int(ReadingCost(kFan.utf8, "UTF-8")),
              dearerSystem = int(ReadingCost(kSystem.read, "GB18030")) - int(ReadingCost(kSystem.utf8, "UTF-8"));
    ASSERT_GT(dearerFan, 0);
    ASSERT_LT(dearerSystem, 0);
    const Word ascii = {"Fan_1", "Fan_1"};
    // As many of "ϵͳ" as outweigh every "风机" of the file in GBK's favour.
    const int outweighing = 40 * dearerFan / -dearerSystem + 1;
    struct Row {
        const char* what;
        std::vector<Repeated> runs;
        bool told, asWhole;
    };
    for (const Row& row : std::vector<Row>{
             {"many names of hanzi", {{&kFan, 20000}}, true, true},
             {"many names that GBK reads as common hanzi", {{&kSystem, 20000}}, false, false},
             {"many names of ASCII, then one of hanzi", {{&ascii, 100000}, {&kFan, 1}}, true, true},
             {"names that GBK reads as common hanzi, then fewer of hanzi",
              {{&kSystem, 20 * outweighing}, {&kFan, 800}},
              false,
              false},
             {"names of hanzi first, then more that GBK reads as common hanzi",
              {{&kFan, 40}, {&kSystem, outweighing}},
              true,
              false},
         }) {
        const std::string utf8 = FileOf(row.runs, false), read = FileOf(row.runs, true);
        EXPECT_EQ(Utf8Outweighs(utf8, read, "GB18030"), row.told) << row.what;
        EXPECT_EQ(Utf8OutweighsWhole(utf8, read, "GB18030"), row.asWhole) << row.what;
    }
    // The language of the first words holds for the last: "ポンプ" of kana, then names that GBK reads
    // as common hanzi, then ever more of hanzi, up to past where the whole is told. The words
    // weighed so far never outweigh before the end where the whole does not, so the two agree.
    const Word pump = InGbk("\u30dd\u30f3\u30d7_1");
    ASSERT_FALSE(pump.read.empty());
    size_t toldAtLast = 0;
    for (int systems = 60; systems < 90; ++systems)
        for (int fans = 0, past = 0; past < 2; ++fans) {
            const std::vector<Repeated> runs = {{&pump, 1}, {&kSystem, systems}, {&kFan, fans}};
            const std::string utf8 = FileOf(runs, false), read = FileOf(runs, true);
            const bool whole = Utf8OutweighsWhole(utf8, read, "GB18030");
            EXPECT_EQ(Utf8Outweighs(utf8, read, "GB18030"), whole) << systems << " and " << fans;
            past += whole;
            toldAtLast += whole;
        }
    EXPECT_GT(toldAtLast, 0u);
    // Hangul of the first words holds against kana after them: the text is of Korean, whose prior
    // under Shift_JIS stays that of another language.
    std::string korean = "\ud55c ", koreanRead = "\ud55c ";
    for (int k = 0; k < 130; ++k) korean += "ab ", koreanRead += "ba ";
    EXPECT_FALSE(Utf8Outweighs(korean + "\u30dd", koreanRead + "\u30dd", "Shift_JIS"));
    // Readings whose bytes between words differ do not stand word for word, and are weighed whole,
    // though their first words would outweigh.
    const std::vector<Repeated> fansFirst = {{&kFan, 40}, {&kSystem, 60}};
    const std::string fansFirstUtf8 = FileOf(fansFirst, false);
    std::string fansFirstRead = FileOf(fansFirst, true);
    fansFirstRead[fansFirstRead.find(' ')] = '\t';
    EXPECT_FALSE(Utf8OutweighsWhole(fansFirstUtf8, fansFirstRead, "GB18030"));
    EXPECT_FALSE(Utf8Outweighs(fansFirstUtf8, fansFirstRead, "GB18030"));
}

// Where the weighing looks whether UTF-8 outweighs: after the first 256 bytes of the words that
// the two read otherwise, then after each batch twice the one before, the words that both read
// alike not counted. Files whose first words outweigh at one place and not at the next, none of
// which the whole tells.
TEST(Weighing, Utf8OutweighsAtTheEndOfEachBatch) {
    // Words of ASCII that the two read otherwise at no cost, that both read alike, and one of a
    // sign that ends no word.
    const Word other = {"ab", "ba"}, alike = {"Fan_1", "Fan_1"}, signs = {"ab!!!!!!!!!!", "ba!!!!!!!!!!"};
    // A word that tells nothing for UTF-8: "Fanǰ" of GBK's "Fan前".
    const Word misread = InGbk("Fan\u01f0");
    ASSERT_FALSE(misread.read.empty());
    // 65 words of two bytes, 4 of four and 6 of six, each after a space: 256 bytes at the last "风机".
    const Repeated first65 = {&other, 65}, systems4 = {&kSystem, 4}, fans6 = {&kFan, 6}, systems20 = {&kSystem, 20};
    struct Row {
        const char* what;
        std::vector<Repeated> runs;
        bool told;
    };
    for (const Row& row : std::vector<Row>{
             {"the first batch ends at 256 bytes, where the names of hanzi outweigh",
              {first65, systems4, fans6, systems20},
              true},
             {"the second batch is twice the first: the same names, after a first batch of 86 words",
              {{&other, 86}, first65, systems4, fans6, systems20},
              false},
             {"words that both read alike are no bytes of a batch",
              {{&alike, 50}, first65, systems4, fans6, systems20},
              true},
             {"words that tell nothing for UTF-8 are no bytes of a batch",
              {{&misread, 50}, first65, systems4, fans6, systems20},
              true},
             {"a sign of ASCII is part of its word", {{&signs, 65}, systems4, fans6, systems20}, false},
         }) {
        const std::string utf8 = FileOf(row.runs, false), read = FileOf(row.runs, true);
        EXPECT_FALSE(Utf8OutweighsWhole(utf8, read, "GB18030")) << row.what;
        EXPECT_EQ(Utf8Outweighs(utf8, read, "GB18030"), row.told) << row.what;
    }
}

}  // namespace
