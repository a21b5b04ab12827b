// The reading of JSON files straight into structs (json/JsonRead.h and its pieces): numbers that a
// field cannot hold, and what a refused value says was found, as the link file shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LinkJson.h"
#include "TempDir.h"
#include "kelvane/LinkModel.h"

using namespace kelvane;
using fetest::TempDir;

namespace {

// A number that its field's type cannot hold, or that is not whole, is refused just like a
// string in that field; it never wraps into another valid value.
TEST(LinkFile, IntegersOutOfRangeOrFractionalAreRefusedLikeAString) {
    TempDir dir;
    struct Case {
        const char* field;
        bool isUnsigned;
        std::function<void(nlohmann::json&, nlohmann::json)> put;
    };
    auto block = [](nlohmann::json& j) -> nlohmann::json& { return j["contents"][0]; };
    const std::vector<Case> fields{
        {"element id", false, [&](auto& j, auto v) { block(j)["elements"][0]["id"] = v; }},
        {"category id", false, [&](auto& j, auto v) { block(j)["elements"][0]["categoryId"] = v; }},
        {"material colour", true, [&](auto& j, auto v) { block(j)["elements"][0]["materialColor"] = v; }},
        {"entity id", true, [&](auto& j, auto v) { block(j)["elements"][0]["pivraEntityId"] = v; }},
        {"parts id", false, [&](auto& j, auto v) { block(j)["elements"][1]["partsId"] = v; }},
        {"MEP family id", false, [&](auto& j, auto v) { block(j)["mepFamilies"][0]["id"] = v; }},
        {"MEP type id", false, [&](auto& j, auto v) { block(j)["elements"][1]["mepTypeId"] = v; }},
        {"level id", false, [&](auto& j, auto v) { block(j)["levels"][0]["id"] = v; }},
        {"block id", false, [&](auto& j, auto v) { block(j)["id"] = v; }},
        {"face index", false,
         [&](auto& j, auto v) { block(j)["parts"][0]["geometries"][0]["meshes"][0]["faces"][0][0] = v; }},
        {"geometry colour", true, [&](auto& j, auto v) { block(j)["parts"][0]["geometries"][0]["materialColor"] = v; }},
        {"connector type", false, [&](auto& j, auto v) { block(j)["parts"][0]["connectors"][0]["type"] = v; }},
        {"parameter order", false, [&](auto& j, auto v) { block(j)["parameterOrders"]["Parts.A"] = v; }},
        {"format version", true, [&](auto& j, auto v) { j["loadFileFormatVersion"] = v; }},
    };
    nlohmann::json base = nlohmann::json::parse(R"({"format":"pivralink","version":1,"loadFileFormatVersion":1028,
      "contents":[{"id":0,"levels":[{"id":1}],
        "parts":[{"id":1,"geometries":[{"kind":"polygonMesh","meshes":[{"vertices":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]]}]}],
                  "connectors":[{"type":1}]}],
        "mepFamilies":[{"id":5}],
        "parameterOrders":{"Parts.A":1},
        "elements":[{"id":1,"categoryId":-2000151,"materialColor":1,"pivraEntityId":1},
                    {"id":2,"type":"mepPartsInstance","partsId":1,"mepFamilyId":5,"mepTypeId":1}]}]})");
    std::string error;
    auto load = [&](const nlohmann::json& j) { return fetest::LoadLinkText(dir.path(), j.dump(), error); };
    ASSERT_EQ(load(base), link::RevitFile::Loaded);
    const std::vector<nlohmann::json> bad{"2",   (int64_t{1} << 33) + 5,      int64_t{1} << 32, 1.5,
                                          1e300, nlohmann::json(~uint64_t{0})};
    for (const auto& f : fields) {
        std::vector<nlohmann::json> values = bad;
        if (f.isUnsigned) values.push_back(-1);
        for (const auto& v : values) {
            nlohmann::json j = base;
            f.put(j, v);
            EXPECT_EQ(load(j), link::RevitFile::Malformed) << f.field << " = " << v.dump();
            EXPECT_TRUE(error.ends_with(", found " + v.dump())) << error;
        }
        // A whole number written with a fraction part is still that number.
        nlohmann::json j = base;
        f.put(j, 1.0);
        EXPECT_EQ(load(j), link::RevitFile::Loaded) << f.field;
    }
}

// A value refused for its kind or its range says what was found, as the file writes it: a long
// one cut short after 40 characters, one over several lines on one.
TEST(LinkFile, ARefusedValueSaysWhatWasFound) {
    TempDir dir;
    auto head = [](const std::string& version) {
        return R"({"format":"pivralink","version":1,"loadFileFormatVersion":)" + version + R"(,"contents":[]})";
    };
    const std::string version =
        "malformed link file: line 1, column 59: member /loadFileFormatVersion: expected a whole "
        "number from 0 to 4294967295, found ";
    auto level = [](const std::string& elevation) {
        return R"({"format":"pivralink","version":1,"contents":[{"levels":[{"id":1,"elevation":)" + elevation + "}]}]}";
    };
    const std::string elevation =
        "malformed link file: line 1, column 78: member /contents/0/levels/0/elevation: expected "
        "a number";
    const std::string range = " from -1.7976931348623157e308 to 1.7976931348623157e308";
    struct Case {
        std::string json, error;
    };
    for (const auto& c : std::vector<Case>{
             {head("1028.5"), version + "1028.5"},
             {head("1e999"), version + "1e999"},
             {head("-1"), version + "-1"},
             {head("4294967296"), version + "4294967296"},
             {head(R"("1028")"), version + R"("1028")"},
             {head("true"), version + "true"},
             {head("[1028]"), version + "[1028]"},
             {head("{ \"v\" :\n\t1028 }"), version + R"({ "v" : 1028 })"},
             {level(R"("high")"), elevation + R"(, found "high")"},
             {level("-1e999"), elevation + range + ", found -1e999"},
             {level("\"" + std::string(50, 'x') + "\""), elevation + ", found \"" + std::string(39, 'x') + "..."},
             {level("\"" + std::string(38, 'x') + "\xC3\xBC\xC3\xBC\""),
              elevation + ", found \"" + std::string(38, 'x') + "\xC3\xBC..."},
         }) {
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.json;
        EXPECT_EQ(file.Failure().Text(), c.error) << c.json;
    }
}

}  // namespace
