// Arrays, each item of which says its index when it is malformed, and the points that are
// arrays of three numbers.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string>

#include "JsonReadErrors.h"
#include "JsonReadValues.h"
#include "kelvane/Math.h"

namespace kelvane::jsonread {

// Calls f(index, item) for every item of an array, and says the index of the item that is
// malformed. F returns false to stop.
template <typename F>
void ForEachIndexed(od::array array, F&& f) {
    // One handler for the whole array, not one per item: the items of a mesh's faces are many.
    size_t index = 0;
    od::value v;
    bool taken = false;
    try {
        for (auto item : array) {
            taken = false;
            v = Take(std::move(item));
            taken = true;
            if (!f(index, v)) return;
            ++index;
        }
    } catch (Malformed& e) {
        e.Within(index, taken ? v.raw_json_token().data() : nullptr);
        throw;
    }
}

// Calls f(item) for every item of an array; a null is refused as any other value that is no array.
template <typename F>
void ForEachItem(od::value v, F&& f) {
    ForEachIndexed(Expect(v, v.get_array(), "an array"), [&](size_t, od::value item) {
        f(item);
        return true;
    });
}

inline constexpr const char* kPoint = "a point: an array of three numbers";

// Refuses `v` as a point, for its coordinate `x` of error `e` when it has one: a coordinate that
// the parser refuses as a number gives that error.
[[noreturn, gnu::cold, gnu::noinline]] inline void RefusePoint(od::value& v, od::value* x = nullptr,
                                                               simdjson::error_code e = simdjson::SUCCESS) {
    if (x && !OfAnotherKind(*x, e, od::json_type::number)) Raise(e);
    if (!x && !IsNullValue(v)) {
        Malformed fault = Malformed::OfValue(std::string("expected ") + kPoint, v.raw_json_token().data());
        fault.SayDecimalCommas();
        throw fault;
    }
    RefuseKind(v, kPoint);
}

// [x, y, z]
inline math::Point ReadPoint(od::value v) {
    double c[3];
    size_t n = 0;
    auto array = Expect(v, v.get_array(), kPoint);
    for (auto item : array) {
        od::value x = Take(std::move(item));
        if (n == 3) RefusePoint(v);
        auto e = x.get_double().get(c[n++]);
        if (e != simdjson::SUCCESS) RefusePoint(v, &x, e);
    }
    if (n != 3) RefusePoint(v);
    return {c[0], c[1], c[2]};
}

}  // namespace kelvane::jsonread
