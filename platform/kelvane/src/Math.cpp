/*
 * Reads numbers, GUIDs and enumerators from text, makes new GUIDs, and builds a matrix from the
 * normal and a direction of a plane. The readers trim the text first and then demand that all the
 * rest of it be used, so "12abc" is refused and not read as 12. A refusal comes back as an empty
 * optional or as an Error that quotes the text as the caller gave it. GUID::Parse rests on
 * TryParse, and ToEnum on ToInt32, so a change in what those take changes both. The random engine
 * is the one state that changes between calls, and a mutex guards it.
 */
#include "kelvane/Math.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include "kelvane/Error.h"
#include "kelvane/GuidText.h"

namespace kelvane::math {

const Point Point::Empty{};
const Matrix Matrix::Identity{};

// The result is a view into the caller's text, so it lives no longer than that text does. For "
// 12\n" b is 1 and e is 2, which gives the two characters "12".
std::string_view Trim(std::string_view text) {
    const char* ws = " \t\r\n\v\f";
    auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

bool GUID::IsEmpty() const {
    for (auto b : bytes)
        if (b) return false;
    return true;
}

std::string GUID::ToString() const { return GuidText(bytes); }

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<GUID> GUID::TryParse(std::string_view text) {
    text = Trim(text);
    // One matching pair of braces or parentheses is taken off, and what was inside is not trimmed
    // again, so blanks within the braces fail the length test.
    if (text.size() >= 2 &&
        ((text.front() == '{' && text.back() == '}') || (text.front() == '(' && text.back() == ')')))
        text = text.substr(1, text.size() - 2);
    std::string digits;
    if (text.size() == 36) {
        for (size_t i = 0; i < 36; ++i) {
            // Hyphens must stand at these four places and nowhere else; 36 characters less 4 leave
            // the 32 digits that the loop over the bytes reads.
            bool hyphenSlot = (i == 8 || i == 13 || i == 18 || i == 23);
            if (hyphenSlot != (text[i] == '-')) return std::nullopt;
            if (!hyphenSlot) digits += text[i];
        }
    } else if (text.size() == 32) {
        digits = text;
    } else {
        return std::nullopt;
    }
    GUID g;
    for (int i = 0; i < 16; ++i) {
        int hi = HexValue(digits[2 * i]), lo = HexValue(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Two digits make one byte, in the order of the text: "aF" gives 10 * 16 + 15 = 175.
        g.bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return g;
}

Result<GUID> GUID::Parse(std::string_view text) {
    auto g = TryParse(text);
    if (!g) return Error::Said("not a GUID: " + QuotedValue(text));
    return *g;
}

GUID GUID::FromRandomBits(uint64_t a, uint64_t b) {
    GUID g;
    g.bytes = Version4GuidBytes(a, b);
    return g;
}

GUID GUID::NewGuid() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    // The engine is seeded once, at the first call, and is not made for use by several threads at
    // a time, so both draws are made under the lock.
    std::lock_guard lock(mutex);
    uint64_t a = engine(), b = engine();
    return FromRandomBits(a, b);
}

std::string GUID::NewID() { return NewGuid().ToString(); }

static Point Normalized(Point p) {
    double len = std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z);
    // A vector of no length is returned as it is, since dividing by zero would fill it with NaN.
    if (len == 0) return p;
    return {p.X / len, p.Y / len, p.Z / len};
}

Matrix Matrix::FromPlane(const Point& normal, const Point& direction) {
    Point z = Normalized(normal), x = Normalized(direction);
    // The cross product of z and x, of unit length only where normal and direction are
    // perpendicular. Normal (0,0,2) and direction (3,0,0) give y = (0,1,0).
    Point y{z.Y * x.Z - z.Z * x.Y, z.Z * x.X - z.X * x.Z, z.X * x.Y - z.Y * x.X};
    Matrix r;
    r.m = {x.X, y.X, z.X, 0, x.Y, y.Y, z.Y, 0, x.Z, y.Z, z.Z, 0, 0, 0, 0, 1};
    return r;
}

namespace StringConvert {

// The text without the "+" that may lead a number, which from_chars does not take; a sign after
// it ("+-5") is left for from_chars to refuse as the text's first character.
static std::string_view WithoutPlus(std::string_view t) {
    if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    return t;
}

Result<double> ToDouble(std::string_view text) {
    auto t = WithoutPlus(Trim(text));
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // A number that no double holds ("1e999") is one all the same.
    if (ec == std::errc::result_out_of_range && p == t.data() + t.size())
        return Error::Said("a number out of range: " + QuotedValue(text));
    // from_chars also reads "inf" and "nan", which the test for a finite value refuses.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
        return Error::Said("not a number: " + QuotedValue(text));
    return v;
}

template <typename T>
static Result<T> ToInteger(std::string_view text) {
    auto t = WithoutPlus(Trim(text));
    T v{};
    // For the unsigned types from_chars takes no minus sign, so "-1" is refused and does not wrap
    // round.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size())
        return Error::Said("not an integer in range: " + QuotedValue(text));
    return v;
}

Result<int32_t> ToInt32(std::string_view text) { return ToInteger<int32_t>(text); }
Result<uint32_t> ToUInt32(std::string_view text) { return ToInteger<uint32_t>(text); }
Result<uint64_t> ToUInt64(std::string_view text) { return ToInteger<uint64_t>(text); }

// What a text of an enumeration may be, for the message that refuses one: "(one of A, B or
// a number from 0 to 1)"; with `range`, the range of the whole numbers taken too.
static std::string Accepted(const std::vector<EnumName>& names, bool allowAnyNumber, bool range) {
    std::string list;
    int32_t low = 0, high = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += ", ";
        list += names[i].name;
        low = i == 0 ? names[i].value : std::min(low, names[i].value);
        high = i == 0 ? names[i].value : std::max(high, names[i].value);
    }
    // Widened to 64 bits because high - low can overflow an int32_t. Values 0, 1, 3 span 4 numbers
    // but have 3 names, so no range is told.
    bool contiguous = !names.empty() && int64_t{high} - low + 1 == static_cast<int64_t>(names.size());
    std::string numbers = allowAnyNumber ? "a whole number"
                          : contiguous   ? "a number from " + std::to_string(low) + " to " + std::to_string(high)
                                         : "the number of one of them";
    if (allowAnyNumber && range)
        numbers += " from " + std::to_string(std::numeric_limits<int32_t>::min()) + " to " +
                   std::to_string(std::numeric_limits<int32_t>::max());
    return " (one of " + list + " or " + numbers + ")";
}

Result<int32_t> ToEnum(std::string_view text, const std::vector<EnumName>& names, bool allowAnyNumber) {
    auto t = Trim(text);
    // Names are tried before numbers and must match in case.
    for (const auto& n : names)
        if (n.name == t) return n.value;
    Result<int32_t> number = ToInt32(t);
    if (!number.HasValue()) {
        number.Failure().Drop();  // said as a text of the enumeration
        // A whole number too large for any enumerator is one out of range, not a name.
        std::string_view digits = t;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Error::Said("enumerator value out of range: " + QuotedValue(text) +
                               Accepted(names, allowAnyNumber, true));
        return Error::Said("not an enumerator: " + QuotedValue(text) + Accepted(names, allowAnyNumber, false));
    }
    const int32_t v = number.Value();
    // The number is returned here even where no name has it.
    if (allowAnyNumber) return v;
    for (const auto& n : names)
        if (n.value == v) return v;
    return Error::Said("enumerator value out of range: " + QuotedValue(text) + Accepted(names, allowAnyNumber, false));
}

bool UuidToGuid(const GUID& guid, std::string& text) {
    text = guid.ToString();
    return true;
}

}  // namespace StringConvert
}  // namespace kelvane::math
