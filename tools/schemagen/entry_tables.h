// The writer entry tables, the converter lists and the property-name list of a write side, as
// the parser reads them from the `.tab` and `.txt` files beside the schema records.
#pragma once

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
    std::string type;        // value type as the table writes it
    std::string conversion;  // conversion rule
    std::string writer;      // own, own-direct or a named writer
    std::string file;        // table file name
    int line = 0;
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
    std::vector<EntryRow> entries;    // file order
    std::vector<std::string> entryFiles;  // table files in the order given
    // Converter lists by file stem: smart-ptr (all five lists), pairs, arrays, element-loops,
    // maps, blobs.
    std::map<std::string, std::vector<ConverterRow>> converters;
    bool present() const { return !entries.empty() || !propertyNames.empty(); }
};

// A path the table parser reads (property-names.txt, entries/*.tab, converters/*.tab).
bool isTableFile(const std::string& path);
bool parseTableFile(const std::string& path, Model& model, std::vector<std::string>& errors);

// Checks the tables against the totals and each other, gives every entry index that has no record
// yet a record of the class it names (head X: its writer raises QvError naming the class), and
// checks the rows against the records. Runs after parsing and before validate().
bool completeFromTables(Model& model, std::vector<std::string>& errors);
bool validateTables(const Model& model, std::vector<std::string>& errors);

// The record file that holds the records made for the entries of table file `tableFile`: one per
// slice of kRowsPerSlice data rows, so that each makes one source of the class-writer backend.
inline constexpr size_t kRowsPerSlice = 250;
std::string pendingFileFor(const std::string& tableFile, size_t row);

// The object model and class-writer backends write one source per record file; the record files
// of the entry tables may hold no record. Writes an empty source for each such file (file names
// <dir>/<prefix><side>_entries-<table>-<slice><suffix>.cpp).
// With partSize > 0 a slice makes one source per partSize rows (<slice>_<part>.cpp), as the
// class-writer backend splits a record file.
// Sources the backend did not write in this run (`written`) are emptied, so that no stale body
// of an earlier run stays.
void ensurePendingOutputs(const Model& model, const std::string& prefix, const std::string& dir, size_t partSize,
                          const std::vector<std::string>& written);

// Type helpers of the entry backends: the identity of a type (32-bit `long int` as int32,
// allocator and comparator arguments dropped) and its C++ spelling.
std::string canonType(const std::string& t);
std::string cppValueType(const std::string& t);

}  // namespace schemagen
