// The encodings of a settings file: those that are read, bytes that are no character of them, and
// what helps a user whose file is in another.
#include <gtest/gtest.h>

#include "FileNotices.h"
#include "SettingsCases.h"
#include "TempDir.h"
#include "partsmith/PartsmithTargets.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::LoadTargets;
using fetest::TempDir;

namespace {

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
            {"a character cut short at the end",
             declared("Shift_JIS", "a\"/></Targets>\x93"),
             {"line 2, column 43: the file ends inside a character of Shift_JIS; the file reads whole as windows-1252: "
              "if that is its encoding, its XML declaration names it (encoding=\"windows-1252\")",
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
             {"line 2, column 30: the file ends inside a character of Shift_JIS; the file reads whole as "
              "windows-1252: if that is its encoding, its XML declaration names it (encoding=\"windows-1252\")",
              {}}},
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
// most likely first), the byte shown as the byte it is.
TEST(WhatTheFilesSay, WhatHelpsWithAnEncoding) {
    auto declared = [](const std::string& encoding, const std::string& guid) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<Targets><Family PartsGuid=\"" + guid +
               "\"/></Targets>";
    };
    const std::string head = "line 1, column 31: encoding of the XML declaration: ";
    const std::string reads = "; the file reads whole as ";
    auto names = [](const std::string& encoding) {
        return ": if that is its encoding, its XML declaration names it (encoding=\"" + encoding + "\")";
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
                  reads + "UTF-8" + names("UTF-8"),
              {}}},
            {"declared Shift_JIS, written in UTF-8",
             declared("Shift_JIS", "\xe8\xa8\xad\xe5\x82\x99"),
             {"line 2, column 32: attribute PartsGuid of Family: the byte 0x99 starts no character of Shift_JIS: "
              "\"\u96aa\uff6d\u86ef\x99\"" +
                  reads + "UTF-8 or windows-1252" + names("UTF-8"),
              {}}},
            {"declared EUC-JP, written in Shift_JIS",
             declared("EUC-JP", "\x90\xdd\x94\xf5"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xdd starts no character of EUC-JP: "
              "\"\u0090\xdd\u0094\xf5\"" +
                  reads + "Shift_JIS" + names("Shift_JIS"),
              {}}},
            {"declared utf-8, written in windows-1252",
             declared("utf-8", "\x93Pivra\x94"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x93): \"\x93Pivra\x94\"" +
                  reads + "windows-1252" + names("windows-1252"),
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
                  reads + "windows-1252 or Shift_JIS" + names("windows-1252"),
              {}}},
            {"declared UTF-8, written in windows-1252 with a letter between others",
             declared("UTF-8", "Pr\xe4"
                               "fix"),
             {"line 2, column 31: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe4): \"Pr\xe4"
              "fix\"" +
                  reads + "windows-1252 or Shift_JIS" + names("windows-1252"),
              {}}},
            {"declared UTF-8, written in Shift_JIS with Latin letters beside",
             declared("UTF-8", "Pump\x83\x7c\x83\x93\x83\x76"),
             {"line 2, column 33: attribute PartsGuid of Family: a byte that is not UTF-8 (0x83): "
              "\"Pump\x83|\x83\x93\x83v\"" +
                  reads + "Shift_JIS or windows-1252" + names("Shift_JIS"),
              {}}},
            // Greek Extended is Greek, and the Greek question mark is a sign of no script.
            {"declared US-ASCII, written in UTF-8 with the breathings of Greek",
             declared("US-ASCII", "\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0xe1 starts no character of US-ASCII: "
              "\"\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9\"" +
                  reads + "UTF-8 or windows-1252" + names("UTF-8"),
              {}}},
            {"declared US-ASCII, written in UTF-8 with Greek question marks between Latin letters",
             declared("US-ASCII", "a\u037eb\u037ec"),
             {"line 2, column 30: attribute PartsGuid of Family: the byte 0xcd starts no character of US-ASCII: "
              "\"a\u037eb\u037ec\"" +
                  reads + "UTF-8, windows-1252, Shift_JIS or EUC-JP" + names("UTF-8"),
              {}}},
            // A letter beside a digit or a space is not odd, as beside a sign: the Japanese reading
            // stays first.
            {"declared UTF-8, written in Shift_JIS with digits and spaces beside its letters",
             declared("UTF-8", "\x8aK 1\x8aK2 \x8aK"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x8a): "
              "\"\x8aK 1\x8aK2 \x8aK\"" +
                  reads + "Shift_JIS or windows-1252" + names("Shift_JIS"),
              {}}},
            // A file that names no encoding is told the one that its bytes read in.
            {"no declaration, written in Shift_JIS",
             "<Targets><Family PartsGuid=\"\x90\xdd\x94\xf5\"/></Targets>",
             {"line 1, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x90): "
              "\"\x90\xdd\x94\xf5\"; a file in another encoding names it in its XML declaration, such as <?xml "
              "version=\"1.0\" encoding=\"Shift_JIS\"?>",
              {}}},
            // DEL is no character of a text that a user writes, in whatever encoding.
            {"declared utf-8, written in windows-1252 with a DEL",
             declared("utf-8", "\x93Pivra\x94\x7f"),
             {"line 2, column 29: attribute PartsGuid of Family: a byte that is not UTF-8 (0x93): "
              "\"\x93Pivra\x94\x7f\"",
              {}}},
            {"declared windows-1252, in no encoding",
             declared("windows-1252", "\x81\x8d\x8f"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x81 starts no character of windows-1252: "
              "\"\x81\x8d\x8f\"",
              {}}},
        },
        LoadTargets);
}

}  // namespace
