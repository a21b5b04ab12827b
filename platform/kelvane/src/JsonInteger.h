// Whole numbers read from JSON files, checked against the range of the type they are read into.
#pragma once

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace kelvane {

// Raised for a number that its field cannot hold; the readers treat it like a value of the
// wrong kind in that field.
struct BadInteger : std::domain_error {
    using std::domain_error::domain_error;
};

// The value as a T: a whole number within T's range. A fraction, a number out of range and a
// value that is no number raise, instead of wrapping into another valid value.
template <typename T>
T JsonInteger(const nlohmann::json& v) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using L = std::numeric_limits<T>;
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u <= static_cast<uint64_t>(L::max())) return static_cast<T>(u);
    } else if (v.is_number_integer()) {
        auto i = v.get<int64_t>();
        if (i >= 0 ? static_cast<uint64_t>(i) <= static_cast<uint64_t>(L::max())
                   : L::is_signed && i >= static_cast<int64_t>(L::min()))
            return static_cast<T>(i);
    } else if (v.is_number_float()) {
        auto d = static_cast<long double>(v.get<double>());
        if (d == std::floor(d) && d >= static_cast<long double>(L::min()) &&
            d <= static_cast<long double>(L::max()))
            return static_cast<T>(d);
    } else {
        throw BadInteger("a number is needed, not " + std::string(v.type_name()));
    }
    throw BadInteger("the number " + v.dump() + " is not a whole number in range");
}

}  // namespace kelvane
