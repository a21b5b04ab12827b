// Partsmith's settings files and the cache-information file.
#include <gtest/gtest.h>

#include "FileNotices.h"
#include "Looked.h"
#include "MadeOutput.h"
#include "TempDir.h"
#include "frontends/XmlFiles.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/Paths.h"
#include "partsmith/PartsmithCacheInfo.h"
#include "partsmith/PartsmithSettings.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::TempDir;

namespace {

// ---------------------------------------------------------------- targets

struct TargetsCase {
    // The lambda at the end of the instantiation makes this the last part of the test's name, so
    // it may hold only letters, digits and underscores and must differ from case to case.
    const char* name;
    const char* xml;  // nullptr: no file
    // What Load must return. When it is false the set below is not looked at, so the failing rows
    // leave it empty.
    bool ok;
    // A set, so neither the order of the targets in the file nor a target given twice can show
    // here.
    std::set<std::string> guids;
};

// Holds nothing of its own: the fixture exists to carry the row as its parameter, and the test
// body makes its own folder and reader. Rows therefore share no state.
class TargetsTable : public ::testing::TestWithParam<TargetsCase> {};

// Runs once for each row: writes the row's text if it has one, loads it with a new reader, and
// compares first the result and then the targets.
TEST_P(TargetsTable, Loads) {
    TempDir dir;
    // The path is built whether or not a file is written, so that the row Missing still has a path
    // to load, one at which nothing stands.
    std::string file = dir / "targets.xml";
    // The test is on the pointer and not on the text: "" is not nullptr, so the row Empty writes a
    // file of no bytes and is a different case from Missing, though both must fail.
    if (GetParam().xml) dir.Write("targets.xml", GetParam().xml);
    PartsmithTargets t;
    // An ASSERT, so a wrong result ends this row here and the targets are not compared after a
    // load that went the other way.
    ASSERT_EQ(fetest::ResultAlone(t.Load(file), t), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(t.Guids(), GetParam().guids);
    }
}

// In Families, three elements give two targets, because "a" stands twice, and the comment and the
// text between them do not disturb the reading. In OtherNamesAndDepthIgnored, "family" differs in
// letter case and the inner Family is not a child of the root, so x and y are not read. The last
// Family is read, but its attribute is partsguid and not PartsGuid, so it gives the empty text,
// just as a Family without attributes does.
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
    // The size is what makes this test: with a few targets, a reader that counted from the head of
    // the file for each place would look no different from one that goes on from where it was.
    TempDir dir;
    std::string xml = "<Targets>\n";
    // The numbers run from 100000 to 139999, six digits throughout, so each element is 28
    // characters long: 8 for "<Family ", 11 for "PartsGuid='", 6 digits and 3 for "'/>". The
    // column expected at the end rests on this equal width.
    for (int i = 0; i < 40000; ++i) xml += "<Family PartsGuid='" + std::to_string(100000 + i) + "'/>";
    PartsmithTargets t;
    // The end tag is added to a copy, so xml.size() below leaves out its 10 bytes and is a
    // slightly tighter bound than the size of the file.
    ASSERT_TRUE(t.Load(dir.Write("t.xml", xml + "</Targets>")));
    // Stops the test if a target is lost: Listed().back() below needs a list that is not empty,
    // and the column expected there is that of the 40000th target.
    ASSERT_EQ(t.Listed().size(), 40000u);
    // This must come before the first PlaceOf. It shows that loading alone counted no byte, which
    // could not be seen any more once a place had been asked for.
    EXPECT_EQ(t.Places()->Counted(), 0u);
    // The places are thrown away: the loop is run for what it adds to Counted(). It asks in the
    // order of the list, so the counting can go on from the target before.
    for (const auto& target : t.Listed()) t.PlaceOf(target);
    // The bound is 10 + 40000 * 28 = 1120010 bytes. Counting from the head of the file for each
    // target would come to some 22 thousand million, so a return to that way of counting fails
    // here and does not merely run slowly.
    EXPECT_LE(t.Places()->Counted(), xml.size());
    // The last target has 39999 others before it on its line, so its column is 39999 * 28 + 1 =
    // 1119973; the 1 is there because columns count from 1. It is asked for after the bound was
    // checked, so this second question for the same place does not enter into that check.
    EXPECT_EQ(t.PlaceOf(t.Listed().back()).Say("x"),
              dir / "t.xml" + ", line 2, column " + std::to_string(39999 * 28 + 1) + ": x");
}

// A target is compared as text and not as a GUID: letter case and braces count. This differs from
// the Guid of a parameter setting, which is converted and may be written with braces and without
// dashes.
TEST(Targets, ComparesExactly) {
    TempDir dir;
    PartsmithTargets t;
    ASSERT_TRUE(t.Load(dir.Write("t.xml", "<r><Family PartsGuid='AB-CD'/></r>")));
    EXPECT_TRUE(t.Contains("AB-CD"));
    EXPECT_FALSE(t.Contains("ab-cd"));
    EXPECT_FALSE(t.Contains("{AB-CD}"));
}

// ---------------------------------------------------------------- mapping

const char* kMapping = R"(<?xml version="1.0" encoding="utf-8"?>
<Root>
  <PartsMappings>
    <Settings><DamperNote>false</DamperNote></Settings>
    <BunruiGroup Name="G">
      <Part Name="Pump">
        <Model Name="{default}" FamilyCategory="BIC_GenericModel" FamilyName="F0" TypeName="T0"/>
        <Model Name="{default}" FamilyCategory="-2001040" FamilyName="F1" TypeName="T1"/>
        <Model Name="M1" FamilyCategory="BIC_MechanicalEquipment" FamilyName="F2" TypeName="T2"
               PropertyKeys="a:1|b|c:2:3">
          <PlacementSetting>
            <AlignmentZ>Upper10</AlignmentZ><AlignmentX>Right</AlignmentX><AlignmentY>6</AlignmentY>
            <AngleZ>90</AngleZ><OffsetY>-1.5</OffsetY><Reverse>True</Reverse>
          </PlacementSetting>
          <TypeParameter Name="W">1</TypeParameter>
          <TypeParameter Name="W">2</TypeParameter>
          <InstanceParameter Name="H">3</InstanceParameter>
          <InstanceParameter Name="">4</InstanceParameter>
          <OtherParameter Name="X">5</OtherParameter>
        </Model>
        <Model Name="M1" FamilyCategory="BIC_GenericModel" FamilyName="F3" TypeName="T3"/>
        <Model Name="M2" FamilyCategory="BIC_ElectricalEquipment" FamilyName="F4" TypeName="T4"
               PropertyKeys="a:9"/>
        <Model Name="M3" FamilyCategory="BIC_GenericModel" TypeName="T5" PropertyKeys="a:1">
          <TypeParameter Name="W">1</TypeParameter>
        </Model>
        <Model Name="M4" FamilyName="no category"/>
        <Model FamilyCategory="BIC_GenericModel" FamilyName="no name" TypeName="x"/>
      </Part>
      <Part Name="Pump" Mirrored="True">
        <Model Name="{default}" FamilyCategory="BIC_GenericModel" FamilyName="FM" TypeName="TM"/>
      </Part>
      <Part><Model Name="{default}" FamilyCategory="BIC_GenericModel" FamilyName="x" TypeName="x"/></Part>
    </BunruiGroup>
    <BunruiGroup>
      <Part Name="Pump"><Model Name="{default}" FamilyCategory="-1" FamilyName="x" TypeName="x"/></Part>
    </BunruiGroup>
  </PartsMappings>
  <Other><BunruiGroup Name="H"/></Other>
</Root>)";

// GoogleTest makes a new fixture for each test, so each one loads kMapping again into a reader of
// its own, and what one test does to the mapping cannot reach another.
class Mapping : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test's body from running, so the bodies may take for
    // granted that the file was read.
    void SetUp() override { ASSERT_TRUE(mapping.OpenXMLFile(dir.Write("m.xml", kMapping))); }
    // Fixes the group G and the part Pump, which the lookups of the fixture's file share, and
    // leaves open what the cases vary. The result is nullptr when nothing applies, so a caller
    // checks it before reading from it.
    const PartsmithMappingPartsItem* Find(const std::string& model, std::map<std::string, std::string> props = {},
                                          bool mirrored = false) {
        // The order of the arguments differs from that of Find: here mirrored stands before the
        // model and the properties.
        return mapping.GetPartsMappingItem("G", "Pump", mirrored, model, props);
    }
    TempDir dir;
    PartsmithMapping mapping;
};

// A key is group, part and mirrored, joined by backslashes, with the model's name as a fourth
// piece. A model named {default} gets no fourth piece: it is stored under the key of its part,
// which is where a lookup falls back to.
TEST_F(Mapping, StoresEntriesUnderTheirKeys) {
    // The file turns this off in Settings, which stands beside the groups inside PartsMappings.
    EXPECT_FALSE(mapping.DamperNote);
    std::vector<std::string> keys;
    // Joins the key and the number of its entries into one text, so that a single comparison shows
    // both a missing key and an entry that was lost or put under the wrong key.
    for (const auto& [k, v] : mapping.partsDictionary) keys.push_back(k + "#" + std::to_string(v.size()));
    // F0 and F1 share the part's key and F2 and F3 the key of M1, hence the two counts of 2. Not
    // stored are M4, which has no category, the Model, the Part and the BunruiGroup without a
    // Name, and the group H, which stands outside PartsMappings. The comparison is of vectors, so
    // the dictionary must also run in the order of its keys, a key before those that it begins.
    EXPECT_EQ(keys, (std::vector<std::string>{"G\\Pump\\False#2", "G\\Pump\\False\\M1#2", "G\\Pump\\False\\M2#1",
                                              "G\\Pump\\False\\M3#1", "G\\Pump\\True#1"}));
}

// Reads the entry that sets nearly every field, and then M3, which shows how little is kept of an
// entry without a FamilyName.
TEST_F(Mapping, ReadsTheEntryFields) {
    // Two entries stand under this key in the order of the file, so front() is F2 and not F3. at()
    // throws when the key is missing, which ends the test instead of adding an empty entry.
    const auto& item = mapping.partsDictionary.at("G\\Pump\\False\\M1").front();
    // The file writes BIC_MechanicalEquipment: the name of a category is turned into its number on
    // reading. A number is taken too, as in the entry F1.
    EXPECT_EQ(item.FamilyCategory, -2001140);
    EXPECT_EQ(item.FamilyName, "F2");
    EXPECT_EQ(item.TypeName, "T2");
    // "a:1|b|c:2:3" is cut at "|" into three pieces. "b" has no colon and is dropped; "c:2:3" is
    // cut at its first colon alone, so the value keeps the second one and is "2:3".
    EXPECT_EQ(item.PropertyKeys(), (std::map<std::string, std::string>{{"a", "1"}, {"c", "2:3"}}));
    EXPECT_EQ(item.AlignZ, AlignmentZ::Upper10);
    EXPECT_EQ(item.AlignX, AlignmentX::Right);
    // The file writes 6 here and not a name: an alignment may be given by the number of its
    // enumerator.
    EXPECT_EQ(item.AlignY, AlignmentY::Center);
    EXPECT_EQ(item.AngleZ, 90);
    // The offset is negative and has a fraction that a double holds exactly, so it can be compared
    // for equality.
    EXPECT_EQ(item.OffsetY, -1.5);
    // Written "True" in the file, with a capital.
    EXPECT_TRUE(item.Reverse);
    // The file gives W twice. A name is held once and the later value replaces the earlier, so the
    // count is 1 and the value "2". It is an ASSERT because the next line reads through what Find
    // returns.
    ASSERT_EQ(item.TypeParameters().Count(), 1u);
    EXPECT_EQ(item.TypeParameters().Find("W")->Value, "2");
    // Of the two in the file, the one whose Name is the empty text is dropped, and OtherParameter
    // is counted neither here nor among the type parameters.
    ASSERT_EQ(item.InstanceParameters().Count(), 1u);
    EXPECT_EQ(item.InstanceParameters().Find("H")->Value, "3");
    // Without FamilyName the entry keeps only its category, so it applies to every part.
    const auto& bare = mapping.partsDictionary.at("G\\Pump\\False\\M3").front();
    // The file writes BIC_GenericModel. The category is read although the entry has no FamilyName,
    // and the entry is stored all the same.
    EXPECT_EQ(bare.FamilyCategory, -2000151);
    // M3 does have PropertyKeys="a:1" in the file. If they were kept, the entry would apply only
    // to parts with that property.
    EXPECT_TRUE(bare.PropertyKeys().empty());
    // Likewise its TypeParameter W, a child element, is passed over and not stored.
    EXPECT_EQ(bare.TypeParameters().Count(), 0u);
}

// A lookup tries the key with the model first and then the key of the part alone. Within a key, an
// entry whose property keys are met by the part wins over one without keys, and among those
// without keys the last one wins.
TEST_F(Mapping, LooksUpTheEntryThatApplies) {
    // One lookup and the FamilyName of the entry it must find. The family names in kMapping differ
    // from one another, so the name alone tells which entry was taken.
    struct Case {
        std::string model;
        std::map<std::string, std::string> props;
        bool mirrored;
        std::string familyName;  // empty: none
    };
    // The two ways back to the part's key end differently. M9 has no key of its own and gets F1,
    // the last entry there. M2 has a key, but its one entry asks for a:9, so with a:1 the lookup
    // takes F0, the first entry there. With a:9 the same model gives F4. The mirrored row reads
    // from the separate key G\Pump\True, where FM is the only entry.
    for (const auto& c : std::vector<Case>{
             // Matching keys win over an earlier entry without keys; extra properties are fine.
             {"M1", {{"a", "1"}, {"c", "2:3"}, {"z", "0"}}, false, "F2"},
             // Keys that do not match leave the last entry without keys.
             {"M1", {{"a", "1"}}, false, "F3"},
             // A model without a key of its own falls back to the part key, where the later
             // entry without keys wins.
             {"M9", {}, false, "F1"},
             {"", {}, false, "F1"},
             // Nothing applies under M2: the first entry of the part key, keys or not.
             {"M2", {{"a", "1"}}, false, "F0"},
             {"M2", {{"a", "9"}}, false, "F4"},
             {"", {}, true, "FM"},
         }) {
        const auto* item = Find(c.model, c.props, c.mirrored);
        // Must be an ASSERT: the next line reads through the pointer. The model is added to the
        // message because the rows run in one loop and would otherwise not be told apart.
        ASSERT_TRUE(item) << c.model;
        EXPECT_EQ(item->FamilyName, c.familyName) << c.model;
    }
    // No key begins with G\Valve, so there is nothing to fall back to and the answer is nullptr
    // rather than an error.
    EXPECT_EQ(mapping.GetPartsMappingItem("G", "Valve", false), nullptr);
    // The model and the properties may be left out. That is the same lookup as the row with an
    // empty model and no properties, and it gives the same entry.
    EXPECT_EQ(mapping.GetPartsMappingItem("G", "Pump", false)->FamilyName, "F1");
}

// Two kinds of failure are kept apart: a file that is missing or not well formed makes OpenXMLFile
// return false, while a value that cannot be converted raises RaisedError. A caller has to be
// ready for both.
TEST(MappingFile, FailsOrRaisesOnBadFiles) {
    TempDir dir;
    // One reader takes the whole series of files, so a load must also work after one that failed.
    PartsmithMapping m;
    EXPECT_FALSE(fetest::ResultAlone(m.OpenXMLFile(dir / "missing.xml"), m));
    EXPECT_FALSE(fetest::ResultAlone(m.OpenXMLFile(dir.Write("bad.xml", "<r><PartsMappings></r>")), m));
    // A file without PartsMappings is no failure: it loads and maps nothing, as the lookup on the
    // next line shows.
    EXPECT_TRUE(m.OpenXMLFile(dir.Write("none.xml", "<r><Other/></r>")));
    EXPECT_EQ(m.GetPartsMappingItem("G", "P", false), nullptr);
    // A text the conversions reject is raised to the run, which ends with Error.
    for (const char* body : {"<Model Name='{default}' FamilyCategory='Bogus' FamilyName='F' TypeName='T'/>",
                             "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
                             "<PlacementSetting><AngleZ>ninety</AngleZ></PlacementSetting></Model>",
                             "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
                             "<PlacementSetting><AlignmentX>Top</AlignmentX></PlacementSetting></Model>",
                             "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
                             "<PlacementSetting><OffsetX/></PlacementSetting></Model>"}) {
        // The first piece is made a std::string because two character pointers cannot be added.
        // The line around the body is complete and valid, so the only thing left to raise is the
        // value in the body.
        std::string xml = std::string("<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>") + body +
                          "</Part></BunruiGroup></PartsMappings></r>";
        // The four bodies fail in different conversions: a category that is no name of one, a
        // number written as a word, "Top", which is no alignment in X, and an empty element where
        // a number is read. The empty one is refused and not taken as 0.
        EXPECT_THROW(m.OpenXMLFile(dir.Write("raise.xml", xml)), kelvane::RaisedError) << body;
    }
    // The Part holds no Model, so this shows that Mirrored is converted when the Part is read,
    // even if no entry will ever be stored for it. Only a boolean is taken here, and "yes" is not
    // one.
    EXPECT_THROW(m.OpenXMLFile(dir.Write("mirror.xml", "<r><PartsMappings><BunruiGroup Name='G'>"
                                                       "<Part Name='P' Mirrored='yes'/></BunruiGroup>"
                                                       "</PartsMappings></r>")),
                 kelvane::RaisedError);
}

// ---------------------------------------------------------------- parameter settings

TEST(ParameterSettings, LoadsSettings) {
    // The file below mixes settings that are complete, partly filled, given twice, without a key
    // and of another element name, so that the count and the lookups show which of them are kept.
    TempDir dir;
    PartsmithParametersSetting s;
    // A ParameterSetting is kept under its Key. Prefix stands in Header, outside the settings, and
    // is read from there.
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
    // A, B and C. The setting without a Key and the element Other are not kept, and C, given
    // twice, counts once.
    ASSERT_EQ(s.ParameterSettings().size(), 3u);
    EXPECT_EQ(s.ParameterSetting("Parts.A")->Group, 5);
    // The file writes the GUID in braces, without dashes and partly in capitals. Those forms are
    // taken on reading, and ToString gives the one form with dashes and lower case.
    EXPECT_EQ(s.ParameterSetting("Parts.A")->Guid.ToString(), "01234567-89ab-cdef-0123-456789abcdef");
    // B has no Group element at all, which gives the same 0 that the name None stands for.
    EXPECT_EQ(s.ParameterSetting("Parts.B")->Group, 0);
    // A missing Guid is no failure: the field stays the empty GUID, which a caller tells from a
    // given one by IsEmpty.
    EXPECT_TRUE(s.ParameterSetting("Parts.B")->Guid.IsEmpty());
    // The later C replaces the earlier one, whose Group was 1. Its Guid element is empty, and the
    // file loads nonetheless, unlike one whose Guid is a text that is no GUID.
    EXPECT_EQ(s.ParameterSetting("Parts.C")->Group, 0);
    // The file does have the key Parts.D, but on an element named Other, so it is not a setting.
    EXPECT_EQ(s.ParameterSetting("Parts.D"), nullptr);
}

// The default is true and holds both when Header is missing and when Prefix is there without a
// text, so an empty element is not refused as a boolean. "FALSE" turns it off: letter case does
// not count in the value.
TEST(ParameterSettings, PrefixStaysOnUnlessTurnedOff) {
    TempDir dir;
    for (auto [header, prefix] :
         std::vector<std::pair<std::string, bool>>{{"", true},
                                                   {"<Header><Prefix/></Header>", true},
                                                   {"<Header><Prefix>FALSE</Prefix></Header>", false},
                                                   {"<Header><Prefix>true</Prefix></Header>", true}}) {
        // A new reader for each row: the default could not be seen in a reader that an earlier row
        // had already turned off.
        PartsmithParametersSetting s;
        ASSERT_TRUE(s.Load(dir.Write("p.xml", "<r>" + header + "</r>"))) << header;
        EXPECT_EQ(s.Prefix, prefix) << header;
    }
}

// Differs from the mapping on purpose of the caller's side: here a text that does not convert is
// not raised but makes Load return false, just as a missing or broken file does.
TEST(ParameterSettings, FailuresReturnFalse) {
    TempDir dir;
    // In order: a file of no bytes, a root that is not ended, a Guid, a Group and a Prefix whose
    // texts do not convert. One bad value fails the whole file and not just its own setting.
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
    EXPECT_FALSE(fetest::ResultAlone(s.Load(dir / "missing.xml"), s));
}

// A reader's Failure() is the reason of its last load alone: a file that loads after one that
// does not, or after a file that is missing, leaves no error.
TEST(SettingsFiles, AFailureIsTheReasonOfTheLastLoadAlone) {
    // Runs the same check on the three readers, so that a failure kept from an earlier file cannot
    // be taken for the result of a later one.
    TempDir dir;
    // An empty root is enough for the three formats: it holds nothing to read and nothing to
    // refuse.
    const std::string good = dir.Write("good.xml", "<r/>");
    // A generic lambda, so that the one serves both readers whose method is named Load. The
    // mapping reads through OpenXMLFile and needs the lambda of its own below.
    auto load = [](auto& reader, const std::string& file) { return reader.Load(file); };
    fetest::ExpectFailureOfTheLastLoadAlone(PartsmithTargets(), load, good, "targets");
    fetest::ExpectFailureOfTheLastLoadAlone(
        PartsmithMapping(), [](auto& r, const std::string& f) { return r.OpenXMLFile(f); }, good, "mapping");
    fetest::ExpectFailureOfTheLastLoadAlone(PartsmithParametersSetting(), load, good, "parameter settings");
}

// The group is the text before the first dot, compared whole and by letter case. "Parts2.Flow"
// begins with the same letters but is another group, and "Parts.a.b" still belongs to Parts.
TEST(ParameterSettings, KeyGroups) {
    // The two answers are independent of each other: family is true for the group Parts alone, and
    // type is 8 for the group HyperLink and 1 for the other keys here, the empty key included.
    struct Case {
        const char* key;
        bool family;
        int32_t type;
    };
    for (const auto& c : std::vector<Case>{{"Parts.Flow", true, 1},
                                           {"Parts.a.b", true, 1},
                                           {"parts.Flow", false, 1},
                                           {"Parts2.Flow", false, 1},
                                           {"HyperLink.Url", false, 8},
                                           {"Hyperlink.Url", false, 1},
                                           {"Parts", true, 1},
                                           {"", false, 1}}) {
        // Both functions are static and look at the key alone, so no file is loaded. They also
        // answer for a key such as "Parts", which Load refuses because it names no parameter.
        EXPECT_EQ(PartsmithParametersSetting::IsFamilyParameter(c.key), c.family) << c.key;
        EXPECT_EQ(PartsmithParametersSetting::ParameterSettingType(c.key), c.type) << c.key;
    }
}

// ---------------------------------------------------------------- what the files say

TEST(WhatTheFilesSay, Targets) {
    // A row is a name, the file's text and what is said of it: the error first, then the notices
    // of what was passed over. A notice opens with the file's name and does not stop the load, so
    // its row has an empty error. The attributes xmlns and xml:lang are passed over without a
    // notice. In the nested case only g is named: once an element is ignored, what stands inside
    // it is not reported as well.
    ExpectSaid(
        {
            {"all read", "<r><Family PartsGuid='a'/></r>", {}},
            {"not XML",
             "<r>\n  <Family PartsGuid='a'>\n</r>",
             {"not XML: line 3, column 3: Start-end tags mismatch", {}}},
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
        },
        fetest::LoadWith<PartsmithTargets>);
}

// An error that opens with "raised:" left the reader as an exception; one without it came from a
// load that returned false. Conversions are raised, while broken XML and bytes that do not fit the
// encoding are not.
TEST(WhatTheFilesSay, Mapping) {
    auto model = [](const std::string& inner, const std::string& attributes = "FamilyCategory='-1'") {
        // With the default attributes the start tag is 72 characters long, so what is passed as
        // inner begins at column 73. Rows that change the attributes move it.
        return "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='{default}' " + attributes +
               " FamilyName='F' TypeName='T'>" + inner + "</Model></Part></BunruiGroup></PartsMappings></r>";
    };
    // The tag PlacementSetting takes 18 characters, so its content begins at column 91. The text
    // of an AngleZ put there begins at 99 and that of an AlignmentX at 103.
    auto placement = [&](const std::string& inner) {
        return model("<PlacementSetting>" + inner + "</PlacementSetting>");
    };
    // A value that does not convert is placed at its text, but an empty element has none and is
    // placed at its tag: OffsetX at 91. An attribute is placed at its name, column 25, unless a
    // character inside the value is at fault, as with &nbsp; at 41. A Model without a category is
    // dropped whole, so its attribute Colour gets no notice. One without a FamilyName is kept, and
    // the attributes and elements that no longer count are named one by one.
    ExpectSaid(
        {
            {"all read", placement("<AngleZ>90</AngleZ>"), {}},
            {"not a number",
             placement("\n  <AngleZ>ninety</AngleZ>"),
             {"raised: line 3, column 11: element AngleZ: not a number: \"ninety\"", {}}},
            {"empty number",
             placement("<OffsetX/>"),
             {"raised: line 2, column 91: element OffsetX: not a number: \"\"", {}}},
            {"not an alignment",
             placement("<AlignmentX>Top</AlignmentX>"),
             {"raised: line 2, column 103: element AlignmentX: not an enumerator: \"Top\" (one of None, Left, Left10, "
              "Left20, Left30, Left40, Center, Right40, Right30, Right20, Right10, Right or a number from 0 to 11)",
              {}}},
            {"alignment out of range",
             placement("<AlignmentZ>12</AlignmentZ>"),
             {"raised: line 2, column 103: element AlignmentZ: enumerator value out of range: \"12\" (one of None, "
              "Lower, Lower10, Lower20, Lower30, Lower40, Center, Upper40, Upper30, Upper20, Upper10, Upper or a "
              "number from 0 to 11)",
              {}}},
            // A value over lines is placed at its text, not at the line break that opens it.
            {"a number over lines",
             placement("<AngleZ>\n  ninety\n</AngleZ>"),
             {"raised: line 3, column 3: element AngleZ: not a number: \"\n  ninety\n\"", {}}},
            {"alignment beyond every whole number",
             placement("<AlignmentZ>99999999999</AlignmentZ>"),
             {"raised: line 2, column 103: element AlignmentZ: enumerator value out of range: \"99999999999\" (one of "
              "None, Lower, Lower10, Lower20, Lower30, Lower40, Center, Upper40, Upper30, Upper20, Upper10, Upper or a "
              "number from 0 to 11)",
              {}}},
            {"category out of range",
             model("", "FamilyCategory='-99999999999'"),
             {"raised: line 2, column 25: attribute FamilyCategory of Model: enumerator value out of range: "
              "\"-99999999999\" (one of INVALID, BIC_MechanicalEquipment, BIC_ElectricalEquipment, BIC_GenericModel or "
              "a whole number from -2147483648 to 2147483647)",
              {}}},
            {"a number out of range",
             placement("<AngleZ>1e999</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: a number out of range: \"1e999\"", {}}},
            {"a byte that is not UTF-8 in a value",
             placement("<AngleZ>9\xb0</AngleZ>"),
             {"line 2, column 100: element AngleZ: a byte that is not UTF-8 (0xb0): \"9\xb0\"" +
                  fetest::kNamesNoEncoding,
              {}}},
            {"an entity in an attribute",
             model("", "FamilyCategory='&nbsp;'"),
             {"not XML: line 2, column 41: attribute FamilyCategory of Model: the entity &nbsp; is not one that XML "
              "defines (&lt; &gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): "
              "\"&nbsp;\"",
              {}}},
            {"not a boolean",
             placement("<Reverse>yes</Reverse>"),
             {"raised: line 2, column 100: element Reverse: not a boolean: \"yes\"", {}}},
            {"not a category",
             model("", "FamilyCategory='BIC_Nonsense'"),
             {"raised: line 2, column 25: attribute FamilyCategory of Model: not an enumerator: \"BIC_Nonsense\" "
              "(one of INVALID, BIC_MechanicalEquipment, BIC_ElectricalEquipment, BIC_GenericModel or a whole number)",
              {}}},
            {"mirrored not a boolean",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='P' "
             "Mirrored='yes'/></BunruiGroup></PartsMappings></r>",
             {"raised: line 2, column 16: attribute Mirrored of Part: not a boolean: \"yes\"", {}}},
            {"damper note not a boolean",
             "<r><PartsMappings><Settings><DamperNote>no</DamperNote></Settings></PartsMappings></r>",
             {"raised: line 1, column 41: element DamperNote: not a boolean: \"no\"", {}}},
            {"not XML", "<r>\n<PartsMappings>\n</r>", {"not XML: line 3, column 3: Start-end tags mismatch", {}}},
            {"unknown placement",
             placement("<AngleW>90</AngleW>"),
             {"",
              {"f.xml, line 2, column 91: element AngleW in PlacementSetting is ignored: did you mean AngleZ, AngleX "
               "or "
               "AngleY?"}}},
            {"placement outside its parent",
             model("<AngleZ>90</AngleZ>"),
             {"", {"f.xml, line 2, column 73: element AngleZ in Model is ignored: it belongs in PlacementSetting"}}},
            {"unknown group",
             "<r><PartsMappings>\n<Grup Name='G'/></PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 1: element Grup in PartsMappings is ignored: not one of Settings, BunruiGroup"}}},
            {"unknown parameter and attribute",
             model("<OtherParameter Name='X'>5</OtherParameter>", "FamilyCategory='-1' Colour='red'"),
             {"",
              {"f.xml, line 2, column 45: attribute Colour of Model is ignored",
               "f.xml, line 2, column 86: element OtherParameter in Model is ignored: not one of PlacementSetting, "
               "InstanceParameter, TypeParameter"}}},
            {"parameter without name or value",
             model("<TypeParameter>1</TypeParameter><TypeParameter Name='W'/>"),
             {"",
              {"f.xml, line 2, column 73: element TypeParameter in Model is ignored: it has no Name",
               "f.xml, line 2, column 105: element TypeParameter in Model is ignored: it has no value"}}},
            {"a property key without a colon",
             model("", "FamilyCategory='-1' PropertyKeys='a:1|b'"),
             {"",
              {"f.xml, line 2, column 45: attribute PropertyKeys of Model: the piece \"b\" is ignored: it has no "
               "\":\""}}},
            {"model without a family name",
             "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='{default}' FamilyCategory='-1' "
             "TypeName='T'><AngleZ/></Model></Part></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 45: attribute TypeName of Model is ignored: Model has no FamilyName",
               "f.xml, line 2, column 58: element AngleZ in Model is ignored: Model has no FamilyName"}}},
            {"model without a category",
             model("", "Colour='red'"),
             {"", {"f.xml, line 2, column 1: element Model in Part is ignored: it has no FamilyCategory"}}},
        },
        fetest::LoadWith<PartsmithMapping, &PartsmithMapping::OpenXMLFile>);
}

// Conversions fail here without "raised:", because this reader returns false where the mapping
// raises. The notices have the same form in both.
TEST(WhatTheFilesSay, ParameterSettings) {
    auto setting = [](const std::string& inner) {
        return "<r><ParameterSettings>\n<ParameterSetting Key='Parts.A'>" + inner +
               "</ParameterSetting></ParameterSettings></r>";
    };
    // Makes a file whose only setting has this key and no content, so whatever is said concerns
    // the key. The attribute stands at column 19, after the 18 characters of "<ParameterSetting ".
    auto key = [](const std::string& key) {
        return "<r><ParameterSettings>\n<ParameterSetting Key='" + key + "'/></ParameterSettings></r>";
    };
    // A key with nothing before or after its dot, or with no dot, fails the load and is placed at
    // the attribute, column 19. A key that is whole but of another group only gets a notice,
    // placed at the element. Common.Airflow is given at columns 1 and 74 and named once, at the
    // first. A group near to Parts, by a slip or by letter case, brings a suggestion with the rest
    // of the key kept.
    ExpectSaid(
        {
            {"all read", setting("<Group>None</Group><Guid>2d4e6f00-0000-0000-0000-000000000000</Guid>"), {}},
            {"not a GUID",
             setting("<Guid>2d4e6fXX-0000-0000-0000-000000000000</Guid>"),
             {"line 2, column 39: element Guid: not a GUID: \"2d4e6fXX-0000-0000-0000-000000000000\"", {}}},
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
             {"line 2, column 9: element Prefix: not a boolean: \"maybe\"", {}}},
            {"not XML", "<r>\n<Header>\n</r>", {"not XML: line 3, column 3: Start-end tags mismatch", {}}},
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
            {"a group misspelt",
             key("Prats.Flow"),
             {"", {"f.xml, line 2, column 1: key \"Prats.Flow\" is ignored: did you mean Parts.Flow?"}}},
            {"a group in other letter case",
             key("parts.Flow"),
             {"", {"f.xml, line 2, column 1: key \"parts.Flow\" is ignored: did you mean Parts.Flow?"}}},
            {"setting without key",
             "<r><ParameterSettings><ParameterSetting><Group>1</Group></ParameterSetting></ParameterSettings></r>",
             {"",
              {"f.xml, line 1, column 23: element ParameterSetting in ParameterSettings is ignored: it has no Key"}}},
        },
        fetest::LoadWith<PartsmithParametersSetting>);
}

// A place is counted in the characters of the file whatever its encoding and line ends, and a
// line that ends in CR alone is a line.
TEST(WhatTheFilesSay, PlacesInEveryEncodingAndLineEnd) {
    // The word ENCODING holds the place of the encoding's name, which has to agree with the form
    // in which the text is written out.
    const std::string head = "<?xml version=\"1.0\" encoding=\"ENCODING\"?>\n";
    // The letters outside ASCII stand before the place asked for, so a count of bytes or code
    // units would come out wrong. The one beyond the basic plane is four bytes in UTF-8 and two
    // code units in UTF-16 but one character: it stands at column 20, and Guid follows at 23.
    fetest::ExpectSaidInEveryForm(
        {
            {"ignored",
             head + "<Targets>\n  <Famly PartsGuid='é'/>\n  <Family PartsGuid='ü' Guid='ä'/>\n</Targets>",
             {"",
              {"f.xml, line 3, column 3: element Famly in Targets is ignored: did you mean Family?",
               "f.xml, line 4, column 25: attribute Guid of Family is ignored"}}},
            {"beyond the basic plane",
             head + "<Targets>\n<Family PartsGuid='\U0001F600' Guid='ä'/></Targets>",
             {"", {"f.xml, line 3, column 23: attribute Guid of Family is ignored"}}},
            {"not XML",
             head + "<Targets>\n  <Family PartsGuid='é'>\n</Targets>",
             {"not XML: line 4, column 3: Start-end tags mismatch", {}}},
        },
        fetest::LoadWith<PartsmithTargets>);
    fetest::ExpectSaidInEveryForm(
        {
            {"a value",
             head + "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='é' "
                    "FamilyCategory='-1' FamilyName='F' TypeName='T' Colour='ü'>\n"
                    "<PlacementSetting>\n  <AngleZ>ninety</AngleZ></PlacementSetting></Model></Part>"
                    "</BunruiGroup></PartsMappings></r>",
             {"raised: line 5, column 11: element AngleZ: not a number: \"ninety\"",
              {"f.xml, line 3, column 65: attribute Colour of Model is ignored"}}},
        },
        fetest::LoadWith<PartsmithMapping, &PartsmithMapping::OpenXMLFile>);
    fetest::ExpectSaidInEveryForm(
        {
            {"a value",
             head + "<r>\n<ParameterSettings><ParameterSetting Key='Parts.é'>\n<Grp/>\n  <Guid>xyz</Guid>"
                    "</ParameterSetting></ParameterSettings></r>",
             {"line 5, column 9: element Guid: not a GUID: \"xyz\"",
              {"f.xml, line 4, column 1: element Grp in ParameterSetting is ignored: did you mean Group?"}}},
        },
        fetest::LoadWith<PartsmithParametersSetting>);
}

// ---------------------------------------------------------------- what XML does not take

const auto LoadTargets = fetest::LoadWith<PartsmithTargets>;

// What the parser would take though XML does not is refused at its first fault, placed, with the
// value it stands in; the same file with the fault mended loads.
TEST(WhatTheFilesSay, WhatXmlDoesNotTake) {
    auto family = [](const std::string& guid) { return "<Targets>\n<Family PartsGuid='" + guid + "'/></Targets>"; };
    // Puts the text into Targets itself, after a Family of 9 characters, so that it begins at
    // column 10 and is said to be of the element Targets and not of an attribute.
    auto text = [](const std::string& text) { return "<Targets>\n<Family/>" + text + "</Targets>"; };
    // "not XML:" opens the errors for what breaks XML's rules. It is missing where the file may be
    // XML but is not read: bytes outside the encoding, a DOCTYPE with declarations, an entity from
    // an external DTD. Some literals are split, as "a\xe9" "b", because a hex escape takes in each
    // hex digit that follows and would swallow the b. Those with a NUL are given their length,
    // since it would end them early. The last rows hold two faults in both orders, and the one
    // that stands first is said.
    ExpectSaid(
        {
            // Characters.
            {"a byte that is not UTF-8",
             family("a\xe9"
                    "b"),
             {"line 2, column 21: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"a\xe9"
              "b\"" +
                  fetest::kNamesNoEncoding,
              {}}},
            {"a surrogate written in UTF-8",
             family("\xed\xa0\x80"),
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xed): \"\xed\xa0\x80\"" +
                  fetest::kNamesNoEncoding,
              {}}},
            {"a byte that is not UTF-8 in a file that declares it",
             "<?xml version='1.0' encoding='UTF-8'?>\n" + text("\xff"),
             {"line 3, column 10: element Targets: a byte that is not UTF-8 (0xff): \"\xff\"; the file reads whole as "
              "windows-1252: if that is its encoding, its XML declaration names it (encoding=\"windows-1252\")",
              {}}},
            {"a byte that is not UTF-8 outside every value",
             "<Targets>\n<!-- \xff -->\n</Targets>",
             {"line 2, column 6: a byte that is not UTF-8 (0xff)" + fetest::kNamesNoEncoding, {}}},
            {"a control character",
             family("a\x01"),
             {"not XML: line 2, column 21: attribute PartsGuid of Family: a control character (U+0001), which XML "
              "does not take: \"a\x01\"",
              {}}},
            {"a NUL",
             text(std::string("a\0b", 3)),
             {"not XML: line 2, column 11: element Targets: a control character (U+0000), which XML does not take: " +
                  std::string("\"a\0b\"", 5),
              {}}},
            {"no character",
             family("\xef\xbf\xbe"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: U+FFFE is no character that XML takes: "
              "\"\xef\xbf\xbe\"",
              {}}},
            // References.
            {"an entity that XML does not define",
             family("a&nbsp;b"),
             {"not XML: line 2, column 21: attribute PartsGuid of Family: the entity &nbsp; is not one that XML "
              "defines (&lt; &gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): "
              "\"a&nbsp;b\"",
              {}}},
            {"an entity that XML does not define in a text",
             text("\n  &copy;"),
             {"not XML: line 3, column 3: element Targets: the entity &copy; is not one that XML defines (&lt; &gt; "
              "&amp; &apos; &quot;; any other character is written by its number, as &#160;): \"\n  &copy;\"",
              {}}},
            {"a lone ampersand",
             text("A & B"),
             {"not XML: line 2, column 12: element Targets: a \"&\" that begins no reference (the character itself is "
              "written &amp;): \"A & B\"",
              {}}},
            {"a reference without its semicolon",
             family("&amp"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: a \"&\" that begins no reference (the "
              "character itself is written &amp;): \"&amp\"",
              {}}},
            {"a reference to NUL",
             family("&#0;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#0; refers to no character that XML takes: "
              "\"&#0;\"",
              {}}},
            {"a reference to a surrogate",
             family("&#xD800;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#xD800; refers to no character that XML "
              "takes: \"&#xD800;\"",
              {}}},
            {"a reference past the last character",
             family("&#99999999999;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#99999999999; refers to no character that "
              "XML takes: \"&#99999999999;\"",
              {}}},
            {"a reference that is no number",
             family("&#X41;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#X41; is no character reference (&#160; or "
              "&#xA0;): \"&#X41;\"",
              {}}},
            {"a \"<\" in an attribute",
             family("a<b"),
             {"not XML: line 2, column 21: attribute PartsGuid of Family: a \"<\" in the value of an attribute (it is "
              "written &lt;): \"a<b\"",
              {}}},
            {"\"]]>\" in a text",
             text("a]]>"),
             {"not XML: line 2, column 11: element Targets: \"]]>\" in a text (its \">\" is written &gt;): \"a]]>\"",
              {}}},
            // The document's form.
            {"an attribute given twice",
             "<Targets>\n<Family PartsGuid='a' PartsGuid='b'/></Targets>",
             {"not XML: line 2, column 23: attribute PartsGuid of Family: given a second time (an attribute stands "
              "once in an element): \"b\"",
              {}}},
            {"an attribute given twice among many",
             "<Targets><Family a='1' b='1' c='1' d='1' e='1' f='1' g='1' h='1' i='1' j='1' c='2'/></Targets>",
             {"not XML: line 1, column 78: attribute c of Family: given a second time (an attribute stands once in an "
              "element): \"2\"",
              {}}},
            {"a second root element",
             "<Targets/>\n<Targets><Family PartsGuid='a'/></Targets>",
             {"not XML: line 2, column 1: element Targets: a second root element (a file has one)", {}}},
            {"a text after the root",
             "<Targets/>\nx",
             {"not XML: line 2, column 1: a text outside the root element: \"\nx\"", {}}},
            {"a text before the root",
             "x<Targets/>",
             {"not XML: line 1, column 1: a text outside the root element: \"x\"", {}}},
            {"a reference to a space after the root",
             "<Targets/>\n&#32;",
             {"not XML: line 2, column 1: a text outside the root element: \"\n&#32;\"", {}}},
            {"a reference to a line feed before the root",
             "&#10;<Targets/>",
             {"not XML: line 1, column 1: a text outside the root element: \"&#10;\"", {}}},
            // Comments.
            {"two dashes inside a comment",
             "<Targets>\n<!-- a -- b -->\n</Targets>",
             {"not XML: line 2, column 8: \"--\" inside a comment (a comment holds no two dashes in a row, nor ends "
              "in a dash: its first \"--\" is its end, \"-->\")",
              {}}},
            {"a comment that ends in a dash",
             "<Targets><Family/><!-- a ---></Targets>",
             {"not XML: line 1, column 26: \"--\" inside a comment (a comment holds no two dashes in a row, nor ends "
              "in a dash: its first \"--\" is its end, \"-->\")",
              {}}},
            {"two dashes inside a comment before the root",
             "<!--\r\n--x-->\r\n<Targets/>",
             {"not XML: line 2, column 1: \"--\" inside a comment (a comment holds no two dashes in a row, nor ends "
              "in a dash: its first \"--\" is its end, \"-->\")",
              {}}},
            {"a CDATA section after the root",
             "<Targets/><![CDATA[ ]]>",
             {"not XML: line 1, column 20: a text outside the root element: \" \"", {}}},
            {"no root element", "<!-- nothing -->\n", {"not XML: line 2, column 1: no root element", {}}},
            {"an empty file", "", {"not XML: line 1, column 1: no root element", {}}},
            // The XML declaration.
            {"a declaration after a space",
             " <?xml version='1.0'?><Targets/>",
             {"not XML: line 1, column 2: the XML declaration: it stands at the head of the file, before all else",
              {}}},
            {"a declaration in capitals",
             "<?XML version='1.0'?><Targets/>",
             {"not XML: line 1, column 1: the XML declaration: <?xml is written in lower case", {}}},
            {"a declaration without a version",
             "<?xml encoding='UTF-8'?><Targets/>",
             {"not XML: line 1, column 7: the XML declaration: not <?xml version=\"1.0\" encoding=\"NAME\" "
              "standalone=\"yes\"?> (encoding and standalone may be left out)",
              {}}},
            {"a declaration in another order",
             "<?xml version='1.0' standalone='yes' encoding='UTF-8'?><Targets/>",
             {"not XML: line 1, column 38: the XML declaration: not <?xml version=\"1.0\" encoding=\"NAME\" "
              "standalone=\"yes\"?> (encoding and standalone may be left out)",
              {}}},
            {"a version that is not XML 1",
             "<?xml version='2.0'?><Targets/>",
             {"not XML: line 1, column 16: version of the XML declaration: not a version of XML 1: \"2.0\"", {}}},
            {"not the name of an encoding",
             "<?xml version='1.0' encoding='UTF-8//IGNORE'?><Targets/>",
             {"not XML: line 1, column 31: encoding of the XML declaration: not the name of an encoding: "
              "\"UTF-8//IGNORE\" (iconv -l lists the names that this system knows)",
              {}}},
            {"standalone neither yes nor no",
             "<?xml version='1.0' standalone='maybe'?><Targets/>",
             {"not XML: line 1, column 33: standalone of the XML declaration: not yes or no: \"maybe\"", {}}},
            // A DOCTYPE.
            {"a DOCTYPE that declares an entity",
             "<!DOCTYPE Targets [\n<!ENTITY e 'x'>\n]>\n<Targets/>",
             {"line 1, column 19: a DOCTYPE with declarations of its own ([...]) is not read: a settings file names "
              "each character itself, or by its number (&#160;)",
              {}}},
            // XML, but what declares the entity is not read.
            {"an entity that only an external DTD would declare",
             "<!DOCTYPE Targets SYSTEM \"targets[1].dtd\">\n<Targets>&e;</Targets>",
             {"line 2, column 10: element Targets: the entity &e; is declared outside the file, in the DTD "
              "\"targets[1].dtd\", if anywhere, and declarations outside the file are not read (XML defines &lt; "
              "&gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): \"&e;\"",
              {}}},
            {"an entity that only the DTD of a public identifier would declare",
             "<!DOCTYPE Targets PUBLIC '-//Kelvane//Targets//EN' 't.dtd'>\n"
             "<Targets><Family PartsGuid='&e;'/></Targets>",
             {"line 2, column 29: attribute PartsGuid of Family: the entity &e; is declared outside the file, in the "
              "DTD \"t.dtd\", if anywhere, and declarations outside the file are not read (XML defines &lt; &gt; "
              "&amp; &apos; &quot;; any other character is written by its number, as &#160;): \"&e;\"",
              {}}},
            {"a \"[\" in a public identifier",
             "<!DOCTYPE Targets PUBLIC \"[\" \"t.dtd\">\n<Targets/>",
             {"not XML: line 1, column 27: a public identifier of a DOCTYPE holds letters, digits, spaces and "
              "-'()+,./:=?;!*#@$_% alone: \"[\"",
              {}}},
            {"a tab in a public identifier",
             "<!DOCTYPE Targets PUBLIC '-//K//T\t1//EN' 't.dtd'>\n<Targets/>",
             {"not XML: line 1, column 34: a public identifier of a DOCTYPE holds letters, digits, spaces and "
              "-'()+,./:=?;!*#@$_% alone: \"-//K//T\t1//EN\"",
              {}}},
            {"a DOCTYPE after the root",
             "<Targets/><!DOCTYPE Targets>",
             {"not XML: line 1, column 21: a DOCTYPE after the root element", {}}},
            // The first fault counts, whatever its kind.
            {"a fault of form after a bad byte",
             "<Targets>\n<Family PartsGuid='\xff'/></Target>",
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xff): \"\xff\"" +
                  fetest::kNamesNoEncoding,
              {}}},
            {"a bad byte after a fault of form",
             "<Targets>\n<Family PartsGuid='a'></Targets>\xff",
             {"not XML: line 2, column 25: Start-end tags mismatch", {}}},
            {"an entity before a control character",
             family("&nbsp;\x01"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: the entity &nbsp; is not one that XML "
              "defines (&lt; &gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): "
              "\"&nbsp;\x01\"",
              {}}},
            {"a control character before an entity",
             family("\x01&nbsp;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: a control character (U+0001), which XML "
              "does not take: \"\x01&nbsp;\"",
              {}}},
        },
        LoadTargets);
}

// What XML takes loads as it says it: the predefined entities, references to characters, a
// DOCTYPE that declares nothing, characters that do not show.
TEST(WhatTheFilesSay, WhatXmlTakesLoads) {
    // The counterpart of the table above: what comes close to one of its faults and yet has to
    // load, so that a stricter check does not refuse good files.
    TempDir dir;
    // A "[" inside a quoted DTD name opens no declarations, so that DOCTYPE loads. The "&" in a
    // comment and the &nbsp; in a CDATA section begin no references there, and "]]" without ">"
    // may stand in a text. A space written &#32; at the head of a value is kept: values are not
    // trimmed.
    for (const auto& [xml, guid] : std::vector<std::pair<std::string, std::string>>{
             {"<Targets><Family PartsGuid='&lt;&gt;&amp;&apos;&quot;'/></Targets>", "<>&'\""},
             {"<Targets><Family PartsGuid='&#65;&#x42;&#xa0;&#x1F600;'/></Targets>", "AB\u00a0\U0001F600"},
             {"<!DOCTYPE Targets SYSTEM 'targets.dtd'>\n<Targets><Family PartsGuid='a'/></Targets>", "a"},
             {"<!DOCTYPE Targets PUBLIC \"-//Kelvane//DTD Targets 1.0//EN\" 'targets[1].dtd' >\n<Targets><Family "
              "PartsGuid='a'/></Targets>",
              "a"},
             {"<!-- a - b --><Targets><!----><Family PartsGuid='&#32;a'/><!-- - --></Targets>\n<!-- -->", " a"},
             {"<?xml version='1.1' encoding='utf-8' standalone='no' ?>\n<Targets><Family PartsGuid='a'/></Targets>",
              "a"},
             {"<Targets>\n<Family PartsGuid=\"it's\u00a0\u200b\"/>]]<![CDATA[&nbsp;]]></Targets>\n<!-- & -->",
              "it's\u00a0\u200b"},
         }) {
        // A new reader for each text, so the set compared below holds the target of this text
        // alone.
        PartsmithTargets t;
        EXPECT_TRUE(t.Load(dir.Write("t.xml", xml))) << xml << ": " << t.Failure().Text();
        // Compares the whole set and not just whether the target is in it, so a text that gave a
        // second target would fail too.
        EXPECT_EQ(t.Guids(), std::set<std::string>{guid}) << xml;
    }
}

// Every encoding that the declaration names and the C library knows is read, its places counted
// in the characters of the file as written; UTF-16 and UTF-32 are read as their bytes say.
TEST(WhatTheFilesSay, EveryEncodingThatTheDeclarationNames) {
    // The bytes of guid go into the file as they are, so the caller writes them in the encoding it
    // names. The second Family has an attribute that is not read: its notice carries a column that
    // lies behind the value and so shows whether the value was counted in characters.
    auto declared = [](const std::string& encoding, const std::string& guid) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<Targets><Family PartsGuid=\"" + guid +
               "\"/><Family Guid='x'/></Targets>";
    };
    // The bytes of the file and what must come of them: the value in UTF-8 and the place of what
    // follows it.
    struct Case {
        const char* name;
        std::string xml;
        std::string guid;  // the value read, in UTF-8
        // It is 40 plus the number of characters in the value: 28 characters stand before the
        // value, and three for its end and eight for "<Family " come after it. The first row has 5
        // characters and gives 45. The second has 4 characters in 6 bytes and gives 44, where a
        // count of bytes would give 46.
        size_t column;     // of the attribute ignored, in characters
    };
    // The names are given in several spellings, sjis and latin1 among them, since they are looked
    // up and not compared with a fixed list of one spelling. In the last row the value is two
    // bytes but one character, so column 41 also shows that the old declaration was not followed:
    // read as windows-1252 it would be two characters and give 42.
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
        // The second argument is called with each notice while the file is read, and the lambda
        // collects them. The load returns true although there is one, since a notice is no
        // failure.
        ASSERT_TRUE(t.Load(dir.Write("t.xml", c.xml), [&](const std::string& n) { notices.push_back(n); }))
            << c.name << ": " << t.Failure().Text();
        // The empty text is the second Family, which has no PartsGuid and still counts as a
        // target.
        EXPECT_EQ(t.Guids(), (std::set<std::string>{c.guid, ""})) << c.name;
        // Compares the whole list, so a second notice or none fails as well as a wrong column.
        EXPECT_EQ(notices, std::vector<std::string>{dir / "t.xml" + ", line 2, column " + std::to_string(c.column) +
                                                    ": attribute Guid of Family is ignored"})
            << c.name;
    }
}

// An encoding that is not known, bytes that are no character of the encoding and a code unit of
// UTF-16 or UTF-32 that stands alone are refused at their place.
TEST(WhatTheFilesSay, BytesThatAreNoCharacter) {
    // Unlike a helper that closes the document itself, this leaves it open after the value: tail
    // brings the end of the attribute and of the root, so that a row can put bytes after the last
    // tag.
    auto declared = [](const std::string& encoding, const std::string& tail) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<Targets><Family PartsGuid=\"" + tail;
    };
    // The file in UTF-16 or UTF-32, its "X" made the code unit given.
    auto unicode = [](const std::string& utf8, const fetest::FileForm& form, uint32_t unit,
                      const std::string& tail = {}) {
        // Filled by InForm, which writes the whole text in the form asked for. The lambda then
        // changes bytes in it that no correct conversion would give.
        std::string file;
        EXPECT_TRUE(fetest::InForm(utf8, form, "\n", file));
        // The bytes of one code unit: 2 in UTF-16 and 4 in UTF-32. The search and the replacement
        // below both work on a single unit of this width.
        const size_t width = form.unit == fetest::FileForm::Utf16Le || form.unit == fetest::FileForm::Utf16Be ? 2 : 4;
        // Whether the first byte of a unit is its highest. It has to agree with the form in which
        // the file was written, or the unit put in would be read as another.
        const bool big = form.unit == fetest::FileForm::Utf16Be || form.unit == fetest::FileForm::Utf32Be;
        std::string x, replaced;
        // Writes "X" in the same form to learn its bytes. They must be those of one code unit and
        // nothing more, because they are searched for in the file and just width bytes are taken
        // out there.
        EXPECT_TRUE(fetest::InForm("X", {form.encoding, false, form.unit}, "\n", x));
        // Takes the bytes of the unit in the order of the file; the cast keeps the lowest eight
        // bits of what is shifted down. 0xD800 becomes D8 00 when big and 00 D8 when little, and
        // 0x110000 in little UTF-32 becomes 00 00 11 00.
        for (size_t k = 0; k < width; ++k) replaced += static_cast<char>(unit >> (8 * (big ? width - 1 - k : k)));
        // Replaces the first "X" alone, so the text passed in must have one capital X and none
        // before it. If there were none, find would give npos and replace would throw.
        file.replace(file.find(x), width, replaced);
        // The tail is added as plain bytes and not converted. That is how a file comes to end
        // inside a code unit: one byte after UTF-16, three after UTF-32.
        return file + tail;
    };
    // The encoding's name is the same in both UTF-16 forms; the last field tells the order of the
    // bytes.
    const fetest::FileForm utf16le{"UTF-16", true, fetest::FileForm::Utf16Le},
        utf16be{"UTF-16", false, fetest::FileForm::Utf16Be}, utf32le{"UTF-32", true, fetest::FileForm::Utf32Le};
    const std::string family =
        "<?xml version=\"1.0\" encoding=\"ENCODING\"?>\n<Targets>\n<Family PartsGuid='aX'/></Targets>";
    // The row with the unit 'b' is a good file and shows that the lambda itself breaks nothing.
    // Where a unit is no character, the quoted value has U+FFFD, the bytes EF BF BD, in its place.
    // In the Shift_JIS row the byte 0x93 begins a character of two bytes and the file ends before
    // the second, at column 43: 28 before the value, the "a" and 13 up to the end of the root.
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
              "would not read as itself): \"UTF-16\"",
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
    // The text has a fixed encoding name in place of the word that InForm fills in, so the bytes
    // are UTF-16 while the declaration says otherwise.
    ASSERT_TRUE(fetest::InForm("<?xml version='1.0' encoding='klingon-7'?>\n<Targets/>", utf16le, "\n", file));
    EXPECT_EQ(
        fetest::Read(file, LoadTargets).error,
        "line 1, column 31: encoding of the XML declaration: not an encoding that this system knows: \"klingon-7\" "
        "(iconv -l lists the names that this system knows)");
    // The declaration names an encoding that is known but is not the one of the bytes. That is
    // taken, and the expected error below is empty: the name is only checked for being known.
    ASSERT_TRUE(fetest::InForm("<?xml version='1.0' encoding='windows-1252'?>\n<Targets/>", utf16be, "\n", file));
    EXPECT_EQ(fetest::Read(file, LoadTargets).error, "");
}

// A name a slip away from a common encoding names the nearest; bytes that are no character of the
// encoding declared, but all characters of another, say that the file may be written in it (UTF-8
// first), the byte shown as the byte it is.
TEST(WhatTheFilesSay, WhatHelpsWithAnEncoding) {
    auto declared = [](const std::string& encoding, const std::string& guid) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<Targets><Family PartsGuid=\"" + guid +
               "\"/></Targets>";
    };
    // The part that the errors about a name share. Column 31 is the first letter of the name: the
    // 30 characters before it run from "<?xml " to the opening quote.
    const std::string head = "line 1, column 31: encoding of the XML declaration: ";
    const std::string reads = "; the file reads whole as ";
    // Only one name is put into the advice, even where the list before it has two. The rows that
    // expect two pass the first of them.
    auto names = [](const std::string& encoding) {
        return ": if that is its encoding, its XML declaration names it (encoding=\"" + encoding + "\")";
    };
    // "shift jis" fails as not XML because a space cannot stand in such a name at all; the others
    // are well formed and merely not known. "windows-125" is one character short of nine names,
    // and the nine are listed. In the second Shift_JIS row, five bytes read as three characters,
    // so the sixth, 0x99, is at 29 + 3 = 32. The file then reads whole both as UTF-8 and as
    // windows-1252, and UTF-8 comes first. The bytes of the last row fit no other encoding tried,
    // so nothing is suggested.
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
            {"declared windows-1252, in no encoding",
             declared("windows-1252", "\x81\x8d\x8f"),
             {"line 2, column 29: attribute PartsGuid of Family: the byte 0x81 starts no character of windows-1252: "
              "\"\x81\x8d\x8f\"",
              {}}},
        },
        LoadTargets);
}

// ---------------------------------------------------------------- cache information

TEST(CacheInfo, WritesTheDocument) {
    TempDir dir;
    // Given in capitals and expected in lower case in the document: the GUID is written from its
    // value and not as the text it was parsed from.
    auto guid = kelvane::math::GUID::Parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE").Value();
    // The two differ in each field that is converted on writing. Type 1 is written Text and 8 URL;
    // group 0 has the name None, while -77 has no name and is written as its number; the GUID left
    // empty is written as zeros and not left out.
    std::vector<kelvane::StrakeParameterInfo> infos{{"Parts.Flow", "Kelvane_Flow", 1, 0, guid},
                                                    {"HyperLink.U", "U", 8, -77, {}}};
    // The category is passed as a number and written by its name, BIC_MechanicalEquipment, the
    // reverse of what the mapping does on reading.
    PartsmithCacheInfo info("Pivra_9", "PivraLinkStrake 1.0.0.0", -2001140, infos);
    infos.clear();  // the object holds its own copies
    // Saved as the family run saves it, into the cache's folders made first.
    kelvane::Error why;
    // Keeps its reason in why, which each call sets anew, so after a call it tells of that call
    // alone.
    auto save = [&](const PartsmithCacheInfo& what, const std::string& file) {
        // The first half of the split path is the folder. It has to exist before the file is
        // written, and the folder "sub" below does not exist at the start.
        why = kelvane::files::MakeFolders(kelvane::files::SplitPath(file).first);
        // If the folders could not be made, why is set and the second half is not evaluated, so no
        // write is tried and the reason of the folder is not overwritten.
        return !why && fetest::Saved(what, file, &why);
    };
    std::string file = dir / "sub/Pump.xml";
    // Writes another document to the same path first, so that the next save has a file to replace
    // and nothing of the old one may remain in the text compared below.
    ASSERT_TRUE(save(PartsmithCacheInfo("old", "old", 1, {}), file));
    ASSERT_TRUE(save(info, file));
    // Compares the file byte for byte: the declaration, the namespace, two spaces for each level,
    // line feeds alone and one at the end. The elements stand in the order in which the infos were
    // passed.
    EXPECT_EQ(fetest::ReadFile(file), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                                      "<root xmlns=\"urn:kelvane:pivralink\">\n"
                                      "  <Composer>Pivra_9</Composer>\n"
                                      "  <Manufacturer>PivraLinkStrake 1.0.0.0</Manufacturer>\n"
                                      "  <FamilyCategory>BIC_MechanicalEquipment</FamilyCategory>\n"
                                      "  <ParameterInfos>\n"
                                      "    <Info>\n"
                                      "      <Key>Parts.Flow</Key>\n"
                                      "      <Name>Kelvane_Flow</Name>\n"
                                      "      <Type>Text</Type>\n"
                                      "      <Group>None</Group>\n"
                                      "      <Guid>aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee</Guid>\n"
                                      "    </Info>\n"
                                      "    <Info>\n"
                                      "      <Key>HyperLink.U</Key>\n"
                                      "      <Name>U</Name>\n"
                                      "      <Type>URL</Type>\n"
                                      "      <Group>-77</Group>\n"
                                      "      <Guid>00000000-0000-0000-0000-000000000000</Guid>\n"
                                      "    </Info>\n"
                                      "  </ParameterInfos>\n"
                                      "</root>\n");
    // Covers both things that the first document does not show: a category without a name, which
    // is written as its number, and a list without infos.
    PartsmithCacheInfo empty("c", "m", 12345, {});
    ASSERT_TRUE(save(empty, dir / "e.xml"));
    // A list of no infos is one empty element with a space before the slash, not a start and an
    // end tag.
    EXPECT_NE(fetest::ReadFile(dir / "e.xml").find("<FamilyCategory>12345</FamilyCategory>\n  <ParameterInfos />"),
              std::string::npos);
    // A folder that cannot be created: a file stands in its place.
    dir.Write("blocker", "");
    // The folder asked for is the path of the file just written, so making the folders fails and
    // nothing is saved. The lambda's false comes from its first half.
    EXPECT_FALSE(save(empty, dir / "blocker/x.xml"));
    // The reason names the folder and not the file to be saved, and ends with the system's own
    // text for the error.
    EXPECT_EQ(why.Text(), "cannot make the folder " + kelvane::Quoted(dir / "blocker") + ": Not a directory");
}

}  // namespace
