// The read side's field sources and *read as* forms (schema/README.md, "Read forms").
#include "form_scanner.h"
#include "model.h"

#include <cctype>

namespace schemagen {

namespace {

struct ReadFormParser : FormScanner {
    bool kid(Form& f) {
        Form k;
        if (!form(k)) return false;
        f.kids.push_back(std::move(k));
        return true;
    }
    bool bracketed(Form& f) {
        if (!eat("[")) return fail("expected [");
        if (!kid(f)) return false;
        if (!eat("]")) return fail("expected ]");
        return true;
    }
    bool form(Form& f) {
        size_t start = i;
        if (eat("#")) {
            f.kind = Form::Class;
            f.common = eat("c");
            f.index = number();
            if (f.index < 0) return fail("expected class index");
        } else if (eat("count")) {
            f.kind = Form::Count;
            if (!bracketed(f)) return false;
        } else if (s.compare(i, 3, "fix") == 0 && i + 3 < s.size() && std::isdigit((unsigned char)s[i + 3])) {
            i += 3;
            f.kind = Form::Fix;
            f.n = number();
            if (!bracketed(f)) return false;
        } else if (eat("handle")) {
            f.kind = Form::Handle;
        } else if (eat("static")) {
            f.kind = Form::Static;
        } else if (eat("colour:")) {
            f.kind = Form::Colour;
            if (!kid(f)) return false;
        } else if (eat("as:")) {
            f.kind = Form::As;
            if (!kid(f)) return false;
        } else if (eat("resolve:")) {
            f.kind = Form::Resolve;
            if (!kid(f)) return false;
        } else if (eat("queue(")) {
            f.kind = Form::Queue;
            size_t b = i;
            while (i < s.size() && std::isalnum((unsigned char)s[i])) ++i;
            f.name = s.substr(b, i - b);
            if (f.name.empty() || !eat("):")) return fail("expected queue(V):X");
            if (!kid(f)) return false;
        } else {
            size_t b = i;
            while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_')) ++i;
            if (i < s.size() && s[i] == '<') {
                int depth = 0;
                for (; i < s.size(); ++i) {
                    if (s[i] == '<') ++depth;
                    else if (s[i] == '>' && --depth == 0) { ++i; break; }
                }
            }
            f.name = s.substr(b, i - b);
            if (f.name.empty()) return fail("unknown form");
            f.kind = isPrimitiveReader(f.name) ? Form::Prim : Form::Named;
            bool reader = f.name.size() > 6 && f.name.compare(f.name.size() - 6, 6, "Reader") == 0;
            if (f.kind == Form::Named && !reader) return fail("unknown form");
        }
        f.text = s.substr(start, i - start);
        return true;
    }
};

}  // namespace

bool isReadSide(const std::string& side) { return side.rfind("read", 0) == 0; }

bool isPrimitiveReader(const std::string& name) {
    static const char* const kReaders[] = {
        "QvStringReader", "boolReader", "doubleReader", "floatReader", "QvInt16Reader", "QvInt32Reader",
        "QvUInt8Reader", "QvUInt32Reader", "QvGePoint2dReader<double>", "QvGePoint3dReader<double>",
        "QvGeVector2dReader<double>", "QvGeVector3dReader<double>", "QvGeExtents3dReader<double>",
    };
    for (const char* r : kReaders)
        if (name == r) return true;
    return false;
}

bool parseReadForm(const std::string& text, Form& out, std::string& error) {
    ReadFormParser p{{text, 0, {}}};
    if (!p.form(out)) { error = p.err; return false; }
    if (p.i != text.size()) { error = "trailing text '" + text.substr(p.i) + "'"; return false; }
    return true;
}

// ~Member=conv: an unused-storage member and the variant its value becomes; -Name: dropped.
bool parseReadSource(const std::string& src, Field& f) {
    if (src.size() > 1 && src[0] == '~') {
        auto eq = src.find('=');
        if (eq == std::string::npos || eq < 2 || eq + 1 == src.size()) return false;
        f.storage = src.substr(1, eq - 1);
        f.conv = src.substr(eq + 1);
        return true;
    }
    if (src.size() > 1 && src[0] == '-') {
        f.dropped = src.substr(1);
        return true;
    }
    return false;
}

}  // namespace schemagen
