// The reader tables as the generator reads them: the stored tables pass every check, and each
// kind of damage is caught with a message that names the table and the index.
#include "reader_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using schemagen::ReaderTables;

// A file that cannot be opened gives an empty string and no error here, so such a failure shows
// only through what the parser or the validation makes of empty text.
std::string slurp(const std::string& name) {
    std::ifstream in(std::string(READER_TABLES_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// check() parses the files in this order into one ReaderTables. The names double as keys: a Damage
// picks its file by one of these strings, and a name not in the list would leave every text
// unedited.
const char* kFiles[] = {"propnames.txt", "factories.tab", "compose.tab", "thunks.tab", "entries.tab"};

// Parses and validates the stored tables, with `edit` applied to the text of one file.
std::vector<std::string> check(const std::string& file = "",
                               const std::function<std::string(std::string)>& edit = nullptr) {
    ReaderTables t;
    std::vector<std::string> errors;
    for (const char* f : kFiles) {
        std::string text = slurp(f);
        // The comparison is by content, since one side is a std::string. The default file name ""
        // equals none of the five, and a std::function made from nullptr tests as false, so
        // check() without arguments edits nothing.
        if (file == f && edit) text = edit(text);
        std::istringstream in(text);
        schemagen::parseReaderTableStream(in, f, t, errors);
    }
    // Validation runs only when all five files parsed without a message. A damage that already
    // fails in parsing therefore reports parse errors alone, and one meant for the cross-checks
    // must still leave every file readable.
    if (errors.empty()) schemagen::validateReaderTables(t, errors);
    return errors;
}

std::string joined(const std::vector<std::string>& e) {
    std::string s;
    for (const auto& x : e) s += x + "\n";
    return s;
}

// Replaces the first occurrence of `from`.
std::string replaceText(std::string text, const std::string& from, const std::string& to) {
    // Text that is not found comes back unchanged. A damage case whose row has since changed in
    // the stored file then yields no error at all, and fails for want of its expected message.
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Replaces the whole line `from` (written as it stands in the file) with `to`.
std::string replaceLine(std::string text, const std::string& from, const std::string& to) {
    // The newlines on both sides make this a whole-line match: "27 | obj | -" is not found inside
    // "127 | obj | -". A file's first line has no newline before it and cannot be matched.
    const size_t at = text.find("\n" + from + "\n");
    if (at == std::string::npos) return text;
    // Starting at at + 1 keeps both newlines, so replacing with "" leaves a blank line where the
    // row was.
    return text.replace(at + 1, from.size(), to);
}

TEST(ReaderTables, TheStoredTablesPass) { EXPECT_EQ(joined(check()), ""); }

struct Damage {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* file;
    std::function<std::string(std::string)> edit;
    const char* expected;  // a part of the message
};

class DamagedTables : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedTables, AreRefusedNamingWhatIsWrong) {
    const std::string errors = joined(check(GetParam().file, GetParam().edit));
    // Only a part of the joined messages has to match, because one damage may set off further
    // messages.
    EXPECT_NE(errors.find(GetParam().expected), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTables,
    ::testing::Values(
        Damage{"FactoryMissing", "factories.tab",
               [](std::string t) { return replaceLine(t, "2191 | value | QvDbHandle", ""); },
               "index 2191: has no reader factory"},
        Damage{"FactoryOutOfOrder", "factories.tab",
               [](std::string t) { return replaceLine(t, "27 | obj | -", "") + "27 | obj | -\n"; },
               "index 27 not ascending"},
        Damage{"KindDisagrees", "entries.tab",
               [](std::string t) { return replaceText(t, "\n2191 | value | QvDbHandle", "\n2191 | map | QvDbHandle"); },
               "index 2191: a map row wraps as t271"},
        Damage{"TypeDisagrees", "entries.tab",
               [](std::string t) {
                   // Only entries.tab is changed, so the factory table still says QvGePoint3d and
                   // the two disagree. The leading newline ties 4004 to the start of a row.
                   return replaceText(t, "\n4004 | value | QvGePoint3d", "\n4004 | value | QvGePoint2d");
               },
               "index 4004: type QvGePoint2d differs from the factory table's QvGePoint3d"},
        Damage{"UnknownThunk", "compose.tab",
               [](std::string t) {
                   return replaceLine(t, "602 | QvBmRbsCurve | RbsCurveComposeThunk,ElementComposeThunk",
                                      "602 | QvBmRbsCurve | CurveComposeThunk,ElementComposeThunk");
               },
               "index 602: unknown thunk CurveComposeThunk"},
        Damage{"ElementBeforeSpecialised", "compose.tab",
               [](std::string t) {
                   // The same two names in the opposite order: both thunks are known, so only
                   // their order can be refused.
                   return replaceLine(t, "602 | QvBmRbsCurve | RbsCurveComposeThunk,ElementComposeThunk",
                                      "602 | QvBmRbsCurve | ElementComposeThunk,RbsCurveComposeThunk");
               },
               "index 602: callbacks are"},
        Damage{"CallbackMissing", "compose.tab",
               [](std::string t) { return replaceLine(t, "104 | QvBmAbsCurveType | ElementComposeThunk", ""); },
               "847 indices, 848 expected"},
        Damage{"NameTwice", "propnames.txt", [](std::string t) { return t + "ElementTable\n"; },
               "ElementTable given twice"},
        Damage{"BadRule", "entries.tab",
               [](std::string t) { return replaceText(t, "blob:QvGePoint3d:24", "blob:QvGePoint3d:x"); },
               "index 4004: bad blob rule"},
        Damage{"BodyForPlatformReader", "entries.tab",
               [](std::string t) {
                   return replaceText(t, "sdk:IdentifierSource201120230Reader | -",
                                      "sdk:IdentifierSource201120230Reader | 0-1");
               },
               "index 2191: body 0-1 does not fit"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST(ResultRules, NestedFormsParse) {
    schemagen::ResultRule r;
    std::string why;
    ASSERT_TRUE(schemagen::parseResultRule("[int32,t271[[id,[var]]]]", r, why)) << why;
    // Asserted, not expected, because the lines below index kids. The outer brackets hold two
    // parts, int32 and the t271 form; the map's own second kid is [var], a One.
    ASSERT_EQ(r.kind, schemagen::ResultRule::Pair);
    EXPECT_EQ(r.kids[1].kind, schemagen::ResultRule::Map);
    EXPECT_EQ(r.kids[1].kids[1].kind, schemagen::ResultRule::One);
    EXPECT_FALSE(schemagen::parseResultRule("t270[obj]", r, why));
    EXPECT_FALSE(schemagen::parseResultRule("[obj,obj,obj]", r, why));
    // The structs come out in the order written, nested ones included: QvBmAUID with 4, then
    // QvBmTagEnd with 8 from inside the map.
    EXPECT_EQ(schemagen::blobStructs("[blob:QvBmAUID:4,t271[[blob:QvBmTagEnd:8,obj]]]"),
              (std::vector<std::pair<std::string, int>>{{"QvBmAUID", 4}, {"QvBmTagEnd", 8}}));
}

}  // namespace
