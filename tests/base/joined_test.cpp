// The joining of a message's list: every list that a message says of the front ends and the file
// layer is joined by it alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kelvane/Joined.h"

namespace {

TEST(Joined, TheLastTwoAndTheOthers) {
    struct Case {
        std::vector<std::string> parts;
        std::string_view last, between;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {{}, " and ", ", ", ""},
             {{"A"}, " and ", ", ", "A"},
             {{"A", "B"}, " and ", ", ", "A and B"},
             {{"A", "B", "C"}, " and ", ", ", "A, B and C"},
             {{"A", "B", "C", "D"}, " or ", ", ", "A, B, C or D"},
             // Parts that hold commas of their own.
             {{"A, 1", "B, 2", "C"}, ", and ", ", ", "A, 1, B, 2, and C"},
             {{"A, 1", "B", "C"}, " and ", " and ", "A, 1 and B and C"},
             // An empty part keeps its place.
             {{"A", "", "C"}, " and ", ", ", "A,  and C"},
         })
        EXPECT_EQ(kelvane::Joined(c.parts, c.last, c.between), c.text) << c.text;
    // Any text a string appends, by default " and " between the last two.
    EXPECT_EQ(kelvane::Joined(std::vector<const char*>{"in braces", "in capitals"}), "in braces and in capitals");
    EXPECT_EQ(kelvane::Joined(std::vector<std::string_view>{"x", "y", "z"}), "x, y and z");
}

}  // namespace
