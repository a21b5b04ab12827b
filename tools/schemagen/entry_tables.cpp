// The writer entry tables, the converter lists and the property-name list (schema/README.md,
// "Writer entry tables"): rows from the table reader, the records they give the entry indices
// that no schema record covers, and their checks.
#include "entry_tables.h"

#include "model.h"
#include "rules.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace schemagen {

namespace {

const std::set<std::string> kKinds = {"object",          "pair-converter",  "pair-inline",    "map-converter",
                                      "set-converter",   "array-converter", "blob-converter", "blob-inline",
                                      "variant-element", "weak-pointer",    "accessor",       "time-stamp"};

// The kind a conversion rule gives.
std::string kindOf(const Rule& r) {
    switch (r.kind) {
    case Rule::SmartPtr:
        return "object";
    case Rule::PairConv:
        return "pair-converter";
    case Rule::Pair:
        return "pair-inline";
    case Rule::MapConv:
        return "map-converter";
    case Rule::SetConv:
        return "set-converter";
    case Rule::ArrayConv:
        return "array-converter";
    case Rule::BlobConv:
        return "blob-converter";
    case Rule::Blob:
        return "blob-inline";
    case Rule::TupleElement:
        return "variant-element";
    case Rule::WeakPointer:
        return "weak-pointer";
    case Rule::Accessor:
        return "accessor";
    case Rule::TimeStamp:
        return "time-stamp";
    case Rule::CheckedFloat:
    case Rule::RangeToPtrs:
        break;  // no entry kind stands for these: a row with one at its top is refused
    }
    return "?";
}

// The class X of "QvBmX" (prefix "QvBm") or "QvSmartPtr<QvBmX>" (prefix "QvSmartPtr<QvBm",
// suffix ">"); empty when t is not exactly that.
std::string classIn(const std::string& t, const std::string& prefix, const std::string& suffix) {
    if (!startsWith(t, prefix) || !endsWith(t, suffix) || t.size() <= prefix.size() + suffix.size()) return {};
    const std::string n = t.substr(prefix.size(), t.size() - prefix.size() - suffix.size());
    for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
    return n;
}

// The columns of each write-side table.
TableDef tableDefFor(const std::string& folder, const std::string& file) {
    if (file == "side.tab") return TableDef{{"key", "value"}, 0, true, false};
    if (folder.empty()) return TableDef{{}, 0, false, false};  // property-names.txt
    if (folder == "entries")
        return TableDef{{"index", "kind", "value type", "conversion", "writer", "remark"}, 1, false, false};
    const std::string stem = stemOf(file);
    if (startsWith(stem, "smart-ptr")) return TableDef{{"class", "module", "index"}, 0, false, true};
    if (stem == "pairs") return TableDef{{"pair type", "member converted first", "uses"}, 0, false, true};
    if (stem == "arrays") return TableDef{{"element type", "element rule", "uses"}, 0, false, true};
    if (stem == "element-loops") return TableDef{{"class X", "uses"}, 0, false, true};
    if (stem == "maps") return TableDef{{"converter", "key rule", "value rule", "key order", "uses"}, 0, false, true};
    if (stem == "blobs") return TableDef{{"value type", "bytes copied", "uses"}, 0, false, true};
    return TableDef{};
}

}  // namespace

std::string pendingFileFor(const std::string& tableFile) { return "entries-" + stemOf(tableFile) + ".tab"; }

bool isTableFile(const std::string& path) {
    const auto p = parts(path);
    if (p.empty()) return false;
    if (p.back() == "property-names.txt" || p.back() == "side.tab") return true;
    return p.size() >= 2 && endsWith(p.back(), ".tab") &&
           (p[p.size() - 2] == "entries" || p[p.size() - 2] == "converters");
}

bool parseTableFile(const std::string& path, Model& model, std::vector<std::string>& errors) {
    const auto p = parts(path);
    const std::string file = p.back();
    const bool flat = file == "property-names.txt" || file == "side.tab";
    const std::string sideName = flat ? (p.size() >= 2 ? p[p.size() - 2] : "") : (p.size() >= 3 ? p[p.size() - 3] : "");
    const std::string folder = flat ? "" : p[p.size() - 2];
    std::ifstream in(path);
    if (!in || sideName.empty()) {
        errors.push_back(path + ": cannot open");
        return false;
    }
    Side& side = model.side(sideName);
    if (file == "side.tab") return parseSideDef(in, sideName + "/side.tab", side.def, errors);
    EntryTables& t = side.tables;
    const std::string shown = sideName + "/" + (folder.empty() ? file : folder + "/" + file);
    const size_t before = errors.size();
    const TableDef table = tableDefFor(folder, file);
    if (!folder.empty() && table.columns.empty()) {
        errors.push_back(shown + ": not a table the generator knows");
        return false;
    }
    std::vector<TableRow> rows;
    readTable(in, shown, table, rows, errors);
    if (folder == "entries") t.entryFiles.push_back(file);
    if (folder.empty()) t.propertyFile = file;
    for (const TableRow& row : rows) {
        if (folder.empty()) {
            t.propertyNames.push_back(row.cols[0]);
        } else if (folder == "entries") {
            EntryRow r;
            if (!toInt(row.cols[0], r.index)) {
                errors.push_back(loc(shown, row.line) + "index " + row.cols[0] + " is no number");
                continue;
            }
            r.kind = row.cols[1];
            r.type = row.cols[2];
            r.conversion = row.cols[3];
            r.writer = row.cols[4];
            r.file = shown;
            r.line = row.line;
            t.entries.push_back(r);
        } else {
            std::string key = stemOf(file);
            if (startsWith(key, "smart-ptr")) key = "smart-ptr";
            t.converters[key].push_back(ConverterRow{row.cols, shown, row.line});
        }
    }
    return errors.size() == before;
}

bool completeFromTables(Model& model, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    const Catalogue& platform = model.platform();
    for (auto& [sn, side] : model.sides) {
        EntryTables& t = side.tables;
        if (t.entries.empty()) continue;
        side.buildIndex();
        std::map<std::string, int> blobBytes;
        for (const auto& row : t.converters["blobs"])
            if (row.cols.size() >= 2) blobBytes[canonType(row.cols[0])] = std::atoi(row.cols[1].c_str());
        std::set<int> made;
        for (const EntryRow& e : t.entries) {
            if (!e.ownWriter()) continue;
            Rule rule;
            std::string error;
            if (!parseRule(e.conversion, rule, error)) continue;  // reported by validateTables
            int bytes = 0;
            if (rule.kind == Rule::Blob) bytes = rule.bytes;
            if (rule.kind == Rule::BlobConv)
                bytes = blobBytes.count(canonType(e.type)) ? blobBytes[canonType(e.type)] : 0;
            auto it = side.byIndex.find(e.index);
            if (it != side.byIndex.end()) {
                Record& r = side.records[it->second];
                if (r.kind == "val" && bytes) {
                    if (!r.size) r.size = bytes;
                    else if (r.size != bytes)
                        errors.push_back(loc(e.file, e.line) + "class " + std::to_string(e.index) + " states " +
                                         std::to_string(r.size) + " bytes, its blob rule " + std::to_string(bytes));
                }
                continue;
            }
            if (!made.insert(e.index).second) continue;  // a duplicate, reported by validateTables
            Record r;
            r.head = 'X';
            r.index = e.index;
            r.file = pendingFileFor(e.file);
            r.path = e.file;
            r.chunk = "entries";
            r.line = e.line;
            const std::string ct = canonType(e.type);
            const std::string obj = classIn(ct, "QvSmartPtr<QvBm", ">"), val = classIn(ct, "QvBm", "");
            if (e.kind == "object" && !obj.empty()) {
                if (platform.valueType("QvBm" + obj, "platform type") == "object") {
                    errors.push_back(loc(e.file, e.line) + "class " + std::to_string(e.index) + " " + ct +
                                     ": a platform class has no write body of its own");
                    continue;
                }
                r.name = obj;
                r.kind = "obj";
            } else if ((e.kind == "blob-inline" || e.kind == "blob-converter") && !val.empty()) {
                r.name = val;
                r.kind = "val";
                r.size = bytes;
            } else if (e.kind == "pair-converter" || e.kind == "pair-inline") {
                r.kind = "pair";
                r.type = ct;
            } else {
                errors.push_back(loc(e.file, e.line) + "class " + std::to_string(e.index) + " " + e.type +
                                 ": no record and no record can stand in for it");
                continue;
            }
            side.records.push_back(r);
        }
        side.buildIndex();
    }
    return errors.size() == before;
}

namespace {

bool propertyName(const std::string& n) {
    if (n.size() < 2 || n.size() > 38 || !std::isupper(static_cast<unsigned char>(n[0]))) return false;
    for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

struct TableChecker {
    const Side& side;
    std::vector<std::string>& errors;

    void err(const std::string& where, const std::string& m) { errors.push_back(where + m); }

    // Every rule a rule holds, nested member rules included.
    void collect(const Rule& r, std::vector<const Rule*>& out) {
        out.push_back(&r);
        for (const Rule& k : r.kids) collect(k, out);
    }

    void checkNames() {
        const EntryTables& t = side.tables;
        if (t.propertyNames.empty()) return;
        std::set<std::string> seen;
        for (size_t i = 0; i < t.propertyNames.size(); ++i) {
            const std::string& n = t.propertyNames[i];
            if (!propertyName(n)) err(t.propertyFile + ": ", "property name " + n + " is not a name");
            if (!seen.insert(n).second) err(t.propertyFile + ": ", "property name " + n + " given twice");
            if (i && !(t.propertyNames[i - 1] < n)) err(t.propertyFile + ": ", "property name " + n + " out of order");
        }
        const int stated = side.definition().number("property names");
        if (stated >= 0 && t.propertyNames.size() != size_t(stated))
            err(t.propertyFile + ": ",
                "holds " + std::to_string(t.propertyNames.size()) + " names, not " + std::to_string(stated));
        checkListed(seen, t.propertyFile);
    }

    // The class readers look their properties up by the module's names too.
    void checkReaderNames() {
        const ReaderTables& t = side.readerTables;
        if (!t.present || t.propNames.empty()) return;
        checkListed({t.propNames.begin(), t.propNames.end()}, "propnames.txt");
    }

    // Every property a record names is one of the module-wide names of `file`.
    void checkListed(const std::set<std::string>& names, const std::string& file) {
        for (const Record& r : side.records)
            for (const Field& f : r.fields)
                if (!f.prop.empty() && !names.count(f.prop))
                    err(loc(r.path, f.line), "class " + std::to_string(r.index) + " field " + std::to_string(f.pos) +
                                                 ": property \"" + f.prop + "\" is not in " + file);
    }

    void checkEntries() {
        const EntryTables& t = side.tables;
        if (t.entries.empty()) return;
        const SideDef& def = side.definition();
        const int first = def.number("first index"), last = def.number("last index"),
                  gap = def.number("unregistered index"), stated = def.number("entry indices");
        auto registered = [&](int i) { return i >= first && i <= last && i != gap; };
        std::map<int, const EntryRow*> seen;
        std::set<std::string> pairTypes, arrayTypes, mapTypes, blobTypes;
        for (const EntryRow& e : t.entries) {
            const std::string w = loc(e.file, e.line) + "class " + std::to_string(e.index) + ": ";
            if (first >= 0 && !registered(e.index)) err(w, "index outside the registered set");
            auto [it, fresh] = seen.emplace(e.index, &e);
            if (!fresh)
                err(w, "given again (first at " + it->second->file + ":" + std::to_string(it->second->line) + ")");
            if (!kKinds.count(e.kind)) err(w, "unknown kind " + e.kind);
            Rule rule;
            std::string error;
            if (!parseRule(e.conversion, rule, error)) {
                err(w, "conversion " + e.conversion + ": " + error);
                continue;
            }
            if (kindOf(rule) != e.kind) err(w, "kind " + e.kind + " but the conversion is " + kindOf(rule));
            if (rule.kind == Rule::Pair && rule.kids.size() == 2) {
                std::string head;
                std::vector<std::string> args;
                if (!splitTemplate(canonType(e.type), head, args) || head != "std::pair")
                    err(w, "an inline pair rule needs a pair type, not " + e.type);
            }
            std::vector<const Rule*> all;
            collect(rule, all);
            for (const Rule* r : all) {
                if (r->kind == Rule::PairConv)
                    pairTypes.insert(canonType("std::pair<" + r->args[0] + ", " + r->args[1] + ">"));
                if (r->kind == Rule::ArrayConv) arrayTypes.insert(canonType(r->args[0]));
                if (r->kind == Rule::MapConv || r->kind == Rule::SetConv) mapTypes.insert(r->canonText());
                if (r->kind == Rule::BlobConv) blobTypes.insert(canonType(r->args[0]));
            }
            // The writer.
            const std::string ct = canonType(e.type);
            if (e.ownWriter()) {
                const Record* r = side.find(e.index);
                if (!r) err(w, "no record");
                else if (canonType(r->valueType()) != ct)
                    err(w, "value type " + e.type + " but the record writes " + r->valueType());
            } else {
                const Record* n = side.named(e.writer);
                if (!n) err(w, "named writer " + e.writer + " has no record");
                else if (n->index != e.index)
                    err(w, "named writer " + e.writer + " belongs to class " + std::to_string(n->index));
                else if (canonType(n->type) != ct)
                    err(w, "value type " + e.type + " but " + e.writer + " writes " + n->type);
            }
        }
        if (stated >= 0 && t.entries.size() != size_t(stated))
            err("entries: ", "hold " + std::to_string(t.entries.size()) + " indices, not " + std::to_string(stated));
        for (int i = first; first >= 0 && i <= last; ++i)
            if (registered(i) && !seen.count(i)) err("entries: ", "class index " + std::to_string(i) + " has no entry");

        // The converter lists cover every converter the entries call.
        auto listed = [&](const char* list, bool asRule) {
            std::set<std::string> out;
            auto it = t.converters.find(list);
            if (it == t.converters.end()) return out;
            for (const ConverterRow& row : it->second) {
                std::string key = row.cols[0];
                if (asRule) {
                    Rule r;
                    std::string error;
                    if (!parseRule(key, r, error)) {
                        err(loc(row.file, row.line), key + ": " + error);
                        continue;
                    }
                    key = r.canonText();
                } else {
                    key = canonType(key);
                }
                if (!out.insert(key).second) err(loc(row.file, row.line), key + " listed twice");
            }
            return out;
        };
        auto cover = [&](const std::set<std::string>& used, const std::set<std::string>& have, const char* what) {
            for (const auto& u : used)
                if (!have.count(u)) err(std::string(what) + ": ", u + " is called by an entry but not listed");
        };
        if (!t.converters.empty()) {
            cover(pairTypes, listed("pairs", false), "converters/pairs.tab");
            cover(arrayTypes, listed("arrays", false), "converters/arrays.tab");
            cover(mapTypes, listed("maps", true), "converters/maps.tab");
            cover(blobTypes, listed("blobs", false), "converters/blobs.tab");
            const auto ptrs = listed("smart-ptr", false);
            std::set<std::string> entryObjects;
            for (const EntryRow& e : t.entries)
                if (e.kind == "object") {
                    std::string head;
                    std::vector<std::string> args;
                    if (splitTemplate(canonType(e.type), head, args) && head == "QvSmartPtr")
                        entryObjects.insert(args[0]);
                }
            cover(entryObjects, ptrs, "converters/smart-ptr-*.tab");
            for (const auto& row : t.converters.count("pairs") ? t.converters.at("pairs") : std::vector<ConverterRow>{})
                if (row.cols.size() < 2 || (row.cols[1] != "first" && row.cols[1] != "second"))
                    err(loc(row.file, row.line), "the member converted first is first or second");
            for (const auto& row : t.converters.count("maps") ? t.converters.at("maps") : std::vector<ConverterRow>{})
                if (row.cols.size() < 4 ||
                    (row.cols[3] != "signed" && row.cols[3] != "bytes" && row.cols[3] != "operator<"))
                    err(loc(row.file, row.line), "key order is signed, bytes or operator<");
        }
    }
};

}  // namespace

bool validateTables(const Model& model, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    for (const auto& [sn, side] : model.sides) {
        TableChecker ck{side, errors};
        ck.checkNames();
        ck.checkEntries();
        if (side.readerTables.present) validateReaderTables(side.readerTables, side.definition(), errors);
        ck.checkReaderNames();
    }
    return errors.size() == before;
}

}  // namespace schemagen
