// Partsmith's parameter settings file: the settings it keeps, and what it says.
#include <gtest/gtest.h>

#include "FileNotices.h"
#include "Looked.h"
#include "TempDir.h"
#include "partsmith/PartsmithParametersSetting.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::TempDir;

namespace {

// Checks how PartsmithParametersSetting turns an XML file into settings found by key, and which
// messages it gives on the way. The ParameterSettings tests load small files from a temporary
// directory and look at the resulting values, or call the static key functions without a file. The
// WhatTheFilesSay tests go through the fetest helpers and compare error texts and notices, whole
// or in pieces. Reading runs in two steps: Load takes in the file and stays silent on keys that
// may be a Parts key written otherwise, then SayKeysLikeFamilyKeys is given the link file's keys
// and speaks of those. The second step works on the same object, after its Load has succeeded.
TEST(ParameterSettings, LoadsSettings) {
    TempDir dir;
    PartsmithParametersSetting s;
    // A failed load ends the test here, since the checks below read settings that would then be
    // absent. The file mixes full settings with a self-closed one, one without Key, a key given
    // twice and an element of another name, so that one load covers both what is kept and what is
    // dropped.
    ASSERT_TRUE(s.Load(dir.Write("p.xml", R"(<r>
      <Header><Prefix>false</Prefix></Header>
      <ParameterSettings>
        <ParameterSetting Key="Parts.A"><Group>5</Group><Guid>{0123456789ABCDEF0123456789abcdef}</Guid></ParameterSetting>
        <ParameterSetting Key="Parts.B"/>
        <ParameterSetting><Group>1</Group></ParameterSetting>
        <ParameterSetting Key="Parts.C"><Group>1</Group></ParameterSetting>
        <ParameterSetting Key="Parts.C"><Group>None</Group><Guid></Guid></ParameterSetting>
        <Other Key="Parts.D"/>
      </ParameterSettings></r>)")));
    EXPECT_FALSE(s.Prefix);
    // Five ParameterSetting elements leave three settings: the one without Key is dropped, the two
    // of Parts.C count as one, and Other makes no setting although it has a Key.
    ASSERT_EQ(s.ParameterSettings().size(), 3u);
    EXPECT_EQ(s.ParameterSetting("Parts.A")->Group, 5);
    // The file gives this GUID in braces, without hyphens and partly in capitals. ToString returns
    // the 8-4-4-4-12 form in lower case and without braces, so the text that comes out differs
    // from the text that was read.
    EXPECT_EQ(s.ParameterSetting("Parts.A")->Guid.ToString(), "01234567-89ab-cdef-0123-456789abcdef");
    // A setting without child elements is still kept. Its group is then 0 and its GUID empty, the
    // same values that None and an empty Guid element give.
    EXPECT_EQ(s.ParameterSetting("Parts.B")->Group, 0);
    EXPECT_TRUE(s.ParameterSetting("Parts.B")->Guid.IsEmpty());
    // The later of two settings with one key wins: None, read as 0, stands in place of the 1 given
    // first. The empty Guid element beside it does not fail the load, unlike a Guid that holds
    // unreadable text.
    EXPECT_EQ(s.ParameterSetting("Parts.C")->Group, 0);
    // A key that was not kept gives a null pointer, not a default setting, so a caller can tell an
    // absent key from one such as Parts.B that is present with default values.
    EXPECT_EQ(s.ParameterSetting("Parts.D"), nullptr);
}

// A key that looks like one of the group that makes family parameters, its "." or a letter
// written in another character, is kept as written: it is said, never taken for that key.
TEST(ParameterSettings, AKeyThatLooksLikeAFamilyKeyIsKeptAsWritten) {
    TempDir dir;
    PartsmithParametersSetting s;
    std::vector<std::string> notices;
    // The first key has a full-width full stop for its dot, the second a Cyrillic letter for its
    // first a. The file declares no encoding and is therefore read as UTF-8, so these escapes must
    // be compiled to UTF-8 bytes for the keys to arrive as meant.
    ASSERT_TRUE(s.Load(dir.Write("p.xml", "<r><ParameterSettings><ParameterSetting Key='Parts\uff0eAirflow'/>"
                                          "<ParameterSetting Key='P\u0430rts.Flow'/></ParameterSettings></r>"),
                       [&](const std::string& notice) { notices.push_back(notice); }));
    // Both calls append to the same list, so the count below covers the load and this step
    // together. The keys passed in are the ones the two odd keys would be if their characters were
    // mended.
    s.SayKeysLikeFamilyKeys(std::vector<std::string_view>{"Parts.Airflow", "Parts.Flow"},
                            [&](const std::string& notice) { notices.push_back(notice); });
    // One notice for each odd key, over both calls. The texts are left to the WhatTheFilesSay
    // tests; here it matters that speaking of a key does not change what is stored.
    EXPECT_EQ(notices.size(), 2u);
    ASSERT_EQ(s.ParameterSettings().size(), 2u);
    // Lookup compares keys exactly. The odd spellings find their settings, while the two plain
    // spellings further down find nothing, which shows that no key was mended in storage or in the
    // search.
    EXPECT_NE(s.ParameterSetting("Parts\uff0eAirflow"), nullptr);
    EXPECT_NE(s.ParameterSetting("P\u0430rts.Flow"), nullptr);
    EXPECT_EQ(s.ParameterSetting("Parts.Airflow"), nullptr);
    EXPECT_EQ(s.ParameterSetting("Parts.Flow"), nullptr);
}

TEST(ParameterSettings, PrefixStaysOnUnlessTurnedOff) {
    TempDir dir;
    // Each pair is a header fragment and the Prefix expected after it. A missing header and an
    // empty Prefix element both leave it true, and FALSE in capitals turns it off, so letter case
    // does not count.
    for (auto [header, prefix] :
         std::vector<std::pair<std::string, bool>>{{"", true},
                                                   {"<Header><Prefix/></Header>", true},
                                                   {"<Header><Prefix>FALSE</Prefix></Header>", false},
                                                   {"<Header><Prefix>true</Prefix></Header>", true}}) {
        // A new object for each pair starts again from the default. With one object for all, the
        // false of the third pair could still be there when a later file is read.
        PartsmithParametersSetting s;
        ASSERT_TRUE(s.Load(dir.Write("p.xml", "<r>" + header + "</r>"))) << header;
        EXPECT_EQ(s.Prefix, prefix) << header;
    }
}

TEST(ParameterSettings, FailuresReturnFalse) {
    TempDir dir;
    // Each text spoils one thing: an empty file, a root element left open, then a GUID, a group
    // and a prefix that cannot be read. An unreadable value fails the whole load; it is not
    // replaced by the default that an absent or empty one gets.
    for (const char* xml : {"", "<r>",
                            "<r><ParameterSettings><ParameterSetting Key='k'><Guid>xyz</Guid>"
                            "</ParameterSetting></ParameterSettings></r>",
                            "<r><ParameterSettings><ParameterSetting Key='k'><Group>Bogus</Group>"
                            "</ParameterSetting></ParameterSettings></r>",
                            "<r><Header><Prefix>maybe</Prefix></Header></r>"}) {
        PartsmithParametersSetting s;
        EXPECT_FALSE(fetest::ResultAlone(s.Load(dir.Write("p.xml", xml)), s)) << xml;
    }
    PartsmithParametersSetting s;
    // No file of this name was written to the new directory. A file that cannot be opened is
    // reported in the same way as one that cannot be read, by a false result.
    EXPECT_FALSE(fetest::ResultAlone(s.Load(dir / "missing.xml"), s));
}

TEST(ParameterSettings, KeyGroups) {
    // One key with the answers expected from the two static functions. The answers are independent
    // of each other: a key outside the family group can have type 1 or type 8.
    struct Case {
        const char* key;
        bool family;
        int32_t type;
    };
    // The group is the text before the first dot, or the whole key if it has none, and it is
    // compared exactly. So Parts.a.b belongs to Parts, while parts.Flow and Parts2.Flow do not.
    // Type 8 goes with HyperLink in just that spelling; Hyperlink falls back to 1, as does the
    // empty key.
    for (const auto& c : std::vector<Case>{{"Parts.Flow", true, 1},
                                           {"Parts.a.b", true, 1},
                                           {"parts.Flow", false, 1},
                                           {"Parts2.Flow", false, 1},
                                           {"HyperLink.Url", false, 8},
                                           {"Hyperlink.Url", false, 1},
                                           {"Parts", true, 1},
                                           {"", false, 1}}) {
        // This function judges the group alone, so plain Parts is accepted here although a file
        // that gives it as a Key fails to load. A true answer therefore does not mean that the key
        // also names a parameter.
        EXPECT_EQ(PartsmithParametersSetting::IsFamilyParameter(c.key), c.family) << c.key;
        EXPECT_EQ(PartsmithParametersSetting::ParameterSettingType(c.key), c.type) << c.key;
    }
}

// Each row holds a title, the file's text, and the expected error and notices. An error starts
// with the line and means that the load failed; a notice starts with f.xml and leaves the load
// successful. Where raw bytes are expected, a literal is split after a hex escape, as in the
// GB18030 row: a hex escape takes in all hex digits that follow, so the digit 0 after \x81 would
// otherwise become part of it.
TEST(WhatTheFilesSay, ParameterSettings) {
    auto setting = [](const std::string& inner) {
        return "<r><ParameterSettings>\n<ParameterSetting Key='Parts.A'>" + inner +
               "</ParameterSetting></ParameterSettings></r>";
    };
    auto key = [](const std::string& key) {
        return "<r><ParameterSettings>\n<ParameterSetting Key='" + key + "'/></ParameterSettings></r>";
    };
    // Rows are compared in full, so wording and positions are both fixed. An error points at the
    // first character that is not blank, while its quote keeps the blanks: the GUID with blanks
    // around it is at column 40, not 39. A GUID is suggested only if mending the characters gives
    // a valid one, so the row with a digit too many gets none. Common.Airflow, given twice, is
    // said once; Size is at column 148 because the elements before it take 40, 33 and 74 columns.
    // This table only loads, so keys that wait for the link file say nothing here.
    ExpectSaid(
        {
            {"all read", setting("<Group>None</Group><Guid>2d4e6f00-0000-0000-0000-000000000000</Guid>"), {}},
            {"not a GUID",
             setting("<Guid>2d4e6fXX-0000-0000-0000-000000000000</Guid>"),
             {"line 2, column 39: element Guid: not a GUID: \"2d4e6fXX-0000-0000-0000-000000000000\"", {}}},
            // Characters that look like a GUID's: each, and the GUID meant.
            {"a GUID with the letters O and l for a zero and a one",
             setting("<Guid>2d4e6fOO-0000-0000-0000-00000000000l</Guid>"),
             {"line 2, column 39: element Guid: not a GUID: \"2d4e6fOO-0000-0000-0000-00000000000l\" (it holds the "
              "letter \"O\", which looks like \"0\", and the letter \"l\", which looks like \"1\"; the GUID meant "
              "is \"2d4e6f00-0000-0000-0000-000000000001\")",
              {}}},
            {"a GUID with an en dash for a hyphen",
             setting("<Guid>{2d4e6f00\u20130000-0000-0000-000000000000}</Guid>"),
             {"line 2, column 39: element Guid: not a GUID: \"{2d4e6f00\u20130000-0000-0000-000000000000}\" (it holds "
              "U+2013 EN DASH, which looks like \"-\"; the GUID meant is \"{2d4e6f00-0000-0000-0000-000000000000}\")",
              {}}},
            {"a GUID with the letter O and blanks around it",
             setting("<Guid> 2d4e6fOO-0000-0000-0000-000000000000 </Guid>"),
             {"line 2, column 40: element Guid: not a GUID: \" 2d4e6fOO-0000-0000-0000-000000000000 \" (it holds the "
              "letter \"O\", which looks like \"0\"; the GUID meant is \"2d4e6f00-0000-0000-0000-000000000000\")",
              {}}},
            {"a GUID with an Arabic-Indic digit five",
             setting("<Guid>2d4e6f\u0665\u0665-0000-0000-0000-000000000000</Guid>"),
             {"line 2, column 39: element Guid: not a GUID: \"2d4e6f\u0665\u0665-0000-0000-0000-000000000000\" (it "
              "holds U+0665 ARABIC-INDIC DIGIT FIVE, which is the digit 5; the GUID meant is "
              "\"2d4e6f55-0000-0000-0000-000000000000\")",
              {}}},
            {"a GUID with the letter O and a digit too many",
             setting("<Guid>2d4e6fOO-0000-0000-0000-0000000000001</Guid>"),
             {"line 2, column 39: element Guid: not a GUID: \"2d4e6fOO-0000-0000-0000-0000000000001\"", {}}},
            {"not a group",
             setting("<Group>Bogus</Group>"),
             {"line 2, column 40: element Group: not an enumerator: \"Bogus\" (one of None or a whole number)", {}}},
            {"group out of range",
             setting("<Group>\n 99999999999</Group>"),
             {"line 3, column 2: element Group: enumerator value out of range: \"\n 99999999999\" (one of None or a "
              "whole number from -2147483648 to 2147483647)",
              {}}},
            {"prefix not a boolean",
             "<r><Header>\n<Prefix>maybe</Prefix></Header></r>",
             {"line 2, column 9: element Prefix: not a boolean: \"maybe\" (the words taken are true and false, in any "
              "letter case)",
              {}}},
            {"prefix with a full-width letter",
             "<r><Header>\n<Prefix>\uff46alse</Prefix></Header></r>",
             {"line 2, column 9: element Prefix: not a boolean: \"\uff46alse\" (it holds U+FF46 FULLWIDTH LATIN SMALL "
              "LETTER F, which looks like \"f\"; the words taken are true and false, in any letter case)",
              {}}},
            {"not XML",
             "<r>\n<Header>\n</r>",
             {"not XML: line 3, column 1: element Header, opened at line 2, column 1, is not ended before \"</r>\" (an "
              "element ends with its end tag, </Header>, or is written <Header/>)",
              {}}},
            {"unknown key element",
             setting("<Grp>1</Grp>"),
             {"", {"f.xml, line 2, column 33: element Grp in ParameterSetting is ignored: did you mean Group?"}}},
            {"a key outside its group",
             "<r>\n<ParameterSetting Key='Parts.A'/><Header><Group>1</Group></Header></r>",
             {"",
              {"f.xml, line 2, column 1: element ParameterSetting in r is ignored: it belongs in ParameterSettings",
               "f.xml, line 2, column 42: element Group in Header is ignored: it belongs in ParameterSetting"}}},
            // Each key outside the group that makes family parameters once, however often it is given.
            {"keys outside the group that is read",
             "<r><ParameterSettings>\n<ParameterSetting Key='Common.Airflow'/><ParameterSetting Key='Parts.A'/>"
             "<ParameterSetting Key='Common.Airflow'><Group>1</Group></ParameterSetting><ParameterSetting Key='Size'/>"
             "</ParameterSettings></r>",
             {"",
              {"f.xml, line 2, column 1: key \"Common.Airflow\" is ignored: only a key of the group Parts makes a "
               "family parameter",
               "f.xml, line 2, column 148: key \"Size\" is ignored: only a key of the group Parts makes a family "
               "parameter"}}},
            // A key names a group and a parameter of it.
            {"a key of the group Parts without a name",
             key("Parts."),
             {"line 2, column 19: attribute Key of ParameterSetting: names no group or no parameter (a key is "
              "GROUP.NAME): \"Parts.\"",
              {}}},
            {"the group Parts alone",
             key("Parts"),
             {"line 2, column 19: attribute Key of ParameterSetting: names no group or no parameter (a key is "
              "GROUP.NAME): \"Parts\"",
              {}}},
            {"a key without a group",
             key(".Flow"),
             {"line 2, column 19: attribute Key of ParameterSetting: names no group or no parameter (a key is "
              "GROUP.NAME): \".Flow\"",
              {}}},
            {"a dot alone",
             key("."),
             {"line 2, column 19: attribute Key of ParameterSetting: names no group or no parameter (a key is "
              "GROUP.NAME): \".\"",
              {}}},
            {"a key of another group without a name",
             key("Common."),
             {"line 2, column 19: attribute Key of ParameterSetting: names no group or no parameter (a key is "
              "GROUP.NAME): \"Common.\"",
              {}}},
            {"a name with dots", key("Parts.a.b"), {}},
            // A key that may be one of the group written otherwise waits for the link file's keys.
            {"keys that may be of the group Parts",
             "<r><ParameterSettings>\n<ParameterSetting Key='Prats.Flow'/><ParameterSetting Key='parts.Flow'/>"
             "<ParameterSetting Key='P\u0430rts.Flow'/><ParameterSetting Key='Parts\uff0eAirflow'/>"
             "</ParameterSettings></r>",
             {}},
            // A key that holds what does not show makes a family parameter only of a parameter whose key
            // holds it too.
            {"keys that name no parameter but for what does not show",
             "<r><ParameterSettings>\n<ParameterSetting Key='Parts.Fl\u00adow'/><ParameterSetting Key='Parts.Flow '/>"
             "</ParameterSettings></r>",
             {"",
              {"f.xml, line 2, column 1: key \"Parts.Fl\u00adow\" holds a soft hyphen, U+00AD, which does not show: it "
               "makes a family parameter only of a parameter whose key does too, not of \"Parts.Flow\"",
               "f.xml, line 2, column 38: key \"Parts.Flow \" ends in a space: it makes a family parameter only of a "
               "parameter whose key does too, not of \"Parts.Flow\""}}},
            // A control of the C1 range: the bytes of another encoding, here windows-1252's dash read in
            // ISO-8859-1, said with that encoding; the file's bytes are kept once it is read.
            {"a key of another encoding's bytes, read as a control",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><ParameterSettings>\n<ParameterSetting "
             "Key='Parts.Flow\x96in'/></ParameterSettings></r>",
             {"",
              {"f.xml, line 3, column 1: key \"Parts.Flow\u0096in\" holds U+0096, which does not show, a control "
               "character, which a name holds only where its bytes are of another encoding than the file declares, "
               "as windows-1252 reads them, \"Parts.Flow\u2013in\" (if that is its encoding, its XML declaration "
               "names it: encoding=\"windows-1252\"): it makes a family parameter only of a parameter whose key does "
               "too"}}},
            // Two kanji of Shift_JIS read in ISO-8859-1: windows-1252 reads them as signs side by side
            // ("Parts.\u2022\u2014\u2014\u00ca"), no peer of Shift_JIS's letters.
            {"a key of two kanji of Shift_JIS, read as controls",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><ParameterSettings>\n<ParameterSetting Key='" +
                 fetest::Encoded("Parts.\u98a8\u91cf", "SHIFT_JIS") + "'/></ParameterSettings></r>",
             {"",
              {"f.xml, line 3, column 1: key \"Parts.\u0095\u0097\u0097\u00ca\" holds U+0095 and U+0097 twice, "
               "which do not show, control characters, which a name holds only where its bytes are of another "
               "encoding than the file declares, as Shift_JIS reads them, \"Parts.\u98a8\u91cf\" (if that is its "
               "encoding, its XML declaration names it: encoding=\"Shift_JIS\"): it makes a family parameter only "
               "of a parameter whose key does too"}}},
            // A key of GB18030 that holds a sign of four bytes ("m\u00b3"), in a file declared GBK, which
            // holds no such character: GB18030, which reads the file whole, is named.
            {"a key of GB18030 in a file that declares GBK",
             "<?xml version='1.0' encoding='GBK'?>\n<r><ParameterSettings>\n<ParameterSetting Key='" +
                 fetest::Encoded("Parts.\u98ce\u91cfm\u00b3", "GB18030") + "'/></ParameterSettings></r>",
             {"line 3, column 33: attribute Key of ParameterSetting: the byte 0x81 starts no character of GBK: "
              "\"Parts.\u98ce\u91cfm\x81" "0\x85" "6\"; the file reads whole as GB18030 "
              "(\"Parts.\u98ce\u91cfm\u00b3\"): if that is its encoding, its XML declaration names it "
              "(encoding=\"GB18030\")",
              {}}},
            {"a key of another group whose dot looks like one",
             "<r><ParameterSettings>\n<ParameterSetting Key='Common\uff0eSize'/></ParameterSettings></r>",
             {"",
              {"f.xml, line 2, column 1: key \"Common\uff0eSize\" is ignored: only a key of the group Parts makes a "
               "family parameter"}}},
            {"setting without key",
             "<r><ParameterSettings><ParameterSetting><Group>1</Group></ParameterSetting></ParameterSettings></r>",
             {"",
              {"f.xml, line 1, column 23: element ParameterSetting in ParameterSettings is ignored: it has no Key"}}},
        },
        fetest::LoadWith<PartsmithParametersSetting>);
}

// A key of a mebibyte that does not show as it looks, or holds a control, is said as a short one
// is, its quotes cut: the notice names where it stands, what it holds, and how much more follows.
TEST(WhatTheFilesSay, AParameterKeyOfAMebibyteIsSaidShort) {
    auto key = [](const std::string& key) {
        return "<r><ParameterSettings>\n<ParameterSetting Key='" + key + "'/></ParameterSettings></r>";
    };
    // Rows list pieces of the message instead of the whole, because the quoted key is cut and the
    // count of bytes left out stands between the pieces. The row that ends in true expects a
    // failed load: its key has no dot before its last character and so names no parameter, and its
    // message lacks the file name that notices start with.
    fetest::ExpectShortSaid(
        {
            {"a key that ends in a space",
             key("Parts." + fetest::MebibyteValue(" ")),
             {"f.xml, line 2, column 1: key \"Parts.aaa", "ends in a space: it makes a family parameter only of a "
                                                          "parameter whose key does too, not of \"Parts.aaa"}},
            {"a key that holds a control",
             key("Parts." + fetest::MebibyteValue("\u0085")),
             {"f.xml, line 2, column 1: key \"Parts.aaa", "which the file holds as written"}},
            // In a file of ISO-8859-1, a control of its bytes, as windows-1252 reads them too.
            {"a key that holds a byte of windows-1252 in a file of ISO-8859-1",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n" + key("Parts." + fetest::MebibyteValue("\x96")),
             {"f.xml, line 3, column 1: key \"Parts.aaa", ", as windows-1252 reads them, \"Parts.aaa"}},
            // Bytes that two encodings read as plausibly: each reading quoted cut.
            {"a key that holds bytes that two encodings read alike well, in a file of ISO-8859-1",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n" + key("Parts." + fetest::MebibyteValue("Co\xfbt\x80_")),
             {"f.xml, line 3, column 1: key \"Parts.aaa",
              "none of the encodings that might reads them clearly best: windows-1252 reads them \"Parts.aaa",
              " bytes more) and windows-1250 \"Parts.aaa"}},
            {"a key outside the group",
             key("Other." + fetest::MebibyteValue()),
             {"f.xml, line 2, column 1: key \"Other.aaa",
              "is ignored: only a key of the group Parts makes a family parameter"}},
            {"a key that names no parameter",
             key(fetest::MebibyteValue(".")),
             {"line 2, column 19: attribute Key of ParameterSetting: names no group or no parameter (a key is "
              "GROUP.NAME): \"aaa"},
             true},
        },
        fetest::LoadWith<PartsmithParametersSetting>);
    // One that may be of the group written otherwise, said once the link file's keys are known: its
    // group, here the whole key, is quoted cut too, and a key of the link file that it is nearest to
    // is said cut.
    const std::string linked = "Parts." + fetest::MebibyteValue("b");
    // The first two rows differ only in the b given to MebibyteValue. With it, the key equals
    // linked once its dot is mended, so linked is suggested; without it, no key is near enough and
    // the notice explains the group instead. The third row reaches the same linked key from a
    // group with two letters swapped.
    fetest::ExpectShortSaid({{"a key whose dot looks like one",
                              key("Parts\uff0e" + fetest::MebibyteValue()),
                              {"f.xml, line 2, column 1: key \"Parts\uff0eaaa",
                               "is ignored: only a key of the group Parts makes a family parameter (the key holds "
                               "U+FF0E FULLWIDTH FULL STOP, which looks like \".\"; its group is the text before its "
                               "first \".\", \"Parts\uff0eaaa"}},
                             {"a key whose dot looks like one, of a key of the link file of a mebibyte",
                              key("Parts\uff0e" + fetest::MebibyteValue("b")),
                              {"f.xml, line 2, column 1: key \"Parts\uff0eaaa",
                               " bytes more) is ignored: did you mean Parts.aaa",
                               " (and 1048382 bytes more)? (the key holds U+FF0E FULLWIDTH FULL STOP, which looks "
                               "like \".\""}},
                             {"a key whose group is misspelt, of a key of the link file of a mebibyte",
                              key("Prats." + fetest::MebibyteValue("b")),
                              {"f.xml, line 2, column 1: key \"Prats.aaa",
                               " bytes more) is ignored: did you mean Parts.aaa", " (and 1048382 bytes more)?"}}},
                            [&](const std::string& file, const frontends::Notice& notice) {
                                // A new object for each file, so that keys held back from one row
                                // cannot be spoken of in the next.
                                PartsmithParametersSetting s;
                                // The failure is handed back so that a file that did not load
                                // shows up as an error, and not merely as missing notices. The
                                // second step is skipped then, as there are no complete settings
                                // to speak of.
                                if (!s.Load(file, notice)) return s.Failure();
                                // The vector holds views, not copies, so linked must stay alive
                                // during this call. It belongs to the test body, which outlasts
                                // this function.
                                s.SayKeysLikeFamilyKeys(std::vector<std::string_view>{"Parts.Flow", linked}, notice);
                                // An empty error stands for success; what the row expects has by
                                // then gone to notice.
                                return kelvane::Error();
                            });
}

// A key outside the group Parts that may be one of it written otherwise (its group misspelt or in
// another letter case, a letter or its "." in a character that looks like one) is said once the
// link file's keys of the group are known: with the one of them it is so mended, else those it is
// nearest to, never with a key that the link file does not have; else without any.
TEST(WhatTheFilesSay, AKeyThatMayBeOfTheGroupIsToldOnlyAKeyOfTheLinkFile) {
    // One link file's keys against one or more keys of the settings. The entries of keys and said
    // belong together by index, so a row must have as many of one as of the other.
    struct Case {
        const char* name;
        std::vector<std::string> keys;        // of the settings, in this order
        std::vector<std::string_view> known;  // the link file's keys of the group Parts
        std::vector<std::string> said;        // after "key ", at the places of the keys
    };
    // The opening words of a notice that suggests no key. Rows add to it why the key fell outside
    // the group, which depends on whether it has a dot and on the characters it holds.
    const std::string none = " is ignored: only a key of the group Parts makes a family parameter";
    const std::string cyrillicA = " (the key holds U+0430, a Cyrillic letter that looks like the Latin a)";
    const std::vector<std::string_view> flowAndSize{"Parts.Flow", "Parts.Size"};
    // A key that fits exactly once its group is mended is suggested alone: parts.Flow gets
    // Parts.Flow even with Parts.flow in the list. Otherwise the nearest are named, and equally
    // near ones together: parts.Flw is one letter short of both Parts.Flaw and Parts.Flow. If
    // nothing is near, or the list is empty, the notice only explains the group, so that no key is
    // suggested that the link file lacks.
    for (const auto& c : std::vector<Case>{
             {"the group and the name in another letter case",
              {"parts.airflow", "PARTS.SIZE"},
              {"Parts.Airflow", "Parts.Size"},
              {"\"parts.airflow\" is ignored: did you mean Parts.Airflow?",
               "\"PARTS.SIZE\" is ignored: did you mean Parts.Size?"}},
             {"a group misspelt, the name in another letter case",
              {"Prats.flow"},
              flowAndSize,
              {"\"Prats.flow\" is ignored: did you mean Parts.Flow?"}},
             {"the group mended, the name misspelt",
              {"parts.Flw"},
              flowAndSize,
              {"\"parts.Flw\" is ignored: did you mean Parts.Flow?"}},
             {"the group mended, as near two",
              {"parts.Flw"},
              {"Parts.Flaw", "Parts.Flow"},
              {"\"parts.Flw\" is ignored: did you mean Parts.Flaw or Parts.Flow?"}},
             // Mended, one stands as written: that one alone, however near another is.
             {"a group in other letter case",
              {"parts.Flow", "parts.flow"},
              {"Parts.Flow", "Parts.flow"},
              {"\"parts.Flow\" is ignored: did you mean Parts.Flow?",
               "\"parts.flow\" is ignored: did you mean Parts.flow?"}},
             {"a group misspelt", {"Prats.Flow"}, flowAndSize, {"\"Prats.Flow\" is ignored: did you mean Parts.Flow?"}},
             {"a letter of the group that looks like one",
              {"P\u0430rts.Flow"},
              flowAndSize,
              {"\"P\u0430rts.Flow\" is ignored: did you mean Parts.Flow?" + cyrillicA}},
             // Nothing near: what the group is, and no key.
             {"no key of the link file near",
              {"parts.Nothing", "P\u0430rts.Nothing"},
              flowAndSize,
              {"\"parts.Nothing\"" + none + ", and its group, the text before its first \".\", is \"parts\"",
               "\"P\u0430rts.Nothing\"" + none + ", and its group, the text before its first \".\", is \"P\u0430rts\"" +
                   cyrillicA}},
             // "Parts" alone is no key.
             {"a group misspelt without a name",
              {"Prats", "Part"},
              flowAndSize,
              {"\"Prats\"" + none + ", and the key holds no \".\": its group is the whole key",
               "\"Part\"" + none + ", and the key holds no \".\": its group is the whole key"}},
             {"no key of the group in the link file",
              {"parts.Flow"},
              {},
              {"\"parts.Flow\"" + none + ", and its group, the text before its first \".\", is \"parts\""}},
             // A key whose "." is written in a character that looks like it: that character named, and
             // the key it looks like where it stands.
             {"a key whose dot looks like one",
              {"Parts\uff0eAirflow", "Parts\u2024Size"},
              {"Parts.Airflow", "Parts.Size"},
              {"\"Parts\uff0eAirflow\" is ignored: did you mean Parts.Airflow? (the key holds U+FF0E FULLWIDTH FULL "
               "STOP, which looks like \".\"; its group is the text before its first \".\", \"Parts\uff0eAirflow\", "
               "and only a key of the group Parts makes a family parameter)",
               "\"Parts\u2024Size\" is ignored: did you mean Parts.Size? (the key holds U+2024 ONE DOT LEADER, which "
               "looks like \".\"; its group is the text before its first \".\", \"Parts\u2024Size\", and only a key "
               "of the group Parts makes a family parameter)"}},
             {"a key whose dot looks like one, its name in another letter case",
              {"Parts\uff0eairflow"},
              {"Parts.Airflow"},
              {"\"Parts\uff0eairflow\" is ignored: did you mean Parts.Airflow? (the key holds U+FF0E FULLWIDTH FULL "
               "STOP, which looks like \".\"; its group is the text before its first \".\", \"Parts\uff0eairflow\", "
               "and only a key of the group Parts makes a family parameter)"}},
             {"a key whose dot looks like one, near no key of the link file",
              {"Parts\uff0eNothing"},
              flowAndSize,
              {"\"Parts\uff0eNothing\"" + none +
               " (the key holds U+FF0E FULLWIDTH FULL STOP, which looks like \".\"; its group is the text before its "
               "first \".\", \"Parts\uff0eNothing\")"}},
         }) {
        SCOPED_TRACE(c.name);
        // The loop below reads said by the index of keys, so a row of uneven length must stop here
        // before it reads past the end.
        ASSERT_EQ(c.said.size(), c.keys.size());
        std::string xml = "<r><ParameterSettings>";
        std::vector<std::string> said;
        for (size_t k = 0; k < c.keys.size(); ++k) {
            xml += "\n<ParameterSetting Key='" + c.keys[k] + "'/>";
            said.push_back("f.xml, line " + std::to_string(k + 2) + ", column 1: key " + c.said[k]);
        }
        // Given again: said once, where it is first given.
        xml += "\n<ParameterSetting Key='" + c.keys.front() + "'/></ParameterSettings></r>";
        // Counts the notices given while Load runs. The combined list alone could not show which
        // of the two steps spoke.
        size_t byTheLoad = 0;
        const fetest::Said read = fetest::Read(xml, [&](const std::string& file, const frontends::Notice& notice) {
            PartsmithParametersSetting s;
            // The wrapper counts a notice and still passes it on, so one that came too early would
            // show up both in the count and in the compared list.
            if (!s.Load(file, [&](const std::string& text) { ++byTheLoad, notice(text); })) return s.Failure();
            // After the load the object itself reports that keys are waiting, which tells a caller
            // that the second step is needed. It has to be an EXPECT: an ASSERT returns without a
            // value, which does not compile in a function that returns an error.
            EXPECT_TRUE(s.LeavesKeysToTheLinkFile());
            // Called even when the row has no link file keys. Without this call the held back keys
            // would go unmentioned, and the row with the empty list expects a notice.
            s.SayKeysLikeFamilyKeys(c.known, notice);
            return kelvane::Error();
        });
        EXPECT_EQ(read.error, "");
        // The load says none of them: each is said once the link file's keys are known.
        EXPECT_EQ(byTheLoad, 0u);
        // Comparing the whole lists fixes text, order and number at once. The first key, repeated
        // at the end of the file, would show up here as an extra notice if it were said twice.
        EXPECT_EQ(read.notices, said);
    }
}

}  // namespace
