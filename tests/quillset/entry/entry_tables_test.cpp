// The checks schemagen makes on the writer entry tables before it generates anything: the
// committed tables pass, and each kind of fault in them is reported naming the row.
#include "entry_tables.h"
#include "model.h"
#include "rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace schemagen;

namespace {

// The committed write2023 schema and tables, parsed once; each test takes a copy.
Model parseCommitted() {
    Model model;
    std::vector<std::string> errors;
    const std::filesystem::path dir = std::filesystem::path(QS_SCHEMA_DIR) / "write2023";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path().string());
    // Directory iteration comes in no set order; sorting makes the parse order, and so which error
    // comes first, the same on every run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        // Table files are tried first, then names ending in .schema; any other file is passed
        // over. The length test keeps f.size() - 7 from wrapping below zero.
        if (isTableFile(f)) parseTableFile(f, model, errors);
        else if (f.size() > 7 && f.compare(f.size() - 7, 7, ".schema") == 0) parseFile(f, model, errors);
    }
    // EXPECT rather than ASSERT, since ASSERT returns nothing and this function returns a Model.
    // errors.front() is evaluated only when the expectation fails, and then there is an error to
    // show.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return model;
}
Model load() {
    // The static is const and handed out by value, so a test may spoil its model without the next
    // test or case seeing the damage.
    static const Model committed = parseCommitted();
    return committed;
}

// Each stage runs only if the one before returned true, so the errors come from the stages
// reached. The caller's model is passed through by reference, and tests read it afterwards in the
// state the stages leave it.
std::vector<std::string> check(Model& model) {
    std::vector<std::string> errors;
    if (completeFromTables(model, errors) && validate(model, errors)) validateTables(model, errors);
    return errors;
}

// One error containing the text is enough: a single fault may set off further errors, and their
// order does not matter.
bool mentions(const std::vector<std::string>& errors, const std::string& text) {
    for (const auto& e : errors)
        if (e.find(text) != std::string::npos) return true;
    return false;
}

TEST(EntryTables, TheCommittedTablesPassAndEveryEntryIndexGetsAWriter) {
    Model model = load();
    const auto errors = check(model);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    const Side& side = model.sides.at("write2023");
    for (const EntryRow& e : side.tables.entries) {
        // "own" and "own-direct" entries are looked up by their index; any other value is itself
        // the name of a writer and is looked up by that name.
        if (e.writer == "own" || e.writer == "own-direct") EXPECT_NE(side.find(e.index), nullptr) << e.index;
        else EXPECT_NE(side.named(e.writer), nullptr) << e.index;
    }
}

TEST(EntryTables, FaultsAreReportedNamingTheRow) {
    struct Case {
        const char* what;
        std::function<void(EntryTables&)> spoil;
        const char* reported;
    };
    // The registered set runs from 12 to 4429 without 1245: 4418 - 1 = 4417 indexes. So 1245 and
    // 4430 both fall outside it, and erasing one entry breaks the count of 4417.
    const std::vector<Case> cases = {
        {"an index given twice", [](EntryTables& t) { t.entries.push_back(t.entries.front()); }, "given again"},
        {"the gap index", [](EntryTables& t) { t.entries.back().index = 1245; }, "outside the registered set"},
        {"an index past the range", [](EntryTables& t) { t.entries.back().index = 4430; },
         "outside the registered set"},
        {"a missing index", [](EntryTables& t) { t.entries.erase(t.entries.begin()); }, "not 4417"},
        {"a kind that the conversion contradicts",
         [](EntryTables& t) {
             for (auto& e : t.entries)
                 if (e.kind == "object") {
                     // Only the first object entry is changed; one contradiction is enough for the
                     // report.
                     e.kind = "accessor";
                     break;
                 }
         },
         "but the conversion is object"},
        {"an unknown rule", [](EntryTables& t) { t.entries.front().conversion = "getFloat"; }, "unknown rule"},
        {"a named writer of another class",
         [](EntryTables& t) {
             for (auto& e : t.entries)
                 if (e.index == 21) e.writer = "ElementId0Writer";
         },
         "belongs to class 20"},
        {"a pair converter missing from its list",
         [](EntryTables& t) {
             // The erase needs a non-empty list, so this case relies on the committed tables
             // listing at least one pair converter.
             auto& pairs = t.converters["pairs"];
             pairs.erase(pairs.begin());
         },
         "is called by an entry but not listed"},
        {"property names out of order", [](EntryTables& t) { std::swap(t.propertyNames[0], t.propertyNames[1]); },
         "out of order"},
        {"a property name missing", [](EntryTables& t) { t.propertyNames.pop_back(); }, "not 934"},
    };
    for (const Case& c : cases) {
        Model model = load();
        c.spoil(model.sides.at("write2023").tables);
        const auto errors = check(model);
        // Unlike in parseCommitted, the expectation can fail with no error at all, when the fault
        // goes unnoticed, so front() is guarded.
        EXPECT_TRUE(mentions(errors, c.reported)) << c.what << ": " << (errors.empty() ? "no error" : errors.front());
    }
}

// A class the entry tables register and no record describes is stood for by a stub; the
// transcription is complete, so none is left.
TEST(EntryTables, EveryEntryIndexHasARecordOfItsOwn) {
    Model model = load();
    ASSERT_TRUE(check(model).empty());
    const Side& side = model.sides.at("write2023");
    // The expectations in the loop fix the form of a stub, should one turn up; the count after it
    // demands that there be none.
    size_t stubs = 0;
    for (const Record& r : side.records)
        if (r.chunk == "entries") {
            ++stubs;
            EXPECT_EQ(r.head, 'X') << r.index;
            // rfind from position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(r.file.rfind("entries-", 0), 0u) << r.file;
            if (r.kind == "val") {
                EXPECT_GT(r.size, 0) << r.index << ": a blob value carries its byte count";
            }
        }
    EXPECT_EQ(stubs, 0u);
}

TEST(Rules, ExpressionsOfTheInlineRules) {
    struct Case {
        const char* rule;
        const char* type;
        const char* expr;
    };
    // The rule gives the conversion and the declared type the template arguments, with long int
    // spelled int32_t. In nested pairs the lambda parameter is numbered by depth, e0 outside and
    // e1 inside, so the inner one does not hide the outer.
    const Case cases[] = {
        {"getDbStubPtr", "QvBmObjectId", "fromAccessor<QvBmObjectId>(v.getDbStubPtr())"},
        {"blob(48)", "QvGeExtents3d", "inlineBlob<QvGeExtents3d, 48>(v)"},
        {"weakPointer", "QvBmDatabase*", "weakPointer<QvBmDatabase>(v)"},
        {"variantToMap<long int, QvBmObjectId>", "std::map<long int, QvBmObjectId>",
         "variantToMap<int32_t, QvBmObjectId>(v)"},
        {"pair(getInt32, pair(getDbStubPtr, getInt32))", "std::pair<long int, std::pair<QvBmObjectId, long int>>",
         "inlinePair<int32_t, std::pair<QvBmObjectId, int32_t>>(v, [](const QvLmVariant& e0) { return "
         "fromAccessor<int32_t>(e0.getInt32()); }, [](const QvLmVariant& e0) { return inlinePair<QvBmObjectId, "
         "int32_t>(e0, [](const QvLmVariant& e1) { return fromAccessor<QvBmObjectId>(e1.getDbStubPtr()); }, [](const "
         "QvLmVariant& e1) { return fromAccessor<int32_t>(e1.getInt32()); }); })"},
    };
    for (const Case& c : cases) {
        Rule r;
        std::string error;
        ASSERT_TRUE(parseRule(c.rule, r, error)) << c.rule << ": " << error;
        EXPECT_EQ(ruleExpr(r, c.type, "v"), c.expr) << c.rule;
    }
    Rule r;
    std::string error;
    // A pair takes two rules and a blob a number of bytes; anything else must fail to parse.
    EXPECT_FALSE(parseRule("pair(getInt32)", r, error));
    EXPECT_FALSE(parseRule("blob(x)", r, error));
}

TEST(Rules, CanonicalTypesIgnoreAllocatorsAndSpellLongAsInt32) {
    EXPECT_EQ(canonType("QvArray<QvBmObjectId, QvMemoryAllocator<QvBmObjectId>>"), "QvArray<QvBmObjectId>");
    EXPECT_EQ(canonType("std::map<long int, unsigned long int>"), "std::map<int32, uint32>");
    EXPECT_EQ(cppValueType("std::pair<long int,int32>"), "std::pair<int32_t, int32_t>");
}

// A converter list whose section holds another number of rows than its head states is refused,
// naming the head's line.
TEST(EntryTables, AConverterSectionMustHoldTheRowsItStates) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "mepb-converter-count" / "write2023" / "converters";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* text;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"# two (2)\nQvBmA | Lux_Main | 12\nQvBmB | Lux_Main | 13\n", nullptr},
        {"# two (2)\nQvBmA | Lux_Main | 12\n", "smart-ptr-A-C.tab:1: the section states 2 rows and holds 1"},
        {"# one (1)\nQvBmA | Lux_Main | 12\n# none (0)\nQvBmB | Lux_Main | 13\n",
         "smart-ptr-A-C.tab:3: the section states 0 rows and holds 1"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file. The stream is a temporary that closes at the end of
        // its statement, so the text is written out before the parser opens the file.
        const auto file = dir / "smart-ptr-A-C.tab";
        { std::ofstream(file) << c.text; }
        Model model;
        std::vector<std::string> errors;
        parseTableFile(file.string(), model, errors);
        if (!c.error) EXPECT_TRUE(errors.empty()) << c.text;
        else EXPECT_TRUE(mentions(errors, c.error)) << c.text << (errors.empty() ? "" : errors.front());
    }
    // Two steps up from converters is mepb-converter-count, the directory made for this test; a
    // third would be the system's temporary directory itself.
    std::filesystem::remove_all(dir.parent_path().parent_path());
}

}  // namespace
