// The core library stand-in: conversions, link files, databases, transactions and the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "LinkJson.h"
#include "Looked.h"
#include "MadeOutput.h"
#include "TempDir.h"
#include "database/ElementJson.h"
#include "json/JsonScan.h"
#include "json/JsonWrite.h"
#include "kelvane/Core.h"
#include "kelvane/Database.h"
#include "kelvane/Place.h"
#include "kelvane/RevitEnum.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/PendingFile.h"

using namespace kelvane;
using fetest::TempDir;
namespace conv = kelvane::math::StringConvert;

namespace {

// Whether a conversion refuses its text, and says why.
template <typename T>
bool Refused(const Result<T>& read) {
    // Both halves are needed: a conversion that gives no value but leaves its reason empty counts
    // as not refused here, and so fails the checks below that expect a refusal.
    return !read.HasValue() && !read.Failure().Text().empty();
}

// Parse gives a result that carries a reason, TryParse one that is only asked whether it holds a
// value. The accepted forms are checked through Parse by comparing what they print with one text,
// which also fixes that printing is in lower case, with hyphens and without brackets, whatever the
// form read.
TEST(Conversions, Guids) {
    const std::string want = "0123abcd-0000-1111-2222-333344445555";
    for (std::string ok : {"0123abcd-0000-1111-2222-333344445555", "0123ABCD000011112222333344445555",
                           "{0123ABCD-0000-1111-2222-333344445555}", "(0123abcd000011112222333344445555)",
                           "  0123abcd-0000-1111-2222-333344445555\n"})
        EXPECT_EQ(math::GUID::Parse(ok).Value().ToString(), want) << ok;
    // One broken rule to a text: nothing at all, a last group of 11 or of 13 digits, an underscore
    // for a hyphen, a brace never closed, a letter that is no hexadecimal digit. The last has 32
    // digits and four hyphens, and so the right length of 36, but its groups are 8-8-4-4-8 instead
    // of 8-4-4-4-12; counting characters alone would let it through.
    for (std::string bad : {"", "0123abcd-0000-1111-2222-33334444555", "0123abcd-0000-1111-2222-3333444455555",
                            "0123abcd-0000-1111-2222_333344445555", "{0123abcd-0000-1111-2222-333344445555",
                            "0123abcd00001111222233334444555g", "0123abcd-00001111-2222-3333-44445555"})
        EXPECT_FALSE(math::GUID::TryParse(bad)) << bad;
    EXPECT_TRUE(Refused(math::GUID::Parse("x")));
    auto g = math::GUID::NewGuid();
    // Index 14 is the first digit of the third group: eight digits and a hyphen fill 0 to 8, four
    // digits and a hyphen fill 9 to 13. The GUID standard keeps the version there, and 4 means one
    // made from random bits.
    EXPECT_EQ(g.ToString()[14], '4');
    EXPECT_NE(g, math::GUID::NewGuid());
}

TEST(Conversions, Texts) {
    EXPECT_TRUE(conv::ToBoolean("True").Value());
    EXPECT_TRUE(conv::ToBoolean(" true ").Value());
    EXPECT_FALSE(conv::ToBoolean("FALSE").Value());
    // The whole text must be one of the two words, in any case of letters: a number that stands
    // for true elsewhere is refused, and so is a text that only begins with the word.
    for (const char* bad : {"", "1", "yes", "truee"}) EXPECT_TRUE(Refused(conv::ToBoolean(bad))) << bad;
    EXPECT_EQ(conv::ToDouble("-1.5e2").Value(), -150);
    EXPECT_EQ(conv::ToDouble(" +2 ").Value(), 2);
    // The C library's strtod would take nan and inf, would stop quietly after the 1 of "1,5" and
    // the 1.5 of "1.5x", and would make infinity of 1e999. The conversion has to refuse all of
    // these, so that what it returns is a finite number read from the whole text.
    for (const char* bad : {"", " ", "1,5", "1.5x", "nan", "inf", "1e999"})
        EXPECT_TRUE(Refused(conv::ToDouble(bad))) << bad;
    // The limits of each type are tried from both sides: the least int32 is read, while
    // 2147483648, one past the greatest, is refused and does not wrap to the least.
    EXPECT_EQ(conv::ToInt32("-2147483648").Value(), INT32_MIN);
    EXPECT_TRUE(Refused(conv::ToInt32("2147483648")));
    // A minus sign is refused for an unsigned type. Read as strtoul reads it, -1 would turn into
    // the greatest value of the type.
    EXPECT_TRUE(Refused(conv::ToUInt32("-1")));
    EXPECT_EQ(conv::ToUInt64("18446744073709551615").Value(), UINT64_MAX);
    EXPECT_EQ(conv::ToInt32(" +7 ").Value(), 7);
    // One sign at the most: a "+" does not hide the sign after it.
    for (const char* bad : {"+-5", "++5", "+", "+ 5", "-+5"}) {
        // Integers and doubles are held to the same rule of signs, so a text such as "+-5" cannot
        // be taken by one conversion and refused by the other.
        EXPECT_TRUE(Refused(conv::ToInt32(bad))) << bad;
        EXPECT_TRUE(Refused(conv::ToDouble(bad))) << bad;
    }
    const auto& cats = RevitEnum::BuiltInCategory::Names();
    // With true as the last argument a text may be a name of the table or a number; with false the
    // same "-2008016" is refused two lines below. Names are matched with their case, so
    // "bic_GenericModel" is not found.
    EXPECT_EQ(conv::ToEnum("BIC_GenericModel", cats, true).Value(), -2000151);
    EXPECT_EQ(conv::ToEnum("-2008016", cats, true).Value(), -2008016);
    EXPECT_TRUE(Refused(conv::ToEnum("bic_GenericModel", cats, true)));
    EXPECT_TRUE(Refused(conv::ToEnum("-2008016", cats, false)));
    EXPECT_EQ(RevitEnum::BuiltInCategory::Name(-2001040), "BIC_ElectricalEquipment");
    // A value with no name in the table comes back as its digits, so the result of Name is never
    // empty for it and ToEnum can read it again where numbers are allowed.
    EXPECT_EQ(RevitEnum::BuiltInCategory::Name(-5), "-5");
}

// ---------------------------------------------------------------- link file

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

// Loads a link with two blocks, 7 and 8, and follows its references through the objects made of
// it: block to element, MEP family and part, and part to geometry and connector.
TEST(LinkFile, LoadsTheObjectView) {
    TempDir dir;
    link::RevitFile file(dir.path());
    std::vector<int> progress;
    // The callback's answer steers the load: false lets it go on, true stops it, as the test of
    // the load results shows. It holds a reference to the vector, which therefore has to live as
    // long as the file may call it.
    file.UpdateProgress.push_back([&](int p) {
        progress.push_back(p);
        return false;
    });
    ASSERT_EQ(file.Load(dir.Write("a.PivraLinkToRevit", kLink), 2), link::RevitFile::Loaded);
    // With two blocks the steps told are the start, the half after one block and the end. A link
    // with another number of blocks would give other values between 0 and 100.
    EXPECT_EQ(progress, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(file.AppVersionBuild(), "9.2_1");
    EXPECT_EQ(file.LoadFileFormatVersion(), 1027u);
    ASSERT_EQ(file.Values().size(), 2u);
    // No block here has the id 0, yet asking for 0 gives the first block of the file. An id that
    // is neither 0 nor present, such as 9, gives a null pointer, so a caller has to test what it
    // gets.
    EXPECT_EQ(file.Contents(0), file.Values()[0].get());
    EXPECT_EQ(file.Contents(8), file.Values()[1].get());
    EXPECT_EQ(file.Contents(9), nullptr);
    const auto& c = *file.Contents(7);
    EXPECT_EQ(c.Levels().at(1).Elevation, 3.5);
    const auto& mep = fetest::ElementAs<link::RevitMEPPartsInstance>(c, 10);
    EXPECT_TRUE(mep.Mirrored);
    EXPECT_EQ(mep.MEPTypeID, 3);
    // The document can only have text as the name of a member, so the type id 3 stands there as
    // "3" and is turned into a number for the map. It is the same 3 that the element names as its
    // mepTypeId.
    EXPECT_EQ(c.MEPFamily(5)->TypeNames.at(3), "M");
    // The key of a parameter is its group and its name joined by a dot: "Parts" and "A" give
    // "Parts.A". The members of parameterOrders in the tests below are written in the same form.
    EXPECT_EQ(c.MEPFamily(5)->Parameters[0].ParameterKey, "Parts.A");
    // Element 11 names no type in the file, so it is made as a plain element and the cast to the
    // parts instance gives null.
    EXPECT_EQ(dynamic_cast<const link::RevitPartsInstance*>(c.Element(11)), nullptr);
    const auto& g = *c.Parts(1)->Geometries[0];
    ASSERT_EQ(g.Kind, link::GeometryKind::Solids);
    EXPECT_TRUE(g.Solids[0]->OriginalMesh);
    EXPECT_EQ(g.Voids[0]->Kind, link::GeometryKind::Blend);
    EXPECT_EQ(c.Parts(1)->Connectors[0].Origin, (math::Point{1, 2, 3}));
}

TEST(LinkFile, LoadResults) {
    TempDir dir;
    std::string good = dir.Write("good", kLink);
    // The defaults are those of a load that goes through: kind 2, and -1 as the step to stop at,
    // which no step told can equal. A call then changes just the one argument whose effect it is
    // after.
    auto load = [&](const std::string& path, int kind = 2, int stopAt = -1) {
        link::RevitFile file(dir.path());
        // The step is captured by copy, so the callback does not depend on the arguments of this
        // lambda. It answers true at one step alone: with stopAt 0 that is the first, with 100 the
        // last.
        file.UpdateProgress.push_back([=](int p) { return p == stopAt; });
        return fetest::ResultAlone(file.Load(path, kind), file);
    };
    EXPECT_EQ(load(good, 2, 0), link::RevitFile::Stopped);
    // Stopping at the last step still counts as stopped, though the blocks have been gone through
    // by then. A caller that stops a load never gets Loaded for it.
    EXPECT_EQ(load(good, 2, 100), link::RevitFile::Stopped);
    EXPECT_EQ(load(good, 1), link::RevitFile::BadKind);
    EXPECT_EQ(load(dir / "missing"), link::RevitFile::Unreadable);
    std::string deep = R"({"kind":"polygonMesh"})";
    // Each pass wraps what was made so far in one more geometry of kind solids, so the polygonMesh
    // at the core ends up below 40 others. The reader has to give up on such a chain with a
    // result, and not recurse for as long as the file says.
    for (int i = 0; i < 40; ++i) deep = R"({"kind":"solids","solids":[)" + deep + "]}";
    // One fault to a text: a document cut off, version 2, no contents, a parts instance that names
    // no part, one id for two elements, an unknown kind of geometry, a point of two numbers, an
    // originalMesh on a curve, where the extrusion of the first link may have one, and geometries
    // nested too deep. They share one result, Malformed; the tests after this one tell them apart
    // by their texts.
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

// A number that its field's type cannot hold, or that is not whole, is refused just like a
// string in that field; it never wraps into another valid value.
TEST(LinkFile, IntegersOutOfRangeOrFractionalAreRefusedLikeAString) {
    TempDir dir;
    // One field of the document that holds an integer. The table of these is crossed with a list
    // of bad values, so a new field needs one line in the table and is then tried with the whole
    // list.
    struct Case {
        const char* field;
        // Decides whether -1 joins the bad values. For a signed field -1 is within range and would
        // load, so it can only be tried where the type has no sign.
        bool isUnsigned;
        // Sets the field in the document it is given, which is a fresh copy of the base for each
        // value, so no fault is carried over to the next.
        std::function<void(nlohmann::json&, nlohmann::json)> put;
    };
    // The return type must be spelled out as a reference. Without it the lambda would return a
    // copy of the block, the values would be put into that copy, and the document that is loaded
    // would stay as it was.
    auto block = [](nlohmann::json& j) -> nlohmann::json& { return j["contents"][0]; };
    // A path in this table has to lead to an object or array that the base holds, because indexing
    // a JSON object by a name that is not there adds it. The geometry colour is such an addition,
    // made on purpose by the assignment; the ids of parts, family and type are set in the second
    // element, the one whose type reads them.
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
    // A small link that holds the records the table reaches into. Its ids are chosen so that
    // replacing one by 1.0 still loads: the first element has the id 1 and the second 2, and a
    // face may name a vertex twice.
    nlohmann::json base = nlohmann::json::parse(R"({"format":"pivralink","version":1,"loadFileFormatVersion":1028,
      "contents":[{"id":0,"levels":[{"id":1}],
        "parts":[{"id":1,"geometries":[{"kind":"polygonMesh","meshes":[{"vertices":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]]}]}],
                  "connectors":[{"type":1}]}],
        "mepFamilies":[{"id":5}],
        "parameterOrders":{"Parts.A":1},
        "elements":[{"id":1,"categoryId":-2000151,"materialColor":1,"pivraEntityId":1},
                    {"id":2,"type":"mepPartsInstance","partsId":1,"mepFamilyId":5,"mepTypeId":1}]}]})");
    std::string error;
    // Returns the result of the load and leaves its reason in error, which the checks read right
    // after. The file is written anew under the same name at each call.
    auto load = [&](const nlohmann::json& j) {
        link::RevitFile file(dir.path());
        int loaded = file.Load(dir.Write("n.PivraLinkToRevit", j.dump()), 2);
        error = file.Failure().Text();
        return loaded;
    };
    // The base has to load as it is. Only then does a later refusal come from the one value put
    // into it.
    ASSERT_EQ(load(base), link::RevitFile::Loaded);
    // Beside a string and a fraction these are numbers whose low 32 bits look right: 2^33 + 5 cut
    // to 32 bits is 5, a good id, 2^32 is 0, and the greatest uint64 is -1 or 4294967295. A reader
    // that narrowed first and checked later would accept them. 1e300 is whole but far beyond any
    // integer type.
    const std::vector<nlohmann::json> bad{"2",   (int64_t{1} << 33) + 5,      int64_t{1} << 32, 1.5,
                                          1e300, nlohmann::json(~uint64_t{0})};
    for (const auto& f : fields) {
        std::vector<nlohmann::json> values = bad;
        // In an unsigned field -1 would wrap to 4294967295, which is within the range of the type,
        // so the sign has to be looked at before the conversion.
        if (f.isUnsigned) values.push_back(-1);
        for (const auto& v : values) {
            nlohmann::json j = base;
            f.put(j, v);
            EXPECT_EQ(load(j), link::RevitFile::Malformed) << f.field << " = " << v.dump();
            // The reason must end with the value as the file writes it. The same dump made both
            // texts, so the forms agree: the string is expected with its quotes, as found "2",
            // which tells it from the number 2.
            EXPECT_TRUE(error.ends_with(", found " + v.dump())) << error;
        }
        // A whole number written with a fraction part is still that number.
        nlohmann::json j = base;
        // The literal is a double and is written to the file as 1.0, so the reader meets a
        // fraction part and must judge by the value, not by the form.
        f.put(j, 1.0);
        EXPECT_EQ(load(j), link::RevitFile::Loaded) << f.field;
    }
}

// A malformed link file says the member, as a path in the document, where it stands and what
// was expected there.
TEST(LinkFile, AMalformedFileSaysWhereAndWhatWasExpected) {
    TempDir dir;
    const std::string head = R"({"format":"pivralink","version":1,"contents":[)";
    auto block = [&](const std::string& json) { return head + "{\"id\":0,\n" + json + "}]}"; };
    struct Case {
        std::string json;
        std::string error;
    };
    // Paths are JSON pointers, whose items are counted from 0. In a name the pointer writes ~ as
    // ~0 and / as ~1, so that a slash within a name is not taken for a step: the member a/b~c is
    // told as a~1b~0c. A document that ends too soon is placed one past its last character, here
    // column 11 after ten.
    for (const auto& c : std::vector<Case>{
             {"{\"format\":", "link file is not valid JSON: line 1, column 11: an array or object is not closed"},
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
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.json;
        // The whole text is compared, so a change to any wording, list of names or column shows up
        // here and has to be made in the table as well.
        EXPECT_EQ(file.Failure().Text(), c.error) << c.json;
    }
}

// A link file that is no JSON is placed where a strict reading stops: the offending byte, the
// token that stands where it cannot, or the opening quote of a string that never closes. A fault
// of a value is placed at the value; the head says what it found.
TEST(LinkFile, EveryRefusalIsPlacedAtItsFault) {
    TempDir dir;
    // A block of three lines; the faults below stand on its second and third.
    auto file = [](const std::string& second, const std::string& third = "{\"id\":9}") {
        // The two spaces before each item put the second line's item at column 3. For the missing
        // comma, {"id":1 then fills columns 3 to 9, the space is 10, and the quote that cannot
        // stand there is 11. The tail closes the elements, the block, the contents and the root,
        // so a fault of a case is the only one unless its own text adds more.
        return "{\"format\":\"pivralink\",\"version\":1,\"contents\":[{\"id\":0,\"elements\":[\n  " + second + ",\n  " +
               third + "]}]}";
    };
    const std::string notJson = "link file is not valid JSON: ", malformed = "malformed link file: ";
    const std::string good = file(R"({"id":1,"className":"Duct"})");
    struct Case {
        const char* name;
        // Texts with zero bytes are made with an explicit length, such as 6 for the marked UTF-16
        // case. A string made from the literal alone would end at the first zero byte, and the
        // case would test something else.
        std::string json;
        std::string error;
    };
    // A string left open on its line is not placed at its quote: the line break that runs into it
    // is a bare control character, and that is the fault. With Duct}, after the quote at column
    // 23, the break stands at column 30. Only a string that runs to the end of the file is placed
    // at its opening quote. The wide encodings are told by a mark or by where the zero bytes fall
    // among the first characters; other patterns of zeros are plain syntax faults. A misspelt
    // member is placed at the misspelling, a missing one with nothing near at its object.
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
             notJson + "line 2, column 30: a string holds a control character that is not escaped"},
            {"a string open at the end", "{\"format\":\"pivralink\",\n\"version",
             notJson + "line 2, column 1: a string is not closed"},
            {"a raw tab in a string", file("{\"id\":1,\"className\":\"Du\tct\"}"),
             notJson + "line 2, column 26: a string holds a control character that is not escaped"},
            {"a byte that is not UTF-8",
             file("{\"id\":1,\"className\":\"D\xc3\xbc\xff"
                  "ct\"}"),
             notJson + "line 2, column 26: the text is not UTF-8 (0xff)"},
            {"a byte that is not UTF-8 outside a string", file("{\"id\":1,\xff}"),
             notJson + "line 2, column 11: the text is not UTF-8 (0xff)"},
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
             notJson + "line 1, column 2: a comma, colon, key, bracket or brace is missing or out of place"},
            {"a zero byte second of two", std::string("{\0", 2),
             notJson + "line 1, column 2: a comma, colon, key, bracket or brace is missing or out of place"},
            {"zero bytes second and third", std::string("{\0\0\"", 4),
             notJson + "line 1, column 2: a comma, colon, key, bracket or brace is missing or out of place"},
            {"a zero byte in a key", std::string("{\"\0\"", 4),
             notJson + "line 1, column 3: a string holds a control character that is not escaped"},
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
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", c.json), 2), link::RevitFile::Malformed) << c.name;
        // Syntax faults and faults of a value both give Malformed, so the opening words of the
        // text are the only sign here of which of the two stages refused the file.
        EXPECT_EQ(file.Failure().Text(), c.error) << c.name;
    }
    // A byte-order mark before a valid file is taken.
    link::RevitFile marked(dir.path());
    // The mark is put before the same text that the cases above are built from, so its three bytes
    // are the only difference from a plain good file. The failure's text is printed, since a bare
    // result would not say what was refused.
    ASSERT_EQ(marked.Load(dir.Write("marked", "\xEF\xBB\xBF" + good), 2), link::RevitFile::Loaded)
        << marked.Failure().Text();
    EXPECT_EQ(marked.Contents(0)->Element(1)->ElementClassName, "Duct");
}

// A member that no reader takes is told once per name and kind of record, at its first place,
// with the name meant when one is near; what is read is as it would be without it.
TEST(LinkFile, MembersPassedOverAreToldOnceEach) {
    TempDir dir;
    // The line breaks are part of the test, because the expected places count on them. In the
    // first line {"format":"pivralink","version":1, takes 34 characters, which puts the member
    // comment at column 35.
    const std::string json = "{\"format\":\"pivralink\",\"version\":1,\"comment\":\"x\",\"contents\":[{\"id\":0,\n"
                             "\"mepFamilies\":[{\"id\":5,\"categoryID\":-2001140}],\n"
                             "\"elements\":[{\"id\":1,\"categoryID\":-2001140},{\"id\":2,\"categoryID\":1,\n"
                             "\"geometries\":[{\"kind\":\"curve\",\"visibility\":{\"corse\":false}}]}]}]}";
    link::RevitFile file(dir.path());
    const std::string path = dir.Write("a.PivraLinkToRevit", json);
    ASSERT_EQ(file.Load(path, 2), link::RevitFile::Loaded) << file.Failure().Text();
    // Two elements misspell categoryID, but only the first is told. The MEP family tells the same
    // name once more, as it is another kind of record. Where no name is near, the message lists
    // the members that the record has instead of asking whether one was meant.
    EXPECT_EQ(file.IgnoredMembers(),
              (std::vector<std::string>{
                  path + ", line 1, column 35: member comment of the link file is ignored: not one of format, version, "
                         "appVersionBuild, loadFileFormatVersion, contents",
                  path + ", line 2, column 24: member categoryID of an MEP family is ignored: did you mean categoryId?",
                  path + ", line 3, column 21: member categoryID of an element is ignored: did you mean categoryId?",
                  path + ", line 4, column 45: member corse of a visibility is ignored: did you mean coarse?"}));
    const auto& c = *file.Contents(0);
    // The misspelt member is not taken for the one it resembles: the ids keep -1, the value of a
    // record that names no category, though the message says what was probably meant.
    EXPECT_EQ(c.MEPFamily(5)->CategoryID, -1);
    EXPECT_EQ(c.Element(1)->CategoryID, -1);
    // The file says corse: false, and that must have no effect, so the geometry stays shown as it
    // is when a file says nothing of it.
    EXPECT_TRUE(c.Element(2)->Geometries[0]->GetVisibility()->IsShownInCoarse);
}

// A member that no reader takes is passed over only when its value is JSON, wherever it stands:
// a value broken in its syntax is refused at its fault in a file that has no other fault, as in
// one that has. A value that is JSON is passed over however deep it nests or large its numbers.
TEST(LinkFile, AValuePassedOverMustBeJson) {
    TempDir dir;
    const std::string head = R"({"format":"pivralink","version":1,)";
    // "note" on the second line, in an element: its value starts at column 17.
    auto inElement = [&](const std::string& value) {
        // The line break and the leading space fix the place: {"id":1, fills columns 2 to 9 and
        // "note": 10 to 16. Errors are therefore counted from 17, and the message about the
        // ignored member itself points to column 10.
        return head + "\"contents\":[{\"id\":0,\"elements\":[\n {\"id\":1,\"note\":" + value + "}]}]}";
    };
    const std::string notJson = "link file is not valid JSON: line 2, column ";
    const std::string structure = "a comma, colon, key, bracket or brace is missing or out of place";
    struct Case {
        const char* name;
        std::string json;
        std::string error;
    };
    // Whatever is skipped is still read for its syntax down to the innermost value. In
    // {"a":[{"b":[tru]}]} the braces, names and brackets take columns 17 to 28, so the broken atom
    // is told at 29. An atom is placed at its first letter, a bad number at its first character,
    // and a bad escape at its backslash. A lone half of a surrogate pair counts as a bad escape
    // although its four digits are well formed.
    for (const auto& c : std::vector<Case>{
             {"an atom cut short", inElement("tru"), notJson + "17: a value that begins with t is not true"},
             {"an atom run on", inElement("nulls"), notJson + "17: a value that begins with n is not null"},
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
    // Five thousand brackets nested in each other are valid JSON. A reader that called itself for
    // each level, or that carried a parser's limit of depth, could fail on them although nothing
    // needs the value.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const std::string& value : {std::string("1e999"), std::string("[-1e999,18446744073709551616,-0.0e-0]"), deep,
                                     std::string(R"({"a":{"a":{"a":null}},"b":[{"a":1},{"a":2}]})"),
                                     std::string(R"(["\ud83d\ude00","日本","\u0000"])"),
                                     std::string(R"({"\u0061":1,"b":2})"), std::string("{}"), std::string("[]")}) {
        link::RevitFile file(dir.path());
        const std::string path = dir.Write("a.PivraLinkToRevit", inElement(value));
        ASSERT_EQ(file.Load(path, 2), link::RevitFile::Loaded) << value.substr(0, 40) << ": " << file.Failure().Text();
        // Exactly one message: members inside the skipped value are not told on their own. The
        // value is cut to 40 characters in the output because one of them is 10,000 long.
        ASSERT_EQ(file.IgnoredMembers().size(), 1u) << value.substr(0, 40);
        // Only the beginning is compared. What follows it depends on the members that an element
        // has and is not the concern of this test.
        EXPECT_TRUE(
            file.IgnoredMembers()[0].starts_with(path + ", line 2, column 10: member note of an element is ignored"))
            << file.IgnoredMembers()[0];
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
    // Forty names, Parts.P0 to Parts.P39, each with its number and a comma behind it, so a last
    // member has to follow. They are many enough for the check to go over from comparing names one
    // by one to looking them up in a set.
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
    // The forty generated names and Parts.Q. A smaller number would mean that names were lost when
    // the set took over.
    EXPECT_EQ(file.Contents(0)->ParameterOrders()->size(), 41u);
}

// A value refused for its kind or its range says what was found, as the file writes it: a long
// one cut short after 40 characters, one over several lines on one.
TEST(LinkFile, ARefusedValueSaysWhatWasFound) {
    TempDir dir;
    auto head = [](const std::string& version) {
        // The text before the value is 58 characters long, so the value begins at column 59 in
        // every case of this form, and the expected text can be made once for all of them.
        return R"({"format":"pivralink","version":1,"loadFileFormatVersion":)" + version + R"(,"contents":[]})";
    };
    const std::string version =
        "malformed link file: line 1, column 59: member /loadFileFormatVersion: expected a whole "
        "number from 0 to 4294967295, found ";
    auto level = [](const std::string& elevation) {
        // The same for a field that holds a double: 77 characters come before the value, which
        // puts it at column 78.
        return R"({"format":"pivralink","version":1,"contents":[{"levels":[{"id":1,"elevation":)" + elevation + "}]}]}";
    };
    const std::string elevation =
        "malformed link file: line 1, column 78: member /contents/0/levels/0/elevation: expected "
        "a number";
    // The range is told only when a number was found that no double can hold. For a string the
    // message stops at "expected a number", since the range is not what is wrong with it.
    const std::string range = " from -1.7976931348623157e308 to 1.7976931348623157e308";
    struct Case {
        std::string json, error;
    };
    // The quote counts among the 40 characters: of 50 letters 39 are shown after it. In the last
    // case the quote, 38 letters and one ü make 40 characters but 41 bytes, so the cut has to
    // count characters and must not fall inside one. The line break and tab within an object are
    // shown as a single space, which keeps the message on one line.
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

// What stands before a fault does not move it, nor take its place: line ends of any editor,
// characters of every length of UTF-8 at the edges of their ranges, a member nested deeper than
// any parser's limit that is passed over.
TEST(LinkFile, WhatStandsBeforeAFaultDoesNotMoveIt) {
    TempDir dir;
    struct Case {
        const char* name;
        // The text stands in a string on the second and the third line. On the third it comes
        // before the fault and so moves the column; on the second it must have no influence. The
        // note is a member that is passed over, well before the fault.
        std::string lineEnd, text, note;
        size_t characters;  // of text
    };
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    // The bytes are chosen at the ends of the ranges of UTF-8: for three bytes U+0800, then U+D7FF
    // and U+E000 on the two sides of the surrogates, and U+FFFF. A count of bytes would give 15
    // for these five characters.
    for (const auto& c : std::vector<Case>{
             {"line feeds", "\n", "Duct", "1", 4},
             {"carriage returns and line feeds", "\r\n", "Duct", "1", 4},
             {"carriage returns", "\r", "Duct", "1", 4},
             {"characters of two bytes", "\n", "\xC2\x80\xC3\xBC\xDF\xBF", "1", 3},
             {"characters of three bytes", "\n", "\xE0\xA0\x80\xE6\x97\xA5\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", "1",
              5},
             {"characters of four bytes", "\n", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "1", 3},
             {"a valid member nested deeper than a parser's limit, passed over", "\r\n", "Duct", deep, 4},
         }) {
        // The fault, a missing comma after the string on the third line, in characters from its head.
        const std::string json = "{\"format\":\"pivralink\",\"version\":1,\"contents\":[{\"id\":0,\"elements\":[" +
                                 c.lineEnd + "  {\"id\":1,\"className\":\"" + c.text + "\",\"note\":" + c.note + "}," +
                                 c.lineEnd + "  {\"id\":2,\"className\":\"" + c.text + "\" \"x\":1}]}]}";
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", json), 2), link::RevitFile::Malformed) << c.name;
        // The expected column is worked out from the third line: two spaces, {"id":2, with 8
        // characters, "className": with 12 and the opening quote make 23. The text, its closing
        // quote and a space follow, and the next character is the fault. With Duct that is 4 + 26
        // = 30. A carriage return counted as a column, or as a line of its own before a line feed,
        // would break it.
        EXPECT_EQ(file.Failure().Text(), "link file is not valid JSON: line 3, column " +
                                             std::to_string(c.characters + 26) +
                                             ": a comma, colon, key, bracket or brace is missing or out of place")
            << c.name;
    }
}

// Places are counted in characters, over the line ends of any editor, in one walk for places
// asked in order and without an index of the lines.
TEST(Places, LinesAndColumnsOfEveryLineEnd) {
    // The literal is in two pieces because a hexadecimal escape has no fixed length: written
    // together, the a and b after \xBF would be read as more digits of it. In offsets, the mark
    // fills 0 to 2, the first line begins at 3, the ü takes 14 and 15, and the text has 20 bytes.
    const std::string text = "\xEF\xBB\xBF"
                             "ab\ncd\r\nef\rg\xC3\xBCh\r\n\r";
    // One index answers the questions of both loops, so what it remembers from earlier answers is
    // under test too.
    LineIndex lines(text);
    struct Case {
        size_t offset, line, column;
    };
    // The line feed of a CR LF stands in the column of its carriage return, as a lone line feed would.
    const std::vector<Case> cases{{0, 1, 1},  {3, 1, 1},  {4, 1, 2},  {5, 1, 3},  {6, 2, 1},  {8, 2, 3},
                                  {9, 2, 3},  {10, 3, 1}, {12, 3, 3}, {13, 4, 1}, {14, 4, 2}, {16, 4, 3},
                                  {17, 4, 4}, {19, 5, 1}, {20, 6, 1}, {99, 6, 1}};
    // Offsets rise here, the order in which the index can go on from its last place. The cases
    // show its edges: an offset within the byte-order mark is the start of the text, the h after
    // the two-byte ü is one column further and not two, and 99, past the end, gives the same place
    // as the end itself at 20.
    for (const auto& c : cases) {
        Place p = lines.At(c.offset);
        EXPECT_EQ(p.line, c.line) << c.offset;
        EXPECT_EQ(p.column, c.column) << c.offset;
    }
    // Asked backwards, and out of order, the places are the same.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
        // On the index that has walked to the end already, each question lies at or before the
        // last answer. It cannot go on from there and has to start again from a place further
        // back.
        Place p = lines.At(it->offset);
        EXPECT_EQ(std::make_pair(p.line, p.column), std::make_pair(it->line, it->column)) << it->offset;
        // A new index for each offset has no earlier answer to lean on, so this is the plain count
        // from the start against which remembered places would show a drift.
        Place q = LineIndex(text).At(it->offset);
        EXPECT_EQ(std::make_pair(q.line, q.column), std::make_pair(it->line, it->column)) << it->offset;
    }
}

// A place asked before one asked already is counted from the mark left before it, every 4 KiB:
// just before a mark, at it and just after it, the place is where it is, neither a column nor a
// line late.
TEST(Places, APlaceAskedBeforeALaterOneAtTheMarks) {
    // Lines of 63 characters and a line feed: the byte at offset k is on line k / 64 + 1, column
    // k % 64 + 1, and a mark falls on the first byte of a line, just after a line feed.
    std::string text;
    // 257 lines of 64 bytes make 16448 bytes, a little more than four times 4096, so the text
    // reaches past a fourth mark. The letters change from line to line but have no influence on
    // the places.
    for (int line = 0; line < 4 * 64 + 1; ++line) text += std::string(63, 'a' + line % 26) + "\n";
    LineIndex lines(text);
    // Asking for the last byte first makes the index walk over the whole text, so every question
    // below is about a place before one already asked.
    lines.At(text.size() - 1);
    for (size_t offset : {4095, 4094, 4096, 4097, 8191, 0, 8192, 12287, 63, 12288, 64, 4033, 4032, 4031, 16383}) {
        Place p = lines.At(offset);
        EXPECT_EQ(std::make_pair(p.line, p.column), std::make_pair(offset / 64 + 1, offset % 64 + 1)) << offset;
    }
}

// ---------------------------------------------------------------- databases

link::RevitGeometryPtr Geometry(const std::string& json) {
    // The database calls take geometry as it is read from a link, so a test writes it as JSON and
    // lets the reader build it. The text is put as the only geometry of part 1 and taken back from
    // there.
    auto block = fetest::Block(R"({"parts":[{"id":1,"geometries":[)" + json + "]}]}");
    return block->Parts(1)->Geometries[0];
}

// Gives each test a family database opened from a template of one reference plane with the id 1
// and nextId 2. The first element that a test creates therefore gets the id 2, and the tests below
// rely on that number.
class Databases : public ::testing::Test {
protected:
    void SetUp() override {
        templ = dir.Write("t.rfa", R"({"format":"kelvane-database","version":1,"kind":"family",
            "category":-2001140,"nextId":2,"elements":[{"id":1,"type":"referencePlane","data":{}}]})");
        // An ASSERT in SetUp ends the test before its body runs, so no test works on a database
        // that did not open.
        ASSERT_TRUE(db.LoadFile(templ));
    }
    TempDir dir;
    std::string templ;
    StrakeBmFamilyDatabase db;
};

TEST_F(Databases, ChangesNeedATransactionAndRollBackWhole) {
    int64_t id;
    auto curve = Geometry(R"({"kind":"curve","points":[[0,0,0],[1,0,0]]})");
    EXPECT_FALSE(fetest::ResultAlone(db.CreateCurveElement(*curve, id), db));
    {
        StrakeBmTransaction t(db);
        ASSERT_TRUE(t.Start());
        // The temporary is destroyed at the end of this statement without having started. It must
        // leave the open transaction of t alone, or the creation and the commit after it would
        // fail.
        EXPECT_FALSE(StrakeBmTransaction(db).Start());  // one at a time
        ASSERT_TRUE(db.CreateCurveElement(*curve, id));
        EXPECT_EQ(id, 2);
        ASSERT_TRUE(t.Commit());
    }
    {
        StrakeBmTransaction t(db);
        t.Start();
        std::vector<int64_t> ids;
        // A polyline gives one element for each pair of neighbouring points, so three points make
        // two elements. Their ids follow on from the curve's 2.
        ASSERT_TRUE(
            db.CreatePolylineElements(*Geometry(R"({"kind":"polyLine","points":[[0,0,0],[1,0,0],[1,1,0]]})"), ids));
        EXPECT_EQ(ids, (std::vector<int64_t>{3, 4}));
        t.RollBack();
    }
    {
        // Leaving the scope without Commit drops the work, so a return or an exception in the
        // middle of a change cannot leave half of it behind.
        StrakeBmTransaction t(db);  // released while open: rolled back
        t.Start();
        db.CreateMatrialElement(7, id);
    }
    ASSERT_EQ(db.Content().elements.size(), 2u);
    EXPECT_EQ(db.Content().elements[1].type, "curve");
    // What is left is the plane and the committed curve. The ids 3 and 4, given out in
    // transactions that were undone, are free again, so a roll-back restores the counter along
    // with the elements.
    EXPECT_EQ(db.Content().nextId, 3);
    EXPECT_FALSE(db.InTransaction());
}

// A roll-back puts back the parameter values of elements made before it, of elements read from
// the file as well as of those made here, and leaves their geometry as it was.
TEST_F(Databases, RollBackRestoresParameterValues) {
    StrakeBmProjectDatabase project;
    // The level comes from the file, while the shape is made in the first transaction below. The
    // two ways an element can come to be are both needed, as a roll-back has to restore either.
    ASSERT_TRUE(project.LoadFile(dir.Write("p.rvt", R"({"format":"kelvane-database","version":1,"kind":"project",
        "category":-1,"nextId":2,"elements":[{"id":1,"type":"level","data":{"name":"1F","elevation":0}}]})")));
    int64_t a = 0, b = 0, shape = 0;
    auto mesh =
        Geometry(R"({"kind":"polygonMesh","meshes":[{"vertices":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]]}]})");
    // Writes through the element handed out for change and gives the call's result back, so that
    // the callers can assert that the value was really taken.
    auto set = [&](int64_t element, int64_t parameter, const std::string& value) {
        return project.GetElementForChange(element)->AddParameter(*project.GetObjectId(parameter), value);
    };
    {
        // Commits the state that the roll-back has to return to: both elements have a value for
        // the first parameter and none for the second.
        StrakeBmTransaction t(project);
        t.Start();
        ASSERT_TRUE(project.CreateProjectParameter("A", "", 1, 0, {-1}, true, std::nullopt, a));
        ASSERT_TRUE(project.CreateProjectParameter("B", "", 1, 0, {-1}, true, std::nullopt, b));
        ASSERT_TRUE(project.CreateDirectShapeElement(*mesh, -2000151, shape));
        ASSERT_TRUE(set(shape, a, "kept"));
        ASSERT_TRUE(set(1, a, "kept"));
        t.Commit();
    }
    // The data is turned to JSON at the moment of the call, so the copies taken before the second
    // transaction do not change along with the element.
    auto before = [&](int64_t id) { return ElementJson(project.GetElement(id)->data); };
    nlohmann::json shapeBefore = before(shape), levelBefore = before(1);
    {
        StrakeBmTransaction t(project);
        t.Start();
        // Three different writes on each element: over an existing value, of a value that was not
        // there, and a second one over the same value. The roll-back has to take the added value
        // away and to return to "kept", not to "changed", the value that the last write replaced.
        for (int64_t element : {shape, int64_t{1}}) {
            ASSERT_TRUE(set(element, a, "changed"));
            ASSERT_TRUE(set(element, b, "added"));
            ASSERT_TRUE(set(element, a, "changed twice"));
        }
        // Shows that the writes had reached the data. Without these two checks the comparison
        // after the roll-back would also hold if nothing had been written.
        EXPECT_NE(before(shape), shapeBefore);
        EXPECT_NE(before(1), levelBefore);
        t.RollBack();
    }
    EXPECT_EQ(before(shape), shapeBefore);
    EXPECT_EQ(before(1), levelBefore);
    // Parameters are kept under their id written as text. This makes sure that the state compared
    // above really had the value, and was not equal merely because both sides lacked it.
    EXPECT_EQ(shapeBefore["parameters"][std::to_string(a)], "kept");
    EXPECT_EQ(levelBefore["parameters"][std::to_string(a)], "kept");
}

TEST_F(Databases, CreatingCallsRefuseWhatCannotBeBuilt) {
    struct Case {
        const char* json;
        bool ok;
    };
    const char* tri = "[[0,0,0],[1,0,0],[0,1,0]]";
    // Puts the triangle's points in wherever TRI stands, until none is left. The loop ends because
    // the inserted text has no TRI in it.
    auto g = [&](std::string s) {
        for (size_t p; (p = s.find("TRI")) != std::string::npos;) s.replace(p, 3, tri);
        return Geometry(s);
    };
    // One transaction covers the whole test, so a refused call must neither end it nor spoil it
    // for the calls that follow.
    StrakeBmTransaction t(db);
    t.Start();
    int64_t id;
    std::vector<int64_t> ids;
    // The flag says whether the shape is a solid, true, or a void, false. This solid gets the id 2
    // and the blend below, a void, gets 3, because refused calls in between use up no id. The
    // combination near the end names the two by these numbers.
    EXPECT_TRUE(db.CreateExtrusionElement(*g(R"({"kind":"extrusion","profile":TRI,"height":2})"), true, id));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateExtrusionElement(*g(R"({"kind":"extrusion","profile":TRI})"), true, id), db));
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateExtrusionElement(*g(R"({"kind":"extrusion","profile":[[0,0,0],[1,0,0]],"height":1})"), true, id), db));
    // The geometry is a blend and not an extrusion. Its profile and height would do for an
    // extrusion, but the kind must match the call.
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateExtrusionElement(*g(R"({"kind":"blend","profile":TRI,"height":2})"), true, id), db));
    EXPECT_TRUE(db.CreateBlendElement(*g(R"({"kind":"blend","profile":TRI,"profile2":TRI,"height":1})"), false, id));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateBlendElement(*g(R"({"kind":"blend","profile":TRI,"height":1})"), false, id), db));
    EXPECT_TRUE(db.CreateRevolutionElement(
        *g(R"({"kind":"revolution","profile":TRI,"axisDirection":[0,0,1],"angle":1})"), true, id));
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateRevolutionElement(*g(R"({"kind":"revolution","profile":TRI,"angle":1})"), true, id), db));
    EXPECT_TRUE(db.CreateSweepElement(*g(R"({"kind":"sweep","profile":TRI,"path":[[0,0,0],[0,0,1]]})"), true, id));
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateSweepElement(*g(R"({"kind":"sweep","profile":TRI,"path":[[0,0,0]]})"), true, id), db));
    EXPECT_TRUE(db.CreateSweptBlendElement(
        *g(R"({"kind":"sweptBlend","profile":TRI,"profile2":TRI,"path":[[0,0,0],[0,0,1]]})"), true, id));
    // Two equal points give a curve without length.
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateCurveElement(*g(R"({"kind":"curve","points":[[0,0,0],[0,0,0]]})"), id), db));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateLoopElements(*g(R"({"kind":"loop","points":[[0,0,0],[1,0,0]]})"), ids), db));
    EXPECT_TRUE(db.CreateLoopElements(*g(R"({"kind":"loop","points":TRI})"), ids));
    // A loop closes itself: three points give three elements, the last from the third point back
    // to the first. A polyline of the same points would give two.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(db.CreateDirectShapeElement(
        *g(R"({"kind":"polygonMesh","meshes":[{"vertices":TRI,"faces":[[0,1,2]]}]})"), 0, id));
    // The mesh has the vertices 0 to 2, so a face that names 3 points outside of it. The index has
    // to be checked before it is used.
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateDirectShapeElement(
                                *g(R"({"kind":"polygonMesh","meshes":[{"vertices":TRI,"faces":[[0,1,3]]}]})"), 0, id),
                            db));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateDirectShapeElement(*g(R"({"kind":"polygonMesh"})"), 0, id), db));
    link::RevitConnector c;
    // A connector as it is first made has no direction and is refused. Setting the direction alone
    // is enough to make it acceptable.
    EXPECT_FALSE(fetest::ResultAlone(db.CreateConnectorElement(c, id), db));
    c.Direction = {0, 0, 1};
    EXPECT_TRUE(db.CreateConnectorElement(c, id));
    EXPECT_TRUE(db.CreateFamilyParameter("A", "", 1, 0, {}, id));
    // Within a database the name tells parameters apart, so the same name is refused a second
    // time, and so is an empty one.
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyParameter("A", "", 1, 0, {}, id), db));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyParameter("", "", 1, 0, {}, id), db));
    // A combination needs at least one solid and one void, and their ids have to be those of
    // elements that exist; 999 is not. With the solid 2 and the void 3 it is made.
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyGeomCombination({2}, {}, id), db));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyGeomCombination({2}, {999}, id), db));
    EXPECT_TRUE(db.CreateFamilyGeomCombination({2}, {3}, id));
    // Element 2 is an extrusion. An instance can only be placed of an element that is a loaded
    // family.
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyInstance(2, math::Point::Empty, math::Matrix::Identity, id), db));
    t.Commit();
}

// The database's Failure() is the reason of its last call alone: no error after a call that went
// well, inside a transaction or outside, and a call that fails says its own reason, whatever the
// call before it said.
TEST_F(Databases, FailureIsTheReasonOfTheLastCallAlone) {
    int64_t id;
    auto curve = Geometry(R"({"kind":"curve","points":[[0,0,0],[1,0,0]]})");
    // One call to the database together with what Failure() must say after it. The calls are
    // stored and made later, in order, so each meets the state that the ones before it left.
    struct Step {
        const char* call;
        std::function<bool()> make;
        std::string failure;  // empty: it goes well, with no error
    };
    // The transaction starts in one step and is committed in a later one, so it cannot live in the
    // scope of either. It is empty until the step that starts it puts it in place.
    std::optional<StrakeBmTransaction> t;
    // The order of the steps is part of the test: calls that fail are followed by calls that go
    // well, which have to clear the reason, and one failure directly follows another to show that
    // its own reason replaces the earlier one. The repeated level has another elevation, and still
    // its name decides.
    const std::vector<Step> steps{
        {"a curve outside a transaction", [&] { return db.CreateCurveElement(*curve, id); }, "no open transaction"},
        {"the template loaded again", [&] { return db.LoadFile(templ); }, ""},
        {"a transaction started", [&] { return t.emplace(db).Start(); }, ""},
        {"a level without a name", [&] { return db.CreateLevel("", 0, id); }, "a level needs a name"},
        {"a level", [&] { return db.CreateLevel("1F", 0, id); }, ""},
        {"the same level again", [&] { return db.CreateLevel("1F", 1, id); }, "a level of the name is there already"},
        {"a combination of nothing", [&] { return db.CreateFamilyGeomCombination({}, {}, id); },
         "a combination needs solids and voids"},
        {"a material", [&] { return db.CreateMatrialElement(1, id); }, ""},
        {"a curve", [&] { return db.CreateCurveElement(*curve, id); }, ""},
        {"the transaction committed", [&] { return t->Commit(); }, ""},
        {"a material outside a transaction", [&] { return db.CreateMatrialElement(2, id); }, "no open transaction"},
        {"a save", [&] { return fetest::Saved(db, dir / "f.rfa"); }, ""},
    };
    for (const auto& step : steps) {
        // The call has to be made before its failure is read, and its result must agree with the
        // reason: true with no error, false with the text.
        EXPECT_EQ(step.make(), step.failure.empty()) << step.call;
        EXPECT_EQ(db.Failure() ? db.Failure().Text() : "", step.failure) << step.call;
    }
}

TEST_F(Databases, SaveAndLoadRoundTrip) {
    {
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id;
        db.CreateFamilyParameter("A", "d", 8, 3, math::GUID::Parse("0123abcd-0000-1111-2222-333344445555").Value(), id);
        // An open transaction must not be saved half-done.
        EXPECT_FALSE(fetest::Saved(db, dir / "f.rfa"));
        t.Commit();
    }
    // The same save that was refused while the transaction was open succeeds after the commit, so
    // it was the open transaction that stood in the way.
    ASSERT_TRUE(fetest::Saved(db, dir / "f.rfa"));
    StrakeBmFamilyDatabase back;
    ASSERT_TRUE(back.LoadFile(dir / "f.rfa"));
    ASSERT_EQ(back.Content().elements.size(), 2u);
    EXPECT_EQ(ElementJson(back.Content().elements[1].data)["guid"], "0123abcd-0000-1111-2222-333344445555");
    // The category is not given again by the test; it comes from the template and has to survive
    // the way through the saved file.
    EXPECT_EQ(back.Content().category, -2001140);
    // A family file nests whole into another database.
    StrakeBmTransaction t(back);
    t.Start();
    int64_t family, instance;
    ASSERT_TRUE(back.LoadFamily(dir / "f.rfa", family));
    ASSERT_TRUE(back.CreateFamilyInstance(family, math::Point::Empty, math::Matrix::Identity, instance));
    // The family element keeps the content of the file it was loaded from: the plane and the
    // parameter, two elements. The family and the instance that this transaction adds to the outer
    // database do not appear in it.
    EXPECT_EQ(ElementJson(back.GetElement(family)->data)["content"]["elements"].size(), 2u);
    t.Commit();
    StrakeBmProjectDatabase project;
    // The two classes open their own kind alone. The file is a good family file, and its kind is
    // the reason for the refusal.
    EXPECT_FALSE(fetest::ResultAlone(project.LoadFile(dir / "f.rfa"), project));  // not a project
    EXPECT_FALSE(fetest::ResultAlone(back.LoadFile(dir / "missing.rfa"), back));
    // The element's id 5 is not below the nextId of 2, so new elements could come to collide with
    // it.
    EXPECT_FALSE(fetest::ResultAlone(
        back.LoadFile(dir.Write("junk.rfa",
                                "{\"format\":\"kelvane-database\",\"version\":1,"
                                "\"kind\":\"family\",\"nextId\":2,\"elements\":[{\"id\":5,\"type\":\"x\"}]}")),
        back));
}

// Numbers are written as files written before have them, with the shortest digits that read back
// as the same number: a table of the forms, and random numbers, none of which comes out longer
// than the JSON library of the tests writes it.
TEST_F(Databases, NumbersAreWrittenAsEarlierFilesHaveThem) {
    constexpr double kMax = std::numeric_limits<double>::max();
    // The table fixes the layout. From 1e-4 up to, but not including, 1e15 a number is written
    // without an exponent, with .0 added to a whole one; outside of that range it has an exponent
    // of at least two digits with its sign, as 1e-05 and 1e+15. Zero is written as 0.0 and keeps
    // its minus sign.
    const std::vector<std::pair<double, std::string>> table{
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {1.0, "1.0"},
        {-0.0025, "-0.0025"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1e-7, "1e-07"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1e+15"},
        {1.5e15, "1.5e+15"},
        {1e21, "1e+21"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5e-324, "5e-324"},
        {2.225073858507201e-308, "2.225073858507201e-308"},  // the least and greatest denormals
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {kMax, "1.7976931348623157e+308"},
        {-kMax, "-1.7976931348623157e+308"}};
    std::vector<double> values;
    for (const auto& [value, text] : table) values.push_back(value);
    // The fixed seed gives the same numbers in each run, so a failure can be seen again.
    std::mt19937_64 bits(80);
    while (values.size() < table.size() + 2000) {
        // Any 64 random bits are taken as a double, which spreads the values over the whole range
        // of exponents. Infinities and NaN come up as well and have no form in JSON, so they are
        // skipped and the loop goes on until it has 2000 finite ones.
        double d = std::bit_cast<double>(bits());
        if (std::isfinite(d)) values.push_back(d);
    }
    // Numbers of a few decimals, of every size from 1e-4 to 1e13, and the doubles on each side of
    // them, each as the standard library's shortest digits lay it out: the writer makes the digits
    // of those below 1e9 with four decimals or fewer itself.
    auto laidOut = [](double v) {
        char buf[64];
        char* end = buf;
        // The sign is written first and then removed, so the range below is tested on the size
        // alone. signbit is used because a comparison with zero would miss the sign of -0.0.
        if (std::signbit(v)) *end++ = '-';
        v = std::fabs(v);
        // The limits of the form without exponent, the same as in the table. Zero falls outside of
        // them and would come out with an exponent here; the numbers given to this function do not
        // include it.
        if (v >= 1e-4 && v < 1e15) {
            end = std::to_chars(end, buf + sizeof buf, v, std::chars_format::fixed).ptr;
            // Without a precision to_chars gives the fewest digits that read back as the same
            // double, and for a whole number no point at all. The .0 is added so that 12 is
            // written as 12.0.
            if (std::find(buf, end, '.') == end) end = std::copy_n(".0", 2, end);
        } else {
            end = std::to_chars(end, buf + sizeof buf, v, std::chars_format::scientific).ptr;
        }
        return std::string(buf, end);
    };
    // Marks where the third group of values begins. Only this group is compared with the layout
    // made above; the table has its own texts, and the random bits are checked by reading back and
    // by length.
    const size_t fewFrom = values.size();
    // Values at the edges of the writer's own way of making digits: 999999999.9999 is just below
    // 1e9 with four decimals and 1e9 is the first beyond. 0.1 + 0.2 looks short but needs 17
    // digits, and 5e-5 needs an exponent.
    for (double d : {999999999.9999, 1e9, 1e9 - 1, 0.0001, 0.00011, 12.5, -3.25, 0.1 + 0.2, 5e-5}) values.push_back(d);
    for (int i = 0; i < 800; ++i) {
        const double scale[] = {1, 10, 100, 1000, 10000, 100000};
        // The shift makes whole numbers of very different sizes from numbers below 1e16, and the
        // division gives them up to five decimals, one more than the writer handles itself.
        const double d = static_cast<double>((bits() % 10'000'000'000'000'000ULL) >> (bits() % 64)) / scale[i % 6];
        // The neighbours differ from the short number in the last bit, so they need many digits. A
        // writer that rounded them to the short number would lose them. The test below drops what
        // is smaller than 1e-4, and with it the zeros that large shifts leave.
        for (double v : {d, std::nextafter(d, 0.0), std::nextafter(d, 1e300), -d})
            if (v >= 1e-4 || v <= -1e-4) values.push_back(v);
    }
    StrakeBmProjectDatabase project;
    {
        StrakeBmTransaction t(project);
        ASSERT_TRUE(t.Start());
        int64_t id;
        // Each value is stored as the elevation of a level. The names have to differ because a
        // second level of the same name is refused, and they are also what finds the value again
        // in the file.
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(project.CreateLevel("L" + std::to_string(i), values[i], id));
        ASSERT_TRUE(t.Commit());
    }
    ASSERT_TRUE(fetest::Saved(project, dir / "n.rvt"));
    const std::string file = fetest::ReadFile(dir / "n.rvt");
    // Cuts the number out between the last colon before the name and the comma that begins the
    // name's member, which relies on the elevation being written directly before the name. The
    // closing quote is part of what is searched for, so L5 does not find L50. A name that is not
    // found gives an empty text, which no expected number equals.
    auto written = [&](size_t i) {
        const std::string after = ",\"name\":\"L" + std::to_string(i) + "\"}";
        size_t end = file.find(after), begin = file.rfind(':', end);
        return end == std::string::npos ? std::string() : file.substr(begin + 1, end - begin - 1);
    };
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(written(i), table[i].second);
    for (size_t i = fewFrom; i < values.size(); ++i) EXPECT_EQ(written(i), laidOut(values[i]));
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string text = written(i);
        // The bits are compared and not the numbers, because 0.0 == -0.0 holds and a lost sign
        // would go unnoticed.
        EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<uint64_t>(values[i]))
            << text;
        // The other library's text is used as an upper limit on the length only. Reading back
        // exactly and being no longer than it together leave no room for digits that are not
        // needed.
        EXPECT_LE(text.size(), nlohmann::json(values[i]).dump().size()) << text;
    }
}

// Whether `save` succeeds in a child process that the modes of files bind, root too: it lacks
// the capabilities that let root write and read past any mode.
bool SavesUnderTheModes(const std::function<bool()>& save) {
    // Capabilities dropped cannot simply be taken back, so it is done in a child, and the test
    // program keeps its own. Only the exit status returns: what the save changes in memory stays
    // in the child.
    pid_t child = ::fork();
    // The child leaves through _exit on every path here, since exit would run the handlers and
    // flush the buffers that it inherited from the test program.
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // The third version of this interface has 64 capabilities in two structs of 32 bits each.
        // The two that are dropped have numbers below 32, so they are in the first.
        __user_cap_data_struct data[2]{};
        // The status 2 is kept for a failure of the setup, so it is not mistaken for a save that
        // failed, which gives 1.
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(2);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            data[0].effective &= ~(1u << cap);
            // The effective set may not have more than the permitted one, so a capability taken
            // from the permitted set has to leave both, or capset would refuse the change.
            data[0].permitted &= ~(1u << cap);
        }
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(2);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // Without this check a child that could not drop its capabilities would return false like a
    // failed save, and a test that expects the save to fail would pass for the wrong reason.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the capabilities could not be dropped";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(Databases, AFailedSaveLeavesTheOldFile) {
    std::string target = dir.Write("ro/f.rfa", "old");
    // With the mode 0500 the folder can be read and entered, but no file can be made, renamed or
    // removed in it.
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0500), 0);
    bool saved = SavesUnderTheModes([&] { return fetest::Saved(db, target); });
    // The mode is put back before the checks, whatever the save did, so that the temporary folder
    // can be removed afterwards.
    chmod((dir / "ro").c_str(), 0700);
    EXPECT_FALSE(saved);
    EXPECT_EQ(fetest::ReadFile(target), "old");
    EXPECT_FALSE(fetest::Saved(db, dir / "no/such/folder/f.rfa"));
    // Writing a file below it makes dir.rfa a folder, and one that is not empty, so no rename can
    // put a file in its place.
    dir.Write("dir.rfa/x", "");
    Error why;
    EXPECT_FALSE(fetest::Saved(db, dir / "dir.rfa", &why));  // a folder stands in the way
    EXPECT_TRUE(fetest::Failed(why));
}

// Files that an earlier version wrote open, and a save gives them back byte for byte.
TEST_F(Databases, FilesOfAnEarlierVersionOpenAndSaveUnchanged) {
    const std::string folder = EARLIER_FILES_DIR;
    for (const char* name : {"shapes.rvt", "family.rfa", "polymesh-family.rfa"}) {
        std::string earlier = fetest::ReadFile(folder + "/" + name);
        // An empty text would mean that the file was not found where the build says it is. It is
        // told here, before it could be taken for a fault of the database.
        ASSERT_FALSE(earlier.empty()) << name;
        // The class has to match the kind in the file, since each refuses the other's, and the
        // ending of the name tells which it is. The pointer to the base lets the rest of the loop
        // treat both alike.
        std::unique_ptr<StrakeBmDatabase> opened;
        if (std::string(name).ends_with(".rvt")) opened = std::make_unique<StrakeBmProjectDatabase>();
        else opened = std::make_unique<StrakeBmFamilyDatabase>();
        ASSERT_TRUE(opened->LoadFile(folder + "/" + name)) << name << ": " << opened->Failure().Text();
        ASSERT_TRUE(fetest::Saved(*opened, dir / name)) << name;
        // Both sides are compared as bytes, so the order of members, the spacing and the form of
        // the numbers may not change either. A change of the writer that only looks different in
        // the file fails here.
        EXPECT_EQ(fetest::ReadFile(dir / name), earlier) << name;
    }
    // What the file holds is read, not only kept: the nested family of the family.
    StrakeBmFamilyDatabase family;
    ASSERT_TRUE(family.LoadFile(folder + "/family.rfa"));
    const DatabaseElement* nested = family.GetElement(17);
    // Ends the test if there is no such element, as the next lines follow the pointer.
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->kind, ElementKind::Family);
    EXPECT_EQ(ElementJson(nested->data)["content"]["elements"].size(), 4u);
}

// Saving goes through one replaceable store.
TEST_F(Databases, SavingGoesThroughTheStore) {
    // Takes the place of the store that reads and writes files, and notes what is asked of it.
    // Both ways to load refuse with a reason, so a database that could still open a file would be
    // going round the store.
    struct Recording : DatabaseStore {
        std::vector<std::string> saved;
        Error Load(files::Fd, const std::string&, DatabaseKind, DatabaseContent&) override {
            return Error::Said("the store only saves");
        }
        Error Load(const files::FileBytes&, const std::string&, DatabaseKind, DatabaseContent&) override {
            return Error::Said("the store only saves");
        }
        Error Save(files::PendingFile& file, const DatabaseContent& c) override {
            // The target and the number of elements are joined into one text, so a single
            // comparison shows that the store got the right file and the content of the right
            // database.
            saved.push_back(file.Target() + ":" + std::to_string(c.elements.size()));
            // The pending file still has to be finished by the store, and its error is passed on
            // as that of the save.
            return file.Finish();
        }
    };
    auto store = std::make_shared<Recording>();
    // The store is shared by the whole program until it is replaced again. Between here and the
    // call that takes it out only EXPECT is used: an ASSERT that failed would return early and
    // leave this store in place for the tests that follow.
    StrakeCore::SetStore(store);
    EXPECT_TRUE(fetest::Saved(db, dir / "f.rfa"));
    StrakeBmFamilyDatabase refused;
    EXPECT_FALSE(fetest::ResultAlone(refused.LoadFile(templ), refused));
    StrakeCore::SetStore(nullptr);
    // One save with one element, the plane of the template. The name is built with the count
    // already on its end, which gives the same text as the target, a colon and the number.
    EXPECT_EQ(store->saved, (std::vector<std::string>{dir / "f.rfa:1"}));
    // Setting a null store brought the usual one back: the very template that was refused a moment
    // ago loads again.
    EXPECT_TRUE(StrakeBmFamilyDatabase().LoadFile(templ));
}

// A malformed template says the member, as a path in the document, and what was expected there.
TEST_F(Databases, AMalformedFileSaysWhereAndWhatWasExpected) {
    auto file = [](const std::string& fields, const std::string& elements) {
        return R"({"format":"kelvane-database","version":1,"kind":"family",)" + fields + "\"elements\":[\n" + elements +
               "]}";
    };
    const std::string plane = R"({"id":1,"type":"referencePlane"})";
    struct Case {
        std::string json;
        std::string error;
    };
    // Ids have to rise from element to element and stay below nextId. With nextId 1 the allowed
    // range ends at 0, so no id at all would fit, and the message shows this limit. The form of a
    // normal depends on the type of its element, which may come after the data, so the check has
    // to wait for the type and still point at the value.
    for (const auto& c : std::vector<Case>{
             {"{\"format\":", "not JSON: line 1, column 11: an array or object is not closed"},
             {file(R"("nextId":3,)", plane + R"(,{"id":2,"type":7})"),
              "malformed database file: line 2, column 49: member /elements/1/type: expected a string, found 7"},
             {file(R"("category":"pipe","nextId":2,)", plane),
              "malformed database file: line 1, column 69: member /category: expected a whole number from "
              "-2147483648 to 2147483647, found \"pipe\""},
             {file(R"("nextId":2,)", R"({"type":"referencePlane"})"),
              "malformed database file: line 2, column 1: member /elements/0: missing \"id\""},
             {file(R"("nextId":3,)", plane + R"(,{"id":2,"type":"level","data":[]})"),
              "malformed database file: line 2, column 64: member /elements/1/data: expected an object, found []"},
             {file(R"("nextId":3,)", R"({"id":2,"type":"level"},)" + plane),
              "malformed database file: line 2, column 31: member /elements/1/id: expected an id above the one before "
              "it"},
             {file(R"("nextId":1,)", plane), "malformed database file: line 2, column 7: member /elements/0/id: "
                                             "expected an id from 1 to nextId - 1 (0)"},
             // A reference plane's normal is a point, whether the element's type comes before its data or after.
             {file(R"("nextId":2,)", R"({"id":1,"type":"referencePlane","data":{"name":"a","normal":[1,0]}})"),
              "malformed database file: line 2, column 61: member /elements/0/data/normal: expected a point: an array "
              "of "
              "three numbers, found [1,0]"},
             {file(R"("nextId":2,)", R"({"data":{"normal":[1,0]},"id":1,"type":"referencePlane"})"),
              "malformed database file: line 2, column 19: member /elements/0/data/normal: expected a point: an array "
              "of "
              "three numbers, found [1,0]"},
             {file(R"("nextId":2,)", plane) + "\n x", "not JSON: line 3, column 2: text after the end of the document"},
             {file(R"("nextId":2,)", plane) + "}", "not JSON: line 2, column 35: text after the end of the document"},
             {R"({"format":"kelvane-database","version":2,"kind":"family","elements":[]})",
              "line 1, column 40: member /version: not a database file of version 1: expected 1, found 2"},
         }) {
        StrakeBmFamilyDatabase family;
        EXPECT_FALSE(family.LoadFile(dir.Write("bad.rfa", c.json))) << c.json;
        EXPECT_EQ(family.Failure().Text(), c.error) << c.json;
    }
    // What is no reference plane may hold a normal of any form, and a byte-order mark is taken.
    StrakeBmFamilyDatabase family;
    // The same two-number normal that was refused in a reference plane, now in a level.
    EXPECT_TRUE(family.LoadFile(dir.Write(
        "ok.rfa", "\xEF\xBB\xBF" + file(R"("nextId":2,)", R"({"id":1,"type":"level","data":{"normal":[1,0]}})"))))
        << family.Failure().Text();
}

// Ids of a stand-in database file are read whole and in range before any arithmetic on them.
TEST_F(Databases, IdsFromAFileAreCheckedBeforeArithmetic) {
    // Writes a project with one level, in which the three numbers are put as text, so that forms
    // no integer type could hold can be tried. It returns the path, ready to be loaded.
    auto file = [&](const std::string& nextId, const std::string& id, const std::string& category = "-1") {
        return dir.Write("p.rvt", R"({"format":"kelvane-database","version":1,"kind":"project","category":)" +
                                      category + R"(,"nextId":)" + nextId + R"(,"elements":[{"id":)" + id +
                                      R"(,"type":"level","data":{}}]})");
    };
    StrakeBmProjectDatabase project;
    // Several of these would turn into good values if they were cut to size: -18446744073709551615
    // is 1 in 64 bits, and 8589934597, which is 2^33 + 5, is 5 in 32. 9223372036854775808 is one
    // past the greatest int64. The others are fractions, a string and a negative nextId.
    for (auto [nextId, id, category] : std::vector<std::array<std::string, 3>>{{"18446744073709551615", "1", "-1"},
                                                                               {"9223372036854775808", "1", "-1"},
                                                                               {"3.5", "1", "-1"},
                                                                               {"3", "1.5", "-1"},
                                                                               {"3", "\"1\"", "-1"},
                                                                               {"3", "-18446744073709551615", "-1"},
                                                                               {"3", "1", "8589934597"},
                                                                               {"3", "1", "0.5"},
                                                                               {"-1", "1", "-1"}})
        EXPECT_FALSE(fetest::ResultAlone(project.LoadFile(file(nextId, id, category)), project))
            << nextId << " " << id << " " << category;
    // The largest id the file may give leaves no room for another element.
    ASSERT_TRUE(project.LoadFile(file("9223372036854775807", "9223372036854775806")));
    // nextId stands at the greatest int64. To create an element would mean to give out that number
    // and then to count one past it, which the type cannot hold.
    StrakeBmTransaction t(project);
    t.Start();
    int64_t created = 0;
    // No fault of the element: raised, so that no caller takes it for one it may pass over.
    EXPECT_THROW(project.CreateLevel("2F", 0, created), std::runtime_error);
    EXPECT_THROW(project.CreateMatrialElement(1, created), std::runtime_error);
    t.Commit();
    // The two calls that threw have added nothing and moved no counter, so the commit after them
    // keeps the database as it was loaded.
    EXPECT_EQ(project.Content().elements.size(), 1u);
    EXPECT_EQ(project.Content().nextId, INT64_MAX);
}

TEST(ExportLog, WritesIndentedLinesUnderTheTitle) {
    TempDir dir;
    // The log's folder is looked for below this variable, which keeps the test's log out of the
    // user's own state folder.
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    ExportLogger::WriteLine("before");  // nothing open yet
    ASSERT_TRUE(ExportLogger::Initialize("Log[a/b]"));
    ExportLogger::WriteLine("one");
    ExportLogger::EnterSection();
    ExportLogger::WriteLine("two");
    ExportLogger::LeaveSection();
    // One more LeaveSection than sections were entered. The indentation must stay at nothing and
    // not go below it, which the line "three" shows.
    ExportLogger::LeaveSection();
    ExportLogger::WriteLine("three");
    // Asked while the log is open; the file is read after Close, when everything has been written
    // to it.
    std::string path = ExportLogger::FilePath();
    ExportLogger::Close();
    ExportLogger::WriteLine("after");
    // A slash in the title would name a folder, so the file name has an underscore in its place.
    // The first line of the log still gives the title as it was passed.
    EXPECT_EQ(path, dir / "pivralink/logs/Log[a_b].log");
    // Neither "before" nor "after" is there: lines written while no log is open are dropped
    // without an error.
    EXPECT_EQ(fetest::ReadFile(path), "Log[a/b]\none\n  two\nthree\n");
    unsetenv("XDG_STATE_HOME");
}

// What a line of the log or of the standard error would not show as itself is escaped; every
// other character, Japanese text and its wide space among them, is written as it is.
// The log's Failure() is the reason of the last call to open it or make its folder alone: a log
// that opens after a folder that could not be made leaves no error.
TEST(ExportLog, AFailureIsTheReasonOfTheLastCallAlone) {
    TempDir dir;
    // The state folder is named as a plain file, below which no folder can be made. This fails for
    // root too, which a folder without write permission would not.
    setenv("XDG_STATE_HOME", dir.Write("a file", "").c_str(), 1);
    EXPECT_FALSE(ExportLogger::MakeFolder());
    EXPECT_NE(ExportLogger::Failure().Text(), "");
    EXPECT_FALSE(ExportLogger::Initialize("Log"));
    EXPECT_NE(ExportLogger::Failure().Text(), "");
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    EXPECT_TRUE(ExportLogger::Initialize("Log"));
    // The variable now names a real folder, so Initialize goes well, and it has to clear the
    // reason that the two failed calls left.
    EXPECT_FALSE(ExportLogger::Failure()) << ExportLogger::Failure().Text();
    ExportLogger::Close();
    unsetenv("XDG_STATE_HOME");
}

TEST(ExportLog, LinesShowWhatWouldNotShow) {
    struct Case {
        const char* what;
        std::string text, written;
    };
    const std::vector<Case> cases{
        {"controls and a backslash", "a\tb\r\n\x1b\x7f\\", "a\\tb\\r\\n\\x1b\\x7f\\\\"},
        {"bytes that are no UTF-8", "\xff\xfe x \x80 \xc3", "\\xff\\xfe x \\x80 \\xc3"},
        {"an overlong form and a surrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a no-break space and a zero-width one", "true\u00a0 a\u200bb", "true\\u00a0 a\\u200bb"},
        {"a byte-order mark, a mark of direction, a C1 control", "\ufeffx\u202ey\u0085", "\\ufeffx\\u202ey\\u0085"},
        {"a tag character", "a\U000e0041", "a\\U000e0041"},
        // What Unicode lets a font show as nothing, and the letters and patterns that show as a blank.
        {"variation selectors", "Debug\ufe0fSerial\U000e0101Task\u180b", "Debug\\ufe0fSerial\\U000e0101Task\\u180b"},
        {"a Braille blank, Khmer inherent vowels, Hangul fillers", "a\u2800b\u17b4\u17b5c\u3164\u115f\uffa0",
         "a\\u2800b\\u17b4\\u17b5c\\u3164\\u115f\\uffa0"},
        {"format characters of musical and shorthand text", "\U0001d173\U0001bca0", "\\U0001d173\\U0001bca0"},
        {"text that shows", "出力ログ\u3000é ü €", "出力ログ\u3000é ü €"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / "line";
        // The same file serves all the cases, so it has to be emptied each time it is opened.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(WriteEscapedLine(fd, c.text), 0) << c.what;
        ::close(fd);
        // The line's own end is added after the escaping. A line feed within the text is written
        // as \n, so one call gives one line in the file, whatever it is handed.
        EXPECT_EQ(fetest::ReadFile(path), c.written + "\n") << c.what;
    }
}

// One test of strict UTF-8 serves the log, the database writer and the strict reading of JSON (and
// the settings readers): each takes a whole character of it and none of anything else, at the end
// of a text too.
TEST(Utf8, TheLogTheWriterAndTheReaderTakeStrictUtf8Alone) {
    struct Case {
        const char* what;
        std::string text;
        // For the cases that are accepted the text is exactly this one character, which lets the
        // loop tell good from bad by comparing it with the size of the text.
        size_t length;  // of its first character, 0 for none
    };
    // An empty name carries on the group named above it. Each range of lengths is tried at both
    // ends and just outside: after U+D7FF and before U+E000 lie the surrogates, f4 8f bf bf is
    // U+10FFFF, and f4 90 80 80 is the next one up.
    const std::vector<Case> cases{
        {"ASCII", "a", 1},
        {"the least and greatest of two bytes", "\xc2\x80", 2},
        {"", "\xdf\xbf", 2},
        {"the least and greatest of three", "\xe0\xa0\x80", 3},
        {"", "\xef\xbf\xbf", 3},
        {"beside the surrogates", "\xed\x9f\xbf", 3},
        {"", "\xee\x80\x80", 3},
        {"the least and greatest of four", "\xf0\x90\x80\x80", 4},
        {"", "\xf4\x8f\xbf\xbf", 4},
        {"overlong forms", "\xc0\x80", 0},
        {"", "\xc1\xbf", 0},
        {"", "\xe0\x9f\xbf", 0},
        {"", "\xf0\x8f\xbf\xbf", 0},
        {"surrogates", "\xed\xa0\x80", 0},
        {"", "\xed\xbf\xbf", 0},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"", "\xf5\x80\x80\x80", 0},
        {"a continuation byte alone", "\x80", 0},
        {"a byte that starts nothing", "\xff", 0},
        {"a character cut short", "\xe2\x82", 0},
        {"", "\xf0\x9f\x98", 0},
        {"a character broken", "\xe2\x28\xa1", 0},
        {"", "\xf0\x90\x28\x80", 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The bytes are added to the name, because some cases have none and the failure would not
        // say which it was. The inner parentheses make a string first, as two plain character
        // pointers cannot be added.
        const std::string what = c.what + (" " + ::testing::PrintToString(c.text));
        EXPECT_EQ(kelvane::Utf8Length(c.text), c.length) << what;
        const std::string within = "x" + c.text + "y";
        // The same bytes with a letter before and after. A character cut short is now followed by
        // the y, which must not be taken as its missing byte, and a whole character must not grow
        // by it.
        EXPECT_EQ(kelvane::Utf8Length(std::string_view(within).substr(1)), c.length) << what;
        // Cut short by the end of the text, not by the end of its bytes.
        if (c.length > 1) {
            // The view ends one byte early while that byte still stands in memory behind it. A
            // function that looked past the length of the view would find it and accept the
            // character.
            EXPECT_EQ(kelvane::Utf8Length(std::string_view(c.text).substr(0, c.length - 1)), 0u) << what;
        }
        const bool whole = c.length == c.text.size();
        // The log escapes the first byte of what is no character, and a character never so (one
        // that would not show is written as its code point).
        const std::string path = dir / "line";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(WriteEscapedLine(fd, c.text), 0);
        ::close(fd);
        EXPECT_EQ(fetest::ReadFile(path).starts_with("\\x"), !whole) << what;
        // The writer takes it into a string, or refuses it.
        std::string out;
        jsonwrite::Writer w(out);
        if (whole) {
            EXPECT_NO_THROW(w.String(c.text)) << what;
        } else {
            // The writer throws and does not write something in place of the bad bytes, so its
            // callers have to be ready for BadText.
            EXPECT_THROW(w.String(c.text), jsonwrite::BadText) << what;
        }
        // The strict reading takes it in a string, or stops at it.
        auto fault = jsonscan::FirstFault("\"" + c.text + "\"");
        if (whole) {
            EXPECT_FALSE(fault) << what;
        } else {
            // Ends the test when no fault was found, since the reason is read through it below.
            ASSERT_TRUE(fault) << what;
            char named[32];
            // The reason names the first byte of the bad text, even when a later one breaks it:
            // for e2 28 a1 it is 0xe2. The cast matters where char is signed, as a byte above 0x7f
            // would otherwise be widened to a negative number and printed with eight digits. The
            // text has 28 characters and fits the buffer.
            std::snprintf(named, sizeof named, "the text is not UTF-8 (0x%02x)", static_cast<unsigned char>(c.text[0]));
            EXPECT_EQ(fault->reason, named) << what;
        }
    }
}

// "Did you mean" names every name equally near, or none.
TEST(Conversions, TheNearestNames) {
    const std::vector<std::string_view> names{"profile", "profile2", "path", "points", "-log", "-ip"};
    struct Case {
        const char* key;
        std::string said;
    };
    // profil2 is one change away from profile, with an e for the 2, and one from profile2, with an
    // e put in, so both are named. -LOG differs in three letters but only by their case, and paht
    // and poinst only by two letters changing places. xyz is too far from everything, and an empty
    // key is near to nothing.
    for (const Case& c : std::vector<Case>{{"profil2", "did you mean profile or profile2?"},
                                           {"profle", "did you mean profile?"},
                                           {"-LOG", "did you mean -log?"},
                                           {"-lg", "did you mean -log?"},
                                           {"paht", "did you mean path?"},
                                           {"poinst", "did you mean points?"},
                                           {"xyz", ""},
                                           {"", ""}})
        EXPECT_EQ(math::DidYouMean(c.key, names), c.said) << c.key;
    // With no names to choose from there is nothing to suggest, however good the key.
    EXPECT_TRUE(math::NearestNames("profil2", {}).empty());
}

}  // namespace
