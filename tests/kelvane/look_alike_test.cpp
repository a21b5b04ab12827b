// Characters that look like others though the compatibility form does not write them alike, as
// Unicode's confusables have them: which do, what each is taken for, and how a message names them.
#include <gtest/gtest.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "kelvane/Core.h"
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

// What is left where no piece of two texts looks alike is told in a few words however long it is:
// quoted cut as a value is, or its first characters named, with how many more follow.
TEST(LookAlike, WhatIsLeftOfLongTextsIsCut) {
    EXPECT_EQ(WrittenOtherwise("Pump" + std::string(size_t{1} << 20, 'a'), "Pump", "X"),
              "writes \"" + std::string(200, 'a') + "\" (and 1048376 bytes more) where X writes nothing");
    std::string cyrillic, sixteen = "U+0436 CYRILLIC SMALL LETTER ZHE";
    for (int k = 0; k < 100000; ++k) cyrillic += "\u0436";
    for (int k = 1; k < 16; ++k) sixteen += " U+0436 CYRILLIC SMALL LETTER ZHE";
    EXPECT_EQ(WrittenOtherwise(cyrillic, "x", "X"), "writes " + sixteen + " (and 99984 more) where X writes \"x\"");
}

// What is left past the pieces that look alike is told from the character it starts at, however
// many bytes each character before it is written in: a letter of two bytes, one of four.
TEST(LookAlike, WhatIsLeftIsToldFromTheCharacterItStartsAt) {
    struct Case {
        const char* first;
        const char* second;
        std::string written;  // the second called X
    };
    for (const Case& c : std::vector<Case>{
             {"\u0420umpxyz", "Pump", "writes U+0420 CYRILLIC CAPITAL LETTER ER and \"xyz\" where X writes \"P\" and nothing"},
             {"\U0001f600\u0420umpxyz", "\U0001f600Pump",
              "writes U+0420 CYRILLIC CAPITAL LETTER ER and \"xyz\" where X writes \"P\" and nothing"},
             {"Pump", "\u0420umpxyz", "writes \"P\" and nothing where X writes U+0420 CYRILLIC CAPITAL LETTER ER and \"xyz\""},
         })
        EXPECT_EQ(WrittenOtherwise(c.first, c.second, "X"), c.written) << c.first;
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

// Meant as the digits of a number or a GUID, the letters O and o are taken for the digit 0 and l and
// I for 1, as is a letter outside ASCII that looks like one of them; meant as words, each stands.
TEST(LookAlike, ALetterMeantAsADigitIsTakenForIt) {
    struct Case {
        const char* text;
        MeantAs meant;
        std::string as, named;  // the text so taken, and the characters taken, named
    };
    for (const Case& c : std::vector<Case>{
             {"1O0−l", MeantAs::Digits, "100-1",
              "the letter \"O\", which looks like \"0\", U+2212 MINUS SIGN, which looks like \"-\", and the "
              "letter \"l\", which looks like \"1\""},
             {"oОI", MeantAs::Digits, "001",
              "the letter \"o\", which looks like \"0\", U+041E CYRILLIC CAPITAL LETTER O, which looks like "
              "\"0\", and the letter \"I\", which looks like \"1\""},
             {"９０", MeantAs::Digits, "90",
              "U+FF19 FULLWIDTH DIGIT NINE, which looks like \"9\", and U+FF10 FULLWIDTH DIGIT ZERO, which looks "
              "like \"0\""},
             // A digit of another script is taken for its value, whatever it looks like: U+0665 looks
             // like "o", U+0660 like ".", and U+06F4 like no digit; meant as a word, by its look.
             {"1\u0665\u06600", MeantAs::Digits, "1500",
              "U+0665 ARABIC-INDIC DIGIT FIVE, which is the digit 5, and U+0660 ARABIC-INDIC DIGIT ZERO, which is "
              "the digit 0"},
             {"\u06f4\u06f5", MeantAs::Digits, "45",
              "U+06F4 EXTENDED ARABIC-INDIC DIGIT FOUR, which is the digit 4, and U+06F5 EXTENDED ARABIC-INDIC DIGIT "
              "FIVE, which is the digit 5"},
             {"\u0665", MeantAs::Words, "o", "U+0665 ARABIC-INDIC DIGIT FIVE, which looks like \"o\""},
             // What looks like no digit stands, as do honest digits, and the letters meant as words.
             {"2dXあÿ", MeantAs::Digits, "2dXあÿ", ""},
             {"1O0l", MeantAs::Words, "1O0l", ""},
             {"О", MeantAs::Words, "O", "U+041E CYRILLIC CAPITAL LETTER O, which looks like \"O\""},
         }) {
        const AsAscii looks = AsAsciiLooks(c.text, c.meant);
        EXPECT_EQ(looks.text, c.as) << c.text;
        EXPECT_EQ(LookAlikesNamed(looks.taken, c.meant), c.named) << c.text;
    }
}

// A spoof checker that does not open, as where ICU finds none of its data.
USpoofChecker* CheckerThatDoesNotOpen(UErrorCode* status) {
    *status = U_MISSING_RESOURCE_ERROR;
    return nullptr;
}

// The system's loader, but for the libraries and functions whose names hold one of `denied`: of
// those it asks the system for a name that no system has, so that the reason is the system's own.
// Where `checkerFails`, the spoof checker's opening is one that fails.
class DenyingLoader : public IcuLoader {
public:
    explicit DenyingLoader(std::vector<std::string> denied, bool checkerFails = false)
        : denied_(std::move(denied)), checkerFails_(checkerFails) {}
    void* Open(const char* name) override {
        ++opened;
        return SystemIcuLoader().Open(Asked(name).c_str());
    }
    void* Function(void* library, const char* name) override {
        if (checkerFails_ && std::string(name).starts_with("uspoof_open"))
            return reinterpret_cast<void*>(&CheckerThatDoesNotOpen);
        return SystemIcuLoader().Function(library, Asked(name).c_str());
    }
    std::string Failure() override { return SystemIcuLoader().Failure(); }

    int opened = 0;  // the libraries asked for

private:
    std::string Asked(const char* name) const {
        for (const std::string& d : denied_)
            if (std::string(name).find(d) != std::string::npos) return std::string(name) + "-missing";
        return name;
    }
    std::vector<std::string> denied_;
    bool checkerFails_;
};

// What a message says where ICU cannot be opened through the loader, or lacks a function: the
// look-alikes that ICU tells are not told, the others are; a character without its name is named
// by its code point; and the log says the loader's reason, once, with what a message then lacks.
// ICU is opened only once a message asks, and once.
TEST(LookAlike, WhatIsSaidWhereICUCannotBeOpened) {
    fetest::TempDir dir;
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    struct Case {
        const char* what;
        std::vector<std::string> denied;
        std::vector<std::string> logged;  // what the one line of the log holds; none where it has none
        bool alike;                       // an en dash is told as a hyphen
        const char* name;                 // of the en dash
        char32_t cyrillicI;               // what U+0406 is taken for
        bool checkerFails = false;        // the spoof checker is there but does not open
    };
    const std::string noSkeletons =
        "names that look alike are told only where Unicode's compatibility form (NFKC) makes them one";
    for (const Case& c : std::vector<Case>{
             {"everything there", {}, {}, true, "U+2013 EN DASH", 'I'},
             {"no common library",
              {"libicuuc"},
              {"ICU cannot be opened (libicuuc.so.", "-missing: cannot open shared object file",
               "): " + noSkeletons + ", and characters are named by their code points alone"},
              false,
              "U+2013",
              0},
             {"no library of the spoof checker",
              {"libicui18n"},
              {"ICU cannot be opened (libicui18n.so.", "-missing: cannot open shared object file"},
              false,
              "U+2013",
              0},
             {"no spoof checker",
              {"uspoof_open"},
              {"ICU is opened without a function that messages ask of it (", "undefined symbol: uspoof_open_",
               "-missing): " + noSkeletons},
              false,
              "U+2013 EN DASH",
              0},
             {"no skeletons",
              {"uspoof_getSkeletonUTF8"},
              {"undefined symbol: uspoof_getSkeletonUTF8_", "-missing): " + noSkeletons},
              false,
              "U+2013 EN DASH",
              0},
             {"a spoof checker that does not open",
              {},
              {"ICU's spoof checker does not open (ICU's error " + std::to_string(U_MISSING_RESOURCE_ERROR) +
               "): " + noSkeletons},
              false,
              "U+2013 EN DASH",
              0,
              true},
             {"no names of characters",
              {"u_charName"},
              {"undefined symbol: u_charName_", "-missing): characters are named by their code points alone"},
              true,
              "U+2013",
              'I'},
             {"no kinds of characters",
              {"u_charType"},
              {"undefined symbol: u_charType_",
               "-missing): of the characters of ASCII that one looks like, the first is taken, not the one of its own "
               "kind"},
              true,
              "U+2013 EN DASH",
              '1'},
         }) {
        SCOPED_TRACE(c.what);
        DenyingLoader loader(c.denied, c.checkerFails);
        UseIcuLoader(&loader);
        ASSERT_TRUE(ExportLogger::Initialize("Log"));
        EXPECT_EQ(loader.opened, 0);
        EXPECT_EQ(LookAlike("FCU\u20131", "FCU-1"), c.alike);
        const int opened = loader.opened;
        EXPECT_GT(opened, 0);
        EXPECT_EQ(UnicodeName(0x2013), c.name);
        EXPECT_EQ(AsciiLookAlike(0x406), c.cyrillicI);
        // What the compatibility form tells needs no ICU.
        EXPECT_EQ(AsciiLookAlike(0xff41), 'a');
        EXPECT_EQ(loader.opened, opened);
        const std::string path = ExportLogger::FilePath();
        ExportLogger::Close();
        UseIcuLoader(nullptr);
        const std::string log = fetest::ReadFile(path);
        if (c.logged.empty()) {
            EXPECT_EQ(log, "Log\n");
        } else {
            // The title and one line.
            ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
            for (const std::string& part : c.logged)
                EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
        }
    }
    unsetenv("XDG_STATE_HOME");
}

}  // namespace
