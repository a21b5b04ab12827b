// The table reader, the side definitions and the platform's catalogue.
#include "tables.h"

#include "rules.h"
#include "text.h"

#include <fstream>
#include <istream>
#include <mutex>
#include <stdexcept>

#ifndef SCHEMAGEN_SCHEMA_DIR
#define SCHEMAGEN_SCHEMA_DIR "schema"
#endif

namespace schemagen {

namespace {

// A section head: "# ... (N)".
bool sectionHead(const std::string& l, int& n) {
    if (l.size() < 4 || l[0] != '#' || l.back() != ')') return false;
    const auto open = l.rfind('(');
    return open != std::string::npos && toInt(l.substr(open + 1, l.size() - open - 2), n);
}

std::string columnCount(const TableDef& table) {
    const size_t most = table.columns.size(), least = most - table.optional;
    return least == most ? std::to_string(most) : std::to_string(least) + " to " + std::to_string(most);
}

}  // namespace

bool readTable(std::istream& in, const std::string& file, const TableDef& table, std::vector<TableRow>& rows,
               std::vector<std::string>& errors) {
    const size_t before = errors.size();
    int lineNo = 0, sectionLine = 0, sectionStated = -1, sectionRows = 0;
    auto closeSection = [&] {
        if (sectionStated >= 0 && sectionRows != sectionStated)
            errors.push_back(loc(file, sectionLine) + "the section states " + std::to_string(sectionStated) +
                             " rows and holds " + std::to_string(sectionRows));
        sectionStated = -1;
        sectionRows = 0;
    };
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        const std::string l = trim(raw);
        int stated = 0;
        if (table.sections && sectionHead(l, stated)) {
            closeSection();
            sectionLine = lineNo;
            sectionStated = stated;
            continue;
        }
        if (l.empty() || l[0] == '#') continue;
        ++sectionRows;
        TableRow row;
        row.line = lineNo;
        row.cols = table.columns.empty() ? std::vector<std::string>{l} : split(l, '|');
        if (!table.columns.empty() &&
            (row.cols.size() > table.columns.size() || row.cols.size() + table.optional < table.columns.size())) {
            errors.push_back(loc(file, lineNo) + "expected " + columnCount(table) + " columns, found " +
                             std::to_string(row.cols.size()));
            continue;
        }
        bool empty = false;
        for (const auto& c : row.cols) empty = empty || c.empty();
        if (table.dashForNone && empty) {
            errors.push_back(loc(file, lineNo) + "empty column (write - for none)");
            continue;
        }
        rows.push_back(std::move(row));
    }
    closeSection();
    return errors.size() == before;
}

std::string SideDef::get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

int SideDef::number(const std::string& key) const {
    int n = -1;
    return toInt(get(key), n) ? n : -1;
}

bool parseSideDef(std::istream& in, const std::string& file, SideDef& def, std::vector<std::string>& errors) {
    std::vector<TableRow> rows;
    const bool ok = readTable(in, file, TableDef{{"key", "value"}, 0, true, false}, rows, errors);
    def.present = true;
    def.file = file;
    for (const auto& r : rows)
        if (!def.values.emplace(r.cols[0], r.cols[1]).second)
            errors.push_back(loc(file, r.line) + r.cols[0] + " given twice");
    const std::string d = def.get("direction");
    if (d != "write" && d != "read") errors.push_back(file + ": direction is write or read, not '" + d + "'");
    return ok && (d == "write" || d == "read");
}

std::vector<const Catalogue::Entry*> Catalogue::find(const std::string& name, const std::string& kind) const {
    std::vector<const Entry*> out;
    for (const Entry& e : entries)
        if (e.name == name && e.kind == kind) out.push_back(&e);
    return out;
}

std::string Catalogue::valueType(const std::string& name, const std::string& kind) const {
    for (const Entry& e : entries)
        if (e.name == name && e.kind == kind) return e.valueType;
    return std::string();
}

bool Catalogue::accepts(const std::string& name, const std::string& kind, const std::string& t) const {
    for (const Entry* e : find(name, kind))
        if (e->valueType == t || (e->valueType == "enum" && isEnumType(t))) return true;
    return false;
}

int Catalogue::fewestBytes(const std::string& name) const {
    for (const Entry& e : entries)
        if (e.name == name && e.fewestBytes > 0) return e.fewestBytes;
    return 0;
}

int Catalogue::accessorWidth(const std::string& name) const {
    const auto rows = find(name, "accessor");
    return rows.empty() ? 0 : rows.front()->fewestBytes;
}

const Catalogue::Entry* Catalogue::geometry(const std::string& type) const {
    const auto rows = find(type, "geometry");
    return rows.empty() ? nullptr : rows.front();
}

bool parseCatalogue(std::istream& in, const std::string& file, Catalogue& catalogue, std::vector<std::string>& errors) {
    static const std::set<std::string> kinds = {"writer",       "reader",        "named reader", "platform reader",
                                                "converter",    "platform type", "element id",   "number id",
                                                "common class", "accessor",      "geometry"};
    std::vector<TableRow> rows;
    const bool ok =
        readTable(in, file, TableDef{{"name", "kind", "value type", "fewest bytes"}, 0, true, false}, rows, errors);
    const size_t before = errors.size();
    catalogue.present = true;
    for (const auto& r : rows) {
        Catalogue::Entry e{r.cols[0], r.cols[1], r.cols[2] == "-" ? std::string() : normType(r.cols[2]), 0};
        if (!kinds.count(e.kind)) errors.push_back(loc(file, r.line) + "unknown kind " + e.kind);
        if (r.cols[3] != "-" && !toInt(r.cols[3], e.fewestBytes))
            errors.push_back(loc(file, r.line) + "fewest bytes is a number or -, not " + r.cols[3]);
        if (e.kind == "accessor") {
            Rule rule;
            std::string error;
            if (!parseRule(e.name, rule, error) || rule.kind != Rule::Accessor)
                errors.push_back(loc(file, r.line) + e.name + " is no accessor of the conversion rules");
            if (e.fewestBytes <= 0) errors.push_back(loc(file, r.line) + "accessor " + e.name + " needs its width");
        }
        if (e.kind == "geometry" && (e.fewestBytes <= 0 || e.fewestBytes % 8))
            errors.push_back(loc(file, r.line) + "geometry " + e.name + " needs its bytes, eight per double");
        catalogue.entries.push_back(e);
    }
    // The corners of extents: geometry values of half its bytes.
    for (const Catalogue::Entry& e : catalogue.entries) {
        if (e.kind != "geometry" || e.valueType == "double") continue;
        const Catalogue::Entry* corner = catalogue.geometry(e.valueType);
        if (!corner || corner->valueType != "double" || 2 * corner->fewestBytes != e.fewestBytes)
            errors.push_back(file + ": geometry " + e.name + ": its corners are no geometry value of half its bytes");
    }
    return ok && errors.size() == before;
}

namespace {

template <class T, class Parse>
T loadDefault(const std::string& path, Parse parse) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    T t;
    std::vector<std::string> errors;
    if (!parse(in, path, t, errors)) throw std::runtime_error(errors.empty() ? path : errors.front());
    return t;
}

}  // namespace

const Catalogue& defaultCatalogue() {
    static const Catalogue c =
        loadDefault<Catalogue>(std::string(SCHEMAGEN_SCHEMA_DIR) + "/catalogue.tab", parseCatalogue);
    return c;
}

const SideDef& defaultSideDef(const std::string& side) {
    static std::mutex lock;
    static std::map<std::string, SideDef> loaded;
    std::lock_guard<std::mutex> guard(lock);
    auto it = loaded.find(side);
    if (it == loaded.end())
        it = loaded
                 .emplace(side, loadDefault<SideDef>(std::string(SCHEMAGEN_SCHEMA_DIR) + "/" + side + "/side.tab",
                                                     parseSideDef))
                 .first;
    return it->second;
}

}  // namespace schemagen
