// The one reader of the schema's table files, driven by column definitions, and the two data
// files it reads besides the tables of the sides: what each side is (side.tab) and the platform's
// catalogue of primitive writers and readers, named readers and value converters (catalogue.tab).
#pragma once

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace schemagen {

// ---- the table reader -------------------------------------------------------------------------

// Lexical rules common to every table: one record per line; a line whose first non-blank
// character is '#' is a comment; blank lines are ignored; fields are separated by '|' and the
// blanks around a field are not significant.
struct TableRow {
    std::vector<std::string> cols;
    int line = 0;
};

struct TableDef {
    // The column names in order. None: a list, the whole line is the one value.
    std::vector<std::string> columns;
    // Trailing columns a row may leave out.
    size_t optional = 0;
    // No value is empty: "-" stands for none.
    bool dashForNone = false;
    // A comment line ending in "(N)" heads a section of N rows (up to the next such head).
    bool sections = false;
};

// Reads the rows of one table; each fault is reported as "file:line: text".
bool readTable(std::istream& in, const std::string& file, const TableDef& table, std::vector<TableRow>& rows,
               std::vector<std::string>& errors);

// ---- what a side is ---------------------------------------------------------------------------

enum class Direction { Write, Read };

// schema/<side>/side.tab: `key | value` rows.
struct SideDef {
    bool present = false;
    std::string file;
    std::map<std::string, std::string> values;

    Direction direction() const { return get("direction") == "read" ? Direction::Read : Direction::Write; }
    // The value of a key; empty when the file does not give it.
    std::string get(const std::string& key) const;
    // A stated number; -1 when the file does not give it.
    int number(const std::string& key) const;
};

bool parseSideDef(std::istream& in, const std::string& file, SideDef& def, std::vector<std::string>& errors);

// ---- the platform's catalogue -----------------------------------------------------------------

// schema/catalogue.tab: `name | kind | value type | fewest bytes` rows.
struct Catalogue {
    struct Entry {
        std::string name;
        std::string kind;       // writer, reader, named reader, converter, platform type, element id,
                                // number id, accessor, geometry
        std::string valueType;  // "enum" for a writer or reader that takes every enumeration
        int fewestBytes = 0;    // 0 where the catalogue says "-"
    };
    bool present = false;
    std::vector<Entry> entries;

    // The entries of a name and kind (a writer may take several types).
    std::vector<const Entry*> find(const std::string& name, const std::string& kind) const;
    bool has(const std::string& name, const std::string& kind) const { return !find(name, kind).empty(); }
    // The first value type of a name and kind; empty when there is none.
    std::string valueType(const std::string& name, const std::string& kind) const;
    // True when the writer or reader `name` of that kind takes values of type t.
    bool accepts(const std::string& name, const std::string& kind, const std::string& t) const;
    int fewestBytes(const std::string& name) const;
    // The width of the number or GUID a variant accessor gives (getUInt32: 4); 0 for a name the
    // catalogue holds no accessor row of.
    int accessorWidth(const std::string& name) const;
    // The geometry row of a type (its doubles: fewestBytes / 8; valueType: "double", or the
    // geometry type of an extents' corners); null for a type that is no geometry value.
    const Entry* geometry(const std::string& type) const;
};

bool parseCatalogue(std::istream& in, const std::string& file, Catalogue& catalogue, std::vector<std::string>& errors);

// The catalogue and the side definitions of the project's schema folder, for callers that parse
// schema text without naming those files (the generator's tests); a file named on the command
// line takes their place.
const Catalogue& defaultCatalogue();
const SideDef& defaultSideDef(const std::string& side);

}  // namespace schemagen
