// Partsmith's settings files and the cache-information file.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "partsmith/PartsmithCacheInfo.h"
#include "partsmith/PartsmithSettings.h"

using namespace partsmith;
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
    if (GetParam().ok) EXPECT_EQ(t.Guids(), GetParam().guids);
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
