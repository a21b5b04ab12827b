// Characters that look like others though the compatibility form does not write them alike, as
// Unicode's confusables have them: which do, what each is taken for, and how a message names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane/LookAlike.h"

using namespace kelvane;

namespace {

TEST(LookAlike, TextsOfOneSkeleton) {
    struct Case {
        const char* first;
        const char* second;
        bool alike;
        std::string written;  // WrittenOtherwise of the two, the second called X; empty where they are not alike
    };
    for (const Case& c : std::vector<Case>{
             {"FCU\u20131", "FCU-1", true, "writes U+2013 EN DASH where X writes \"-\""},
             {"\u0420ump", "Pump", true, "writes U+0420 CYRILLIC CAPITAL LETTER ER where X writes \"P\""},
             // Each place once, however often it stands.
             {"6b1f\u20134e5f\u20134\u0430", "6b1f-4e5f-4a", true,
              "writes U+2013 EN DASH and U+0430 CYRILLIC SMALL LETTER A where X writes \"-\" and \"a\""},
             // Pieces of two characters for one, and letters of ASCII that look alike.
             {"Pu\u0433n", "Pum", true, "writes U+0433 CYRILLIC SMALL LETTER GHE \"n\" where X writes \"m\""},
             {"rnodel", "model", true, "writes \"rn\" where X writes \"m\""},
             {"Coil", "CoiI", true, "writes \"l\" where X writes \"I\""},
             // Not alike: the same text, another text, letter case, bytes that are no UTF-8.
             {"FCU-1", "FCU-1", false, ""},
             {"FCU-2", "FCU-1", false, ""},
             {"pump", "Pump", false, ""},
             {"Pump\xff", "Pump\xff", false, ""},
         }) {
        EXPECT_EQ(LookAlike(c.first, c.second), c.alike) << c.first;
        if (c.alike) {
            EXPECT_EQ(WrittenOtherwise(c.first, c.second, "X"), c.written) << c.first;
        }
    }
    EXPECT_FALSE(Skeleton("Pum\xff").has_value());
}

TEST(LookAlike, WhatACharacterIsTakenForAndHowItIsNamed) {
    struct Case {
        char32_t u;
        char32_t like;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{
             {0x2013, '-', "U+2013 EN DASH"},
             {0x2212, '-', "U+2212 MINUS SIGN"},
             {0x430, 'a', "U+0430 CYRILLIC SMALL LETTER A"},
             // The compatibility form's character where it has one.
             {0xff0e, '.', "U+FF0E FULLWIDTH FULL STOP"},
             {0xff41, 'a', "U+FF41 FULLWIDTH LATIN SMALL LETTER A"},
             // Of several of one skeleton, the one of its own kind: a capital letter, not a digit.
             {0x406, 'I', "U+0406 CYRILLIC CAPITAL LETTER BYELORUSSIAN-UKRAINIAN I"},
             {0x41e, 'O', "U+041E CYRILLIC CAPITAL LETTER O"},
             {0x3042, 0, "U+3042 HIRAGANA LETTER A"},
             // A control has no name of its own, and ASCII is taken for itself.
             {0x85, 0, "U+0085"},
             {'a', 0, "U+0061 LATIN SMALL LETTER A"},
         }) {
        EXPECT_EQ(AsciiLookAlike(c.u), c.like) << c.name;
        EXPECT_EQ(UnicodeName(c.u), c.name);
    }
    const AsAscii looks = AsAsciiLooks("6b1f\u20134e5f\u20134\u0430\u3042\xff");
    EXPECT_EQ(looks.text, "6b1f-4e5f-4a\u3042\xff");
    EXPECT_EQ(looks.taken, (std::vector<char32_t>{0x2013, 0x430}));
    EXPECT_EQ(LookAlikesNamed(looks.taken),
              "U+2013 EN DASH, which looks like \"-\", and U+0430 CYRILLIC SMALL LETTER A, which looks like \"a\"");
    EXPECT_EQ(LookAlikesNamed({0xff0e}), "U+FF0E FULLWIDTH FULL STOP, which looks like \".\"");
}

}  // namespace
