// Taking the values of a JSON text one at a time, each checked as it is taken: a value of another
// kind, or a number that its field cannot hold, is malformed.
#pragma once

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "JsonReadErrors.h"
#include "JsonScan.h"

namespace kelvane::jsonread {

namespace od = simdjson::ondemand;

// Raises the error: running out of memory is no fault of the file, and raises std::bad_alloc.
// The failures are out of line, here and below, so that the readers' loops stay small.
[[noreturn, gnu::cold, gnu::noinline]] inline void Raise(simdjson::error_code e) {
    switch (e) {
    case simdjson::MEMALLOC:
        throw std::bad_alloc();
    // JSON, but not of the form expected.
    case simdjson::INCORRECT_TYPE:
    case simdjson::NUMBER_OUT_OF_RANGE:
    case simdjson::INDEX_OUT_OF_BOUNDS:
    case simdjson::NO_SUCH_FIELD:
    case simdjson::SCALAR_DOCUMENT_AS_VALUE:
        throw Malformed("expected a value of another kind");
    default:
        throw NotJson(e);
    }
}

inline void Check(simdjson::error_code e) {
    if (e != simdjson::SUCCESS) Raise(e);
}

// Whether the error of taking a value as some kind says that the value is of another kind: a
// string where a number is expected is no malformed number.
inline bool OfAnotherKind(od::value& v, simdjson::error_code e, od::json_type expected) {
    if (e == simdjson::INCORRECT_TYPE || e == simdjson::NUMBER_OUT_OF_RANGE) return true;
    // A number beyond what the parser holds (past 64 bits, or 1e999) is a number all the same.
    if (e == simdjson::NUMBER_ERROR && jsonscan::IsNumber(v.raw_json_token())) return true;
    od::json_type type;
    return e != simdjson::MEMALLOC && v.type().get(type) == simdjson::SUCCESS && type != expected;
}

// Whether the value is null, which stands for no value: a reader that has a value there refuses
// it as one that is not there, not as one of the wrong kind.
inline bool IsNullValue(od::value& v) {
    od::json_type type;
    return v.type().get(type) == simdjson::SUCCESS && type == od::json_type::null;
}

// A number written with a decimal comma, as a string ("1,5"): what it is meant to be, with a point.
inline std::string DecimalComma(std::string_view token) {
    if (token.size() < 5 || token.front() != '"' || token.back() != '"') return {};
    std::string_view s = token.substr(1, token.size() - 2);
    const size_t comma = s.find(',');
    auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (comma == std::string_view::npos) return {};
    std::string_view whole = s.substr(0, comma);
    if (whole.starts_with('-')) whole.remove_prefix(1);
    if (!digits(whole) || !digits(s.substr(comma + 1))) return {};
    return std::string(s.substr(0, comma)) + "." + std::string(s.substr(comma + 1));
}

// Refuses `v`, a value of another kind than `expected` (or beyond `range`), at the value: "null
// where EXPECTED is expected" for a null, else "expected EXPECTED" and the value found, with the
// number meant when it is one written with a decimal comma.
[[noreturn, gnu::cold, gnu::noinline]] inline void RefuseKind(od::value& v, std::string_view expected,
                                                              std::string_view range = {}) {
    const char* at = v.raw_json_token().data();
    if (IsNullValue(v)) throw Malformed("null where " + std::string(expected) + " is expected", at);
    std::string why = "expected " + std::string(expected) + std::string(range);
    if (std::string meant = DecimalComma(v.raw_json_token()); !meant.empty())
        why += " (the decimal sign is a point: " + meant + ")";
    throw Malformed::OfValue(std::move(why), at);
}

// The failure of taking `v` as a value of the kind: "expected " and `expected`, at the value,
// when it is of another kind; else the error itself.
[[noreturn, gnu::cold, gnu::noinline]] inline void Refuse(od::value& v, simdjson::error_code e, od::json_type kind,
                                                          const char* expected) {
    if (!OfAnotherKind(v, e, kind)) Raise(e);
    RefuseKind(v, expected,
               e == simdjson::NUMBER_ERROR ? " from -1.7976931348623157e308 to 1.7976931348623157e308" : "");
}

template <typename T>
T Take(simdjson::simdjson_result<T>&& r) {
    T v{};
    Check(std::move(r).get(v));
    return v;
}

// The kind of JSON value that gives a T.
template <typename T>
constexpr od::json_type KindOf() {
    if constexpr (std::is_same_v<T, od::object>) return od::json_type::object;
    else if constexpr (std::is_same_v<T, od::array>) return od::json_type::array;
    else if constexpr (std::is_same_v<T, std::string_view>) return od::json_type::string;
    else if constexpr (std::is_same_v<T, bool>) return od::json_type::boolean;
    else return od::json_type::number;
}

// The value that `v` gives as a T; a value of another kind, or a number that a T cannot hold,
// is malformed: "expected " and `expected`, at the value.
template <typename T>
T Expect(od::value& v, simdjson::simdjson_result<T>&& result, const char* expected) {
    T out{};
    auto e = std::move(result).get(out);
    if (e != simdjson::SUCCESS) Refuse(v, e, KindOf<T>(), expected);
    return out;
}

// A null value, consumed; anything else is left for the caller. Only a member that may be null
// asks: everywhere else a null is refused as a value that is not there (RefuseKind).
inline bool IsNull(od::value& v) { return Take(v.is_null()); }

// Refuses `v` as a T: "expected a whole number from MIN to MAX", or the error `e` of taking it
// as a number when it is a number that the parser refuses.
template <typename T>
[[noreturn, gnu::cold, gnu::noinline]] void RefuseInteger(od::value& v, simdjson::error_code e) {
    if (e != simdjson::SUCCESS && !OfAnotherKind(v, e, od::json_type::number)) Raise(e);
    using L = std::numeric_limits<T>;
    RefuseKind(v, "a whole number from " + std::to_string(L::min()) + " to " + std::to_string(L::max()));
}

// The value as a T: a whole number within T's range. A fraction, a number out of range and a
// value that is no number are malformed, instead of wrapping into another valid value; 1.0
// counts as the whole number 1.
template <typename T>
T Integer(od::value v) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using L = std::numeric_limits<T>;
    od::number n;
    auto e = v.get_number().get(n);
    if (e == simdjson::SUCCESS) {
        switch (n.get_number_type()) {
        case od::number_type::unsigned_integer:
            if (n.get_uint64() <= static_cast<uint64_t>(L::max())) return static_cast<T>(n.get_uint64());
            break;
        case od::number_type::signed_integer: {
            int64_t i = n.get_int64();
            if (i >= 0 ? static_cast<uint64_t>(i) <= static_cast<uint64_t>(L::max())
                       : L::is_signed && i >= static_cast<int64_t>(L::min()))
                return static_cast<T>(i);
            break;
        }
        default: {
            auto d = static_cast<long double>(n.get_double());
            if (d == std::floor(d) && d >= static_cast<long double>(L::min()) &&
                d <= static_cast<long double>(L::max()))
                return static_cast<T>(d);
        }
        }
    }
    RefuseInteger<T>(v, e);
}

// Null gives the fallback, as an absent field does: for the head of a file, whose refusal says
// what it found there.
template <typename T>
T OptionalInteger(od::value v, T fallback) {
    return IsNull(v) ? fallback : Integer<T>(v);
}

inline double Number(od::value v) { return Expect(v, v.get_double(), "a number"); }
inline bool Boolean(od::value v) { return Expect(v, v.get_bool(), "true or false"); }
inline std::string_view Text(od::value v) { return Expect(v, v.get_string(), "a string"); }
inline std::string OptionalText(od::value v) { return IsNull(v) ? std::string() : std::string(Text(v)); }

}  // namespace kelvane::jsonread
