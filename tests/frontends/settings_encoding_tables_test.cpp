// What a settings file declared GB2312 or GBK is told of each kind of name that its declaration
// does not read: tables of names of each kind, each saved in the encoding that kind is written in,
// and the share of them told that encoding first, and beside the first, to declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "NameTables.h"
#include "TempDir.h"
#include "kelvane/Utf8.h"
#include "partsmith/PartsmithTargets.h"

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
// reading wherever they are not told it first. Big5 is never named alone for a name of GBK.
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
        {"hanzi of GBK of a lead byte 0x81 to 0xA0 alone", "GB2312", 1000, 414},
        {"hanzi of GBK of a lead byte 0x81 to 0xA0 alone", "EUC-CN", 1000, 414},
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
    const NameTable& table = tables.back();
    ASSERT_EQ(std::string_view(table.kind), "hanzi of GBK of a lead byte 0x81 to 0xA0 alone");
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

}  // namespace
