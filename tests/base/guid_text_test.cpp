// The bytes of a version 4 GUID made from random bits, and the text of a GUID: the math library's
// GUIDs and the file layer's working folders are written by these alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelvane/GuidText.h"

namespace {

// The bits go in byte by byte from the lowest of each 64; the version and the variant take their
// bits whatever the random ones were.
TEST(GuidText, Version4BytesAndTheirText) {
    struct Case {
        const char* what;
        uint64_t low, high;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {"no bits", 0, 0, "00000000-0000-4000-8000-000000000000"},
             {"every bit", ~uint64_t{0}, ~uint64_t{0}, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
             {"each byte its index", 0x0706050403020100, 0x0f0e0d0c0b0a0908, "00010203-0405-4607-8809-0a0b0c0d0e0f"},
         })
        EXPECT_EQ(kelvane::GuidText(kelvane::Version4GuidBytes(c.low, c.high)), c.text) << c.what;
    // Bytes that no version 4 GUID holds are written as they are.
    kelvane::GuidBytes bytes{0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89,
                             0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    EXPECT_EQ(kelvane::GuidText(bytes), "abcdef01-2345-6789-1032-547698badcfe");
}

}  // namespace
