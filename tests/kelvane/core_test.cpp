// The core library stand-in's log. (The strict UTF-8 that the log, the database writer and the
// strict reading of JSON take alike: json_scan_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"
#include "kelvane/Core.h"
#include "kelvane/Shown.h"

using namespace kelvane;
using fetest::TempDir;

namespace {

TEST(ExportLog, WritesIndentedLinesUnderTheTitle) {
    TempDir dir;
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    ExportLogger::WriteLine("before");  // nothing open yet
    ASSERT_TRUE(ExportLogger::Initialize("Log[a/b]"));
    ExportLogger::WriteLine("one");
    ExportLogger::EnterSection();
    ExportLogger::WriteLine("two");
    ExportLogger::LeaveSection();
    ExportLogger::LeaveSection();
    ExportLogger::WriteLine("three");
    std::string path = ExportLogger::FilePath();
    ExportLogger::Close();
    ExportLogger::WriteLine("after");
    EXPECT_EQ(path, dir / "pivralink/logs/Log[a_b].log");
    EXPECT_EQ(fetest::ReadFile(path), "Log[a/b]\none\n  two\nthree\n");
    unsetenv("XDG_STATE_HOME");
}

// The log's Failure() is the reason of the last call to open it or make its folder alone: a log
// that opens after a folder that could not be made leaves no error.
TEST(ExportLog, AFailureIsTheReasonOfTheLastCallAlone) {
    TempDir dir;
    setenv("XDG_STATE_HOME", dir.Write("a file", "").c_str(), 1);
    EXPECT_FALSE(ExportLogger::MakeFolder());
    EXPECT_NE(ExportLogger::Failure().Text(), "");
    EXPECT_FALSE(ExportLogger::Initialize("Log"));
    EXPECT_NE(ExportLogger::Failure().Text(), "");
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    EXPECT_TRUE(ExportLogger::Initialize("Log"));
    EXPECT_FALSE(ExportLogger::Failure()) << ExportLogger::Failure().Text();
    ExportLogger::Close();
    unsetenv("XDG_STATE_HOME");
}

// What a line of the log or of the standard error would not show as itself is escaped; every
// other character, Japanese text and its wide space among them, is written as it is.
TEST(ExportLog, LinesShowWhatWouldNotShow) {
    struct Case {
        const char* what;
        std::string text, written;
    };
    const std::vector<Case> cases{
        {"controls and a backslash", "a\tb\r\n\x1b\x7f\\", "a\\tb\\r\\n\\x1b\\x7f\\\\"},
        {"bytes that are no UTF-8", "\xff\xfe x \x80 \xc3", "\\xff\\xfe x \\x80 \\xc3"},
        {"an overlong form and a surrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // Shift_JIS's "報告書.rvt": its middle bytes make U+4D40F, of a plane that holds nothing.
        {"bytes of another encoding that make a code point of an empty plane", "\x95\xf1\x8d\x90\x8f\x91.rvt",
         "\\x95\\xf1\\x8d\\x90\\x8f\\x91.rvt"},
        {"the first and the last code point of the empty planes", "\xf1\x80\x80\x80 \xf3\x9f\xbf\xbf",
         "\\xf1\\x80\\x80\\x80 \\xf3\\x9f\\xbf\\xbf"},
        {"ideographs of the planes beside them, and a character for private use", "\U00020b9f\U0003134a\U000f0000",
         "\U00020b9f\U0003134a\U000f0000"},
        {"a no-break space and a zero-width one", "true\u00a0 a\u200bb", "true\\u00a0 a\\u200bb"},
        {"a byte-order mark, a mark of direction, a C1 control", "\ufeffx\u202ey\u0085", "\\ufeffx\\u202ey\\u0085"},
        {"a tag character", "a\U000e0041", "a\\U000e0041"},
        // What Unicode lets a font show as nothing, and the letters and patterns that show as a blank.
        {"variation selectors", "Debug\ufe0fSerial\U000e0101Task\u180b", "Debug\\ufe0fSerial\\U000e0101Task\\u180b"},
        {"a Braille blank, Khmer inherent vowels, Hangul fillers", "a\u2800b\u17b4\u17b5c\u3164\u115f\uffa0",
         "a\\u2800b\\u17b4\\u17b5c\\u3164\\u115f\\uffa0"},
        {"format characters of musical and shorthand text", "\U0001d173\U0001bca0", "\\U0001d173\\U0001bca0"},
        {"text that shows", "出力ログ\u3000é ü €", "出力ログ\u3000é ü €"},
        // A letter that would be taken for one of the script of most of its word.
        {"a Cyrillic or Greek letter among Latin ones, and a Latin one among Cyrillic ones",
         "P\u0430rameterPrefix Parts.Fl\u043ew \u039futput \u041d\u0430\u0441\u043ec",
         "P\\u0430rameterPrefix Parts.Fl\\u043ew \\u039futput \u041d\u0430\u0441\u043e\\u0063"},
        {"a letter of the phonetic alphabet, which is Latin, beside a Cyrillic one", "\u0261\u043e", "\u0261\\u043e"},
        {"words that begin with a letter of Cyrillic Supplement", "\u051bueue \u0501ebug", "\\u051bueue \\u0501ebug"},
        {"words of one script, and letters that look like none of the others",
         "\u041d\u0430\u0441\u043e\u0441 \u0394P \u03bcm Gr\u00f6\u00dfe",
         "\u041d\u0430\u0441\u043e\u0441 \u0394P \u03bcm Gr\u00f6\u00dfe"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / "line";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(WriteEscapedLine(fd, c.text), 0) << c.what;
        ::close(fd);
        EXPECT_EQ(fetest::ReadFile(path), c.written + "\n") << c.what;
    }
}

// What a name holds that does not show, and the name as it looks: most names, of ASCII or of
// accented letters, show as they are, and so do a word of one script and a wide space within a
// name; a blank at an end, one within that is no space, and a letter among those of another
// script that it looks like do not.
TEST(Shown, ANameIsSaidAsItLooksWhereItDoesNotShowAsItIs) {
    struct Case {
        const char* what;
        std::string name, unseen, plain;
    };
    const std::vector<Case> cases{
        {"ASCII", "Parts.Airflow", "", "Parts.Airflow"},
        {"accented Latin letters", "Parts.D\u00e9bit Gr\u00f6\u00dfe", "", "Parts.D\u00e9bit Gr\u00f6\u00dfe"},
        {"Japanese with a wide space within", "\u51fa\u529b\u3000\u30ed\u30b0", "", "\u51fa\u529b\u3000\u30ed\u30b0"},
        {"a word of Cyrillic, one of Greek", "\u041d\u0430\u0441\u043e\u0441 \u0394P", "", "\u041d\u0430\u0441\u043e\u0441 \u0394P"},
        {"a space at its end", "Pump ", "ends in a space", "Pump"},
        {"a wide space at its start", "\u3000Pump", "begins with an ideographic space, U+3000", "Pump"},
        {"a no-break space within", "Fan\u00a0coil", "holds a no-break space, U+00A0, which shows as a space", "Fan coil"},
        {"a soft hyphen", "Air\u00adflow", "holds a soft hyphen, U+00AD, which does not show", "Airflow"},
        {"a Cyrillic letter among Latin ones", "P\u0430rameter",
         "holds U+0430, a Cyrillic letter that looks like the Latin a", "Parameter"},
        {"a Greek letter among Latin ones", "\u039futput", "holds U+039F, a Greek letter that looks like the Latin O",
         "Output"},
    };
    for (const Case& c : cases) {
        std::string plain;
        const std::string unseen = UnseenIn(c.name, &plain);
        EXPECT_EQ(unseen.substr(0, c.unseen.size()), c.unseen) << c.what << ": " << unseen;
        EXPECT_EQ(unseen.empty(), c.unseen.empty()) << c.what << ": " << unseen;
        EXPECT_EQ(plain, c.plain) << c.what;
    }
}

// Of a name that holds several characters that do not show as themselves, each is said, once,
// with how often, those that stand alike together and those at its ends first, so that a user who
// takes out the first does not meet the next on the next run; the first four, and how many more.
TEST(Shown, EachCharacterThatDoesNotShowIsSaidOnceWithHowOften) {
    struct Case {
        const char* what;
        std::string name, unseen, plain;
    };
    for (const Case& c : std::vector<Case>{
             {"controls, one twice", "L\u0092eau\u0085\u0085\u0096_",
              "holds U+0092, U+0085 twice and U+0096, which do not show", "Leau_"},
             {"three times", "a\u00adb\u00adc\u00ad",
              "ends in a soft hyphen, U+00AD and holds a soft hyphen, U+00AD "
              "twice, which does not show",
              "abc"},
             {"within, three times", "a\u0085b\u0085c\u0085d", "holds U+0085 3 times, which does not show", "abcd"},
             {"a blank at each end", " Pump\u00a0", "begins with a space and ends in a no-break space, U+00A0", "Pump"},
             {"what shows as a space and what shows as nothing", "Fan\u00a0co\u00adil\u2009unit",
              "holds a no-break space, U+00A0 and a space of another width, U+2009, which show as spaces and holds a "
              "soft hyphen, U+00AD, which does not show",
              "Fan coil unit"},
             // Where a name of one holds a comma, the list is parted by "and" alone.
             {"three that show as spaces", "Fan\u00a0coil\u2009unit\u202fA",
              "holds a no-break space, U+00A0 and a space of another width, U+2009 and a space of another width, "
              "U+202F, which show as spaces",
              "Fan coil unit A"},
             {"two letters of another script", "P\u0430r\u0430m\u0435ter",
              "holds U+0430 twice, a Cyrillic letter that looks like the Latin a and U+0435, a Cyrillic letter that "
              "looks like the Latin e",
              "Parameter"},
             {"more than four", "A\u0080\u0081\u0082\u0083\u0084\u0086B",
              "holds U+0080, U+0081, U+0082 and U+0083, which do not show (and 2 more)", "AB"},
         }) {
        std::string plain;
        EXPECT_EQ(UnseenIn(c.name, &plain), c.unseen) << c.what;
        EXPECT_EQ(plain, c.plain) << c.what;
    }
    // Named as a message asks: a control by its name.
    EXPECT_EQ(UnseenSaid(UnseenCharacters("\u0085x\u0085"), C1ControlName),
              "begins with U+0085 NEXT LINE (NEL) and ends in U+0085 NEXT LINE (NEL)");
}

}  // namespace
