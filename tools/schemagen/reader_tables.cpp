// Parser and validator of the reader tables (schema/read2022/*.tab and propnames.txt).
#include "reader_tables.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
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

std::vector<std::string> splitOn(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) { out.push_back(trim(cur)); cur.clear(); }
        else cur += c;
    }
    out.push_back(trim(cur));
    return out;
}

std::string baseName(const std::string& path) {
    auto s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

bool toIndex(const std::string& s, int& out) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s) if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::stoi(s);
    return true;
}

bool isIdent(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s) if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

const std::set<std::string> kKinds = {"obj", "pair", "map", "value"};
const std::set<std::string> kAtoms = {"obj", "weak", "handle", "id", "int32", "double", "string", "asString", "guid", "var"};
const std::set<std::string> kBodies = {"0-1", "2-4", "5-7", "8-9", "10-11", "12-13", "14-16", "17-19",
                                       "20-21", "22-25", "26-29", "30-32", "33-35", "36-37", "38-40"};
const std::set<std::string> kConverters = {"pairToVariant", "blobValueToVariant", "mapToVariant",
                                           "mapEntriesToVariants", "objectArrayToVariant"};

// Splits "A,B" at top-level commas.
std::vector<std::string> splitTop(const std::string& s) {
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) { out.push_back(cur); cur.clear(); continue; }
        cur += c;
    }
    out.push_back(cur);
    return out;
}

bool parseRule(const std::string& t, ResultRule& r, std::string& error) {
    if (t.empty()) { error = "empty result rule"; return false; }
    if (kAtoms.count(t)) { r.kind = ResultRule::Atom; r.atom = t; return true; }
    if (t.rfind("blob:", 0) == 0) {
        auto c = t.find(':', 5);
        int n = 0;
        if (c == std::string::npos || !isIdent(t.substr(5, c - 5)) || !toIndex(t.substr(c + 1), n) || n <= 0) {
            error = "bad blob rule " + t;
            return false;
        }
        r.kind = ResultRule::Blob;
        r.atom = t.substr(5, c - 5);
        r.bytes = n;
        return true;
    }
    if (t.front() == '[' && t.back() == ']') {
        auto parts = splitTop(t.substr(1, t.size() - 2));
        if (parts.size() > 2) { error = "a tuple rule has one or two elements: " + t; return false; }
        r.kind = parts.size() == 2 ? ResultRule::Pair : ResultRule::One;
        for (const auto& p : parts) {
            ResultRule k;
            if (!parseRule(p, k, error)) return false;
            r.kids.push_back(k);
        }
        return true;
    }
    if (t.size() > 6 && t[0] == 't' && t[4] == '[' && t.back() == ']') {
        int code = 0;
        if (!toIndex(t.substr(1, 3), code)) { error = "bad typed array rule " + t; return false; }
        ResultRule k;
        if (!parseRule(t.substr(5, t.size() - 6), k, error)) return false;
        if (code == 271) {
            if (k.kind != ResultRule::Pair) { error = "a map rule holds [key,value]: " + t; return false; }
            r.kind = ResultRule::Map;
            r.code = 271;
            r.kids = k.kids;
            return true;
        }
        if (code != 265 && code != 266 && code != 269) { error = "unknown array type code in " + t; return false; }
        r.kind = ResultRule::Typed;
        r.code = code;
        r.kids.push_back(k);
        return true;
    }
    error = "unknown result rule " + t;
    return false;
}

void collectBlobs(const ResultRule& r, std::vector<std::pair<std::string, int>>& out) {
    if (r.kind == ResultRule::Blob) out.emplace_back(r.atom, r.bytes);
    for (const auto& k : r.kids) collectBlobs(k, out);
}

// Splits "F(C*),G(D*)" into calls.
bool parseCalls(const std::string& s, std::vector<ReaderTables::ThunkCall>& out) {
    for (const auto& item : splitOn(s, ',')) {
        auto open = item.find('(');
        if (open == std::string::npos || item.size() < open + 4 || item.substr(item.size() - 2) != "*)") return false;
        ReaderTables::ThunkCall c;
        c.function = item.substr(0, open);
        c.cls = item.substr(open + 1, item.size() - open - 3);
        if (!isIdent(c.function) || !isIdent(c.cls)) return false;
        out.push_back(c);
    }
    return !out.empty();
}

}  // namespace

bool parseResultRule(const std::string& text, ResultRule& out, std::string& error) {
    out = ResultRule();
    return parseRule(text, out, error);
}

std::vector<std::pair<std::string, int>> blobStructs(const std::string& rule) {
    std::vector<std::pair<std::string, int>> out;
    ResultRule r;
    std::string error;
    if (parseResultRule(rule, r, error)) collectBlobs(r, out);
    return out;
}

const ReaderTables::Thunk* ReaderTables::thunk(const std::string& name) const {
    for (const auto& t : thunks) if (t.name == name) return &t;
    return nullptr;
}

const ReaderTables::Entry* ReaderTables::entry(int index) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), index,
                               [](const Entry& e, int i) { return e.index < i; });
    return it != entries.end() && it->index == index ? &*it : nullptr;
}

bool isReaderTableFile(const std::string& path) {
    std::string b = baseName(path);
    return b == "propnames.txt" || (b.size() > 4 && b.substr(b.size() - 4) == ".tab" &&
                                    (b == "factories.tab" || b == "compose.tab" || b == "thunks.tab" || b == "entries.tab"));
}

bool parseReaderTableFile(const std::string& path, ReaderTables& tables, std::vector<std::string>& errors) {
    std::ifstream in(path);
    if (!in) { errors.push_back(path + ": cannot open"); return false; }
    return parseReaderTableStream(in, baseName(path), tables, errors);
}

bool parseReaderTableStream(std::istream& in, const std::string& file, ReaderTables& tables,
                            std::vector<std::string>& errors) {
    size_t before = errors.size();
    tables.present = true;
    tables.files.push_back(file);
    std::string raw;
    int lineNo = 0;
    auto err = [&](const std::string& m) { errors.push_back(file + ":" + std::to_string(lineNo) + ": " + m); };
    auto columns = [&](const std::string& line, size_t n, std::vector<std::string>& cols) {
        cols = splitOn(line, '|');
        if (cols.size() != n) { err("expected " + std::to_string(n) + " columns, found " + std::to_string(cols.size())); return false; }
        for (const auto& c : cols) if (c.empty()) { err("empty column (write - for none)"); return false; }
        return true;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        if (file == "propnames.txt") {
            bool ok = line.size() >= 1;
            for (char c : line) ok = ok && std::isalnum(static_cast<unsigned char>(c));
            if (!ok) { err("property name must be ASCII letters and digits: " + line); continue; }
            tables.propNames.push_back(line);
        } else if (file == "factories.tab") {
            if (!columns(line, 3, cols)) continue;
            ReaderTables::Factory f;
            f.line = lineNo;
            if (!toIndex(cols[0], f.index)) { err("bad index " + cols[0]); continue; }
            if (!kKinds.count(cols[1])) { err("index " + cols[0] + ": unknown kind " + cols[1]); continue; }
            f.kind = cols[1];
            f.type = cols[2];
            if ((f.kind == "map" || f.kind == "value") == (f.type == "-")) {
                err("index " + cols[0] + ": map and value rows give their type, the others -");
                continue;
            }
            tables.factories.push_back(f);
        } else if (file == "compose.tab") {
            if (!columns(line, 3, cols)) continue;
            ReaderTables::Compose c;
            c.line = lineNo;
            if (!toIndex(cols[0], c.index)) { err("bad index " + cols[0]); continue; }
            c.cls = cols[1];
            c.thunks = splitOn(cols[2], ',');
            bool ok = true;
            for (const auto& t : c.thunks) ok = ok && isIdent(t);
            if (!ok) { err("index " + cols[0] + ": bad thunk list " + cols[2]); continue; }
            tables.compose.push_back(c);
        } else if (file == "thunks.tab") {
            if (!columns(line, 2, cols)) continue;
            ReaderTables::Thunk t;
            t.line = lineNo;
            t.name = cols[0];
            if (!isIdent(t.name) || !parseCalls(cols[1], t.calls)) { err("bad thunk row " + line); continue; }
            tables.thunks.push_back(t);
        } else if (file == "entries.tab") {
            if (!columns(line, 8, cols)) continue;
            ReaderTables::Entry e;
            e.line = lineNo;
            if (!toIndex(cols[0], e.index)) { err("bad index " + cols[0]); continue; }
            e.kind = cols[1];
            e.type = cols[2];
            e.read = cols[3];
            e.body = cols[4];
            e.result = cols[5];
            e.built = cols[6];
            e.remarks = cols[7];
            const std::string at = "index " + cols[0] + ": ";
            if (!kKinds.count(e.kind)) { err(at + "unknown kind " + e.kind); continue; }
            if (e.read != "own" && e.read != "pair" && e.read != "pair+queued" &&
                !(e.sdkReader() && isIdent(e.sdkReaderName()) && e.sdkReaderName().size() > 6 &&
                  e.sdkReaderName().substr(e.sdkReaderName().size() - 6) == "Reader")) {
                err(at + "unknown read source " + e.read);
                continue;
            }
            if (e.sdkReader() != (e.body == "-") || (e.body != "-" && !kBodies.count(e.body))) {
                err(at + "body " + e.body + " does not fit read source " + e.read);
                continue;
            }
            ResultRule rule;
            std::string why;
            if (!parseResultRule(e.result, rule, why)) { err(at + why); continue; }
            if ((e.kind == "obj") != (e.result == "obj")) { err(at + "object rows and only they wrap as obj"); continue; }
            if (e.kind == "obj" && e.built != "-") { err(at + "object rows are built plainly (-)"); continue; }
            if (e.kind == "pair" && rule.kind != ResultRule::Pair) { err(at + "a pair row wraps as [A,B]"); continue; }
            if (e.kind == "map" && rule.kind != ResultRule::Map) { err(at + "a map row wraps as t271[[K,V]]"); continue; }
            if (e.built != "-") {
                std::string b = e.built;
                if (b.rfind("inline,first=", 0) == 0) b = b.substr(13);
                else if (b.rfind("inline,second=", 0) == 0) b = b.substr(14);
                if (b != "inline" && !kConverters.count(b)) { err(at + "unknown builder " + e.built); continue; }
            }
            tables.entries.push_back(e);
        } else {
            err("not a reader table");
            break;
        }
    }
    return errors.size() == before;
}

bool validateReaderTables(const ReaderTables& t, std::vector<std::string>& errors) {
    size_t before = errors.size();
    auto fail = [&](const std::string& m) { errors.push_back("reader tables: " + m); };
    // Property names.
    {
        std::set<std::string> seen;
        for (const auto& n : t.propNames)
            if (!seen.insert(n).second) fail("propnames.txt: " + n + " given twice");
        if (t.propNames.size() != 686)
            fail("propnames.txt: " + std::to_string(t.propNames.size()) + " property names, 686 expected");
    }
    // Reader factories.
    std::map<int, const ReaderTables::Factory*> factories;
    {
        std::map<std::string, int> kinds;
        int last = -1;
        for (const auto& f : t.factories) {
            if (f.index <= last) fail("factories.tab:" + std::to_string(f.line) + ": index " + std::to_string(f.index) + " not ascending");
            last = f.index;
            factories[f.index] = &f;
            ++kinds[f.kind];
        }
        if (t.factories.size() != 2096)
            fail("factories.tab: " + std::to_string(t.factories.size()) + " reader factories, 2096 expected");
        if (!t.factories.empty() && (t.factories.front().index != 26 || t.factories.back().index != 4293))
            fail("factories.tab: indices must run from 26 to 4293");
        const std::map<std::string, int> want = {{"obj", 2038}, {"pair", 42}, {"map", 7}, {"value", 9}};
        for (const auto& [k, n] : want)
            if (kinds[k] != n) fail("factories.tab: " + std::to_string(kinds[k]) + " " + k + " rows, " + std::to_string(n) + " expected");
    }
    // Thunks.
    if (t.thunks.size() != 8) fail("thunks.tab: " + std::to_string(t.thunks.size()) + " thunks, 8 expected");
    {
        std::set<std::string> names;
        for (const auto& th : t.thunks)
            if (!names.insert(th.name).second) fail("thunks.tab: " + th.name + " given twice");
    }
    // Compose-for-load rows.
    {
        std::set<int> seen;
        size_t callbacks = 0, elementOnly = 0, both = 0, specialOnly = 0, withFactory = 0;
        for (const auto& c : t.compose) {
            const std::string at = "compose.tab:" + std::to_string(c.line) + ": index " + std::to_string(c.index) + ": ";
            if (!seen.insert(c.index).second) fail(at + "given twice");
            for (const auto& th : c.thunks)
                if (!t.thunk(th)) fail(at + "unknown thunk " + th);
            callbacks += c.thunks.size();
            const bool lastIsElement = c.thunks.back() == "ElementComposeThunk";
            if (c.thunks.size() == 1 && lastIsElement) ++elementOnly;
            else if (c.thunks.size() == 2 && lastIsElement && c.thunks[0] != "ElementComposeThunk") ++both;
            else if (c.thunks.size() == 1) ++specialOnly;
            else fail(at + "callbacks are the element thunk, a specialised thunk then the element thunk, or a specialised thunk alone");
            if (factories.count(c.index)) {
                ++withFactory;
                const ReaderTables::Entry* e = t.entry(c.index);
                if (e && c.cls != "-" && e->kind == "obj" && e->type != c.cls)
                    fail(at + "class " + c.cls + " differs from the entry table's " + e->type);
            }
        }
        if (t.compose.size() != 848) fail("compose.tab: " + std::to_string(t.compose.size()) + " indices, 848 expected");
        if (callbacks != 886) fail("compose.tab: " + std::to_string(callbacks) + " callbacks, 886 expected");
        if (elementOnly != 808 || both != 38 || specialOnly != 2)
            fail("compose.tab: " + std::to_string(elementOnly) + " element-only, " + std::to_string(both) +
                 " specialised-then-element and " + std::to_string(specialOnly) +
                 " specialised-only indices; 808, 38 and 2 expected");
        if (withFactory != 846)
            fail("compose.tab: " + std::to_string(withFactory) + " indices with a reader factory, 846 expected");
    }
    // Entry rows: the same index set as the factories, row by row.
    {
        int last = -1;
        for (const auto& e : t.entries) {
            const std::string at = "entries.tab:" + std::to_string(e.line) + ": index " + std::to_string(e.index) + ": ";
            if (e.index <= last) fail(at + "not ascending");
            last = e.index;
            auto f = factories.find(e.index);
            if (f == factories.end()) { fail(at + "has no reader factory"); continue; }
            if (f->second->kind != e.kind) fail(at + "kind " + e.kind + " differs from the factory table's " + f->second->kind);
            if (f->second->type != "-" && f->second->type != e.type)
                fail(at + "type " + e.type + " differs from the factory table's " + f->second->type);
        }
        for (const auto& f : t.factories)
            if (!t.entry(f.index)) fail("factories.tab:" + std::to_string(f.line) + ": index " + std::to_string(f.index) + " has no entry row");
    }
    return errors.size() == before;
}

}  // namespace schemagen
