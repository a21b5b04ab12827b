// Reading the stand-in's JSON files straight into structs, with the on-demand parser: values are
// taken in one pass, in the order the file gives them, and checked as they are taken.
#pragma once

#include <simdjson.h>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "kelvane/Math.h"

namespace kelvane::jsonread {

namespace od = simdjson::ondemand;

// Raised for a file that is not of the form expected: a value of the wrong kind, a number that
// its field cannot hold, a missing field. The readers map it to their "malformed" result.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raised for a file that is no JSON text at all.
struct NotJson : Malformed {
    using Malformed::Malformed;
};

// Running out of memory is no fault of the file: it raises std::bad_alloc.
inline void Check(simdjson::error_code e) {
    switch (e) {
    case simdjson::SUCCESS: return;
    case simdjson::MEMALLOC: throw std::bad_alloc();
    // JSON, but not of the form expected.
    case simdjson::INCORRECT_TYPE:
    case simdjson::NUMBER_OUT_OF_RANGE:
    case simdjson::INDEX_OUT_OF_BOUNDS:
    case simdjson::NO_SUCH_FIELD:
    case simdjson::SCALAR_DOCUMENT_AS_VALUE: throw Malformed(simdjson::error_message(e));
    default: throw NotJson(simdjson::error_message(e));
    }
}

template <typename T>
T Take(simdjson::simdjson_result<T>&& r) {
    T v{};
    Check(std::move(r).get(v));
    return v;
}

// Takes an array or an object; a value of another kind is malformed for the reason given.
template <typename T, typename R>
T Expect(R&& result, const char* why) {
    T v{};
    auto e = std::move(result).get(v);
    if (e == simdjson::INCORRECT_TYPE) throw Malformed(why);
    Check(e);
    return v;
}

// A null value, consumed; anything else is left for the caller.
inline bool IsNull(od::value& v) { return Take(v.is_null()); }

// The value as a T: a whole number within T's range. A fraction, a number out of range and a
// value that is no number are malformed, instead of wrapping into another valid value; 1.0
// counts as the whole number 1.
template <typename T>
T Integer(od::value v) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using L = std::numeric_limits<T>;
    od::number n = Take(v.get_number());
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
    throw Malformed("a number is not a whole number in the range of its field");
}

// Null gives the fallback, as an absent field does.
template <typename T>
T OptionalInteger(od::value v, T fallback) {
    return IsNull(v) ? fallback : Integer<T>(v);
}

inline double Number(od::value v) { return Take(v.get_double()); }
inline double OptionalNumber(od::value v, double fallback) { return IsNull(v) ? fallback : Number(v); }
inline bool OptionalBoolean(od::value v, bool fallback) { return IsNull(v) ? fallback : Take(v.get_bool()); }
inline std::string_view Text(od::value v) { return Take(v.get_string()); }
inline std::string OptionalText(od::value v) { return IsNull(v) ? std::string() : std::string(Text(v)); }

// Calls f(key, value) for every field of an object, in file order; a later field of the same
// name comes later, so that it wins when f assigns.
template <typename F>
void ForEachField(od::object object, F&& f) {
    for (auto field : object) {
        od::field entry = Take(std::move(field));
        std::string_view key = Take(entry.unescaped_key());
        f(key, entry.value());
    }
}
template <typename F>
void ForEachField(od::value v, F&& f) {
    ForEachField(Take(v.get_object()), std::forward<F>(f));
}
// The root object of a document. The parser takes a second document after it for valid JSON,
// so a reader that has gone through the root calls End to refuse what follows.
inline od::object Root(od::document& doc) { return Take(doc.get_object()); }
inline void End(od::document& doc) {
    const char* at = nullptr;
    if (doc.current_location().get(at) != simdjson::OUT_OF_BOUNDS) throw NotJson("text after the end of the document");
}

// Calls f(item) for every item of an array; null counts as an empty array.
template <typename F>
void ForEachItem(od::value v, F&& f) {
    if (IsNull(v)) return;
    od::array array = Take(v.get_array());
    for (auto item : array) f(Take(std::move(item)));
}

// [x, y, z]
inline math::Point ReadPoint(od::value v) {
    double c[3];
    size_t n = 0;
    auto array = Expect<od::array>(v.get_array(), "a point is an array of three numbers");
    for (auto item : array) {
        if (n == 3) throw Malformed("a point is an array of three numbers");
        c[n++] = Number(Take(std::move(item)));
    }
    if (n != 3) throw Malformed("a point is an array of three numbers");
    return {c[0], c[1], c[2]};
}

}  // namespace kelvane::jsonread
