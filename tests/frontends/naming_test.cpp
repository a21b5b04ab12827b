// Family naming, category, template and skip rules of Partsmith.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LinkJson.h"
#include "TempDir.h"
#include "partsmith/Partsmith.h"

using namespace partsmith;
using kelvane::link::RevitMEPPartsInstance;
using kelvane::link::RevitPartsInstance;

namespace {

// Checks the naming and selection rules that Partsmith applies to a part: family name, load name
// with GUID, category and part type, template name and file, and whether the family is skipped.
// Most tests build a small link block from JSON text with MepBlock or SkipBlock, pick an element
// by id, and compare a Partsmith result with a table of expected values. The element ids are the
// link between the builders and the tables, so changing what an id stands for in a builder changes
// the meaning of the rows that use it.
std::string MepBlock(const std::string& familyName, int32_t category = -2001140, const std::string& extra = "") {
    // Elements 10, 11 and 12 share family 5 and differ only in part type: none, 2 (Damper) and 3
    // (Custom). Element 13 is a plain parts instance without a family, and 14 points at family 99,
    // which the block does not hold, for the failure case.
    nlohmann::json block = {
        {"parts", {{{"id", 1}, {"uniqueId", "{0123ABCD-0000-1111-2222-333344445555}"}}}},
        {"mepFamilies",
         {{{"id", 5},
           {"name", familyName},
           {"categoryId", category},
           {"partTypes", {{"2", "Damper"}, {"3", "Custom"}}}}}},
        {"elements",
         {{{"id", 10}, {"type", "mepPartsInstance"}, {"partsId", 1}, {"mepFamilyId", 5}},
          {{"id", 11}, {"type", "mepPartsInstance"}, {"partsId", 1}, {"mepFamilyId", 5}, {"mepTypeId", 2}},
          {{"id", 12}, {"type", "mepPartsInstance"}, {"partsId", 1}, {"mepFamilyId", 5}, {"mepTypeId", 3}},
          {{"id", 13}, {"type", "partsInstance"}, {"partsId", 1}},
          {{"id", 14}, {"type", "mepPartsInstance"}, {"partsId", 1}, {"mepFamilyId", 99}}}}};
    return block.dump();
}

TEST(Naming, FamilyName) {
    struct Case {
        std::string name, want;
    };
    // Blanks are trimmed at both ends but kept inside, a name with nothing left becomes "_", and a
    // character that a file name cannot hold becomes one underscore. The last row passes the
    // length 3 because a string built from the bare literal would end at the NUL and test only
    // "x".
    for (const auto& c : std::vector<Case>{{"  Pump A\t", "Pump A"},
                                           {" \t ", "_"},
                                           {"", "_"},
                                           {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
                                           {"..", ".."},
                                           {std::string("x\0y", 3), "x_y"}}) {
        auto block = fetest::Block(MepBlock(c.name));
        EXPECT_EQ(Partsmith::GetFamilyName(*block, fetest::ElementAs<RevitPartsInstance>(*block, 10)), c.want)
            << c.name;
    }
    // No family and a missing family are different results: element 13 gives an empty name, not
    // the "_" of a blank one, while the dangling reference of element 14 throws.
    auto block = fetest::Block(MepBlock("x"));
    EXPECT_EQ(Partsmith::GetFamilyName(*block, fetest::ElementAs<RevitPartsInstance>(*block, 13)), "");
    EXPECT_THROW(Partsmith::GetFamilyName(*block, fetest::ElementAs<RevitPartsInstance>(*block, 14)),
                 std::runtime_error);
}

TEST(Naming, LongFamilyNamesStayOneFileName) {
    std::string name;
    // 120 characters make 360 bytes, well over the limit checked below.
    for (int i = 0; i < 120; ++i) name += "\u30dd";  // three bytes each
    auto block = fetest::Block(MepBlock(name));
    std::string got = Partsmith::GetFamilyName(*block, fetest::ElementAs<RevitPartsInstance>(*block, 10));
    // With the next check this allows at most 198 bytes, 66 whole characters; a plain cut at 200
    // would leave two bytes of a split one.
    EXPECT_LE(got.size(), 200u);
    EXPECT_EQ(got.size() % 3, 0u);  // cut between characters
    std::string guid;
    std::string file = Partsmith::GetLoadFamilyName(got, block->Parts(1), guid) + ".rfa";
    // The load name adds a space, two parentheses and a 36-character GUID, 39 bytes, and the
    // extension 4 more, so a name of 200 bytes would still come to only 243.
    EXPECT_LE(file.size(), 255u);
}

TEST(Naming, PartsGuidAndLoadFamilyName) {
    struct Case {
        std::string uniqueId, guid;
    };
    // Braces, parentheses, missing hyphens, upper case and outer blanks are all accepted, and the
    // GUID comes out in one form, lower case with hyphens and no brackets.
    for (const auto& c :
         std::vector<Case>{{"{0123ABCD-0000-1111-2222-333344445555}", "0123abcd-0000-1111-2222-333344445555"},
                           {"(0123abcd-0000-1111-2222-333344445555)", "0123abcd-0000-1111-2222-333344445555"},
                           {"0123ABCD000011112222333344445555", "0123abcd-0000-1111-2222-333344445555"},
                           {" 0123abcd-0000-1111-2222-333344445555 ", "0123abcd-0000-1111-2222-333344445555"}}) {
        kelvane::link::RevitParts parts;
        parts.UniqueID = c.uniqueId;
        std::string guid;
        EXPECT_EQ(Partsmith::GetLoadFamilyName("Pump", &parts, guid), "Pump (" + c.guid + ")");
        // The GUID handed back must be the one inside the name, as a caller gets both from one
        // call.
        EXPECT_EQ(guid, c.guid);
    }
    // No readable GUID: a new one at every call.
    for (std::string bad :
         {"", "not a guid", "{0123ABCD-0000-1111-2222-33334444555}", "0123ABCD-0000-1111-2222333344445555"}) {
        // The third bad id is one digit short in its last group and the fourth lacks only its last
        // hyphen, so hyphens may be left out altogether but not in part.
        kelvane::link::RevitParts parts;
        parts.UniqueID = bad;
        std::string a, b;
        // The same parts object is used twice, so differing GUIDs show that the replacement is
        // neither derived from the bad id nor kept on the object.
        Partsmith::GetLoadFamilyName("P", &parts, a);
        Partsmith::GetLoadFamilyName("P", &parts, b);
        EXPECT_TRUE(kelvane::math::GUID::TryParse(a)) << bad;
        EXPECT_NE(a, b) << bad;
    }
    // Null parts are accepted too and also get a new GUID per call.
    std::string a, b;
    Partsmith::GetLoadFamilyName("P", nullptr, a);
    Partsmith::GetLoadFamilyName("P", nullptr, b);
    EXPECT_NE(a, b);
}

TEST(Naming, CategoryAndPartType) {
    struct Case {
        int32_t familyCategory;
        int element;
        // No value means that no mapping item is passed at all; -1 means that an item is passed
        // but leaves the category to the family.
        std::optional<int32_t> mappedCategory;
        int32_t category;
        std::string partType;
    };
    // A family category of -1, or an element without a family, gives -2001140. The part type
    // depends on the resulting category: element 11 is a Damper under -2001140, but mapping it to
    // -2001040 gives OtherPanel and to -2000151 gives Normal.
    for (const auto& c : std::vector<Case>{
             {-2001140, 10, std::nullopt, -2001140, "Normal"},
             {-2001140, 11, std::nullopt, -2001140, "Damper"},
             {-2001040, 12, std::nullopt, -2001040, "Custom"},
             {-1, 11, std::nullopt, -2001140, "Damper"},
             // A mapping entry's category wins unless it is -1.
             {-2001140, 11, -1, -2001140, "Damper"},
             {-2001140, 11, -2001040, -2001040, "OtherPanel"},
             {-2001140, 11, -2000151, -2000151, "Normal"},
             {-2000151, 13, std::nullopt, -2001140, "Normal"},
             {-2000151, 13, -2000151, -2000151, "Normal"},
         }) {
        auto block = fetest::Block(MepBlock("F", c.familyCategory));
        std::optional<PartsmithMappingPartsItem> item;
        if (c.mappedCategory) item = PartsmithMappingPartsItem::Create(*c.mappedCategory);
        // A starting value that no row expects, so a call that leaves the output untouched fails.
        std::string partType = "stale";
        EXPECT_EQ(Partsmith::GetFamilyCategory(*block, fetest::ElementAs<RevitPartsInstance>(*block, c.element),
                                               item ? &*item : nullptr, partType),
                  c.category)
            << c.element;
        EXPECT_EQ(partType, c.partType) << c.element;
    }
}

TEST(Naming, TemplateNames) {
    EXPECT_EQ(Partsmith::GetFamilyTemplateName(-2001140, "Normal"), "MechanicalEquipment-Normal");
    EXPECT_EQ(Partsmith::GetFamilyTemplateName(-2001040, "OtherPanel"), "ElectricalEquipment-OtherPanel");
    EXPECT_EQ(Partsmith::GetFamilyTemplateName(-2000151, "Normal"), "GenericModel-Normal");
    EXPECT_EQ(Partsmith::GetFamilyTemplateName(-2001140, "Damper"), "MechanicalEquipment-Damper");
    // A category without a name of its own here falls back to digits: -2008016 gives 8016.
    EXPECT_EQ(Partsmith::GetFamilyTemplateName(-2008016, "Normal"), "8016-Normal");
}

TEST(Naming, TemplateFilesStayInsideTheTemplateFolder) {
    fetest::TempDir dir;
    // TemplateFile takes only a template name and finds the folder through this static setting, so
    // it must be set before the calls below.
    kelvane::StrakeSetting::ProjectTemplatesFolder = dir / "Templates/";
    dir.Write("Templates/MechanicalEquipment-Normal.rfa", "{}");
    dir.Write("Templates/GenericModel-Normal.rfa", "{}");
    // This file and the hidden one really exist, so "../secret" and ".hidden" would find a file if
    // the name were simply joined to the folder; their fallback comes from the name being refused,
    // not from a missing file.
    dir.Write("secret.rfa", "{}");
    dir.Write("Templates/.hidden.rfa", "{}");
    std::string fallback = dir / "Templates/MechanicalEquipment-Normal.rfa";
    struct Case {
        std::string name, file;
    };
    // A well-formed name without a file, such as GenericModel-Damper, gets the same fallback as a
    // refused one, not the Normal template of its own category.
    for (const auto& c : std::vector<Case>{{"GenericModel-Normal", dir / "Templates/GenericModel-Normal.rfa"},
                                           {"GenericModel-Damper", fallback},
                                           {"MechanicalEquipment-/../../secret", fallback},
                                           {"../secret", fallback},
                                           {"MechanicalEquipment-..\\..\\secret", fallback},
                                           {".hidden", fallback},
                                           {"Generic\nModel-Normal", fallback},
                                           {"", fallback}}) {
        EXPECT_EQ(Partsmith::TemplateFile(c.name), c.file) << c.name;
    }
}

// The caller supplies the inside of the parts array, so a row can vary connectors and geometries
// while the elements stay fixed. Element 10 has no part type, 11 is a damper, 12 is a plain
// instance, and 13 refers to parts 77, which the rows do not define.
std::string SkipBlock(const std::string& parts) {
    return R"({"parts":[)" + parts + R"(],
      "mepFamilies":[{"id":5,"name":"F","categoryId":-2001140,"partTypes":{"2":"Damper"}}],
      "elements":[{"id":10,"type":"mepPartsInstance","partsId":1,"mepFamilyId":5},
                  {"id":11,"type":"mepPartsInstance","partsId":1,"mepFamilyId":5,"mepTypeId":2},
                  {"id":12,"type":"partsInstance","partsId":1},
                  {"id":13,"type":"partsInstance","partsId":77}]})";
}

TEST(SkipRule, Table) {
    struct Case {
        const char* name;
        std::string parts;
        int element;
        bool skip;
    };
    const std::string shown = R"({"kind":"curve","visibility":{"coarse":true,"medium":true,"fine":true}})";
    // One reason is enough to skip: the Damper type, a connector of type 2 among others, or a
    // single geometry hidden at one detail level even beside a shown one. A detail level or a
    // whole visibility entry that is left out counts as shown.
    for (const auto& c : std::vector<Case>{
             {"plain part", R"({"id":1})", 10, false},
             {"damper type", R"({"id":1})", 11, true},
             {"connector type 2", R"({"id":1,"connectors":[{"type":1},{"type":2}]})", 10, true},
             {"connector type 1", R"({"id":1,"connectors":[{"type":1},{"type":3}]})", 12, false},
             {"hidden in fine",
              R"({"id":1,"geometries":[)" + shown + R"(,{"kind":"curve","visibility":{"fine":false}}]})", 12, true},
             {"hidden in coarse", R"({"id":1,"geometries":[{"kind":"curve","visibility":{"coarse":false}}]})", 10,
              true},
             {"shown everywhere", R"({"id":1,"geometries":[)" + shown + R"(,{"kind":"curve"}]})", 10, false},
         }) {
        auto block = fetest::Block(SkipBlock(c.parts));
        const auto& instance = fetest::ElementAs<RevitPartsInstance>(*block, c.element);
        EXPECT_EQ(Partsmith::RfaSave_IsNeedSkipFamily(*block, instance, block->Parts(instance.PartsID)), c.skip)
            << c.name;
    }
    auto block = fetest::Block(SkipBlock(R"({"id":1})"));
    // An instance whose parts are missing is an error, not a family to skip or keep, so the null
    // pointer must throw.
    EXPECT_THROW(
        Partsmith::RfaSave_IsNeedSkipFamily(*block, fetest::ElementAs<RevitPartsInstance>(*block, 13), nullptr),
        std::runtime_error);
}

}  // namespace
