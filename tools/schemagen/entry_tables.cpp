// Parser and checks of the writer entry tables, the converter lists and the property-name list
// (schema/README.md, "Writer entry tables"), and the records they give the entry indices that the
// schema records do not cover yet.
#include "entry_tables.h"

#include "model.h"
#include "rules.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace schemagen {

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> splitBar(const std::string& l) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(l);
    while (std::getline(in, cur, '|')) out.push_back(trim(cur));
    if (!l.empty() && l.back() == '|') out.push_back(std::string());
    return out;
}

std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(path);
    while (std::getline(in, cur, '/'))
        if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string stemOf(const std::string& file) {
    auto d = file.rfind('.');
    return d == std::string::npos ? file : file.substr(0, d);
}

bool endsWith(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

std::string loc(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

const std::set<std::string> kKinds = {"object", "pair-converter", "pair-inline", "map-converter", "set-converter",
                                      "array-converter", "blob-converter", "blob-inline", "variant-element",
                                      "weak-pointer", "accessor", "time-stamp"};

// The kind a conversion rule gives.
std::string kindOf(const Rule& r) {
    switch (r.kind) {
    case Rule::SmartPtr: return "object";
    case Rule::PairConv: return "pair-converter";
    case Rule::Pair: return "pair-inline";
    case Rule::MapConv: return "map-converter";
    case Rule::SetConv: return "set-converter";
    case Rule::ArrayConv: return "array-converter";
    case Rule::BlobConv: return "blob-converter";
    case Rule::Blob: return "blob-inline";
    case Rule::TupleElement: return "variant-element";
    case Rule::WeakPointer: return "weak-pointer";
    case Rule::Accessor: return "accessor";
    case Rule::TimeStamp: return "time-stamp";
    default: return "?";
    }
}

// Types the platform library defines; no record is made for them.
const std::set<std::string> kPlatformClasses = {"Object", "BlobObject"};

}  // namespace

namespace {
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
// Replaces every occurrence of the words `from` that stands alone (no identifier around it).
std::string replaceWords(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p)) {
        const size_t e = p + from.size();
        if ((p == 0 || !identChar(s[p - 1])) && (e == s.size() || !identChar(s[e]))) {
            s.replace(p, from.size(), to);
            p += to.size();
        } else {
            p = e;
        }
    }
    return s;
}
}  // namespace

std::string canonType(const std::string& t) {
    std::string n = normType(t);
    if (n.find("long") != std::string::npos) {
        n = replaceWords(n, "unsigned long int", "uint32");
        n = replaceWords(n, "unsigned long", "uint32");
        n = replaceWords(n, "long int", "int32");
        n = replaceWords(n, "long", "int32");
    }
    std::string head;
    std::vector<std::string> args;
    if (!splitTemplate(n, head, args)) return n;
    size_t keep = args.size();
    if (head == "QvArray" || head == "std::set") keep = 1;
    else if (head == "std::map") keep = 2;
    std::string o = head + "<";
    for (size_t i = 0; i < keep && i < args.size(); ++i) o += (i ? ", " : "") + canonType(args[i]);
    return o + ">";
}

std::string cppValueType(const std::string& t) {
    static const std::regex ints(R"(\b(u?int(8|16|32|64))\b)");
    return std::regex_replace(canonType(t), ints, "$1_t");
}

std::string pendingFileFor(const std::string& tableFile, size_t row) {
    auto slash = tableFile.rfind('/');
    const std::string name = slash == std::string::npos ? tableFile : tableFile.substr(slash + 1);
    return "entries-" + stemOf(name) + "-" + std::to_string(row / kRowsPerSlice) + ".tab";
}

bool isTableFile(const std::string& path) {
    auto p = parts(path);
    if (p.empty()) return false;
    if (p.back() == "property-names.txt") return true;
    return p.size() >= 2 && endsWith(p.back(), ".tab") && (p[p.size() - 2] == "entries" || p[p.size() - 2] == "converters");
}

bool parseTableFile(const std::string& path, Model& model, std::vector<std::string>& errors) {
    const auto p = parts(path);
    const std::string file = p.back();
    const bool names = file == "property-names.txt";
    const std::string sideName = names ? (p.size() >= 2 ? p[p.size() - 2] : "") : (p.size() >= 3 ? p[p.size() - 3] : "");
    const std::string folder = names ? "" : p[p.size() - 2];
    std::ifstream in(path);
    if (!in || sideName.empty()) {
        errors.push_back(path + ": cannot open");
        return false;
    }
    Side& side = model.sides[sideName];
    if (side.name.empty()) side.name = sideName;
    EntryTables& t = side.tables;
    const std::string shown = folder.empty() ? file : folder + "/" + file;
    const size_t before = errors.size();
    std::string raw;
    int line = 0;
    if (folder == "entries") t.entryFiles.push_back(file);
    if (names) t.propertyFile = shown;
    // A converter list's section head states its class count as a comment ending in "(N)":
    // the rows up to the next head must number N.
    int sectionLine = 0, sectionStated = -1, sectionRows = 0;
    auto closeSection = [&] {
        if (sectionStated >= 0 && sectionRows != sectionStated)
            errors.push_back(loc(shown, sectionLine) + "the section states " + std::to_string(sectionStated) +
                             " rows and holds " + std::to_string(sectionRows));
        sectionStated = -1;
        sectionRows = 0;
    };
    static const std::regex sectionHead(R"(^#.*\((\d+)\)$)");
    while (std::getline(in, raw)) {
        ++line;
        const std::string l = trim(raw);
        std::smatch m;
        if (folder == "converters" && std::regex_match(l, m, sectionHead)) {
            closeSection();
            sectionLine = line;
            sectionStated = std::stoi(m[1]);
            continue;
        }
        if (l.empty() || l[0] == '#') continue;
        ++sectionRows;
        if (names) {
            t.propertyNames.push_back(l);
            continue;
        }
        auto cols = splitBar(l);
        if (folder == "entries") {
            if (cols.size() != 5 && cols.size() != 6) {
                errors.push_back(loc(shown, line) + "an entry row has five or six fields");
                continue;
            }
            EntryRow r;
            try {
                r.index = std::stoi(cols[0]);
            } catch (...) {
                errors.push_back(loc(shown, line) + "index " + cols[0] + " is no number");
                continue;
            }
            r.kind = cols[1];
            r.type = cols[2];
            r.conversion = cols[3];
            r.writer = cols[4];
            r.file = shown;
            r.line = line;
            t.entries.push_back(r);
        } else {
            std::string key = stemOf(file);
            if (key.rfind("smart-ptr", 0) == 0) key = "smart-ptr";
            t.converters[key].push_back(ConverterRow{cols, shown, line});
        }
    }
    closeSection();
    return errors.size() == before;
}

bool completeFromTables(Model& model, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    for (auto& [sn, side] : model.sides) {
        EntryTables& t = side.tables;
        if (t.entries.empty()) continue;
        side.buildIndex();
        std::map<std::string, int> blobBytes;
        for (const auto& row : t.converters["blobs"])
            if (row.cols.size() >= 2) blobBytes[canonType(row.cols[0])] = std::atoi(row.cols[1].c_str());
        std::set<int> made;
        std::map<std::string, size_t> rowOf;  // data rows seen per table file
        for (const EntryRow& e : t.entries) {
            const size_t row = rowOf[e.file]++;
            if (e.writer != "own" && e.writer != "own-direct") continue;
            Rule rule;
            std::string error;
            if (!parseRule(e.conversion, rule, error)) continue;  // reported by validateTables
            int bytes = 0;
            if (rule.kind == Rule::Blob) bytes = rule.bytes;
            if (rule.kind == Rule::BlobConv) bytes = blobBytes.count(canonType(e.type)) ? blobBytes[canonType(e.type)] : 0;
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
            r.file = pendingFileFor(e.file, row);
            r.chunk = "entries";
            r.line = e.line;
            const std::string ct = canonType(e.type);
            static const std::regex ptr(R"(QvSmartPtr<QvBm(\w+)>)");
            static const std::regex val(R"(QvBm(\w+))");
            std::smatch m;
            if (e.kind == "object" && std::regex_match(ct, m, ptr)) {
                if (kPlatformClasses.count(m[1])) {
                    errors.push_back(loc(e.file, e.line) + "class " + std::to_string(e.index) + " " + ct +
                                     ": a platform class has no write body of its own");
                    continue;
                }
                r.name = m[1];
                r.kind = "obj";
            } else if ((e.kind == "blob-inline" || e.kind == "blob-converter") && std::regex_match(ct, m, val)) {
                r.name = m[1];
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

struct TableChecker {
    const Side& side;
    std::vector<std::string>& errors;

    void err(const std::string& where, const std::string& m) { errors.push_back(where + m); }

    // Every converter a rule calls, with the type it converts to; nested member rules included.
    void collect(const Rule& r, std::vector<const Rule*>& out) {
        out.push_back(&r);
        for (const Rule& k : r.kids) collect(k, out);
    }

    void checkNames() {
        const EntryTables& t = side.tables;
        if (t.propertyNames.empty()) return;
        static const std::regex name(R"([A-Z][A-Za-z0-9]{1,37})");
        std::set<std::string> seen;
        for (size_t i = 0; i < t.propertyNames.size(); ++i) {
            const std::string& n = t.propertyNames[i];
            if (!std::regex_match(n, name)) err(t.propertyFile + ": ", "property name " + n + " is not a name");
            if (!seen.insert(n).second) err(t.propertyFile + ": ", "property name " + n + " given twice");
            if (i && !(t.propertyNames[i - 1] < n)) err(t.propertyFile + ": ", "property name " + n + " out of order");
        }
        if (t.propertyNames.size() != 934)
            err(t.propertyFile + ": ", "holds " + std::to_string(t.propertyNames.size()) + " names, not 934");
        for (const Record& r : side.records)
            for (const Field& f : r.fields)
                if (!f.prop.empty() && !seen.count(f.prop))
                    err(loc(r.file, f.line), "class " + std::to_string(r.index) + " field " + std::to_string(f.pos) +
                                                 ": property \"" + f.prop + "\" is not in " + t.propertyFile);
    }

    void checkEntries() {
        const EntryTables& t = side.tables;
        if (t.entries.empty()) return;
        std::map<int, const EntryRow*> seen;
        std::set<std::string> pairTypes, arrayTypes, mapTypes, blobTypes, objectClasses;
        for (const EntryRow& e : t.entries) {
            const std::string w = loc(e.file, e.line) + "class " + std::to_string(e.index) + ": ";
            if (e.index < 12 || e.index > 4429 || e.index == 1245) err(w, "index outside the registered set");
            auto [it, fresh] = seen.emplace(e.index, &e);
            if (!fresh) err(w, "given again (first at " + it->second->file + ":" + std::to_string(it->second->line) + ")");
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
                if (r->kind == Rule::PairConv) pairTypes.insert(canonType("std::pair<" + r->args[0] + ", " + r->args[1] + ">"));
                if (r->kind == Rule::ArrayConv) arrayTypes.insert(canonType(r->args[0]));
                if (r->kind == Rule::MapConv || r->kind == Rule::SetConv) mapTypes.insert(r->canonText());
                if (r->kind == Rule::BlobConv) blobTypes.insert(canonType(r->args[0]));
                if (r->kind == Rule::SmartPtr) objectClasses.insert(canonType(r->args[0]));
            }
            // The writer.
            const std::string ct = canonType(e.type);
            if (e.writer == "own" || e.writer == "own-direct") {
                const Record* r = side.find(e.index);
                if (!r) err(w, "no record");
                else if (canonType(r->valueType()) != ct)
                    err(w, "value type " + e.type + " but the record writes " + r->valueType());
            } else {
                const Record* n = side.named(e.writer);
                if (!n) err(w, "named writer " + e.writer + " has no record");
                else if (n->index != e.index) err(w, "named writer " + e.writer + " belongs to class " + std::to_string(n->index));
                else if (canonType(n->type) != ct) err(w, "value type " + e.type + " but " + e.writer + " writes " + n->type);
            }
        }
        if (t.entries.size() != 4417) err("entries: ", "hold " + std::to_string(t.entries.size()) + " indices, not 4417");
        for (int i = 12; i <= 4429; ++i)
            if (i != 1245 && !seen.count(i)) err("entries: ", "class index " + std::to_string(i) + " has no entry");

        // The converter lists cover every converter the entries call.
        auto listed = [&](const char* list, size_t col, bool asRule) {
            std::set<std::string> out;
            auto it = t.converters.find(list);
            if (it == t.converters.end()) return out;
            for (const ConverterRow& row : it->second) {
                if (row.cols.size() <= col) {
                    err(loc(row.file, row.line), "too few fields");
                    continue;
                }
                std::string key = row.cols[col];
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
            cover(pairTypes, listed("pairs", 0, false), "converters/pairs.tab");
            cover(arrayTypes, listed("arrays", 0, false), "converters/arrays.tab");
            cover(mapTypes, listed("maps", 0, true), "converters/maps.tab");
            cover(blobTypes, listed("blobs", 0, false), "converters/blobs.tab");
            const auto ptrs = listed("smart-ptr", 0, false);
            std::set<std::string> entryObjects;
            for (const EntryRow& e : t.entries)
                if (e.kind == "object") {
                    std::string head;
                    std::vector<std::string> args;
                    if (splitTemplate(canonType(e.type), head, args) && head == "QvSmartPtr") entryObjects.insert(args[0]);
                }
            cover(entryObjects, ptrs, "converters/smart-ptr-*.tab");
            for (const auto& row : t.converters.count("pairs") ? t.converters.at("pairs") : std::vector<ConverterRow>{})
                if (row.cols.size() < 2 || (row.cols[1] != "first" && row.cols[1] != "second"))
                    err(loc(row.file, row.line), "the member converted first is first or second");
            for (const auto& row : t.converters.count("maps") ? t.converters.at("maps") : std::vector<ConverterRow>{})
                if (row.cols.size() < 4 || (row.cols[3] != "signed" && row.cols[3] != "bytes" && row.cols[3] != "operator<"))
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
    }
    return errors.size() == before;
}

void ensurePendingOutputs(const Model& model, const std::string& prefix, const std::string& dir, size_t partSize,
                          const std::vector<std::string>& written) {
    const std::set<std::string> done(written.begin(), written.end());
    for (const auto& [sn, side] : model.sides) {
        std::map<std::string, size_t> rows;
        for (const EntryRow& e : side.tables.entries) ++rows[e.file];
        for (const std::string& f : side.tables.entryFiles) {
            const size_t n = rows["entries/" + f];
            for (size_t row = 0; row < n; row += kRowsPerSlice) {
                const std::string base = dir + "/" + prefix + sn + "_" + stemOf(pendingFileFor(f, row));
                std::vector<std::string> paths;
                if (partSize == 0) {
                    paths.push_back(base + ".cpp");
                } else {
                    const size_t r = std::min(kRowsPerSlice, n - row);
                    for (size_t part = 0; part * partSize < r; ++part) paths.push_back(base + "_" + std::to_string(part) + ".cpp");
                }
                for (const auto& path : paths) {
                    if (done.count(path)) continue;
                    const std::string text = "// Generated by schemagen from " + sn + "/entries/" + f +
                                             "; do not edit.\n// The classes of these rows need no more stand-ins here.\n";
                    std::ifstream in(path);
                    std::stringstream old;
                    if (in) old << in.rdbuf();
                    if (!in || old.str() != text) std::ofstream(path) << text;
                }
            }
        }
    }
}

}  // namespace schemagen
