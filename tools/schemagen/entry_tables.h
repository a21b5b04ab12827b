// The writer entry tables, the converter lists and the property-name list of a write side, as
// the table reader reads them from the `.tab` and `.txt` files beside the schema records.
#pragma once

#include "tables.h"
#include "text.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace schemagen {

struct Model;

// One row of entries/*.tab: how the variant of class `index` becomes the value its writer takes.
struct EntryRow {
    int index = -1;
    std::string kind;        // object, pair-converter, ...
    std::string type;        // value type, spelled out in full
    std::string conversion;  // conversion rule
    std::string writer;      // own, own-direct or a named writer
    std::string file;        // table file name ("entries/<name>")
    int line = 0;
    bool ownWriter() const { return writer == "own" || writer == "own-direct"; }
};

// One row of converters/*.tab, its fields trimmed.
struct ConverterRow {
    std::vector<std::string> cols;
    std::string file;
    int line = 0;
};

struct EntryTables {
    std::vector<std::string> propertyNames;
    std::string propertyFile;
    std::vector<EntryRow> entries;        // file order
    std::vector<std::string> entryFiles;  // table files in the order given
    // Converter lists by file stem: smart-ptr (all five lists), pairs, arrays, element-loops,
    // maps, blobs.
    std::map<std::string, std::vector<ConverterRow>> converters;
    bool present() const { return !entries.empty() || !propertyNames.empty(); }
};

// A path the write side's table parser reads (property-names.txt, entries/*.tab,
// converters/*.tab) or a side definition (side.tab).
bool isTableFile(const std::string& path);
bool parseTableFile(const std::string& path, Model& model, std::vector<std::string>& errors);

// Checks the tables against the totals and each other, gives every entry index that has no record
// yet a record of the class it names (head X: its writer raises QvError naming the class), and
// checks the rows against the records. Runs after parsing and before validate().
bool completeFromTables(Model& model, std::vector<std::string>& errors);
bool validateTables(const Model& model, std::vector<std::string>& errors);

// The record file that holds the records made for the entries of table file `tableFile`.
std::string pendingFileFor(const std::string& tableFile);

}  // namespace schemagen
