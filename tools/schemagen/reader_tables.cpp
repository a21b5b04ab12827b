// The reader tables (schema/<side>/*.tab and propnames.txt): rows from the table reader, checked
// against each other and the totals of the side.
#include "reader_tables.h"

#include "text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace schemagen {

namespace {

const std::set<std::string> kKinds = {"obj", "pair", "map", "value"};
const std::set<std::string> kAtoms = {"obj",    "weak",   "handle",   "id",   "int32",
                                      "double", "string", "asString", "guid", "var"};
const std::set<std::string> kConverters = {"pairToVariant", "blobValueToVariant", "mapToVariant",
                                           "mapEntriesToVariants", "objectArrayToVariant"};

bool toIndex(const std::string& s, int& out) { return s.size() <= 6 && toInt(s, out); }

bool parseRule(const std::string& t, ResultRule& r, std::string& error) {
    if (t.empty()) {
        error = "empty result rule";
        return false;
    }
    if (kAtoms.count(t)) {
        r.kind = ResultRule::Atom;
        r.atom = t;
        return true;
    }
    if (startsWith(t, "blob:")) {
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
        if (parts.size() > 2) {
            error = "a tuple rule has one or two elements: " + t;
            return false;
        }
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
        if (!toIndex(t.substr(1, 3), code)) {
            error = "bad typed array rule " + t;
            return false;
        }
        ResultRule k;
        if (!parseRule(t.substr(5, t.size() - 6), k, error)) return false;
        if (code == 271) {
            if (k.kind != ResultRule::Pair) {
                error = "a map rule holds [key,value]: " + t;
                return false;
            }
            r.kind = ResultRule::Map;
            r.code = 271;
            r.kids = k.kids;
            return true;
        }
        if (code != 265 && code != 266 && code != 269) {
            error = "unknown array type code in " + t;
            return false;
        }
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
    for (const auto& item : split(s, ',')) {
        auto open = item.find('(');
        if (open == std::string::npos || item.size() < open + 4 || !endsWith(item, "*)")) return false;
        ReaderTables::ThunkCall c;
        c.function = item.substr(0, open);
        c.cls = item.substr(open + 1, item.size() - open - 3);
        if (!isIdent(c.function) || !isIdent(c.cls)) return false;
        out.push_back(c);
    }
    return !out.empty();
}

// The columns of each reader table; none for the property names, one per line.
const std::map<std::string, TableDef>& tableDefs() {
    static const std::map<std::string, TableDef> s = {
        {"propnames.txt", TableDef{{}, 0, false, false}},
        {"factories.tab", TableDef{{"index", "kind", "type"}, 0, true, false}},
        {"compose.tab", TableDef{{"index", "class", "thunks"}, 0, true, false}},
        {"thunks.tab", TableDef{{"thunk", "calls"}, 0, true, false}},
        {"entries.tab",
         TableDef{{"index", "kind", "type", "read", "body", "result", "built", "remarks"}, 0, true, false}},
    };
    return s;
}

// Turns the rows of one table into its records; a row that does not fit is reported and left out.
struct RowReader {
    const std::string& file;
    ReaderTables& tables;
    std::vector<std::string>& errors;
    int lineNo = 0;

    void err(const std::string& m) { errors.push_back(loc(file, lineNo) + m); }

    void propName(const std::vector<std::string>& cols) {
        const std::string& line = cols[0];
        bool ok = !line.empty();
        for (char c : line) ok = ok && std::isalnum(static_cast<unsigned char>(c));
        if (!ok) {
            err("property name must be ASCII letters and digits: " + line);
            return;
        }
        tables.propNames.push_back(line);
    }

    void factory(const std::vector<std::string>& cols) {
        ReaderTables::Factory f;
        f.line = lineNo;
        if (!toIndex(cols[0], f.index)) {
            err("bad index " + cols[0]);
            return;
        }
        if (!kKinds.count(cols[1])) {
            err("index " + cols[0] + ": unknown kind " + cols[1]);
            return;
        }
        f.kind = cols[1];
        f.type = cols[2];
        if ((f.kind == "map" || f.kind == "value") == (f.type == "-")) {
            err("index " + cols[0] + ": map and value rows give their type, the others -");
            return;
        }
        tables.factories.push_back(f);
    }

    void compose(const std::vector<std::string>& cols) {
        ReaderTables::Compose c;
        c.line = lineNo;
        if (!toIndex(cols[0], c.index)) {
            err("bad index " + cols[0]);
            return;
        }
        c.cls = cols[1];
        c.thunks = split(cols[2], ',');
        bool ok = true;
        for (const auto& t : c.thunks) ok = ok && isIdent(t);
        if (!ok) {
            err("index " + cols[0] + ": bad thunk list " + cols[2]);
            return;
        }
        tables.compose.push_back(c);
    }

    void thunk(const std::vector<std::string>& cols) {
        ReaderTables::Thunk t;
        t.line = lineNo;
        t.name = cols[0];
        if (!isIdent(t.name) || !parseCalls(cols[1], t.calls)) {
            err("bad thunk row " + cols[0] + " | " + cols[1]);
            return;
        }
        tables.thunks.push_back(t);
    }

    void entry(const std::vector<std::string>& cols) {
        ReaderTables::Entry e;
        e.line = lineNo;
        if (!toIndex(cols[0], e.index)) {
            err("bad index " + cols[0]);
            return;
        }
        e.kind = cols[1];
        e.type = cols[2];
        e.read = cols[3];
        e.body = cols[4];
        e.result = cols[5];
        e.built = cols[6];
        e.remarks = cols[7];
        const std::string at = "index " + cols[0] + ": ";
        if (!kKinds.count(e.kind)) {
            err(at + "unknown kind " + e.kind);
            return;
        }
        if (e.read != "own" && e.read != "pair" && e.read != "pair+queued" &&
            !(e.sdkReader() && isIdent(e.sdkReaderName()) && e.sdkReaderName().size() > 6 &&
              endsWith(e.sdkReaderName(), "Reader"))) {
            err(at + "unknown read source " + e.read);
            return;
        }
        ResultRule rule;
        std::string why;
        if (e.sdkReader() != (e.body == "-")) {
            err(at + "body " + e.body + " does not fit read source " + e.read);
            return;
        }
        if (!parseResultRule(e.result, rule, why)) {
            err(at + why);
            return;
        }
        if ((e.kind == "obj") != (e.result == "obj")) {
            err(at + "object rows and only they wrap as obj");
            return;
        }
        if (e.kind == "obj" && e.built != "-") {
            err(at + "object rows are built plainly (-)");
            return;
        }
        if (e.kind == "pair" && rule.kind != ResultRule::Pair) {
            err(at + "a pair row wraps as [A,B]");
            return;
        }
        if (e.kind == "map" && rule.kind != ResultRule::Map) {
            err(at + "a map row wraps as t271[[K,V]]");
            return;
        }
        if (e.built != "-") {
            std::string b = e.built;
            if (startsWith(b, "inline,first=")) b = b.substr(13);
            else if (startsWith(b, "inline,second=")) b = b.substr(14);
            if (b != "inline" && !kConverters.count(b)) {
                err(at + "unknown builder " + e.built);
                return;
            }
        }
        tables.entries.push_back(e);
    }
};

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
    for (const auto& t : thunks)
        if (t.name == name) return &t;
    return nullptr;
}

const ReaderTables::Entry* ReaderTables::entry(int index) const {
    auto it =
        std::lower_bound(entries.begin(), entries.end(), index, [](const Entry& e, int i) { return e.index < i; });
    return it != entries.end() && it->index == index ? &*it : nullptr;
}

bool isReaderTableFile(const std::string& path) { return tableDefs().count(baseName(path)) != 0; }

bool parseReaderTableFile(const std::string& path, ReaderTables& tables, std::vector<std::string>& errors) {
    std::ifstream in(path);
    if (!in) {
        errors.push_back(path + ": cannot open");
        return false;
    }
    return parseReaderTableStream(in, baseName(path), tables, errors);
}

bool parseReaderTableStream(std::istream& in, const std::string& file, ReaderTables& tables,
                            std::vector<std::string>& errors) {
    const size_t before = errors.size();
    auto table = tableDefs().find(file);
    if (table == tableDefs().end()) {
        errors.push_back(file + ": not a reader table");
        return false;
    }
    tables.present = true;
    tables.files.push_back(file);
    // Messages name the file from the schema folder: the side's folder holds the tables.
    const std::string shown = tables.side.empty() ? file : tables.side + "/" + file;
    std::vector<TableRow> rows;
    readTable(in, shown, table->second, rows, errors);
    RowReader r{shown, tables, errors};
    for (const TableRow& row : rows) {
        r.lineNo = row.line;
        if (file == "propnames.txt") r.propName(row.cols);
        else if (file == "factories.tab") r.factory(row.cols);
        else if (file == "compose.tab") r.compose(row.cols);
        else if (file == "thunks.tab") r.thunk(row.cols);
        else r.entry(row.cols);
    }
    return errors.size() == before;
}

bool validateReaderTables(const ReaderTables& t, std::vector<std::string>& errors) {
    return validateReaderTables(t, defaultSideDef(t.side), errors);
}

bool validateReaderTables(const ReaderTables& t, const SideDef& def, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    auto fail = [&](const std::string& m) { errors.push_back("reader tables: " + m); };
    const std::set<std::string> bodies = [&] {
        std::set<std::string> b;
        for (const auto& r : split(def.get("bodies"), ' '))
            if (!r.empty()) b.insert(r);
        return b;
    }();
    // Property names.
    {
        std::set<std::string> seen;
        for (const auto& n : t.propNames)
            if (!seen.insert(n).second) fail("propnames.txt: " + n + " given twice");
        const int n = def.number("property names");
        if (n >= 0 && t.propNames.size() != size_t(n))
            fail("propnames.txt: " + std::to_string(t.propNames.size()) + " property names, " + std::to_string(n) +
                 " expected");
    }
    // Reader factories.
    std::map<int, const ReaderTables::Factory*> factories;
    {
        std::map<std::string, int> kinds;
        int last = -1;
        for (const auto& f : t.factories) {
            if (f.index <= last)
                fail("factories.tab:" + std::to_string(f.line) + ": index " + std::to_string(f.index) +
                     " not ascending");
            last = f.index;
            factories[f.index] = &f;
            ++kinds[f.kind];
        }
        const int n = def.number("reader factories");
        if (n >= 0 && t.factories.size() != size_t(n))
            fail("factories.tab: " + std::to_string(t.factories.size()) + " reader factories, " + std::to_string(n) +
                 " expected");
        const int first = def.number("first index"), lastIndex = def.number("last index");
        if (!t.factories.empty() && first >= 0 &&
            (t.factories.front().index != first || t.factories.back().index != lastIndex))
            fail("factories.tab: indices must run from " + std::to_string(first) + " to " + std::to_string(lastIndex));
        for (const char* k : {"obj", "pair", "map", "value"}) {
            const int want = def.number(std::string("reader factories ") + k);
            if (want >= 0 && kinds[k] != want)
                fail("factories.tab: " + std::to_string(kinds[k]) + " " + k + " rows, " + std::to_string(want) +
                     " expected");
        }
    }
    // Thunks.
    {
        const int n = def.number("compose thunks");
        if (n >= 0 && t.thunks.size() != size_t(n))
            fail("thunks.tab: " + std::to_string(t.thunks.size()) + " thunks, " + std::to_string(n) + " expected");
        std::set<std::string> names;
        for (const auto& th : t.thunks)
            if (!names.insert(th.name).second) fail("thunks.tab: " + th.name + " given twice");
    }
    // Compose-for-load rows.
    {
        std::set<int> seen;
        size_t callbacks = 0, elementOnly = 0, both = 0, specialOnly = 0, withFactory = 0;
        for (const auto& c : t.compose) {
            const std::string at =
                "compose.tab:" + std::to_string(c.line) + ": index " + std::to_string(c.index) + ": ";
            if (!seen.insert(c.index).second) fail(at + "given twice");
            for (const auto& th : c.thunks)
                if (!t.thunk(th)) fail(at + "unknown thunk " + th);
            callbacks += c.thunks.size();
            const bool lastIsElement = c.thunks.back() == "ElementComposeThunk";
            if (c.thunks.size() == 1 && lastIsElement) ++elementOnly;
            else if (c.thunks.size() == 2 && lastIsElement && c.thunks[0] != "ElementComposeThunk") ++both;
            else if (c.thunks.size() == 1) ++specialOnly;
            else
                fail(at + "callbacks are the element thunk, a specialised thunk then the element thunk, or a "
                          "specialised thunk alone");
            if (factories.count(c.index)) {
                ++withFactory;
                const ReaderTables::Entry* e = t.entry(c.index);
                if (e && c.cls != "-" && e->kind == "obj" && e->type != c.cls)
                    fail(at + "class " + c.cls + " differs from the entry table's " + e->type);
            }
        }
        const int indices = def.number("compose indices"), stated = def.number("compose callbacks");
        if (indices >= 0 && t.compose.size() != size_t(indices))
            fail("compose.tab: " + std::to_string(t.compose.size()) + " indices, " + std::to_string(indices) +
                 " expected");
        if (stated >= 0 && callbacks != size_t(stated))
            fail("compose.tab: " + std::to_string(callbacks) + " callbacks, " + std::to_string(stated) + " expected");
        const int e = def.number("compose element only"), b = def.number("compose specialised then element"),
                  s = def.number("compose specialised only");
        if (e >= 0 && (elementOnly != size_t(e) || both != size_t(b) || specialOnly != size_t(s)))
            fail("compose.tab: " + std::to_string(elementOnly) + " element-only, " + std::to_string(both) +
                 " specialised-then-element and " + std::to_string(specialOnly) + " specialised-only indices; " +
                 std::to_string(e) + ", " + std::to_string(b) + " and " + std::to_string(s) + " expected");
        const int wf = def.number("compose indices with a factory");
        if (wf >= 0 && withFactory != size_t(wf))
            fail("compose.tab: " + std::to_string(withFactory) + " indices with a reader factory, " +
                 std::to_string(wf) + " expected");
    }
    // Entry rows: the same index set as the factories, row by row.
    {
        int last = -1;
        for (const auto& e : t.entries) {
            const std::string at =
                "entries.tab:" + std::to_string(e.line) + ": index " + std::to_string(e.index) + ": ";
            if (e.index <= last) fail(at + "not ascending");
            last = e.index;
            if (!e.sdkReader() && !bodies.empty() && !bodies.count(e.body))
                fail(at + "body " + e.body + " does not fit read source " + e.read);
            auto f = factories.find(e.index);
            if (f == factories.end()) {
                fail(at + "has no reader factory");
                continue;
            }
            if (f->second->kind != e.kind)
                fail(at + "kind " + e.kind + " differs from the factory table's " + f->second->kind);
            if (f->second->type != "-" && f->second->type != e.type)
                fail(at + "type " + e.type + " differs from the factory table's " + f->second->type);
        }
        for (const auto& f : t.factories)
            if (!t.entry(f.index))
                fail("factories.tab:" + std::to_string(f.line) + ": index " + std::to_string(f.index) +
                     " has no entry row");
    }
    return errors.size() == before;
}

}  // namespace schemagen
