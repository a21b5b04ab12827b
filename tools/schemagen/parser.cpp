// Parser of the schema notation (schema/README.md) into the model, and the dispatch of every data
// file of the schema to its reader.
#include "model.h"
#include "text.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace schemagen {

namespace {

// Cuts a comment: a '#' followed by a blank (or ending the line), outside quotes and brackets;
// '#N' is a class reference.
std::string stripComment(const std::string& l) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < l.size(); ++i) {
        const char c = l[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '<') ++depth;
        else if (!quoted && c == '>') --depth;
        else if (!quoted && depth == 0 && c == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(l[i - 1]))) &&
                 (i + 1 == l.size() || std::isspace(static_cast<unsigned char>(l[i + 1]))))
            return l.substr(0, i);
    }
    return l;
}

struct Cursor {
    const std::string& s;
    size_t i = 0;
    void skip() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    bool done() {
        skip();
        return i >= s.size();
    }
    bool at(char c) {
        skip();
        return i < s.size() && s[i] == c;
    }
    std::string word() {
        skip();
        const size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        return s.substr(b, i - b);
    }
    // <...> with nested brackets; false when the next token is not bracketed.
    bool bracketed(std::string& out) {
        skip();
        if (i >= s.size() || s[i] != '<') return false;
        int depth = 0;
        const size_t b = i;
        for (; i < s.size(); ++i) {
            if (s[i] == '<') ++depth;
            else if (s[i] == '>' && --depth == 0) {
                out = s.substr(b + 1, i - b - 1);
                ++i;
                return true;
            }
        }
        return false;
    }
    std::string rest() {
        skip();
        return s.substr(i);
    }
};

// Where a field's value comes from (write) or goes to (read); false for a source the
// direction does not know.
bool parseSource(const std::string& src, Direction dir, Field& f) {
    if (src == "first" || src == "second") {
        f.member = src;
        return true;
    }
    if (src.size() > 1 && src[0] == '.') {
        const auto q = src.find('"');
        f.getter = src.substr(1, q == std::string::npos ? std::string::npos : q - 1);
        if (q == std::string::npos) return true;
        if (src.back() != '"' || src.size() < q + 3) return false;
        f.prop = src.substr(q + 1, src.size() - q - 2);
        return true;
    }
    if (src.size() > 2 && src[0] == '"' && src.back() == '"') {
        f.prop = src.substr(1, src.size() - 2);
        return true;
    }
    if (dir != Direction::Read) return false;
    // ~Member=conv: an unused-storage member and the variant its value becomes (,unchecked after
    // it: the result of setting the member is not looked at); ~Member alone: a member whose
    // disposition is resolved at once; -Name: dropped.
    if (src.size() > 1 && src[0] == '~') {
        const auto eq = src.find('=');
        if (eq == std::string::npos) {
            f.storage = src.substr(1);
        } else {
            if (eq < 2 || eq + 1 == src.size()) return false;
            f.storage = src.substr(1, eq - 1);
            f.conv = src.substr(eq + 1);
            const std::string unchecked = ",unchecked";
            if (endsWith(f.conv, unchecked)) {
                f.conv.resize(f.conv.size() - unchecked.size());
                f.storageUnchecked = true;
                if (f.conv.empty()) return false;
            }
        }
        if (!(std::isalpha(static_cast<unsigned char>(f.storage[0])) || f.storage[0] == '_')) return false;
        for (char c : f.storage)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
        return true;
    }
    if (src.size() > 1 && src[0] == '-') {
        f.dropped = src.substr(1);
        return true;
    }
    return false;
}

struct FileParser {
    FileParser(Model& m, const std::string& p, std::vector<std::string>& e)
        : model(m), file(baseName(p)), path(p), errors(e) {}
    Model& model;
    const std::string file;
    const std::string& path;
    std::vector<std::string>& errors;
    Side* side = nullptr;
    std::string chunk;
    size_t cur = 0;         // the record the field lines belong to: 1 + its position, 0 for none
    bool skipping = false;  // the record's head was refused: its field lines are passed over
    int headIndex = -1;     // the class index of the head being read, for its messages
    Group* group = nullptr;
    int lineNo = 0;

    Record* record() { return cur ? &side->records[cur - 1] : nullptr; }

    void err(const std::string& m) {
        std::ostringstream o;
        o << path << ":" << lineNo << ": ";
        const int index = headIndex >= 0 ? headIndex : record() ? record()->index : -1;
        if (index >= 0) o << "class " << index << " ";
        o << m;
        errors.push_back(o.str());
    }

    void fieldLine(Cursor& c) {
        if (skipping) return;
        Record* rec = record();
        if (!rec) {
            // One message for the lot: the field lines that follow it stand outside too.
            skipping = true;
            return err("field line outside a record");
        }
        if (rec->head == 'N' || rec->head == 'X') return err("record of this kind takes no fields");
        Field f;
        f.line = lineNo;
        f.pos = int(rec->fields.size()) + 1;
        const std::string src = c.word();
        f.source = src;
        if (!parseSource(src, side->direction(), f)) {
            if (src.size() > 1 && src[0] == '.' && src.find('"') != std::string::npos)
                return err("bad property in source " + src);
            return err("bad field source '" + src + "'");
        }
        if (!c.bracketed(f.type)) return err("field " + src + ": expected <Type>");
        f.type = normType(f.type);
        const std::string ft = c.word();
        if (!c.done()) return err("field " + src + ": text after the form");
        std::string e;
        if (!parseForm(ft, side->direction(), model.platform(), f.form, e)) return err("field " + src + ": " + e);
        rec->fields.push_back(std::move(f));
    }

    // A record head; a head that is refused leaves no record, and its field lines are passed over.
    void head(char h, Cursor& c) {
        cur = 0;
        skipping = true;
        headIndex = -1;
        Record r;
        r.head = h;
        r.file = file;
        r.path = path;
        r.chunk = chunk;
        r.line = lineNo;
        const std::string idx = c.word();
        // A named reader whose class index nobody states is written with `-` (the validator
        // allows it only for a common reader, which nothing registers by index).
        if (!(h == 'N' && idx == "-") && !toInt(idx, r.index)) return err("bad index '" + idx + "'");
        headIndex = r.index;
        if (r.head == 'P' || (r.head == 'X' && c.at('<'))) {
            r.kind = "pair";
            if (!c.bracketed(r.type)) return err("expected <std::pair<A, B>>");
            r.type = normType(r.type);
        } else if (r.head == 'N') {
            r.kind = "named";
            r.name = c.word();
            if (!c.bracketed(r.type))
                return err("expected <T> after the " +
                           std::string(side->direction() == Direction::Read ? "reader" : "writer") + " name");
            r.type = normType(r.type);
        } else {
            r.name = c.word();
            r.kind = c.word();
            if (r.kind != "obj" && r.kind != "val") return err("kind must be obj or val");
        }
        while (!c.done()) {
            const std::string a = c.word();
            if (a.size() > 1 && a[0] == ':') {
                if (!toInt(a.substr(1), r.base)) return err("bad base '" + a + "'");
            } else if (a == "size") {
                if (!toInt(c.word(), r.size)) return err("bad size");
            } else {
                const auto eq = a.find('=');
                r.attrs[a.substr(0, eq)] = eq == std::string::npos ? "" : a.substr(eq + 1);
            }
        }
        side->records.push_back(std::move(r));
        cur = side->records.size();
        skipping = false;
        headIndex = -1;
        if (group) group->records.push_back(int(cur - 1));
    }

    bool run(std::istream& in) {
        const size_t before = errors.size();
        for (std::string raw; std::getline(in, raw);) {
            ++lineNo;
            const std::string l = stripComment(raw);
            const bool indented = !l.empty() && std::isspace(static_cast<unsigned char>(l[0]));
            Cursor c{l};
            if (c.done()) continue;
            if (indented) {
                fieldLine(c);
                continue;
            }
            headIndex = -1;
            const std::string w = c.word();
            if (w == "side") {
                side = &model.side(c.word());
                side->files.push_back(file);
                cur = 0;
                skipping = false;
                group = nullptr;
                continue;
            }
            if (!side) {
                err("the file must begin with a side line");
                break;
            }
            if (w == "C" || w == "P" || w == "N" || w == "X") {
                head(w[0], c);
                continue;
            }
            const Record* above = record();
            cur = 0;
            skipping = false;
            if (w == "chunk") {
                chunk = c.word();
                continue;
            }
            if (w == "group") {
                const std::string rest = c.rest();
                const auto q2 = rest.rfind('"');
                int n = 0;
                const std::string after = q2 == std::string::npos ? std::string() : rest.substr(q2 + 1);
                Cursor count{after};
                const std::string word = count.word();
                // `continued`: a further section of a group that a numbered line opens, in this
                // file or another of the side; the validator joins the sections.
                const bool continued = word == "continued";
                if (rest.empty() || rest[0] != '"' || q2 == 0 || (!continued && !toInt(word, n)) || !count.done()) {
                    err("group needs \"label\" N or \"label\" continued");
                    continue;
                }
                side->groups.push_back(Group{rest.substr(1, q2 - 1), n, {}, path, lineNo, continued});
                group = &side->groups.back();
                continue;
            }
            // The field lines after a line of no known kind belong to no record that was read:
            // they are passed over, so that a field line that lost its indent, or a mistyped
            // head, is one message and not one per line after it.
            Field field;
            if (above && parseSource(w, side->direction(), field)) {
                headIndex = above->index;
                err("field line " + w + " without its indent");
            } else {
                err("unknown line '" + w + "'");
            }
            skipping = true;
        }
        return errors.size() == before;
    }
};

}  // namespace

std::string Record::valueType() const {
    if (kind == "obj") return "QvSmartPtr<QvBm" + name + ">";
    if (kind == "val") return "QvBm" + name;
    return type;
}

std::string Record::listName() const { return kind == "pair" ? type : name; }

int Record::basePart() const {
    if (base >= 0) return base;
    auto it = attrs.find("commonbase");
    int b = -1;
    return it != attrs.end() && toInt(it->second, b) ? b : -1;
}

Side& Model::side(const std::string& name) {
    Side& s = sides[name];
    if (s.name.empty()) s.name = name;
    return s;
}

void Side::buildIndex() {
    byIndex.clear();
    namedByWriter.clear();
    namedByIndex.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.head == 'N') {
            namedByWriter.emplace(r.name, i);
            if (r.index >= 0) namedByIndex.emplace(r.index, i);
        } else {
            byIndex.emplace(r.index, i);
        }
    }
}

const Record* Side::find(int index) const {
    auto it = byIndex.find(index);
    return it == byIndex.end() ? nullptr : &records[it->second];
}

const Record* Side::namedBase(const Record& r) const {
    auto it = r.attrs.find("namedbase");
    return it == r.attrs.end() ? nullptr : named(it->second);
}

const Record* Side::named(const std::string& writer) const {
    auto it = namedByWriter.find(writer);
    return it == namedByWriter.end() ? nullptr : &records[it->second];
}

bool parseFile(const std::string& path, Model& model, std::vector<std::string>& errors) {
    std::ifstream in(path);
    if (!in) {
        errors.push_back(path + ": cannot open");
        return false;
    }
    // Record files stand in a side's folder: the folder and the name are the path from the schema
    // folder, which tells apart the files of the same name on both sides.
    const auto p = parts(path);
    return parseStream(in, p.size() >= 2 ? p[p.size() - 2] + "/" + p.back() : path, model, errors);
}

bool parseStream(std::istream& in, const std::string& path, Model& model, std::vector<std::string>& errors) {
    return FileParser(model, path, errors).run(in);
}

bool parseAnyFile(const std::string& path, Model& model, std::vector<std::string>& errors) {
    const std::string name = baseName(path);
    if (name == "catalogue.tab") {
        std::ifstream in(path);
        if (!in) {
            errors.push_back(path + ": cannot open");
            return false;
        }
        return parseCatalogue(in, name, model.catalogue, errors);
    }
    if (endsWith(name, ".schema")) return parseFile(path, model, errors);
    if (isTableFile(path)) return parseTableFile(path, model, errors);
    if (isReaderTableFile(path)) {
        // The tables of a read side stand in its folder: schema/<side>/<table>.
        const std::string dir = path.substr(0, path.size() - name.size());
        const std::string sideName = baseName(dir.empty() ? dir : dir.substr(0, dir.size() - 1));
        Side& side = model.side(sideName);
        side.readerTables.side = sideName;
        return parseReaderTableFile(path, side.readerTables, errors);
    }
    errors.push_back(path + ": not a file of the schema");
    return false;
}

}  // namespace schemagen
