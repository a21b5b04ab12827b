#include "JsonWrite.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "kelvane/Utf8.h"

namespace kelvane::jsonwrite {

void Writer::Key(std::string_view key) {
    String(key);
    out_ += ':';
    first_ = true;
}

void Writer::String(std::string_view text) {
    Separate();
    static const char* hex = "0123456789abcdef";
    out_ += '"';
    size_t plain = 0;  // start of the run not yet copied
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t n = Utf8Length(text.substr(i));
            if (n == 0) throw BadText("a text is not UTF-8");
            i += n;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out_.append(text.substr(plain, i - plain));
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\b':
            out_ += "\\b";
            break;
        case '\f':
            out_ += "\\f";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default: {
            char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out_.append(e, 6);
        }
        }
        plain = ++i;
    }
    out_.append(text.substr(plain));
    out_ += '"';
}

void Writer::Int(int64_t v) {
    Separate();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void Writer::UInt(uint64_t v) {
    Separate();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

namespace {

// The digits of a number of at most four decimals below 1e9 (most coordinates of a model), written
// in place of the general shortest digits, which take longer: such a number is m / 10^4 for an m
// exact below 2^53, and the decimal m / 10^4 reads back as it, since the division rounds as reading
// does. Below 1e9 no other m' lies within half a unit of its last place, so that no other digits
// of that length read back as it; without m's trailing zeros they are the shortest, since fewer
// decimals that read back as it would be such an m too. Null for any other number.
char* FewDecimals(char* out, double v) {
    if (v < 1e-4 || v >= 1e9) return nullptr;
    const double m = std::nearbyint(v * 1e4);
    if (m / 1e4 != v) return nullptr;
    auto digits = static_cast<uint64_t>(m);
    int decimals = 4;
    while (decimals > 0 && digits % 10 == 0) {
        digits /= 10;
        --decimals;
    }
    static constexpr uint64_t kUnit[] = {1, 10, 100, 1000, 10000};
    out = std::to_chars(out, out + 24, digits / kUnit[decimals]).ptr;
    *out++ = '.';
    if (decimals == 0) *out++ = '0';
    // The decimals, their leading zeros kept.
    for (uint64_t rest = digits % kUnit[decimals], unit = kUnit[decimals] / 10; unit > 0; unit /= 10) {
        *out++ = static_cast<char>('0' + rest / unit);
        rest %= unit;
    }
    return out;
}

}  // namespace

// The shortest digits that read back as the number, laid out as files written before have them:
// plain, with at least one digit after the point (1.0, 0.0001, 123456789012345.0), from 1e-4 to
// below 1e15, and else a digit, its fraction and a signed exponent of two digits or more (1e-05,
// 1.5e+15, 5e-324). The number picks the layout as its digits would: no double below 1e15 has
// shortest digits of 1e15 or more, nor one below the double nearest 1e-4 digits of 1e-4 or more.
void Writer::Double(double v) {
    if (!std::isfinite(v)) return Null();
    Separate();
    char buf[32];
    char* end = buf;
    if (std::signbit(v)) *end++ = '-';
    v = std::fabs(v);
    if (v == 0) {
        end = std::copy_n("0.0", 3, end);
    } else if (char* few = FewDecimals(end, v)) {
        end = few;
    } else if (v >= 1e-4 && v < 1e15) {
        end = std::to_chars(end, buf + sizeof buf, v, std::chars_format::fixed).ptr;
        if (std::find(buf, end, '.') == end) end = std::copy_n(".0", 2, end);
    } else {
        end = std::to_chars(end, buf + sizeof buf, v, std::chars_format::scientific).ptr;
    }
    out_.append(buf, end);
}

void Writer::Point(const math::Point& p) {
    BeginArray();
    Double(p.X);
    Double(p.Y);
    Double(p.Z);
    EndArray();
}

// ---------------------------------------------------------------- compacting

namespace {

class Compactor {
public:
    explicit Compactor(std::string_view s) : s_(s) { out_.reserve(s.size()); }

    std::string Run() {
        Value(0);
        Spaces();
        if (i_ != s_.size()) Fail();
        return std::move(out_);
    }

private:
    static constexpr int kMaxDepth = 1024;

    [[noreturn]] void Fail() { throw BadText("the stored data is not valid JSON"); }
    void Spaces() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    char Peek() {
        Spaces();
        if (i_ >= s_.size()) Fail();
        return s_[i_];
    }
    void Expect(char c) {
        if (Peek() != c) Fail();
        out_ += c;
        ++i_;
    }
    bool Digits() {
        size_t from = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > from;
    }

    void Value(int depth) {
        if (depth > kMaxDepth) Fail();
        switch (Peek()) {
        case '{':
            return Container(depth, '}', true);
        case '[':
            return Container(depth, ']', false);
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            return Number();
        }
    }

    void Container(int depth, char close, bool object) {
        out_ += s_[i_++];
        if (Peek() == close) {
            out_ += s_[i_++];
            return;
        }
        for (;;) {
            if (object) {
                if (Peek() != '"') Fail();
                String();
                Expect(':');
            }
            Value(depth + 1);
            char c = Peek();
            out_ += c;
            ++i_;
            if (c == close) return;
            if (c != ',') Fail();
        }
    }

    void String() {
        size_t from = i_++;
        for (;;) {
            if (i_ >= s_.size()) Fail();
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') break;
            if (c < 0x20) Fail();
            if (c != '\\') continue;
            if (i_ >= s_.size()) Fail();
            char e = s_[i_++];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k, ++i_)
                    if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) Fail();
            } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                Fail();
            }
        }
        out_.append(s_.substr(from, i_ - from));
    }

    void Literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) Fail();
        out_.append(word);
        i_ += word.size();
    }

    void Number() {
        size_t from = i_;
        if (s_[i_] == '-') ++i_;
        if (i_ < s_.size() && s_[i_] == '0') ++i_;
        else if (!Digits()) Fail();
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!Digits()) Fail();
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!Digits()) Fail();
        }
        out_.append(s_.substr(from, i_ - from));
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string out_;
};

}  // namespace

std::string Compact(std::string_view json) { return Compactor(json).Run(); }

}  // namespace kelvane::jsonwrite
