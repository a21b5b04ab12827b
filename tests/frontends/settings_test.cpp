// Partsmith's settings files and the cache-information file.
#include <gtest/gtest.h>

#include "FileNotices.h"
#include "TempDir.h"
#include "frontends/XmlFiles.h"
#include "partsmith/PartsmithCacheInfo.h"
#include "partsmith/PartsmithSettings.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::TempDir;

namespace {

// ---------------------------------------------------------------- targets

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
    ASSERT_EQ(t.Load(file), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(t.Guids(), GetParam().guids);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetsTable,
    ::testing::Values(
        TargetsCase{"Missing", nullptr, false, {}},
        TargetsCase{"Empty", "", false, {}},
        TargetsCase{"NotWellFormed", "<r><Family PartsGuid='a'></r>", false, {}},
        TargetsCase{"NoChildren", "<r/>", true, {}},
        TargetsCase{"Families",
                    "<?xml version='1.0'?><Targets><Family PartsGuid='a'/><!-- c -->text"
                    "<Family PartsGuid='b'/><Family PartsGuid='a'/></Targets>",
                    true, {"a", "b"}},
        TargetsCase{"MissingAttributeGivesEmptyText", "<r><Family/></r>", true, {""}},
        TargetsCase{"OtherNamesAndDepthIgnored",
                    "<r><family PartsGuid='x'/><g><Family PartsGuid='y'/></g>"
                    "<Family partsguid='z'/></r>",
                    true, {""}}),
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
    EXPECT_EQ(t.PlaceOf(t.Listed().back()).Say("x"), dir / "t.xml" + ", line 2, column " + std::to_string(39999 * 28 + 1) + ": x");
}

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

class Mapping : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mapping.OpenXMLFile(dir.Write("m.xml", kMapping))); }
    const PartsmithMappingPartsItem* Find(const std::string& model,
                                          std::map<std::string, std::string> props = {},
                                          bool mirrored = false) {
        return mapping.GetPartsMappingItem("G", "Pump", mirrored, model, props);
    }
    TempDir dir;
    PartsmithMapping mapping;
};

TEST_F(Mapping, StoresEntriesUnderTheirKeys) {
    EXPECT_FALSE(mapping.DamperNote);
    std::vector<std::string> keys;
    for (const auto& [k, v] : mapping.partsDictionary) keys.push_back(k + "#" + std::to_string(v.size()));
    EXPECT_EQ(keys, (std::vector<std::string>{"G\\Pump\\False#2", "G\\Pump\\False\\M1#2",
                                              "G\\Pump\\False\\M2#1", "G\\Pump\\False\\M3#1",
                                              "G\\Pump\\True#1"}));
}

TEST_F(Mapping, ReadsTheEntryFields) {
    const auto& item = mapping.partsDictionary.at("G\\Pump\\False\\M1").front();
    EXPECT_EQ(item.FamilyCategory, -2001140);
    EXPECT_EQ(item.FamilyName, "F2");
    EXPECT_EQ(item.TypeName, "T2");
    EXPECT_EQ(item.PropertyKeys(), (std::map<std::string, std::string>{{"a", "1"}, {"c", "2:3"}}));
    EXPECT_EQ(item.AlignZ, AlignmentZ::Upper10);
    EXPECT_EQ(item.AlignX, AlignmentX::Right);
    EXPECT_EQ(item.AlignY, AlignmentY::Center);
    EXPECT_EQ(item.AngleZ, 90);
    EXPECT_EQ(item.OffsetY, -1.5);
    EXPECT_TRUE(item.Reverse);
    ASSERT_EQ(item.TypeParameters().Count(), 1u);
    EXPECT_EQ(item.TypeParameters().Find("W")->Value, "2");
    ASSERT_EQ(item.InstanceParameters().Count(), 1u);
    EXPECT_EQ(item.InstanceParameters().Find("H")->Value, "3");
    // Without FamilyName the entry keeps only its category, so it applies to every part.
    const auto& bare = mapping.partsDictionary.at("G\\Pump\\False\\M3").front();
    EXPECT_EQ(bare.FamilyCategory, -2000151);
    EXPECT_TRUE(bare.PropertyKeys().empty());
    EXPECT_EQ(bare.TypeParameters().Count(), 0u);
}

TEST_F(Mapping, LooksUpTheEntryThatApplies) {
    struct Case {
        std::string model;
        std::map<std::string, std::string> props;
        bool mirrored;
        std::string familyName;  // empty: none
    };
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
        ASSERT_TRUE(item) << c.model;
        EXPECT_EQ(item->FamilyName, c.familyName) << c.model;
    }
    EXPECT_EQ(mapping.GetPartsMappingItem("G", "Valve", false), nullptr);
    EXPECT_EQ(mapping.GetPartsMappingItem("G", "Pump", false)->FamilyName, "F1");
}

TEST(MappingFile, FailsOrRaisesOnBadFiles) {
    TempDir dir;
    PartsmithMapping m;
    EXPECT_FALSE(m.OpenXMLFile(dir / "missing.xml"));
    EXPECT_FALSE(m.OpenXMLFile(dir.Write("bad.xml", "<r><PartsMappings></r>")));
    EXPECT_TRUE(m.OpenXMLFile(dir.Write("none.xml", "<r><Other/></r>")));
    EXPECT_EQ(m.GetPartsMappingItem("G", "P", false), nullptr);
    // A text the conversions reject is raised to the run, which ends with Error.
    for (const char* body :
         {"<Model Name='{default}' FamilyCategory='Bogus' FamilyName='F' TypeName='T'/>",
          "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
          "<PlacementSetting><AngleZ>ninety</AngleZ></PlacementSetting></Model>",
          "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
          "<PlacementSetting><AlignmentX>Top</AlignmentX></PlacementSetting></Model>",
          "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
          "<PlacementSetting><OffsetX/></PlacementSetting></Model>"}) {
        std::string xml = std::string("<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>") +
                          body + "</Part></BunruiGroup></PartsMappings></r>";
        EXPECT_THROW(m.OpenXMLFile(dir.Write("raise.xml", xml)), kelvane::math::FormatError) << body;
    }
    EXPECT_THROW(m.OpenXMLFile(dir.Write("mirror.xml",
                                         "<r><PartsMappings><BunruiGroup Name='G'>"
                                         "<Part Name='P' Mirrored='yes'/></BunruiGroup>"
                                         "</PartsMappings></r>")),
                 kelvane::math::FormatError);
}

// ---------------------------------------------------------------- parameter settings

TEST(ParameterSettings, LoadsSettings) {
    TempDir dir;
    PartsmithParametersSetting s;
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
    ASSERT_EQ(s.ParameterSettings().size(), 3u);
    EXPECT_EQ(s.ParameterSetting("Parts.A")->Group, 5);
    EXPECT_EQ(s.ParameterSetting("Parts.A")->Guid.ToString(), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(s.ParameterSetting("Parts.B")->Group, 0);
    EXPECT_TRUE(s.ParameterSetting("Parts.B")->Guid.IsEmpty());
    EXPECT_EQ(s.ParameterSetting("Parts.C")->Group, 0);
    EXPECT_EQ(s.ParameterSetting("Parts.D"), nullptr);
}

TEST(ParameterSettings, PrefixStaysOnUnlessTurnedOff) {
    TempDir dir;
    for (auto [header, prefix] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"<Header><Prefix/></Header>", true},
             {"<Header><Prefix>FALSE</Prefix></Header>", false},
             {"<Header><Prefix>true</Prefix></Header>", true}}) {
        PartsmithParametersSetting s;
        ASSERT_TRUE(s.Load(dir.Write("p.xml", "<r>" + header + "</r>"))) << header;
        EXPECT_EQ(s.Prefix, prefix) << header;
    }
}

TEST(ParameterSettings, FailuresReturnFalse) {
    TempDir dir;
    for (const char* xml :
         {"", "<r>", "<r><ParameterSettings><ParameterSetting Key='k'><Guid>xyz</Guid>"
                     "</ParameterSetting></ParameterSettings></r>",
          "<r><ParameterSettings><ParameterSetting Key='k'><Group>Bogus</Group>"
          "</ParameterSetting></ParameterSettings></r>",
          "<r><Header><Prefix>maybe</Prefix></Header></r>"}) {
        PartsmithParametersSetting s;
        EXPECT_FALSE(s.Load(dir.Write("p.xml", xml))) << xml;
    }
    PartsmithParametersSetting s;
    EXPECT_FALSE(s.Load(dir / "missing.xml"));
}

TEST(ParameterSettings, KeyGroups) {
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
        EXPECT_EQ(PartsmithParametersSetting::IsFamilyParameter(c.key), c.family) << c.key;
        EXPECT_EQ(PartsmithParametersSetting::ParameterSettingType(c.key), c.type) << c.key;
    }
}

// ---------------------------------------------------------------- what the files say

TEST(WhatTheFilesSay, Targets) {
    ExpectSaid(
        {
            {"all read", "<r><Family PartsGuid='a'/></r>", {}},
            {"not XML", "<r>\n  <Family PartsGuid='a'>\n</r>", {"not XML: line 3, column 3: Start-end tags mismatch", {}}},
            {"unknown element", "<r>\n <Famly PartsGuid='a'/><Family PartsGuid='b'/></r>",
             {"", {"f.xml, line 2, column 2: element Famly in r is ignored: only Family is read there"}}},
            {"unknown attributes and inner elements",
             "<r a='1' xmlns='urn:x' xml:lang='ja'><Family PartsGuid='a' Guid='b'><g/></Family></r>",
             {"",
              {"f.xml, line 1, column 4: attribute a of r is ignored",
               "f.xml, line 1, column 60: attribute Guid of Family is ignored",
               "f.xml, line 1, column 69: element g in Family is ignored"}}},
            {"nested family", "<r><g><Family PartsGuid='y'/></g></r>",
             {"", {"f.xml, line 1, column 4: element g in r is ignored: only Family is read there"}}},
        },
        [](const std::string& f, std::string* e, const frontends::Notice& n) { return PartsmithTargets().Load(f, e, n); });
}

TEST(WhatTheFilesSay, Mapping) {
    auto model = [](const std::string& inner, const std::string& attributes = "FamilyCategory='-1'") {
        return "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='{default}' " + attributes +
               " FamilyName='F' TypeName='T'>" + inner + "</Model></Part></BunruiGroup></PartsMappings></r>";
    };
    auto placement = [&](const std::string& inner) { return model("<PlacementSetting>" + inner + "</PlacementSetting>"); };
    ExpectSaid(
        {
            {"all read", placement("<AngleZ>90</AngleZ>"), {}},
            {"not a number", placement("\n  <AngleZ>ninety</AngleZ>"),
             {"raised: line 3, column 11: element AngleZ: not a number: \"ninety\"", {}}},
            {"empty number", placement("<OffsetX/>"),
             {"raised: line 2, column 91: element OffsetX: not a number: \"\"", {}}},
            {"not an alignment", placement("<AlignmentX>Top</AlignmentX>"),
             {"raised: line 2, column 103: element AlignmentX: not an enumerator: \"Top\" (one of None, Left, Left10, "
              "Left20, Left30, Left40, Center, Right40, Right30, Right20, Right10, Right or a number from 0 to 11)",
              {}}},
            {"alignment out of range", placement("<AlignmentZ>12</AlignmentZ>"),
             {"raised: line 2, column 103: element AlignmentZ: enumerator value out of range: \"12\" (one of None, "
              "Lower, Lower10, Lower20, Lower30, Lower40, Center, Upper40, Upper30, Upper20, Upper10, Upper or a "
              "number from 0 to 11)",
              {}}},
            // A value over lines is placed at its text, not at the line break that opens it.
            {"a number over lines", placement("<AngleZ>\n  ninety\n</AngleZ>"),
             {"raised: line 3, column 3: element AngleZ: not a number: \"\n  ninety\n\"", {}}},
            {"alignment beyond every whole number", placement("<AlignmentZ>99999999999</AlignmentZ>"),
             {"raised: line 2, column 103: element AlignmentZ: enumerator value out of range: \"99999999999\" (one of "
              "None, Lower, Lower10, Lower20, Lower30, Lower40, Center, Upper40, Upper30, Upper20, Upper10, Upper or a "
              "number from 0 to 11)",
              {}}},
            {"category out of range", model("", "FamilyCategory='-99999999999'"),
             {"raised: line 2, column 25: attribute FamilyCategory of Model: enumerator value out of range: "
              "\"-99999999999\" (one of INVALID, BIC_MechanicalEquipment, BIC_ElectricalEquipment, BIC_GenericModel or "
              "a whole number from -2147483648 to 2147483647)",
              {}}},
            {"not a boolean", placement("<Reverse>yes</Reverse>"),
             {"raised: line 2, column 100: element Reverse: not a boolean: \"yes\"", {}}},
            {"not a category", model("", "FamilyCategory='BIC_Nonsense'"),
             {"raised: line 2, column 25: attribute FamilyCategory of Model: not an enumerator: \"BIC_Nonsense\" "
              "(one of INVALID, BIC_MechanicalEquipment, BIC_ElectricalEquipment, BIC_GenericModel or a whole number)",
              {}}},
            {"mirrored not a boolean",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='P' Mirrored='yes'/></BunruiGroup></PartsMappings></r>",
             {"raised: line 2, column 16: attribute Mirrored of Part: not a boolean: \"yes\"", {}}},
            {"damper note not a boolean", "<r><PartsMappings><Settings><DamperNote>no</DamperNote></Settings></PartsMappings></r>",
             {"raised: line 1, column 41: element DamperNote: not a boolean: \"no\"", {}}},
            {"not XML", "<r>\n<PartsMappings>\n</r>", {"not XML: line 3, column 3: Start-end tags mismatch", {}}},
            {"unknown placement", placement("<AngleW>90</AngleW>"),
             {"",
              {"f.xml, line 2, column 91: element AngleW in PlacementSetting is ignored: not one of AlignmentZ, "
               "AlignmentX, AlignmentY, AngleZ, AngleX, AngleY, OffsetZ, OffsetX, OffsetY, Reverse"}}},
            {"placement outside its parent", model("<AngleZ>90</AngleZ>"),
             {"", {"f.xml, line 2, column 73: element AngleZ in Model is ignored: it belongs in PlacementSetting"}}},
            {"unknown group", "<r><PartsMappings>\n<Grup Name='G'/></PartsMappings></r>",
             {"", {"f.xml, line 2, column 1: element Grup in PartsMappings is ignored: not one of Settings, BunruiGroup"}}},
            {"unknown parameter and attribute", model("<OtherParameter Name='X'>5</OtherParameter>", "FamilyCategory='-1' Colour='red'"),
             {"",
              {"f.xml, line 2, column 45: attribute Colour of Model is ignored",
               "f.xml, line 2, column 86: element OtherParameter in Model is ignored: not one of PlacementSetting, "
               "InstanceParameter, TypeParameter"}}},
            {"parameter without name or value", model("<TypeParameter>1</TypeParameter><TypeParameter Name='W'/>"),
             {"",
              {"f.xml, line 2, column 73: element TypeParameter in Model is ignored: it has no Name",
               "f.xml, line 2, column 105: element TypeParameter in Model is ignored: it has no value"}}},
            {"a property key without a colon", model("", "FamilyCategory='-1' PropertyKeys='a:1|b'"),
             {"", {"f.xml, line 2, column 45: attribute PropertyKeys of Model: the piece \"b\" is ignored: it has no \":\""}}},
            {"model without a family name",
             "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='{default}' FamilyCategory='-1' "
             "TypeName='T'><AngleZ/></Model></Part></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 45: attribute TypeName of Model is ignored: Model has no FamilyName",
               "f.xml, line 2, column 58: element AngleZ in Model is ignored: Model has no FamilyName"}}},
            {"model without a category", model("", "Colour='red'"),
             {"", {"f.xml, line 2, column 1: element Model in Part is ignored: it has no FamilyCategory"}}},
        },
        [](const std::string& f, std::string* e, const frontends::Notice& n) { return PartsmithMapping().OpenXMLFile(f, e, n); });
}

TEST(WhatTheFilesSay, ParameterSettings) {
    auto setting = [](const std::string& inner) {
        return "<r><ParameterSettings>\n<ParameterSetting Key='Parts.A'>" + inner + "</ParameterSetting></ParameterSettings></r>";
    };
    ExpectSaid(
        {
            {"all read", setting("<Group>None</Group><Guid>2d4e6f00-0000-0000-0000-000000000000</Guid>"), {}},
            {"not a GUID", setting("<Guid>2d4e6fXX-0000-0000-0000-000000000000</Guid>"),
             {"line 2, column 39: element Guid: not a GUID: \"2d4e6fXX-0000-0000-0000-000000000000\"", {}}},
            {"not a group", setting("<Group>Bogus</Group>"),
             {"line 2, column 40: element Group: not an enumerator: \"Bogus\" (one of None or a whole number)", {}}},
            {"group out of range", setting("<Group>\n 99999999999</Group>"),
             {"line 3, column 2: element Group: enumerator value out of range: \"\n 99999999999\" (one of None or a "
              "whole number from -2147483648 to 2147483647)",
              {}}},
            {"prefix not a boolean", "<r><Header>\n<Prefix>maybe</Prefix></Header></r>",
             {"line 2, column 9: element Prefix: not a boolean: \"maybe\"", {}}},
            {"not XML", "<r>\n<Header>\n</r>", {"not XML: line 3, column 3: Start-end tags mismatch", {}}},
            {"unknown key element", setting("<Grp>1</Grp>"),
             {"", {"f.xml, line 2, column 33: element Grp in ParameterSetting is ignored: not one of Group, Guid"}}},
            {"a key outside its group", "<r>\n<ParameterSetting Key='Parts.A'/><Header><Group>1</Group></Header></r>",
             {"",
              {"f.xml, line 2, column 1: element ParameterSetting in r is ignored: it belongs in ParameterSettings",
               "f.xml, line 2, column 42: element Group in Header is ignored: it belongs in ParameterSetting"}}},
            // Each key outside the group that makes family parameters once, however often it is given.
            {"keys outside the group that is read",
             "<r><ParameterSettings>\n<ParameterSetting Key='Common.Airflow'/><ParameterSetting Key='Parts.A'/>"
             "<ParameterSetting Key='Common.Airflow'><Group>1</Group></ParameterSetting><ParameterSetting Key='Size'/>"
             "</ParameterSettings></r>",
             {"",
              {"f.xml, line 2, column 1: key Common.Airflow is ignored: only a key of the group Parts makes a family "
               "parameter",
               "f.xml, line 2, column 148: key Size is ignored: only a key of the group Parts makes a family parameter"}}},
            {"setting without key", "<r><ParameterSettings><ParameterSetting><Group>1</Group></ParameterSetting></ParameterSettings></r>",
             {"", {"f.xml, line 1, column 23: element ParameterSetting in ParameterSettings is ignored: it has no Key"}}},
        },
        [](const std::string& f, std::string* e, const frontends::Notice& n) { return PartsmithParametersSetting().Load(f, e, n); });
}

// A place is counted in the characters of the file whatever its encoding and line ends, and a
// line that ends in CR alone is a line.
TEST(WhatTheFilesSay, PlacesInEveryEncodingAndLineEnd) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"ENCODING\"?>\n";
    auto targets = [](const std::string& f, std::string* e, const frontends::Notice& n) {
        return PartsmithTargets().Load(f, e, n);
    };
    fetest::ExpectSaidInEveryForm(
        {
            {"ignored", head + "<Targets>\n  <Famly PartsGuid='é'/>\n  <Family PartsGuid='ü' Guid='ä'/>\n</Targets>",
             {"",
              {"f.xml, line 3, column 3: element Famly in Targets is ignored: only Family is read there",
               "f.xml, line 4, column 25: attribute Guid of Family is ignored"}}},
            {"beyond the basic plane", head + "<Targets>\n<Family PartsGuid='\U0001F600' Guid='ä'/></Targets>",
             {"", {"f.xml, line 3, column 23: attribute Guid of Family is ignored"}}},
            {"not XML", head + "<Targets>\n  <Family PartsGuid='é'>\n</Targets>",
             {"not XML: line 4, column 3: Start-end tags mismatch", {}}},
        },
        targets);
    fetest::ExpectSaidInEveryForm(
        {
            {"a value", head + "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='é' "
                               "FamilyCategory='-1' FamilyName='F' TypeName='T' Colour='ü'>\n"
                               "<PlacementSetting>\n  <AngleZ>ninety</AngleZ></PlacementSetting></Model></Part>"
                               "</BunruiGroup></PartsMappings></r>",
             {"raised: line 5, column 11: element AngleZ: not a number: \"ninety\"",
              {"f.xml, line 3, column 65: attribute Colour of Model is ignored"}}},
        },
        [](const std::string& f, std::string* e, const frontends::Notice& n) { return PartsmithMapping().OpenXMLFile(f, e, n); });
    fetest::ExpectSaidInEveryForm(
        {
            {"a value", head + "<r>\n<ParameterSettings><ParameterSetting Key='Parts.é'>\n<Grp/>\n  <Guid>xyz</Guid>"
                               "</ParameterSetting></ParameterSettings></r>",
             {"line 5, column 9: element Guid: not a GUID: \"xyz\"",
              {"f.xml, line 4, column 1: element Grp in ParameterSetting is ignored: not one of Group, Guid"}}},
        },
        [](const std::string& f, std::string* e, const frontends::Notice& n) { return PartsmithParametersSetting().Load(f, e, n); });
}

// ---------------------------------------------------------------- cache information

TEST(CacheInfo, WritesTheDocument) {
    TempDir dir;
    auto guid = kelvane::math::GUID::Parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    std::vector<kelvane::StrakeParameterInfo> infos{{"Parts.Flow", "Kelvane_Flow", 1, 0, guid},
                                                    {"HyperLink.U", "U", 8, -77, {}}};
    PartsmithCacheInfo info("Pivra_9", "PivraLinkStrake 1.0.0.0", -2001140, infos);
    infos.clear();  // the object holds its own copies
    std::string file = dir / "sub/Pump.xml";
    ASSERT_TRUE(PartsmithCacheInfo("old", "old", 1, {}).Save(file));
    ASSERT_TRUE(info.Save(file));
    EXPECT_EQ(fetest::ReadFile(file),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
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
    PartsmithCacheInfo empty("c", "m", 12345, {});
    ASSERT_TRUE(empty.Save(dir / "e.xml"));
    EXPECT_NE(fetest::ReadFile(dir / "e.xml").find("<FamilyCategory>12345</FamilyCategory>\n  <ParameterInfos />"),
              std::string::npos);
    // A folder that cannot be created: a file stands in its place.
    dir.Write("blocker", "");
    EXPECT_FALSE(empty.Save(dir / "blocker/x.xml"));
}

}  // namespace
