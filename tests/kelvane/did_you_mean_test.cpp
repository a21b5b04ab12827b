// The names that a message suggests for one that is not known.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kelvane/DidYouMean.h"
#include "kelvane/OneForm.h"

using namespace kelvane;

namespace {

// "Did you mean" names every name equally near, or none.
TEST(DidYouMean, TheNearestNames) {
    const std::vector<std::string_view> names{"profile", "profile2", "path", "points", "-log", "-ip"};
    struct Case {
        const char* key;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{{"profil2", "did you mean profile or profile2?"},
                                           {"profle", "did you mean profile?"},
                                           {"-LOG", "did you mean -log?"},
                                           {"-lg", "did you mean -log?"},
                                           {"paht", "did you mean path?"},
                                           {"poinst", "did you mean points?"},
                                           {"xyz", ""},
                                           {"", ""}})
        EXPECT_EQ(DidYouMean(c.key, names), c.said) << c.key;
    EXPECT_TRUE(NearestNames("profil2", {}).empty());
}

// A slip is counted in characters, not in the bytes of their UTF-8: one character off is one slip,
// whether it is "e" or a character of three or four bytes, and a name of five characters or more
// takes two, however many bytes they are.
TEST(DidYouMean, TheNearestNamesCountCharacters) {
    const std::vector<std::string_view> names{"Family",
                                              "ParameterPrefix",
                                              "\u8a2d\u5099",
                                              "Gr\u00f6\u00dfe",
                                              "\u041d\u0430\u0441\u043e\u0441",
                                              "\u03a3\u03c9\u03bb\u03ae\u03bd\u03b1\u03c2",
                                              "Is\u0131t\u0131c\u0131",
                                              "\u0130klimlendirici"};
    struct Case {
        std::string key;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             // One character changed, added or dropped.
             {"Fam\u00e9ly", "did you mean Family?"},
             {"Family\u00a0", "did you mean Family?"},
             {"Family\u200b", "did you mean Family?"},
             {"Fam\u2060ily", "did you mean Family?"},
             {"Famil\u65e5", "did you mean Family?"},
             {"Family\U0001F600", "did you mean Family?"},
             {"P\u0430rameterPrefix", "did you mean ParameterPrefix?"},
             // Two in a long name, of whatever width.
             {"\u200bParameterPrefix\ufe0f", "did you mean ParameterPrefix?"},
             {"\U0001F600ParameterPrefi", "did you mean ParameterPrefix?"},
             // A short name of non-ASCII characters, and letter case past ASCII as Unicode folds it:
             // "\u00df" is "ss" in one case.
             {"\u8a2d", "did you mean \u8a2d\u5099?"},
             {"\u8a2d\u5099\u5099", "did you mean \u8a2d\u5099?"},
             {"GR\u00d6SSE", "did you mean Gr\u00f6\u00dfe?"},
             {"Gr\u00f6sse", "did you mean Gr\u00f6\u00dfe?"},
             {"\u041d\u0410\u0421\u041e\u0421", "did you mean \u041d\u0430\u0441\u043e\u0441?"},
             {"\u03a3\u03a9\u039b\u0389\u039d\u0391\u03a3", "did you mean \u03a3\u03c9\u03bb\u03ae\u03bd\u03b1\u03c2?"},
             {"\u0412\u0415\u041d\u0422\u0418\u041b\u042c", ""},
             // Turkish writes the capital of "\u0131" as "I", and of "i" as "\u0130".
             {"ISITICI", "did you mean Is\u0131t\u0131c\u0131?"},
             {"\u0130KL\u0130MLEND\u0130R\u0130C\u0130", "did you mean \u0130klimlendirici?"},
             // Bytes that are no UTF-8 each count as one.
             {"Famil\xff", "did you mean Family?"},
             {"F\xff\xff\xffly", ""},
             // Three slips are too many.
             {"\u200b\u200bParameterPrefix\u200b", ""},
         })
        EXPECT_EQ(DidYouMean(c.key, names), c.said) << c.key;
    EXPECT_TRUE(LooksMisspelt("Family\u200b", "Family"));
}

// A name that a message lists or suggests may be a key of a user's file of any length: each is
// said cut as a name is, at a character, with how many bytes more it holds, the rest whole.
TEST(DidYouMean, ANameListedOrSuggestedIsSaidCut) {
    const std::string accented = std::string(199, 'a') + "\u00e9\u00e9", plain(300, 'b');
    const std::vector<std::string_view> names{"Pump", accented, plain};
    const std::string said[] = {"Pump", std::string(199, 'a') + " (and 4 bytes more)",
                                std::string(200, 'b') + " (and 100 bytes more)"};
    EXPECT_EQ(Listed(names), said[0] + ", " + said[1] + ", " + said[2]);
    EXPECT_EQ(DidYouMeanSaid(names), "did you mean " + said[0] + ", " + said[1] + " or " + said[2] + "?");
}

// Names written in other characters are one in the compatibility form, and where they differ is
// said of each: only the characters that differ, those of ASCII as they are.
TEST(OneForm, NamesThatLookAlike) {
    struct Case {
        const char* first;
        const char* second;
        bool one;
        std::string apartFirst, apartSecond;
    };
    for (const Case& c : std::vector<Case>{
             {"Debug\uff33erialTask", "DebugSerialTask", true, "U+FF33", "\"S\""},
             {"\uff30\uff55\uff4d\uff50", "Pump", true, "U+FF30 U+FF55 U+FF4D U+FF50", "\"Pump\""},
             {"\ufb01lter", "filter", true, "U+FB01", "\"fi\""},
             // An accent apart from its letter (decomposed) and the letter that holds it.
             {"Cafe\u0301s", "Caf\u00e9s", true, "U+0065 U+0301", "U+00E9"},
             {"\uff8a\uff9f\uff72\uff8c\uff9f", "\u30d1\u30a4\u30d7", true, "U+FF8A U+FF9F U+FF72 U+FF8C U+FF9F",
              "U+30D1 U+30A4 U+30D7"},
             // Letter case, a letter of another script and a name that is the same are not.
             {"pump", "Pump", false, "\"p\"", "\"P\""},
             {"\u0420ump", "Pump", false, "U+0420", "\"P\""},
             {"Pump", "Pump", false, "nothing", "nothing"},
             // A byte that is no UTF-8 is no character of any form.
             {"Pump\xff", "Pump\xff", false, "nothing", "nothing"},
             {"Pum\xff", "Pump", false, "the byte 0xff", "\"p\""},
             // Where they differ is found past a byte that is no UTF-8, and past a character of
             // four bytes, each as many bytes as it is read from.
             {"\xff" "abc", "\xff" "abd", false, "\"c\"", "\"d\""},
             {"\U00020000abc", "\U00020000abd", false, "\"c\"", "\"d\""},
         }) {
        EXPECT_EQ(OneInForm(c.first, c.second), c.one) << c.first;
        const Apart apart = WhereApart(c.first, c.second);
        EXPECT_EQ(apart.first, c.apartFirst) << c.first;
        EXPECT_EQ(apart.second, c.apartSecond) << c.first;
    }
    EXPECT_EQ(OneForm("\uff30\u00bd"), "P1\u20442");
    EXPECT_FALSE(OneForm("P\xff").has_value());
}

// Where names differ in their letters, each part is told as the letters it shows, of any script;
// by its code points where it holds what does not show as itself.
TEST(OneForm, WhereNamesDifferInTheirLettersTheLettersAreShown) {
    struct Case {
        const char* first;
        const char* second;
        std::string apartFirst, apartSecond;
    };
    for (const Case& c : std::vector<Case>{
             {"pump", "Pump", "\"p\"", "\"P\""},
             {"\u041d\u0410\u0421\u041e\u0421", "\u041d\u0430\u0441\u043e\u0441", "\"\u0410\u0421\u041e\u0421\"",
              "\"\u0430\u0441\u043e\u0441\""},
             {"\u03c3\u03b1", "\u03a3\u03b1", "\"\u03c3\"", "\"\u03a3\""},
             {"K\u00fchler", "K\u00dchler", "\"\u00fc\"", "\"\u00dc\""},
             // A mark apart from its letter, a blank of another width, a control: code points.
             {"Cafe\u0301", "Cafe", "U+0301", "nothing"},
             {"Fan\u2009coil", "Fan coil", "U+2009", "\" \""},
             {"Fan\u3000coil", "Fan coil", "U+3000", "\" \""},
             {"Pump\u0085", "Pump", "U+0085", "nothing"},
             {"Pum\xff", "Pump", "the byte 0xff", "\"p\""},
         }) {
        const Apart apart = WhereApartShown(c.first, c.second);
        EXPECT_EQ(apart.first, c.apartFirst) << c.first;
        EXPECT_EQ(apart.second, c.apartSecond) << c.first;
    }
    // Letters in one case, of every script, a final sigma as the sigma it is.
    EXPECT_EQ(CaseFoldedCharacters("\u041d\u0410\u0421\u041e\u0421"),
              CaseFoldedCharacters("\u041d\u0430\u0441\u043e\u0441"));
    EXPECT_EQ(CaseFoldedCharacters("\u0391\u03a3"), CaseFoldedCharacters("\u03b1\u03c2"));
    EXPECT_EQ(CaseFoldedCharacters("PuMp\xff"), (std::u32string{'p', 'u', 'm', 'p', 0x110000 + 0xff}));
    // A letter that folds to two: "\u00df" and its capital "\u1e9e" are "ss".
    EXPECT_EQ(CaseFoldedCharacters("Stra\u00dfe"), U"strasse");
    EXPECT_EQ(CaseFoldedCharacters("STRA\u1e9eE"), U"strasse");
    EXPECT_EQ(CaseFoldedCharacters("ISITICI"), CaseFoldedCharacters("Is\u0131t\u0131c\u0131"));
    EXPECT_EQ(CaseFoldedCharacters("\u0130NC\u0130"), U"inci");
}

// Names that differ from end to end are told apart in a few words however long they are: a part
// quoted cut as a value is, or its first code points named, with how many more follow.
TEST(OneForm, WhereLongNamesDifferFromEndToEndThePartsAreCut) {
    const std::string a(size_t{1} << 20, 'a');
    std::string wide, capital, small;
    for (int k = 0; k < 100000; ++k) wide += "\uff41", capital += "\u0416", small += "\u0436";
    const std::string sixteen = [] {
        std::string named = "U+FF41";
        for (int k = 1; k < 16; ++k) named += " U+FF41";
        return named;
    }();
    const Apart ascii = WhereApart("x" + a + "x", "y" + a + "y");
    EXPECT_EQ(ascii.first, "\"x" + std::string(199, 'a') + "\" (and 1048378 bytes more)");
    EXPECT_EQ(ascii.second, "\"y" + std::string(199, 'a') + "\" (and 1048378 bytes more)");
    const Apart form = WhereApart(wide, std::string(100000, 'a'));
    EXPECT_EQ(form.first, sixteen + " (and 99984 more)");
    EXPECT_EQ(form.second, "\"" + std::string(200, 'a') + "\" (and 99800 bytes more)");
    const Apart letters = WhereApartShown(capital, small);
    EXPECT_EQ(letters.first, "\"" + capital.substr(0, 200) + "\" (and 199800 bytes more)");
    EXPECT_EQ(letters.second, "\"" + small.substr(0, 200) + "\" (and 199800 bytes more)");
}

}  // namespace
