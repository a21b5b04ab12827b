// The cut of UTF-8 (its strict reading is tested with those who take it, in tests/kelvane/core_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kelvane/Utf8.h"

namespace {

// A cut never leaves part of a character: it stops before the character that would not fit.
TEST(Utf8, ACutKeepsWholeCharactersOnly) {
    struct Case {
        std::string text;
        size_t maxBytes;
        std::string kept;
    };
    const std::string euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80";
    for (const Case& c : std::vector<Case>{{"abc", 5, "abc"},
                                           {"abc", 3, "abc"},
                                           {"abc", 2, "ab"},
                                           {"abc", 0, ""},
                                           {"a" + euro, 4, "a" + euro},
                                           {"a" + euro, 3, "a"},
                                           {"a" + euro, 2, "a"},
                                           {euro + euro, 5, euro},
                                           {smile + "x", 4, smile},
                                           {smile + "x", 3, ""}}) {
        EXPECT_EQ(kelvane::CutUtf8(c.text, c.maxBytes), c.kept)
            << ::testing::PrintToString(c.text) << " " << c.maxBytes;
    }
}

// A view that ends at the limit is kept whole, and the byte the buffer holds past its end, here
// a continuation byte, is never looked at: a name cut out of a longer line is such a view.
TEST(Utf8, AViewOfNoMoreThanTheLimitIsKeptWholeWhateverFollowsIt) {
    struct Case {
        std::string buffer;  // the view's bytes and what follows it
        size_t viewBytes;
        size_t maxBytes;
        size_t kept;
    };
    const std::string euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80";
    for (const Case& c : std::vector<Case>{{"ab\x80", 2, 2, 2},
                                           {"a" + euro + "\x80", 4, 4, 4},
                                           {smile + "\x80\x80", 4, 4, 4},
                                           {"ab\x80", 2, 3, 2},
                                           {euro + euro, 5, 4, 3}}) {
        const std::string_view view(c.buffer.data(), c.viewBytes);
        EXPECT_EQ(kelvane::CutUtf8Length(view, c.maxBytes), c.kept)
            << ::testing::PrintToString(c.buffer) << " " << c.viewBytes << " " << c.maxBytes;
    }
}

}  // namespace
