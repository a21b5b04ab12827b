// The link file's reader: the members of its blocks, those it takes and those it passes over.
// (Numbers that a field cannot hold, and what a refused value says: json_read_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LinkJson.h"
#include "TempDir.h"
#include "kelvane/LinkModel.h"

using namespace kelvane;
using fetest::TempDir;

namespace {

// A member that no reader takes is told once per name and kind of record, at its first place,
// with the name meant when one is near; what is read is as it would be without it.
TEST(LinkFile, MembersPassedOverAreToldOnceEach) {
    TempDir dir;
    const std::string json = "{\"format\":\"pivralink\",\"version\":1,\"comment\":\"x\",\"contents\":[{\"id\":0,\n"
                             "\"mepFamilies\":[{\"id\":5,\"categoryID\":-2001140}],\n"
                             "\"elements\":[{\"id\":1,\"categoryID\":-2001140},{\"id\":2,\"categoryID\":1,\n"
                             "\"geometries\":[{\"kind\":\"curve\",\"visibility\":{\"corse\":false}}]}]}]}";
    link::RevitFile file(dir.path());
    const std::string path = dir.Write("a.PivraLinkToRevit", json);
    ASSERT_EQ(file.Load(path, 2), link::RevitFile::Loaded) << file.Failure().Text();
    EXPECT_EQ(file.IgnoredMembers(),
              (std::vector<std::string>{
                  path + ", line 1, column 35: member comment of the link file is ignored: not one of format, version, "
                         "appVersionBuild, loadFileFormatVersion, contents",
                  path + ", line 2, column 24: member categoryID of an MEP family is ignored: did you mean categoryId?",
                  path + ", line 3, column 21: member categoryID of an element is ignored: did you mean categoryId?",
                  path + ", line 4, column 45: member corse of a visibility is ignored: did you mean coarse?"}));
    const auto& c = *file.Contents(0);
    EXPECT_EQ(c.MEPFamily(5)->CategoryID, -1);
    EXPECT_EQ(c.Element(1)->CategoryID, -1);
    EXPECT_TRUE(c.Element(2)->Geometries[0]->GetVisibility()->IsShownInCoarse);

    // A name of a mebibyte is told cut, with how many bytes more it holds.
    const std::string long_ =
        dir.Write("b.PivraLinkToRevit", "{\"format\":\"pivralink\",\"version\":1,\"" +
                                            std::string(size_t{1} << 20, 'a') + "\":1,\"contents\":[]}");
    ASSERT_EQ(file.Load(long_, 2), link::RevitFile::Loaded) << file.Failure().Text();
    EXPECT_EQ(file.IgnoredMembers(),
              std::vector<std::string>{long_ + ", line 1, column 35: member " + std::string(200, 'a') +
                                       " (and 1048376 bytes more) of the link file is ignored: not one of format, "
                                       "version, appVersionBuild, loadFileFormatVersion, contents"});
}

// A member that no reader takes is passed over only when its value is JSON, wherever it stands:
// a value broken in its syntax is refused at its fault in a file that has no other fault, as in
// one that has. A value that is JSON is passed over however deep it nests or large its numbers.
TEST(LinkFile, AValuePassedOverMustBeJson) {
    TempDir dir;
    const std::string head = R"({"format":"pivralink","version":1,)";
    // "note" on the second line, in an element: its value starts at column 17.
    auto inElement = [&](const std::string& value) {
        return head + "\"contents\":[{\"id\":0,\"elements\":[\n {\"id\":1,\"note\":" + value + "}]}]}";
    };
    const std::string notJson = "link file is not valid JSON: line 2, column ";
    const std::string structure = "a comma, colon, key, bracket or brace is missing or out of place";
    struct Case {
        const char* name;
        std::string json;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"an atom cut short", inElement("tru"), notJson + "17: a value that begins with t is not true"},
             {"an atom run on", inElement("nulls"), notJson + "17: a value that begins with n is not null"},
             {"a colon after an atom", inElement("[true:1]"), notJson + "22: " + structure},
             {"a bracket after an atom", inElement("[false[]]"), notJson + "23: " + structure},
             {"a brace after an atom", inElement("[null{}]"), notJson + "22: " + structure},
             {"NaN", inElement("NaN"), notJson + "17: " + structure},
             {"items without a comma", inElement("[1 2]"), notJson + "20: " + structure},
             {"a comma before the bracket", inElement("[1,]"), notJson + "20: " + structure},
             {"a bracket that closes a brace", inElement("[1}"), notJson + "19: " + structure},
             {"a member without a colon", inElement(R"({"a" 1})"), notJson + "22: " + structure},
             {"a comma before the brace", inElement(R"({"a":1,})"), notJson + "24: " + structure},
             {"a key that is no string", inElement(R"({a:1})"), notJson + "18: " + structure},
             {"a number without its fraction", inElement("1."), notJson + "17: a number is malformed"},
             {"a number with a leading zero", inElement("01"), notJson + "17: a number is malformed"},
             {"a sign alone", inElement("[-]"), notJson + "18: a number is malformed"},
             {"a malformed escape", inElement(R"("a\x")"), notJson + "19: a string holds a malformed escape"},
             {"a short code point", inElement(R"("\u12")"), notJson + "18: a string holds a malformed escape"},
             {"a high surrogate alone", inElement(R"("\ud800")"), notJson + "18: a string holds a malformed escape"},
             {"a low surrogate first", inElement(R"("\udc00\ud800")"),
              notJson + "18: a string holds a malformed escape"},
             {"a value deep inside", inElement(R"({"a":[{"b":[tru]}]})"),
              notJson + "29: a value that begins with t is not true"},
             // Every kind of record passes over the same way, the head too.
             {"in the head", head + "\n\"note\":tru,\"contents\":[]}",
              notJson + "8: a value that begins with t is not true"},
             {"in a block", head + "\"contents\":[{\"id\":0,\n\"note\":tru}]}",
              notJson + "8: a value that begins with t is not true"},
             {"in a visibility",
              head + "\"contents\":[{\"parts\":[{\"id\":1,\"geometries\":[{\"kind\":\"curve\",\n\"visibility\":{"
                     "\"note\":tru}}]}]}]}",
              notJson + "22: a value that begins with t is not true"},
         }) {
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.name;
        EXPECT_EQ(file.Failure().Text(), c.error) << c.name;
    }
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const std::string& value : {std::string("1e999"), std::string("[-1e999,18446744073709551616,-0.0e-0]"), deep,
                                     std::string(R"({"a":{"a":{"a":null}},"b":[{"a":1},{"a":2}]})"),
                                     std::string(R"(["\ud83d\ude00","日本","\u0000"])"),
                                     std::string(R"({"\u0061":1,"b":2})"), std::string("{}"), std::string("[]")}) {
        link::RevitFile file(dir.path());
        const std::string path = dir.Write("a.PivraLinkToRevit", inElement(value));
        ASSERT_EQ(file.Load(path, 2), link::RevitFile::Loaded) << value.substr(0, 40) << ": " << file.Failure().Text();
        ASSERT_EQ(file.IgnoredMembers().size(), 1u) << value.substr(0, 40);
        EXPECT_TRUE(
            file.IgnoredMembers()[0].starts_with(path + ", line 2, column 10: member note of an element is ignored"))
            << file.IgnoredMembers()[0];
    }
}

// Where another parser stops reading a text that is no JSON: the offset of the character it read
// last, which is where the one-character token out of place stands (a comma, colon, bracket or
// brace). npos for a text that is JSON.
size_t JsonStopsAt(const std::string& text) {
    try {
        const nlohmann::json taken = nlohmann::json::parse(text);
        return std::string::npos;
    } catch (const nlohmann::json::parse_error& e) {
        return e.byte - 1;
    }
}

// "line L, column C" of an offset of an ASCII text.
std::string LineAndColumn(const std::string& text, size_t offset) {
    const size_t lineStart = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;  // npos + 1 is 0
    const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// What follows a value in its object or array is checked as the value is, wherever the value
// stands and whoever reads it: a comma, colon, bracket or brace out of place after a value of any
// kind (and a colon with another value after it), in a member that a record reads or passes over,
// first or last in its object, at the root, in a block, in an element (an object in nested arrays),
// in a visibility deep in a part, among the items of a point, and in the objects and arrays of a
// value passed over, is refused at the place where another parser finds that the text stops being
// JSON. The same value with nothing out of place after it is taken.
TEST(LinkFile, WhatFollowsAValueIsRefusedWhereItIsOutOfPlace) {
    TempDir dir;
    const std::string head = R"({"format":"pivralink","version":1,)";
    struct Context {
        const char* name;
        std::string open, rest, close;  // before the probed member or item, the others, after them
        bool items;                     // an array's items, not an object's members
        std::vector<std::pair<std::string, std::string>> known;  // read there, each with a value of its kind
        bool passes = true;  // a member or item of any name and value is passed over
    };
    const std::vector<Context> contexts{
        {"the root",
         "{",
         R"("format":"pivralink","version":1,"contents":[{"id":0,"elements":[{"id":1}]}])",
         "}",
         false,
         {{"appVersionBuild", R"("9.2.0_1")"}, {"loadFileFormatVersion", "1028"}}},
        {"a block",
         head + R"("contents":[{)",
         R"("elements":[{"id":1}])",
         "}]}",
         false,
         {{"id", "0"},
          {"levels", R"([{"id":1}])"},
          {"parameterOrders", R"({"Parts.A":1})"},
          {"parameterOrders", "null"}}},
        {"an element",
         head + R"("contents":[{"id":0,"elements":[{)",
         R"("id":1)",
         "}]}]}",
         false,
         {{"className", R"("Duct")"}, {"categoryId", "-2000151"}, {"mirrored", "false"}, {"point", "[1,2,3]"}}},
        {"a visibility",
         head + R"("contents":[{"parts":[{"id":1,"geometries":[{"kind":"curve","visibility":{)",
         R"("fine":true)",
         "}}]}]}]}",
         false,
         {{"coarse", "false"}}},
        {"a point", head + R"("contents":[{"elements":[{"id":1,"point":[)", "2,3", "]}]}]}", true, {{"", "1"}}, false},
        {"an object in arrays passed over", head + R"("note":[[{)", R"("a":1)", "}]],\"contents\":[]}", false, {}},
        {"arrays passed over", head + R"("note":[[)", "1", "]],\"contents\":[]}", true, {}},
    };
    const std::vector<std::string> values{R"("x")", R"("")", "1",          "-0.5e3", "true",        "false",
                                          "null",   "[]",    R"([1,"a"])", "{}",     R"({"a":"b"})"};
    // What stands after the value: nothing, one or two of the marks, or a colon and a value with
    // a mark or none after it.
    std::vector<std::string> after{""};
    const std::string marks[] = {"]", "}", ",", ":"};
    for (const std::string& a : marks) {
        after.push_back(a);
        for (const std::string& b : marks) after.push_back(a + b);
    }
    for (const std::string v : {R"("y")", "1", "[]", "{}", "null"}) {
        after.push_back(":" + v);
        for (const std::string& b : marks) after.push_back(":" + v + b);
    }
    for (const Context& c : contexts) {
        std::vector<std::pair<std::string, std::string>> probed = c.known;
        if (c.passes)
            for (const std::string& v : values) probed.emplace_back(c.items ? "" : "zz", v);
        for (const auto& [name, value] : probed) {
            const std::string member = (c.items ? "" : "\"" + name + "\":") + value;
            for (const std::string& a : after)
                for (bool first : {true, false}) {
                    const std::string json = first ? c.open + "\n" + member + a + ",\n" + c.rest + c.close
                                                   : c.open + c.rest + ",\n" + member + a + "\n" + c.close;
                    const std::string what = std::string(c.name) + ": " + json;
                    const size_t stops = JsonStopsAt(json);
                    ASSERT_EQ(stops == std::string::npos, a.empty()) << what;
                    link::RevitFile file(dir.path());
                    const int loaded = file.Load(dir.Write("a.PivraLinkToRevit", json), 2);
                    if (a.empty()) {
                        EXPECT_EQ(loaded, link::RevitFile::Loaded) << what << "\n" << file.Failure().Text();
                        continue;
                    }
                    EXPECT_EQ(loaded, link::RevitFile::Malformed) << what;
                    const std::string said = "link file is not valid JSON: " + LineAndColumn(json, stops) + ": ";
                    EXPECT_TRUE(file.Failure().Text().starts_with(said))
                        << what << "\nwant: " << said << "\ngot:  " << file.Failure().Text();
                }
        }
    }
}

// What an object or a block gives twice is refused at the second, saying what it was, and not
// silently taken over the first: a member named twice in one object (its name unescaped, so that
// "\u0069d" is "id"), the same id of two records of a kind, two keys for one id.
TEST(LinkFile, WhatIsGivenTwiceIsRefusedAtTheSecond) {
    TempDir dir;
    const std::string head = R"({"format":"pivralink","version":1,)";
    auto block = [&](const std::string& first, const std::string& second) {
        return head + "\"contents\":[{\"id\":0," + first + ",\n " + second + "}]}";
    };
    std::string many;
    for (int i = 0; i < 40; ++i) many += "\"Parts.P" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    const std::string malformed = "malformed link file: line 2, column ";
    struct Case {
        const char* name;
        std::string json;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"a block's levels", block(R"("levels":[])", R"("levels":[{"id":1}])"),
              malformed + "2: member /contents/0: \"levels\" is named a second time"},
             {"the head's version", head.substr(0, head.size() - 1) + "2,\n\"version\":1,\"contents\":[]}",
              malformed + "1: \"version\" is named a second time"},
             {"an element's id, escaped", block(R"("elements":[{"id":1)", R"("\u0069d":2}])"),
              malformed + "2: member /contents/0/elements/0: \"id\" is named a second time"},
             {"a member passed over", block(R"("note":1)", R"("note":2)"),
              malformed + "2: member /contents/0: \"note\" is named a second time"},
             {"within a member passed over", block(R"("note":[{"a":1)", R"("a":2}])"),
              malformed + "2: member /contents/0/note: \"a\" is named a second time"},
             {"a parameter order among many",
              block("\"parameterOrders\":{" + many + "\"Parts.Q\":1", "\"Parts.P7\":2}"),
              malformed + "2: member /contents/0/parameterOrders: \"Parts.P7\" is named a second time"},
             // Names that the set of names takes once it is made (at the second of the names
             // "Parts.P0" to "Parts.P9"), and names made into it from before the one just read.
             {"a parameter order first given after the names became a set",
              block("\"parameterOrders\":{" + many + "\"Parts.Q\":1", "\"Parts.P10\":2}"),
              malformed + "2: member /contents/0/parameterOrders: \"Parts.P10\" is named a second time"},
             {"a block's levels with a member between", block(R"("levels":[],"parts":[])", R"("levels":[{"id":1}])"),
              malformed + "2: member /contents/0: \"levels\" is named a second time"},
             {"a type name's id", block(R"("mepFamilies":[{"id":5,"typeNames":{"1":"a")", R"("01":"b"}}])"),
              malformed + "2: member /contents/0/mepFamilies/0/typeNames/01: the id 1 is named a second time"},
             {"two levels with one id", block(R"("levels":[{"id":1,"name":"1F"})", R"({"id":1,"name":"2F"}])"),
              malformed + "2: member /contents/0/levels/1: two levels with the id 1"},
             {"two parts with one id", block(R"("parts":[{"id":3})", R"({"id":3}])"),
              malformed + "2: member /contents/0/parts/1: two parts with the id 3"},
             {"two MEP families with one id", block(R"("mepFamilies":[{"id":5})", R"({"id":5}])"),
              malformed + "2: member /contents/0/mepFamilies/1: two MEP families with the id 5"},
             {"two elements with one id", block(R"("elements":[{"id":4})", R"({"id":4}])"),
              malformed + "2: member /contents/0/elements/1: two elements with the id 4"},
         }) {
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.name;
        EXPECT_EQ(file.Failure().Text(), c.error) << c.name;
    }
    // One name in each of two objects, names that only look alike, and many names once each.
    link::RevitFile file(dir.path());
    ASSERT_EQ(
        file.Load(
            dir.Write("ok",
                      block(R"("levels":[{"id":1,"name":"a"},{"id":2,"name":"a"}],"note":{"a":1,"\u0062":2,"A":3})",
                            "\"parameterOrders\":{" + many + "\"Parts.Q\":1}")),
            2),
        link::RevitFile::Loaded)
        << file.Failure().Text();
    EXPECT_EQ(file.Contents(0)->Levels().size(), 2u);
    EXPECT_EQ(file.Contents(0)->ParameterOrders()->size(), 41u);
}

// A text of a mebibyte that the link file gives where a name or a key is read is refused as a short
// one is, each quote of it cut, and a key of the member's path too, with how many bytes more follow.
TEST(LinkFile, ATextOfAMebibyteIsRefusedShort) {
    TempDir dir;
    const std::string a((size_t{1} << 20), 'a');
    const std::string head = R"({"format":"pivralink","version":1,)";
    auto block = [&](const std::string& members) { return head + "\"contents\":[{\"id\":0,\n" + members + "}]}"; };
    const std::string malformed = "malformed link file: line 2, column ", more = " (and 1048376 bytes more)";
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> said;  // each in the refusal
    };
    for (const auto& c : std::vector<Case>{
             {"a key named a second time",
              block("\"note\":{\"" + a + "\":1,\"" + a + "\":2}"),
              {malformed, ": member /contents/0/note: \"aaa", more + " is named a second time"}},
             {"a key that is no id",
              block("\"mepFamilies\":[{\"id\":5,\"typeNames\":{\"" + a + "\":\"T\"}}]"),
              {malformed, ": member /contents/0/mepFamilies/0/typeNames/aaa", more + ": a key that is no id: \"aaa",
               more}},
             {"a value of the wrong kind under a long key",
              block("\"parameterOrders\":{\"" + a + "\":\"first\"}"),
              {malformed, ": member /contents/0/parameterOrders/aaa", more + ": expected "}},
             {"an unknown geometry kind",
              block("\"parts\":[{\"id\":1,\"geometries\":[{\"kind\":\"" + a + "\"}]}]"),
              {malformed, ": member /contents/0/parts/0/geometries/0/kind: unknown geometry kind \"aaa",
               more + " (one of "}},
             {"an unknown element type",
              block("\"elements\":[{\"id\":4,\"type\":\"" + a + "\"}]"),
              {malformed, ": member /contents/0/elements/0/type: unknown element type \"aaa",
               more + " (one of element, partsInstance, mepPartsInstance)"}},
         }) {
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.name;
        const std::string said = file.Failure().Text();
        EXPECT_LT(said.size(), 2048u) << c.name << ": " << said.substr(0, 400);
        for (const std::string& part : c.said)
            EXPECT_NE(said.find(part), std::string::npos) << c.name << ": " << part << " in " << said.substr(0, 400);
    }
}

// A null stands for a value that is not there: where the format has a value it is refused at its
// place, as a value of the wrong kind is, never taken for 0, an empty text or none; only
// parameterOrders may be null (no orders, as when it is absent).
TEST(LinkFile, ANullWhereTheFormatHasAValueIsRefusedAtItsPlace) {
    TempDir dir;
    nlohmann::json base = nlohmann::json::parse(R"({"format":"pivralink","version":1,"appVersionBuild":"9.2",
      "loadFileFormatVersion":1028,
      "contents":[{"id":0,"levels":[{"id":1,"name":"1F","elevation":0.5}],
        "parts":[{"id":1,"name":"P","familyName":"F","uniqueId":"u","geometries":[
            {"kind":"solids","materialColor":1,"visibility":{"coarse":true,"medium":true,"fine":false},
             "solids":[{"kind":"extrusion","profile":[[0,0,0],[1,0,0],[0,1,0]],"height":2.5,"angle":0,
                        "axisOrigin":[0,0,0],"originalMesh":{"kind":"polygonMesh",
                          "meshes":[{"vertices":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]],"materialColor":2}]}}],
             "voids":[]}],
          "connectors":[{"type":1,"origin":[0,0,0],"direction":[0,0,1]}]}],
        "mepFamilies":[{"id":5,"name":"F","fullName":"F F","categoryId":-2001140,"partType":"T","bunruiGroupKey":"K",
          "parameters":[{"group":"Parts","name":"A","value":"1"}],"typeNames":{"1":"M"},"partTypes":{"1":"D"}}],
        "parameterOrders":{"Parts.A":1},
        "elements":[{"id":1,"type":"element","categoryId":-2000151,"materialColor":3,"pivraGuid":"g",
                     "pivraEntityId":4,"pivraExternalId":5,"className":"Duct","parameters":[],"geometries":[]},
                    {"id":2,"type":"mepPartsInstance","partsId":1,"mepFamilyId":5,"mepTypeId":1,
                     "point":[1,2,3],"normal":[0,0,1],"vector":[1,0,0],"mirrored":false}]}]})");
    std::string error;
    auto load = [&](const nlohmann::json& j) { return fetest::LoadLinkText(dir.path(), j.dump(), error); };
    ASSERT_EQ(load(base), link::RevitFile::Loaded) << error;
    const std::string block = "/contents/0", solid = block + "/parts/0/geometries/0/solids/0";
    const std::string number = "a number", text = "a string", array = "an array", object = "an object",
                      point = "a point: an array of three numbers", boolean = "true or false";
    auto whole = [](const char* from, const char* to) {
        return std::string("a whole number from ") + from + " to " + to;
    };
    const std::string int32 = whole("-2147483648", "2147483647"), uint32 = whole("0", "4294967295");
    struct Case {
        std::string member;    // a JSON pointer
        std::string expected;  // what stands there
    };
    for (const auto& c : std::vector<Case>{
             {"/appVersionBuild", text},
             {"/loadFileFormatVersion", uint32},
             {block + "/id", int32},
             {block + "/levels", array},
             {block + "/levels/0/name", text},
             {block + "/levels/0/elevation", number},
             {block + "/parts/0/name", text},
             {block + "/parts/0/familyName", text},
             {block + "/parts/0/uniqueId", text},
             {block + "/parts/0/geometries", array},
             {block + "/parts/0/geometries/0/materialColor", uint32},
             {block + "/parts/0/geometries/0/visibility", object},
             {block + "/parts/0/geometries/0/visibility/fine", boolean},
             {block + "/parts/0/geometries/0/voids", array},
             {solid + "/profile", array},
             {solid + "/height", number},
             {solid + "/angle", number},
             {solid + "/axisOrigin", point},
             {solid + "/originalMesh", object},
             {solid + "/originalMesh/meshes/0/vertices", array},
             {solid + "/originalMesh/meshes/0/faces", array},
             {solid + "/originalMesh/meshes/0/faces/0", "a face: an array of vertex indices"},
             {solid + "/originalMesh/meshes/0/faces/0/1", int32},
             {solid + "/originalMesh/meshes/0/materialColor", uint32},
             {block + "/parts/0/connectors", array},
             {block + "/parts/0/connectors/0/type", int32},
             {block + "/parts/0/connectors/0/direction", point},
             {block + "/mepFamilies/0/fullName", text},
             {block + "/mepFamilies/0/categoryId", int32},
             {block + "/mepFamilies/0/parameters", array},
             {block + "/mepFamilies/0/parameters/0/group", text},
             {block + "/mepFamilies/0/parameters/0/value", text},
             {block + "/mepFamilies/0/typeNames", object},
             {block + "/mepFamilies/0/partTypes/1", text},
             {block + "/parameterOrders/Parts.A", int32},
             {block + "/elements/0/type", text},
             {block + "/elements/0/categoryId", int32},
             {block + "/elements/0/materialColor", uint32},
             {block + "/elements/0/pivraGuid", text},
             {block + "/elements/0/pivraExternalId", uint32},
             {block + "/elements/0/className", text},
             {block + "/elements/0/parameters", array},
             {block + "/elements/1/partsId", int32},
             {block + "/elements/1/point", point},
             {block + "/elements/1/mepTypeId", int32},
             {block + "/elements/1/mirrored", boolean},
         }) {
        nlohmann::json j = base;
        j[nlohmann::json::json_pointer(c.member)] = nullptr;
        EXPECT_EQ(load(j), link::RevitFile::Malformed) << c.member;
        // One line: the place is the null's.
        const std::string dumped = j.dump();
        EXPECT_EQ(error, "malformed link file: line 1, column " + std::to_string(dumped.find("null") + 1) +
                             ": member " + c.member + ": null where " + c.expected + " is expected")
            << c.member;
    }
    nlohmann::json j = base;
    j["contents"][0]["parameterOrders"] = nullptr;
    link::RevitFile file(dir.path());
    ASSERT_EQ(file.Load(dir.Write("n.PivraLinkToRevit", j.dump()), 2), link::RevitFile::Loaded)
        << file.Failure().Text();
    EXPECT_EQ(file.Contents(0)->ParameterOrders(), nullptr);
}

}  // namespace
