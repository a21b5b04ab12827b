#include "JsonScan.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "kelvane/Characters.h"
#include "kelvane/Error.h"
#include "kelvane/Utf8.h"

namespace kelvane::jsonscan {

namespace {

constexpr const char* kStructure = "a comma, colon, key, bracket or brace is missing or out of place";
constexpr const char* kNotClosed = "an array or object is not closed";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool Ends(std::string_view t, size_t i) {
    return i == t.size() || IsSpace(t[i]) || t[i] == ',' || t[i] == ']' || t[i] == '}';
}
// Whether true, false or null is whole when this follows its letters: a colon, bracket or brace
// after it is out of place, as the parser finds it, and no part of the atom.
bool EndsAtom(std::string_view t, size_t i) { return Ends(t, i) || t[i] == ':' || t[i] == '[' || t[i] == '{'; }

// The end of the number at i, or npos when none begins there.
size_t NumberEnd(std::string_view t, size_t i) {
    auto digits = [&](size_t& k) {
        size_t from = k;
        while (k < t.size() && IsDigit(t[k])) ++k;
        return k > from;
    };
    size_t k = i;
    if (k < t.size() && t[k] == '-') ++k;
    if (k < t.size() && t[k] == '0') ++k;
    else if (!digits(k)) return std::string_view::npos;
    if (k < t.size() && t[k] == '.' && !digits(++k)) return std::string_view::npos;
    if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        if (!digits(k)) return std::string_view::npos;
    }
    return k;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at i, or -1.
long Hex4(std::string_view t, size_t i) {
    if (i + 4 > t.size()) return -1;
    long v = 0;
    for (size_t k = i; k < i + 4; ++k) {
        int d = HexDigit(t[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// A byte that begins no UTF-8 character, named as the settings readers name one; the first of
// the last bytes of a text that ends inside a character, said so.
Fault NotUtf8(std::string_view t, size_t i) {
    if (std::string cut = EndsInsideUtf8(t.substr(i)); !cut.empty()) return {i, std::move(cut)};
    static const char* hex = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(t[i]);
    return {i, std::string("the text is not UTF-8 (0x") + hex[b >> 4] + hex[b & 15] + ")"};
}

// A control character that a string holds unescaped, named: the line end that a string left open
// runs into, a tab, a NUL byte.
[[gnu::cold]] Fault Unescaped(size_t i, unsigned char c) {
    std::string named = CodePointName(c);
    if (c == 0) named += ", a NUL byte";
    else if (c == '\t') named += ", a tab";
    else if (c == '\n' || c == '\r') named += c == '\n' ? ", a line feed" : ", a carriage return";
    return {i, "a string holds a control character that is not escaped (" + named + ")"};
}

// Reads the string whose opening quote is at i: i moves past its closing quote. Its text goes
// to `text` when one is given. A fault says where and why.
std::optional<Fault> ReadString(std::string_view t, size_t& i, std::string* text) {
    const size_t open = i++;
    while (i < t.size()) {
        auto c = static_cast<unsigned char>(t[i]);
        if (c == '"') {
            ++i;
            return std::nullopt;
        }
        if (c < 0x20) return Unescaped(i, c);
        if (c >= 0x80) {
            size_t n = Utf8Length(t.substr(i));
            if (n == 0) return NotUtf8(t, i);
            if (text) text->append(t.substr(i, n));
            i += n;
            continue;
        }
        if (c != '\\') {
            if (text) *text += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t escape = i;
        constexpr const char* kEscape = "a string holds a malformed escape";
        if (i + 1 >= t.size()) break;
        char e = t[i + 1];
        i += 2;
        if (e != 'u') {
            static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
            size_t k = kFrom.find(e);
            if (k == std::string_view::npos) return Fault{escape, kEscape};
            if (text) *text += kTo[k];
            continue;
        }
        long cp = Hex4(t, i);
        if (cp < 0) return Fault{escape, kEscape};
        i += 4;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return Fault{escape, kEscape};
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate stands only before a low one.
            long low = i + 1 < t.size() && t[i] == '\\' && t[i + 1] == 'u' ? Hex4(t, i + 2) : -1;
            if (low < 0xDC00 || low > 0xDFFF) return Fault{escape, kEscape};
            i += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (text) AppendUtf8(*text, static_cast<char32_t>(cp));
    }
    return Fault{open, "a string is not closed: the file ends inside it", false, true};
}

// What a byte that cannot stand where it does is called: a byte that begins no UTF-8 character
// is not UTF-8, a zero byte is named, any other is out of place.
Fault OutOfPlace(std::string_view t, size_t i) {
    if (t[i] == '\0') return {i, std::string(kStructure) + " (a NUL byte, 0x00, which no JSON text holds)"};
    return Utf8Length(t.substr(i)) > 0 ? Fault{i, kStructure} : NotUtf8(t, i);
}

// A key expected at i, where a digit stands right after a comma that follows a digit: a number
// written with a decimal comma (1,5), said with the point it needs.
[[gnu::cold]] Fault KeyOutOfPlace(std::string_view t, size_t i) {
    if (i >= 2 && IsDigit(t[i]) && t[i - 1] == ',' && IsDigit(t[i - 2])) {
        size_t from = i - 2, to = i;
        while (from > 0 && IsDigit(t[from - 1])) --from;
        if (from > 0 && t[from - 1] == '-') --from;
        while (to < t.size() && IsDigit(t[to])) ++to;
        const std::string written(t.substr(from, to - from));
        std::string meant = written;
        meant[i - 1 - from] = '.';
        return {i, std::string(kStructure) + " (the decimal sign is a point: " + meant + ", not " + written + ")"};
    }
    return OutOfPlace(t, i);
}

// Reads the scalar value at i (a string, a number, true, false or null); i moves past it.
std::optional<Fault> ReadScalar(std::string_view t, size_t& i) {
    char c = t[i];
    if (c == '"') return ReadString(t, i, nullptr);
    if (c == '-' || IsDigit(c)) {
        // A number that goes on as a number cannot (01, 1.2.3) is malformed; one followed by
        // anything else is followed by what is out of place.
        size_t end = NumberEnd(t, i);
        if (end == std::string_view::npos ||
            (end < t.size() && std::string_view("0123456789.eE+-").find(t[end]) != std::string_view::npos))
            return Fault{i, "a number is malformed"};
        if (!Ends(t, end)) return OutOfPlace(t, end);
        i = end;
        return std::nullopt;
    }
    static constexpr std::pair<std::string_view, const char*> kAtoms[] = {
        {"true", "a value that begins with t is not true"},
        {"false", "a value that begins with f is not false"},
        {"null", "a value that begins with n is not null"}};
    for (const auto& [atom, fault] : kAtoms)
        if (c == atom[0]) {
            if (t.substr(i, atom.size()) != atom || !EndsAtom(t, i + atom.size())) return Fault{i, fault};
            i += atom.size();
            return std::nullopt;
        }
    return OutOfPlace(t, i);
}

size_t SkipSpace(std::string_view t, size_t i) {
    while (i < t.size() && IsSpace(t[i])) ++i;
    return i;
}

size_t Head(std::string_view t) { return t.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

// The encoding that the head of a text that is no UTF-8 shows: its byte-order mark, or the zero
// bytes that its first two characters, ASCII in any JSON text, have beside them in UTF-16 and
// UTF-32. A text that has zero bytes in other places is no text of these encodings: a zero byte
// in it is out of place.
const char* OtherEncoding(std::string_view t) {
    auto b = [&](size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0x100u; };
    if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) return "the file is UTF-32 (big-endian), not UTF-8";
    if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) return "the file is UTF-32 (little-endian), not UTF-8";
    if (b(0) == 0xFE && b(1) == 0xFF) return "the file is UTF-16 (big-endian), not UTF-8";
    if (b(0) == 0xFF && b(1) == 0xFE) return "the file is UTF-16 (little-endian), not UTF-8";
    if (t.size() < 4) return nullptr;
    bool zero[4] = {b(0) == 0, b(1) == 0, b(2) == 0, b(3) == 0};
    if (zero[0] && zero[1] && zero[2] && !zero[3]) return "the file is UTF-32 (big-endian), not UTF-8";
    if (!zero[0] && zero[1] && zero[2] && zero[3]) return "the file is UTF-32 (little-endian), not UTF-8";
    if (zero[0] && !zero[1] && zero[2] && !zero[3]) return "the file is UTF-16 (big-endian), not UTF-8";
    if (!zero[0] && zero[1] && !zero[2] && zero[3]) return "the file is UTF-16 (little-endian), not UTF-8";
    return nullptr;
}

// Reads one value strictly, as far as it is JSON. The kinds of its open arrays and objects are
// kept a bit each, so that nesting costs next to nothing however deep; with `names`, the names of
// its open objects' members are kept too, each object's looked over for one named twice once the
// object closes.
class ValueScanner {
public:
    ValueScanner(std::string_view t, bool names) : t_(t), names_(names) {}

    // Reads the value at i (after white space); i moves past it.
    std::optional<Fault> Read(size_t& i) {
        for (;;) {
            // A value starts at i.
            i = SkipSpace(t_, i);
            if (i == t_.size()) return EndsOpen(i);
            char c = t_[i];
            if (c == '[' || c == '{') {
                Open(c == '{');
                i = SkipSpace(t_, i + 1);
                if (i == t_.size()) return EndsOpen(i);
                if (t_[i] == (c == '[' ? ']' : '}')) {
                    if (auto f = Close()) return f;
                    ++i;
                } else if (c == '[') {
                    continue;
                } else if (auto f = ReadKey(i)) {
                    return f;
                } else {
                    continue;  // to the value of the object's first member
                }
            } else if (auto f = ReadScalar(t_, i)) {
                return f;
            }
            // A value has ended before i: what follows it in the arrays and objects that hold it.
            for (;;) {
                if (open_.empty()) return std::nullopt;
                i = SkipSpace(t_, i);
                if (i == t_.size()) return EndsOpen(i);
                char close = open_.back() ? '}' : ']';
                if (t_[i] == close) {
                    if (auto f = Close()) return f;
                    ++i;
                    continue;
                }
                if (t_[i] != ',') return OutOfPlace(t_, i);
                i = SkipSpace(t_, i + 1);
                if (open_.back())
                    if (auto f = ReadKey(i)) return f;
                break;
            }
        }
    }

private:
    struct Name {
        std::string_view text;  // unescaped
        size_t at;              // the offset of its opening quote
    };

    // The text ends at i, inside the arrays and objects open: how many of each.
    [[gnu::cold]] Fault EndsOpen(size_t i) const {
        const size_t objects = static_cast<size_t>(std::count(open_.begin(), open_.end(), true));
        const size_t arrays = open_.size() - objects;
        auto count = [](size_t n, const char* kind) { return std::to_string(n) + " " + kind + (n == 1 ? "" : "s"); };
        std::string open = objects && arrays ? count(objects, "object") + " and " + count(arrays, "array")
                           : objects         ? count(objects, "object")
                                             : count(arrays, "array");
        return {i, std::string(kNotClosed) + ": the file ends here, with " + open + " open"};
    }

    void Open(bool object) {
        open_.push_back(object);
        if (names_ && object) from_.push_back(seen_.size());
    }

    // Closes the innermost array or object: an object that names a member twice is a fault at
    // its second member of that name.
    std::optional<Fault> Close() {
        bool object = open_.back();
        open_.pop_back();
        if (!names_ || !object) return std::nullopt;
        const size_t from = from_.back();
        from_.pop_back();
        if (seen_.size() - from < 2) {
            seen_.resize(from);
            return std::nullopt;
        }
        auto first = seen_.begin() + static_cast<std::ptrdiff_t>(from);
        std::sort(first, seen_.end(),
                  [](const Name& a, const Name& b) { return a.text != b.text ? a.text < b.text : a.at < b.at; });
        const Name* second = nullptr;  // the first member to repeat a name before it
        for (auto n = first; n + 1 < seen_.end(); ++n) {
            bool firstOfName = n == first || n[-1].text != n[0].text;
            if (firstOfName && n[1].text == n[0].text && (!second || n[1].at < second->at)) second = &n[1];
        }
        std::optional<Fault> fault;
        if (second) fault = Fault{second->at, QuotedValue(second->text) + " is named a second time", true};
        seen_.erase(first, seen_.end());
        return fault;
    }

    // Reads the key of an object's member at i and the colon after it; i moves past the colon.
    std::optional<Fault> ReadKey(size_t& i) {
        if (i == t_.size()) return EndsOpen(i);
        if (t_[i] != '"') return KeyOutOfPlace(t_, i);
        const size_t open = i;
        if (auto f = ReadString(t_, i, nullptr)) return f;
        if (names_) {
            std::string_view name = t_.substr(open + 1, i - open - 2);
            if (name.find('\\') != std::string_view::npos) {
                // Kept where it does not move, for the names that point into it.
                std::string& text = unescaped_.emplace_back();
                size_t at = open;
                ReadString(t_, at, &text);
                name = text;
            }
            seen_.push_back({name, open});
        }
        i = SkipSpace(t_, i);
        if (i == t_.size()) return EndsOpen(i);
        if (t_[i] != ':') return OutOfPlace(t_, i);
        ++i;
        return std::nullopt;
    }

    std::string_view t_;
    bool names_;
    std::vector<bool> open_;             // true for an object
    std::vector<Name> seen_;             // the names of the open objects' members, in the order of the objects
    std::vector<size_t> from_;           // where in seen_ each open object's names begin
    std::deque<std::string> unescaped_;  // the names that hold escapes, unescaped
};

}  // namespace

std::optional<Fault> FirstFault(std::string_view t) {
    if (const char* other = OtherEncoding(t)) return Fault{0, other};
    size_t i = SkipSpace(t, Head(t));
    if (i == t.size()) return Fault{i, "the file holds no value"};
    if (auto f = ValueScanner(t, false).Read(i)) return f;
    i = SkipSpace(t, i);
    if (i < t.size()) return Fault{i, "text after the end of the document"};
    return std::nullopt;
}

std::optional<Fault> MemberValueFault(std::string_view t, size_t offset) {
    if (auto f = ValueScanner(t, true).Read(offset)) return f;
    // The parser reads on at the comma or brace after the value. Skipping a string that a colon
    // follows, it takes the string for a key and skips on to the next closing bracket or brace,
    // so that what stood between would go unread.
    offset = SkipSpace(t, offset);
    if (offset == t.size()) return Fault{offset, std::string(kNotClosed) + ": the file ends here"};
    if (t[offset] != ',' && t[offset] != '}') return OutOfPlace(t, offset);
    return std::nullopt;
}

namespace {

// The end of the value at i, in a text that is JSON as far as it goes; npos when it is not.
size_t SkipValue(std::string_view t, size_t i) {
    size_t depth = 0;
    do {
        i = SkipSpace(t, i);
        if (i == t.size()) return std::string_view::npos;
        char c = t[i];
        if (c == '[' || c == '{') {
            ++depth;
            ++i;
        } else if (c == ']' || c == '}') {
            if (depth == 0) return std::string_view::npos;
            --depth;
            ++i;
        } else if (c == ',' || c == ':') {
            if (depth == 0) return std::string_view::npos;
            ++i;
        } else if (c == '"') {
            if (ReadString(t, i, nullptr)) return std::string_view::npos;
        } else {
            while (i < t.size() && !Ends(t, i) && t[i] != ':') ++i;
        }
    } while (depth > 0);
    return i;
}

}  // namespace

size_t Find(std::string_view t, std::string_view pointer) {
    size_t at = SkipSpace(t, Head(t));
    std::string key, step;
    while (!pointer.empty() && pointer[0] == '/' && at < t.size()) {
        // The next step of the pointer, with its escapes undone.
        size_t end = pointer.find('/', 1);
        std::string_view raw = pointer.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        pointer = end == std::string_view::npos ? std::string_view() : pointer.substr(end);
        step.clear();
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '~' && k + 1 < raw.size()) step += raw[++k] == '1' ? '/' : '~';
            else step += raw[k];
        }
        char c = t[at];
        if (c != '{' && c != '[') return at;
        size_t index = 0;
        if (c == '[') {
            if (step.empty() || step.size() > 18 || step.find_first_not_of("0123456789") != std::string::npos)
                return at;
            index = std::stoull(step);
        }
        size_t i = SkipSpace(t, at + 1);
        for (size_t item = 0;; ++item) {
            if (i >= t.size() || t[i] == ']' || t[i] == '}') return at;
            bool here = c == '[' && item == index;
            if (c == '{') {
                key.clear();
                if (t[i] != '"' || ReadString(t, i, &key)) return at;
                i = SkipSpace(t, i);
                if (i >= t.size() || t[i] != ':') return at;
                i = SkipSpace(t, i + 1);
                here = key == step;
            }
            if (here) {
                at = i;
                break;
            }
            i = SkipValue(t, i);
            if (i == std::string_view::npos) return at;
            i = SkipSpace(t, i);
            if (i >= t.size() || t[i] != ',') return at;
            i = SkipSpace(t, i + 1);
        }
    }
    return at;
}

std::vector<std::string> MemberNames(std::string_view t) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < t.size() && t[i] == '"') {
        if (ReadString(t, i, &names.emplace_back())) break;
        i = SkipSpace(t, i);
        if (i == t.size() || t[i] != ':') break;
        i = SkipValue(t, i + 1);
        if (i == std::string_view::npos) break;
        i = SkipSpace(t, i);
        if (i < t.size() && t[i] == ',') i = SkipSpace(t, i + 1);
    }
    return names;
}

std::string Excerpt(std::string_view t, size_t offset, size_t longest) {
    size_t i = SkipSpace(t, std::min(offset, t.size()));
    size_t end = i < t.size() ? SkipValue(t, i) : i;
    if (end == std::string_view::npos) end = t.size();
    std::string out;
    size_t characters = 0;
    bool inString = false, escaped = false, space = false;
    for (; i < end; ++i) {
        char c = t[i];
        if (!inString && IsSpace(c)) {
            space = true;
            continue;
        }
        bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // a character
        if (characters + (starts ? 1 : 0) + (space ? 1 : 0) > longest) return out + "...";
        if (space) out += ' ', ++characters, space = false;
        out += c;
        characters += starts ? 1 : 0;
        if (escaped) escaped = false;
        else if (inString && c == '\\') escaped = true;
        else if (c == '"') inString = !inString;
    }
    return out;
}

size_t WholeNumbers(std::string_view t, size_t offset) {
    size_t i = SkipSpace(t, offset), n = 0;
    if (i == t.size() || t[i] != '[') return 0;
    for (i = SkipSpace(t, i + 1);; i = SkipSpace(t, i + 1)) {
        const size_t from = i;
        if (i < t.size() && t[i] == '-') ++i;
        while (i < t.size() && IsDigit(t[i])) ++i;
        if (i == from || !IsDigit(t[i - 1])) return 0;
        ++n;
        i = SkipSpace(t, i);
        if (i < t.size() && t[i] == ']') return n;
        if (i == t.size() || t[i] != ',') return 0;
    }
}

bool IsNumber(std::string_view text) {
    size_t end = NumberEnd(text, 0);
    return end != std::string_view::npos && Ends(text, end);
}

}  // namespace kelvane::jsonscan
