// Partsmith's targets file: what it selects, and what it says of what it passes over.
#include <gtest/gtest.h>

#include "FileNotices.h"
#include "Looked.h"
#include "TempDir.h"
#include "frontends/XmlFiles.h"
#include "partsmith/PartsmithTargets.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::TempDir;

namespace {

struct TargetsCase {
    const char* name;
    const char* xml;  // nullptr: no file
    bool ok;
    std::set<std::string> guids;
};

class TargetsTable : public ::testing::TestWithParam<TargetsCase> {};

TEST_P(TargetsTable, Loads) {
    TempDir dir;
    std::string file = dir / "targets.xml";
    if (GetParam().xml) dir.Write("targets.xml", GetParam().xml);
    PartsmithTargets t;
    ASSERT_EQ(fetest::ResultAlone(t.Load(file), t), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(t.Guids(), GetParam().guids);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetsTable,
    ::testing::Values(TargetsCase{"Missing", nullptr, false, {}}, TargetsCase{"Empty", "", false, {}},
                      TargetsCase{"NotWellFormed", "<r><Family PartsGuid='a'></r>", false, {}},
                      TargetsCase{"NoChildren", "<r/>", true, {}},
                      TargetsCase{"Families",
                                  "<?xml version='1.0'?><Targets><Family PartsGuid='a'/><!-- c -->text"
                                  "<Family PartsGuid='b'/><Family PartsGuid='a'/></Targets>",
                                  true,
                                  {"a", "b"}},
                      TargetsCase{"MissingAttributeGivesEmptyText", "<r><Family/></r>", true, {""}},
                      TargetsCase{"OtherNamesAndDepthIgnored",
                                  "<r><family PartsGuid='x'/><g><Family PartsGuid='y'/></g>"
                                  "<Family partsguid='z'/></r>",
                                  true,
                                  {""}}),
    [](const auto& info) { return info.param.name; });

// Loading finds no place, however many targets stand on one line: a place is found when it is
// said, each byte of the file counted once.
TEST(Targets, APlaceIsFoundWhenItIsSaid) {
    TempDir dir;
    std::string xml = "<Targets>\n";
    for (int i = 0; i < 40000; ++i) xml += "<Family PartsGuid='" + std::to_string(100000 + i) + "'/>";
    PartsmithTargets t;
    ASSERT_TRUE(t.Load(dir.Write("t.xml", xml + "</Targets>")));
    ASSERT_EQ(t.Listed().size(), 40000u);
    EXPECT_EQ(t.Places()->Counted(), 0u);
    for (const auto& target : t.Listed()) t.PlaceOf(target);
    EXPECT_LE(t.Places()->Counted(), xml.size());
    EXPECT_EQ(t.PlaceOf(t.Listed().back()).Say("x"),
              dir / "t.xml" + ", line 2, column " + std::to_string(39999 * 28 + 1) + ": x");
}

TEST(Targets, ComparesExactly) {
    TempDir dir;
    PartsmithTargets t;
    ASSERT_TRUE(t.Load(dir.Write("t.xml", "<r><Family PartsGuid='AB-CD'/></r>")));
    EXPECT_TRUE(t.Contains("AB-CD"));
    EXPECT_FALSE(t.Contains("ab-cd"));
    EXPECT_FALSE(t.Contains("{AB-CD}"));
}

// A target of a mebibyte that holds a control is said as a short one is, its quote cut; so too an
// element or an attribute of a name of a mebibyte, said without quotes, and the element it stands in.
TEST(WhatTheFilesSay, ATargetOfAMebibyteIsSaidShort) {
    const std::string a = fetest::MebibyteValue(), more = " (and 1048376 bytes more)";
    fetest::ExpectShortSaid(
        {
            {"a target that holds a control",
             "<r>\n<Family PartsGuid='" + fetest::MebibyteValue("\u0085") + "'/></r>",
             {"f.xml, line 2, column 9: attribute PartsGuid of Family: \"aaa", "which the file holds as written",
              "it is taken as written"}},
            {"an element of a long name",
             "<r>\n<" + a + "/></r>",
             {"f.xml, line 2, column 1: element aaa", more + " in r is ignored: only Family is read there"}},
            {"an element in a root of a long name",
             "<" + a + ">\n<Famly/></" + a + ">",
             {"f.xml, line 2, column 1: element Famly in aaa", more + " is ignored: did you mean Family?"}},
            {"an attribute of a long name",
             "<r>\n<Family " + a + "='1'/></r>",
             {"f.xml, line 2, column 9: attribute aaa", more + " of Family is ignored"}},
            {"an attribute of a root of a long name",
             "<" + a + "\nPartsGuid='1'/>",
             {"f.xml, line 2, column 1: attribute PartsGuid of aaa", more + " is ignored"}},
        },
        fetest::LoadWith<PartsmithTargets>);
}

TEST(WhatTheFilesSay, Targets) {
    ExpectSaid(
        {
            {"all read", "<r><Family PartsGuid='a'/></r>", {}},
            {"not XML",
             "<r>\n  <Family PartsGuid='a'>\n</r>",
             {"not XML: line 3, column 1: element Family, opened at line 2, column 3, is not ended before \"</r>\" (an "
              "element ends with its end tag, </Family>, or is written <Family/>)",
              {}}},
            {"unknown element",
             "<r>\n <Famly PartsGuid='a'/><Family PartsGuid='b'/></r>",
             {"", {"f.xml, line 2, column 2: element Famly in r is ignored: did you mean Family?"}}},
            {"unknown attributes and inner elements",
             "<r a='1' xmlns='urn:x' xml:lang='ja'><Family PartsGuid='a' Guid='b'><g/></Family></r>",
             {"",
              {"f.xml, line 1, column 4: attribute a of r is ignored",
               "f.xml, line 1, column 60: attribute Guid of Family is ignored",
               "f.xml, line 1, column 69: element g in Family is ignored"}}},
            {"nested family",
             "<r><g><Family PartsGuid='y'/></g></r>",
             {"", {"f.xml, line 1, column 4: element g in r is ignored: only Family is read there"}}},
            // An attribute a slip from the one read names it.
            {"a misspelt attribute",
             "<r>\n<Family PartGuid='a'/><Family partsguid='b'/></r>",
             {"",
              {"f.xml, line 2, column 9: attribute PartGuid of Family is ignored: did you mean PartsGuid?",
               "f.xml, line 2, column 31: attribute partsguid of Family is ignored: did you mean PartsGuid?"}}},
            // A name that looks like one read says what in it does not show.
            {"a name with a letter of another script",
             "<r><F\u0430mily PartsGuid='a'/><Family PartsGuid\u200d='b'/></r>",
             {"",
              {"f.xml, line 1, column 4: element F\u0430mily in r is ignored: did you mean Family? (the name holds "
               "U+0430, a Cyrillic letter that looks like the Latin a)",
               "f.xml, line 1, column 35: attribute PartsGuid\u200d of Family is ignored: did you mean PartsGuid? (the "
               "name ends in a zero-width joiner, U+200D)"}}},
            // A control of the C1 range, which only bytes of another encoding give, with the one that
            // reads them as characters that show: here a target of Shift_JIS's full-width digits.
            {"a target of another encoding, read as controls",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><Family PartsGuid='\x82\x50\x82\x51'/></r>",
             {"",
              {"f.xml, line 2, column 12: attribute PartsGuid of Family: \"\u0082P\u0082Q\" begins with U+0082 and "
               "holds U+0082, which does not show, control characters, which a target holds only where its bytes "
               "are of another encoding than the file declares, as Shift_JIS reads them, \"\uff11\uff12\" (if that is "
               "its encoding, its XML declaration "
               "names it: encoding=\"Shift_JIS\"): it is taken as written"}}},
            {"a name with a digit for a letter",
             "<r><Fami1y PartsGuid='a'/></r>",
             {"",
              {"f.xml, line 1, column 4: element Fami1y in r is ignored: did you mean Family? (the name writes \"1\" "
               "where Family writes \"l\": they look alike, as Unicode's confusables have it, but names are compared "
               "as written)"}}},
            // A name written in other characters (full-width letters) is the name it is in Unicode's
            // compatibility form, however many of them it holds.
            {"names in full-width letters",
             "<r>\n<Family Parts\uff27uid='b'/><\uff26\uff41\uff4d\uff49\uff4c\uff59 PartsGuid='c'/></r>",
             {"",
              {"f.xml, line 2, column 9: attribute Parts\uff27uid of Family is ignored: did you mean PartsGuid? (the "
               "name writes U+FF27 where PartsGuid writes \"G\": the same in Unicode's compatibility form, NFKC, but "
               "names are compared as written)",
               "f.xml, line 2, column 24: element \uff26\uff41\uff4d\uff49\uff4c\uff59 in r is ignored: did you mean "
               "Family? (the name writes U+FF26 U+FF41 U+FF4D U+FF49 U+FF4C U+FF59 where Family writes \"Family\": "
               "the same in Unicode's compatibility form, NFKC, but names are compared as written)"}}},
        },
        fetest::LoadWith<PartsmithTargets>);
}

}  // namespace
