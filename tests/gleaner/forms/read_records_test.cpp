// The read records of chunks 2 to 4 against the class tables, written out by hand here for classes
// whose records are easy to get wrong (class heads, base parts, presets, destinations), and the
// notation these records need: setter conversions, type-271 storage maps and named readers that
// share a class index.
#include "backends.h"
#include "schemagen/schema_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace schemagen;
using namespace schemagen::testing;

namespace {

// The 2022 read records of the project, loaded once.
const Model& project() {
    // A function-local static, so the files are read on the first call and each later call returns
    // the same model. A parse or validation error is reported in whichever test calls first; the
    // check is an EXPECT, so the model is still returned and later tests run on it without a
    // second report.
    static Model model = [] {
        Model m;
        std::vector<std::string> errors;
        std::vector<std::string> files;
        // The directory iterator gives files in no specified order, so the paths are collected
        // here and sorted before parsing. That keeps the order of the parse, and of the messages
        // in a failure, the same on every machine.
        for (const auto& e : std::filesystem::directory_iterator(MEPB_READ2022_SCHEMA_DIR))
            if (e.path().extension() == ".schema") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) parseFile(f, m, errors);
        // Validation looks at the whole model, so it waits until the last file is parsed, and it
        // is skipped after a parse error because its messages would then be about an incomplete
        // model.
        if (errors.empty()) validate(m, errors);
        EXPECT_TRUE(errors.empty()) << joined(errors);
        return m;
    }();
    return model;
}

// Emits the whole side once, groups its lines by the class index they start with and joins the
// groups in the order asked for. The result therefore follows the argument list and not the order
// of the listing.
std::string listingOf(std::initializer_list<int> indices) {
    std::ostringstream all;
    emitList(project().sides.at("read2022"), all);
    std::istringstream in(all.str());
    std::map<int, std::string> byIndex;
    // stoi stops at the tab behind the index, so "178\tAreaPlan..." goes to group 178. Lines of
    // one class keep the order in which they were emitted. A line that does not start with a
    // number would throw and end the test.
    for (std::string line; std::getline(in, line);) byIndex[std::stoi(line)] += line + "\n";
    std::string out;
    // A class with no lines gives an empty string here, so it shows up as missing text in the
    // comparison instead of as an exception.
    for (int i : indices) out += byIndex[i];
    return out;
}

TEST(ReadRecords, RecordsOfSelectedClassesMatchTheirTables) {
    // 375 and 499 stand last in the call and so last in the expected text, although their indices
    // are lower than 747. The base line of a class comes before its numbered members, and the
    // members keep their numbers: 178 gives one base line and nine members. The comparison is on
    // the exact text, tabs included.
    EXPECT_EQ(listingOf({27, 178, 341, 390, 412, 559, 747, 375, 499}),
              "27\tAppInfo\t1\t\"Database\"\tstatic\n"
              "178\tAreaPlanTopologiesInterface\tbase\t-\t#37\n"
              "178\tAreaPlanTopologiesInterface\t1\tPhaseId\tElementId201120230Reader\n"
              "178\tAreaPlanTopologiesInterface\t2\tOptionId\tElementId201120230Reader\n"
              "178\tAreaPlanTopologiesInterface\t3\tZoneSchemeId\tElementId201120230Reader\n"
              "178\tAreaPlanTopologiesInterface\t4\t\"Set\"\thandle\n"
              "178\tAreaPlanTopologiesInterface\t5\tLevelsWithInvalidRooms\tcount[ElementId201120230Reader]\n"
              "178\tAreaPlanTopologiesInterface\t6\tOtherOptionsEquivalents\tcount[ElementId201120230Reader]\n"
              "178\tAreaPlanTopologiesInterface\t7\tCircsForAreaRefinement\tcount[#c5951]\n"
              "178\tAreaPlanTopologiesInterface\t8\tVaryInOption\tcount[#c6671]\n"
              "178\tAreaPlanTopologiesInterface\t9\t~m_invalidRoomsIds=t271\tcount[#c5050]\n"
              "341\tAppearanceAsset\t1\tTransparency\tas:floatReader\n"
              "341\tAppearanceAsset\t2\tColor\tcolour:QvUInt32Reader\n"
              "341\tAppearanceAsset\t3\tName\tQvStringReader\n"
              "341\tAppearanceAsset\t4\tAsset\t#c5516\n"
              "390\tAreaReinforcementAssemblyComponentDescriptor\t1\t\"GeometryData\"\thandle\n"
              "390\tAreaReinforcementAssemblyComponentDescriptor\t2\tLayers\tfix4[#392]\n"
              "390\tAreaReinforcementAssemblyComponentDescriptor\t3\tMarginBottom\tdoubleReader\n"
              "390\tAreaReinforcementAssemblyComponentDescriptor\t4\tMarginTop\tdoubleReader\n"
              "390\tAreaReinforcementAssemblyComponentDescriptor\t5\tSpanDir\tXYZ201120231Reader\n"
              "390\tAreaReinforcementAssemblyComponentDescriptor\t6\tRuleType\tQvInt32Reader\n"
              "412\tAssemblyDescriptorRegistry\t1\t\"ATracker\"\tstatic\n"
              "412\tAssemblyDescriptorRegistry\t2\tTypeIdSetArr\tcount[ElementIdSetWrapperClass201120230Reader]\n"
              "412\tAssemblyDescriptorRegistry\t3\t\"Database\"\tresolve:ControlledConstDocAccess201120230Reader\n"
              "412\tAssemblyDescriptorRegistry\t4\tInitialized\tboolReader\n"
              "559\tBrowserFolderDefinition\t1\tNumCharsToUse\tQvInt32Reader\n"
              "559\tBrowserFolderDefinition\t2\tParamId\tElementId201120230Reader\n"
              "747\tConditionalFormatOptions\t1\t~m_strValue=var\tQvStringReader\n"
              "747\tConditionalFormatOptions\t2\t~m_dValue1=var\tdoubleReader\n"
              "747\tConditionalFormatOptions\t3\tValue2\tdoubleReader\n"
              "747\tConditionalFormatOptions\t4\tType\tQvInt32Reader\n"
              "747\tConditionalFormatOptions\t5\tCrBackgroundColor\tQvInt32Reader\n"
              "747\tConditionalFormatOptions\t6\tFieldId\tas:ScheduleFieldId201320230Reader\n"
              "375\tArcWallRectOpeningGStep\tbase\t-\t#c6757\n"
              "375\tArcWallRectOpeningGStep\t0\t-\t-\n"
              "499\tBaseRefCurveData\tbase\t-\t#c5331\n"
              "499\tBaseRefCurveData\t1\tEndParamOffsets\tfix2[doubleReader]\n"
              "499\tBaseRefCurveData\t2\tEndRefs\tfix2[#140]\n");
}

// Class heads: the chunk, the completion notice (exactly the classes with compose-for-load
// callbacks) and the unused-storage key.
TEST(ReadRecords, ClassHeadsCarryChunkNoticeAndStorage) {
    // One expected class head per row. The storage column is left blank for a class that has no
    // storage attribute.
    struct Case {
        int index;
        const char* chunk;
        bool compose;
        const char* storage;
    } cases[] = {
        {27, "2", false, ""},  {178, "2", true, "166"}, {332, "2", true, ""},     {357, "2", true, ""},
        {395, "2", false, ""}, {89, "3", false, ""},    {526, "3", true, ""},     {559, "3", false, ""},
        {566, "4", true, ""},  {640, "4", true, ""},    {747, "4", false, "735"}, {755, "4", true, ""},
    };
    const Side& side = project().sides.at("read2022");
    for (const Case& c : cases) {
        const Record* r = side.find(c.index);
        // An ASSERT, because the next lines dereference the record. It ends the whole test, so the
        // rows after a missing class are not checked in that run.
        ASSERT_TRUE(r && r->transcribed()) << c.index;
        EXPECT_EQ(r->chunk, c.chunk) << c.index;
        // Only the presence of the attribute counts here; its value is not looked at.
        EXPECT_EQ(r->attrs.count("compose") == 1, c.compose) << c.index;
        // The count guards the at() call, which throws for a key that is absent. A record without
        // the attribute is compared as blank text.
        EXPECT_EQ(r->attrs.count("storage") ? r->attrs.at("storage") : "", c.storage) << c.index;
    }
    // The value class reads by value.
    EXPECT_EQ(side.find(559)->kind, "val");
}

// The rows of a reader table: the first column's index, and the column asked for.
std::map<int, std::string> tableColumn(const char* file, size_t column) {
    // Splits each row at the bars, trims the cells and keys the wanted one by the number in the
    // first cell. If two rows have the same index, the later one wins. A file that cannot be
    // opened gives an empty map, which the callers see as a difference between the sets.
    std::map<int, std::string> out;
    std::ifstream in(std::string(MEPB_READ2022_SCHEMA_DIR) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '|');) {
            // Trims spaces but not tabs. For a cell of nothing but spaces the first search gives
            // npos and the whole cell is erased; the second search then gives npos too, npos + 1
            // wraps to 0, and erasing from 0 on the empty string is valid.
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        // Short rows are left out instead of being stored blank. This includes a row that ends in
        // a bar right after the cell before the wanted one, since getline yields no cell for the
        // nothing behind the last bar.
        if (cells.size() > column) out[std::stoi(cells[0])] = cells[column];
    }
    return out;
}

// The records of chunks 2 to 4 are exactly the classes whose entry functions call a read body of
// those chunks, and they give the completion notice exactly where a compose callback is registered.
TEST(ReadRecords, RecordsAgreeWithTheEntryAndComposeTables) {
    // Indices whose fifth cell (column 4, counted from 0) reads "2-4".
    std::set<int> entries;
    for (const auto& [index, body] : tableColumn("entries.tab", 4))
        if (body == "2-4") entries.insert(index);
    // The later check uses just the keys of this map. The text of column 2 does not matter, but
    // the row must reach that column to be counted.
    std::map<int, std::string> composed = tableColumn("compose.tab", 2);
    std::set<int> records;
    for (const Record& r : project().sides.at("read2022").records) {
        // Records that are not transcribed, or that belong to another chunk, take no part in
        // either check.
        if (!r.transcribed() || (r.chunk != "2" && r.chunk != "3" && r.chunk != "4")) continue;
        records.insert(r.index);
        EXPECT_EQ(r.attrs.count("compose") == 1, composed.count(r.index) == 1) << "class " << r.index;
    }
    // Comparing whole sets catches both directions: an entry without a record and a record without
    // an entry.
    EXPECT_EQ(records, entries);
}

// ---- The notation the records need ---------------------------------------------------------

const char* const kBase = R"(side read2022
chunk 2
N 6137 ElementId201120230Reader <QvBmObjectId> common
N 5717 ScheduleFieldId201320230Reader <QvBmScheduleFieldId> common
X 5050 <std::pair<QvBmObjectId, std::set<QvBmObjectId>>> common
)";

// The readers that the as: conversions name are declared in kBase, so this text works only when
// appended to it. The map member matches because reader 5050 yields a pair of the map's key and
// value types. The two readers of index 6630 may share it because they read different types, a
// point and a vector.
TEST(ReadNotation, AcceptsTheConversionsASetterMakes) {
    Loaded l = load(std::string(kBase) + R"(C 1 A obj storage=9
  .T <double> as:floatReader
  .C <QvBmCategoryId> as:ElementId201120230Reader
  .F <int32> as:ScheduleFieldId201320230Reader
  ~m_map=t271 <std::map<QvBmObjectId, std::set<QvBmObjectId>>> count[#c5050]
N 6630 XYZ201120230Reader <QvGePoint3d> common
N 6630 XYZ201120231Reader <QvGeVector3d> common
)");
    EXPECT_TRUE(l.ok) << joined(l.errors);
}

// Each row adds one faulty piece to the base text and names a part of the message it must cause.
// An as: conversion is refused when it would narrow (double to float), when the reader already
// yields the member's type, and when it wraps a count. The last row repeats index 6137 for the
// type it already reads, unlike the two readers of 6630 in the test above.
TEST(ReadNotation, RejectsConversionsAndMapsItDoesNotKnow) {
    struct Case {
        const char* extra;
        const char* expect;
    } cases[] = {
        {"C 1 A obj\n  .T <float> as:doubleReader\n", "no conversion from double to float"},
        {"C 1 A obj\n  .T <int32> as:floatReader\n", "no conversion from float to int32"},
        {"C 1 A obj\n  .C <QvBmObjectId> as:ElementId201120230Reader\n",
         "no conversion from QvBmObjectId to QvBmObjectId"},
        {"C 1 A obj\n  .C <int32> as:Missing201120230Reader\n", "unknown named reader Missing201120230Reader"},
        {"C 1 A obj\n  .C <double> as:count[doubleReader]\n", "as: takes a primitive or named reader"},
        {"C 1 A obj storage=9\n  ~m=t271 <QvArray<QvBmObjectId>> count[ElementId201120230Reader]\n",
         "t271 converts a map, not QvArray<QvBmObjectId>"},
        {"N 6137 ElementId201120231Reader <QvBmObjectId> common\n", "read the same type"},
    };
    for (const Case& c : cases) {
        Loaded l = load(std::string(kBase) + c.extra);
        EXPECT_FALSE(l.ok) << c.extra;
        // Looks for the expected part in all messages joined together, so further errors beside it
        // do not fail the case.
        EXPECT_NE(joined(l.errors).find(c.expect), std::string::npos) << c.extra << "\n" << joined(l.errors);
    }
}

}  // namespace
