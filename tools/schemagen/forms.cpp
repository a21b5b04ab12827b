// The one parser of form tokens, for both directions (schema/README.md, "Write forms" and
// "Read forms"). A new form is one row of kSyntax and, where it takes arguments of a new shape,
// one case of FormParser::arguments; its checks, its code and its sweep plans stand elsewhere
// (schema/README.md, "Adding a form", lists every place).
#include "model.h"
#include "text.h"

#include <cctype>

namespace schemagen {

namespace {

enum class Args {
    None,      // handle
    Index,     // #N, #cN
    Elements,  // count[X] or count[X,Y]
    Fixed,     // fixN[X]
    Kid,       // colour:X
    Optional,  // optional(D):F
    Blob,      // blob(T,N)
    ObjPtr,    // ObjectPtrInitWriter(#N)
    Queue,     // queue(V):X
    Class,     // queueclass(C):F
    Flag,      // flag(N):P
    NewObj,    // newobj(H.S):X
};

struct Syntax {
    const char* word;  // how the token begins
    Form::Kind kind;
    Args args;
    size_t writeKids;  // the most element forms on the write side; 0: not a write form
    size_t readKids;   // the same on the read side; 0: not a read form
};

constexpr size_t kNo = 0, kOne = 1, kTwo = 2;

const Syntax kSyntax[] = {
    {"#", Form::Class, Args::Index, kOne, kOne},
    {"count", Form::Count, Args::Elements, kTwo, kOne},
    {"nocount", Form::NoCount, Args::Elements, kOne, kNo},
    {"fix", Form::Fix, Args::Fixed, kOne, kOne},
    {"handle", Form::Handle, Args::None, kOne, kOne},
    {"static", Form::Static, Args::None, kOne, kOne},
    {"polyarr", Form::PolyArr, Args::None, kOne, kNo},
    {"poly", Form::Poly, Args::None, kOne, kNo},
    {"colour:", Form::Colour, Args::Kid, kOne, kOne},
    {"asfloat:", Form::AsFloat, Args::Kid, kOne, kNo},
    {"as:", Form::As, Args::Kid, kOne, kOne},
    {"resolve:", Form::Resolve, Args::Kid, kNo, kOne},
    {"optional(", Form::Optional, Args::Optional, kOne, kNo},
    {"blob(", Form::Blob, Args::Blob, kOne, kNo},
    {"ObjectPtrInitWriter(#", Form::ObjPtrInit, Args::ObjPtr, kOne, kNo},
    {"queueclass(", Form::QueueClass, Args::Class, kOne, kNo},
    {"queue(", Form::Queue, Args::Queue, kNo, kOne},
    {"flag(", Form::Flag, Args::Flag, kNo, kOne},
    {"nonzero:", Form::NonZero, Args::Kid, kNo, kOne},
    {"single:", Form::Single, Args::Kid, kNo, kOne},
    {"newobj(", Form::NewObj, Args::NewObj, kNo, kOne},
};

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

struct FormParser {
    const std::string& s;
    Direction dir;
    const Catalogue& catalogue;
    size_t i = 0;
    std::string err;

    bool eat(const std::string& lit) {
        if (s.compare(i, lit.size(), lit) == 0) {
            i += lit.size();
            return true;
        }
        return false;
    }
    int number() {
        const size_t b = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return b == i ? -1 : std::stoi(s.substr(b, i - b));
    }
    // The first fault wins; the rest of the token is shown with it.
    bool fail(const std::string& m) {
        if (err.empty()) err = m + " at '" + s.substr(i) + "'";
        return false;
    }
    // A writer or reader name: identifier with an optional <...>.
    std::string ident() {
        const size_t b = i;
        while (i < s.size() && identChar(s[i])) ++i;
        if (i < s.size() && s[i] == '<') {
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '<') ++depth;
                else if (s[i] == '>' && --depth == 0) {
                    ++i;
                    break;
                }
            }
        }
        return s.substr(b, i - b);
    }
    // Text up to the close bracket or comma at depth 0 (defaults and blob types).
    std::string until(char close) {
        const size_t b = i;
        int depth = 0;
        for (; i < s.size(); ++i) {
            if (s[i] == '<' || s[i] == '(' || s[i] == '[') ++depth;
            else if ((s[i] == '>' || s[i] == ')' || s[i] == ']') && depth > 0) --depth;
            else if (depth == 0 && (s[i] == close || s[i] == ',')) break;
        }
        return s.substr(b, i - b);
    }
    bool kid(Form& f) {
        Form k;
        if (!form(k)) return false;
        f.kids.push_back(std::move(k));
        return true;
    }
    bool elements(Form& f, size_t most) {
        if (!eat("[")) return fail("expected [");
        for (;;) {
            if (!kid(f)) return false;
            if (eat("]")) break;
            if (f.kids.size() >= most) return fail(most == 1 ? "expected ]" : "too many element forms");
            if (!eat(",")) return fail("expected , or ]");
        }
        return true;
    }

    // The syntax whose word begins the token here, for this direction.
    const Syntax* syntax() const {
        for (const Syntax& x : kSyntax) {
            if ((dir == Direction::Write ? x.writeKids : x.readKids) == 0) continue;
            const size_t n = std::char_traits<char>::length(x.word);
            if (s.compare(i, n, x.word) != 0) continue;
            // A bare word ends the form; "handleX" is a name.
            if (x.args == Args::None && i + n < s.size() && identChar(s[i + n])) continue;
            if (x.args == Args::Fixed && !(i + n < s.size() && std::isdigit(static_cast<unsigned char>(s[i + n]))))
                continue;
            return &x;
        }
        return nullptr;
    }

    bool arguments(const Syntax& x, Form& f) {
        const size_t most = dir == Direction::Write ? x.writeKids : x.readKids;
        switch (x.args) {
        case Args::None:
            return true;
        case Args::Index:
            f.common = dir == Direction::Read && eat("c");
            f.index = number();
            return f.index >= 0 || fail("expected class index");
        case Args::Elements:
            return elements(f, most);
        case Args::Fixed:
            f.n = number();
            return elements(f, most);
        case Args::Kid:
            return kid(f);
        case Args::Optional: {
            f.name = until(')');
            if (!eat(")")) return fail("expected )");
            if (endsWith(f.name, "~tol")) {
                f.tol = true;
                f.name.resize(f.name.size() - 4);
            }
            if (!eat(":")) return fail("expected : after optional(...)");
            return kid(f);
        }
        case Args::Blob:
            f.name = until(')');
            if (!eat(",")) return fail("expected , in blob(T,N)");
            f.n = number();
            if (f.n <= 0) return fail("expected byte count");
            return eat(")") || fail("expected )");
        case Args::ObjPtr:
            f.index = number();
            return (f.index >= 0 && eat(")")) || fail("expected ObjectPtrInitWriter(#N)");
        case Args::Queue: {
            const size_t b = i;
            while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
            f.name = s.substr(b, i - b);
            if (f.name.empty() || !eat("):")) return fail("expected queue(V):X");
            return kid(f);
        }
        case Args::NewObj: {
            const size_t b = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.')) ++i;
            f.name = s.substr(b, i - b);
            const size_t dot = f.name.find('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == f.name.size() ||
                f.name.find('.', dot + 1) != std::string::npos || !eat("):"))
                return fail("expected newobj(Class.Setter):X");
            return kid(f);
        }
        case Args::Class: {
            const size_t b = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
            f.name = s.substr(b, i - b);
            if (f.name.empty() || !eat("):")) return fail("expected queueclass(C):F");
            return kid(f);
        }
        case Args::Flag:
            f.n = number();
            if (f.n < 0 || !eat("):")) return fail("expected flag(N):P");
            return kid(f);
        }
        return false;
    }

    // A name of the platform's catalogue or a named writer or reader; one that names none is shown
    // whole.
    bool name(Form& f) {
        const size_t start = i;
        f.name = ident();
        if (f.name.empty()) return fail("unknown form");
        auto unknown = [&] {
            i = start;
            return fail("unknown form");
        };
        if (dir == Direction::Write) {
            f.kind = catalogue.has(f.name, "writer") ? Form::Prim : Form::Named;
            if (catalogue.has(f.name, "converter")) f.kind = Form::Convert;
            else if (f.kind == Form::Named && !endsWith(f.name, "Writer")) return unknown();
        } else {
            f.kind = catalogue.has(f.name, "reader") ? Form::Prim : Form::Named;
            if (f.kind == Form::Named && !(f.name.size() > 6 && endsWith(f.name, "Reader"))) return unknown();
        }
        return true;
    }

    bool form(Form& f) {
        const size_t start = i;
        if (const Syntax* x = syntax()) {
            f.kind = x->kind;
            i += std::char_traits<char>::length(x->word);
            if (!arguments(*x, f)) return false;
        } else if (!name(f)) {
            return false;
        }
        f.text = s.substr(start, i - start);
        return true;
    }
};

}  // namespace

bool parseForm(const std::string& text, Direction dir, const Catalogue& catalogue, Form& out, std::string& error) {
    out = Form();
    FormParser p{text, dir, catalogue, 0, {}};
    if (!p.form(out)) {
        error = p.err;
        return false;
    }
    if (p.i != text.size()) {
        error = "trailing text '" + text.substr(p.i) + "'";
        return false;
    }
    return true;
}

bool parseForm(const std::string& text, Form& out, std::string& error) {
    return parseForm(text, Direction::Write, defaultCatalogue(), out, error);
}

std::string readValueType(const Side& side, const Catalogue& catalogue, const Form& f) {
    switch (f.kind) {
    case Form::Prim:
        return catalogue.valueType(f.name, "reader");
    case Form::Named: {
        const Record* n = side.named(f.name);
        return n ? n->type : std::string();
    }
    case Form::Class: {
        const Record* r = side.find(f.index);
        return r ? r->valueType() : std::string();
    }
    case Form::Count: {
        if (f.kids.size() != 1) return {};
        const std::string item = readValueType(side, catalogue, f.kids[0]);
        return item.empty() ? item : "QvArray<" + item + ">";
    }
    case Form::Poly:
    case Form::PolyArr:
    case Form::ObjPtrInit:
    case Form::Colour:
    case Form::AsFloat:
    case Form::Fix:
    case Form::NoCount:
    case Form::Handle:
    case Form::Static:
    case Form::Optional:
    case Form::Blob:
    case Form::Convert:
    case Form::Resolve:
    case Form::Queue:
    case Form::As:
    case Form::QueueClass:
    case Form::Flag:
    case Form::NonZero:
    case Form::Single:
    case Form::NewObj:
        break;
    }
    return {};
}

std::pair<std::string, std::string> newObjectHolder(const Form& f) {
    const size_t dot = f.name.find('.');
    if (dot == std::string::npos) return {f.name, std::string()};
    return {f.name.substr(0, dot), f.name.substr(dot + 1)};
}

}  // namespace schemagen
