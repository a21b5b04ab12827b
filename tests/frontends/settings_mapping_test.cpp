// Partsmith's family mapping file: the entries it stores, the one a part finds, and what it says.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FileNotices.h"
#include "Looked.h"
#include "TempDir.h"
#include "kelvane/Core.h"
#include "kelvane/LookAlike.h"
#include "partsmith/PartsmithMapping.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::TempDir;

namespace {

// Five dictionary keys come out of this text. A Model named {default} goes under its part's key,
// another one under that key plus its own name. Left out are M4, which has no FamilyCategory, the
// Model without a Name, the Part without a Name and the part in a BunruiGroup without a Name. The
// tests below count entries and depend on their order within a key, so a Model added or moved here
// changes list sizes, the first entry of a list and the last one without property keys.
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

// GoogleTest builds a new object of this class for each TEST_F, so a test starts from a freshly
// written file and a freshly loaded mapping, and nothing it does to either reaches the next test.
class Mapping : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body. The bodies can therefore take
    // entries with at() and front() without first asking whether the file was read.
    void SetUp() override { ASSERT_TRUE(mapping.OpenXMLFile(dir.Write("m.xml", kMapping))); }
    // Asks for part Pump of group G, the one part name of kMapping that has entries in both the
    // mirrored and the unmirrored form. The defaults stand for the plain question: no properties
    // and not mirrored. The result is null when nothing is found, so callers check it before they
    // read through it.
    const PartsmithMappingPartsItem* Find(const std::string& model, std::map<std::string, std::string> props = {},
                                          bool mirrored = false) {
        // The mirrored flag comes third here but last in Find, where it is the argument most calls
        // could leave out. Keep the two orders apart when adding a parameter.
        return mapping.GetPartsMappingItem("G", "Pump", mirrored, model, props);
    }
    // Declared before the mapping, so it is constructed first and destroyed last: the directory
    // outlasts the object that loaded a file from it.
    TempDir dir;
    PartsmithMapping mapping;
};

// Checks the shape of the dictionary as a whole, keys and list sizes together, so that an entry
// that should have been dropped shows up as a surplus key or a larger count.
TEST_F(Mapping, StoresEntriesUnderTheirKeys) {
    // The value comes from the Settings element, which stands beside the groups inside
    // PartsMappings and not within one of them.
    EXPECT_FALSE(mapping.DamperNote);
    std::vector<std::string> keys;
    // Flattens the dictionary to text such as G\Pump\False#2, the key followed by the number of
    // entries under it, so that one comparison covers both and a failure prints them readably.
    for (const auto& [k, v] : mapping.partsDictionary) keys.push_back(k + "#" + std::to_string(v.size()));
    // A key is group, part and the mirrored flag spelt True or False, joined by backslashes, with
    // the model name added unless it is {default}. A Part without a Mirrored attribute counts as
    // False. The two {default} models of the unmirrored Pump share one key, as do the two M1
    // models, hence the sizes of 2. The comparison depends on order, and here sorted order and
    // file order give the same sequence.
    EXPECT_EQ(keys, (std::vector<std::string>{"G\\Pump\\False#2", "G\\Pump\\False\\M1#2", "G\\Pump\\False\\M2#1",
                                              "G\\Pump\\False\\M3#1", "G\\Pump\\True#1"}));
}

// Reads one entry that fills in nearly everything and one that lacks its FamilyName, to show what
// is converted, what is dropped and what is kept.
TEST_F(Mapping, ReadsTheEntryFields) {
    // Two models are named M1. The list keeps them in file order, so front() is the one with
    // family F2, and the one with F3 comes after it. A missing key would make at() throw and fail
    // the test.
    const auto& item = mapping.partsDictionary.at("G\\Pump\\False\\M1").front();
    // The attribute holds the name BIC_MechanicalEquipment, and the entry stores the number that
    // name stands for. Elsewhere in the file the number itself is written, as in
    // FamilyCategory="-2001040", and is accepted too.
    EXPECT_EQ(item.FamilyCategory, -2001140);
    EXPECT_EQ(item.FamilyName, "F2");
    EXPECT_EQ(item.TypeName, "T2");
    // The attribute is a:1|b|c:2:3. It is split at the bars, and each piece at its first colon, so
    // c keeps 2:3 as its value. The piece b has no colon and adds no key.
    EXPECT_EQ(item.PropertyKeys(), (std::map<std::string, std::string>{{"a", "1"}, {"c", "2:3"}}));
    // An alignment can be given by name, as here and for AlignX, or by number, as for AlignY
    // below.
    EXPECT_EQ(item.AlignZ, AlignmentZ::Upper10);
    EXPECT_EQ(item.AlignX, AlignmentX::Right);
    // The file writes AlignmentY as 6. The enumerators are counted from None as 0, so 6 is Center,
    // just as in the AlignmentX list quoted by the messages further down: None, Left, Left10,
    // Left20, Left30, Left40, Center.
    EXPECT_EQ(item.AlignY, AlignmentY::Center);
    EXPECT_EQ(item.AngleZ, 90);
    // Both -1.5 and the 90 above have an exact binary form, so plain equality is enough. A value
    // such as 0.1 would need more care if the field and the literal differed in type.
    EXPECT_EQ(item.OffsetY, -1.5);
    // Written True with a capital in the file. Booleans are taken in any letter case, but no other
    // words for them are, as the rows with yes and no below show.
    EXPECT_TRUE(item.Reverse);
    // The two TypeParameter elements are both named W, and they end up as one parameter. The count
    // is asserted, not just expected, because the next line reads through the result of Find.
    ASSERT_EQ(item.TypeParameters().Count(), 1u);
    // Of two parameters with the same name the later value stays: 1 is read first and 2 replaces
    // it.
    EXPECT_EQ(item.TypeParameters().Find("W")->Value, "2");
    // The second InstanceParameter has an empty Name and is dropped, which leaves H alone. The
    // OtherParameter element goes into neither list.
    ASSERT_EQ(item.InstanceParameters().Count(), 1u);
    EXPECT_EQ(item.InstanceParameters().Find("H")->Value, "3");
    // Without FamilyName the entry keeps only its category, so it applies to every part.
    const auto& bare = mapping.partsDictionary.at("G\\Pump\\False\\M3").front();
    // The category is still converted from its name, here BIC_GenericModel, although the entry has
    // no family to place.
    EXPECT_EQ(bare.FamilyCategory, -2000151);
    // M3 does write PropertyKeys="a:1" in the file. It is discarded with the rest, because a kept
    // key would restrict an entry that is meant to apply regardless of properties.
    EXPECT_TRUE(bare.PropertyKeys().empty());
    // The TypeParameter W inside M3 is discarded in the same way as its property keys.
    EXPECT_EQ(bare.TypeParameters().Count(), 0u);
}

// Which fallback is used depends on whether the model has a key of its own, not just on whether
// something matched. M9 has no key, so the part's key is searched by the usual rules and F1, the
// later of two entries without property keys, wins. M2 has a key, so when its entry does not
// match, the part's first entry, F0, is taken. Merging the two fallbacks into one would break one
// of these rows.
TEST_F(Mapping, LooksUpTheEntryThatApplies) {
    // One question to the lookup together with the family that should answer it. The family name
    // serves as the entry's identity, since the entries of kMapping that are found here have
    // different ones.
    struct Case {
        std::string model;
        // The properties the asked element has. They may be more than an entry requires: an entry
        // applies when its own keys are among them with equal values.
        std::map<std::string, std::string> props;
        // Chooses between the keys ending in False and True before the model name or the
        // properties are looked at.
        bool mirrored;
        std::string familyName;  // empty: none
    };
    // F2 requires a=1 and c=2:3. With a, c and z given, both are met and z is not asked about.
    // With a=1 alone, c is missing, so F2 drops out and F3, which requires nothing, is taken. F4
    // requires a=9, so the two M2 rows differ in that value alone. The last row searches under
    // G\Pump\True, where FM is the single entry.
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
        // Fatal, because the next line reads through the pointer. The model name is printed since
        // the rows have no names of their own.
        ASSERT_TRUE(item) << c.model;
        EXPECT_EQ(item->FamilyName, c.familyName) << c.model;
    }
    // Neither a model key nor a part key exists for Valve, so there is nothing to fall back to and
    // the answer is null instead of some default entry.
    EXPECT_EQ(mapping.GetPartsMappingItem("G", "Valve", false), nullptr);
    // With the model left out the question is the same as with an empty model name, and it gives
    // F1 as the row with "" does.
    EXPECT_EQ(mapping.GetPartsMappingItem("G", "Pump", false)->FamilyName, "F1");
}

// Separates the two ways a load can go wrong. A file that cannot be read or is not well-formed
// makes OpenXMLFile return false, while a well-formed file with a value that cannot be converted
// throws RaisedError. A caller has to be ready for both.
TEST(MappingFile, FailsOrRaisesOnBadFiles) {
    TempDir dir;
    // One object goes through all these loads in turn, failed ones included, so the test also
    // covers loading again after a failure.
    PartsmithMapping m;
    // The path is only composed here and nothing is written to it, so the file does not exist.
    EXPECT_FALSE(fetest::ResultAlone(m.OpenXMLFile(dir / "missing.xml"), m));
    // PartsMappings is still open when the end tag of r arrives, so the text is not well-formed.
    EXPECT_FALSE(fetest::ResultAlone(m.OpenXMLFile(dir.Write("bad.xml", "<r><PartsMappings></r>")), m));
    // A file without a PartsMappings element is no error: the load succeeds and the mapping simply
    // has no entries.
    EXPECT_TRUE(m.OpenXMLFile(dir.Write("none.xml", "<r><Other/></r>")));
    // Group G and part P are the names the files below use. They are asked for here before one of
    // those is loaded, so null is the right answer.
    EXPECT_EQ(m.GetPartsMappingItem("G", "P", false), nullptr);
    // A text the conversions reject is raised to the run, which ends with Error.
    for (const char* body : {"<Model Name='{default}' FamilyCategory='Bogus' FamilyName='F' TypeName='T'/>",
                             "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
                             "<PlacementSetting><AngleZ>ninety</AngleZ></PlacementSetting></Model>",
                             "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
                             "<PlacementSetting><AlignmentX>Top</AlignmentX></PlacementSetting></Model>",
                             "<Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'>"
                             "<PlacementSetting><OffsetX/></PlacementSetting></Model>"}) {
        // The bodies are placed inside a named group and a named part, because a Model is
        // converted just where it would be stored. Apart from the one bad value, each body has
        // what an entry needs, so the exception can be put down to that value.
        std::string xml = std::string("<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>") + body +
                          "</Part></BunruiGroup></PartsMappings></r>";
        // The same file name is written anew for each body. The check is not fatal, so one body
        // that fails to throw does not hide the others, and the body is printed to tell which one
        // it was.
        EXPECT_THROW(m.OpenXMLFile(dir.Write("raise.xml", xml)), kelvane::RaisedError) << body;
    }
    // The part holds no Model and would add no entry, yet its Mirrored value is converted and
    // rejected all the same. The flag is part of the key, so it is read before the models are.
    EXPECT_THROW(m.OpenXMLFile(dir.Write("mirror.xml", "<r><PartsMappings><BunruiGroup Name='G'>"
                                                       "<Part Name='P' Mirrored='yes'/></BunruiGroup>"
                                                       "</PartsMappings></r>")),
                 kelvane::RaisedError);
}

// Each part of the link file that the mapping names in another encoding than it declares is told
// the readings it selects in and which of them read the file otherwise, whichever part was asked
// of first: Czech of windows-1250 ("Čerpadlo") and German of windows-1252 ("Kühler") in a file of
// windows-1251, as declared, which reads them "Иerpadlo" and "Kьhler" and its Russian comment
// plausibly. windows-1250 and ISO-8859-2 read this file alike; windows-1252, which reads
// "Èerpadlo", reads it otherwise than both, and as ISO-8859-15 does.
TEST(MappingFile, EachPartMisreadIsToldTheReadingsThatReadTheFileOtherwise) {
    // Both orders of asking read the same file from this directory, so a difference between them
    // can come only from the order.
    TempDir dir;
    // A Russian sentence turned into windows-1251 bytes. It gives the declared encoding real text
    // to read well, so the file as a whole does not look wrong in it and the misreading has to be
    // found from the part's name.
    const std::string comment = fetest::Encoded(
        "<!-- \u041d\u0430\u0441\u043e\u0441\u044b \u043f\u043e\u0434\u0430\u0447\u0438 \u0445\u043e\u043b"
        "\u043e\u0434\u043d\u043e\u0439 \u0432\u043e\u0434\u044b -->",
        "windows-1251");
    // The names are put in as raw bytes because no single encoding holds the whole file. Byte 0xC8
    // is Č in windows-1250 and И in windows-1251; byte 0xFC is ü in windows-1250 and windows-1252
    // and ь in windows-1251. The literal is broken after \xc8 because the e that follows is a
    // hexadecimal digit and would be taken into the escape. After \xfc comes an h, which is not
    // one, so no break is needed there.
    const std::string file = dir.Write(
        "m.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Root>" + comment +
                     "<PartsMappings><BunruiGroup Name=\"HVAC\"><Part Name=\"\xc8"
                     "erpadlo\"><Model Name=\"{default}\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" "
                     "TypeName=\"T\"/></Part><Part Name=\"K\xfchler\"><Model Name=\"{default}\" "
                     "FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"/></Part>"
                     "</BunruiGroup></PartsMappings></Root>");
    // A part name as the caller knows it, in proper Unicode, with the answer expected for it.
    struct Asked {
        // The name to ask for, then the encoding that the answer should put first.
        std::string part, readsAs;
        // Further encodings in which the name is found too but which read the rest of the file
        // differently. One that reads the file just as readsAs does is not listed, since choosing
        // it would change nothing.
        std::vector<std::string> alike;
    };
    // ISO-8859-2 also has Č at 0xC8, but it reads this file as windows-1250 does, so the list
    // stays empty. windows-1252 has È there and does not find the name at all.
    const Asked czech{"\u010cerpadlo", "windows-1250", {}};
    // The ü is at 0xFC in all three encodings, so all three find Kühler. They part at byte 0xC8 in
    // the other name, which is why the two others are listed beside windows-1252.
    const Asked german{"K\u00fchler", "windows-1252", {"windows-1250", "ISO-8859-2"}};
    // The mapping may keep what it worked out for the first question. Asking in both orders shows
    // that the second answer is not coloured by the first.
    for (const std::vector<Asked>& order : {std::vector<Asked>{czech, german}, std::vector<Asked>{german, czech}}) {
        // Created inside the loop so that the second order starts without anything remembered from
        // the first.
        PartsmithMapping mapping;
        // The failure text is printed because a load that stops here would otherwise leave no hint
        // of which byte or element it stopped at.
        ASSERT_TRUE(mapping.OpenXMLFile(file)) << mapping.Failure().Text();
        for (const Asked& asked : order) {
            // The name is not in the dictionary as asked, since the file was read as windows-1251
            // and the key holds the Cyrillic reading. The answer comes from trying other encodings
            // on it. The last argument is the mirrored flag.
            const std::optional<PartsmithMapping::MisreadPart> misread =
                mapping.MisreadPartOf("HVAC", asked.part, false);
            ASSERT_TRUE(misread) << asked.part;
            EXPECT_EQ(misread->misread.readsAs, asked.readsAs) << asked.part;
            // The part that was asked first is printed too, because a failure in one order alone
            // points to state carried over between questions.
            EXPECT_EQ(misread->misread.alike, asked.alike) << asked.part << ", after " << order.front().part;
        }
    }
}

// Fixes the wording and the positions of what a load reports. A message that stops the load opens
// with "raised:" for a value that cannot be converted, with "not XML:" for broken markup, and with
// the bare position for bytes that do not fit the encoding. A notice opens with the file name and
// leaves the load successful. Positions are part of the expected text, so a change to the helpers
// below moves many of the columns.
TEST(WhatTheFilesSay, Mapping) {
    // Builds a file with one model. The caller can replace the attributes before FamilyName,
    // mostly to spoil or drop FamilyCategory, and can fill the inside of the element.
    auto model = [](const std::string& inner, const std::string& attributes = "FamilyCategory='-1'") {
        return "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='{default}' " + attributes +
               " FamilyName='F' TypeName='T'>" + inner + "</Model></Part></BunruiGroup></PartsMappings></r>";
    };
    // Wraps the given elements in a PlacementSetting and leaves the attributes at their defaults,
    // so that the placement value is the one thing wrong.
    auto placement = [&](const std::string& inner) {
        // The opening tag takes columns 73 to 90, so the first placement element stands at column
        // 91 and its text follows its own tag: 99 for AngleZ, 100 for OffsetX, 103 for AlignmentX.
        // Blanks before the text are skipped when it is placed, which is why the row with a space
        // before the minus sign says 101. An empty element has no text and is placed at its tag,
        // column 91.
        return model("<PlacementSetting>" + inner + "</PlacementSetting>");
    };
    // Rewrites a UTF-8 text as little-endian UTF-16, so that the rows can be written as ordinary
    // literals. The declaration inside the text has to name UTF-16 itself, since it is part of
    // what the caller passes.
    auto utf16 = [](const std::string& utf8) {
        std::string file;
        // Expected and not asserted, because the fatal macros of GoogleTest return without a value
        // and cannot be used in a function that returns a string.
        EXPECT_TRUE(fetest::InForm(utf8, {"UTF-16", true, fetest::FileForm::Utf16Le}, "\n", file));
        return file;
    };
    // A row is its name, the file's text, the message that stops the load (empty if none does) and
    // the list of notices. Suggestions are made where the text allows them: 1,5 can be meant as
    // 1.5, while 1,250 may be 1.250 or 1250, so both are offered. In -1.250,75 the point parts a
    // group of three, which gives -1250.75. The literal with \xee is broken before its E, which is
    // a character of the text but would extend the hexadecimal escape.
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
              "\"-99999999999\" (one of BIC_MechanicalEquipment, BIC_ElectricalEquipment, BIC_GenericModel or a whole "
              "number from -2147483648 to 2147483647)",
              {}}},
            {"a number out of range",
             placement("<AngleZ>1e999</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: a number out of range: \"1e999\"", {}}},
            {"a byte that is not UTF-8 in a value",
             placement("<AngleZ>9\xb0</AngleZ>"),
             {"line 2, column 100: element AngleZ: a byte that is not UTF-8 (0xb0): \"9\xb0\"" +
                  fetest::NamesNoEncoding("9\u00b0"),
              {}}},
            {"an entity in an attribute",
             model("", "FamilyCategory='&nbsp;'"),
             {"not XML: line 2, column 41: attribute FamilyCategory of Model: the entity &nbsp; is not one that XML "
              "defines (&lt; &gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): "
              "\"&nbsp;\"",
              {}}},
            {"not a boolean",
             placement("<Reverse>yes</Reverse>"),
             {"raised: line 2, column 100: element Reverse: not a boolean: \"yes\" (the words taken are true and "
              "false, in any letter case)",
              {}}},
            {"a boolean with a letter of another script",
             placement("<Reverse>f\u0430lse</Reverse>"),
             {"raised: line 2, column 100: element Reverse: not a boolean: \"f\u0430lse\" (it holds U+0430 CYRILLIC "
              "SMALL LETTER A, which looks like \"a\"; the words taken are true and false, in any letter case)",
              {}}},
            // A number written with characters that look like a number's: each, and the number meant.
            {"a number in full-width digits",
             placement("<AngleZ>\uff19\uff10</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: not a number: \"\uff19\uff10\" (it holds U+FF19 FULLWIDTH "
              "DIGIT NINE, which looks like \"9\", and U+FF10 FULLWIDTH DIGIT ZERO, which looks like \"0\"; the "
              "number meant is 90)",
              {}}},
            {"a number with the letter O for a zero",
             placement("<AngleZ>1O0</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: not a number: \"1O0\" (it holds the letter \"O\", which "
              "looks like \"0\"; the number meant is 100)",
              {}}},
            {"a number with a minus sign and the letter l for a one",
             placement("<OffsetX> \u2212l.5 </OffsetX>"),
             {"raised: line 2, column 101: element OffsetX: not a number: \" \u2212l.5 \" (it holds U+2212 MINUS "
              "SIGN, which looks like \"-\", and the letter \"l\", which looks like \"1\"; the number meant is "
              "-1.5)",
              {}}},
            // A digit of another script is read by its value, never by its shape, and the number meant
            // said in the digits 0 to 9: U+0665 looks like "o", U+0660 like ".", and Persian's like no
            // digit of ASCII.
            {"a number with an Arabic-Indic digit five",
             placement("<OffsetZ>1\u06650</OffsetZ>"),
             {"raised: line 2, column 100: element OffsetZ: not a number: \"1\u06650\" (it holds U+0665 ARABIC-INDIC "
              "DIGIT FIVE, which is the digit 5; the number meant is 150)",
              {}}},
            {"a number with an Arabic-Indic digit zero",
             placement("<OffsetZ>1\u06605</OffsetZ>"),
             {"raised: line 2, column 100: element OffsetZ: not a number: \"1\u06605\" (it holds U+0660 ARABIC-INDIC "
              "DIGIT ZERO, which is the digit 0; the number meant is 105)",
              {}}},
            {"an Arabic-Indic digit five alone",
             placement("<OffsetZ>\u0665</OffsetZ>"),
             {"raised: line 2, column 100: element OffsetZ: not a number: \"\u0665\" (it holds U+0665 ARABIC-INDIC "
              "DIGIT FIVE, which is the digit 5; the number meant is 5)",
              {}}},
            {"a number in Persian digits",
             placement("<OffsetZ>\u06f4\u06f5</OffsetZ>"),
             {"raised: line 2, column 100: element OffsetZ: not a number: \"\u06f4\u06f5\" (it holds U+06F4 EXTENDED "
              "ARABIC-INDIC DIGIT FOUR, which is the digit 4, and U+06F5 EXTENDED ARABIC-INDIC DIGIT FIVE, which is "
              "the digit 5; the number meant is 45)",
              {}}},
            // What looks like no digit is no number, as before.
            {"a number with a letter that looks like no digit",
             placement("<AngleZ>9X</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: not a number: \"9X\"", {}}},
            {"a number with a letter O beside one that looks like no digit",
             placement("<AngleZ>9O\u3042</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: not a number: \"9O\u3042\"", {}}},
            {"not a category",
             model("", "FamilyCategory='BIC_Nonsense'"),
             {"raised: line 2, column 25: attribute FamilyCategory of Model: not an enumerator: \"BIC_Nonsense\" "
              "(one of BIC_MechanicalEquipment, BIC_ElectricalEquipment, BIC_GenericModel or a whole number)",
              {}}},
            // A number with a decimal comma says that the decimal sign is a point.
            {"a decimal comma",
             placement("<AngleZ>1,5</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: not a number: \"1,5\" (the decimal sign is a point: 1.5)",
              {}}},
            {"a comma that may part thousands",
             placement("<AngleZ>1,250</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: not a number: \"1,250\" (the decimal sign is a point, and no "
              "sign parts the thousands: 1.250 or 1250)",
              {}}},
            {"a comma in what is no number",
             placement("<AngleZ>a,5</AngleZ>"),
             {"raised: line 2, column 99: element AngleZ: not a number: \"a,5\"", {}}},
            {"a decimal comma after thousands",
             placement("<OffsetX>-1.250,75</OffsetX>"),
             {"raised: line 2, column 100: element OffsetX: not a number: \"-1.250,75\" (the decimal sign is a point, "
              "and no sign parts the thousands: -1250.75)",
              {}}},
            // Points that part no thousands in threes make no number plain, the comma's aside.
            {"points that part no thousands before a comma",
             placement("<OffsetX>1.5,5</OffsetX>"),
             {"raised: line 2, column 100: element OffsetX: not a number: \"1.5,5\"", {}}},
            {"a point with no digit before it and a comma",
             placement("<OffsetX>.5,5</OffsetX>"),
             {"raised: line 2, column 100: element OffsetX: not a number: \".5,5\"", {}}},
            {"thousands of two digits before a comma",
             placement("<OffsetX>12.34,5</OffsetX>"),
             {"raised: line 2, column 100: element OffsetX: not a number: \"12.34,5\"", {}}},
            {"a group of two digits between groups of three before a comma",
             placement("<OffsetX>1.25.000,5</OffsetX>"),
             {"raised: line 2, column 100: element OffsetX: not a number: \"1.25.000,5\"", {}}},
            {"millions parted by points before a decimal comma",
             placement("<OffsetX>1.000.000,5</OffsetX>"),
             {"raised: line 2, column 100: element OffsetX: not a number: \"1.000.000,5\" (the decimal sign is a "
              "point, and no sign parts the thousands: 1000000.5)",
              {}}},
            {"mirrored not a boolean",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='P' "
             "Mirrored='yes'/></BunruiGroup></PartsMappings></r>",
             {"raised: line 2, column 16: attribute Mirrored of Part: not a boolean: \"yes\" (the words taken are true "
              "and false, in any letter case)",
              {}}},
            {"damper note not a boolean",
             "<r><PartsMappings><Settings><DamperNote>no</DamperNote></Settings></PartsMappings></r>",
             {"raised: line 1, column 41: element DamperNote: not a boolean: \"no\" (the words taken are true and "
              "false, in any letter case)",
              {}}},
            {"not XML",
             "<r>\n<PartsMappings>\n</r>",
             {"not XML: line 3, column 1: element PartsMappings, opened at line 2, column 1, is not ended before "
              "\"</r>\" "
              "(an element ends with its end tag, </PartsMappings>, or is written <PartsMappings/>)",
              {}}},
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
            // A name that selects, but holds what does not show, selects only what holds it too.
            {"names that select nothing but for what does not show",
             "<r><PartsMappings><BunruiGroup Name=' HVAC'>\n<Part Name='Pump\u00a0'><Model Name='FCU\u20101' "
             "FamilyCategory='-1' FamilyName='F' TypeName='T'/><Model Name='\u0420ump' FamilyCategory='-1' "
             "FamilyName='F' TypeName='T' PropertyKeys='Parts.Size :100|Parts.Kind:A\u00a0'/></Part></BunruiGroup>"
             "</PartsMappings></r>",
             {"",
              {"f.xml, line 1, column 32: attribute Name of BunruiGroup: \" HVAC\" begins with a space: it selects "
               "only "
               "a group whose name does too, not \"HVAC\"",
               "f.xml, line 2, column 7: attribute Name of Part: \"Pump\u00a0\" ends in a no-break space, U+00A0: it "
               "selects only a part whose name does too, not \"Pump\"",
               "f.xml, line 2, column 96: attribute Name of Model: \"\u0420ump\" holds U+0420, a Cyrillic letter that "
               "looks like the Latin P: it selects only a model whose name does too, not \"Pump\"",
               "f.xml, line 2, column 156: attribute PropertyKeys of Model: the key \"Parts.Size \" ends in a space: "
               "it "
               "selects only an element whose parameter's key does too, not \"Parts.Size\"",
               "f.xml, line 2, column 156: attribute PropertyKeys of Model: the value \"A\u00a0\" ends in a no-break "
               "space, U+00A0: it selects only an element whose parameter's value does too, not \"A\""}}},
            // A character within a name that shows as a space is a space in the name as it looks:
            // the name said is the one it is taken for.
            {"names that hold a space of another kind",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='Fan coil\u00a0unit FCU-1'><Model "
             "Name='FCU\u20071' FamilyCategory='-1' FamilyName='F' TypeName='T'/></Part><Part "
             "Name='Fan\u00ad coil'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 7: attribute Name of Part: \"Fan coil\u00a0unit FCU-1\" holds a no-break "
               "space, U+00A0, which shows as a space: it selects only a part whose name does too, not \"Fan coil "
               "unit FCU-1\"",
               "f.xml, line 2, column 41: attribute Name of Model: \"FCU\u20071\" holds a space of another width, "
               "U+2007, which shows as a space: it selects only a model whose name does too, not \"FCU 1\"",
               "f.xml, line 2, column 116: attribute Name of Part: \"Fan\u00ad coil\" holds a soft hyphen, U+00AD, "
               "which does not show: it selects only a part whose name does too, not \"Fan coil\""}}},
            // Of a name that holds several, each is said, so that none is met only on the next run.
            {"a name that holds several that do not show",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='Fan "
             "co\u00ad\u00adil\u00a0unit\u00a0'/></BunruiGroup>"
             "</PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 7: attribute Name of Part: \"Fan co\u00ad\u00adil\u00a0unit\u00a0\" ends in "
               "a no-break space, U+00A0 and holds a soft hyphen, U+00AD twice, which does not show and holds a "
               "no-break space, U+00A0, which shows as a space: it selects only a part whose name does too, not "
               "\"Fan coil unit\""}}},
            // A control of the C1 range in a file read in UTF-8, or in UTF-16, is the control itself,
            // held as written: it is said by its name, to be taken out.
            {"a control in a file of UTF-8 without a declaration",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='A\u0085'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 7: attribute Name of Part: \"A\u0085\" ends in U+0085 NEXT LINE (NEL), a "
               "control character, which the file holds as written (it is read in UTF-8, and that is the control "
               "itself, not bytes of another encoding): a name holds no control, so take it out: it selects only a "
               "part whose name does too"}}},
            {"controls in a file that declares UTF-8",
             "<?xml version='1.0' encoding='UTF-8'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='\u0082P\u0085Q\u0085'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"\u0082P\u0085Q\u0085\" begins with U+0082 BREAK "
               "PERMITTED HERE (BPH) and ends in U+0085 NEXT LINE (NEL) and holds U+0085 NEXT LINE (NEL), which "
               "does not show, control characters, which the file holds as written (it is read in UTF-8, and those "
               "are the controls themselves, not bytes of another encoding): a name holds no control, so take them "
               "out: it selects only a part whose name does too"}}},
            {"the last control of the range, twice, in a file that declares UTF-8",
             "<?xml version='1.0' encoding='UTF-8'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='A\u009f\u009f'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"A\u009f\u009f\" ends in U+009F APPLICATION "
               "PROGRAM COMMAND (APC) twice, control characters, which the file holds as written (it is read in "
               "UTF-8, and those are the controls themselves, not bytes of another encoding): a name holds no "
               "control, so take them out: it selects only a part whose name does too"}}},
            {"a control in a file of UTF-16",
             utf16("<?xml version='1.0' encoding='UTF-16'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
                   "Name='A\u0085'/></BunruiGroup></PartsMappings></r>"),
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"A\u0085\" ends in U+0085 NEXT LINE (NEL), a "
               "control character, which the file holds as written (it is read in the UTF-16 or UTF-32 that its "
               "bytes are written in, and that is the control itself, not bytes of another encoding): a name holds "
               "no control, so take it out: it selects only a part whose name does too"}}},
            // The same bytes in a file of windows-1252 are no control: "A\u00c2\u2026".
            {"the bytes of that control in a file of windows-1252",
             "<?xml version='1.0' encoding='windows-1252'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='" +
                 fetest::Encoded("A\u00c2\u2026", "windows-1252") + "'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 14: attribute Name of Part: the file declares windows-1252 and is read in it, as "
               "its XML declaration says, so this reads \"A\u00c2\u2026\"; but the file reads whole as UTF-8, in "
               "which this reads \"A\u0085\" (if that is its encoding, its XML declaration names it: "
               "encoding=\"UTF-8\")"}}},
            // A part of a mapping saved as UTF-8 under an old declaration of GB2312 is told UTF-8, not
            // GB18030, whose reading of it, shown beside, would garble the name.
            {"a part of UTF-8 in a file that declares GB2312",
             "<?xml version='1.0' encoding='GB2312'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='\u673a\u623f'/></BunruiGroup></PartsMappings></r>",
             {"line 3, column 13: attribute Name of Part: the byte 0xe6 starts no character of GB2312: "
              "\"\xe6\x9c\u70d8\x88\xbf\"; the file reads whole as UTF-8 (\"\u673a\u623f\"), GB18030 "
              "(\"\u93c8\u70d8\u57e7\"), Shift_JIS (\"\u8b5b\uff7a\u8b0c\uff7f\") or windows-1252 "
              "(\"\u00e6\u0153\u00ba\u00e6\u02c6\u00bf\"): if that is "
              "its encoding, its XML declaration names it (encoding=\"UTF-8\")",
              {}}},
            // So is one with a unit beside its hanzi.
            {"a part of UTF-8 with a unit in a file that declares GB2312",
             "<?xml version='1.0' encoding='GB2312'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='\u5177\u5907m\u00b3'/></BunruiGroup></PartsMappings></r>",
             {"line 3, column 13: attribute Name of Part: the byte 0xe5 starts no character of GB2312: "
              "\"\xe5\x85\u5cf0\xa4\x87m\u9c81\"; the file reads whole as UTF-8 (\"\u5177\u5907m\u00b3\"), Shift_JIS "
              "(\"\u8708\uff77\u879f\u334a\uff82\uff73\") or windows-1252 "
              "(\"\u00e5\u2026\u00b7\u00e5\u00a4\u2021m\u00c2\u00b3\"): if that is its encoding, its XML declaration "
              "names it (encoding=\"UTF-8\")",
              {}}},
            // A part of GBK is told GB18030 first, beside Shift_JIS, which reads its bytes as kanji
            // too ("\u51e6\u73c9 FCU-1").
            {"a part of GBK in a file that declares GB2312",
             "<?xml version='1.0' encoding='GB2312'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='" +
                 fetest::Encoded("\u5f35\u9814 FCU-1", "CP936") + "'/></BunruiGroup></PartsMappings></r>",
             {"line 3, column 13: attribute Name of Part: the byte 0x8f starts no character of GB2312: "
              "\"\x8f\x88\xee"
              "E FCU-1\"; the file reads whole as GB18030 (\"\u5f35\u9814 FCU-1\") or Shift_JIS (\"\u51e6\u73c9 "
              "FCU-1\"), and as GB18030 not clearly more plausibly than as Shift_JIS: if one of them is its encoding, "
              "its XML declaration names it (encoding=\"GB18030\" or encoding=\"Shift_JIS\")",
              {}}},
            // Elsewhere a control of the C1 range is a byte of another encoding: the name without it
            // is none; the encoding that reads the file least odd of those that read it with
            // characters that show is named, where one does.
            {"a name of bytes of another encoding, read as controls",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='\x83|\x83\x93'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"\u0083|\u0083\u0093\" begins with U+0083 and ends "
               "in U+0083 and U+0093, control characters, which a name holds only where its bytes are of another "
               "encoding than the file declares, as Shift_JIS reads them, \"\u30dd\u30f3\" (if that is its encoding, "
               "its XML declaration names it: "
               "encoding=\"Shift_JIS\"): it selects only a part whose name does too"}}},
            // Of two encodings of Latin letters, the one that reads them clearly best: "chauffÇ" of
            // Mac Roman and "cafŽ" of windows-1252 put a capital after small letters.
            {"a name of CP850, read as a control",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='" +
                 fetest::Encoded("Circuit chauff\u00e9", "CP850") + "'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"Circuit chauff\u0082\" ends in U+0082, a control "
               "character, which a name holds only where its bytes are of another encoding than the file declares, "
               "as CP850 reads them, \"Circuit chauff\u00e9\" (if that is its encoding, its XML "
               "declaration names it: encoding=\"CP850\"): it selects only a part whose name does too"}}},
            {"a name of Mac Roman, read as a control",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part Name='" +
                 fetest::Encoded("Caf\u00e9", "macintosh") + "'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"Caf\u008e\" ends in U+008E, a control character, "
               "which a name holds only where its bytes are of another encoding than the file declares, as macintosh "
               "reads them, \"Caf\u00e9\" (if that is its encoding, its XML declaration names it: "
               "encoding=\"macintosh\"): it selects only a part whose name does too"}}},
            // So is one past U+008F, and one after signs of Latin-1 that half-width kana read as.
            {"a name of kanji of Shift_JIS, read as controls",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='\x90\xdd\x92\xe8'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"\u0090\u00dd\u0092\u00e8\" begins with U+0090 and "
               "holds U+0092, which does not show, control characters, which a name holds only where its bytes are "
               "of another encoding than the file declares, as Shift_JIS reads them, \"\u8a2d\u5b9a\" (if that is its "
               "encoding, its XML declaration "
               "names it: encoding=\"Shift_JIS\"): it selects only a part whose name does too"}}},
            {"a name of half-width kana and a kanji of Shift_JIS, read as signs and a control",
             "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r><PartsMappings><BunruiGroup Name='G'>\n<Part "
             "Name='\xb6\xde\xbd\x8a\xc7'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 3, column 7: attribute Name of Part: \"\u00b6\u00de\u00bd\u008a\u00c7\" holds U+008A, "
               "which does not show, a control character, which a name holds only where its bytes are of another "
               "encoding than the file declares, as Shift_JIS reads them, \"\uff76\uff9e\uff7d\u7ba1\" (if that is "
               "its encoding, its XML declaration names it: encoding=\"Shift_JIS\"): it selects only a part whose "
               "name does too"}}},
            {"model without a category",
             model("", "Colour='red'"),
             {"", {"f.xml, line 2, column 1: element Model in Part is ignored: it has no FamilyCategory"}}},
            // The attribute written in its place, misspelt or in other characters, told the name.
            {"model with the category misspelt",
             model("", "FamilyCatgory='-1'"),
             {"",
              {"f.xml, line 2, column 1: element Model in Part is ignored: it has no FamilyCategory, but an attribute "
               "FamilyCatgory: did you mean FamilyCategory?"}}},
            {"part with its name in lower case",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part name='P'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 1: element Part in BunruiGroup is ignored: it has no Name, but an attribute "
               "name: did you mean Name?"}}},
            // Too many slips for a misspelling of so short a name, but it looks like it.
            {"part with its name written \"Narne\"",
             "<r><PartsMappings><BunruiGroup Name='G'>\n<Part Narne='P'/></BunruiGroup></PartsMappings></r>",
             {"",
              {"f.xml, line 2, column 1: element Part in BunruiGroup is ignored: it has no Name, but an attribute "
               "Narne: did you mean Name? (the name writes \"rn\" where Name writes \"m\": they look alike, as "
               "Unicode's confusables have it, but names are compared as written)"}}},
            {"model with a full-width letter in its category",
             model("", "Family\uff23ategory='-1'"),
             {"",
              {"f.xml, line 2, column 1: element Model in Part is ignored: it has no FamilyCategory, but an attribute "
               "Family\uff23ategory: did you mean FamilyCategory? (the name writes U+FF23 where FamilyCategory "
               "writes \"C\": the same in Unicode's compatibility form, NFKC, but names are compared as written)"}}},
        },
        fetest::LoadWith<PartsmithMapping, &PartsmithMapping::OpenXMLFile>);
}

// A name of a mebibyte that does not show as it looks, or holds a control, is said as a short one
// is, its quotes cut: the notice names where it stands, what it holds, and how much more follows.
TEST(WhatTheFilesSay, AMappingNameOfAMebibyteIsSaidShort) {
    // Builds a part with the given attributes and one complete model inside, so that the name of
    // the part is the sole thing to report. Nothing else in the file gives rise to a notice.
    auto part = [](const std::string& attributes) {
        return "<r><PartsMappings><BunruiGroup Name='G'>\n<Part " + attributes +
               "><Model Name='{default}' FamilyCategory='-1' FamilyName='F' TypeName='T'/></Part></BunruiGroup>"
               "</PartsMappings></r>";
    };
    // The start shared by the notices about a part's name. Its column 7 comes from the helper
    // above and has to change with it.
    const std::string name = "f.xml, line 2, column 7: attribute Name of Part: ";
    // The middle of the notices about property keys. The rows give the text before it separately
    // and leave the column number out.
    const std::string keys = "attribute PropertyKeys of Model: ";
    // Builds a model whose PropertyKeys hold the long text. The parameter hides the string of the
    // same name above, which is used in the expected fragments and not in here.
    auto model = [](const std::string& keys) {
        // PropertyKeys comes last in the tag, so the long value cannot shift the position of
        // another attribute.
        return "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='{default}' FamilyCategory='-1' "
               "FamilyName='F' TypeName='T' PropertyKeys='" +
               keys + "'/></Part></BunruiGroup></PartsMappings></r>";
    };
    // The rows list fragments, not whole messages, because the middle of the long name is cut and
    // replaced by a count of the bytes left out. What has to survive the cut is the position, the
    // start of the name and the reason. In the last row the long text is the name of the element
    // itself, which is still handled as a model: its TypeName is ignored for want of a FamilyName,
    // and the long name is said twice, shortened both times.
    fetest::ExpectShortSaid(
        {
            {"a name that ends in a space",
             part("Name='" + fetest::MebibyteValue(" ") + "'"),
             {name, "ends in a space: it selects only a part whose name does too, not \"aaa"}},
            {"a name that holds a no-break space",
             part("Name='" + fetest::MebibyteValue("\u00a0b") + "'"),
             {name, "holds a no-break space, U+00A0, which shows as a space"}},
            {"a name that holds a control",
             part("Name='" + fetest::MebibyteValue("\u0085") + "'"),
             {name, "ends in U+0085 NEXT LINE (NEL), a control character, which the file holds "
                    "as written"}},
            {"a key that ends in a space",
             model(fetest::MebibyteValue(" ") + ":1"),
             {"f.xml, line 2, column ", keys + "the key \"aaa",
              "ends in a space: it selects only an element whose parameter's key does too"}},
            {"a piece without a colon",
             model(fetest::MebibyteValue()),
             {"f.xml, line 2, column ", keys + "the piece \"aaa", "is ignored: it has no \":\""}},
            {"a value that ends in a no-break space",
             model("k:" + fetest::MebibyteValue("\u00a0")),
             {"f.xml, line 2, column ", keys + "the value \"aaa",
              "ends in a no-break space, U+00A0: it selects only an element whose parameter's value does too"}},
            // A name said without quotes is cut as a quoted one is, each time it is said.
            {"a model element of a long name that stops at a value missing",
             "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<" + fetest::MebibyteValue() +
                 " Name='{default}' FamilyCategory='-1' TypeName='T'/></Part></BunruiGroup></PartsMappings></r>",
             {"f.xml, line 2, column ", ": attribute TypeName of aaa", " bytes more) is ignored: aaa",
              " bytes more) has no FamilyName"}},
        },
        fetest::LoadWith<PartsmithMapping, &PartsmithMapping::OpenXMLFile>);
}

// A loader that finds no library of ICU.
class NoIcu : public kelvane::IcuLoader {
public:
    // Null stands for a library that could not be opened, whatever name is asked for, so the test
    // gives the same result on a machine that has ICU installed.
    void* Open(const char*) override { return nullptr; }
    // Completes the interface. As Open hands out no library, there is no function to be found in
    // one either.
    void* Function(void*, const char*) override { return nullptr; }
    // Worded as the dynamic linker words a missing library. The text is quoted inside the
    // parentheses of the log line checked at the end of the test below, so the two have to be
    // changed together.
    std::string Failure() override { return "libicuuc.so: cannot open shared object file: No such file or directory"; }
};

// Where ICU cannot be opened, a name that only Unicode's confusables tell alike is said as any
// other that is not read there, one that the compatibility form tells alike is told so as before,
// and the log says why ICU is missing.
TEST(WhatTheFilesSay, MappingWithoutICU) {
    // Holds the log file as well as the test's state directory, so it has to exist until the log
    // has been read back at the end.
    TempDir dir;
    // Has to come before the logger is initialized, so that the log is put under the temporary
    // directory and not in the user's own state directory. The 1 replaces a value that is already
    // set. The setting holds for the whole process and is removed again below.
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    // A local object of which just the address is handed over. It must stay alive for as long as
    // it is installed.
    NoIcu loader;
    // Installed before the files are loaded, so that the first comparison of look-alike names in
    // this test already goes through the loader that finds nothing.
    kelvane::UseIcuLoader(&loader);
    // The logger has to be running before the loads, since the reason for the missing ICU is
    // written during them and read from the log afterwards.
    ASSERT_TRUE(kelvane::ExportLogger::Initialize("Log"));
    // Varies the name of the attribute and keeps its value. With an attribute that is not exactly
    // Name the part counts as having no name, which is the case the suggestions are about.
    const auto part = [](const char* attribute) {
        // The conversion to std::string is needed because two character pointers cannot be joined
        // with a plus sign.
        return "<r><PartsMappings><BunruiGroup Name='G'>\n<Part " + std::string(attribute) +
               "='P'/></BunruiGroup></PartsMappings></r>";
    };
    // With ICU, Narne is recognised as looking like Name, as the larger table above shows. Here
    // that knowledge is missing, so the notice stops at "it has no Name". The full-width N is
    // reduced to a plain N by the compatibility form, which works without ICU, so that suggestion
    // stays. Its letter is given by code point alone, U+FF2E.
    ExpectSaid(
        {
            {"part with its name written \"Narne\"",
             part("Narne"),
             {"", {"f.xml, line 2, column 1: element Part in BunruiGroup is ignored: it has no Name"}}},
            {"part with a full-width letter in its name",
             part("\uff2eame"),
             {"",
              {"f.xml, line 2, column 1: element Part in BunruiGroup is ignored: it has no Name, but an attribute "
               "\uff2eame: did you mean Name? (the name writes U+FF2E where Name writes \"N\": the same in Unicode's "
               "compatibility form, NFKC, but names are compared as written)"}}},
        },
        fetest::LoadWith<PartsmithMapping, &PartsmithMapping::OpenXMLFile>);
    // The path is fetched while the logger is still open, before closing it can clear what it
    // knows about its file.
    const std::string log = kelvane::ExportLogger::FilePath();
    // Closed before the file is read, so that what was logged has been written out.
    kelvane::ExportLogger::Close();
    // Takes the local loader out again before it is destroyed at the end of the test. Left in
    // place, it would be a dangling pointer for the tests that follow in the same process.
    kelvane::UseIcuLoader(nullptr);
    // The directory it names is removed with the TempDir, so a later test must not be sent there
    // for its log.
    unsetenv("XDG_STATE_HOME");
    const std::string logged = fetest::ReadFile(log);
    // The search text includes the line breaks at both ends, so the message has to be a whole line
    // of its own and not part of a longer one. It repeats the text of NoIcu::Failure word for
    // word, which shows that the loader's own reason reaches the log. On failure the complete log
    // is printed.
    EXPECT_NE(logged.find("\nICU cannot be opened (libicuuc.so: cannot open shared object file: No such file or "
                          "directory): names that look alike are told only where Unicode's compatibility form (NFKC) "
                          "makes them one, and characters are named by their code points alone\n"),
              std::string::npos)
        << logged;
}

}  // namespace
