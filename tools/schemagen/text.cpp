// Text and type helpers of the generator.
#include "text.h"

#include <cctype>

namespace schemagen {

namespace {

// Takes schema text apart and gives types the spellings the generator compares and prints. A type
// passes through stages: normType evens out the blanks, canonType builds on it and on
// splitTemplate to give the identity, and cppType turns integer names into their <cstdint> form;
// cppValueType chains the last two. The scanners at the end find the QvBm names inside a type of
// any nesting. No function keeps state between calls, so the order of calls matters just where one
// result feeds the next.
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// Counting ':' as part of a name keeps a qualified name whole, so a word next to "::" is not taken
// for one that stands alone.
bool identChar(char c) { return wordChar(c) || c == ':'; }

// Replaces every occurrence of `from` that stands alone (no identifier around it).
std::string replaceWords(std::string s, const std::string& from, const std::string& to) {
    // `from` must not be empty, or the search would stand still. After a replacement p moves past
    // `to`, so inserted text is not searched again.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p)) {
        const size_t e = p + from.size();
        // "QvArray<long>" has brackets on both sides of the word and changes; "longitude" and
        // "my_long" touch an identifier character and stay.
        if ((p == 0 || !identChar(s[p - 1])) && (e == s.size() || !identChar(s[e]))) {
            s.replace(p, from.size(), to);
            p += to.size();
        } else {
            p = e;
        }
    }
    return s;
}

// The SDK's long is 32 bits.
std::string longAsInt32(std::string n) {
    if (n.find("long") == std::string::npos) return n;
    // The longest spelling goes first. Were "long" replaced at the start, "unsigned long int"
    // would end as "unsigned int32 int".
    n = replaceWords(n, "unsigned long int", "uint32");
    n = replaceWords(n, "unsigned long", "uint32");
    n = replaceWords(n, "long int", "int32");
    return replaceWords(n, "long", "int32");
}

}  // namespace

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    // A text of blanks alone ends here; substr would throw on npos. '\r' counts as a blank, so
    // lines with CRLF endings trim clean.
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// compare cuts the range at the end of s, so a prefix longer than s is simply unequal and needs no
// length test.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool endsWith(const std::string& s, const std::string& suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a suffix longer
    // than s, and compare would then throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t b = 0;
    // i runs one past the last character so that the end of the text closes the last part. An
    // empty text therefore gives one empty part, not none.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            out.push_back(trim(s.substr(b, i - b)));
            b = i + 1;
        }
    return out;
}

std::vector<std::string> splitTop(const std::string& s) {
    std::vector<std::string> out;
    // One counter serves all three kinds of bracket and does not check that they match.
    // "std::map<a, b>, c" gives "std::map<a, b>" and "c", as the first comma is met at depth 1.
    int depth = 0;
    size_t b = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || (s[i] == ',' && depth == 0)) {
            out.push_back(trim(s.substr(b, i - b)));
            b = i + 1;
        } else if (s[i] == '<' || s[i] == '(' || s[i] == '[') {
            ++depth;
        } else if (s[i] == '>' || s[i] == ')' || s[i] == ']') {
            --depth;
        }
    }
    return out;
}

bool isIdent(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!wordChar(c)) return false;
    return true;
}

bool toInt(const std::string& s, int& out) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int, so stoi cannot overflow. Signs
    // and blanks fail the digit test, and `out` keeps its value on false.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::stoi(s);
    return true;
}

std::string baseName(const std::string& path) {
    const auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> out;
    // "/a//b/" gives "a" and "b": the leading, doubled and trailing slashes leave empty parts,
    // which are dropped here.
    for (const auto& p : split(path, '/'))
        if (!p.empty()) out.push_back(p);
    return out;
}

std::string stemOf(const std::string& file) {
    // The folders go first, so a dot in a folder name is not taken for the extension: "a.b/c"
    // gives "c".
    const std::string b = baseName(file);
    const auto d = b.rfind('.');
    return d == std::string::npos ? b : b.substr(0, d);
}

std::string loc(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

std::string normType(const std::string& t) {
    std::string o;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A run of blanks becomes one, and none is kept at the start, after '<' or after a
            // comma. "std::map< long ,double >" comes out as "std::map<long, double>".
            if (!o.empty() && o.back() != ' ' && o.back() != '<' && o.back() != ',') o += ' ';
            continue;
        }
        if (c == '>' && !o.empty() && o.back() == ' ') o.pop_back();
        if (c == ',') {
            if (!o.empty() && o.back() == ' ') o.pop_back();
            o += ", ";
            while (i + 1 < t.size() && std::isspace(static_cast<unsigned char>(t[i + 1]))) ++i;
            continue;
        }
        o += c;
    }
    while (!o.empty() && o.back() == ' ') o.pop_back();
    while (!o.empty() && o.front() == ' ') o.erase(o.begin());
    return o;
}

bool splitTemplate(const std::string& t, std::string& head, std::vector<std::string>& args) {
    const auto lt = t.find('<');
    // The last character must be the closing '>', so "A<x>*" is no template here. The find comes
    // first and also keeps back() from an empty text. On false, head and args are left as they
    // were.
    if (lt == std::string::npos || t.back() != '>') return false;
    head = t.substr(0, lt);
    args.clear();
    int depth = 0;
    size_t b = lt + 1;
    for (size_t i = lt + 1; i + 1 < t.size(); ++i) {
        if (t[i] == '<') ++depth;
        else if (t[i] == '>') --depth;
        else if (t[i] == ',' && depth == 0) {
            args.push_back(normType(t.substr(b, i - b)));
            b = i + 1;
        }
    }
    // The last argument has no comma behind it and is added here, so args holds at least one entry
    // on true, an empty one for "A<>".
    args.push_back(normType(t.substr(b, t.size() - 1 - b)));
    return true;
}

bool elementType(const std::string& t, std::string& elem, std::string& container) {
    std::string head;
    std::vector<std::string> args;
    if (!splitTemplate(t, head, args)) return false;
    // container is set for every template, also for one that is no collection and gives false.
    container = head;
    if (head == "QvArray" || head == "std::set" || head == "std::array") {
        elem = args[0];
        return true;
    }
    if (head == "std::map" && args.size() >= 2) {
        elem = "std::pair<" + args[0] + ", " + args[1] + ">";
        return true;
    }
    return false;
}

// "::Enum" is six characters long, so the size test asks for a name in front of it.
bool isEnumType(const std::string& t) { return endsWith(t, "::Enum") && t.size() > 6; }

std::string canonType(const std::string& t) {
    // Blanks are evened out first because longAsInt32 looks for "unsigned long" with exactly one
    // blank.
    const std::string n = longAsInt32(normType(t));
    std::string head;
    std::vector<std::string> args;
    if (!splitTemplate(n, head, args)) return n;
    size_t keep = args.size();
    // "std::map<long, double, std::less<long>>" keeps two arguments and becomes "std::map<int32,
    // double>". Other templates keep all of theirs, and each kept argument is reduced in the same
    // way by recursion.
    if (head == "QvArray" || head == "std::set") keep = 1;
    else if (head == "std::map") keep = 2;
    std::string o = head + "<";
    for (size_t i = 0; i < keep && i < args.size(); ++i) o += (i ? ", " : "") + canonType(args[i]);
    return o + ">";
}

std::string cppType(const std::string& t) {
    const std::string n = longAsInt32(t);
    std::string o;
    for (size_t i = 0; i < n.size();) {
        if (wordChar(n[i])) {
            size_t e = i;
            while (e < n.size() && wordChar(n[e])) ++e;
            const std::string w = n.substr(i, e - i);
            o += w;
            // Whole words are compared, so "uint32" is not hit by "int32" inside it, and "int32_t"
            // passes unchanged when it is already in C++ form.
            if (w == "int8" || w == "int16" || w == "int32" || w == "int64" || w == "uint8" || w == "uint16" ||
                w == "uint32" || w == "uint64")
                o += "_t";
            i = e;
        } else {
            o += n[i++];
        }
    }
    return o;
}

std::string cppValueType(const std::string& t) { return cppType(canonType(t)); }

// For a pointer the const must follow the '*'; in front it would apply to the pointed-to value
// instead. t must not be empty.
std::string constRef(const std::string& t) { return t.back() == '*' ? t + " const&" : "const " + t + "&"; }

std::vector<NamedType> namedTypes(const std::string& t) {
    std::vector<NamedType> out;
    for (size_t p = t.find("QvBm"); p != std::string::npos; p = t.find("QvBm", p + 1)) {
        if (p > 0 && wordChar(t[p - 1])) continue;
        size_t e = p + 4;
        while (e < t.size() && wordChar(t[e])) ++e;
        // Skips a bare "QvBm", as in "QvBm::X::Enum", and a name that merely qualifies another.
        if (e == p + 4 || t.compare(e, 2, "::") == 0) continue;
        NamedType n;
        n.name = t.substr(p + 4, e - p - 4);
        // The 11 characters before the name must be "QvSmartPtr<" and the next one '>'. In
        // "std::pair<QvSmartPtr<QvBmA>, QvBmB>" A is pointed and B is not.
        n.pointed = p >= 11 && t.compare(p - 11, 11, "QvSmartPtr<") == 0 && e < t.size() && t[e] == '>';
        out.push_back(n);
    }
    return out;
}

std::vector<std::string> namedEnums(const std::string& t) {
    std::vector<std::string> out;
    for (size_t p = t.find("QvBm::"); p != std::string::npos; p = t.find("QvBm::", p + 1)) {
        if (p > 0 && wordChar(t[p - 1])) continue;
        size_t e = p + 6;
        while (e < t.size() && wordChar(t[e])) ++e;
        // "QvBm::X::Enum" gives "X". An enumeration that the type names twice is listed twice.
        if (e > p + 6 && t.compare(e, 6, "::Enum") == 0) out.push_back(t.substr(p + 6, e - p - 6));
    }
    return out;
}

}  // namespace schemagen
