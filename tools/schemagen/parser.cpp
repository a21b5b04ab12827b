// Parser of the schema notation (schema/README.md) into the model.
#include "form_scanner.h"
#include "model.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace schemagen {

namespace {

const char* const kPrimitives[] = {
    "QvInt32Writer", "QvUInt32Writer", "QvInt16Writer", "QvUInt16Writer", "QvUInt8Writer",
    "boolWriter", "doubleWriter", "floatWriter", "QvStringWriter", "QvGePoint2dWriter<double>",
    "QvGePoint3dWriter<double>", "QvGePoint3dWriter<float>", "QvGeVector2dWriter<double>",
    "QvGeVector3dWriter<double>", "QvGeVector3dWriter<float>", "QvGeExtents3dWriter<double>",
    "QvBmCondInt16Writer",
};

std::string baseName(const std::string& path) {
    auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Cuts a comment: a '#' followed by a blank (or ending the line), outside quotes and brackets;
// '#N' is a class reference.
std::string stripComment(const std::string& l) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < l.size(); ++i) {
        char c = l[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '<') ++depth;
        else if (!quoted && c == '>') --depth;
        else if (!quoted && depth == 0 && c == '#' && (i == 0 || std::isspace((unsigned char)l[i - 1])) &&
                 (i + 1 == l.size() || std::isspace((unsigned char)l[i + 1])))
            return l.substr(0, i);
    }
    return l;
}

struct Cursor {
    const std::string& s;
    size_t i = 0;
    void skip() { while (i < s.size() && std::isspace((unsigned char)s[i])) ++i; }
    bool done() { skip(); return i >= s.size(); }
    std::string word() {
        skip();
        size_t b = i;
        while (i < s.size() && !std::isspace((unsigned char)s[i])) ++i;
        return s.substr(b, i - b);
    }
    // <...> with nested brackets; returns false when the next token is not bracketed.
    bool bracketed(std::string& out) {
        skip();
        if (i >= s.size() || s[i] != '<') return false;
        int depth = 0;
        size_t b = i;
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
    std::string rest() { skip(); return s.substr(i); }
};

bool toInt(const std::string& w, int& v) {
    if (w.empty()) return false;
    for (char c : w)
        if (!std::isdigit((unsigned char)c)) return false;
    v = std::stoi(w);
    return true;
}

// Recursive descent over one form token.
struct FormParser : FormScanner {
    // A writer name: identifier with an optional <...>.
    std::string ident() {
        size_t b = i;
        while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_' || s[i] == ':')) ++i;
        if (i < s.size() && s[i] == '<') {
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '<') ++depth;
                else if (s[i] == '>' && --depth == 0) { ++i; break; }
            }
        }
        return s.substr(b, i - b);
    }
    // Text up to the matching close bracket at depth 0 (for defaults and blob types).
    std::string until(char close) {
        size_t b = i;
        int depth = 0;
        for (; i < s.size(); ++i) {
            if (s[i] == '<' || s[i] == '(' || s[i] == '[') ++depth;
            else if ((s[i] == '>' || s[i] == ')' || s[i] == ']') && depth > 0) --depth;
            else if (depth == 0 && (s[i] == close || s[i] == ',')) break;
        }
        return s.substr(b, i - b);
    }
    bool elements(Form& f, size_t maxKids) {
        if (!eat("[")) return fail("expected [");
        for (;;) {
            Form k;
            if (!form(k)) return false;
            f.kids.push_back(std::move(k));
            if (eat("]")) break;
            if (!eat(",")) return fail("expected , or ]");
        }
        if (f.kids.size() > maxKids) return fail("too many element forms");
        return true;
    }
    bool form(Form& f) {
        size_t start = i;
        if (eat("#")) {
            f.kind = Form::Class;
            f.index = number();
            if (f.index < 0) return fail("expected class index");
        } else if (eat("count")) {
            f.kind = Form::Count;
            if (!elements(f, 2)) return false;
        } else if (eat("nocount")) {
            f.kind = Form::NoCount;
            if (!elements(f, 1)) return false;
        } else if (s.compare(i, 3, "fix") == 0 && i + 3 < s.size() && std::isdigit((unsigned char)s[i + 3])) {
            i += 3;
            f.kind = Form::Fix;
            f.n = number();
            if (!elements(f, 1)) return false;
        } else if (eat("handle")) {
            f.kind = Form::Handle;
        } else if (eat("static")) {
            f.kind = Form::Static;
        } else if (eat("polyarr")) {
            f.kind = Form::PolyArr;
        } else if (eat("poly")) {
            f.kind = Form::Poly;
        } else if (eat("colour:")) {
            f.kind = Form::Colour;
            Form k;
            if (!form(k)) return false;
            f.kids.push_back(std::move(k));
        } else if (eat("asfloat:")) {
            f.kind = Form::AsFloat;
            Form k;
            if (!form(k)) return false;
            f.kids.push_back(std::move(k));
        } else if (eat("optional(")) {
            f.kind = Form::Optional;
            f.name = until(')');
            if (!eat(")")) return fail("expected )");
            auto t = f.name.find("~tol");
            if (t != std::string::npos && t + 4 == f.name.size()) { f.tol = true; f.name.resize(t); }
            if (!eat(":")) return fail("expected : after optional(...)");
            Form k;
            if (!form(k)) return false;
            f.kids.push_back(std::move(k));
        } else if (eat("blob(")) {
            f.kind = Form::Blob;
            f.name = until(')');
            if (!eat(",")) return fail("expected , in blob(T,N)");
            f.n = number();
            if (f.n <= 0) return fail("expected byte count");
            if (!eat(")")) return fail("expected )");
        } else if (eat("ObjectPtrInitWriter(#")) {
            f.kind = Form::ObjPtrInit;
            f.index = number();
            if (f.index < 0 || !eat(")")) return fail("expected ObjectPtrInitWriter(#N)");
        } else {
            f.name = ident();
            if (f.name.empty()) return fail("unknown form");
            f.kind = isPrimitiveWriter(f.name) ? Form::Prim : Form::Named;
            if (!converterTakes(f.name).empty()) f.kind = Form::Convert;
            else if (f.kind == Form::Named && (f.name.size() < 6 || f.name.compare(f.name.size() - 6, 6, "Writer") != 0))
                return fail("unknown form");
        }
        f.text = s.substr(start, i - start);
        return true;
    }
};

}  // namespace

bool isPrimitiveWriter(const std::string& name) {
    for (const char* p : kPrimitives)
        if (name == p) return true;
    return false;
}

std::string converterTakes(const std::string& name) {
    // Converters that turn a getter's value into the variant an optional property queues.
    static const std::map<std::string, std::string> takes = {
        {"point3dToBlobVariant", "QvGePoint3d"},
    };
    auto it = takes.find(name);
    return it == takes.end() ? std::string() : it->second;
}

bool parseForm(const std::string& text, Form& out, std::string& error) {
    FormParser p{{text, 0, {}}};
    if (!p.form(out)) { error = p.err; return false; }
    if (p.i != text.size()) { error = "trailing text '" + text.substr(p.i) + "'"; return false; }
    return true;
}

bool parseFile(const std::string& path, Model& model, std::vector<std::string>& errors) {
    std::ifstream in(path);
    if (!in) { errors.push_back(path + ": cannot open"); return false; }
    return parseStream(in, baseName(path), model, errors);
}

bool parseStream(std::istream& in, const std::string& file, Model& model, std::vector<std::string>& errors) {
    Side* side = nullptr;
    std::string chunk;
    Record* cur = nullptr;
    Group* group = nullptr;
    std::string raw;
    int lineNo = 0;
    size_t before = errors.size();
    auto err = [&](const std::string& m) {
        std::ostringstream o;
        o << file << ":" << lineNo << ": ";
        if (cur) o << "class " << cur->index << " ";
        o << m;
        errors.push_back(o.str());
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string l = stripComment(raw);
        bool indented = !l.empty() && std::isspace((unsigned char)l[0]);
        Cursor c{l};
        if (c.done()) continue;
        if (indented) {
            if (!cur) { err("field line outside a record"); continue; }
            if (cur->head == 'N' || cur->head == 'X') { err("record of this kind takes no fields"); continue; }
            Field f;
            f.line = lineNo;
            f.pos = int(cur->fields.size()) + 1;
            std::string src = c.word();
            f.source = src;
            if (src == "first" || src == "second") {
                f.member = src;
            } else if (src.size() > 1 && src[0] == '.') {
                auto q = src.find('"');
                f.getter = src.substr(1, q == std::string::npos ? std::string::npos : q - 1);
                if (q != std::string::npos) {
                    if (src.back() != '"' || src.size() < q + 3) { err("bad property in source " + src); continue; }
                    f.prop = src.substr(q + 1, src.size() - q - 2);
                }
            } else if (src.size() > 2 && src[0] == '"' && src.back() == '"') {
                f.prop = src.substr(1, src.size() - 2);
            } else if (isReadSide(side->name) && parseReadSource(src, f)) {
            } else {
                err("bad field source '" + src + "'");
                continue;
            }
            if (!c.bracketed(f.type)) { err("field " + src + ": expected <Type>"); continue; }
            f.type = normType(f.type);
            std::string ft = c.word();
            if (!c.done()) { err("field " + src + ": text after the form"); continue; }
            std::string e;
            if (!(isReadSide(side->name) ? parseReadForm(ft, f.form, e) : parseForm(ft, f.form, e))) { err("field " + src + ": " + e); continue; }
            cur->fields.push_back(std::move(f));
            if (group) {}  // fields do not change the group
            continue;
        }
        std::string w = c.word();
        if (w == "side") {
            std::string s = c.word();
            side = &model.sides[s];
            side->name = s;
            side->files.push_back(file);
            cur = nullptr;
            group = nullptr;
            continue;
        }
        if (!side) { err("the file must begin with a side line"); break; }
        if (w == "chunk") { chunk = c.word(); cur = nullptr; continue; }
        if (w == "group") {
            std::string rest = c.rest();
            auto q2 = rest.rfind('"');
            int n = 0;
            if (rest.empty() || rest[0] != '"' || q2 == 0 || !toInt(Cursor{rest.substr(q2 + 1)}.word(), n)) {
                err("group needs \"label\" N");
                continue;
            }
            side->groups.push_back(Group{rest.substr(1, q2 - 1), n, {}, file, lineNo});
            group = &side->groups.back();
            cur = nullptr;
            continue;
        }
        if (w == "C" || w == "P" || w == "N" || w == "X") {
            Record r;
            r.head = w[0];
            r.file = file;
            r.chunk = chunk;
            r.line = lineNo;
            std::string idx = c.word();
            if (!toInt(idx, r.index)) { cur = nullptr; err("bad index '" + idx + "'"); continue; }
            bool ok = true;
            if (r.head == 'P' || (r.head == 'X' && (c.skip(), c.i < l.size() && l[c.i] == '<'))) {
                r.kind = "pair";
                if (!c.bracketed(r.type)) { err("expected <std::pair<A, B>>"); continue; }
                r.type = normType(r.type);
            } else if (r.head == 'N') {
                r.kind = "named";
                r.name = c.word();
                if (!c.bracketed(r.type)) { err("expected <T> after the writer name"); continue; }
                r.type = normType(r.type);
            } else {
                r.name = c.word();
                r.kind = c.word();
                if (r.kind != "obj" && r.kind != "val") { err("kind must be obj or val"); continue; }
            }
            while (ok && !c.done()) {
                std::string a = c.word();
                if (a.size() > 1 && a[0] == ':') {
                    if (!toInt(a.substr(1), r.base)) { err("bad base '" + a + "'"); ok = false; }
                } else if (a == "size") {
                    if (!toInt(c.word(), r.size)) { err("bad size"); ok = false; }
                } else {
                    auto eq = a.find('=');
                    r.attrs[a.substr(0, eq)] = eq == std::string::npos ? "" : a.substr(eq + 1);
                }
            }
            if (!ok) continue;
            side->records.push_back(std::move(r));
            cur = &side->records.back();
            if (group) group->records.push_back(side->records.size() - 1);
            continue;
        }
        cur = nullptr;
        err("unknown line '" + w + "'");
    }
    return errors.size() == before;
}

}  // namespace schemagen
