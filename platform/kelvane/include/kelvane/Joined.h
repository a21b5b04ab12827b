// The one joining of a message's list, beneath the file layer and the rest of kelvane alike, as a
// sentence joins its parts: "A", "A and B", "A, B and C".
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace kelvane {

// The parts (texts of any kind a string appends: std::string, std::string_view, const char*) in
// their order, `last` between the last two and `between` between the others: "A, B or C" with
// " or "; "A and B and C" with " and " for both, where a part may hold a comma of its own.
template <typename Parts>
std::string Joined(const Parts& parts, std::string_view last = " and ", std::string_view between = ", ") {
    std::string text;
    const size_t count = std::size(parts);
    size_t i = 0;
    for (const auto& part : parts) {
        if (i != 0) text += i + 1 == count ? last : between;
        text += part;
        ++i;
    }
    return text;
}

}  // namespace kelvane
