// The encodings of a settings file: those that are read, bytes that are no character of them, and
// what helps a user whose file is in another.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "FileNotices.h"
#include "SettingsCases.h"
#include "TempDir.h"
#include "frontends/OtherReadings.h"
#include "kelvane/Utf8.h"
#include "partsmith/PartsmithMapping.h"
#include "partsmith/PartsmithParametersSetting.h"
#include "partsmith/PartsmithTargets.h"
#include "testkit/joined_thread.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::LoadTargets;
using fetest::TempDir;

namespace {

std::string Repeated(const std::string& text, size_t times) {
    std::string all;
    for (size_t k = 0; k < times; ++k) all += text;
    return all;
}

// Every encoding that the declaration names and the C library knows is read, its places counted
// in the characters of the file as written; UTF-16 and UTF-32 are read as their bytes say.
TEST(WhatTheFilesSay, EveryEncodingThatTheDeclarationNames) {
    auto declared = [](const std::string& encoding, const std::string& guid) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<Targets><Family PartsGuid=\"" + guid +
               "\"/><Family Guid='x'/></Targets>";
    };
    struct Case {
        const char* name;
        std::string xml;
        std::string guid;  // the value read, in UTF-8
        size_t column;     // of the attribute ignored, in characters
    };
    for (const auto& c : std::vector<Case>{
             {"windows-1252",
              declared("windows-1252", "\x93"
                                       "a\x94 \x80"),
              "\u201ca\u201d \u20ac", 45},
             {"Shift_JIS", declared("Shift_JIS", "\x93\xfa\x96\x7b\\\xb1"), "\u65e5\u672c\\\uff71", 44},
             {"Shift_JIS by another name", declared("sjis", "\x93\xfa\x96\x7b"), "\u65e5\u672c", 42},
             {"EUC-JP", declared("EUC-JP", "\xc6\xfc\xcb\xdc"), "\u65e5\u672c", 42},
             {"ISO-8859-15", declared("ISO-8859-15", "\xa4\xa6"), "\u20ac\u0160", 42},
             {"Latin-1", declared("latin1", "\xa4\xe9"), "\u00a4\u00e9", 42},
             {"US-ASCII", declared("US-ASCII", "a"), "a", 41},
             // A byte-order mark decides: a file saved again in UTF-8 keeps its old declaration.
             {"UTF-8 with its mark", "\xef\xbb\xbf" + declared("windows-1252", "\u00e9"), "\u00e9", 41},
         }) {
        TempDir dir;
        PartsmithTargets t;
        std::vector<std::string> notices;
        ASSERT_TRUE(t.Load(dir.Write("t.xml", c.xml), [&](const std::string& n) { notices.push_back(n); }))
            << c.name << ": " << t.Failure().Text();
        EXPECT_EQ(t.Guids(), (std::set<std::string>{c.guid, ""})) << c.name;
        EXPECT_EQ(notices, std::vector<std::string>{dir / "t.xml" + ", line 2, column " + std::to_string(c.column) +
                                                    ": attribute Guid of Family is ignored"})
            << c.name;
    }
}

// An encoding that is not known, bytes that are no character of the encoding and a code unit of
// UTF-16 or UTF-32 that stands alone are refused at their place.
TEST(WhatTheFilesSay, BytesThatAreNoCharacter) {
    auto declared = [](const std::string& encoding, const std::string& tail) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<Targets><Family PartsGuid=\"" + tail;
    };
    // The file in UTF-16 or UTF-32, its "X" made the code unit given.
    auto unicode = [](const std::string& utf8, const fetest::FileForm& form, uint32_t unit,
                      const std::string& tail = {}) {
        std::string file;
        EXPECT_TRUE(fetest::InForm(utf8, form, "\n", file));
        const size_t width = form.unit == fetest::FileForm::Utf16Le || form.unit == fetest::FileForm::Utf16Be ? 2 : 4;
        const bool big = form.unit == fetest::FileForm::Utf16Be || form.unit == fetest::FileForm::Utf32Be;
        std::string x, replaced;
        EXPECT_TRUE(fetest::InForm("X", {form.encoding, false, form.unit}, "\n", x));
        for (size_t k = 0; k < width; ++k) replaced += static_cast<char>(unit >> (8 * (big ? width - 1 - k : k)));
        file.replace(file.find(x), width, replaced);
        return file + tail;
    };
    const fetest::FileForm utf16le{"UTF-16", true, fetest::FileForm::Utf16Le},
        utf16be{"UTF-16", false, fetest::FileForm::Utf16Be}, utf32le{"UTF-32", true, fetest::FileForm::Utf32Le};
    const std::string family =
        "<?xml version=\"1.0\" encoding=\"ENCODING\"?>\n<Targets>\n<Family PartsGuid='aX'/></Targets>";
    ExpectSaid(
        {
            {"an encoding that is not known",
             declared("klingon-7", "a\"/></Targets>"),
             {"line 1, column 31: encoding of the XML declaration: not an encoding that this system knows: "
              "\"klingon-7\" (iconv -l lists the names that this system knows)",
              {}}},
            {"a whole file in UTF-16", unicode(family, utf16le, 'b'), {}},
            {"a byte that the encoding does not hold",
             declared("windows-1252", "a\x81\"/></Targets>"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x81 starts no character of windows-1252: "
              "\"a\x81\"",
              {}}},
            // Where the parser stops before that byte, its fault is the first in the file.
            {"a byte that the encoding does not hold after where the parser stops",
             declared("windows-1252", "a\"></Targets>\x81"),
             {"not XML: line 2, column 32: element Family, opened at line 2, column 10, is not ended before "
              "\"</Targets>\" (an element ends with its end tag, </Family>, or is written <Family/>)",
              {}}},
            // Cut short: its encoding may well be right, and no other is told, which would garble
            // its text and leave it cut.
            {"a character cut short at the end",
             declared("Shift_JIS", "a\"/></Targets>\x93"),
             {"line 2, column 43: the file ends inside a character of Shift_JIS: 0x93 begins one and is the file's "
              "last byte",
              {}}},
            {"an encoding that its declaration is not written in",
             declared("UTF-16", "a\"/></Targets>"),
             {"line 1, column 31: encoding of the XML declaration: the file is not written in it (its declaration "
              "would not read as itself): \"UTF-16\"; the file reads whole as UTF-8, Shift_JIS, EUC-JP or "
              "windows-1252: if that is its encoding, its XML declaration names it (encoding=\"UTF-8\")",
              {}}},
            {"half of a surrogate pair alone",
             unicode(family, utf16le, 0xD800),
             {"line 3, column 21: attribute PartsGuid of Family: half of a surrogate pair (0xd800) stands alone: no "
              "character of UTF-16: \"a\xef\xbf\xbd\"",
              {}}},
            {"the second half of a surrogate pair alone",
             unicode(family, utf16be, 0xDC00),
             {"line 3, column 21: attribute PartsGuid of Family: half of a surrogate pair (0xdc00) stands alone: no "
              "character of UTF-16: \"a\xef\xbf\xbd\"",
              {}}},
            {"a file cut after the first half of a surrogate pair",
             unicode("<?xml version=\"1.0\" encoding=\"ENCODING\"?>\n<Targets>\n<Family PartsGuid='aX", utf16le,
                     0xD83D),
             {"line 3, column 21: the file ends inside a character of UTF-16: the first half of a surrogate pair "
              "(0xd83d) is not followed by its second",
              {}}},
            {"a file cut inside a character of the encoding declared",
             declared("Shift_JIS", "a\x93"),
             {"line 2, column 30: the file ends inside a character of Shift_JIS: 0x93 begins one and is the file's "
              "last byte",
              {}}},
            // A value cut so shows the bytes that the file holds, the byte of ASCII among them.
            {"a file cut inside a character of four bytes of GB18030",
             "<?xml version=\"1.0\" encoding=\"GB18030\"?>\n<Targets>Pr\x81\x30",
             {"line 2, column 12: element Targets: the file ends inside a character of GB18030: 0x81 0x30 begin one "
              "and are the file's last bytes: \"Pr\x81"
              "0\"",
              {}}},
            {"a file cut inside a character of EUC-KR",
             "<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\n<Targets>Pr\xb0",
             {"line 2, column 12: element Targets: the file ends inside a character of EUC-KR: 0xb0 begins one and is "
              "the file's last byte: \"Pr\xb0\"",
              {}}},
            // Without a mark, UTF-16 is known by a "<" at the head alone: one that begins with a line
            // break is read as bytes.
            {"a file in UTF-16 without a mark that begins with a line break",
             [] {
                 std::string file;
                 EXPECT_TRUE(fetest::InForm("\n<Targets/>", {"UTF-16", false, fetest::FileForm::Utf16Le}, "\n", file));
                 return file;
             }(),
             {"not XML: line 2, column 1: a control character (U+0000), which XML does not take", {}}},
            {"an odd last byte",
             unicode(family, utf16le, 'b', "\n"),
             {"line 3, column 35: the file ends inside a code unit of UTF-16 (1 byte is left over)", {}}},
            {"a code unit past the last character",
             unicode(family, utf32le, 0x110000),
             {"line 3, column 21: attribute PartsGuid of Family: the code unit 0x00110000 is no character of UTF-32: "
              "\"a\xef\xbf\xbd\"",
              {}}},
            {"three bytes left over",
             unicode(family, utf32le, 'b', "abc"),
             {"line 3, column 35: the file ends inside a code unit of UTF-32 (3 bytes are left over)", {}}},
            // A value cut so shows what the file holds of it, and no character in place of the cut.
            {"a text cut after the first half of a surrogate pair",
             unicode("<Targets>PrX", utf16le, 0xD83D),
             {"line 1, column 12: element Targets: the file ends inside a character of UTF-16: the first half of a "
              "surrogate pair (0xd83d) is not followed by its second: \"Pr\"",
              {}}},
            {"a text cut inside a code unit",
             unicode("<Targets>PrX", utf16be, 0xE9).substr(0, 2 * 12 - 1),
             {"line 1, column 12: element Targets: the file ends inside a code unit of UTF-16 (1 byte is left "
              "over): \"Pr\"",
              {}}},
            // The text that runs to the end holds the cut, not one before it.
            {"a text after another cut after the first half of a surrogate pair",
             unicode("<Targets>ab<Family PartsGuid='a'/>PrX", utf16le, 0xD83D),
             {"line 1, column 37: element Targets: the file ends inside a character of UTF-16: the first half of a "
              "surrogate pair (0xd83d) is not followed by its second: \"Pr\"",
              {}}},
        },
        LoadTargets);
    // In UTF-16 the bytes decide, but the name must still be one that is known.
    std::string file;
    ASSERT_TRUE(fetest::InForm("<?xml version='1.0' encoding='klingon-7'?>\n<Targets/>", utf16le, "\n", file));
    EXPECT_EQ(
        fetest::Read(file, LoadTargets).error,
        "line 1, column 31: encoding of the XML declaration: not an encoding that this system knows: \"klingon-7\" "
        "(iconv -l lists the names that this system knows)");
    ASSERT_TRUE(fetest::InForm("<?xml version='1.0' encoding='windows-1252'?>\n<Targets/>", utf16be, "\n", file));
    EXPECT_EQ(fetest::Read(file, LoadTargets).error, "");
}

// A name a slip away from a common encoding names the nearest; bytes that are no character of the
// encoding declared, but all characters of another, say that the file may be written in it (the
// most likely first, each beside its reading of the value, so that the user picks the one that
// shows the name), the byte shown as the byte it is.
TEST(WhatTheFilesSay, WhatHelpsWithAnEncoding) {
    auto declared = [](const std::string& encoding, const std::string& guid) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<Targets><Family PartsGuid=\"" + guid +
               "\"/></Targets>";
    };
    const std::string head = "line 1, column 31: encoding of the XML declaration: ";
    const std::string reads = "; the file reads whole as ";
    const std::string inNone = ", but in none as a text that someone wrote: a file in another encoding names that one "
                               "(iconv -l lists the names that this system knows)";
    auto names = [](const std::string& encoding) {
        return ": if that is its encoding, its XML declaration names it (encoding=\"" + encoding + "\")";
    };
    auto inUtf16 = [](const std::string& utf8) {
        std::string file;
        EXPECT_TRUE(fetest::InForm(utf8, {"UTF-16", true, fetest::FileForm::Utf16Le}, "\n", file));
        return file;
    };
    ExpectSaid(
        {
            // Names.
            {"a name without its dash",
             declared("windows1252", "a"),
             {head + "not an encoding that this system knows: \"windows1252\": did you mean windows-1252?", {}}},
            {"a name with an underscore for its dash",
             declared("utf_8", "a"),
             {head + "not an encoding that this system knows: \"utf_8\": did you mean UTF-8?", {}}},
            {"a name a letter short",
             declared("Shift_JS", "a"),
             {head + "not an encoding that this system knows: \"Shift_JS\": did you mean Shift_JIS?", {}}},
            {"a name with a space",
             declared("shift jis", "a"),
             {"not XML: " + head + "not the name of an encoding: \"shift jis\": did you mean Shift_JIS?", {}}},
            {"a name near two",
             declared("windows-125", "a"),
             {head +
                  "not an encoding that this system knows: \"windows-125\": did you mean windows-1250, windows-1251, "
                  "windows-1252, windows-1253, windows-1254, windows-1255, windows-1256, windows-1257 or windows-1258?",
              {}}},
            // Names that programs give, and the name of a code page a dash from the one known.
            {"a code page with a dash",
             declared("cp-1252", "a"),
             {head + "not an encoding that this system knows: \"cp-1252\": did you mean windows-1252?", {}}},
            {"the code page of Japan with an underscore",
             declared("CP_932", "a"),
             {head + "not an encoding that this system knows: \"CP_932\": did you mean Shift_JIS?", {}}},
            {"the code page that Windows calls ANSI",
             declared("ANSI", "a"),
             {head + "not an encoding that this system knows: \"ANSI\": did you mean windows-1252 or Shift_JIS? "
                     "(ANSI is what Windows calls the code page of its language: windows-1252 in Western Europe and "
                     "the Americas, Shift_JIS in Japan)",
              {}}},
            {"UTF-8 with its mark in its name",
             declared("utf-8-sig", "a"),
             {head + "not an encoding that this system knows: \"utf-8-sig\": did you mean UTF-8? (a file in UTF-8 "
                     "is read with a byte-order mark or without: the mark is not named)",
              {}}},
            {"Latin-1 with a dash",
             declared("latin-1", "a"),
             {head + "not an encoding that this system knows: \"latin-1\": did you mean ISO-8859-1?", {}}},
            {"Shift_JIS as Java names it",
             declared("x-sjis", "a"),
             {head + "not an encoding that this system knows: \"x-sjis\": did you mean Shift_JIS?", {}}},
            // A file of bytes is read in no encoding of wider code units: it is not told one.
            {"UTF-16 misspelt, in a file of bytes",
             declared("utf_16", "a"),
             {head + "not an encoding that this system knows: \"utf_16\" (iconv -l lists the names that this system "
                     "knows)",
              {}}},
            {"UTF-32 misspelt, in a file of bytes with the mark of UTF-8",
             "\xef\xbb\xbf" + declared("UTF_32", "a"),
             {head + "not an encoding that this system knows: \"UTF_32\" (iconv -l lists the names that this system "
                     "knows)",
              {}}},
            {"UTF-16 misspelt, in a file of UTF-16",
             inUtf16(declared("utf_16", "a")),
             {head + "not an encoding that this system knows: \"utf_16\": did you mean UTF-16?", {}}},
            {"UTF-16 with a space, in a file of bytes",
             declared("utf 16", "a"),
             {"not XML: " + head +
                  "not the name of an encoding: \"utf 16\" (iconv -l lists the names that this "
                  "system knows)",
              {}}},
            {"UTF-16 with a space, in a file of UTF-16",
             inUtf16(declared("utf 16", "a")),
             {"not XML: " + head + "not the name of an encoding: \"utf 16\": did you mean UTF-16?", {}}},
            // Known, but of code units that the declaration is not written in: what it reads whole as.
            {"the encoding that Windows calls Unicode, in a file of UTF-8",
             declared("unicode", "\xe8\xa8\xad"),
             {head + "the file is not written in it (its declaration would not read as itself): \"unicode\"" + reads +
                  "UTF-8, Shift_JIS or windows-1252" + names("UTF-8"),
              {}}},
            // Files written in another encoding than they declare.
            {"declared windows-1252, written in UTF-8",
             declared("windows-1252", "\xc3\x81"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x81 starts no character of windows-1252: "
              "\"\xc3\x83\x81\"" +
                  reads + "UTF-8 (\"\u00c1\")" + names("UTF-8"),
              {}}},
            {"declared Shift_JIS, written in UTF-8",
             declared("Shift_JIS", "\xe8\xa8\xad\xe5\x82\x99"),
             {"line 2, column 32: attribute PartsGuid of Family: the byte 0x99 starts no character of Shift_JIS: "
              "\"\u96aa\uff6d\u86ef\x99\"" +
                  reads + "UTF-8 (\"\u8a2d\u5099\") or windows-1252 (\"\u00e8\u00a8\u00ad\u00e5\u201a\u2122\")" +
                  names("UTF-8"),
              {}}},
            {"declared EUC-JP, written in Shift_JIS",
             declared("EUC-JP", "\x90\xdd\x94\xf5"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xdd starts no character of EUC-JP: "
              "\"\u0090\xdd\u0094\xf5\"" +
                  reads + "Shift_JIS (\"\u8a2d\u5099\")" + names("Shift_JIS"),
              {}}},
            // A declaration of Japanese is not weighed as one of Chinese: EUC-JP under Shift_JIS is
            // told EUC-JP, not GB18030, which reads "\u8a2d\u5099" as common hanzi too.
            {"declared Shift_JIS, written in EUC-JP",
             declared("Shift_JIS", fetest::Encoded("\u8a2d\u5099", "EUC-JP")),
             {"line 2, column 32: attribute PartsGuid of Family: the byte 0xf7 starts no character of Shift_JIS: "
              "\"\uff80\uff9f\uff88\xf7\"" +
                  reads + "EUC-JP (\"\u8a2d\u5099\") or windows-1252 (\"\u00c0\u00df\u00c8\u00f7\")" + names("EUC-JP"),
              {}}},
            // A file declared GB2312 often holds characters of GBK, which the Windows code page of
            // Chinese writes under that name: GB18030, which holds both, is tried under any name of
            // GB2312, the hanzi of its reading and of Big5's weighed by how commonly Chinese writes
            // them, and named first where none reads the file as plausibly (Big5 reads
            // "\u9555\u94f8\u8bbe\u5907" as rare hanzi). Beside them, Big5's reading of a file of
            // Big5 is clearly more plausible, Shift_JIS's is of kana, and files in the encoding they
            // declare are read.
            {"declared GB2312, written in GBK with traditional forms",
             declared("GB2312", fetest::Encoded("\u98a8\u6a5f\u76e4\u7ba1", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xef starts no character of GB2312: "
              "\"\xefL\x99"
              "C\xb1P\u7ba1\"" +
                  reads +
                  "GB18030 (\"\u98a8\u6a5f\u76e4\u7ba1\") or windows-1252 (\"\u00efL\u2122C\u00b1P\u00b9\u00dc\")" +
                  names("GB18030"),
              {}}},
            {"declared GB2312, written in GBK with a simplified hanzi outside GB2312",
             declared("GB2312", fetest::Encoded("\u9555\u94f8\u8bbe\u5907", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe9 starts no character of GB2312: "
              "\"\xe9"
              "F\u94f8\u8bbe\u5907\"" +
                  reads +
                  "GB18030 (\"\u9555\u94f8\u8bbe\u5907\") or windows-1252 "
                  "(\"\u00e9F\u00d6\u00fd\u00c9\u00e8\u00b1\u00b8\")" +
                  names("GB18030"),
              {}}},
            // A short name of GBK with a hanzi that no list of common ones holds ("\u66bb" of
            // "\u738b\u66bb_"): the declaration decides, GB18030 first, whose reading shows the name.
            {"declared GB2312, a short name written in GBK with a rare hanzi",
             declared("GB2312", fetest::Encoded("\u738b\u66bb_", "CP936")),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x95 starts no character of GB2312: "
              "\"\u738b\x95\xc7_\"" +
                  reads +
                  "GB18030 (\"\u738b\u66bb_\"), windows-1252 (\"\u00cd\u00f5\u2022\u00c7_\") or Shift_JIS" +
                  names("GB18030"),
              {}}},
            // A hanzi that GB18030 alone writes, in four bytes ("\U00020000"), alone: GB18030 first and
            // alone, whose reading is the name, though a code page reads its lead bytes and digits.
            {"declared GBK, written in GB18030 with a hanzi of four bytes alone",
             declared("GBK", fetest::Encoded("\U00020000\U00020001", "GB18030")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x95 starts no character of GBK: "
              "\"\x95"
              "2\x82"
              "6\x95"
              "2\x82"
              "7\"" +
                  reads +
                  "GB18030 (\"\U00020000\U00020001\") or windows-1252 (\"\u2022"
                  "2\u201a"
                  "6\u2022"
                  "2\u201a"
                  "7\")" +
                  names("GB18030"),
              {}}},
            // Where no reading is a text, the likeliest is named with its reading, none offered to
            // declare: a hanzi of two bytes that GB18030 alone writes ("\u478d"), whose bytes windows-1252
            // reads as two signs.
            {"declared GBK, written in GB18030 with a hanzi of two bytes that GBK does not read",
             declared("GBK", fetest::Encoded("\u478d", "GB18030")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xfe starts no character of GBK: "
              "\"\xfe\x83\"" +
                  reads +
                  "GB18030 (\"\u478d\") or windows-1252 (\"\u00fe\u0192\"), but in none as a text that someone "
                  "wrote; the likeliest is GB18030 (\"\u478d\"): a file in another encoding names that one (iconv "
                  "-l lists the names that this system knows)",
              {}}},
            // Of two alike, the likeliest named with its reading, the other beside it.
            {"declared EUC-JP, a byte that starts none, two code pages alike",
             declared("EUC-JP", "A\xb9\xc8\xe5"
                                "A"),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0xe5 starts no character of EUC-JP: "
              "\"A\u7d05\xe5"
              "A\"" +
                  reads +
                  "windows-1250 (\"A\u0105\u010c\u013aA\"), ISO-8859-2 (\"A\u0161\u010c\u013aA\"), Shift_JIS "
                  "(\"A\uff79\uff88\u8602\") or windows-1252 (\"A\u00b9\u00c8\u00e5A\"), but in none as a text that "
                  "someone wrote; the likeliest is windows-1250 (\"A\u0105\u010c\u013aA\"), not clearly more plausibly "
                  "than ISO-8859-2: a file in another encoding names that one (iconv -l lists the names that this "
                  "system knows)",
              {}}},
            // GBK's signs ("\u33a1", "\u3231") stand in such files as its hanzi do: no odder for being
            // outside GB2312. Big5 reads "\u9762\u79ef\u33a1" in hanzi of its first level as plausibly.
            {"declared GB2312, written in GBK with a sign of its own",
             declared("GB2312", fetest::Encoded("\u9762\u79ef\u33a1", "CP936")),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0xa9 starts no character of GB2312: "
              "\"\u9762\u79ef\xa9O\"" +
                  reads +
                  "GB18030 (\"\u9762\u79ef\u33a1\"), Big5 (\"\u91b1\u5105\u5462\") or windows-1252 "
                  "(\"\u00c3\u00e6\u00bb\u00fd\u00a9O\"), and as GB18030 not clearly more plausibly than as Big5: if "
                  "one of them is its encoding, its XML declaration names it (encoding=\"GB18030\" or "
                  "encoding=\"Big5\")",
              {}}},
            {"declared EUC-CN, written in GBK",
             declared("EUC-CN", fetest::Encoded("\u98a8\u6a5f\u76e4\u7ba1", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xef starts no character of EUC-CN: "
              "\"\xefL\x99"
              "C\xb1P\u7ba1\"" +
                  reads +
                  "GB18030 (\"\u98a8\u6a5f\u76e4\u7ba1\") or windows-1252 (\"\u00efL\u2122C\u00b1P\u00b9\u00dc\")" +
                  names("GB18030"),
              {}}},
            // A traditional hanzi of the first row of Big5's first level ("\u5167" of "\u5ba4\u5167\u6a5f"),
            // which neither GB2312 nor the general standard table holds, is as common as the others.
            {"declared GB2312, written in GBK with a traditional hanzi of Big5's first row",
             declared("GB2312", fetest::Encoded("\u5ba4\u5167\u6a5f", "CP936")),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x83 starts no character of GB2312: "
              "\"\u5ba4\x83\u0219C\"" +
                  reads +
                  "GB18030 (\"\u5ba4\u5167\u6a5f\"), Shift_JIS (\"\uff8a\uff92\u03ba\u50c2\") or windows-1252 "
                  "(\"\u00ca\u00d2\u0192\u00c8\u2122C\")" +
                  names("GB18030"),
              {}}},
            // Shift_JIS reads "\u9555\u76d8\u7ba1" in half-width kana ("\u98b6\uff85\uff8c\uff79\uff9c"), as a
            // garbled reading does; Big5 in hanzi as common as GB18030's ("\u9555" is of the general
            // standard table's third level, "\u5677" of Big5's second): Big5 beside GB18030.
            {"declared GB2312, written in GBK that Shift_JIS reads too",
             declared("GB2312", fetest::Encoded("\u9555\u76d8\u7ba1", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe9 starts no character of GB2312: "
              "\"\xe9"
              "F\u76d8\u7ba1\"" +
                  reads +
                  "GB18030 (\"\u9555\u76d8\u7ba1\"), Big5 (\"\u5677\u652b\u596a\"), Shift_JIS "
                  "(\"\u98b6\uff85\uff8c\uff79\uff9c\") or windows-1252 (\"\u00e9F\u00c5\u00cc\u00b9\u00dc\"), and as "
                  "GB18030 not clearly more plausibly than as Big5: if one of them is its encoding, its XML "
                  "declaration names it (encoding=\"GB18030\" or encoding=\"Big5\")",
              {}}},
            // Shift_JIS reads a kana among the half-width ones of "\u7a7a\u8abf\u8a2d\u5099" of GBK
            // ("\uff7f\uff95\uff95{\uff94O\u3086"), clearly less plausibly: no reading of Japanese with kana.
            {"declared GB2312, written in GBK that Shift_JIS reads with a kana",
             declared("GB2312", fetest::Encoded("\u7a7a\u8abf\u8a2d\u5099", "CP936")),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xd5 starts no character of GB2312: "
              "\"\u7a7a\xd5{\xd4O\x82\xe4\"" +
                  reads +
                  "GB18030 (\"\u7a7a\u8abf\u8a2d\u5099\"), Shift_JIS (\"\uff7f\uff95\uff95{\uff94O\u3086\") or "
                  "windows-1252 (\"\u00bf\u00d5\u00d5{\u00d4O\u201a\u00e4\")" +
                  names("GB18030"),
              {}}},
            // Big5 reads the bytes of "\u76e4\u7ba1" as common hanzi too ("\u5c5c\u596a"): it is named
            // beside GB18030, the readings ranked by how plausible each is.
            {"declared GB2312, written in GBK that Big5 reads too",
             declared("GB2312", fetest::Encoded("\u76e4\u7ba1", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xb1 starts no character of GB2312: "
              "\"\xb1P\u7ba1\"" +
                  reads +
                  "GB18030 (\"\u76e4\u7ba1\"), Big5 (\"\u5c5c\u596a\"), Shift_JIS (\"\uff71P\uff79\uff9c\") or "
                  "windows-1252 (\"\u00b1P\u00b9\u00dc\"), and as GB18030 not clearly more plausibly than as Big5: if "
                  "one of them is its encoding, its XML declaration names it (encoding=\"GB18030\" or "
                  "encoding=\"Big5\")",
              {}}},
            // A dash of GBK that GB2312 lacks ("\u2013") is a sign that names write, in GB18030's
            // reading; Big5's four hanzi ("\u5f05\u56c0\u5102\u6bcf1") cost not much more than its
            // three and the dash: Big5 beside GB18030.
            {"declared GB2312, written in GBK with a dash outside GB2312",
             declared("GB2312", fetest::Encoded("\u5ba4\u5185\u673a\u20131", "CP936")),
             {"line 2, column 32: attribute PartsGuid of Family: the byte 0xa8 starts no character of GB2312: "
              "\"\u5ba4\u5185\u673a\xa8"
              "C1\"" +
                  reads +
                  "GB18030 (\"\u5ba4\u5185\u673a\u20131\"), Big5 (\"\u5f05\u56c0\u5102\u6bcf1\"), Shift_JIS "
                  "(\"\uff8a\uff92\uff84\uff9a\uff7b\u752fC1\") or windows-1252 "
                  "(\"\u00ca\u00d2\u00c4\u00da\u00bb\u00fa\u00a8C1\"), and as GB18030 not clearly more plausibly than "
                  "as Big5: if one of them is its encoding, its XML declaration names it (encoding=\"GB18030\" or "
                  "encoding=\"Big5\")",
              {}}},
            // UTF-8 reads the bytes of "\u92fc\u7ba1\u20131" whole, as no text that someone wrote
            // ("\u44f9\u0728C1"): GB18030, which reads them clearly more plausibly, goes before it.
            {"declared GB2312, written in GBK that UTF-8 reads as no text",
             declared("GB2312", fetest::Encoded("\u92fc\u7ba1\u20131", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe4 starts no character of GB2312: "
              "\"\xe4\x93\u7ba1\xa8"
              "C1\"" +
                  reads +
                  "GB18030 (\"\u92fc\u7ba1\u20131\"), Shift_JIS (\"\u82f4\uff79\uff9c\uff68C1\"), UTF-8 "
                  "(\"\u44f9\u0728C1\") or windows-1252 (\"\u00e4\u201c\u00b9\u00dc\u00a8C1\")" +
                  names("GB18030"),
              {}}},
            // Tried where none of the four that files are most often written in reads the file: a
            // hanzi of four bytes ("\u3400"), whose first, 0x81, none of them reads.
            {"declared GB2312, a hanzi that GB18030 writes in four bytes",
             declared("GB2312", fetest::Encoded("\u98ce\u673a\u76d8\u7ba1\u3400", "GB18030")),
             {"line 2, column 33: attribute PartsGuid of Family: the byte 0x81 starts no character of GB2312: "
              "\"\u98ce\u673a\u76d8\u7ba1\x81"
              "9\xee"
              "9\"" +
                  reads + "GB18030 (\"\u98ce\u673a\u76d8\u7ba1\u3400\")" + names("GB18030"),
              {}}},
            // GB18030's reading with a control (DEL) is none that someone wrote: it is not named.
            {"declared GB2312, written in GBK with a DEL",
             declared("GB2312", fetest::Encoded("\u98a8\u6a5f\u76e4\u7ba1", "CP936") + "\x7f"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xef starts no character of GB2312: "
              "\"\xefL\x99"
              "C\xb1P\u7ba1\x7f\"",
              {}}},
            {"declared GB2312, written in Big5",
             declared("GB2312", fetest::Encoded("\u51b7\u537b\u6c34\u5854", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xa7 starts no character of GB2312: "
              "\"\xa7N\xabo\xa4\u8233\xf0\"" +
                  reads +
                  "Big5 (\"\u51b7\u537b\u6c34\u5854\") or windows-1252 (\"\u00a7N\u00abo\u00a4\u00f4\u00b6\u00f0\")" +
                  names("Big5"),
              {}}},
            // Shift_JIS reads common traditional hanzi of Big5 as half-width kana
            // ("\uff6a\uff85\uff7d\uff95\uff73]\uff73\uff86"), and EUC-KR as Hangul: Big5, whose hanzi
            // are all common where GB18030 reads a rare one, goes first, and alone.
            {"declared GB2312, Big5 that Shift_JIS reads too",
             declared("GB2312", fetest::Encoded("\u7a7a\u8abf\u8a2d\u5099", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xaa starts no character of GB2312: "
              "\"\xaa\u6ca4\u7c98]\u79f0\"" +
                  reads +
                  "Big5 (\"\u7a7a\u8abf\u8a2d\u5099\"), Shift_JIS (\"\uff6a\uff85\uff7d\uff95\uff73]\uff73\uff86\") or "
                  "windows-1252 (\"\u00aa\u00c5\u00bd\u00d5\u00b3]\u00b3\u00c6\")" +
                  names("Big5"),
              {}}},
            {"declared GB2312, Big5 that EUC-KR reads too",
             declared("GB2312", fetest::Encoded("\u7d66\u6c34\u7ba1\u8def", "BIG5")),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xa4 starts no character of GB2312: "
              "\"\u5012\xa4\u8249\u85b7\xf4\"" +
                  reads +
                  "Big5 (\"\u7d66\u6c34\u7ba1\u8def\") or windows-1252 "
                  "(\"\u00b5\u00b9\u00a4\u00f4\u00ba\u00de\u00b8\u00f4\")" +
                  names("Big5"),
              {}}},
            // GB18030 reads two characters of Big5 as a hanzi that no table lists beside a common one
            // ("\u781e\u79f0"): Big5 goes first, GB18030 beside it, its reading not much dearer, and
            // no encoding of a byte a character, whose readings of so few bytes are signs.
            {"declared GB2312, two characters of Big5",
             declared("GB2312", fetest::Encoded("\u8a2d\u5099", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xb3 starts no character of GB2312: "
              "\"\xb3]\u79f0\"" +
                  reads +
                  "Big5 (\"\u8a2d\u5099\"), GB18030 (\"\u781e\u79f0\"), Shift_JIS (\"\uff73]\uff73\uff86\") or "
                  "windows-1252 (\"\u00b3]\u00b3\u00c6\"), and as Big5 not clearly more plausibly than as GB18030: if "
                  "one of them is its encoding, its XML declaration names it (encoding=\"Big5\" or "
                  "encoding=\"GB18030\")",
              {}}},
            // Big5's reading of a hanzi of its second level that GB2312 holds is of a common hanzi: one
            // of GB2312's first row ("\u80fa" of "\u80fa\u6d17\u5854", an amine wash tower), one of the
            // first column of a row ("\u4f5f" of "\u4f5f\u5bb6\u6a13"), and one of the row with cells
            // that GB2312 leaves empty ("\u5e84" of "\u65b0\u5e84"). GB18030 reads each in hanzi about
            // as common: the two are peers, the declaration's first where they cost the same.
            {"declared GB2312, written in Big5 with a hanzi of GB2312's first row",
             declared("GB2312", fetest::Encoded("\u80fa\u6d17\u5854", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xd3 starts no character of GB2312: "
              "\"\xd3i\xac~\u5a25\"" +
                  reads +
                  "Big5 (\"\u80fa\u6d17\u5854\"), GB18030 (\"\u89df\u744d\u5a25\") or windows-1252 "
                  "(\"\u00d3i\u00ac~\u00b6\u00f0\"), and as Big5 not clearly more plausibly than as GB18030: if one of "
                  "them is its encoding, its XML declaration names it (encoding=\"Big5\" or encoding=\"GB18030\")",
              {}}},
            {"declared GB2312, written in Big5 with a hanzi of a first column of GB2312",
             declared("GB2312", fetest::Encoded("\u4f5f\u5bb6\u6a13", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xca starts no character of GB2312: "
              "\"\xca"
              "c\xae"
              "a\u52a0\"" +
                  reads +
                  "GB18030 (\"\u852f\u7522\u52a0\"), Big5 (\"\u4f5f\u5bb6\u6a13\"), windows-1252 "
                  "(\"\u00cac\u00aea\u00bc\u00d3\") or Shift_JIS (\"\uff8ac\uff6ea\uff7c\uff93\"), and as GB18030 not "
                  "clearly more plausibly than as Big5: if one of them is its encoding, its XML declaration names it "
                  "(encoding=\"GB18030\" or encoding=\"Big5\")",
              {}}},
            {"declared GB2312, written in Big5 with a hanzi of GB2312's row with empty cells",
             declared("GB2312", fetest::Encoded("\u65b0\u5e84", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xb7 starts no character of GB2312: "
              "\"\xb7s\u7ecd\"" +
                  reads +
                  "GB18030 (\"\u7a5d\u7ecd\"), Big5 (\"\u65b0\u5e84\"), Shift_JIS (\"\uff77s\uff89\uff9c\") or "
                  "windows-1252 (\"\u00b7s\u00c9\u00dc\"), and as GB18030 not clearly more plausibly than as Big5: if "
                  "one of them is its encoding, its XML declaration names it (encoding=\"GB18030\" or "
                  "encoding=\"Big5\")",
              {}}},
            // Big5's reading of a hanzi of its second level ("\u9226" of "\u9226\u6cf5", a titanium
            // pump) is weighed as odd only against GB18030's: Big5 is still named alone where GB18030
            // reads the file clearly less plausibly.
            {"declared GB2312, written in Big5 with a hanzi of its second level",
             declared("GB2312", fetest::Encoded("\u9226\u6cf5", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xdc starts no character of GB2312: "
              "\"\xdcg\xac\xa6\"" +
                  reads +
                  "Big5 (\"\u9226\u6cf5\"), Shift_JIS (\"\uff9cg\uff6c\uff66\") or windows-1252 "
                  "(\"\u00dcg\u00ac\u00a6\")" +
                  names("Big5"),
              {}}},
            // Nor where a reading of a byte a character reads the file as plausibly as Big5 would if its
            // hanzi of the second level ("\u926c" of "\u926c\u92fc\uff081\uff09") were odd:
            // windows-1252's "\u00e0\u00bb\u00bf\u00fb\u00a1]1\u00a1^".
            {"declared GB2312, written in Big5 with a hanzi of its second level that windows-1252 reads too",
             declared("GB2312", fetest::Encoded("\u926c\u92fc\uff081\uff09", "BIG5")),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0xa1 starts no character of GB2312: "
              "\"\u55f7\u8475\xa1]1\xa1^\"" +
                  reads +
                  "Big5 (\"\u926c\u92fc\uff081\uff09\"), windows-1252 (\"\u00e0\u00bb\u00bf\u00fb\u00a1]1\u00a1^\") or "
                  "Shift_JIS (\"\u72c3\uff7f\u8807]1\uff61^\")" +
                  names("Big5"),
              {}}},
            // GB18030 reads the first hanzi of "\u5167\u9226\u7ba1" of Big5 as a hiragana of GB2312
            // ("\u305a\u8ea6\u6068"), dear alone among hanzi, no sign of Japanese; its "\u8ea6" is of
            // Big5's second level, as Big5's "\u9226" is: the two cost the same, and are peers, GB18030
            // first as the declaration has it.
            {"declared GB2312, written in Big5 that GB18030 reads with a kana",
             declared("GB2312", fetest::Encoded("\u5167\u9226\u7ba1", "BIG5")),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xdc starts no character of GB2312: "
              "\"\u305a\xdcg\u6068\"" +
                  reads +
                  "GB18030 (\"\u305a\u8ea6\u6068\"), Big5 (\"\u5167\u9226\u7ba1\"), Shift_JIS "
                  "(\"\uff64\uff7a\uff9cg\uff7a\uff9e\") or windows-1252 (\"\u00a4\u00ba\u00dcg\u00ba\u00de\"), and as "
                  "GB18030 not clearly more plausibly than as Big5: if one of them is its encoding, its XML "
                  "declaration names it (encoding=\"GB18030\" or encoding=\"Big5\")",
              {}}},
            // A file saved as UTF-8 or Shift_JIS under an old declaration of GB2312: GB18030 reads the
            // bytes in more hanzi, rare ones among them ("\u93c8\u70d8\u57e7" of "\u673a\u623f",
            // "\u61b2\u667d\u5a61" of "\u9001\u98a8\u6a5f"), and is not named to declare, though said to
            // read the file, its reading shown, as the declaration names it; so where each hanzi of its
            // reading is a common one ("\u7f01\u6b10\u6309" of "\u7ed9\u6c34"), as three cost more than
            // two.
            {"declared GB2312, a short name written in UTF-8",
             declared("GB2312", "\u673a\u623f_"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe6 starts no character of GB2312: "
              "\"\xe6\x9c\u70d8\x88\xbf_\"" +
                  reads +
                  "UTF-8 (\"\u673a\u623f_\"), GB18030 (\"\u93c8\u70d8\u57e7_\"), Shift_JIS "
                  "(\"\u8b5b\uff7a\u8b0c\uff7f_\") or windows-1252 (\"\u00e6\u0153\u00ba\u00e6\u02c6\u00bf_\")" +
                  names("UTF-8"),
              {}}},
            {"declared GB2312, a longer name written in UTF-8",
             declared("GB2312", "\u98ce\u673a\u76d8\u7ba1"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x8e starts no character of GB2312: "
              "\"\u690b\x8e\xe6\x9c\u8679\x9b\x98\u7ee0\xa1\"" +
                  reads +
                  "UTF-8 (\"\u98ce\u673a\u76d8\u7ba1\"), Shift_JIS (\"\u9b1f\u53d6\u60fb\u9036\u5021\uff6e\uff61\") or "
                  "windows-1252 (\"\u00e9\u00a3\u017d\u00e6\u0153\u00ba\u00e7\u203a\u02dc\u00e7\u00ae\u00a1\")" +
                  names("UTF-8"),
              {}}},
            // UTF-8 reads common hanzi, and goes first; GB18030, which reads three common hanzi of
            // GB2312's two levels where UTF-8 reads two of its first, and Shift_JIS, which reads
            // half-width kana, are no peers.
            {"declared GB2312, written in UTF-8 that GB18030 reads in common hanzi",
             declared("GB2312", "\u7ed9\u6c34"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x99 starts no character of GB2312: "
              "\"\u7f01\x99\u59d8\xb4\"" +
                  reads +
                  "UTF-8 (\"\u7ed9\u6c34\"), GB18030 (\"\u7f01\u6b10\u6309\"), Shift_JIS "
                  "(\"\u6248\u544e\uff70\uff74\") or windows-1252 (\"\u00e7\u00bb\u2122\u00e6\u00b0\u00b4\")" +
                  names("UTF-8"),
              {}}},
            // Neither GB18030 nor Shift_JIS, which reads "\u98ce\u91cfm\u00b3/h" with half-width kana, as
            // a garbled reading does, is named to declare beside UTF-8.
            {"declared GB2312, written in UTF-8 with a unit that Shift_JIS reads less oddly than GB18030",
             declared("GB2312", "\u98ce\u91cfm\u00b3/h"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x8e starts no character of GB2312: "
              "\"\u690b\x8e\u91cfm\u9c81/h\"" +
                  reads +
                  "UTF-8 (\"\u98ce\u91cfm\u00b3/h\"), Shift_JIS (\"\u9b1f\u6731\u337cm\uff82\uff73/h\") or GB18030 "
                  "(\"\u690b\u5ea8\u567am\u9c81/h\")" +
                  names("UTF-8"),
              {}}},
            // One hanzi of UTF-8 with a unit beside it: UTF-8 first, alone, GB18030's reading of three
            // hanzi ("\u6fb6\u5648\u9c81") clearly dearer.
            {"declared GB2312, one hanzi written in UTF-8 with a unit",
             declared("GB2312", "\u5907m\u00b3"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x87 starts no character of GB2312: "
              "\"\u6fb6\x87m\u9c81\"" +
                  reads +
                  "UTF-8 (\"\u5907m\u00b3\"), GB18030 (\"\u6fb6\u5648\u9c81\"), Shift_JIS "
                  "(\"\u879f\u334a\uff82\uff73\") or windows-1252 (\"\u00e5\u00a4\u2021m\u00c2\u00b3\")" +
                  names("UTF-8"),
              {}}},
            // A hanzi of GB18030's reading right after a letter of ASCII is weighed as any other
            // ("A\u9350\u950b\u6309\u93c8\u8679\u7c8d" of "A\u51b7\u6c34\u673a\u7ec4", whose first is rare).
            {"declared GB2312, written in UTF-8 after a letter of ASCII",
             declared("GB2312", "A\u51b7\u6c34\u673a\u7ec4"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xe5 starts no character of GB2312: "
              "\"A\xe5\x86\u950b\u6309\xe6\x9c\u8679\xbb\x84\"" +
                  reads +
                  "UTF-8 (\"A\u51b7\u6c34\u673a\u7ec4\"), GB18030 (\"A\u9350\u950b\u6309\u93c8\u8679\u7c8d\") or "
                  "windows-1252 (\"A\u00e5\u2020\u00b7\u00e6\u00b0\u00b4\u00e6\u0153\u00ba\u00e7\u00bb\u201e\")" +
                  names("UTF-8"),
              {}}},
            // GB18030 reads the last byte of "\u5ba4" with the first of the next hanzi as a kana
            // ("\u7039\u3085\u5534\u93c8\u7bc9" of "\u5ba4\u5185\u673aB"), dear alone among hanzi, and
            // two hanzi that no table lists: UTF-8 first, alone, whatever the last hanzi ("\u7bc8" of
            // "\u5ba4\u5185\u673aA").
            {"declared GB2312, written in UTF-8 that GB18030 reads with a kana",
             declared("GB2312", "\u5ba4\u5185\u673aB"),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0x86 starts no character of GB2312: "
              "\"\u7039\u3085\x86\x85\u673aB\"" +
                  reads +
                  "UTF-8 (\"\u5ba4\u5185\u673aB\"), GB18030 (\"\u7039\u3085\u5534\u93c8\u7bc9\") or windows-1252 "
                  "(\"\u00e5\u00ae\u00a4\u00e5\u2020\u2026\u00e6\u0153\u00baB\")" +
                  names("UTF-8"),
              {}}},
            {"declared GB2312, written in UTF-8 that GB18030 reads with a kana and a rare hanzi",
             declared("GB2312", "\u5ba4\u5185\u673aA"),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0x86 starts no character of GB2312: "
              "\"\u7039\u3085\x86\x85\u673aA\"" +
                  reads +
                  "UTF-8 (\"\u5ba4\u5185\u673aA\"), GB18030 (\"\u7039\u3085\u5534\u93c8\u7bc8\") or windows-1252 "
                  "(\"\u00e5\u00ae\u00a4\u00e5\u2020\u2026\u00e6\u0153\u00baA\")" +
                  names("UTF-8"),
              {}}},
            // The bytes of GBK make UTF-8 by chance ("\u934b\u7210" as "\u5060t"): UTF-8's one hanzi
            // and a small letter after it, as a trail byte of GBK read alone gives it, cost not much more
            // than GB18030's two traditional ones: GB18030 first, UTF-8 beside it.
            {"declared GB2312, GBK that UTF-8 reads too",
             declared("GB2312", fetest::Encoded("\u934b\u7210", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe5 starts no character of GB2312: "
              "\"\u5060t\"" +
                  reads +
                  "GB18030 (\"\u934b\u7210\") or UTF-8 (\"\u5060t\"), and as GB18030 not clearly more plausibly than "
                  "as UTF-8: if one of them is its encoding, its XML declaration names it (encoding=\"GB18030\" or "
                  "encoding=\"UTF-8\")",
              {}}},
            // UTF-8's reading is of common hanzi with a letter beside them, as names are
            // ("\u697c\u677f\u00d850", a floor slab), GB18030's of more hanzi and a rare one: UTF-8
            // first, alone.
            {"declared GB2312, written in UTF-8 that GB18030 reads as oddly",
             declared("GB2312", "\u697c\u677f\u00d850"),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0x9d starts no character of GB2312: "
              "\"\u59a4\u517c\x9d\u68f5\x98"
              "50\"" +
                  reads + "UTF-8 (\"\u697c\u677f\u00d850\") or GB18030 (\"\u59a4\u517c\u6f98\u813450\")" +
                  names("UTF-8"),
              {}}},
            // Shift_JIS reads the last byte of "\u7ba1" as a half-width full stop ("\u9082\uff61"), as it
            // reads bytes of UTF-8: no peer of UTF-8, which goes first.
            {"declared GB2312, written in UTF-8 that Shift_JIS reads with a half-width full stop",
             declared("GB2312", "\u7ba1\u9053A"),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0x81 starts no character of GB2312: "
              "\"\u7ee0\uffe0\x81\x93"
              "A\"" +
                  reads +
                  "UTF-8 (\"\u7ba1\u9053A\"), GB18030 (\"\u7ee0\uffe0\u4ebeA\") or Shift_JIS "
                  "(\"\u9082\uff61\u9a55\u912d\")" +
                  names("UTF-8"),
              {}}},
            // A name with a hanzi that no table lists ("\u9814"), in UTF-8 with a tag: GB18030 reads its
            // bytes as three common hanzi, which cost not much more than UTF-8's common one and rare
            // one; the declaration decides, GB18030 first, UTF-8 its peer.
            {"declared GB2312, a name with a rare hanzi written in UTF-8",
             declared("GB2312", "\u5f35\u9814B1"),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0xa0 starts no character of GB2312: "
              "\"\u5bee\u7538\xa0\x94"
              "B1\"" +
                  reads +
                  "GB18030 (\"\u5bee\u7538\u723aB1\"), UTF-8 (\"\u5f35\u9814B1\"), Shift_JIS "
                  "(\"\u8811\uff75\u9b06\u97ee1\") or windows-1252 (\"\u00e5\u00bc\u00b5\u00e9\u00a0\u201dB1\"), and "
                  "as GB18030 not clearly more plausibly than as UTF-8: if one of them is its encoding, its XML "
                  "declaration names it (encoding=\"GB18030\" or encoding=\"UTF-8\")",
              {}}},
            // Big5 reads the UTF-8 of "\u6c34\u7ba1" in hanzi of its second level ("\u761e\u6e21\u6063"):
            // weighed against UTF-8's reading, as against GB18030's, it is no peer of it.
            {"declared GB2312, written in UTF-8 that Big5 reads in rare hanzi",
             declared("GB2312", "\u6c34\u7ba1"),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0xae starts no character of GB2312: "
              "\"\u59d8\u5bf8\xae\xa1\"" +
                  reads +
                  "UTF-8 (\"\u6c34\u7ba1\"), windows-1252 (\"\u00e6\u00b0\u00b4\u00e7\u00ae\u00a1\") or Shift_JIS "
                  "(\"\u8c4c\uff74\u9082\uff61\")" +
                  names("UTF-8"),
              {}}},
            // A pair of GBK that UTF-8 reads by chance ("\u6c34", whose bytes are "\u02ee" of UTF-8)
            // beside a rare hanzi of GBK ("\u9226"): the rare hanzi stands over no character of
            // UTF-8, and GB18030 garbles none. Beside it, a value of UTF-8 then GBK, which GB18030
            // reads in rare hanzi over the bytes of UTF-8, mixes two encodings.
            {"declared GB2312, GBK with a rare hanzi and a pair that UTF-8 reads",
             declared("GB2312", fetest::Encoded("\u9226\u51b7\u6c34\u673a\u7ec4", "CP936")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe2 starts no character of GB2312: "
              "\"\xe2\x81\u51b7\u6c34\u673a\u7ec4\"" +
                  reads + "GB18030 (\"\u9226\u51b7\u6c34\u673a\u7ec4\")" + names("GB18030"),
              {}}},
            {"declared GB2312, UTF-8 then GBK in one value",
             declared("GB2312", "\u98ce\u673a" + fetest::Encoded("\u51b7\u537b\u6c34\u5854", "CP936")),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x8e starts no character of GB2312: "
              "\"\u690b\x8e\xe6\x9c\u8c6a\xe4\x85s\u6c34\u5854\"; the file mixes two encodings, as a file edited "
              "in two editors may: characters of UTF-8 of more than one byte, the first at line 2, column 29 "
              "(\"\u98ce\u673a\xc0\xe4\x85s\u02ee\xcb\xfe\"), and bytes that no UTF-8 reads, the first at line 2, "
              "column 33 (\"\u98ce\u673a\xc0\xe4\x85s\u02ee\xcb\xfe\"); no declaration reads both as written: save "
              "the file whole in one encoding, and name that one in its XML declaration (a file in UTF-8 may name "
              "none)",
              {}}},
            {"declared GB2312, kanji written in Shift_JIS",
             declared("GB2312", fetest::Encoded("\u9001\u98a8\u6a5f", "SHIFT_JIS")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x91 starts no character of GB2312: "
              "\"\x91\x97\x95\x97\x8b@\"" +
                  reads +
                  "Shift_JIS (\"\u9001\u98a8\u6a5f\"), GB18030 (\"\u61b2\u667d\u5a61\") or windows-1252 "
                  "(\"\u2018\u2014\u2022\u2014\u2039@\")" +
                  names("Shift_JIS"),
              {}}},
            // With a tag beside the kanji, GB18030's reading ("\u61b2\u667dR-1"), a common hanzi and one
            // that no table lists, costs not much more than Shift_JIS's two common kanji: a peer.
            {"declared GB2312, kanji with a tag written in Shift_JIS",
             declared("GB2312", fetest::Encoded("\u9001\u98a8R-1", "SHIFT_JIS")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x91 starts no character of GB2312: "
              "\"\x91\x97\x95\x97R-1\"" +
                  reads +
                  "Shift_JIS (\"\u9001\u98a8R-1\"), GB18030 (\"\u61b2\u667dR-1\") or windows-1252 "
                  "(\"\u2018\u2014\u2022\u2014R-1\"), and as Shift_JIS not clearly more plausibly than as GB18030: if "
                  "one of them is its encoding, its XML declaration names it (encoding=\"Shift_JIS\" or "
                  "encoding=\"GB18030\")",
              {}}},
            // Kanji of Japanese alone, with one that Chinese does not write ("\u6c17" of
            // "\u63db\u6c17\u6247"), all of the first level of JIS X 0208: GB18030 reads them as hanzi
            // that no table of Chinese lists ("\u59fa\u5a65\u6135"), its reading shown but not named.
            {"declared GB2312, kanji of Japanese alone written in Shift_JIS",
             declared("GB2312", fetest::Encoded("\u63db\u6c17\u6247", "SHIFT_JIS")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x8a starts no character of GB2312: "
              "\"\x8a\xb7\x8b"
              "C\x90\xee\"" +
                  reads + "Shift_JIS (\"\u63db\u6c17\u6247\") or GB18030 (\"\u59fa\u5a65\u6135\")" + names("Shift_JIS"),
              {}}},
            // GB18030 reads the kana of "\u30ab\u30e9\u30e0" as common hanzi ("\u50c7\u5114\u5109"),
            // as plausibly as Shift_JIS reads them: Japanese with kana is told Shift_JIS alone.
            {"declared GB2312, kana written in Shift_JIS that GB18030 reads as common hanzi",
             declared("GB2312", fetest::Encoded("\u30ab\u30e9\u30e0", "SHIFT_JIS")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x83 starts no character of GB2312: "
              "\"\x83J\x83\x89\x83\x80\"" +
                  reads +
                  "Shift_JIS (\"\u30ab\u30e9\u30e0\"), GB18030 (\"\u50c7\u5114\u5109\") or windows-1252 "
                  "(\"\u0192J\u0192\u2030\u0192\u20ac\")" +
                  names("Shift_JIS"),
              {}}},
            {"declared GB2312, written in Shift_JIS with kana",
             declared("GB2312", fetest::Encoded("\u30dd\u30f3\u30d7\u5ba4", "SHIFT_JIS")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x83 starts no character of GB2312: "
              "\"\x83|\x83\x93\x83v\x8e\xba\"" +
                  reads +
                  "Shift_JIS (\"\u30dd\u30f3\u30d7\u5ba4\"), GB18030 (\"\u5104\u511e\u50fe\u5e52\") or "
                  "windows-1252 (\"\u0192|\u0192\u201c\u0192v\u017d\u00ba\")" +
                  names("Shift_JIS"),
              {}}},
            // A word of windows-1252 (a heat exchanger): Shift_JIS and GB18030 read its letter as a
            // kanji inside the word ("W\u8210metauscher"), no text; GB18030 is not said.
            {"declared GB2312, a word written in windows-1252",
             declared("GB2312", "W\xe4rmetauscher"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xe4 starts no character of GB2312: "
              "\"W\xe4rmetauscher\"" +
                  reads + "windows-1252 (\"W\u00e4rmetauscher\") or Shift_JIS (\"W\u8210metauscher\")" +
                  names("windows-1252"),
              {}}},
            // A file declared GBK, by any of its names, is weighed as one declared GB2312: GB18030
            // holds GBK as GBK holds GB2312, and tools that write GB18030 by default often label it
            // GBK. Its characters of four bytes ("\u2022", "\u00b3") are told GB18030, which reads
            // the file whole, where no other encoding is named.
            {"declared GBK, written in GB18030 with a character of four bytes",
             declared("GBK", fetest::Encoded("\u51b7\u6c34\u673a\u7ec4\u20221\u53f7_", "GB18030")),
             {"line 2, column 33: attribute PartsGuid of Family: the byte 0x81 starts no character of GBK: "
              "\"\u51b7\u6c34\u673a\u7ec4\x81"
              "6\xa6"
              "11\u53f7_\"" +
                  reads +
                  "GB18030 (\"\u51b7\u6c34\u673a\u7ec4\u20221\u53f7_\") or Shift_JIS "
                  "(\"\uff80\u8422\uff6e\uff7b\u6659\u9a556\uff6611\uff7a\uff85_\")" +
                  names("GB18030"),
              {}}},
            {"declared CP936, written in GB18030 with a sign of four bytes",
             declared("CP936", fetest::Encoded("\u98ce\u91cfm\u00b3", "GB18030")),
             {"line 2, column 32: attribute PartsGuid of Family: the byte 0x81 starts no character of CP936: "
              "\"\u98ce\u91cfm\x81"
              "0\x85"
              "6\"" +
                  reads + "GB18030 (\"\u98ce\u91cfm\u00b3\")" + names("GB18030"),
              {}}},
            // A hanzi of four bytes in a name ("\U0002b5af" of "\u8d75\u5b5f\U0002b5af_", of Extension
            // C) is told GB18030 too, which reads it as a text that someone wrote.
            {"declared GBK, a name written in GB18030 with a hanzi of four bytes",
             declared("GBK", fetest::Encoded("\u8d75\u5b5f\U0002b5af_", "GB18030")),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0x98 starts no character of GBK: "
              "\"\u8d75\u5b5f\x98"
              "8\xf5"
              "7_\"" +
                  reads +
                  "GB18030 (\"\u8d75\u5b5f\U0002b5af_\") or windows-1252 "
                  "(\"\u00d5\u00d4\u00c3\u00cf\u02dc8\u00f57_\")" +
                  names("GB18030"),
              {}}},
            {"declared GBK, written in UTF-8",
             declared("GBK", "\u673a"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xba starts no character of GBK: "
              "\"\u93c8\xba\"" +
                  reads + "UTF-8 (\"\u673a\"), Shift_JIS (\"\u8b5b\uff7a\") or windows-1252 (\"\u00e6\u0153\u00ba\")" +
                  names("UTF-8"),
              {}}},
            {"declared GBK, written in Big5",
             declared("GBK", fetest::Encoded("\u51b7\u537b\u6c34\u5854", "BIG5")),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xa7 starts no character of GBK: "
              "\"\xa7N\u73b1\xa4\u8233\xf0\"" +
                  reads +
                  "Big5 (\"\u51b7\u537b\u6c34\u5854\") or windows-1252 (\"\u00a7N\u00abo\u00a4\u00f4\u00b6\u00f0\")" +
                  names("Big5"),
              {}}},
            {"declared GBK, written in Shift_JIS of half-width kana",
             declared("GBK", fetest::Encoded("\uff8e\uff9f\uff9d\uff8c\uff9f", "SHIFT_JIS")),
             {"line 2, column 31: attribute PartsGuid of Family: the byte 0xdf starts no character of GBK: "
              "\"\u829c\u840f\xdf\"" +
                  reads +
                  "Shift_JIS (\"\uff8e\uff9f\uff9d\uff8c\uff9f\") or windows-1252 "
                  "(\"\u00ce\u00df\u00dd\u00cc\u00df\")" +
                  names("Shift_JIS"),
              {}}},
            {"declared GBK, written in GBK", declared("GBK", fetest::Encoded("\u98a8\u6a5f\u76e4\u7ba1", "GBK")), {}},
            {"declared GB2312, written in GB2312",
             declared("GB2312", fetest::Encoded("\u98ce\u673a\u76d8\u7ba1", "GB2312")),
             {}},
            {"declared GB18030, written in GB18030 with traditional forms",
             declared("GB18030", fetest::Encoded("\u98a8\u6a5f\u76e4\u7ba1", "GB18030")),
             {}},
            {"declared utf-8, written in windows-1252",
             declared("utf-8", "\x93Pivra\x94"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x93): \"\x93Pivra\x94\"" +
                  reads + "windows-1252 (\"\u201cPivra\u201d\")" + names("windows-1252"),
              {}}},
            // The most likely first: the reading whose letters keep to one script in a word.
            {"declared UTF-8, written in windows-1252 with the letters of German",
             declared("UTF-8", "Gr\xf6\xdf"
                               "e Pr\xe4"
                               "fix"),
             {"line 2, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0xf6): \"Gr\xf6\xdf"
              "e "
              "Pr\xe4"
              "fix\"" +
                  reads + "windows-1252 (\"Gr\u00f6\u00dfe Pr\u00e4fix\") or Shift_JIS" + names("windows-1252"),
              {}}},
            {"declared UTF-8, written in windows-1252 with a letter between others",
             declared("UTF-8", "Pr\xe4"
                               "fix"),
             {"line 2, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe4): \"Pr\xe4"
              "fix\"" +
                  reads + "windows-1252 (\"Pr\u00e4fix\") or Shift_JIS (\"Pr\u81dfix\")" + names("windows-1252"),
              {}}},
            {"declared UTF-8, written in Shift_JIS with Latin letters beside",
             declared("UTF-8", "Pump\x83\x7c\x83\x93\x83\x76"),
             {"line 2, column 33: attribute PartsGuid of Family: a byte that is not UTF-8 (0x83): "
              "\"Pump\x83|\x83\x93\x83v\"" +
                  reads +
                  "Shift_JIS (\"Pump\u30dd\u30f3\u30d7\") or windows-1252 (\"Pump\u0192|\u0192\u201c\u0192v\")" +
                  names("Shift_JIS"),
              {}}},
            // Greek Extended is Greek, and the Greek question mark is a sign of no script.
            {"declared US-ASCII, written in UTF-8 with the breathings of Greek",
             declared("US-ASCII", "\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe1 starts no character of US-ASCII: "
              "\"\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9\"" +
                  reads +
                  "UTF-8 (\"\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9\") or windows-1252 "
                  "(\"\u00e1\u00bc\u02c6\u00ce\u00b8\u00e1\u00bf\u2020\u00ce\u00bd\u00ce\u00b1\u00ce\u00b9\")" +
                  names("UTF-8"),
              {}}},
            {"declared US-ASCII, written in UTF-8 with Greek question marks between Latin letters",
             declared("US-ASCII", "a\u037eb\u037ec"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xcd starts no character of US-ASCII: "
              "\"a\u037eb\u037ec\"" +
                  reads +
                  "UTF-8 (\"a\u037eb\u037ec\"), Shift_JIS (\"a\uff8d\uff7eb\uff8d\uff7ec\"), EUC-JP "
                  "(\"a\u4f59b\u4f59c\") or windows-1252 (\"a\u00cd\u00beb\u00cd\u00bec\")" +
                  names("UTF-8"),
              {}}},
            // A letter beside a digit or a space is not odd, as beside a sign: the Japanese reading
            // stays first, but no more plausible than the other, and neither is named alone.
            {"declared UTF-8, written in Shift_JIS with digits and spaces beside its letters",
             declared("UTF-8", "\x8aK 1\x8aK2 \x8aK"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x8a): "
              "\"\x8aK 1\x8aK2 \x8aK\"" +
                  reads +
                  "Shift_JIS (\"\u968e 1\u968e2 \u968e\") or windows-1252 (\"\u0160K 1\u0160K2 \u0160K\"), and as "
                  "Shift_JIS not clearly more plausibly than as windows-1252: if one of them is its encoding, its XML "
                  "declaration names it (encoding=\"Shift_JIS\" or encoding=\"windows-1252\")",
              {}}},
            // windows-1252 reads the two bytes of each kanji as signs ("\u2022\u2014\u2014\u00ca" of
            // "\u98a8\u91cf"), no peer of Shift_JIS's reading in letters.
            {"declared UTF-8, written in Shift_JIS that windows-1252 reads as signs",
             declared("UTF-8", fetest::Encoded("\u98a8\u91cf", "SHIFT_JIS")),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): "
              "\"\x95\x97\x97\xca\"" +
                  reads + "Shift_JIS (\"\u98a8\u91cf\") or windows-1252 (\"\u2022\u2014\u2014\u00ca\")" +
                  names("Shift_JIS"),
              {}}},
            // As many signs as letters ("\u2022\u2014\u0160\u00c7" of "\u98a8\u7ba1") are no more signs than
            // a text holds: windows-1252 stays a peer.
            {"declared UTF-8, written in Shift_JIS that windows-1252 reads as many signs as letters",
             declared("UTF-8", fetest::Encoded("\u98a8\u7ba1", "SHIFT_JIS")),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): "
              "\"\x95\x97\x8a\xc7\"" +
                  reads +
                  "Shift_JIS (\"\u98a8\u7ba1\") or windows-1252 (\"\u2022\u2014\u0160\u00c7\"), and as Shift_JIS not "
                  "clearly more plausibly than as windows-1252: if one of them is its encoding, its XML declaration "
                  "names it (encoding=\"Shift_JIS\" or encoding=\"windows-1252\")",
              {}}},
            // So is a reading of UTF-8 in letters: windows-1252 reads each hanzi of "\u94a2\u7ba1" as a
            // letter and two signs ("\u00e9\u2019\u00a2\u00e7\u00ae\u00a1").
            {"declared US-ASCII, written in UTF-8 that windows-1252 reads as signs",
             declared("US-ASCII", "\u94a2\u7ba1"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe9 starts no character of US-ASCII: "
              "\"\u94a2\u7ba1\"" +
                  reads +
                  "UTF-8 (\"\u94a2\u7ba1\"), windows-1252 (\"\u00e9\u2019\u00a2\u00e7\u00ae\u00a1\") or Shift_JIS "
                  "(\"\u9ad3\uff62\u9082\uff61\")" +
                  names("UTF-8"),
              {}}},
            {"no declaration, written in Shift_JIS that windows-1252 reads as signs",
             "<Targets><Family PartsGuid=\"" + fetest::Encoded("\u98a8\u91cf", "SHIFT_JIS") + "\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): "
              "\"\x95\x97\x97\xca\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"Shift_JIS\"?> (\"\u98a8\u91cf\")",
              {}}},
            // Nor where the reading is no text that someone wrote, odd throughout: a run of letters of
            // windows-1252 past ASCII in a word.
            {"declared UTF-8, written in windows-1252 with a run of letters that no word holds",
             declared("UTF-8", "Pr\xff\xfe\xfdx"),
             {"line 2, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0xff): \"Pr\xff\xfe\xfdx\"" +
                  reads + "windows-1252 (\"Pr\u00ff\u00fe\u00fdx\")" + inNone,
              {}}},
            // A byte of windows-1252 among characters of UTF-8 in one value (whose reading in
            // windows-1252, "Pr\u00c3\u00a9\u00e9", and in Mac Roman, "Pr\u221a\u00a9\u00c8", are no
            // text): the value mixes the two, and no declaration is named.
            {"declared UTF-8, written in UTF-8 with a byte of windows-1252 among",
             declared("UTF-8", "Pr\xc3\xa9\xe9"),
             {"line 2, column 32: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"Pr\xc3\xa9\xe9\"; "
              "the file mixes two encodings, as a file edited in two editors may: characters of UTF-8 of more than "
              "one byte, the first at line 2, column 31 (\"Pr\xc3\xa9\xe9\"), and bytes that no UTF-8 reads, the "
              "first here; no declaration reads both as written: save the file whole in one encoding, and name that "
              "one in its XML declaration (a file in UTF-8 may name none)",
              {}}},
            // Russian of KOI8-R, odd throughout in windows-1252, is told the encoding that reads it
            // as letters alone and clearly best.
            {"declared UTF-8, written in KOI8-R",
             declared("UTF-8", "\xee\xc1\xd3\xcf\xd3 \xee-1"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xee): "
              "\"\xee\xc1\xd3\xcf\xd3 \xee-1\"" +
                  reads +
                  "KOI8-R (\"\u041d\u0430\u0441\u043e\u0441 \u041d-1\") or windows-1252 "
                  "(\"\u00ee\u00c1\u00d3\u00cf\u00d3 \u00ee-1\")" +
                  names("KOI8-R"),
              {}}},
            // A word of it alone, which Shift_JIS reads as a kanji and half-width kana ("\u931d\uff93\uff8f\uff93"),
            // is taken for Japanese.
            {"declared UTF-8, written in KOI8-R in a word that Shift_JIS reads",
             declared("UTF-8", "\xee\xc1\xd3\xcf\xd3"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xee): "
              "\"\xee\xc1\xd3\xcf\xd3\"" +
                  reads +
                  "Shift_JIS (\"\u931d\uff93\uff8f\uff93\") or windows-1252 (\"\u00ee\u00c1\u00d3\u00cf\u00d3\")" +
                  names("Shift_JIS"),
              {}}},
            // Polish and Czech write four letters past ASCII in a row ("Żółć"), where Latin-1's
            // languages write two; Russian read in windows-1250 is a run of five ("Íŕńîń").
            {"declared UTF-8, written in windows-1250 with the letters of Polish",
             declared("UTF-8", fetest::Encoded("\u015al\u0105sk_\u015aroda_\u017b\u00f3\u0142\u0107_", "WINDOWS-1250")),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x8c): "
              "\"\x8cl\xb9sk_\x8croda_\xaf\xf3\xb3\xe6_\"" +
                  reads +
                  "windows-1250 (\"\u015al\u0105sk_\u015aroda_\u017b\u00f3\u0142\u0107_\"), windows-1252 "
                  "(\"\u0152l\u00b9sk_\u0152roda_\u00af\u00f3\u00b3\u00e6_\") or Shift_JIS" +
                  names("windows-1250"),
              {}}},
            {"no declaration, written in windows-1250 with the letters of Polish",
             "<Targets><Family PartsGuid=\"" +
                 fetest::Encoded("Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105", "WINDOWS-1250") + "\"/></Targets>",
             {"line 1, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0xbf): \"Za\xbf\xf3\xb3\xe6 "
              "g\xea\x9cl\xb9\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"windows-1250\"?> (\"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105\")",
              {}}},
            {"no declaration, written in windows-1251",
             "<Targets><Family PartsGuid=\"" +
                 fetest::Encoded("\u041d\u0430\u0441\u043e\u0441 \u041d-1", "WINDOWS-1251") + "\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xcd): "
              "\"\xcd\xe0\xf1\xee\xf1 \xcd-1\"; a file in another encoding names it in its XML declaration, such as "
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?> (\"\u041d\u0430\u0441\u043e\u0441 \u041d-1\")",
              {}}},
            // A capital that begins a word may follow a small letter ("KlŠre") or two capitals
            // ("KLŠre"), and a sign of windows-1252 stand between capitals ("K•L"): windows-1252 reads
            // them as plausibly as Mac Roman, CP850 or CP437 would, and is named alone.
            {"no declaration, a capital of windows-1252 between small letters",
             "<Targets><Family PartsGuid=\"Kl\x8are\"/></Targets>",
             {"line 1, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0x8a): \"Kl\x8are\"" +
                  fetest::NamesNoEncoding("Kl\u0160re"),
              {}}},
            {"no declaration, a capital of windows-1252 third in a word of capitals",
             "<Targets><Family PartsGuid=\"KL\x8are\"/></Targets>",
             {"line 1, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0x8a): \"KL\x8are\"" +
                  fetest::NamesNoEncoding("KL\u0160re"),
              {}}},
            {"no declaration, a sign of windows-1252 between capitals",
             "<Targets><Family PartsGuid=\"K\x95L\"/></Targets>",
             {"line 1, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): \"K\x95L\"" +
                  fetest::NamesNoEncoding("K\u2022L"),
              {}}},
            {"no declaration, written in UTF-8 with a byte of windows-1252 among",
             "<Targets><Family PartsGuid=\"Pr\xc3\xa9\xe9\"/></Targets>",
             {"line 1, column 32: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"Pr\xc3\xa9\xe9\"; "
              "the file mixes two encodings, as a file edited in two editors may: characters of UTF-8 of more than "
              "one byte, the first at line 1, column 31 (\"Pr\xc3\xa9\xe9\"), and bytes that no UTF-8 reads, the "
              "first here; no declaration reads both as written: save the file whole in one encoding, and name that "
              "one in its XML declaration (a file in UTF-8 may name none)",
              {}}},
            {"no declaration, written in windows-1252 with a run of letters that no word holds",
             "<Targets><Family PartsGuid=\"Pr\xff\xfe\xfdx\"/></Targets>",
             {"line 1, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0xff): \"Pr\xff\xfe\xfdx\"; "
              "a file in another encoding names it in its XML declaration (iconv -l lists the names that this system "
              "knows)",
              {}}},
            // A file that names no encoding is told the one that its bytes read in.
            {"no declaration, written in Shift_JIS",
             "<Targets><Family PartsGuid=\"\x90\xdd\x94\xf5\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x90): "
              "\"\x90\xdd\x94\xf5\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"Shift_JIS\"?> (\"\u8a2d\u5099\")",
              {}}},
            // A name joins the words of two alphabets by an underscore: windows-1251 reads it as
            // written, and is named alone.
            {"no declaration, written in windows-1251, a Latin word and a Cyrillic one joined",
             "<Targets><Family PartsGuid=\"" + fetest::Encoded("Pivra_\u041d\u0430\u0441\u043e\u0441", "WINDOWS-1251") +
                 "\"/></Targets>",
             {"line 1, column 35: attribute PartsGuid of Family: a byte that is not UTF-8 (0xcd): \"Pivra_\xcd\xe0\xf1"
              "\xee\xf1\"; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"windows-1251\"?> (\"Pivra_\u041d\u0430\u0441\u043e\u0441\")",
              {}}},
            {"no declaration, written in windows-1251, a Cyrillic word and a Latin one joined",
             "<Targets><Family PartsGuid=\"" + fetest::Encoded("\u041d\u0430\u0441\u043e\u0441_Pump", "WINDOWS-1251") +
                 "\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xcd): \"\xcd\xe0\xf1\xee"
              "\xf1_Pump\"; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"windows-1251\"?> (\"\u041d\u0430\u0441\u043e\u0441_Pump\")",
              {}}},
            // windows-1252 reads Mac Roman's "ü" as "Ÿ" in a word of small letters, no peer of Mac
            // Roman's reading, nor of windows-1250's "kaltwasserkźhler".
            {"no declaration, written in Mac Roman in small letters",
             "<Targets><Family PartsGuid=\"kaltwasserk\x9fhler\"/></Targets>",
             {"line 1, column 40: attribute PartsGuid of Family: a byte that is not UTF-8 (0x9f): "
              "\"kaltwasserk\x9fhler\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"windows-1250\"?> (\"kaltwasserk\u017ahler\") or encoding=\"macintosh\" "
              "(\"kaltwasserk\u00fchler\") (the file reads whole in each, none clearly more plausibly)",
              {}}},
            // windows-1252 reads Mac Roman's "\u00e2" as a per mille sign inside a word ("Ch\u2030teau_"),
            // no peer of the readings in letters.
            {"no declaration, written in Mac Roman with a letter that windows-1252 reads as a sign",
             "<Targets><Family PartsGuid=\"Ch\x89teau_\"/></Targets>",
             {"line 1, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0x89): \"Ch\x89teau_\"; a "
              "file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"macintosh\"?> (\"Ch\u00e2teau_\") or encoding=\"CP850\" (\"Ch\u00ebteau_\") or "
              "encoding=\"CP437\" (\"Ch\u00ebteau_\") (the file reads whole in each, none clearly more plausibly)",
              {}}},
            // Mac Roman reads its "\u2013" between words, a dash that a text holds, no sign of a garbled
            // one: it is named beside windows-1250's "K\u017ahler \u0110 Nord"; windows-1252's
            // "\u2013" keeps its own.
            {"declared UTF-8, written in Mac Roman with a dash",
             declared("UTF-8", fetest::Encoded("K\u00fchler \u2013 Nord", "MACINTOSH")),
             {"line 2, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0x9f): \"K\x9fhler \xd0 "
              "Nord\"" +
                  reads +
                  "windows-1250 (\"K\u017ahler \u0110 Nord\"), macintosh (\"K\u00fchler \u2013 Nord\"), windows-1252 "
                  "(\"K\u0178hler \u00d0 Nord\") or Shift_JIS (\"K\u6b84ler \uff90 Nord\"), and as windows-1250 not "
                  "clearly more plausibly than as macintosh: if one of them is its encoding, its XML declaration names "
                  "it (encoding=\"windows-1250\" or encoding=\"macintosh\")",
              {}}},
            {"no declaration, written in Mac Roman with a dash",
             "<Targets><Family PartsGuid=\"" + fetest::Encoded("K\u00fchler \u2013 Nord", "MACINTOSH") +
                 "\"/></Targets>",
             {"line 1, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0x9f): \"K\x9fhler \xd0 "
              "Nord\"; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"windows-1250\"?> (\"K\u017ahler \u0110 Nord\") or encoding=\"macintosh\" (\"K\u00fchler "
              "\u2013 Nord\") (the file reads whole in each, none clearly more plausibly)",
              {}}},
            // So do its quotation marks and ellipsis: Mac Roman alone reads "K\u00fchler" in letters.
            {"no declaration, written in Mac Roman with quotation marks",
             "<Targets><Family PartsGuid=\"" + fetest::Encoded("K\u00fchler \u201cNord\u201d", "MACINTOSH") +
                 "\"/></Targets>",
             {"line 1, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0x9f): \"K\x9fhler \xd2"
              "Nord\xd3\"; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"macintosh\"?> (\"K\u00fchler \u201cNord\u201d\")",
              {}}},
            {"no declaration, written in Mac Roman with guillemets and an ellipsis",
             "<Targets><Family PartsGuid=\"" + fetest::Encoded("K\u00fchler \u00abNord\u00bb\u2026", "MACINTOSH") +
                 "\"/></Targets>",
             {"line 1, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0x9f): \"K\x9fhler \xc7"
              "Nord\xc8\xc9\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"macintosh\"?> (\"K\u00fchler \u00abNord\u00bb\u2026\")",
              {}}},
            {"declared UTF-8, written in windows-1252 with a dash",
             declared("UTF-8", fetest::Encoded("K\u00fchler \u2013 Nord", "WINDOWS-1252")),
             {"line 2, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0xfc): \"K\xfchler \x96 "
              "Nord\"" +
                  reads + "windows-1252 (\"K\u00fchler \u2013 Nord\")" + names("windows-1252"),
              {}}},
            // windows-1252 reads Czech of windows-1250 as plausibly ("\u00c8erpadlo \u2013 Sever"), and
            // windows-1250 French of windows-1252 ("Pompe \u0155 chaleur"): neither is named alone.
            {"declared UTF-8, written in windows-1250 with a dash",
             declared("UTF-8", fetest::Encoded("\u010cerpadlo \u2013 Sever", "WINDOWS-1250")),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc8): \"\xc8"
              "erpadlo \x96 Sever\"" +
                  reads +
                  "windows-1252 (\"\u00c8erpadlo \u2013 Sever\") or windows-1250 (\"\u010cerpadlo \u2013 Sever\"), and "
                  "as windows-1252 not clearly more plausibly than as windows-1250: if one of them is its encoding, "
                  "its XML declaration names it (encoding=\"windows-1252\" or encoding=\"windows-1250\")",
              {}}},
            {"no declaration, written in windows-1250 with a dash",
             "<Targets><Family PartsGuid=\"" + fetest::Encoded("\u010cerpadlo \u2013 Sever", "WINDOWS-1250") +
                 "\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc8): \"\xc8"
              "erpadlo \x96 Sever\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"windows-1252\"?> (\"\u00c8erpadlo \u2013 Sever\") or "
              "encoding=\"windows-1250\" (\"\u010cerpadlo \u2013 Sever\") (the file reads whole in each, none clearly "
              "more plausibly)",
              {}}},
            {"declared UTF-8, written in windows-1252 in French",
             declared("UTF-8", fetest::Encoded("Pompe \u00e0 chaleur \u2013 Nord", "WINDOWS-1252")),
             {"line 2, column 35: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe0): \"Pompe \xe0 "
              "chaleur \x96 Nord\"" +
                  reads +
                  "windows-1252 (\"Pompe \u00e0 chaleur \u2013 Nord\") or windows-1250 (\"Pompe \u0155 chaleur \u2013 "
                  "Nord\"), and as windows-1252 not clearly more plausibly than as windows-1250: if one of them is its "
                  "encoding, its XML declaration names it (encoding=\"windows-1252\" or encoding=\"windows-1250\")",
              {}}},
            // DEL is no character of a text that a user writes, in whatever encoding.
            {"declared utf-8, written in windows-1252 with a DEL",
             declared("utf-8", "\x93Pivra\x94\x7f"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x93): "
              "\"\x93Pivra\x94\x7f\"",
              {}}},
            // An encoding is named only where it reads the file clearly best: EUC-JP's katakana read
            // in Shift_JIS as half-width kana between middle dots, its kanji in windows-1252 as runs
            // of Latin letters; two kanji that read as four half-width kana are a guess.
            {"declared UTF-8, written in EUC-JP",
             declared("UTF-8", "\xa5\xc0\xa5\xaf\xa5\xc8"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xa5): "
              "\"\xa5\xc0\xa5\xaf\xa5\xc8\"" +
                  reads +
                  "EUC-JP (\"\u30c0\u30af\u30c8\"), windows-1252 (\"\u00a5\u00c0\u00a5\u00af\u00a5\u00c8\") or "
                  "Shift_JIS (\"\uff65\uff80\uff65\uff6f\uff65\uff88\")" +
                  names("EUC-JP"),
              {}}},
            // "通帳": windows-1252 reads three Latin letters past ASCII in a row, "ÄÌÄ¢", which words
            // seldom hold, and Shift_JIS a half-width bracket.
            {"declared UTF-8, written in EUC-JP kanji",
             declared("UTF-8", "\xc4\xcc\xc4\xa2"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc4): "
              "\"\xc4\xcc\xc4\xa2\"" +
                  reads +
                  "EUC-JP (\"\u901a\u5e33\"), Shift_JIS (\"\uff84\uff8c\uff84\uff62\") or windows-1252 "
                  "(\"\u00c4\u00cc\u00c4\u00a2\")" +
                  names("EUC-JP"),
              {}}},
            {"declared UTF-8, written in EUC-JP that reads as half-width kana",
             declared("UTF-8", "\xc7\xdb\xb4\xc9"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc7): "
              "\"\xc7\xdb\xb4\xc9\"" +
                  reads +
                  "Shift_JIS (\"\uff87\uff9b\uff74\uff89\"), EUC-JP (\"\u914d\u7ba1\") or windows-1252 "
                  "(\"\u00c7\u00db\u00b4\u00c9\"), and as Shift_JIS not clearly more plausibly than as EUC-JP: if one "
                  "of them is its encoding, its XML declaration names it (encoding=\"Shift_JIS\" or "
                  "encoding=\"EUC-JP\")",
              {}}},
            {"no declaration, written in EUC-JP that reads as half-width kana",
             "<Targets><Family PartsGuid=\"\xc7\xdb\xb4\xc9\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc7): "
              "\"\xc7\xdb\xb4\xc9\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"Shift_JIS\"?> (\"\uff87\uff9b\uff74\uff89\") or encoding=\"EUC-JP\" "
              "(\"\u914d\u7ba1\") (the file reads whole in each, none clearly more plausibly)",
              {}}},
            {"declared windows-1252, in no encoding",
             declared("windows-1252", "\x81\x8d\x8f"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x81 starts no character of windows-1252: "
              "\"\x81\x8d\x8f\"",
              {}}},
            // Nor is a file that no common encoding reads told one: its declaration would be refused.
            {"no declaration, in no encoding",
             "<Targets><Family PartsGuid=\"\x81\x8d\x8f\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x81): \"\x81\x8d\x8f\"; "
              "a file in another encoding names it in its XML declaration (iconv -l lists the names that this system "
              "knows)",
              {}}},
        },
        LoadTargets);
}

namespace {

// The encoding that a refusal names first to declare, in its fix ("(encoding=\"X\""); empty where it
// names none.
std::string FirstToDeclare(const std::string& said) {
    constexpr std::string_view kFix = "(encoding=\"";
    const size_t at = said.find(kFix);
    if (at == std::string::npos) return {};
    const size_t from = at + kFix.size();
    return said.substr(from, said.find('"', from) - from);
}

// The refusal of a targets file declared `declared` whose value is `bytes`.
std::string SaidOf(TempDir& dir, const std::string& declared, const std::string& bytes) {
    PartsmithTargets t;
    const std::string file = dir.Write("t.xml", "<?xml version=\"1.0\" encoding=\"" + declared +
                                                    "\"?>\n<Targets><Family PartsGuid=\"" + bytes + "\"/></Targets>");
    return t.Load(file, [](const std::string&) {}) ? std::string() : t.Failure().Text();
}

// Each pair of bytes from `lead` to `lastLead`, and from `trail` to `lastTrail` after each, that the
// encoding of that name reads as one character.
std::vector<std::string> PairsOf(const char* name, unsigned lead, unsigned lastLead, unsigned trail,
                                 unsigned lastTrail) {
    std::vector<std::string> pairs;
    for (unsigned l = lead; l <= lastLead; ++l)
        for (unsigned t = trail; t <= lastTrail; ++t) {
            const std::string pair{static_cast<char>(l), static_cast<char>(t)};
            if (const std::optional<std::string> read = fetest::Decoded(pair, name); read && read->size() > 1)
                pairs.push_back(pair);
        }
    return pairs;
}

bool Ideograph(const std::string& utf8) {
    const char32_t c = kelvane::Utf8CodePoint(utf8, kelvane::Utf8Length(utf8));
    return (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff);
}

}  // namespace

// A declaration of GB2312 or GBK says that the file is Chinese, and GBK is what is most often
// written under GB2312's name; UTF-8 is what a modern editor saves. In a short name the counts of
// odd characters are near zero in every reading, and the declaration decides: GB18030 first,
// unless another reading shows what the bytes of a short name do not by chance. Beside GBK's rare
// hanzi, the readings that do: UTF-8 of common hanzi with letters and units beside them, Japanese
// with kana, Shift_JIS or Big5 of common hanzi where GB18030 reads a rare one, and a word of
// letters alone where GB18030 reads a hanzi inside it.
TEST(WhatTheFilesSay, UnderAChineseDeclarationAShortNameIsToldItsOwnEncodingFirst) {
    struct Row {
        const char* name;
        std::string declared, value;
        const char* written;
        std::string first;              // the encoding named first to declare
        const char* garbles = nullptr;  // one that garbles it, which is named nowhere to declare, if any
        const char* beside = nullptr;   // one named beside the first to declare, if any
    };
    TempDir dir;
    for (const Row& row : std::vector<Row>{
             // GBK whose hanzi none of the lists of common ones holds, which Shift_JIS, Big5 or a code
             // page of a byte a character reads too.
             {"a rare hanzi of GBK", "GB2312", "\u738b\u66bb_", "CP936", "GB18030", "windows-1252"},
             {"a rare hanzi that Shift_JIS reads as kanji", "GB2312", "\u9673\u9814_", "CP936", "GB18030"},
             {"a rare hanzi that Big5 reads as hanzi", "GB2312", "\u5f20\u9814_", "CP936", "GB18030"},
             {"the same, under EUC-CN", "EUC-CN", "\u5f35\u9814_", "CP936", "GB18030"},
             {"traditional hanzi that Shift_JIS reads with half-width kana", "GB2312", "\u6a81\u689d\u9577\u5ea6_",
              "CP936", "GB18030"},
             {"a term of the trade in traditional hanzi", "GB2312", "\u4e0d\u92b9\u92fc\u7ba1.rvt", "CP936", "GB18030",
              "Shift_JIS"},
             {"a hanzi of GBK whose bytes make a character of UTF-8", "GB2312", "\u738b\u8133", "CP936", "GB18030"},
             {"the same, of three bytes", "GB2312", "\u9226\u6cf5", "CP936", "GB18030"},
             {"a traditional hanzi between Latin letters", "GB2312", "FCU\u98a8A", "CP936", "GB18030", "windows-1252"},
             // A maker's name or a word before hanzi, as the trade writes them, where a code page reads
             // GBK's bytes after it as a letter, a sign and a trail byte of ASCII ("Fan\u00efL\u2122C_"):
             // GB18030; of UTF-8, UTF-8.
             {"a word before traditional hanzi", "GB2312", "Fan\u98a8\u6a5f_", "CP936", "GB18030"},
             {"a maker's name before traditional hanzi", "GB2312", "Daikin\u98a8\u6a5f_", "CP936", "GB18030"},
             {"a maker's name before hanzi of GBK", "GB2312", "Carrier\u51b7\u6c34\u6a5f\u7d44", "CP936", "GB18030"},
             {"UTF-8 of a maker's name before hanzi", "GB2312", "Daikin\u98ce\u673a\u76d8\u7ba1_", "UTF-8", "UTF-8"},
             // A unit, a formula or a word of pinyin before one hanzi, as names write them: each in its
             // own encoding first. A word of three letters before one, as a code page's letter and the
             // byte after it read in GBK make it ("Fan\u2122C_" of "Fan\u6a5f_"): both, the code page first.
             {"a unit before a traditional hanzi", "GB2312", "20mm\u98a8_", "CP936", "GB18030"},
             {"UTF-8 of a formula before a hanzi", "GB2312", "NaCl\u6c34_", "UTF-8", "UTF-8"},
             {"pinyin with its tone before a traditional hanzi", "GB2312", "Zh\u01d2ng\u6a5f_", "CP936", "GB18030"},
             {"a word of three letters before one traditional hanzi", "GB2312", "Fan\u6a5f_", "CP936", "windows-1252",
              nullptr, "GB18030"},
             // GB18030's characters of four bytes under GBK, the hanzi of Extension C among them, and a
             // Latin letter of its four among hanzi and letters ("DF\u585e\u00f8\u4ff1").
             {"a hanzi of four bytes under GBK", "GBK", "\u8d75\u5b5f\U0002b5af_", "GB18030", "GB18030"},
             {"a hanzi of four bytes under GB2312", "GB2312", "\U0002123d\u57ce\u6cf5\u623f P-1", "GB18030", "GB18030"},
             {"a Latin letter of four bytes among hanzi and letters", "GBK", "DF\u585e\u00f8\u4ff1", "GB18030",
              "GB18030"},
             {"the same, under GB2312", "GB2312", "\u011d\u8baaS_", "GB18030", "GB18030"},
             // UTF-8 whose names write a letter or a unit beside a hanzi.
             {"UTF-8 with a unit", "GB2312", "\u5177\u5907m\u00b3", "UTF-8", "UTF-8", "Shift_JIS"},
             {"UTF-8 of one hanzi with a unit", "GB2312", "\u5907m\u00b3", "UTF-8", "UTF-8", "Shift_JIS"},
             {"UTF-8 with letters", "GB2312", "\u673a\u6cf5\u98a8FCU", "UTF-8", "UTF-8"},
             {"UTF-8 with a letter", "GB2312", "\u6c34\u95e8\u6a2aA", "UTF-8", "UTF-8"},
             {"UTF-8 of one hanzi with a letter", "GB2312", "\u6d88A", "UTF-8", "UTF-8"},
             {"UTF-8 with a Greek letter and digits", "GB2312", "\u7ba1\u5f84\u03a650.rvt", "UTF-8", "UTF-8"},
             {"UTF-8 of letters alone", "GB2312", "\u00c4ndern_", "UTF-8", "UTF-8"},
             // Japanese, and Chinese of Shift_JIS or Big5 whose every hanzi is a common one.
             {"Shift_JIS of common kanji", "GB2312", "\u9001\u98a8\u6a5f", "SHIFT_JIS", "Shift_JIS"},
             {"Shift_JIS with kana", "GB2312", "\u30dd\u30f3\u30d7\u5ba4", "SHIFT_JIS", "Shift_JIS"},
             {"Big5 of common hanzi", "GB2312", "\u8a2d\u5099", "BIG5", "Big5"},
             // Kanji of Japanese forms, which Shift_JIS reads as kanji of the first level of JIS X 0208
             // and GB18030 as hanzi that no table of Chinese lists: Shift_JIS first.
             {"Shift_JIS of kanji alone, one of them Japanese", "GB2312", "\u63db\u6c17\u6247", "SHIFT_JIS",
              "Shift_JIS", "GB18030"},
             // A word of Latin letters of an encoding of a byte a character, which GB18030 reads with a
             // hanzi inside it.
             {"a word of windows-1252", "GB2312", "Pr\u00e9fixe", "WINDOWS-1252", "windows-1252", "GB18030"},
             {"a word of windows-1252 that ends in its letter", "GB2312", "caf\u00e9_", "WINDOWS-1252", "windows-1252",
              "GB18030"},
             {"a word of Mac Roman", "GB2312", "Pr\u00e9fixe", "MACINTOSH", "macintosh", "GB18030"},
             // The hanzi that GB18030 reads there stands before a Latin letter, none after one.
             {"a word of windows-1252 that begins with its letter", "GB2312", "\u00dcberdruckventil", "WINDOWS-1252",
              "windows-1252", "GB18030"},
             // What chance gives a short name of GBK: one kana of Shift_JIS ("\u3086" of the
             // "\u5099" of "\u5f8c\u5099"), a character of UTF-8 (a rare "\u44d9" of "\u92fc\u6a81",
             // "\u0279\u01e0" of "\u6652\u83ad"), none a ground to go before GB18030.
             {"GBK that Shift_JIS reads with one kana", "GB2312", "\u5f8c\u5099", "CP936", "GB18030"},
             {"GBK that UTF-8 reads as a rare hanzi", "GB2312", "\u92fc\u6a81", "CP936", "GB18030"},
             {"GBK that UTF-8 reads as letters", "GB2312", "\u6652\u83ad", "CP936", "GB18030"},
             {"GBK that UTF-8 reads as one Hangul syllable", "GB2312", "\u6c21\u6704", "CP936", "GB18030"},
             // Where chance has Shift_JIS or UTF-8 read the bytes of a hanzi that no table lists beside
             // one of GB2312's second level as common ones, a sign and a kanji ("\u2171\u8ca7"), or a
             // hanzi and a backslash ("\u79cd\\"), that goes first; GB18030 beside it where its
             // reading costs not much more, else said with its reading.
             {"GBK that Shift_JIS reads with a sign beside a kanji", "GB2312", "\u94d5\u663b", "CP936", "Shift_JIS",
              nullptr, "GB18030"},
             {"GBK that UTF-8 and Shift_JIS read too", "GB2312", "\u7ec9\u5cd4", "CP936", "UTF-8", nullptr,
              "Shift_JIS"},
             // A name of a person, which UTF-8 reads as small letters of Latin-1 and Latin Extended-B
             // ("\u00eb\u0207"): letters that no word of UTF-8 writes.
             {"a name of GBK that UTF-8 reads as small letters", "GB2312", "\u6bdb\u8452", "CP936", "GB18030"},
             // Names of the trade as other editors save them: kanji of Shift_JIS beside Latin letters
             // and digits, two of whose bytes make a character of UTF-8 ("\u0196" of "\u7167\u660eB1",
             // "\u24c0" across two kanji of "\u51b7\u51cd\u6a5fR-1"), which is no mix; hanzi of Big5
             // beside letters, which GB18030 reads with a code point kept for private use; katakana of
             // GBK, which GB18030 reads as written and of which no reading of Chinese is the peer, as
             // of Japanese of Shift_JIS; a hanzi of UTF-8 beyond the basic plane.
             {"Shift_JIS of kanji beside a letter", "GB2312", "\u7167\u660eB1", "SHIFT_JIS", "Shift_JIS"},
             {"Shift_JIS of kanji beside a letter and a dash", "GB2312", "\u51b7\u51cd\u6a5fR-1", "SHIFT_JIS",
              "Shift_JIS"},
             {"Big5 of hanzi beside letters", "GB2312", "\u7d66\u6c34DN25", "BIG5", "Big5"},
             {"katakana of GBK", "GB2312", "\u30b9\u30d7\u30ea\u30f3\u30af\u30e9\u30fc", "CP936", "GB18030", "Big5"},
             {"UTF-8 with a hanzi of four bytes", "GB2312", "\U0002123d\u57ce\u6cf5\u623f P-1", "UTF-8", "UTF-8"},
             // A word of windows-1250 whose letters GB18030 reads two by two as hanzi that no table
             // lists ("\u5f10\u9ab4\u7842" of "\u0179r\u00f3d\u0142o"): the code page first, alone.
             {"a word of windows-1250 that GB18030 reads as rare hanzi", "GB2312", "\u0179r\u00f3d\u0142o",
              "WINDOWS-1250", "windows-1250", "GB18030"},
             // UTF-8 with a hanzi that Chinese does not commonly write, which GB18030 reads as three,
             // two that no table lists: UTF-8 first.
             {"UTF-8 with a rare hanzi", "GB2312", "\u6652\u83ad", "UTF-8", "UTF-8"},
             // UTF-8 of kana alone, of a common hanzi beyond the basic plane (the general standard
             // table's "\U0002b5af" and "\U0002ce93") and of an ideograph of the third plane: UTF-8
             // first, whatever GB18030 reads in their four bytes.
             {"UTF-8 of kana alone", "GB2312", "\u30e6\u30cb\u30c3\u30c8", "UTF-8", "UTF-8"},
             {"UTF-8 with a common hanzi beyond the basic plane", "GB2312", "\u738b\U0002b5afA", "UTF-8", "UTF-8"},
             {"UTF-8 with a common hanzi beyond the basic plane first", "GB2312", "\U0002ce93\u673a\u623f", "UTF-8",
              "UTF-8"},
             {"UTF-8 with an ideograph of the third plane", "GB2312", "\u30dd\u30f3\u30d7\U00030edd\u9762", "UTF-8",
              "UTF-8"},
             // Where readings cost about the same, each is named beside the first: katakana and a kanji
             // of EUC-JP, whose kana GB18030 reads as its own; a rare hanzi of GBK that the code pages
             // read as a letter and a capital ("\u00e9F"); windows-1252's and windows-1250's words
             // after a digit; Big5's common hanzi beside EUC-KR's katakana.
             {"EUC-JP of katakana, a kanji and a half-width kana", "GB2312", "\u30ac\u30b9\u7ba1\uff71", "EUC-JP",
              "GB18030", nullptr, "EUC-JP"},
             {"a rare hanzi of GBK that the code pages read as letters", "GB2312", "\u9555", "CP936", "GB18030",
              nullptr, "windows-1250"},
             {"a word of windows-1252 after a digit", "GB2312", "2\u00e8me_\u00e9tage", "WINDOWS-1252", "windows-1252",
              nullptr, "windows-1250"},
             {"katakana of EUC-KR", "GBK", "\u30dd\u30f3\u30d7", "EUC-KR", "Big5", nullptr, "EUC-KR"},
             // A squared unit of GBK, a sign that names write beside a number: no code page beside.
             {"GBK of a squared unit", "GB2312", "\u5242\u91cf\u338e_", "CP936", "GB18030", "windows-1252"},
             {"GBK of a squared unit alone", "GB2312", "\u338e_", "CP936", "GB18030", "windows-1252", "Big5"},
             // A declaration of GB18030 is weighed as any other: windows-1252 of its euro sign alone.
             {"the euro sign of windows-1252 under GB18030", "GB18030",
              "\u20ac"
              "5",
              "WINDOWS-1252", "windows-1252", "macintosh"},
             // Shift_JIS reads GBK in half-width kana, as garbled bytes give them: never named, alone or
             // beside ("\uff72\uff7b\u81a0\u82f4\uff79\uff9c" of "\u4e0d\u92b9\u92fc\u7ba1").
             {"GBK that Shift_JIS reads with half-width kana", "GB2312", "\u4e0d\u92b9\u92fc\u7ba1", "CP936", "GB18030",
              "Shift_JIS"},
         }) {
        const std::string said = SaidOf(dir, row.declared, fetest::Encoded(row.value, row.written));
        EXPECT_EQ(FirstToDeclare(said), row.first) << row.name << ": " << said;
        if (row.garbles) {
            EXPECT_EQ(said.find("encoding=\"" + std::string(row.garbles) + "\""), std::string::npos)
                << row.name << ": " << said;
        }
        if (row.beside) {
            EXPECT_NE(said.find("encoding=\"" + std::string(row.beside) + "\""), std::string::npos)
                << row.name << ": " << said;
        }
    }
    // Beside the first, the others in the order that the weighing ranks them, each with its reading:
    // those that files are most often written in, and GB18030 where it reads the file as a text,
    // not here, where it reads a code point kept for private use.
    const std::string said = SaidOf(dir, "GBK", "\u7ba1A");
    EXPECT_NE(said.find("; the file reads whole as UTF-8 (\"\u7ba1A\"), windows-1252 (\"\u00e7\u00ae\u00a1A\") or "
                        "Shift_JIS (\"\u9082\uff61A\"): if that is its encoding"),
              std::string::npos)
        << said;
}

// A word of UTF-8 that ends in a letter past ASCII, under a declaration of more bytes a character
// that reads its two bytes as one common hanzi, kanji or Hangul after the word ("Caf\u8305_" of
// GBK): told, as a word with the letter inside it is. Beside them, the same bytes as a name writes
// a hanzi after a chemical symbol or a unit ("Cu\u7ba1", "5m\u957f"): read as declared, nothing said;
// where the declaration reads the unit's sign otherwise, or a Greek letter before hanzi, told.
TEST(WhatTheFilesSay, UnderADeclarationOfMoreBytesACharacterAWordOfUtf8ThatEndsInItsLetterIsTold) {
    struct Row {
        const char* value;
        std::vector<const char*> declared;
        bool told;
    };
    const std::vector<const char*> all = {"GBK", "GB18030", "BIG5", "SHIFT_JIS", "EUC-JP", "EUC-KR"};
    TempDir dir;
    for (const Row& row : std::vector<Row>{
             {"Caf\u00e9_", all, true},
             {"Entr\u00e9e_", all, true},
             {"Poss\u00e9_1", all, true},
             {"R\u00e9seau_", all, true},
             {"Pr\u00e9_", {"GBK", "GB18030"}, false},
             {"Raum_m\u00b3", {"GBK", "GB18030"}, false},
             // Shift_JIS reads the unit's sign as a kanji and a half-width kana; GBK a Greek letter
             // before hanzi as rare ones.
             {"Raum_m\u00b3", {"SHIFT_JIS"}, true},
             {"\u03a6"
              "25_\u7ed9\u6c34",
              {"GBK", "GB18030"},
              true},
             {"\u03b1\u673a\u6c34", {"GBK"}, true},
         }) {
        for (const char* declared : row.declared) {
            PartsmithTargets t;
            const std::string file =
                dir.Write("t.xml", std::string("<?xml version=\"1.0\" encoding=\"") + declared +
                                       "\"?>\n<Targets><Family PartsGuid=\"" + row.value + "\"/></Targets>");
            std::string notices;
            ASSERT_TRUE(t.Load(file, [&](const std::string& notice) { notices += notice; }))
                << row.value << " under " << declared << ": " << t.Failure().Text();
            EXPECT_EQ(notices.find("; but the file reads whole as UTF-8, in which this reads \"" +
                                   std::string(row.value) + "\"") != std::string::npos,
                      row.told)
                << row.value << " under " << declared << ": " << notices;
        }
    }
}

// A value that mixes UTF-8 with GBK within itself, under a declaration of GB2312, is told the mix
// where its characters of UTF-8 of three bytes or more that begin where a character of GB18030
// begins are common hanzi, GB18030's rare hanzi over them, to their last byte; GBK's bytes that
// make characters of UTF-8 by chance, of two bytes or inside a character of GBK, make no mix. A
// character of four bytes of GB18030 before them is read as one.
TEST(WhatTheFilesSay, UnderGb2312AValueOfUtf8AndGbkIsToldTheMix) {
    const std::string mixes = "; the file mixes two encodings, as a file edited in two editors may";
    struct Row {
        const char* name;
        std::string bytes;
        bool mix;
    };
    TempDir dir;
    for (const Row& row : std::vector<Row>{
             {"UTF-8 then GBK", "\u69fd" + fetest::Encoded("\u565f", "CP936"), true},
             {"UTF-8 then GBK that makes characters of two bytes of UTF-8",
              "\u98ce\u673a" + fetest::Encoded("\u51b7\u5374\u6c34\u5854", "CP936"), true},
             {"a character of four bytes of GB18030, then UTF-8", "\x82\x30\xf5\x30\u827e_", true},
             {"UTF-8 with a hanzi of four bytes, then GBK",
              "\u8d75\u5b5f\U0002b5af" + fetest::Encoded("\u76d8\u7ba1", "CP936"), true},
             {"GBK whose bytes make a hanzi of UTF-8 inside its characters",
              fetest::Encoded("\u5c4b\u9762\u68d6", "CP936"), false},
             {"GBK whose bytes make a character of two bytes of UTF-8", fetest::Encoded("\u738b\u8133", "CP936"),
              false},
         }) {
        const std::string said = SaidOf(dir, "GB2312", row.bytes);
        EXPECT_EQ(said.find(mixes) != std::string::npos, row.mix) << row.name << ": " << said;
        if (!row.mix) {
            EXPECT_EQ(FirstToDeclare(said), "GB18030") << row.name << ": " << said;
        }
    }
}

// A value of GBK beside one of UTF-8, which a declaration of GB2312 or GBK stops in and a code page
// of a byte a character reads whole, as letters and signs each no dearer than a name's ("ĺ†·ĺŤ´ĺˇ”"
// of windows-1250, "ÂÜ∑Âç¥Â°î" of Mac Roman): no code page is offered, the file read in none as a
// text. Beside them, files of one encoding keep theirs: UTF-8, GBK of hanzi outside GB2312, and the
// code pages of names of letters alone or with a sign.
TEST(WhatTheFilesSay, UnderAChineseDeclarationValuesOfGbkBesideUtf8AreOfferedNoCodePage) {
    const std::string none = ", but in none as a text that someone wrote";
    struct Row {
        const char* name;
        std::vector<const char*> declared;
        std::string first, second;
        const char* declare;  // empty: none
    };
    const std::string tower = "\u51b7\u5374\u5854", pump = "\u6c34\u6cf5";
    TempDir dir;
    for (const Row& row : std::vector<Row>{
             {"GBK, then UTF-8", {"GB2312", "GBK", "CP936"}, fetest::Encoded(tower, "CP936"), tower, ""},
             {"UTF-8, then GBK", {"GB2312", "GBK", "CP936"}, tower, fetest::Encoded(tower, "CP936"), ""},
             {"GBK of hanzi outside GB2312, then UTF-8",
              {"GB2312", "GBK"},
              fetest::Encoded("\u98a8\u6a5f", "CP936"),
              tower,
              ""},
             {"UTF-8 alone", {"GB2312", "GBK", "CP936"}, tower, pump, "UTF-8"},
             {"GBK of hanzi outside GB2312 alone",
              {"GB2312"},
              fetest::Encoded(tower, "CP936"),
              fetest::Encoded("\u98a8\u6a5f", "CP936"),
              "GB18030"},
             {"windows-1251 of letters alone",
              {"GB2312", "GBK"},
              fetest::Encoded("\u041d\u0430\u0441\u043e\u0441", "WINDOWS-1251"),
              fetest::Encoded("\u0412\u043e\u0434\u0430_", "WINDOWS-1251"),
              "windows-1251"},
             {"windows-1250 of letters and a sign",
              {"GB2312"},
              fetest::Encoded("\u010cerpadlo", "WINDOWS-1250"),
              fetest::Encoded("\u0179r\u00f3d\u0142o_20\u00b0C", "WINDOWS-1250"),
              "windows-1250"},
             {"windows-1252",
              {"GB2312"},
              "Pr\xe9"
              "fixe",
              "D\xe9"
              "bit_",
              "windows-1252"},
         }) {
        for (const char* declared : row.declared) {
            PartsmithTargets t;
            const std::string file =
                dir.Write("t.xml", std::string("<?xml version=\"1.0\" encoding=\"") + declared +
                                       "\"?>\n<Targets><Family PartsGuid=\"" + row.first +
                                       "\"/>\n<Family PartsGuid=\"" + row.second + "\"/></Targets>");
            ASSERT_FALSE(t.Load(file, [](const std::string&) {})) << row.name << " under " << declared;
            const std::string said = t.Failure().Text();
            EXPECT_EQ(FirstToDeclare(said), row.declare) << row.name << " under " << declared << ": " << said;
            EXPECT_EQ(said.find(none) != std::string::npos, *row.declare == '\0')
                << row.name << " under " << declared << ": " << said;
            // Nor is any other code page shown, whose reading of the file is no text either.
            if (*row.declare == '\0')
                for (const char* page : {"macintosh", "windows-1251", "ISO-8859", "CP850", "CP437", "KOI8-R"}) {
                    EXPECT_EQ(said.find(page), std::string::npos) << row.name << " under " << declared << ": " << said;
                }
        }
    }
}

// Every hanzi of GBK outside GB2312, as the C library's converter reads GBK, in a name of two
// characters beside a common one ("王" and it) under a declaration of GB2312: GB18030 first, for
// each; no reading of another encoding shows more than the declaration does here.
TEST(WhatTheFilesSay, UnderGb2312EveryRareHanziOfGbkIsToldGb18030First) {
    TempDir dir;
    const std::string wang = fetest::Encoded("\u738b", "CP936");
    size_t told = 0;
    std::vector<std::string> pairs = PairsOf("GBK", 0x81, 0xfe, 0x40, 0x7e);
    const std::vector<std::string> upper = PairsOf("GBK", 0x81, 0xfe, 0x80, 0xfe);
    pairs.insert(pairs.end(), upper.begin(), upper.end());
    for (const std::string& pair : pairs) {
        const std::string hanzi = *fetest::Decoded(pair, "GBK");
        if (!Ideograph(hanzi) || fetest::Decoded(pair, "GB2312")) continue;
        ++told;
        const std::string said = SaidOf(dir, "GB2312", wang + pair);
        EXPECT_EQ(FirstToDeclare(said), "GB18030") << "\u738b" << hanzi << ": " << said;
    }
    // The converter reads GBK's hanzi outside GB2312, which are over fourteen thousand.
    EXPECT_GT(told, 14000u);
}

// Every hanzi of GB2312's first level, its 3,755 common ones, in UTF-8 with a letter, a digit or a
// unit beside it, as names write them, under a declaration of GB2312: UTF-8 first, for each.
TEST(WhatTheFilesSay, UnderGb2312EveryCommonHanziOfUtf8BesideALetterIsToldUtf8First) {
    TempDir dir;
    const std::vector<std::string> common = PairsOf("GB2312", 0xb0, 0xd7, 0xa1, 0xfe);
    EXPECT_EQ(common.size(), 3755u);
    for (const std::string& pair : common) {
        const std::string hanzi = *fetest::Decoded(pair, "GB2312");
        for (const std::string& name : {"\u98ce" + hanzi, hanzi + "FCU", hanzi + " m\u00b3", hanzi + "A",
                                        hanzi + "m\u00b3", hanzi + "\u03a650", "A" + hanzi + "1"}) {
            const std::string said = SaidOf(dir, "GB2312", name);
            EXPECT_EQ(FirstToDeclare(said), "UTF-8") << name << ": " << said;
        }
    }
}

// A file that declares an encoding of a byte a character, which reads it whole, but whose bytes
// read whole as UTF-8 too, with characters of more than one byte (as an editor saves a file as
// UTF-8 that keeps its old declaration), is read as declared, and said once, at the first such
// character: both readings of what it stands in, and the declaration of UTF-8. A file in another
// encoding, or one that UTF-8 does not read whole, is not.
TEST(WhatTheFilesSay, AFileSavedAsUtf8ThatDeclaresAnEncodingOfAByteACharacter) {
    auto said = [](const std::string& place, const std::string& declared, const std::string& read,
                   const std::string& utf8) {
        return "f.xml, line " + place + ": the file declares " + declared +
               " and is read in it, as its XML declaration says, so this reads \"" + read +
               "\"; but the file reads whole as UTF-8, in which this reads \"" + utf8 +
               "\" (if that is its encoding, its XML declaration names it: encoding=\"UTF-8\")";
    };
    auto declared = [](const std::string& encoding, const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n" + body;
    };
    ExpectSaid(
        {
            {"a target, declared ISO-8859-1",
             declared("ISO-8859-1", "<Targets><Family PartsGuid=\"caf\u00e9\"/></Targets>"),
             {"", {said("2, column 32: attribute PartsGuid of Family", "ISO-8859-1", "caf\u00c3\u00a9", "caf\u00e9")}}},
            // Once for the file, at the first: in a comment, the word it stands in.
            {"a comment first, then a target",
             declared("windows-1252",
                      "<Targets>\n<!-- the caf\u00e9 and the bar -->\n<Family PartsGuid=\"\u00e9\"/></Targets>"),
             {"", {said("3, column 13", "windows-1252", "caf\u00c3\u00a9", "caf\u00e9")}}},
            {"a character of four bytes",
             declared("windows-1252", "<Targets><Family PartsGuid=\"a\U0001F600\"/></Targets>"),
             {"",
              {said("2, column 30: attribute PartsGuid of Family", "windows-1252", "a\u00f0\u0178\u02dc\u20ac",
                    "a\U0001F600")}}},
            // Its place counts the characters that the declaration reads, not the file's bytes: VISCII
            // reads the byte 0x02 before it as a letter of three bytes of UTF-8, U+1EB2.
            {"a byte of ASCII that the encoding declared reads as a letter",
             declared("VISCII", "<Targets><Family PartsGuid=\"\x02"
                                "caf\u00e9\"/></Targets>"),
             {"",
              {said("2, column 33: attribute PartsGuid of Family", "VISCII", "\u1eb2caf\u00c3\u1eb9",
                    "\x02"
                    "caf\u00e9")}}},
            // Where such a byte stands before the value, the value's bytes are still those quoted.
            {"a byte of ASCII that the encoding declared reads as a letter, before the value",
             declared("VISCII", "<Targets>\n<!-- \x02 -->\n<Family PartsGuid=\"caf\u00e9\"/></Targets>"),
             {"", {said("4, column 23: attribute PartsGuid of Family", "VISCII", "caf\u00c3\u1eb9", "caf\u00e9")}}},
            // A value quoted as a message quotes one: past 200 bytes, cut.
            {"a long value",
             declared("windows-1252", "<Targets><Family PartsGuid=\"" + std::string(250, 'a') + "\u00e9\"/></Targets>"),
             {"",
              {"f.xml, line 2, column 279: attribute PartsGuid of Family: the file declares windows-1252 and is read "
               "in it, as its XML declaration says, so this reads \"" +
               std::string(200, 'a') +
               "\" (and 54 bytes more); but the file reads whole as UTF-8, in which this reads \"" +
               std::string(200, 'a') +
               "\" (and 52 bytes more) (if that is its encoding, its XML declaration names it: encoding=\"UTF-8\")"}}},
            // So under a declaration of more bytes a character, each reading counted in its own bytes.
            {"a long value, declared GBK",
             declared("GBK", "<Targets><Family PartsGuid=\"" + std::string(250, 'a') + "\u673a\u623f\"/></Targets>"),
             {"",
              {"f.xml, line 2, column 279: attribute PartsGuid of Family: the file declares GBK and is read in it, as "
               "its XML declaration says, so this reads \"" +
               std::string(200, 'a') +
               "\" (and 59 bytes more); but the file reads whole as UTF-8, in which this reads \"" +
               std::string(200, 'a') +
               "\" (and 56 bytes more) (if that is its encoding, its XML declaration names it: encoding=\"UTF-8\")"}}},
            // A file that does not load is told why alone: none of its values is taken.
            {"a file that does not load",
             declared("windows-1252", "<Targets><Family PartsGuid=\"caf\u00e9\"/></Target>"),
             {"not XML: line 2, column 37: element Targets, opened at line 2, column 1, is not ended before "
              "\"</Target>\" (an element ends with its end tag, </Targets>, or is written <Targets/>)",
              {}}},
            // Read as declared, and nothing said.
            {"written in the encoding declared",
             declared("windows-1252", "<Targets><Family PartsGuid=\"caf\xe9\"/></Targets>"),
             {}},
            {"ASCII alone", declared("windows-1252", "<Targets><Family PartsGuid=\"cafe\"/></Targets>"), {}},
            // Characters of UTF-8 first, and a byte that no UTF-8 reads in a later attribute: the file
            // does not read whole as UTF-8, however far past them that byte stands; it mixes the two.
            {"a byte that is not UTF-8 after characters that are",
             declared("windows-1252", "<Targets><Family PartsGuid=\"Gr\u00f6\u00dfe\"/>\n<Family "
                                      "PartsGuid=\"R\xe9sum\xe9\"/></Targets>"),
             {"",
              {"f.xml, line 2, column 31: attribute PartsGuid of Family: the file declares windows-1252 and is read "
               "in it, as its XML declaration says, so this reads \"Gr\u00c3\u00b6\u00c3\u0178e\"; but the file "
               "mixes two encodings, as a file edited in two editors may: this is in UTF-8, in which it reads "
               "\"Gr\u00f6\u00dfe\", and bytes that no UTF-8 reads stand elsewhere, the first at line 3, column 21 "
               "(\"R\u00e9sum\u00e9\"); no declaration reads both as written: save the file whole in one encoding, "
               "and name that one in its XML declaration (a file in UTF-8 may name none)"}}},
            {"a byte-order mark of UTF-8",
             "\xef\xbb\xbf" + declared("windows-1252", "<Targets><Family PartsGuid=\"caf\u00e9\"/></Targets>"),
             {}},
            // Shift_JIS writes characters of two bytes, and reads the bytes of UTF-8 as its own as
            // often as not: said where UTF-8's reading outweighs its own, as kana and a kanji do
            // kanji and half-width kana ("\u7e5d\u6634\u03a6\u7e5d\u601c\uff6e\uff64").
            {"declared Shift_JIS",
             declared("Shift_JIS", "<Targets><Family PartsGuid=\"\u30dd\u30f3\u30d7\u5ba4\"/></Targets>"),
             {"",
              {said("2, column 29: attribute PartsGuid of Family", "Shift_JIS",
                    "\u7e5d\u6634\u03a6\u7e5d\u601c\uff6e\uff64", "\u30dd\u30f3\u30d7\u5ba4")}}},
        },
        LoadTargets);
    // Wherever the character stands among the file's bytes, which are looked at eight at a time
    // past ASCII: at each of the eight places.
    for (size_t before = 0; before < 8; ++before) {
        SCOPED_TRACE(std::to_string(before) + " letters before it");
        const std::string as(before, 'a');
        ExpectSaid({{"a character at each place of eight bytes",
                     declared("windows-1252", "<Targets><Family PartsGuid=\"" + as + "\u00e9\"/></Targets>"),
                     {"",
                      {said("2, column " + std::to_string(29 + before) + ": attribute PartsGuid of Family",
                            "windows-1252", as + "\u00c3\u00a9", as + "\u00e9")}}}},
                   LoadTargets);
    }
    ExpectSaid(
        {{"a mapping's part",
          declared("windows-1252",
                   "<Root><PartsMappings><BunruiGroup Name=\"G\">\n<Part Name=\"caf\u00e9\"><Model Name=\"M\" "
                   "FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"><TypeParameter "
                   "Name=\"T\">\u00e9</TypeParameter>"
                   "</Model></Part></BunruiGroup></PartsMappings></Root>"),
          {"", {said("3, column 16: attribute Name of Part", "windows-1252", "caf\u00c3\u00a9", "caf\u00e9")}}},
         {"a mapping's text",
          declared("ISO-8859-15", "<Root><PartsMappings><BunruiGroup Name=\"G\">\n<Part Name=\"P\"><Model Name=\"M\" "
                                  "FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"><TypeParameter "
                                  "Name=\"T\">\u20ac 5</TypeParameter>"
                                  "</Model></Part></BunruiGroup></PartsMappings></Root>"),
          {"", {said("3, column 118: element TypeParameter", "ISO-8859-15", "\u00e2\u0082\u00ac 5", "\u20ac 5")}}}},
        fetest::LoadWith<PartsmithMapping, &PartsmithMapping::OpenXMLFile>);
    ExpectSaid(
        {{"a parameter's key",
          declared(
              "ISO-8859-1",
              "<Root><ParameterSettings>\n<ParameterSetting Key=\"Parts.D\u00e9bit\"/></ParameterSettings></Root>"),
          {"",
           {said("3, column 31: attribute Key of ParameterSetting", "ISO-8859-1", "Parts.D\u00c3\u00a9bit",
                 "Parts.D\u00e9bit")}}}},
        fetest::LoadWith<PartsmithParametersSetting>);
}

// A file that mixes UTF-8 with an encoding of a byte a character, as one edited in two editors, is
// told so where it stops at a byte of one, with where the first of each stands and the word
// there, and that one encoding must read it all; no declaration is named, since each would
// garble a part. Runs of other encodings that hold a sequence of UTF-8 by chance are not told so.
TEST(WhatTheFilesSay, AFileOfTwoEncodings) {
    const std::string mixes = "; the file mixes two encodings, as a file edited in two editors may: characters of "
                              "UTF-8 of more than one byte, the first at ";
    const std::string oneEncoding = "; no declaration reads both as written: save the file whole in one encoding, "
                                    "and name that one in its XML declaration (a file in UTF-8 may name none)";
    const std::string afterMark = "; the file begins with the byte-order mark of UTF-8, by which it is read as UTF-8 "
                                  "whatever its XML declaration names, and a file in another encoding is saved "
                                  "without it";
    ExpectSaid(
        {
            {"UTF-8, then a byte of windows-1252, in a file that names no encoding",
             "<Targets><Family PartsGuid=\"Pr\u00e9fixe\"/>\n<Family PartsGuid=\"R\xe9sum\xe9_\"/></Targets>",
             {"line 2, column 21: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"R\xe9sum\xe9_\"" +
                  mixes + "line 1, column 31 (\"Pr\u00e9fixe\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            {"a byte of windows-1252, then Japanese in UTF-8, in a file that declares UTF-8",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Targets><Family PartsGuid=\"R\xe9sum\xe9_\"/>\n<Family "
             "PartsGuid=\"Revit\u51fa\u529b\u30ed\u30b0\"/></Targets>",
             {"line 2, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"R\xe9sum\xe9_\"" +
                  mixes +
                  "line 3, column 25 (\"Revit\u51fa\u529b\u30ed\u30b0\"), and bytes that no UTF-8 reads, the "
                  "first here" +
                  oneEncoding,
              {}}},
            // windows-1252 reads "café" of UTF-8 as "cafÃ©", nothing odd in it: no more plausible.
            {"a word of UTF-8 that windows-1252 reads as well, then a byte of windows-1252",
             "<Targets><Family PartsGuid=\"caf\u00e9\"/>\n<Family PartsGuid=\"R\xe9sum\xe9\"/></Targets>",
             {"line 2, column 21: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"R\xe9sum\xe9\"" +
                  mixes + "line 1, column 32 (\"caf\u00e9\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            // Declared windows-1252, which has no character 0x81, the second byte of "Á" in UTF-8.
            {"UTF-8 that the encoding declared does not read, then a byte of it",
             "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<Targets><Family PartsGuid=\"\u00c1gua\"/>\n<Family "
             "PartsGuid=\"R\xe9sum\xe9\"/></Targets>",
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0x81 starts no character of windows-1252: "
              "\"\u00c3\x81gua\"" +
                  mixes +
                  "line 2, column 29 (\"\u00c1gua\"), and bytes that no UTF-8 reads, the first at line 3, "
                  "column 21 (\"R\xe9sum\xe9\")" +
                  oneEncoding,
              {}}},
            // A line of Shift_JIS beside one of UTF-8: Shift_JIS reads the whole file, the line of
            // UTF-8 as other characters ("險ｭ蛯兩"), so that its declaration would garble that line.
            {"a line of Shift_JIS, then one of UTF-8, in a file that names no encoding",
             "<Targets>\n<Family PartsGuid=\"" + fetest::Encoded("\u5831\u544a\u66f8.rvt", "SHIFT_JIS") +
                 "\"/>\n<Family PartsGuid=\"\u8a2d\u5099_\"/></Targets>",
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): \"\x95\xf1\x8d\x90"
              "\x8f\x91.rvt\"" +
                  mixes + "line 3, column 20 (\"\u8a2d\u5099_\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            {"a line of UTF-8, then one of Shift_JIS, in a file that names no encoding",
             "<Targets>\n<Family PartsGuid=\"\u8a2d\u5099_\"/>\n<Family PartsGuid=\"" +
                 fetest::Encoded("\u5831\u544a\u66f8.rvt", "SHIFT_JIS") + "\"/></Targets>",
             {"line 3, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): \"\x95\xf1\x8d\x90"
              "\x8f\x91.rvt\"" +
                  mixes + "line 2, column 20 (\"\u8a2d\u5099_\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            // Beside them, both lines in Shift_JIS: the file is told the encoding it is written in.
            {"two lines of Shift_JIS in a file that names no encoding",
             fetest::Encoded("<Targets>\n<Family PartsGuid=\"\u5831\u544a\u66f8.rvt\"/>\n<Family "
                             "PartsGuid=\"\u8a2d\u5099_\"/></Targets>",
                             "SHIFT_JIS"),
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): \"\x95\xf1\x8d\x90"
              "\x8f\x91.rvt\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"Shift_JIS\"?> (\"\u5831\u544a\u66f8.rvt\")",
              {}}},
            // The half-width "ﾓｰ" of a line of Shift_JIS is a character of UTF-8 by chance ("Ӱ"):
            // the line is still one piece of Shift_JIS, beside the line of UTF-8.
            {"a line of UTF-8, then one of Shift_JIS that holds a character of UTF-8 by chance",
             "<Targets>\n<Family PartsGuid=\"\u8a2d\u5099_\"/>\n<Family PartsGuid=\"" +
                 fetest::Encoded("\uff93\uff70\uff80\uff70\u5831\u544a\u66f8.rvt", "SHIFT_JIS") + "\"/></Targets>",
             {"line 3, column 21: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc0): \"\u04f0\xc0\xb0\x95"
              "\xf1\x8d\x90\x8f\x91.rvt\"" +
                  mixes + "line 2, column 20 (\"\u8a2d\u5099_\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            // Values of UTF-8 in elements side by side ("é", then "日") are pieces apart, no word of
            // two scripts, beside a line of Shift_JIS.
            {"values of UTF-8 in elements side by side, then a line of Shift_JIS",
             "<Targets>\n<A>\u00e9</A><B>\u65e5</B><C>\u00e9</C><D>\u65e5</D>\n<Family PartsGuid=\"" +
                 fetest::Encoded("\u5831\u544a\u66f8_\u51b7\u5374\u5854_\u9001\u98a8\u6a5f_\u7a7a\u8abf\u6a5f.rvt",
                                 "SHIFT_JIS") +
                 "\"/></Targets>",
             {"line 3, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0x95): \"\x95\xf1\x8d\x90"
              "\x8f\x91_\x97\xe2\x8bp\x93\x83_\x91\x97\x95\x97\x8b@_\x8b\xf3\x92\xb2\x8b@.rvt\"" +
                  mixes + "line 2, column 4 (\"\u00e9\"), and bytes that no UTF-8 reads, the first here" + oneEncoding,
              {}}},
            // A line of GB18030 outside GB2312 ("冷卻水塔報告書", which no other encoding of more
            // bytes reads), and one of Big5 that GB18030 reads as characters kept for private use,
            // each beside a line of UTF-8; beside them, each file whole in its encoding is not told
            // a mix.
            {"a line of GB18030, then one of UTF-8, in a file that names no encoding",
             "<Targets>\n<Family PartsGuid=\"" +
                 fetest::Encoded("\u51b7\u537b\u6c34\u5854\u5831\u544a\u66f8.rvt", "GB18030") +
                 "\"/>\n<Family PartsGuid=\"\u8a2d\u5099_\"/></Targets>",
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc0): \"\xc0\xe4\x85s"
              "\u02ee\xcb\xfe\x88\xf3\xb8\xe6\x95\xf8.rvt\"" +
                  mixes + "line 3, column 20 (\"\u8a2d\u5099_\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            {"two lines of GB18030 in a file that names no encoding",
             fetest::Encoded("<Targets>\n<Family PartsGuid=\"\u51b7\u537b\u6c34\u5854\u5831\u544a\u66f8.rvt\"/>\n"
                             "<Family PartsGuid=\"\u8a2d\u5099_\"/></Targets>",
                             "GB18030"),
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc0): \"\xc0\xe4\x85s"
              "\u02ee\xcb\xfe\x88\xf3\xb8\xe6\x95\xf8.rvt\"; a file in another encoding names it in its XML "
              "declaration (iconv -l lists the names that this system knows)",
              {}}},
            {"a line of UTF-8, then one of Big5, in a file that names no encoding",
             "<Targets>\n<Family PartsGuid=\"\u8a2d\u5099_\"/>\n<Family PartsGuid=\"" +
                 fetest::Encoded("\u5927\u578b\u51b7\u537b\u6c34\u5854_\u4e00\u865f\u6a5f.rvt", "BIG5") +
                 "\"/></Targets>",
             {"line 3, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xa4): "
              "\"\xa4j\xab\xac\xa7N\xabo\xa4\xf4\xb6\xf0_\xa4@\xb8\xb9\xbe\xf7.rvt\"" +
                  mixes + "line 2, column 20 (\"\u8a2d\u5099_\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            {"two lines of Big5 in a file that names no encoding",
             fetest::Encoded("<Targets>\n<Family PartsGuid=\"\u8a2d\u5099_\"/>\n<Family PartsGuid=\"\u5927\u578b"
                             "\u51b7\u537b\u6c34\u5854_\u4e00\u865f\u6a5f.rvt\"/></Targets>",
                             "BIG5"),
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xb3): \"\xb3]\xb3\xc6_\"; "
              "a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"Big5\"?> (\"\u8a2d\u5099_\")",
              {}}},
            // A tag of windows-1252 whose "É" and no-break space make a character of UTF-8 by
            // chance, and right after its ">" a text: in UTF-8 a piece of its own, the mix told; in
            // windows-1252, that encoding.
            {"a tag of windows-1252, then a text of UTF-8 right after it",
             "<Targets>\n<Family PartsGuid=\"CAF\xc9\xa0: R\xc9SUM\xc9\">\u8a2d\u5099</Family></Targets>",
             {"line 2, column 27: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc9): \"CAF\u0260: "
              "R\xc9SUM\xc9\"" +
                  mixes + "line 2, column 34 (\"\u8a2d\u5099\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            {"a tag of windows-1252, then a text of windows-1252 right after it",
             "<Targets>\n<Family PartsGuid=\"CAF\xc9\xa0: R\xc9SUM\xc9\">R\xe9sum\xe9</Family></Targets>",
             {"line 2, column 27: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc9): \"CAF\u0260: "
              "R\xc9SUM\xc9\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"windows-1252\"?> (\"CAF\u00c9\u00a0: R\u00c9SUM\u00c9\")",
              {}}},
            // Half-width kana of Shift_JIS: "ﾏｰ" is a character of UTF-8 by chance, and Shift_JIS reads
            // the file as plausibly as UTF-8 and windows-1252 would.
            {"Shift_JIS that holds a sequence of UTF-8 by chance",
             "<Targets><Family PartsGuid=\"\xcf\xb0 \xc3\xbd\xc4\"/></Targets>",
             {"line 1, column 32: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc4): \"\xcf\xb0 "
              "\xc3\xbd\xc4\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"Shift_JIS\"?> (\"\uff8f\uff70 \uff83\uff7d\uff84\")",
              {}}},
            // "ß…" of windows-1252 is a character of NKo in UTF-8, odder among Latin letters than
            // windows-1252 reads the whole file: no part of it is taken for UTF-8.
            {"windows-1252 that holds a sequence of UTF-8 by chance, in a file that names no encoding",
             "<Targets><Family PartsGuid=\"Stra\xdf\x85 Gr\xf6\xdf"
             "e\"/></Targets>",
             {"line 1, column 37: attribute PartsGuid of Family: a byte that is not UTF-8 (0xf6): \"Stra\xdf\x85 "
              "Gr\xf6\xdf"
              "e\"; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"windows-1252\"?> (\"Stra\u00df\u2026 Gr\u00f6\u00dfe\")",
              {}}},
            // The byte-order mark of UTF-8 is no character of the text: the first of UTF-8 is after it.
            {"UTF-8 with its mark, then a byte of windows-1252",
             "\xef\xbb\xbf<Targets><Family PartsGuid=\"Pr\u00e9fixe\"/>\n<Family "
             "PartsGuid=\"R\xe9sum\xe9_\"/></Targets>",
             {"line 2, column 21: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"R\xe9sum\xe9_\"" +
                  mixes + "line 1, column 31 (\"Pr\u00e9fixe\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding,
              {}}},
            // The mark alone has the file read as UTF-8, whatever its declaration names: an encoding
            // that reads the rest is named with the mark to go.
            {"windows-1252 after the mark of UTF-8, in a file that names no encoding",
             "\xef\xbb\xbf<Targets><Family PartsGuid=\"R\xe9sum\xe9_\"/></Targets>",
             {"line 1, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"R\xe9sum\xe9_\"" +
                  afterMark +
                  "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
                  "encoding=\"windows-1252\"?> (\"R\u00e9sum\u00e9_\")",
              {}}},
            {"windows-1252 after the mark of UTF-8, in a file that declares UTF-8",
             "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Targets><Family "
             "PartsGuid=\"R\xe9sum\xe9_\"/></Targets>",
             {"line 2, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"R\xe9sum\xe9_\"" +
                  afterMark +
                  "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
                  "encoding=\"windows-1252\"?> (\"R\u00e9sum\u00e9_\")",
              {}}},
            {"windows-1252 after the mark of UTF-8, in a file that declares windows-1252",
             "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<Targets><Family "
             "PartsGuid=\"R\xe9sum\xe9_\"/></Targets>",
             {"line 2, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"R\xe9sum\xe9_\"" +
                  afterMark +
                  "; the file reads whole as windows-1252 (\"R\u00e9sum\u00e9_\") or Shift_JIS (\"R\u99f8um\u9951\"): "
                  "if that is its encoding, its XML declaration names it (encoding=\"windows-1252\")",
              {}}},
        },
        LoadTargets);
    // A file that declares an encoding of a byte a character, which reads it whole, is read in it
    // and said so once, at its first run of UTF-8, as a file that reads whole as UTF-8 is.
    const std::string declared = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";
    ExpectSaid(
        {
            {"a byte of windows-1252, then UTF-8",
             declared +
                 "<Targets><Family PartsGuid=\"R\xe9sum\xe9_\"/>\n<Family PartsGuid=\"\u00c9t\u00e9\"/></Targets>",
             {"",
              {"f.xml, line 3, column 20: attribute PartsGuid of Family: the file declares windows-1252 and is read "
               "in it, as its XML declaration says, so this reads \"\u00c3\u2030t\u00c3\u00a9\"; but the file mixes "
               "two encodings, as a file edited in two editors may: this is in UTF-8, in which it reads "
               "\"\u00c9t\u00e9\", and bytes that no UTF-8 reads stand elsewhere, the first at line 2, column 30 "
               "(\"R\u00e9sum\u00e9_\")" +
               oneEncoding}}},
            // Written in windows-1252 throughout: a capital and a sign of it make a character of
            // UTF-8 by chance ("É»" is "ɻ", "É" and a no-break space "ɠ"), a letter of another block
            // beside Latin-1's, no more plausible than as declared; a comment that quotes "Ã©" beside
            // the "é" it stands for is a piece of one encoding.
            {"windows-1252 with French quotation marks around capitals",
             fetest::Encoded(declared + "<Targets><Family PartsGuid=\"R\u00e9sum\u00e9_\"/>\n<Family "
                                        "PartsGuid=\"\u00abCAF\u00c9\u00bb\"/></Targets>",
                             "windows-1252"),
             {}},
            {"windows-1252 with a no-break space before a colon",
             fetest::Encoded(declared + "<Targets><Family PartsGuid=\"R\u00e9sum\u00e9_\"/>\n<Family "
                                        "PartsGuid=\"R\u00c9SUM\u00c9\u00a0:\"/>\n<Family "
                                        "PartsGuid=\"CAF\u00c9\u00a0:\"/></Targets>",
                             "windows-1252"),
             {}},
            {"windows-1252 with a comment that quotes what UTF-8 read in it shows",
             fetest::Encoded(declared + "<Targets>\n<!-- \u00e9 of UTF-8 shows as \u00c3\u00a9 -->\n<Family "
                                        "PartsGuid=\"R\u00e9sum\u00e9_\"/></Targets>",
                             "windows-1252"),
             {}},
            // A comment whose runs each read as UTF-8 is still one piece of windows-1252, and each
            // value after it a piece of its own: written in windows-1252 they are told nothing, in
            // UTF-8 they are told so.
            {"windows-1252 with a long comment of no-break spaces before colons",
             fetest::Encoded(declared + "<Targets>\n<!-- " + Repeated("R\u00c9SUM\u00c9\u00a0: ", 50) +
                                 "-->\n<Family PartsGuid=\"CAF\u00c9\u00a0:\"/></Targets>",
                             "windows-1252"),
             {}},
            {"a comment of windows-1252, then capitals and no-break spaces of UTF-8",
             declared + "<Targets>\n<!-- " + Repeated("R\xc9SUM\xc9\xa0: ", 2) + "-->\n" +
                 Repeated("<Family PartsGuid=\"CAF\u00c9\u00a0:\"/>", 3) + "</Targets>",
             {"",
              {"f.xml, line 4, column 23: attribute PartsGuid of Family: the file declares windows-1252 and is read "
               "in it, as its XML declaration says, so this reads \"CAF\u00c3\u2030\u00c2\u00a0:\"; but the file "
               "mixes two encodings, as a file edited in two editors may: this is in UTF-8, in which it reads "
               "\"CAF\u00c9\u00a0:\", and bytes that no UTF-8 reads stand elsewhere, the first at line 3, column 7 "
               "(\"R\u00c9SUM\u00c9\u00a0:\")" +
               oneEncoding}}},
            // Beside them, the same written in UTF-8 in a file of windows-1252 is told so.
            {"a capital and a no-break space of UTF-8, then a byte of windows-1252",
             declared +
                 "<Targets><Family PartsGuid=\"R\xe9sum\xe9_\"/>\n<Family PartsGuid=\"CAF\u00c9\u00a0:\"/></Targets>",
             {"",
              {"f.xml, line 3, column 23: attribute PartsGuid of Family: the file declares windows-1252 and is read "
               "in it, as its XML declaration says, so this reads \"CAF\u00c3\u2030\u00c2\u00a0:\"; but the file "
               "mixes two encodings, as a file edited in two editors may: this is in UTF-8, in which it reads "
               "\"CAF\u00c9\u00a0:\", and bytes that no UTF-8 reads stand elsewhere, the first at line 2, column 30 "
               "(\"R\u00e9sum\u00e9_\")" +
               oneEncoding}}},
            // A control that the encoding declared reads in the part of UTF-8 ("Ą" is 0xc4 0x84) is
            // told no encoding to declare: none reads both parts as written, as the notice of the
            // mix says.
            {"a letter of UTF-8 that ISO-8859-1 reads with a control, beside a byte of windows-1252",
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Targets><Family PartsGuid=\"R\xe9sum\xe9_\"/>\n<Family "
             "PartsGuid=\"Pompa \u0104\"/></Targets>",
             {"",
              {"f.xml, line 3, column 26: attribute PartsGuid of Family: the file declares ISO-8859-1 and is read in "
               "it, as its XML declaration says, so this reads \"Pompa \u00c4\u0084\"; but the file mixes two "
               "encodings, as a file edited in two editors may: this is in UTF-8, in which it reads \"Pompa "
               "\u0104\", and bytes that no UTF-8 reads stand elsewhere, the first at line 2, column 30 "
               "(\"R\u00e9sum\u00e9_\")" +
                   oneEncoding,
               "f.xml, line 3, column 9: attribute PartsGuid of Family: \"Pompa \u00c4\u0084\" ends in U+0084, a "
               "control character, which a target holds only where its bytes are of another encoding than the file "
               "declares: it is taken as written"}}},
            // The schwa is a letter of the languages that write it ("ən"), in UTF-8 beside a byte of
            // windows-1252.
            {"a schwa of UTF-8 after a byte of windows-1252",
             declared + "<Targets><Family PartsGuid=\"caf\xe9\"/>\n<Family PartsGuid=\"\u0259n\"/></Targets>",
             {"",
              {"f.xml, line 3, column 20: attribute PartsGuid of Family: the file declares windows-1252 and is read "
               "in it, as its XML declaration says, so this reads \"\u00c9\u2122n\"; but the file mixes two "
               "encodings, as a file edited in two editors may: this is in UTF-8, in which it reads \"\u0259n\", and "
               "bytes that no UTF-8 reads stand elsewhere, the first at line 2, column 32 (\"caf\u00e9\")" +
               oneEncoding}}},
            // "ß…" is a character of UTF-8 by chance, one of NKo, which reads no less odd among Latin
            // letters.
            {"windows-1252 that holds a sequence of UTF-8 by chance",
             declared + "<Targets><Family PartsGuid=\"Stra\xdf\x85 Gr\xf6\xdf" + "e\"/></Targets>",
             {}},
            // "ﾃｨ" of Shift_JIS is "è" in UTF-8 by chance, no odder than ISO-8859-1 reads the file,
            // but beside the rest of the file so read no text that someone wrote.
            {"Shift_JIS declared ISO-8859-1 that holds a sequence of UTF-8 by chance",
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Targets><!-- \x83|\x83\x93\x83v -->\n<Family "
             "PartsGuid=\"\xc3\xa8\"/></Targets>",
             {}},
        },
        LoadTargets);
    // Wherever the run of UTF-8 stands among the bytes after the first that no UTF-8 reads, which
    // are looked at sixteen at a time for two past ASCII side by side: at each place of two such
    // steps.
    for (size_t before = 0; before < 32; ++before) {
        SCOPED_TRACE(std::to_string(before) + " letters before it");
        const std::string as(before, 'a');
        ExpectSaid({{"a run of UTF-8 at each place of sixteen bytes",
                     declared + "<Targets><Family PartsGuid=\"R\xe9sum\xe9_\"/>\n<Family PartsGuid=\"" + as +
                         "\u00e9\"/></Targets>",
                     {"",
                      {"f.xml, line 3, column " + std::to_string(20 + before) +
                       ": attribute PartsGuid of Family: the file declares windows-1252 and is read in it, as its XML "
                       "declaration says, so this reads \"" +
                       as +
                       "\u00c3\u00a9\"; but the file mixes two encodings, as a file edited in two editors may: "
                       "this is in UTF-8, in which it reads \"" +
                       as +
                       "\u00e9\", and bytes that no UTF-8 reads stand elsewhere, the first at line 2, column 30 "
                       "(\"R\u00e9sum\u00e9_\")" +
                       oneEncoding}}}},
                   LoadTargets);
    }
}

// A character of the file's own encoding whose bytes UTF-8 reads by chance as one letter of
// another script among text that the encoding reads whole ("一" of GB18030 is "һ", "警" of Big5
// "ĵ") or as a mark ("Мё" of windows-1251 is "̸") is no sign of a second encoding: each file is
// told what the same file with a character that UTF-8 does not read is told. Beside them, a line of
// UTF-8 beside one of GB18030 or of windows-1251 stays told a mix.
TEST(WhatTheFilesSay, ACharacterThatUtf8ReadsByChanceIsNoSignOfASecondEncoding) {
    auto two = [](const std::string& first, const std::string& second) {
        return "<Targets>\n<Family PartsGuid=\"" + first + "\"/>\n<Family PartsGuid=\"" + second + "\"/></Targets>";
    };
    const std::string chinese = fetest::Encoded("\u6d88\u9632\u914d\u7535\u7bb1", "GB18030"),
                      traditional = fetest::Encoded("\u6d88\u9632\u914d\u96fb\u7bb1", "BIG5"),
                      russian = fetest::Encoded("\u041d\u0430\u0441\u043e\u0441", "WINDOWS-1251");
    const std::string refused = "line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 ";
    const std::string gb18030 = refused +
                                "(0xcf): \"\xcf\xfb\xb7\xc0\xc5\xe4\xb5\xe7\xcf\xe4\"; a file in another encoding names "
                                "it in its XML declaration, such as <?xml version=\"1.0\" encoding=\"GB18030\"?> "
                                "(\"\u6d88\u9632\u914d\u7535\u7bb1\") or encoding=\"Big5\" "
                                "(\"\u79cf\u6ec5\u995c\u8407\u770a\") (the file reads whole in each, none clearly more "
                                "plausibly)";
    const std::string big5 = refused +
                             "(0xae): \"\xae\xf8\xa8\xbe\xb0t\xb9q\xbd" "c\"; a file in another encoding names it in its "
                             "XML declaration, such as <?xml version=\"1.0\" encoding=\"Big5\"?> "
                             "(\"\u6d88\u9632\u914d\u96fb\u7bb1\")";
    const std::string windows1251 = refused +
                                    "(0xcd): \"\xcd\xe0\xf1\xee\xf1\"; a file in another encoding names it in its XML "
                                    "declaration, such as <?xml version=\"1.0\" encoding=\"windows-1251\"?> "
                                    "(\"\u041d\u0430\u0441\u043e\u0441\")";
    auto mixes = [&](const std::string& fault, const std::string& word) {
        return refused + fault +
               "; the file mixes two encodings, as a file edited in two editors may: characters of UTF-8 of more than "
               "one byte, the first at line 3, column 20 (\"" +
               word +
               "\"), and bytes that no UTF-8 reads, the first here; no declaration reads both as written: save the "
               "file whole in one encoding, and name that one in its XML declaration (a file in UTF-8 may name none)";
    };
    ExpectSaid(
        {
            {"GB18030 whose one attribute UTF-8 reads as a Cyrillic letter",
             two(chinese, fetest::Encoded("\u4e00", "GB18030")),
             {gb18030, {}}},
            {"the same as the text of an element",
             "<Targets>\n<Family PartsGuid=\"" + chinese + "\"/>\n" + fetest::Encoded("\u4e00", "GB18030") +
                 "</Targets>",
             {gb18030, {}}},
            {"GB18030 whose one attribute UTF-8 does not read", two(chinese, fetest::Encoded("\u4e2d", "GB18030")),
             {gb18030, {}}},
            // Hanzi of GB2312 whose bytes UTF-8 reads as ideographs ("\u6d52\u9881\u6d6e" as "\u4c30\u4e21")
            // read as plausibly in GB18030: no sign of UTF-8 either; where GB18030 reads those of UTF-8
            // as characters outside GB2312 ("\u4e2d\u6587" as "\u6d93\u6783"), the line is UTF-8.
            {"GB18030 whose one attribute UTF-8 reads as ideographs",
             two(chinese, fetest::Encoded("\u6d52\u9881\u6d6e", "GB18030")),
             {gb18030, {}}},
            {"a line of GB18030 beside one of UTF-8 in ideographs", two(chinese, "\u4e2d\u6587"),
             {mixes("(0xcf): \"\xcf\xfb\xb7\xc0\xc5\xe4\xb5\xe7\xcf\xe4\"", "\u4e2d\u6587"), {}}},
            {"Big5 whose one attribute UTF-8 reads as a Latin letter", two(traditional, fetest::Encoded("\u8b66", "BIG5")),
             {big5, {}}},
            {"Big5 whose one attribute UTF-8 does not read", two(traditional, fetest::Encoded("\u4e2d", "BIG5")),
             {big5, {}}},
            {"windows-1251 whose one attribute UTF-8 reads as a mark",
             two(russian, fetest::Encoded("\u041c\u0451", "WINDOWS-1251")),
             {windows1251, {}}},
            {"windows-1251 whose one attribute UTF-8 does not read",
             two(russian, fetest::Encoded("\u041f\u044b", "WINDOWS-1251")),
             {windows1251, {}}},
            {"a line of GB18030 beside one of UTF-8 in Cyrillic", two(chinese, "\u041d\u0430\u0441\u043e\u0441_"),
             {mixes("(0xcf): \"\xcf\xfb\xb7\xc0\xc5\xe4\xb5\xe7\xcf\xe4\"", "\u041d\u0430\u0441\u043e\u0441_"), {}}},
            {"a line of windows-1251 beside one of UTF-8 in Cyrillic", two(russian, "\u041d\u0430\u0441\u043e\u0441_"),
             {mixes("(0xcd): \"\xcd\xe0\xf1\xee\xf1\"", "\u041d\u0430\u0441\u043e\u0441_"), {}}},
            // windows-1251 reads that line as plausibly ("\u0420\u201d\u0420\u0455\u0420\u0458"), but its
            // characters of UTF-8 are letters of the script that it reads: a mix.
            {"a line of windows-1251 beside one of UTF-8 that windows-1251 reads as plausibly",
             two(russian, "\u0414\u043e\u043c"),
             {mixes("(0xcd): \"\xcd\xe0\xf1\xee\xf1\"", "\u0414\u043e\u043c"), {}}},
        },
        LoadTargets);
}

// A value that mixes UTF-8 with another encoding within itself, as one edited in two editors, is
// offered no declaration whose reading garbles its characters of UTF-8 ("Débit_d\xe9bit_" reads
// "DĂŠbit_débit_" in ISO-8859-2, "DÃ©bit_débit_" in windows-1252; "ポンプ\x8e\xba_" of UTF-8 and
// Shift_JIS reads "гѓќгѓігѓ—Ћє_" in windows-1251): where the counts tell the mix, it is told with
// both places, as across values, else that the value holds both, and none is named. Beside them,
// the same values in one encoding, and values of one encoding that hold a character of UTF-8 by
// chance, keep the encoding they are told.
TEST(WhatTheFilesSay, AValueThatMixesTwoEncodingsWithinItselfIsOfferedNoDeclarationThatGarblesIt) {
    auto file = [](bool declared, const std::string& guid) {
        return std::string(declared ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "") +
               "<Targets><Family PartsGuid=\"" + guid + "\"/></Targets>";
    };
    auto holds = [](int line, int fault, int utf8, const std::string& read, const std::string& word) {
        const std::string at = "line " + std::to_string(line) + ", column ";
        return at + std::to_string(fault) + ": attribute PartsGuid of Family: a byte that is not UTF-8 " + read +
               "; a text holds characters of UTF-8 of more than one byte, the first at " + at + std::to_string(utf8) +
               " (\"" + word +
               "\"), beside bytes that no UTF-8 reads, the first here, as a text edited in two editors may: each "
               "encoding that reads the file whole would read those characters as others, and none is named to "
               "declare; save the file whole in one encoding, and name that one in its XML declaration (a file in "
               "UTF-8 may name none)";
    };
    const std::string debit = "D\xc3\xa9" "bit_d\xe9" "bit_", pump = "\xe3\x83\x9d\xe3\x83\xb3\xe3\x83\x97\x8e\xba_";
    const std::string cyrillic = "\u0414\u043e\u043c_\xc4\xee\xec";
    const std::string pumpTower = "\u6c34\u6cf5" + fetest::Encoded("\u51b7\u537b\u6c34\u5854", "CP936");
    ExpectSaid(
        {
            {"UTF-8, then windows-1252, in one value, declared UTF-8", file(true, debit),
             {holds(2, 36, 30, "(0xe9): \"" + debit + "\"", debit), {}}},
            {"UTF-8, then windows-1252, in one value, in a file that names no encoding", file(false, debit),
             {holds(1, 36, 30, "(0xe9): \"" + debit + "\"", debit), {}}},
            // A file cut short inside such a text: its words are looked for no further than the file.
            {"UTF-8, then windows-1252, in a text that the file ends in", "<Targets>" + debit,
             {"line 1, column 17: element Targets: a byte that is not UTF-8 (0xe9): \"" + debit +
                  "\"; a text holds characters of UTF-8 of more than one byte, the first at line 1, column 11 (\"" +
                  debit +
                  "\"), beside bytes that no UTF-8 reads, the first here, as a text edited in two editors may: each "
                  "encoding that reads the file whole would read those characters as others, and none is named to "
                  "declare; save the file whole in one encoding, and name that one in its XML declaration (a file in "
                  "UTF-8 may name none)",
              {}}},
            {"UTF-8, then windows-1252, in two words of one value", file(true, "D\xc3\xa9" "bit d\xe9" "bit"),
             {holds(2, 36, 30, "(0xe9): \"D\xc3\xa9" "bit d\xe9" "bit\"", "D\xc3\xa9" "bit"), {}}},
            {"kana of UTF-8, then a kanji of Shift_JIS, in one value, declared UTF-8", file(true, pump),
             {holds(2, 32, 29, "(0x8e): \"" + pump + "\"", pump), {}}},
            {"kana of UTF-8, then a kanji of Shift_JIS, in a file that names no encoding", file(false, pump),
             {holds(1, 32, 29, "(0x8e): \"" + pump + "\"", pump), {}}},
            // Hanzi of UTF-8, then traditional ones of GBK: GB18030 reads the first as common hanzi
            // ("\u59d8\u5b58\u8f66" of "\u6c34\u6cf5"), but its hanzi are weighed by how commonly
            // Chinese writes them only in a file that declares GB2312 or GBK; in one that declares UTF-8
            // its characters outside GB2312 count, and it garbles them.
            {"hanzi of UTF-8, then of GBK, in one value, declared UTF-8", file(true, pumpTower),
             {"line 2, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc0): \"" + pumpTower +
                  "\"; the file mixes two encodings, as a file edited in two editors may: characters of UTF-8 of "
                  "more than one byte, the first at line 2, column 29 (\"" +
                  pumpTower +
                  "\"), and bytes that no UTF-8 reads, the first here; no declaration reads both as written: save "
                  "the file whole in one encoding, and name that one in its XML declaration (a file in UTF-8 may "
                  "name none)",
              {}}},
            // The least odd readings of the rest tie ("\u0414\u043e\u043c_\u00c4\u00ee\u011b" of windows-1250,
            // "\u0414\u043e\u043c_\u0414\u043e\u043c" of windows-1251): one of them reads the characters
            // of UTF-8 as letters of the scripts of the rest, and windows-1251, which reads them
            // "\u0420\u201d\u0420\u0455\u0420\u0458", garbles them.
            {"Cyrillic of UTF-8, then of windows-1251, in one value, in a file that names no encoding",
             file(false, cyrillic), {holds(1, 33, 29, "(0xc4): \"" + cyrillic + "\"", cyrillic), {}}},
            // A comment of windows-1252 that quotes "Ã©" beside the "é" it stands for reads as such a
            // value: the counts cannot tell the two apart.
            {"a comment of windows-1252 that quotes what UTF-8 read in it shows, in a file that names no encoding",
             "<Targets>\n<!-- \xe9 of UTF-8 shows as \xc3\xa9 -->\n<Family PartsGuid=\"R\xe9sum\xe9_\"/></Targets>",
             {"line 2, column 6: a byte that is not UTF-8 (0xe9); a text holds characters of UTF-8 of more than one "
              "byte, the first at line 2, column 26 (\"\xc3\xa9\"), beside bytes that no UTF-8 reads, the first here, "
              "as a text edited in two editors may: each encoding that reads the file whole would read those "
              "characters as others, and none is named to declare; save the file whole in one encoding, and name "
              "that one in its XML declaration (a file in UTF-8 may name none)",
              {}}},
            // The same values in one encoding.
            {"windows-1252 in one value, declared UTF-8", file(true, "D\xe9" "bit_d\xe9" "bit_"),
             {"line 2, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"D\xe9" "bit_d\xe9"
              "bit_\"; the file reads whole as windows-1252 (\"D\u00e9bit_d\u00e9bit_\") or Shift_JIS "
              "(\"D\u9955it_d\u9955it_\"): if that is its encoding, its XML declaration names it "
              "(encoding=\"windows-1252\")",
              {}}},
            {"Shift_JIS in one value, in a file that names no encoding",
             file(false, fetest::Encoded("\u30dd\u30f3\u30d7\u5ba4_", "SHIFT_JIS")),
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x83): \"\x83|\x83\x93\x83"
              "v\x8e\xba_\"; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"Shift_JIS\"?> (\"\u30dd\u30f3\u30d7\u5ba4_\")",
              {}}},
            // A character of UTF-8 by chance: a mark among the letters of windows-1251 ("Мёд" reads
            // "̸\xe4"), the "ϰ" and "ý" of Shift_JIS's half-width "ﾏｰ ﾃｽ", which the others read no better.
            {"windows-1251 whose bytes hold a mark of UTF-8 by chance, in a file that names no encoding",
             file(false, fetest::Encoded("\u041c\u0451\u0434", "WINDOWS-1251")),
             {"line 1, column 30: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe4): \"\xcc\xb8\xe4\"; a "
              "file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
              "encoding=\"windows-1251\"?> (\"\u041c\u0451\u0434\") or encoding=\"ISO-8859-15\" "
              "(\"\u00cc\u017e\u00e4\") (the file reads whole in each, none clearly more plausibly)",
              {}}},
            {"Shift_JIS whose bytes hold characters of UTF-8 by chance, declared UTF-8",
             file(true, "\xcf\xb0 \xc3\xbd\xc4"),
             {"line 2, column 32: attribute PartsGuid of Family: a byte that is not UTF-8 (0xc4): \"\xcf\xb0 "
              "\xc3\xbd\xc4\"; the file reads whole as Shift_JIS (\"\uff8f\uff70 \uff83\uff7d\uff84\") or windows-1252 "
              "(\"\u00cf\u00b0 \u00c3\u00bd\u00c4\"): if that is its encoding, its XML declaration names it "
              "(encoding=\"Shift_JIS\")",
              {}}},
        },
        LoadTargets);
}

// Ideographs and Hangul of two bytes each, in a file that names no encoding: EUC-JP reads the
// bytes of Korean and of Chinese as kanji with nothing odd in them ("左壱辞_竺搾", "烏御慕_譜姥"), so
// that a declaration of it alone would garble them; the encodings that read the file otherwise as
// plausibly are named together. Beside them, the file whose reading in one of them is told apart
// keeps its encoding: kana, which neither Chinese nor Korean is written in, a name too short for
// the counts to tell, and the bytes of Shift_JIS and Big5, which the others do not read as text.
TEST(WhatTheFilesSay, AFileOfIdeographsOrHangul) {
    struct Case {
        const char* name;
        const char* encoding;
        std::string first, second;  // the values of two targets
        const char* byte;           // the first byte that is not UTF-8
        std::string said;           // after the value
    };
    const std::string such =
        "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
        "encoding=";
    const std::string none = " (the file reads whole in each, none clearly more plausibly)";
    for (const Case& c : std::vector<Case>{
             {"Korean in EUC-KR", "EUC-KR", "\ubcf4\uace0\uc11c_\uc124\ube44.rvt", "\uc124\ube44_", "0xba",
              such +
                  "\"EUC-JP\"?> (\"\u5de6\u58f1\u8f9e_\u7afa\u643e.rvt\") or encoding=\"GB18030\" "
                  "(\"\u710a\u7eca\u8f91_\u6c72\u539a.rvt\"), encoding=\"EUC-KR\" "
                  "(\"\ubcf4\uace0\uc11c_\uc124\ube44.rvt\") or encoding=\"Big5\" "
                  "(\"\u723e\u5805\u61ae_\u64b2\u7da0.rvt\")" +
                  none},
             {"Chinese of GB2312 in GB18030", "GB18030", "\u62a5\u544a\u4e66_\u8bbe\u5907.rvt", "\u8bbe\u5907_", "0xb1",
              such +
                  "\"EUC-JP\"?> (\"\u70cf\u5fa1\u6155_\u8b5c\u59e5.rvt\") or encoding=\"GB18030\" "
                  "(\"\u62a5\u544a\u4e66_\u8bbe\u5907.rvt\") or encoding=\"Big5\" "
                  "(\"\u60c6\u8c62\u628e_\u6262\u6398.rvt\")" +
                  none},
             // The same shape in EUC-JP reads in GB18030 as plausibly: neither is a guess.
             {"Japanese of kanji alone in EUC-JP", "EUC-JP", "\u5831\u544a\u66f8_\u8a2d\u5099.rvt", "\u8a2d\u5099_",
              "0xca",
              such +
                  "\"EUC-JP\"?> (\"\u5831\u544a\u66f8_\u8a2d\u5099.rvt\") or encoding=\"GB18030\" "
                  "(\"\u9f20\u6842\u4eca_\u808b\u6d12.rvt\")" +
                  none},
             {"Japanese with kana in EUC-JP", "EUC-JP", "\u30dd\u30f3\u30d7\u5ba4_\u9001\u98a8\u6a5f.rvt",
              "\u8a2d\u5099_", "0xa5", such + "\"EUC-JP\"?> (\"\u30dd\u30f3\u30d7\u5ba4_\u9001\u98a8\u6a5f.rvt\")"},
             {"two kanji in EUC-JP", "EUC-JP", "\u901a\u5e33", "A", "0xc4", such + "\"EUC-JP\"?> (\"\u901a\u5e33\")"},
             // A kana among kanji is Japanese: EUC-KR and Big5, which read the bytes too, garble them.
             {"kanji and a hiragana in EUC-JP", "EUC-JP", "\u6771\u4eac\u5927\u962a\u306e", "A", "0xc5",
              such + "\"EUC-JP\"?> (\"\u6771\u4eac\u5927\u962a\u306e\")"},
             // Three kanji are too few for the counts to tell, as two are.
             {"three kanji in EUC-JP", "EUC-JP", "\u6771\u4eac\u90fd", "A", "0xc5",
              such + "\"EUC-JP\"?> (\"\u6771\u4eac\u90fd\")"},
             // The katakana middle dot is no kana to the counts: EUC-JP reads Korean's ellipsis as it
             // ("\u2026" of EUC-KR is "\u30fb" in EUC-JP), and each file is told the three.
             {"kanji beside the katakana middle dot in EUC-JP", "EUC-JP", "\u6771\u4eac\u30fb\u5927\u962a", "A", "0xc5",
              such +
                  "\"EUC-JP\"?> (\"\u6771\u4eac\u30fb\u5927\u962a\") or encoding=\"EUC-KR\" "
                  "(\"\ud1ba\ub538\u2026\ucb79\ubdf4\") or encoding=\"Big5\" (\"\u9c57\u8a41\u2019\u91d0\u7b8f\")" +
                  none},
             {"Hangul beside an ellipsis in EUC-KR", "EUC-KR", "\ubcf4\uace0\uc11c\u2026\uc124\ube44", "A", "0xba",
              such +
                  "\"EUC-JP\"?> (\"\u5de6\u58f1\u8f9e\u30fb\u7afa\u643e\") or encoding=\"EUC-KR\" "
                  "(\"\ubcf4\uace0\uc11c\u2026\uc124\ube44\") or encoding=\"Big5\" "
                  "(\"\u723e\u5805\u61ae\u2019\u64b2\u7da0\")" +
                  none},
             // So few tell the counts nothing: three Hangul, or three hanzi of GB2312, are told EUC-JP
             // too, which would garble them.
             {"three Hangul in EUC-KR", "EUC-KR", "\ubcf4\uace0\uc11c", "A", "0xba",
              such + "\"EUC-JP\"?> (\"\u5de6\u58f1\u8f9e\")"},
             {"three hanzi in GB18030", "GB18030", "\u62a5\u544a\u4e66", "A", "0xb1",
              such + "\"EUC-JP\"?> (\"\u70cf\u5fa1\u6155\")"},
             // Shift_JIS reads them too where the byte after them makes a character of their last: it
             // comes first, and garbles them as EUC-JP does.
             {"three hanzi before an underscore in GB18030", "GB18030", "\u62a5\u544a\u4e66_", "A", "0xb1",
              such +
                  "\"Shift_JIS\"?> (\"\uff71\uff68\uff78\u8cc1\u9951\") or encoding=\"EUC-JP\" "
                  "(\"\u70cf\u5fa1\u6155_\")" +
                  none},
             // Kana, and Greek or Cyrillic, are Japanese as no Chinese or Korean text reads: whatever
             // the kanji beside them, and though Big5 or EUC-KR reads the bytes in ideographs.
             {"kana beside four kanji and more in EUC-JP", "EUC-JP",
              "\u51b7\u5374\u5854\u30dd\u30f3\u30d7_\u9001\u98a8\u6a5f.rvt", "\u8a2d\u5099_", "0xce",
              such + "\"EUC-JP\"?> (\"\u51b7\u5374\u5854\u30dd\u30f3\u30d7_\u9001\u98a8\u6a5f.rvt\")"},
             {"hiragana alone in EUC-JP", "EUC-JP", "\u3072\u3089\u304c\u306a\u306e\u306a\u307e\u3048", "A", "0xa4",
              such + "\"EUC-JP\"?> (\"\u3072\u3089\u304c\u306a\u306e\u306a\u307e\u3048\")"},
             {"katakana and a kanji in EUC-JP", "EUC-JP", "\u30c0\u30af\u30c8\u7528\u30d5\u30a1\u30f3.rvt", "A", "0xa5",
              such + "\"EUC-JP\"?> (\"\u30c0\u30af\u30c8\u7528\u30d5\u30a1\u30f3.rvt\")"},
             {"Cyrillic in EUC-JP", "EUC-JP", "\u041d\u0410\u0421\u041e\u0421_\u041d-1", "A", "0xa7",
              such + "\"EUC-JP\"?> (\"\u041d\u0410\u0421\u041e\u0421_\u041d-1\")"},
             // Four of them are enough for the counts to tell.
             {"four Hangul in EUC-KR", "EUC-KR", "\uacf5\uc870\uc124\ube44", "A", "0xb0",
              such +
                  "\"EUC-JP\"?> (\"\u56e0\u7e55\u7afa\u643e\") or encoding=\"GB18030\" (\"\u508d\u70bc\u6c72\u539a\"), "
                  "encoding=\"EUC-KR\" (\"\uacf5\uc870\uc124\ube44\") or encoding=\"Big5\" "
                  "(\"\u5962\u893b\u64b2\u7da0\")" +
                  none},
             {"Japanese of kanji alone in Shift_JIS", "SHIFT_JIS", "\u5831\u544a\u66f8_\u8a2d\u5099.rvt",
              "\u8a2d\u5099_", "0x95", such + "\"Shift_JIS\"?> (\"\u5831\u544a\u66f8_\u8a2d\u5099.rvt\")"},
             {"Chinese in Big5", "BIG5", "\u5927\u578b\u51b7\u537b\u6c34\u5854_\u4e00\u865f\u6a5f.rvt", "\u8a2d\u5099_",
              "0xa4", such + "\"Big5\"?> (\"\u5927\u578b\u51b7\u537b\u6c34\u5854_\u4e00\u865f\u6a5f.rvt\")"},
         }) {
        const std::string xml = fetest::Encoded(
            "<Targets>\n<Family PartsGuid=\"" + c.first + "\"/>\n<Family PartsGuid=\"" + c.second + "\"/></Targets>",
            c.encoding);
        ExpectSaid({{c.name,
                     xml,
                     {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (" +
                          std::string(c.byte) + "): \"" + fetest::Encoded(c.first, c.encoding) + "\"" + c.said,
                      {}}}},
                   LoadTargets);
    }
    // Declared UTF-8, the same bytes are told the encodings that read them whole alike.
    ExpectSaid({{"Korean in EUC-KR, declared UTF-8",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Targets><Family PartsGuid=\"" +
                     fetest::Encoded("\ubcf4\uace0\uc11c_\uc124\ube44.rvt", "EUC-KR") + "\"/></Targets>",
                 {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0xba): \"" +
                      fetest::Encoded("\ubcf4\uace0\uc11c_\uc124\ube44.rvt", "EUC-KR") +
                      "\"; the file reads whole as EUC-JP (\"\u5de6\u58f1\u8f9e_\u7afa\u643e.rvt\"), GB18030 "
                      "(\"\u710a\u7eca\u8f91_\u6c72\u539a.rvt\"), EUC-KR (\"\ubcf4\uace0\uc11c_\uc124\ube44.rvt\"), "
                      "Big5 (\"\u723e\u5805\u61ae_\u64b2\u7da0.rvt\") or windows-1252 "
                      "(\"\u00ba\u00b8\u00b0\u00ed\u00bc\u00ad_\u00bc\u00b3\u00ba\u00f1.rvt\"), and as EUC-JP not "
                      "clearly more plausibly than as GB18030, EUC-KR or Big5: if one of them is its encoding, its XML "
                      "declaration names it (encoding=\"EUC-JP\", encoding=\"GB18030\", encoding=\"EUC-KR\" or "
                      "encoding=\"Big5\")",
                  {}}}},
               LoadTargets);
}

// The reading of a file that its declaration reads whole, against the common encodings: another
// is told only where it reads the file clearly more plausibly, less than half as odd, or where
// the file declares an encoding of a byte a character and reads whole as UTF-8 with characters of
// more bytes.
TEST(FarMorePlausible, OnlyWhereAnotherReadsClearlyBest) {
    auto mapping = [](const std::string& encoding, const std::string& part) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding +
               "\"?>\n<Root><PartsMappings><BunruiGroup Name=\"G\"><Part Name=\"" + part +
               "\"/></BunruiGroup></PartsMappings></Root>";
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string misread;  // "declared -> reads as"; empty for none
    };
    for (const Case& c : std::vector<Case>{
             {"Japanese saved as UTF-8, declared Shift_JIS", mapping("Shift_JIS", "\u30dd\u30f3\u30d7\u5ba4"),
              "Shift_JIS -> UTF-8"},
             {"French saved as UTF-8, declared windows-1252", mapping("windows-1252", "caf\u00e9"),
              "windows-1252 -> UTF-8"},
             // So is a letter alone, whose reading "Ã©" no rule counts as odd: UTF-8 reads it whole.
             {"a letter alone saved as UTF-8, declared windows-1252", mapping("windows-1252", "\u00e9"),
              "windows-1252 -> UTF-8"},
             // The controls of the C1 range that Shift_JIS read in ISO-8859-1 gives are odd.
             {"Shift_JIS declared ISO-8859-1", mapping("ISO-8859-1", "\x83\x5f\x83\x4e\x83\x67"),
              "ISO-8859-1 -> Shift_JIS"},
             // U+0080 too: "劇場A", whose Latin letter beside a kanji is odd in Shift_JIS, reads in
             // ISO-8859-1 with three, U+008C U+0080 U+008F.
             {"Shift_JIS declared ISO-8859-1, a byte 0x80 among them",
              mapping("ISO-8859-1", "\x8c\x80\x8f\xea"
                                    "A"),
              "ISO-8859-1 -> Shift_JIS"},
             // So are half-width kana between middle dots, as EUC-JP reads in Shift_JIS ("･ﾀ･ｯ･ﾈ").
             {"EUC-JP declared Shift_JIS", mapping("Shift_JIS", "\xa5\xc0\xa5\xaf\xa5\xc8"), "Shift_JIS -> EUC-JP"},
             // Shift_JIS half as odd as windows-1252 ("ŽºAŽº"): not clearly more plausible.
             {"a reading half as odd",
              mapping("windows-1252", "\x8e\xba"
                                      "A\x8e\xba"),
              ""},
             {"written as declared", mapping("windows-1252", "caf\xe9"), ""},
             {"ASCII alone", mapping("windows-1252", "Pump_1"), ""},
             // An encoding of more bytes a character, weighed: UTF-8 of hanzi that GBK reads as more
             // of them, rare ones; GBK itself; UTF-8 by another name, which reads it as UTF-8 does.
             {"Chinese saved as UTF-8, declared GBK", mapping("GBK", "\u51b7\u5374\u5854_"), "GBK -> UTF-8"},
             {"Chinese of GBK, declared GBK", mapping("GBK", fetest::Encoded("\u98ce\u673a\u76d8\u7ba1", "GBK")), ""},
             {"declared UTF-8 by another name", mapping("ISO-IR-193", "\u98ce\u673a\u76d8\u7ba1"), ""},
             {"declared UTF-8", mapping("UTF-8", "caf\u00e9"), ""},
             {"no declaration", "<Root><PartsMappings/></Root>", ""},
         }) {
        const std::optional<frontends::Misread> misread = frontends::FarMorePlausible(c.bytes);
        EXPECT_EQ(misread ? misread->declared + " -> " + misread->readsAs : "", c.misread) << c.name;
    }
}

// The converters are kept from one reading to the next, each lent to one reader at a time: readers
// on several threads at once each read their own text, in an encoding that keeps a state from
// byte to byte (ISO-2022-JP) as in one that does not.
TEST(ReadAs, ReadersOnSeveralThreadsAtOnce) {
    const std::vector<std::string> texts = {"\u9001\u98a8\u6a5f", "\u30dd\u30f3\u30d7\u5ba4", "\u5831\u544a\u66f8",
                                            "\u51b7\u5374\u5854 A-1"};
    std::vector<std::string> wrong(texts.size());
    std::vector<testkit::JoinedThread> readers;
    for (size_t t = 0; t < texts.size(); ++t)
        readers.emplace_back([&, t] {
            for (int k = 0; k < 300 && wrong[t].empty(); ++k)
                for (const char* encoding : {"ISO-2022-JP", "EUC-JP"})
                    if (frontends::ReadAs(texts[t], encoding, encoding) != texts[t]) wrong[t] = encoding;
        });
    for (testkit::JoinedThread& reader : readers) reader.Join();
    for (size_t t = 0; t < texts.size(); ++t) EXPECT_EQ(wrong[t], "") << texts[t];
}

// Each converter is lent again in its first state, whatever its last reader left it in: a text
// that an encoding keeping a state cannot hold all of stops midway, shifted (ISO-2022-JP after
// "ポ", before "€"), and the next text's first characters would be written without their shift.
// Each spelling of Shift_JIS is written as Windows saves it from its first reading on.
TEST(ReadAs, EachReadingStartsAfreshInTheEncodingNamed) {
    struct Case {
        const char* name;
        const char* encoding;
        std::string before;  // read first, in the same encoding
        bool held;           // whether the encoding holds all of it
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {"kana, after a text stopped at a sign it lacks", "ISO-2022-JP", "\u30dd\u20ac", false,
              "\u30dd\u30f3\u30d7"},
             {"kanji, after a text stopped at Hangul", "ISO-2022-JP", "\u5831\uc124", false, "\u9001\u98a8\u6a5f"},
             {"kanji, after a text it holds", "ISO-2022-JP", "\u5831\u544a", true, "\u9001\u98a8\u6a5f"},
             {"a sign of code page 932 alone, in a spelling of Shift_JIS read first", "csShiftJIS", "", true,
              "\u2460 C:\\jobs"},
         }) {
        if (!c.before.empty()) {
            EXPECT_EQ(frontends::ReadAs(c.before, c.encoding, c.encoding),
                      c.held ? std::optional(c.before) : std::nullopt)
                << c.name;
        }
        EXPECT_EQ(frontends::ReadAs(c.text, c.encoding, c.encoding).value_or("none"), c.text) << c.name;
    }
}

}  // namespace
