// The link model stand-in: a link file loaded, and its faults placed and said. (What stands
// before a fault and does not move it: json_scan_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkJson.h"
#include "Looked.h"
#include "TempDir.h"
#include "kelvane/LinkModel.h"

using namespace kelvane;
using fetest::TempDir;

namespace {

// Two content blocks, so that lookup by id and by position can be told apart: their ids are 7 and
// 8, and neither is 0. Block 7 holds one sample of each list the view test reads. Block 8 has
// nothing but its id and must still load, so the lists within a block may be absent. LoadResults
// loads the same text, so a change here has to suit both tests.
const char* kLink = R"({"format":"pivralink","version":1,"appVersionBuild":"9.2_1",
  "loadFileFormatVersion":1027,
  "contents":[{"id":7,"levels":[{"id":1,"name":"1F","elevation":3.5}],
    "parts":[{"id":1,"name":"P","uniqueId":"u","geometries":[
       {"kind":"solids","solids":[{"kind":"extrusion","originalMesh":{"kind":"polygonMesh"}}],
        "voids":[{"kind":"blend"}]}],
       "connectors":[{"type":2,"origin":[1,2,3],"direction":[0,0,1]}]}],
    "mepFamilies":[{"id":5,"name":"F","typeNames":{"3":"M"},"parameters":[{"group":"Parts","name":"A","value":"1"}]}],
    "elements":[{"id":10,"type":"mepPartsInstance","partsId":1,"mepFamilyId":5,"mepTypeId":3,"mirrored":true},
                {"id":11,"categoryId":-2000151}]},
   {"id":8}]})";

// Loads kLink once and follows its values into the typed objects: the file's head, the blocks,
// then the levels, elements, families and geometries of block 7. Each expected value is a literal
// of kLink, so the two are changed together.
TEST(LinkFile, LoadsTheObjectView) {
    // Declared before the file, so it is destroyed after it: the directory outlives the object
    // that was given its path.
    TempDir dir;
    link::RevitFile file(dir.path());
    std::vector<int> progress;
    // Returning false lets the load go on. LoadResults uses the other answer, true, to stop it.
    file.UpdateProgress.push_back([&](int p) {
        progress.push_back(p);
        return false;
    });
    // An assertion that ends the test, since the lines below follow pointers into the loaded
    // contents without checking them.
    ASSERT_EQ(file.Load(dir.Write("a.PivraLinkToRevit", kLink), 2), link::RevitFile::Loaded);
    // The whole list is compared, so a missing, repeated or reordered report fails as much as a
    // wrong percentage.
    EXPECT_EQ(progress, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(file.AppVersionBuild(), "9.2_1");
    EXPECT_EQ(file.LoadFileFormatVersion(), 1027u);
    // Guards the indexes 0 and 1 used next, which would be out of range if a block had been
    // dropped.
    ASSERT_EQ(file.Values().size(), 2u);
    // 0 is the id of no block in kLink, yet it yields the first block, whose id is 7. The next two
    // lines show the rest of the rule: 8 finds the second block by its id, and 9, which matches
    // none, gives a null pointer.
    EXPECT_EQ(file.Contents(0), file.Values()[0].get());
    EXPECT_EQ(file.Contents(8), file.Values()[1].get());
    EXPECT_EQ(file.Contents(9), nullptr);
    // Found by id this time. It is the same block that Contents(0) gave above, and the reference
    // stays tied to the file that owns it.
    const auto& c = *file.Contents(7);
    EXPECT_EQ(c.Levels().at(1).Elevation, 3.5);
    const auto& mep = fetest::ElementAs<link::RevitMEPPartsInstance>(c, 10);
    EXPECT_TRUE(mep.Mirrored);
    EXPECT_EQ(mep.MEPTypeID, 3);
    EXPECT_EQ(c.MEPFamily(5)->TypeNames.at(3), "M");
    // The key is joined from two members of the parameter, its group and its name, with a point
    // between: "Parts" and "A" give "Parts.A".
    EXPECT_EQ(c.MEPFamily(5)->Parameters[0].ParameterKey, "Parts.A");
    // Element 11 has an id and a category but no type. The file loads all the same, so the type
    // may be left out, and such an element does not become a parts instance.
    EXPECT_EQ(dynamic_cast<const link::RevitPartsInstance*>(c.Element(11)), nullptr);
    const auto& g = *c.Parts(1)->Geometries[0];
    // Must hold before the solids and voids are indexed below, as another kind of geometry need
    // not have any.
    ASSERT_EQ(g.Kind, link::GeometryKind::Solids);
    EXPECT_TRUE(g.Solids[0]->OriginalMesh);
    EXPECT_EQ(g.Voids[0]->Kind, link::GeometryKind::Blend);
    EXPECT_EQ(c.Parts(1)->Connectors[0].Origin, (math::Point{1, 2, 3}));
}

// Goes through the results of Load other than success: stopped by a callback, a kind it does not
// take, a path that cannot be read, and a list of malformed texts. Just the result is checked for
// these; the wording of the faults belongs to the tests that follow.
TEST(LinkFile, LoadResults) {
    TempDir dir;
    std::string good = dir.Write("good", kLink);
    // Makes a new RevitFile for each call, so no result or callback carries over to the next. The
    // default stopAt of -1 equals none of the percentages reported for this file (0, 50, 100), so
    // a call that leaves it out is never stopped.
    auto load = [&](const std::string& path, int kind = 2, int stopAt = -1) {
        link::RevitFile file(dir.path());
        // The percentage is captured by copy. The callback answers true at that one report, which
        // asks the load to stop.
        file.UpdateProgress.push_back([=](int p) { return p == stopAt; });
        return fetest::ResultAlone(file.Load(path, kind), file);
    };
    // Stops at the first report. The next line stops at the last one, 100, and there too the
    // answer is Stopped and not Loaded: a callback's wish counts up to the end.
    EXPECT_EQ(load(good, 2, 0), link::RevitFile::Stopped);
    EXPECT_EQ(load(good, 2, 100), link::RevitFile::Stopped);
    // The same good file with kind 1 in place of 2: the argument is refused, not the content.
    EXPECT_EQ(load(good, 1), link::RevitFile::BadKind);
    EXPECT_EQ(load(dir / "missing"), link::RevitFile::Unreadable);
    std::string deep = R"({"kind":"polygonMesh"})";
    // Wraps from the inside out, each turn putting the text so far into a new solids geometry. 40
    // turns go past the limit of 32 levels that the last test of the file sees named in the
    // message.
    for (int i = 0; i < 40; ++i) deep = R"({"kind":"solids","solids":[)" + deep + "]}";
    // Each text has one thing wrong that this list is about, in order: an object left open,
    // version 2, no contents, a parts instance without partsId, two elements with one id, an
    // unknown geometry kind, a point of two numbers, an original mesh on a curve, and nesting too
    // deep. The mesh itself is well formed, and kLink has one on an extrusion, so it is the curve
    // that may not carry it.
    for (
        std::string bad :
        {std::string("{"), std::string(R"({"format":"pivralink","version":2,"contents":[]})"),
         std::string(R"({"format":"pivralink","version":1})"),
         std::string(
             R"({"format":"pivralink","version":1,"contents":[{"elements":[{"type":"partsInstance","id":1}]}]})"),
         std::string(R"({"format":"pivralink","version":1,"contents":[{"elements":[{"id":1},{"id":1}]}]})"),
         std::string(
             R"({"format":"pivralink","version":1,"contents":[{"parts":[{"id":1,"geometries":[{"kind":"cube"}]}]}]})"),
         std::string(
             R"({"format":"pivralink","version":1,"contents":[{"parts":[{"id":1,"geometries":[{"kind":"curve","points":[[1,2]]}]}]}]})"),
         std::string(
             R"({"format":"pivralink","version":1,"contents":[{"parts":[{"id":1,"geometries":[{"kind":"curve","originalMesh":{"kind":"polygonMesh"}}]}]}]})"),
         R"({"format":"pivralink","version":1,"contents":[{"parts":[{"id":1,"geometries":[)" + deep + "]}]}]}"})
        EXPECT_EQ(load(dir.Write("bad", bad)), link::RevitFile::Malformed) << bad;
}

// A malformed link file says the member, as a path in the document, where it stands and what
// was expected there.
TEST(LinkFile, AMalformedFileSaysWhereAndWhatWasExpected) {
    // One directory serves all the cases: each writes its text under the same name, "bad", and
    // loads it before the next one does.
    TempDir dir;
    const std::string head = R"({"format":"pivralink","version":1,"contents":[)";
    auto block = [&](const std::string& json) { return head + "{\"id\":0,\n" + json + "}]}"; };
    struct Case {
        std::string json;
        std::string error;
    };
    // Lines and columns count from 1. A text that ends too early is placed just past its last
    // character: {"format": is 10 characters long, so the fault is at column 11. Members are given
    // as a path with list positions from 0, and a key is escaped in it as in JSON Pointer, ~1 for
    // a slash and ~0 for a tilde: a/b~c becomes a~1b~0c.
    for (const auto& c : std::vector<Case>{
             {"{\"format\":", "link file is not valid JSON: line 1, column 11: an array or object is not closed: the file "
                            "ends here, with 1 object open"},
             {"{\"format\":\"pivralink\",\n \"version\":1 \"contents\":[]}",
              "link file is not valid JSON: line 2, column 14: a comma, colon, key, bracket or brace is missing or out "
              "of place"},
             {"{\"format\":\"pivralink\",\"version\":1,\"contents\":[]} {}",
              "link file is not valid JSON: line 1, column 50: text after the end of the document"},
             {"[1]", "malformed link file: line 1, column 1: expected an object, found [1]"},
             {R"({"format":"pivralink","version":1,"contents":{}})",
              "malformed link file: line 1, column 46: member /contents: expected an array, found {}"},
             {block(R"("elements":[{"id":1},{"id":2},{"id":3},{"id":4,"categoryId":"pipe"}])"),
              "malformed link file: line 2, column 61: member /contents/0/elements/3/categoryId: expected a whole "
              "number from -2147483648 to 2147483647, found \"pipe\""},
             {block(R"("elements":[{"id":1,"type":"wall"}])"),
              "malformed link file: line 2, column 28: member /contents/0/elements/0/type: unknown element type "
              "\"wall\" "
              "(one of element, partsInstance, mepPartsInstance)"},
             {block(R"("parts":[{"id":1,"geometries":[{"kind":"cube"}]}])"),
              "malformed link file: line 2, column 40: member /contents/0/parts/0/geometries/0/kind: unknown geometry "
              "kind \"cube\" (one of solid, solids, extrusion, blend, revolution, sweep, sweptBlend, polygonMesh, "
              "curve, loop, polyLine)"},
             {block(R"("parts":[{"id":1,"geometries":[{"kind":"curve","points":[[1,2]]}]}])"),
              "malformed link file: line 2, column 58: member /contents/0/parts/0/geometries/0/points/0: expected a "
              "point: an array of three numbers, found [1,2]"},
             {block(R"("mepFamilies":[{"id":5,"name":7}])"),
              "malformed link file: line 2, column 31: member /contents/0/mepFamilies/0/name: expected a string, found "
              "7"},
             {block(R"("elements":[{"id":1},{"id":1}])"),
              "malformed link file: line 2, column 22: member /contents/0/elements/1: two elements with the id 1"},
             {block(R"("parameterOrders":{"a/b~c":"x"})"),
              "malformed link file: line 2, column 28: member /contents/0/parameterOrders/a~1b~0c: expected a whole "
              "number from -2147483648 to 2147483647, found \"x\""},
         }) {
        link::RevitFile file(dir.path());
        // Text that is no JSON and JSON of the wrong shape give the same result. The difference
        // shows in the opening words of the failure text, which the next line compares.
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.json;
        EXPECT_EQ(file.Failure().Text(), c.error) << c.json;
    }
}

// A link file that is no JSON is placed where a strict reading stops: the offending byte, the
// token that stands where it cannot, or the opening quote of a string that never closes. A fault
// of a value is placed at the value; the head says what it found.
TEST(LinkFile, EveryRefusalIsPlacedAtItsFault) {
    // Where the test before this one samples the messages, this one pins the places: the cases run
    // from broken syntax and encodings, through text after the root and a wrong head, to single
    // values.
    TempDir dir;
    // A block of three lines; the faults below stand on its second and third.
    auto file = [](const std::string& second, const std::string& third = "{\"id\":9}") {
        return "{\"format\":\"pivralink\",\"version\":1,\"contents\":[{\"id\":0,\"elements\":[\n  " + second + ",\n  " +
               third + "]}]}";
    };
    // The two openings a failure text can have: the first for text a strict JSON reading refuses,
    // the second for valid JSON that is not a link file of the expected shape.
    const std::string notJson = "link file is not valid JSON: ", malformed = "malformed link file: ";
    // The usual wording for a misplaced token, with a remark added when the byte found there is
    // zero, as such a byte cannot be seen in an editor.
    const std::string nul =
        "a comma, colon, key, bracket or brace is missing or out of place (a NUL byte, 0x00, which no JSON text holds)";
    // A valid file, used to put something after its root and, at the end, a byte-order mark before
    // it. Its third line is 14 characters long (two spaces, {"id":9} and four closing signs), so a
    // bracket added to it stands at column 15.
    const std::string good = file(R"({"id":1,"className":"Duct"})");
    // A failed check prints the name and not the text, since some of the texts hold zero bytes or
    // broken UTF-8.
    struct Case {
        const char* name;
        std::string json;
        std::string error;
    };
    // Columns count characters, not bytes: the two bytes of the u with dots take one column, so
    // the 0xff after it is at column 26. The texts with zero bytes pass their length, as a plain
    // literal would end at the first zero. The literal after \xff is split because the c of "ct"
    // would otherwise be read as a further hex digit. The unclosed string runs on over the brace
    // and the comma that the helper adds, and is faulted at the line feed, column 30.
    for (
        const auto& c : std::vector<Case>{
            // Syntax: where the text stops being JSON, not where the parser found out.
            {"a missing comma", file(R"({"id":1 "className":"Duct"})"),
             notJson + "line 2, column 11: a comma, colon, key, bracket or brace is missing or out of place"},
            {"a missing comma between items", file(R"({"id":1} {"id":2})"),
             notJson + "line 2, column 12: a comma, colon, key, bracket or brace is missing or out of place"},
            {"an extra bracket", file(R"({"id":1,"point":[1,2,3]]})"),
             notJson + "line 2, column 26: a comma, colon, key, bracket or brace is missing or out of place"},
            {"an extra brace", file(R"({"id":1}})"),
             notJson + "line 2, column 11: a comma, colon, key, bracket or brace is missing or out of place"},
            {"a comma before a closing brace", file(R"({"id":1,})"),
             notJson + "line 2, column 11: a comma, colon, key, bracket or brace is missing or out of place"},
            {"an unclosed string", file(R"({"id":1,"className":"Duct})", "{}]}]}"),
             notJson + "line 2, column 30: a string holds a control character that is not escaped (U+000A, a line feed)"},
            {"a string open at the end", "{\"format\":\"pivralink\",\n\"version",
             notJson + "line 2, column 1: a string is not closed: the file ends inside it, at line 2, column 9"},
            {"a raw tab in a string", file("{\"id\":1,\"className\":\"Du\tct\"}"),
             notJson + "line 2, column 26: a string holds a control character that is not escaped (U+0009, a tab)"},
            {"a byte that is not UTF-8",
             file("{\"id\":1,\"className\":\"D\xc3\xbc\xff"
                  "ct\"}"),
             notJson + "line 2, column 26: the text is not UTF-8 (0xff)"},
            {"a byte that is not UTF-8 outside a string", file("{\"id\":1,\xff}"),
             notJson + "line 2, column 11: the text is not UTF-8 (0xff)"},
            // The bytes before it are UTF-8: the file is cut short.
            {"a file cut inside a character", "{\"format\":\"pivralink\",\n\"name\":\"\xe8\xa8\xad\xe5\x82",
             notJson + "line 2, column 10: the file ends inside a character of UTF-8: 0xe5 0x82 are the first 2 of "
                       "its 3 bytes"},
            {"a file cut after the first byte of a character", "{\"format\":\"pivralink\",\n\"name\":\"\xf0",
             notJson + "line 2, column 9: the file ends inside a character of UTF-8: 0xf0 is the first of its 4 bytes"},
            {"a malformed escape", file(R"({"id":1,"className":"D\xct"})"),
             notJson + "line 2, column 25: a string holds a malformed escape"},
            {"a malformed number", file(R"({"id":01})"), notJson + "line 2, column 9: a number is malformed"},
            {"UTF-16 with its mark", std::string("\xff\xfe{\0\"\0", 6),
             notJson + "line 1, column 1: the file is UTF-16 (little-endian), not UTF-8"},
            {"UTF-16 without a mark", std::string("\0{\0\"", 4),
             notJson + "line 1, column 1: the file is UTF-16 (big-endian), not UTF-8"},
            {"UTF-32", std::string("{\0\0\0\"\0\0\0", 8),
             notJson + "line 1, column 1: the file is UTF-32 (little-endian), not UTF-8"},
            {"UTF-16 without a mark, little-endian", std::string("{\0\"\0", 4),
             notJson + "line 1, column 1: the file is UTF-16 (little-endian), not UTF-8"},
            // Zero bytes that are not where UTF-16 or UTF-32 puts them are bytes out of place.
            {"a zero byte second", std::string("{\0\"format\":1}", 13),
             notJson + "line 1, column 2: " + nul},
            {"a zero byte second of two", std::string("{\0", 2),
             notJson + "line 1, column 2: " + nul},
            {"zero bytes second and third", std::string("{\0\0\"", 4),
             notJson + "line 1, column 2: " + nul},
            {"a zero byte in a key", std::string("{\"\0\"", 4),
             notJson + "line 1, column 3: a string holds a control character that is not escaped (U+0000, a NUL byte)"},
            {"an empty file", "\n  ", notJson + "line 2, column 3: the file holds no value"},
            // Text after the root, in its place.
            {"a word after the root", good + "\n x", notJson + "line 4, column 2: text after the end of the document"},
            {"a bracket after the root", good + "]", notJson + "line 3, column 15: text after the end of the document"},
            {"a number after the root", good + " 5", notJson + "line 3, column 16: text after the end of the document"},
            // The head, and what stood for a missing member.
            {"another format", R"({"format":"pivra","version":1,"contents":[]})",
             malformed + "line 1, column 11: member /format: not a link file of version 1: expected \"pivralink\", "
                         "found \"pivra\""},
            {"another version", "{\"format\":\"pivralink\",\n \"version\": 2 ,\"contents\":[]}",
             malformed + "line 2, column 13: member /version: not a link file of version 1: expected 1, found 2"},
            {"a misspelt format", R"({"Format":"pivralink","version":1,"contents":[]})",
             malformed +
                 "line 1, column 2: not a link file of version 1: missing \"format\" (a misspelt \"Format\" stands "
                 "here)"},
            // A root that is no object, at its place.
            {"a root that is an array", "\n [{\"format\":\"pivralink\"}]",
             malformed + "line 2, column 2: expected an object, found [{\"format\":\"pivralink\"}]"},
            {"a misspelt id", file(R"({"ID":1})"),
             malformed +
                 "line 2, column 4: member /contents/0/elements/0: missing \"id\" (a misspelt \"ID\" stands here)"},
            {"a misspelt parts id", file(R"({"id":1,"type":"partsInstance","partID":3})"),
             malformed +
                 "line 2, column 34: member /contents/0/elements/0: missing \"partsId\" (a misspelt \"partID\" stands "
                 "here)"},
            {"a missing id with nothing near", file(R"({"name":1})"),
             malformed + "line 2, column 3: member /contents/0/elements/0: missing \"id\""},
            {"two elements with one id", file(R"({"id":9})"),
             malformed + "line 3, column 3: member /contents/0/elements/1: two elements with the id 9"},
            // Values, at the value.
            {"an unknown geometry kind", file(R"({"id":1,"geometries":[{"kind":"cube"}]})"),
             malformed + "line 2, column 33: member /contents/0/elements/0/geometries/0/kind: unknown geometry kind "
                         "\"cube\" (one "
                         "of solid, solids, extrusion, blend, revolution, sweep, sweptBlend, polygonMesh, curve, loop, "
                         "polyLine)"},
            {"a whole number past 64 bits", file(R"({"id":18446744073709551616})"),
             malformed +
                 "line 2, column 9: member /contents/0/elements/0/id: expected a whole number from -2147483648 to "
                 "2147483647, found 18446744073709551616"},
            {"a whole number past any double", file(R"({"id":1,"categoryId":-1e999})"),
             malformed + "line 2, column 24: member /contents/0/elements/0/categoryId: expected a whole number from "
                         "-2147483648 "
                         "to 2147483647, found -1e999"},
            {"a number past any double",
             "{\"format\":\"pivralink\",\"version\":1,\"contents\":[{\"levels\":[{\"id\":1,\n\"elevation\":1e999}]}]}",
             malformed + "line 2, column 13: member /contents/0/levels/0/elevation: expected a number from "
                         "-1.7976931348623157e308 to 1.7976931348623157e308, found 1e999"},
            {"a point of two numbers past 64 bits",
             file(R"({"id":1,"type":"partsInstance","partsId":1,"point":[1,1e999]})"),
             malformed +
                 "line 2, column 54: member /contents/0/elements/0/point: expected a point: an array of three numbers, "
                 "found [1,1e999]"},
            // A byte-order mark is no part of the text: the columns of the first line do not count it.
            {"a value fault after a byte-order mark", "\xEF\xBB\xBF{\"format\":1}",
             malformed + "line 1, column 11: member /format: expected a string, found 1"},
        }) {
        // A new object for each case, so the failure text read below can come from no earlier
        // load.
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.name;
        EXPECT_EQ(file.Failure().Text(), c.error) << c.name;
    }
    // A byte-order mark before a valid file is taken.
    link::RevitFile marked(dir.path());
    // Ends the test on failure, as the next check follows Contents(0) and Element(1) without
    // looking. The failure text is printed to say why the file was refused.
    ASSERT_EQ(marked.Load(dir.Write("marked", "\xEF\xBB\xBF" + good), 2), link::RevitFile::Loaded)
        << marked.Failure().Text();
    // Shows that the content was read and not just accepted: the className member of the element
    // arrives as ElementClassName.
    EXPECT_EQ(marked.Contents(0)->Element(1)->ElementClassName, "Duct");
}

// A member that an object lacks is looked for among the object's keys a second time, for one that
// looks like a misspelling of it: each key is taken again from the text, whatever its length (the
// parser unescapes into a buffer that holds each string of the file once), with its escapes read.
TEST(LinkFile, AMissingMemberIsToldWhateverTheKeysBeside) {
    // The cases come in two groups: short texts whose near-miss key holds an escape, and texts
    // with very long keys or values, built in the loop.
    TempDir dir;
    // The second phrase belongs to faults of the head, format and version. The errors for elements
    // below go without it.
    const std::string malformed = "malformed link file: ", notOne = "not a link file of version 1: ";
    // Ends after the comma that follows the version, 34 characters in, so a case can add its
    // members directly. With "contents":[{"elements":[{ added, the brace of the element is at
    // column 60 and its first key at column 61.
    const std::string head = R"({"format":"pivralink","version":1,)";
    // The name is a std::string here because the loop below builds names from a number; a pointer
    // into such a temporary would dangle.
    struct Case {
        std::string name;
        std::string json;
        std::string error;
    };
    std::vector<Case> cases{
        {"a misspelling written with escapes", R"({"Fo\u0072mat":"pivralink","version":1,"contents":[]})",
         malformed + "line 1, column 2: " + notOne + "missing \"format\" (a misspelt \"Format\" stands here)"},
        {"a key that ends in an escaped backslash", head + R"("contents":[{"elements":[{"i\\":1}]}]})",
         malformed + "line 1, column 61: member /contents/0/elements/0: missing \"id\" (a misspelt \"i\\\" stands "
                     "here)"},
        {"a key that holds an escaped quote", R"({"format":"pivralink","versio\"":1,"contents":[]})",
         malformed + "line 1, column 23: " + notOne + "missing \"version\" (a misspelt \"versio\"\" stands here)"},
        {"a key with an escaped quote inside", R"({"format":"pivralink","ver\"sion":1,"contents":[]})",
         malformed + "line 1, column 23: " + notOne + "missing \"version\" (a misspelt \"ver\"sion\" stands here)"},
    };
    // From a thousand bytes to three million, the expected texts and places are the same: the
    // length of a key or value must not show in the message.
    for (size_t length : {size_t{1000}, size_t{70000}, size_t{3000000}}) {
        const std::string key(length, 'k'), n = std::to_string(length);
        // A long run of k resembles no member, so no misspelling is offered and the fault falls
        // back to the opening brace, column 1.
        cases.push_back({"the head, beside a key of " + n + " bytes", "{\"" + key + "\":0}",
                         malformed + "line 1, column 1: " + notOne + "missing \"format\""});
        // What was found is cut to 40 characters and then "...": the opening quote and 39 of the
        // letters. The message stays short even for a value of three million bytes.
        cases.push_back({"a format of " + n + " bytes", "{\"format\":\"" + std::string(length, 'p') + "\"}",
                         malformed + "line 1, column 11: member /format: " + notOne + "expected \"pivralink\", found \"" +
                                       std::string(39, 'p') + "..."});
        // Both keys are long and neither is like "id", so the search has to pass over the two of
        // them and still report a plain missing member. The 2 at the end keeps them from being the
        // same key.
        cases.push_back({"a record, beside a key of " + n + " bytes",
                         head + "\"contents\":[{\"elements\":[{\"" + key + "\":1,\"" + key + "2\":2}]}]}",
                         malformed + "line 1, column 60: member /contents/0/elements/0: missing \"id\""});
    }
    // Taken by reference, as some of these texts are megabytes long. For the same reason a failure
    // prints the name alone.
    for (const auto& c : cases) {
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.name;
        EXPECT_EQ(file.Failure().Text(), c.error) << c.name;
    }
}

// What a fault is, said with its place: a settings file handed in as the link file, a file cut off
// (in a string far from its end, or with arrays and objects open), a number with a decimal comma
// (in an object, in a string, in a point), a NUL byte, geometries nested past the limit.
TEST(LinkFile, EachFaultIsSaidAsWhatItIs) {
    // Here the message has to name the likely mistake as well as the place: another kind of file,
    // a file cut short, a comma used as a decimal sign.
    TempDir dir;
    const std::string notJson = "link file is not valid JSON: ", malformed = "malformed link file: ";
    // Shared by the syntax cases. Some add a hint in brackets after it, and the case of a number
    // that follows a string checks that no hint is added.
    const std::string structure = "a comma, colon, key, bracket or brace is missing or out of place";
    // Leaves two objects and one array open. The case cut off after a value opens one more of
    // each, which gives the 3 objects and 2 arrays of its message.
    const std::string head = R"({"format":"pivralink","version":1,"contents":[{"id":0,)";
    auto level = [&](const std::string& elevation) {
        return head + "\"levels\":[\n{\"id\":1,\"elevation\":" + elevation + "}]}]}";
    };
    // Many lines of elements, the last one cut off inside its class name.
    std::string large = head + "\"elements\":[";
    for (int i = 1; i <= 3000; ++i) large += "\n{\"id\":" + std::to_string(i) + ",\"className\":\"Duct\"},";
    large += "\n{\"id\":0,\"className\":\"Du";
    // Repeats a character that takes three bytes in UTF-8, to test a limit counted in bytes. A
    // name of "a" and 100 of them is 301 bytes: 66 of them make 199 bytes, one more would make 202
    // and pass the 200, so the cut comes there and the other 34 are told as 102 bytes more.
    auto wide = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "\u98ce";
        return text;
    };
    // The innermost geometry. The loop wraps it 33 times, which makes 34 geometries one inside the
    // other, past the limit of 32.
    std::string nested = "{\"kind\":\"polygonMesh\"}";
    for (int i = 0; i < 33; ++i) nested = "{\"kind\":\"solids\",\"solids\":[" + nested + "]}";
    // With tail left out, the error is the whole text expected. The nested case sets it, so its
    // error begins at the colon after the path and the long path need not be spelt out.
    struct Case {
        const char* name;
        std::string json;
        std::string error;
        bool tail = false;  // the error ends so, after the path of the member
    };
    // An XML file is placed at its first sign, after blanks and a byte-order mark, and named by
    // its root element even when a comment comes first. The hint on decimal commas depends on what
    // stands there: [1,5, 2,5, 3,5] is valid JSON with six numbers and gets it, while [1,2] is
    // just too short and does not. The zero byte is added as a string of length 1, since a literal
    // would add nothing.
    for (const auto& c : std::vector<Case>{
             {"an export settings file", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<ExportSettings>\n</ExportSettings>\n",
              notJson + "line 1, column 1: the file is XML (its root element is <ExportSettings>), as a settings "
                        "file is, not the JSON of a link file"},
             {"a targets file after a comment", "\n  <!-- t -->\n<Targets/>",
              notJson + "line 2, column 3: the file is XML (its root element is <Targets>), as a settings file is, "
                        "not the JSON of a link file"},
             // Its name is said as every name of a file is: whole up to 200 bytes, else cut at a character,
             // and ends where a space, a tab or a line does.
             {"a root element before a new line", "<Targets\n  Version=\"2\"/>",
              notJson + "line 1, column 1: the file is XML (its root element is <Targets>), as a settings file is, "
                        "not the JSON of a link file"},
             {"a root element before a carriage return", "<Targets\r\n  Version=\"2\"/>",
              notJson + "line 1, column 1: the file is XML (its root element is <Targets>), as a settings file is, "
                        "not the JSON of a link file"},
             {"a root element before a tab", "<Targets\tVersion=\"2\"/>",
              notJson + "line 1, column 1: the file is XML (its root element is <Targets>), as a settings file is, "
                        "not the JSON of a link file"},
             {"a root element of 92 bytes", "<ab" + wide(30) + ">",
              notJson + "line 1, column 1: the file is XML (its root element is <ab" + wide(30) +
                  ">), as a settings file is, not the JSON of a link file"},
             {"a root element of 301 bytes", "<a" + wide(100) + " x='1'/>",
              notJson + "line 1, column 1: the file is XML (its root element is <a" + wide(66) +
                  " (and 102 bytes more)>), as a settings file is, not the JSON of a link file"},
             {"a large file cut off in a string", large,
              notJson + "line 3002, column 21: a string is not closed: the file ends inside it, at line 3002, column "
                        "24"},
             {"a file cut off after a value", head + "\"levels\":[{\"id\":1",
              notJson + "line 1, column 72: an array or object is not closed: the file ends here, with 3 objects and "
                        "2 arrays open"},
             {"a decimal comma", level("1,5"),
              notJson + "line 2, column 23: " + structure + " (the decimal sign is a point: 1.5, not 1,5)"},
             {"a negative decimal comma", level("-12,25"),
              notJson + "line 2, column 25: " + structure + " (the decimal sign is a point: -12.25, not -12,25)"},
             // A comma after a value that is no number is no decimal comma.
             {"a number for a key after a string", head + "\"levels\":[\n{\"id\":1,\"name\":\"L\",5}]}]}",
              notJson + "line 2, column 20: " + structure},
             {"a decimal comma in a string", level("\"1,5\""),
              malformed + "line 2, column 21: member /contents/0/levels/0/elevation: expected a number (the decimal "
                          "sign is a point: 1.5), found \"1,5\""},
             {"a point written with decimal commas",
              head + "\"elements\":[\n{\"id\":1,\"type\":\"partsInstance\",\"partsId\":1,\"point\":[1,5, 2,5, 3,5]}]}]}",
              malformed + "line 2, column 52: member /contents/0/elements/0/point: expected a point: an array of three "
                          "numbers (the decimal sign is a point: 1,5 is two numbers), found [1,5, 2,5, 3,5]"},
             {"a point of two numbers", head + "\"elements\":[\n{\"id\":1,\"type\":\"partsInstance\",\"partsId\":1,\"point\":[1,2]}]}]}",
              malformed + "line 2, column 52: member /contents/0/elements/0/point: expected a point: an array of three "
                          "numbers, found [1,2]"},
             {"a NUL byte between members", head + "\"levels\":[]," + std::string(1, '\0') + "}]}",
              notJson + "line 1, column 67: " + structure + " (a NUL byte, 0x00, which no JSON text holds)"},
             {"geometries nested past the limit", head + "\"parts\":[{\"id\":1,\"geometries\":[" + nested + "]}]}]}",
              ": geometries nested deeper than 32 levels (solids and voids within solids, and their original meshes)",
              true},
         }) {
        // A new object again, so each failure text belongs to the case that is being checked.
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.name;
        if (c.tail) {
            // Prints the full text, because the expected ending alone would not show which path or
            // message came before it.
            EXPECT_TRUE(file.Failure().Text().ends_with(c.error)) << c.name << ": " << file.Failure().Text();
        } else {
            // An exact match: a hint that is added where it does not belong fails here just as a
            // missing one does.
            EXPECT_EQ(file.Failure().Text(), c.error) << c.name;
        }
    }
}

}  // namespace
