// Command line, language texts and the task-manager connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "PartsmithArgs.h"
#include "TaskMgrPipe.h"
#include "TaskMgrSystem.h"
#include "TaskPeer.h"
#include "TempDir.h"
#include "frontends/CommandLine.h"
#include "frontends/LanguageText.h"
#include "frontends/TaskMgrProcess.h"
#include "frontends/XmlFiles.h"
#include "kelvane/Core.h"
#include "kelvane/files/Paths.h"
#include "testkit/joined_thread.h"

using namespace frontends;
using testkit::PeerRule;
using testkit::TaskPeer;

namespace {

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    PartsmithArgs want;
    LanguageType language = LanguageType::EN;
};

class PartsmithArgsTable : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(PartsmithArgsTable, Parses) {
    const auto& c = GetParam();
    LanguageText::CurrentLanguageType = LanguageType::EN;
    PartsmithArgs got;
    got.isIndependentProcess = got.isOutputLogFile = got.isNotSkipCreate = true;  // reset by parse
    got.inputPath = "stale";
    ASSERT_EQ(GetArgs(c.args, got), c.ok);
    EXPECT_EQ(LanguageText::CurrentLanguageType, c.language);
    if (!c.ok) return;
    EXPECT_EQ(got.inputPath, c.want.inputPath);
    EXPECT_EQ(got.targetsPath, c.want.targetsPath);
    EXPECT_EQ(got.mappingPath, c.want.mappingPath);
    EXPECT_EQ(got.parameterSettingsPath, c.want.parameterSettingsPath);
    EXPECT_EQ(got.isIndependentProcess, c.want.isIndependentProcess);
    EXPECT_EQ(got.isOutputLogFile, c.want.isOutputLogFile);
    EXPECT_EQ(got.isNotSkipCreate, c.want.isNotSkipCreate);
}

PartsmithArgs P(std::string i, std::string t, std::string m, std::string p, bool ip = false, bool log = false,
                bool ns = false) {
    return {i, t, m, p, ip, log, ns};
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, PartsmithArgsTable,
    ::testing::Values(
        ArgsCase{"Nothing", {}, false, {}}, ArgsCase{"ThreePaths", {"-i", "a", "b", "c"}, false, {}},
        ArgsCase{"EmptyInput", {"-i", "", "b", "c", "d"}, false, {}},
        ArgsCase{"EmptyTargets", {"-i", "a", "", "c", "d"}, false, {}},
        ArgsCase{"EmptyParameterSettings", {"-i", "a", "b", "c", ""}, false, {}},
        ArgsCase{"OptionsOnly", {"-ip", "-log"}, false, {}},
        ArgsCase{"FourPaths", {"-i", "a", "b", "c", "d"}, true, P("a", "b", "c", "d")},
        // Values are taken as they stand, even when they look like options.
        ArgsCase{"PathsLookingLikeOptions", {"-i", "-ip", "/JP", "c", "d"}, true, P("-ip", "/JP", "c", "d")},
        ArgsCase{"EveryOption",
                 {"-notskip", "-i", "a", "All", "All", "All", "-ip", "-log"},
                 true,
                 P("a", "All", "All", "All", true, true, true)},
        // The last "-i" gives the paths; one that runs out fails the parse.
        ArgsCase{"LastInputWins", {"-i", "a", "b", "c", "d", "-i", "e", "f", "g", "h"}, true, P("e", "f", "g", "h")},
        ArgsCase{"LastInputShort", {"-i", "a", "b", "c", "d", "-i", "e"}, false, {}},
        // Unknown options are ignored; comparisons are case-sensitive.
        ArgsCase{"UnknownOptions", {"-IP", "-Log", "-x", "/XX", "-i", "a", "b", "c", "d"}, true, P("a", "b", "c", "d")},
        ArgsCase{
            "LanguageInLowerCase", {"/jp", "-i", "a", "b", "c", "d"}, true, P("a", "b", "c", "d"), LanguageType::EN},
        ArgsCase{"LastLanguageWins",
                 {"/JP", "/EN", "-i", "a", "b", "c", "d"},
                 true,
                 P("a", "b", "c", "d"),
                 LanguageType::EN},
        ArgsCase{"LanguageAfterThePaths",
                 {"/CN", "-i", "a", "b", "c", "d", "/JP"},
                 true,
                 P("a", "b", "c", "d"),
                 LanguageType::JP},
        ArgsCase{"Chinese", {"-i", "a", "b", "c", "d", "/CN"}, true, P("a", "b", "c", "d"), LanguageType::CN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutfeedArgs, TakesOneValueAndIgnoresNotSkip) {
    bool ip = false, log = false;
    std::string input;
    EXPECT_TRUE(GetArgs({"-notskip", "-i", "-log", "-ip"}, ip, input, log));
    EXPECT_EQ(input, "-log");
    EXPECT_TRUE(ip);
    EXPECT_FALSE(log);
    EXPECT_FALSE(GetArgs({"-i"}, ip, input, log));
    EXPECT_FALSE(GetArgs({"-log"}, ip, input, log));
}

// Each argument that the parse ignores is said once; the values after "-i" are no arguments of
// their own, whatever they look like.
TEST(IgnoredArgs, EachIsSaidOnce) {
    const std::string none = " is ignored: not one of -i, -ip, -log, -notskip, /EN, /JP, /CN";
    EXPECT_EQ(PartsmithArgsIgnored({"-lgo", "-i", "-x", "/JP", "c", "d", "-noskip", "-IP", "/jp", "model.dwg", "-lgo",
                                    "-log", "-notskip", "-ip", "/EN", "-IP"}),
              (std::vector<std::string>{"the argument \"-lgo\" is ignored: did you mean -log?",
                                        "the argument \"-noskip\" is ignored: did you mean -notskip?",
                                        "the argument \"-IP\" is ignored: did you mean -ip?",
                                        "the argument \"/jp\" is ignored: did you mean /JP?",
                                        "the argument \"model.dwg\"" + none}));
    EXPECT_EQ(OutfeedArgsIgnored({"-notskip", "-i", "-notskip", "-log", "-IP", "-notskip"}),
              (std::vector<std::string>{"the argument \"-notskip\" is ignored: not one of -i, -ip, -log, /EN, /JP, /CN",
                                        "the argument \"-IP\" is ignored: did you mean -ip?"}));
    EXPECT_TRUE(PartsmithArgsIgnored({"-i", "a", "b", "c", "d", "-ip", "-log", "-notskip", "/CN"}).empty());
}

// An argument that misses a known one is told the nearest known ones, all that are equally near;
// one that is a known argument but for its letter case, its dashes or a slash for a dash is told
// that one alone. Near none, the list of what the program knows. The argument stands in quotes,
// so that an empty one, or one with spaces, shows.
TEST(IgnoredArgs, ANearMissIsToldTheNearestArguments) {
    struct Case {
        bool partsmith;
        std::string arg, said;  // what follows `the argument "ARG" is ignored: `
    };
    const std::string partsmithNone = "not one of -i, -ip, -log, -notskip, /EN, /JP, /CN";
    const std::string outfeedNone = "not one of -i, -ip, -log, /EN, /JP, /CN";
    for (const auto& c : std::vector<Case>{// Letters missing, added, changed or swapped.
                                           {true, "-lg", "did you mean -log?"},
                                           {true, "-notskp", "did you mean -notskip?"},
                                           {true, "-nootskip", "did you mean -notskip?"},
                                           {false, "-lgo", "did you mean -log?"},
                                           // The letter case, the dashes, a slash for a dash or a dash for a slash.
                                           {true, "-LOG", "did you mean -log?"},
                                           {true, "--log", "did you mean -log?"},
                                           {true, "---log", "did you mean -log?"},
                                           {true, "log", "did you mean -log?"},
                                           {true, "/en", "did you mean /EN?"},
                                           {false, "/en", "did you mean /EN?"},
                                           {true, "-IP", "did you mean -ip?"},
                                           {true, "--notskip", "did you mean -notskip?"},
                                           {true, "/notskip", "did you mean -notskip?"},
                                           {true, "/I", "did you mean -i?"},
                                           // Dashes as a word processor writes them, a value after "=".
                                           {true, "\u2014log", "did you mean -log?"},
                                           {true, "\u2013notskip", "did you mean -notskip?"},
                                           {false, "\u2212ip", "did you mean -ip?"},
                                           {false, "\uff0dlog", "did you mean -log?"},
                                           {true, "\uff0fJP", "did you mean /JP?"},
                                           {false, "--log=yes", "did you mean -log?"},
                                           // As near to /JP as to -ip by letters, but -ip with a slash.
                                           {true, "/ip", "did you mean -ip?"},
                                           {false, "/IP", "did you mean -ip?"},
                                           // And /JP with a dash.
                                           {true, "-jp", "did you mean /JP?"},
                                           {true, "--CN", "did you mean /CN?"},
                                           // Equally near to two: both, in the order of the usage.
                                           {true, "-iq", "did you mean -i or -ip?"},
                                           {false, "/CP", "did you mean /JP or /CN?"},
                                           // Spaces count as letters, and show in the quotes.
                                           {true, "-log ", "did you mean -log?"},
                                           {true, " -ip", "did you mean -ip?"},
                                           // Near none.
                                           {true, "model.dwg", partsmithNone},
                                           {true, "-verbose", partsmithNone},
                                           {true, "", partsmithNone},
                                           {true, "--", partsmithNone},
                                           {true, "-", partsmithNone},
                                           {true, "/", partsmithNone},
                                           {false, "-notskip", outfeedNone},
                                           {false, "-notskp", outfeedNone},
                                           {false, "   ", outfeedNone}}) {
        std::vector<std::string> args{"-i", "a", "b", "c", "d", c.arg};
        if (!c.partsmith) args.erase(args.begin() + 2, args.begin() + 5);
        const auto said = c.partsmith ? PartsmithArgsIgnored(args) : OutfeedArgsIgnored(args);
        EXPECT_EQ(said, std::vector<std::string>{"the argument \"" + c.arg + "\" is ignored: " + c.said})
            << (c.partsmith ? "partsmith " : "outfeed ") << "'" << c.arg << "'";
    }
}

TEST(Paths, FolderAndBaseName) {
    struct Case {
        std::string path, folder, stem;
    };
    for (const auto& c : std::vector<Case>{{"/jobs/a.xml", "/jobs", "a"},
                                           {"/jobs/a.b.xml", "/jobs", "a.b"},
                                           {"/jobs.d/All", "/jobs.d", "All"},
                                           {"a.dwg", ".", "a"},
                                           {"/a", "/", "a"}}) {
        EXPECT_EQ(kelvane::files::SplitPath(c.path).first, c.folder) << c.path;
        EXPECT_EQ(kelvane::files::FileNameWithoutExtension(c.path), c.stem) << c.path;
    }
}

TEST(LanguageText, PicksTheCurrentLanguage) {
    using RF = LanguageText::RvtExportFile;
    LanguageText::CurrentLanguageType = LanguageType::EN;
    EXPECT_EQ(RF::TaskMessage01(), "Preparing the export ...");
    EXPECT_EQ(RF::TaskExtension02(), "{0} points / {1} points");
    LanguageText::CurrentLanguageType = LanguageType::JP;
    EXPECT_EQ(RF::TaskMessage02(), "要素を出力しています...");
    LanguageText::CurrentLanguageType = LanguageType::CN;
    EXPECT_EQ(RF::TaskMessage04(), "我们正在终止...");
    EXPECT_EQ(RF::TaskExtension03(), "");
    LanguageText::CurrentLanguageType = static_cast<LanguageType>(7);
    EXPECT_EQ(RF::TaskMessage03(), "Writing a project file ...");
    LanguageText::CurrentLanguageType = LanguageType::EN;
}

// ---------------------------------------------------------------- places in a text

// LF, CR LF and CR alone each end one line; a column counts characters, and the byte-order
// mark none; the same places whatever the order they are asked in.
TEST(TextPlaces, CountLinesAndCharacters) {
    const std::string text = "\xEF\xBB\xBF"
                             "a\r\nb\rc\n\xC3\xA9\xF0\x9F\x98\x80x\r\r\n";
    struct Case {
        size_t offset, line, column;
    };
    // A CR LF ends its line in one column: its line feed stands where its carriage return does.
    const std::vector<Case> cases{{0, 1, 1},  {3, 1, 1},  {4, 1, 2},  {5, 1, 2},  {6, 2, 1},  {7, 2, 2},
                                  {8, 3, 1},  {9, 3, 2},  {10, 4, 1}, {12, 4, 2}, {16, 4, 3}, {17, 4, 4},
                                  {18, 5, 1}, {19, 5, 1}, {20, 6, 1}, {99, 6, 1}};
    for (bool backwards : {false, true}) {
        TextPlaces places(text);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[backwards ? cases.size() - 1 - i : i];
            kelvane::Place p = places.At(c.offset, "f", "w");
            EXPECT_EQ(p.Say("t"),
                      "f, line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": w: t")
                << c.offset << (backwards ? " backwards" : "");
        }
    }
}

// However many places are asked on one long line, each byte is counted once, but for those
// from a mark before a place behind the last one asked.
TEST(TextPlaces, CountEachByteOnce) {
    std::string line;
    for (int i = 0; i < 20000; ++i) line += "<Family PartsGuid='\xC3\xA9'/>";
    const std::string text = "<r>\n" + line + "</r>";
    std::vector<size_t> offsets;
    for (size_t at = text.find("<F"); at != std::string::npos; at = text.find("<F", at + 1)) offsets.push_back(at);
    TextPlaces forwards(text);
    for (size_t at : offsets) forwards.At(at);
    EXPECT_EQ(forwards.Counted(), offsets.back());
    EXPECT_EQ(forwards.At(offsets.back()).column, 23 * (offsets.size() - 1) + 1);
    TextPlaces backwards(text);
    for (auto at = offsets.rbegin(); at != offsets.rend(); ++at) backwards.At(*at);
    EXPECT_LE(backwards.Counted(), text.size() + 4096 * offsets.size());
    EXPECT_EQ(backwards.At(offsets.front()).column, 1u);
}

// ---------------------------------------------------------------- task-manager connection

class TaskMgr : public ::testing::Test {
protected:
    // The runtime folder is there, as the system makes it at a login: the pipe's folder in it is
    // the task manager's to make.
    void SetUp() override {
        std::filesystem::create_directories(dir / "run");
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    }
    void TearDown() override { TaskMgrProcess::End(TaskMgrResult::OK); }
    // Short whatever TMPDIR is, so that the sockets below it fit.
    fetest::SocketDir dir;
};

// A timeout that cannot be used is said in the log once, however often it is asked for, and
// the default holds; one that can is used and not said. A number written in another form is told
// that it is one, how it is written otherwise and the seconds it means where they are plain and
// taken; what is no number, or a number in the form taken out of range, is told so.
TEST_F(TaskMgr, AnUnusableTimeoutIsLoggedOnceAndTheDefaultHolds) {
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ASSERT_TRUE(kelvane::ExportLogger::Initialize("Log[t]"));
    struct Case {
        const char* value;
        std::chrono::milliseconds timeout;
        bool said;
        std::string why = "";  // what is said of it, where that is not `no`
    };
    const std::string no = "is no number of seconds above 0 and up to 86400";
    const std::string point = " (the decimal sign is a point", thousands = point + ", and no sign parts the thousands";
    const std::string form = "is a number in a form not taken, ",
                      written = " (seconds are written in the digits 0 to 9, with a point before a fraction",
                      range = written + ", above 0 and up to 86400)";
    const std::string iso = form + "written as ISO 8601 writes a duration";
    const std::chrono::milliseconds fallback = TaskMgrProcess::kDefaultReplyTimeout;
    std::string want = "Log[t]\n";
    for (const auto& c : std::vector<Case>{
             {"abc", TaskMgrProcess::kDefaultReplyTimeout, true},
             {"2.5", std::chrono::milliseconds(2500), false},
             {"0", TaskMgrProcess::kDefaultReplyTimeout, true},
             {"-3", TaskMgrProcess::kDefaultReplyTimeout, true},
             {"86401", TaskMgrProcess::kDefaultReplyTimeout, true},
             {"12s", TaskMgrProcess::kDefaultReplyTimeout, true, form + "with the unit \"s\"" + written + ": 12)"},
             // Seconds in decimal digits, and nothing else.
             {"", TaskMgrProcess::kDefaultReplyTimeout, true},
             {"0x2", TaskMgrProcess::kDefaultReplyTimeout, true, form + "in hexadecimal" + written + ": 2)"},
             {"1e3", TaskMgrProcess::kDefaultReplyTimeout, true, form + "with an exponent" + written + ": 1000)"},
             {" 5", TaskMgrProcess::kDefaultReplyTimeout, true, form + "with white space before it" + written + ": 5)"},
             {"5 ", TaskMgrProcess::kDefaultReplyTimeout, true, form + "with white space after it" + written + ": 5)"},
             {"+5", TaskMgrProcess::kDefaultReplyTimeout, true, form + "with a plus sign" + written + ": 5)"},
             {"inf", TaskMgrProcess::kDefaultReplyTimeout, true},
             {"5.", TaskMgrProcess::kDefaultReplyTimeout, true,
              form + "with no digit after its point" + written + ": 5)"},
             {"0.001", std::chrono::milliseconds(1), false},
             {"0.0001", std::chrono::milliseconds(1), false},
             {"007", std::chrono::milliseconds(7000), false},
             {"86400", std::chrono::milliseconds(86400000), false},
             // A decimal comma: the numbers meant that are taken.
             {"2,5", fallback, true, no + point + ": 2.5)"},
             {"1,000", fallback, true, no + thousands + ": 1.000 or 1000)"},
             {"90,000", fallback, true, no + thousands + ": 90.000)"},
             {"1,2500", fallback, true, no + point + ": 1.2500)"},
             {"0,0", fallback, true},
             {"2,5s", fallback, true},
             {"2,5,1", fallback, true},
             {",5", fallback, true},
             // Points between thousands before a decimal comma, and commas between them before a point.
             {"1.000,5", fallback, true, no + thousands + ": 1000.5)"},
             {"1.5,500", fallback, true},
             {"1,000.5", fallback, true, form + "with \",\" between its thousands" + written + ": 1000.5)"},
             {"1,000,000.5", fallback, true, form + "with \",\" between its thousands, and above 86400" + range},
             {"1,00.5", fallback, true},
             // A number in another form: how, and the seconds meant where they are plain and taken.
             {"0x10", fallback, true, form + "in hexadecimal" + written + ": 16)"},
             {"0X1f", fallback, true, form + "in hexadecimal" + written + ": 31)"},
             {"1e-3", fallback, true, form + "with an exponent" + written + ": 0.001)"},
             {"2.5E2", fallback, true, form + "with an exponent" + written + ": 250)"},
             {"5 s", fallback, true, form + "with the unit \"s\"" + written + ": 5)"},
             {"5 sec", fallback, true, form + "with the unit \"sec\"" + written + ": 5)"},
             {"5 Seconds", fallback, true, form + "with the unit \"Seconds\"" + written + ": 5)"},
             {"500ms", fallback, true, form + "with the unit \"ms\"" + written + ": 0.5)"},
             {"2 min", fallback, true, form + "with the unit \"min\"" + written + ": 120)"},
             // Units as Japanese and Chinese write them, the longer where one ends another.
             {"30\u79d2", fallback, true, form + "with the unit \"\u79d2\"" + written + ": 30)"},
             {"500 \u30df\u30ea\u79d2", fallback, true,
              form + "with the unit \"\u30df\u30ea\u79d2\"" + written + ": 0.5)"},
             {"2\u5206\u949f", fallback, true, form + "with the unit \"\u5206\u949f\"" + written + ": 120)"},
             {"\uff13\uff10\u79d2", fallback, true,
              form +
                  "with the digits U+FF13 FULLWIDTH DIGIT THREE and U+FF10 FULLWIDTH DIGIT ZERO and with the unit "
                  "\"\u79d2\"" +
                  written + ": 30)"},
             {"25\u6642\u9593", fallback, true, form + "with the unit \"\u6642\u9593\", and above 86400" + range},
             {" 5 ", fallback, true, form + "with white space around it" + written + ": 5)"},
             {".5", fallback, true, form + "with no digit before its point" + written + ": 0.5)"},
             {"1_000", fallback, true, form + "with \"_\" between its thousands" + written + ": 1000)"},
             {"86 400", fallback, true, form + "with \" \" between its thousands" + written + ": 86400)"},
             {"1'000.5", fallback, true, form + "with \"'\" between its thousands" + written + ": 1000.5)"},
             {"+1e3 s", fallback, true,
              form + "with a plus sign, with an exponent and with the unit \"s\"" + written + ": 1000)"},
             // Digits of other scripts, each named.
             {"\u0665", fallback, true, form + "with the digit U+0665 ARABIC-INDIC DIGIT FIVE" + written + ": 5)"},
             {"\uff15", fallback, true, form + "with the digit U+FF15 FULLWIDTH DIGIT FIVE" + written + ": 5)"},
             {"\u06f5", fallback, true,
              form + "with the digit U+06F5 EXTENDED ARABIC-INDIC DIGIT FIVE" + written + ": 5)"},
             {"\u096b", fallback, true, form + "with the digit U+096B DEVANAGARI DIGIT FIVE" + written + ": 5)"},
             {"\u0663\u0660", fallback, true,
              form + "with the digits U+0663 ARABIC-INDIC DIGIT THREE and U+0660 ARABIC-INDIC DIGIT ZERO" + written +
                  ": 30)"},
             {"\u0662\u066b\u0665", fallback, true,
              form +
                  "with the digits U+0662 ARABIC-INDIC DIGIT TWO and U+0665 ARABIC-INDIC DIGIT FIVE and with U+066B "
                  "ARABIC DECIMAL SEPARATOR for its point" +
                  written + ": 2.5)"},
             {"\U0001d7d3", fallback, true,
              form + "with the digit U+1D7D3 MATHEMATICAL BOLD DIGIT FIVE" + written + ": 5)"},
             // Of a later run of ten beside others, by its place in its own run.
             {"\U0001d7fb", fallback, true,
              form + "with the digit U+1D7FB MATHEMATICAL MONOSPACE DIGIT FIVE" + written + ": 5)"},
             // The number meant out of range, or not plain.
             {"1e9", fallback, true, form + "with an exponent, and above 86400" + range},
             {"25 h", fallback, true, form + "with the unit \"h\", and above 86400" + range},
             {"0x0", fallback, true, form + "in hexadecimal, and not above 0" + range},
             {"-0x10", fallback, true, form + "in hexadecimal, and not above 0" + range},
             {"-1e3", fallback, true, form + "with an exponent, and not above 0" + range},
             {"1e400", fallback, true, form + "with an exponent" + range},
             // A duration as ISO 8601 writes one: the seconds it means, where they are plain.
             {"PT45S", fallback, true, iso + written + ": 45)"},
             {"pt1m30s", fallback, true, iso + written + ": 90)"},
             {"PT0,5S", fallback, true, iso + written + ": 0.5)"},
             {"PT45S ", fallback, true, iso + " and with white space after it" + written + ": 45)"},
             {" PT45S", fallback, true, iso + " and with white space before it" + written + ": 45)"},
             {" PT1M ", fallback, true, iso + " and with white space around it" + written + ": 60)"},
             {" PT45", fallback, true},
             {"P1D", fallback, true, iso + written + ": 86400)"},
             {"P1DT1S", fallback, true, iso + ", and above 86400" + range},
             {"PT0S", fallback, true, iso + ", and not above 0" + range},
             {"P1Y", fallback, true},
             {"PT", fallback, true},
             {"PT45", fallback, true},
             {"PT1S1M", fallback, true},
             {"PT1.5M30S", fallback, true},
             // Each letter once, in its order, the time after one "T" that some part follows.
             {"PT1M1M", fallback, true},
             {"PT1MT30S", fallback, true},
             {"P1DT", fallback, true},
             // No number, or none that is plain: as any other text.
             {"1_0", fallback, true},
             {"5 5", fallback, true},
             {"5 m", fallback, true},
             {"5e", fallback, true},
             {"5e-", fallback, true},
             {"5e+", fallback, true},
             // Thousands parted otherwise than a first group of one to three digits, then threes.
             {"1234_567", fallback, true},
             {"1_0000", fallback, true},
             {"0x", fallback, true},
             {"e3", fallback, true},
             {"-", fallback, true},
             {"5..0", fallback, true},
             {"nan", fallback, true}}) {
        setenv("PIVRALINK_TASKMGR_TIMEOUT", c.value, 1);
        EXPECT_EQ(TaskMgrProcess::ReplyTimeout(), c.timeout) << c.value;
        EXPECT_EQ(TaskMgrProcess::ReplyTimeout(), c.timeout) << c.value;
        if (c.said)
            want += std::string("PIVRALINK_TASKMGR_TIMEOUT=\"") + c.value + "\" " + (c.why.empty() ? no : c.why) +
                    ": 30 seconds are used\n";
    }
    unsetenv("PIVRALINK_TASKMGR_TIMEOUT");
    std::string path = kelvane::ExportLogger::FilePath();
    kelvane::ExportLogger::Close();
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(fetest::ReadFile(path), want);
}

// A wait that the environment sets to a long text is quoted cut where it is said, in the log and
// in the notice of a connection that is not made, with how many bytes more it holds.
TEST_F(TaskMgr, ALongWaitOfTheEnvironmentIsQuotedCut) {
    const std::string value(100000, 'a');
    const std::string quoted = "\"" + std::string(200, 'a') + "\" (and 99800 bytes more)";
    const std::string no = "is no number of seconds above 0 and up to 86400";
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ASSERT_TRUE(kelvane::ExportLogger::Initialize("Log[t]"));
    setenv("PIVRALINK_TASKMGR_TIMEOUT", value.c_str(), 1);
    EXPECT_EQ(TaskMgrProcess::ReplyTimeout(), TaskMgrProcess::kDefaultReplyTimeout);
    unsetenv("PIVRALINK_TASKMGR_TIMEOUT");
    const std::string path = kelvane::ExportLogger::FilePath();
    kelvane::ExportLogger::Close();
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(fetest::ReadFile(path),
              "Log[t]\nPIVRALINK_TASKMGR_TIMEOUT=" + quoted + " " + no + ": 30 seconds are used\n");

    setenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT", value.c_str(), 1);
    EXPECT_FALSE(TaskMgrProcess::Initialize("../job", std::chrono::milliseconds(100)));
    const std::string notice = TaskMgrProcess::NotConnectedNotice();
    unsetenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT");
    EXPECT_TRUE(notice.starts_with("no task manager can be reached: the pipe name \"../job\" is no file name"))
        << notice.substr(0, 300);
    EXPECT_TRUE(notice.ends_with(", but " + quoted + " is not taken: it " + no)) << notice.substr(0, 300);
    TaskMgrProcess::Initialize();
}

TEST_F(TaskMgr, SendsEachOperationAsCrlfLines) {
    TaskPeer peer(dir / "run", "job");
    ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(57), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetFinishedManufacturer("g1"), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetSkippedManufacturer("g2"), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::RegisterSectionInfos(
                  {{"Reading", "{0} %", 0, false, true}, {"Elements", "n", 1000, true, false}}),
              TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetProgressSection(1, 20), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::ProgressPerformStep(), TaskMgrResult::OK);
    TaskMgrProcess::End(TaskMgrResult::Cancel);
    EXPECT_FALSE(TaskMgrProcess::IsConnected());
    peer.Stop();
    EXPECT_EQ(peer.Raw(), "SetProgressValue|57\r\n"
                          "SetFinishedReadLinkFile\r\n"
                          "ManufacturerFamily|g1\r\n"
                          "SkipFamily|g2\r\n"
                          "RegisterSectionInfos|2\r\n"
                          "Reading|{0} %|0|False|True\r\n"
                          "Elements|n|1000|True|False\r\n"
                          "SetProgressSection|1|20\r\n"
                          "ProgressPerformStep\r\n"
                          "End|Cancel\r\n");
    // The section batch is one exchange: eight replies for nine messages and End.
    EXPECT_EQ(peer.Replies().size(), 8u);
    EXPECT_FALSE(TaskMgrProcess::CancelTokenSource.stop_requested());
}

struct ReplyCase {
    const char* name;
    PeerRule rule;
    TaskMgrResult result;
    bool cancelled;
};

class TaskMgrReplies : public TaskMgr, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(TaskMgrReplies, DecodeTheReply) {
    TaskPeer peer(dir / "run", "job", {GetParam().rule});
    ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
    auto token = TaskMgrProcess::CancelTokenSource.get_token();
    EXPECT_EQ(TaskMgrProcess::ProgressPerformStep(), GetParam().result);
    EXPECT_EQ(token.stop_requested(), GetParam().cancelled);
    // Once cancelled, the source stays cancelled although later replies are OK.
    if (GetParam().result != TaskMgrResult::Error || !GetParam().rule.close)
        (void)TaskMgrProcess::ProgressPerformStep();
    EXPECT_EQ(token.stop_requested(), GetParam().cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TaskMgrReplies,
    ::testing::Values(ReplyCase{"OK", {"Progress", 1, "OK"}, TaskMgrResult::OK, false},
                      ReplyCase{"Pause", {"Progress", 1, "Pause"}, TaskMgrResult::Pause, true},
                      ReplyCase{"Cancel", {"Progress", 1, "Cancel"}, TaskMgrResult::Cancel, true},
                      ReplyCase{"LowerCaseOk", {"Progress", 1, "ok"}, TaskMgrResult::Error, true},
                      ReplyCase{"OkWithASpace", {"Progress", 1, "OK "}, TaskMgrResult::Error, true},
                      ReplyCase{"Empty", {"Progress", 1, ""}, TaskMgrResult::Error, true},
                      ReplyCase{"Unknown", {"Progress", 1, "Stop"}, TaskMgrResult::Error, true},
                      // The task manager ends the stream without a reply.
                      ReplyCase{"StreamEnds", {"Progress", 1, "", true}, TaskMgrResult::Error, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskMgr, StopResultIsTheReplyThatCancelled) {
    TaskPeer peer(dir / "run", "job", {{"ProgressPerformStep", 2, "Pause"}, {"ProgressPerformStep", 3, "Cancel"}});
    ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
    (void)TaskMgrProcess::ProgressPerformStep();
    EXPECT_EQ(TaskMgrProcess::StopResult(), TaskMgrResult::OK);
    (void)TaskMgrProcess::ProgressPerformStep();
    (void)TaskMgrProcess::ProgressPerformStep();
    EXPECT_EQ(TaskMgrProcess::StopResult(), TaskMgrResult::Pause);
    ASSERT_TRUE(TaskMgrProcess::Initialize());  // a new source starts clean
    EXPECT_EQ(TaskMgrProcess::StopResult(), TaskMgrResult::OK);
}

class TaskMgrLineEnds : public TaskMgr, public ::testing::WithParamInterface<std::string> {};

TEST_P(TaskMgrLineEnds, EveryTerminatorEndsOneReply) {
    TaskPeer peer(dir / "run", "job", {{"SetProgressValue", 3, "Pause"}}, GetParam());
    ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(1), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(2), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(3), TaskMgrResult::Pause);
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(4), TaskMgrResult::OK);
}

INSTANTIATE_TEST_SUITE_P(Terminators, TaskMgrLineEnds, ::testing::Values("\n", "\r", "\r\n"), [](const auto& info) {
    return info.param == "\n" ? "LF" : info.param == "\r" ? "CR" : "CRLF";
});

TEST_F(TaskMgr, AReplyTooLongIsAnErrorThatEndsTheExchange) {
    // Were the rest of the line read, it would pass for the reply to the next batch, and the
    // next batch's reply for the one after.
    TaskPeer peer(dir / "run", "job", {{"SetProgressValue", 1, std::string(70000, 'x')}});
    ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(1), TaskMgrResult::Error);
    EXPECT_TRUE(TaskMgrProcess::CancelTokenSource.stop_requested());
    for (int64_t v = 2; v < 5; ++v) EXPECT_EQ(TaskMgrProcess::SetProgressValue(v), TaskMgrResult::Error);
    TaskMgrProcess::End(TaskMgrResult::Error);
    peer.Stop();
    EXPECT_EQ(peer.Lines(), (std::vector<std::string>{"SetProgressValue|1", "End|Error"}));
}

TEST_F(TaskMgr, TextsCannotAddLinesOrFields) {
    TaskPeer peer(dir / "run", "job");
    ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
    (void)TaskMgrProcess::SetFinishedManufacturer("a|b\r\nEnd|OK");
    (void)TaskMgrProcess::RegisterSectionInfos({{"x|y", "1\n2", 5, true, true}});
    (void)TaskMgrProcess::SendMessage("Raw|line\rbreak");
    peer.Stop();
    EXPECT_EQ(peer.Lines(),
              (std::vector<std::string>{"ManufacturerFamily|a\u00a6b  End\u00a6OK", "RegisterSectionInfos|1",
                                        "x\u00a6y|1 2|5|True|True", "Raw|line break"}));
}

TEST_F(TaskMgr, IndependentModeSendsNothing) {
    TaskPeer peer(dir / "run", "job", {{"", 1, "Cancel"}});
    ASSERT_TRUE(TaskMgrProcess::Initialize());
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(1), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::RegisterSectionInfos({{"a", "b", 0, true, true}}), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetSkippedManufacturer("g"), TaskMgrResult::OK);
    TaskMgrProcess::End(TaskMgrResult::Pause);
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 0);
    EXPECT_FALSE(TaskMgrProcess::CancelTokenSource.stop_requested());
}

TEST_F(TaskMgr, NoConnectionMeansErrorWithoutCancelling) {
    // Nobody serves the name; a folder that others can enter, a name that is a path, and a
    // peer of the right name behind such a folder are all refused.
    EXPECT_FALSE(TaskMgrProcess::Initialize("nobody", std::chrono::milliseconds(100)));
    EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::Error);
    EXPECT_FALSE(TaskMgrProcess::CancelTokenSource.stop_requested());
    TaskMgrProcess::End(TaskMgrResult::OK);

    EXPECT_FALSE(TaskMgrProcess::Initialize("../job", std::chrono::milliseconds(100)));
    EXPECT_FALSE(TaskMgrProcess::Initialize("", std::chrono::milliseconds(100)));

    TaskPeer peer(dir / "run", "job");
    ASSERT_EQ(chmod((dir / "run/pivralink").c_str(), 0755), 0);
    EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100)));
    ASSERT_EQ(chmod((dir / "run/pivralink").c_str(), 0700), 0);
    EXPECT_TRUE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(1000)));
    TaskMgrProcess::End(TaskMgrResult::OK);
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 1);
}

// Each fault of the exchange is logged with what was found and what is taken: a reply that is
// one of those taken but for its form, with its bytes; a connection closed, after which message;
// a reply that never comes, with the variable that sets the wait. Each gives Error and stops.
TEST_F(TaskMgr, EachFaultOfTheExchangeIsLoggedWithWhatWasFoundAndWhatIsTaken) {
    const std::string taken = ": the replies taken are OK, Pause and Cancel, each alone on its line and written so";
    struct Case {
        const char* name;
        PeerRule rule;
        std::string logged;
    };
    // The bytes of `n` x's.
    auto hex = [](int n) {
        std::string text = "78";
        for (int i = 1; i < n; ++i) text += " 78";
        return text;
    };
    setenv("PIVRALINK_TASKMGR_TIMEOUT", "0.2", 1);
    for (const auto& c : std::vector<Case>{
             {"lower case",
              {"Progress", 1, "ok"},
              "the reply to ProgressPerformStep is \"ok\" (the bytes 6f 6b)" + taken +
                  "; it is OK but for its letter "
                  "case"},
             {"a space after it",
              {"Progress", 1, "OK "},
              "the reply to ProgressPerformStep is \"OK \" (the bytes 4f 4b 20)" + taken +
                  "; it is OK but for the blanks around it"},
             {"a byte-order mark before it",
              {"Progress", 1, "\xEF\xBB\xBFOK"},
              "the reply to ProgressPerformStep is \"\\ufeffOK\" (the bytes ef bb bf 4f 4b)" + taken +
                  "; it is OK but for a byte-order mark before it"},
             {"all three",
              {"Progress", 1, "\xEF\xBB\xBF\tpause "},
              "the reply to ProgressPerformStep is \"\\ufeff\\tpause \" (the bytes ef bb bf 09 70 61 75 73 65 20)" +
                  taken +
                  "; it is Pause but for a byte-order mark before it, the blanks around it and its letter "
                  "case"},
             {"another word",
              {"Progress", 1, "Continue"},
              "the reply to ProgressPerformStep is \"Continue\" (the bytes 43 6f 6e 74 69 6e 75 65)" + taken},
             {"an empty line", {"Progress", 1, ""}, "the reply to ProgressPerformStep is \"\"" + taken},
             // A long reply is shown whole, its bytes up to the 32nd.
             {"32 bytes",
              {"Progress", 1, std::string(32, 'x')},
              "the reply to ProgressPerformStep is \"" + std::string(32, 'x') + "\" (the bytes " + hex(32) + ")" +
                  taken},
             {"33 bytes",
              {"Progress", 1, std::string(32, 'x') + "y"},
              "the reply to ProgressPerformStep is \"" + std::string(32, 'x') + "y\" (the bytes " + hex(32) + " ...)" +
                  taken},
             // The longest reply that is read, quoted cut.
             {"64 KiB",
              {"Progress", 1, std::string(64 * 1024, 'x')},
              "the reply to ProgressPerformStep is \"" + std::string(200, 'x') +
                  "\" (and 65336 bytes more) (the bytes " + hex(32) + " ...)" + taken},
             {"a closed connection",
              {"Progress", 1, "", true},
              "the task manager closed the connection after ProgressPerformStep was sent, without replying to it"},
             {"no reply",
              {"Progress", 1, "", false, true},
              "no reply to ProgressPerformStep within 200 ms (PIVRALINK_TASKMGR_TIMEOUT sets the wait, in seconds)"},
         }) {
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ASSERT_TRUE(kelvane::ExportLogger::Initialize("Log[t]"));
        TaskPeer peer(dir / "run", "job", {c.rule});
        ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
        EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::OK) << c.name;
        EXPECT_EQ(TaskMgrProcess::ProgressPerformStep(), TaskMgrResult::Error) << c.name;
        EXPECT_TRUE(TaskMgrProcess::CancelTokenSource.stop_requested()) << c.name;
        TaskMgrProcess::End(TaskMgrResult::Error);
        const std::string path = kelvane::ExportLogger::FilePath();
        kelvane::ExportLogger::Close();
        EXPECT_EQ(fetest::ReadFile(path), "Log[t]\ntask manager: " + c.logged + "\n") << c.name;
    }
    unsetenv("PIVRALINK_TASKMGR_TIMEOUT");
    unsetenv("XDG_STATE_HOME");
}

// A send that finds the connection closed (EPIPE) says that the task manager closed it, after
// the last batch that it answered, or before it answered any: the batch being sent is not one
// that it left unanswered.
TEST_F(TaskMgr, ASendThatFindsTheConnectionClosedNamesTheLastBatchAnswered) {
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    for (const bool answered : {true, false}) {
        ASSERT_TRUE(kelvane::ExportLogger::Initialize("Log[t]"));
        TaskPeer peer(dir / "run", "job");
        ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
        if (answered) {
            EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::OK);
        }
        peer.Stop();  // its end closed once its serving thread is gone
        EXPECT_EQ(TaskMgrProcess::ProgressPerformStep(), TaskMgrResult::Error);
        TaskMgrProcess::End(TaskMgrResult::Error);
        const std::string path = kelvane::ExportLogger::FilePath();
        kelvane::ExportLogger::Close();
        EXPECT_EQ(fetest::ReadFile(path),
                  std::string("Log[t]\ntask manager: the task manager closed the connection ") +
                      (answered ? "after its reply to SetFinishedReadLinkFile" : "before it answered any batch") +
                      ": cannot send ProgressPerformStep: Broken pipe\n");
    }
    unsetenv("XDG_STATE_HOME");
}

// What `run` says on the standard error.
std::string StandardErrorOf(const std::string& file, const std::function<void()>& run) {
    const int saved = ::dup(STDERR_FILENO);
    const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(to, STDERR_FILENO);
    ::close(to);
    run();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return fetest::ReadFile(file);
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// A socket bound at `path` that listens and never takes a connection; -1 when it cannot be made.
int ListenerThatTakesNothing(const std::string& path) {
    const sockaddr_un addr = AddressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A socket connected to the one at `path`, which must listen.
int Connected(const std::string& path) {
    const sockaddr_un addr = AddressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    return fd;
}

// Whether the kernel's socket diagnostics name the peer of the connected socket `fd`: asked of
// every local socket at once, not as the connection asks of one, so that what the test learns
// of the system does not hang on the code it checks.
bool DiagnosticsNameThePeer(int fd) {
    struct stat st {};
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (::fstat(fd, &st) != 0 || diag < 0) {
        if (diag >= 0) ::close(diag);
        return false;
    }
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_PEER;
    bool named = false, done = ::send(diag, &ask, sizeof ask, 0) != sizeof ask;
    // The kernel ends every dump with NLMSG_DONE, or refuses it with NLMSG_ERROR.
    alignas(nlmsghdr) char answer[32768];
    for (ssize_t n; !done && (n = ::recv(diag, answer, sizeof answer, 0)) > 0;) {
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(answer); !done && NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            done = h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR;
            const auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            if (done || m->udiag_ino != st.st_ino) continue;
            int size = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *m));
            for (auto* a = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(a, size); a = RTA_NEXT(a, size))
                named |= a->rta_type == UNIX_DIAG_PEER && *static_cast<const uint32_t*>(RTA_DATA(a)) != 0;
        }
    }
    ::close(diag);
    return named;
}

// A task manager that listens but has not taken the connection when the wait for the first
// reply ends is as good as a missing one: the standard error says it then, as it says a missing
// one when the wait for it ends. One that took the connection and does not answer is a fault
// of the exchange, said in the log alone.
TEST_F(TaskMgr, ATaskManagerThatDoesNotTakeTheConnectionIsSaidWhenTheWaitEnds) {
    const std::string socket = dir / "run/pivralink/job";
    std::filesystem::create_directories(dir / "run/pivralink");
    ASSERT_EQ(chmod((dir / "run/pivralink").c_str(), 0700), 0);
    const int listener = ListenerThatTakesNothing(socket);
    ASSERT_GE(listener, 0) << std::strerror(errno);
    {
        // Said only where the system tells a connection taken from one in the listener's queue:
        // where the kernel's socket diagnostics name the peer of one taken, as the test asks them
        // on its own, the connection must tell both.
        const int taking = ListenerThatTakesNothing(dir / "run/taking");  // but for the one taken here
        ASSERT_GE(taking, 0) << std::strerror(errno);
        taskmgr::Pipe taken, waiting;
        taken.fd = Connected(dir / "run/taking");
        const int served = ::accept4(taking, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(served, 0) << std::strerror(errno);
        waiting.fd = Connected(socket);
        const bool diagnosed = DiagnosticsNameThePeer(taken.fd);
        const std::optional<bool> tookTaken = taken.PeerTookConnection(), tookWaiting = waiting.PeerTookConnection();
        taken.Close();
        waiting.Close();
        ::close(served);
        ::close(taking);
        if (!diagnosed) {
            ::close(listener);
            GTEST_SKIP() << "this kernel's socket diagnostics (unix_diag) do not name the peer of a connection taken";
        }
        ASSERT_EQ(tookTaken, std::optional<bool>(true));
        ASSERT_EQ(tookWaiting, std::optional<bool>(false));
    }
    setenv("PIVRALINK_TASKMGR_TIMEOUT", "0.2", 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const std::string late =
        "no reply to ProgressPerformStep within 200 ms (PIVRALINK_TASKMGR_TIMEOUT sets the wait, in seconds)";
    const std::string notTaken =
        "the task manager on the pipe \"" + socket + "\" listens but has not taken the connection: " + late;
    struct Case {
        const char* name;
        bool taken;
        std::string said, logged;
    };
    for (const auto& c : std::vector<Case>{{"not taken", false, notTaken + "\n", notTaken},
                                           {"taken, never answered", true, "", late}}) {
        ASSERT_TRUE(kelvane::ExportLogger::Initialize("Log[t]"));
        std::unique_ptr<TaskPeer> peer;
        if (c.taken)
            peer = std::make_unique<TaskPeer>(dir / "run", "job", std::vector<PeerRule>{{"", 1, "", false, true}});
        ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
        // Taken before the wait for the reply starts, however busy the machine.
        while (peer && peer->Connections() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(StandardErrorOf(dir / "stderr",
                                  [] { EXPECT_EQ(TaskMgrProcess::ProgressPerformStep(), TaskMgrResult::Error); }),
                  c.said)
            << c.name;
        TaskMgrProcess::End(TaskMgrResult::Error);
        const std::string path = kelvane::ExportLogger::FilePath();
        kelvane::ExportLogger::Close();
        EXPECT_EQ(fetest::ReadFile(path), "Log[t]\ntask manager: " + c.logged + "\n") << c.name;
    }
    ::close(listener);
    unsetenv("PIVRALINK_TASKMGR_TIMEOUT");
    unsetenv("XDG_STATE_HOME");
}

// The wait for the task manager is set as the wait for a reply is, in seconds, and said as a
// user reads it; a connection that does not come is told on the standard error in those words.
TEST_F(TaskMgr, TheWaitForTheTaskManagerIsSetBySeconds) {
    for (const auto& [value, wait, said] : std::vector<std::tuple<const char*, int, const char*>>{
             {"0.25", 250, "0.25 seconds"}, {"3", 3000, "3 seconds"}, {"1", 1000, "1 second"}}) {
        setenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT", value, 1);
        EXPECT_EQ(TaskMgrProcess::ConnectTimeout(), std::chrono::milliseconds(wait)) << value;
        EXPECT_EQ(TaskMgrProcess::InSeconds(TaskMgrProcess::ConnectTimeout()), said) << value;
    }
    unsetenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT");
    const std::string after = "; the run stops at its first report of progress, as it starts to read the link file, "
                              "and writes none of its outputs. -ip runs without a task manager; "
                              "PIVRALINK_TASKMGR_CONNECT_TIMEOUT sets the wait, in seconds";
    EXPECT_FALSE(TaskMgrProcess::Initialize("nobody", std::chrono::milliseconds(100)));
    EXPECT_EQ(TaskMgrProcess::NotConnectedNotice(),
              "no task manager answered on the pipe \"" + dir / "run/pivralink/nobody" +
                  "\" within 0.1 seconds (the folder \"" + dir / "run/pivralink" + "\" is missing)" + after);
    EXPECT_FALSE(TaskMgrProcess::Initialize("../job", std::chrono::milliseconds(100)));
    EXPECT_EQ(TaskMgrProcess::NotConnectedNotice(),
              "no task manager can be reached: the pipe name \"../job\" is no file name" + after);
    // A value that is set but not taken is said with the wait, in the same line, and why; one that
    // is a number in another form, with the number meant, what does not show in it named.
    const std::string no = "is no number of seconds above 0 and up to 86400",
                      form = "is a number in a form not taken, ",
                      written = " (seconds are written in the digits 0 to 9, with a point before a fraction";
    for (const auto& [value, why] : std::vector<std::pair<const char*, std::string>>{
             {"", no},
             {"0", no},
             {"86401", no},
             {"2s", form + "with the unit \"s\"" + written + ": 2)"},
             {" 5", form + "with white space before it" + written + ": 5)"},
             {"\t5\n", form + "with white space around it" + written + ": 5)"},
             {"1\u202f000", form + "with U+202F NARROW NO-BREAK SPACE between its thousands" + written + ": 1000)"},
             {"86\u00a0400", form + "with U+00A0 NO-BREAK SPACE between its thousands" + written + ": 86400)"},
             // The spaces of Unicode about it too, as pasted or typed in East Asian input, each named.
             {"30\u00a0", form + "with U+00A0 NO-BREAK SPACE after it" + written + ": 30)"},
             {"\uff13\uff10\u3000",
              form +
                  "with the digits U+FF13 FULLWIDTH DIGIT THREE and U+FF10 FULLWIDTH DIGIT ZERO and with U+3000 "
                  "IDEOGRAPHIC SPACE after it" +
                  written + ": 30)"},
             {"\t30\u2009", form + "with white space and U+2009 THIN SPACE around it" + written + ": 30)"},
             {"\u3000", no},
             {"\uff12\uff0e\uff15",
              form +
                  "with the digits U+FF12 FULLWIDTH DIGIT TWO and U+FF15 FULLWIDTH DIGIT FIVE and with U+FF0E "
                  "FULLWIDTH FULL STOP for its point" +
                  written + ": 2.5)"}}) {
        setenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT", value, 1);
        EXPECT_EQ(TaskMgrProcess::NotConnectedNotice(),
                  "no task manager can be reached: the pipe name \"../job\" is no file name" + after + ", but \"" +
                      value + "\" is not taken: it " + why)
            << value;
    }
    // One written with a decimal comma, with the number meant.
    setenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT", "2,5", 1);
    EXPECT_EQ(TaskMgrProcess::NotConnectedNotice(),
              "no task manager can be reached: the pipe name \"../job\" is no file name" + after +
                  ", but \"2,5\" is not taken: it is no number of seconds above 0 and up to 86400 (the decimal sign "
                  "is a point: 2.5)");
    unsetenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT");
    TaskMgrProcess::Initialize();
    EXPECT_EQ(TaskMgrProcess::NotConnectedNotice(), "");
}

// Each cause that keeps the connection from being made is said alone, with what was found: the
// folder missing, open to others (with its mode) or something else in its place; something
// else at the socket's name, or a socket there that nothing listens on; and where the folder is
// not in XDG_RUNTIME_DIR, why, and that TMPDIR does not move it.
TEST_F(TaskMgr, EachCauseOfNoConnectionIsSaidAlone) {
    const std::string folder = dir / "run/pivralink", socket = folder + "/job";
    auto folderOfMode = [&](mode_t mode) {
        return [&folder, mode] {
            std::filesystem::create_directories(folder);
            ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string cause;
    };
    for (const auto& c : std::vector<Case>{
             {"no folder", [&] { std::filesystem::create_directories(dir / "run"); },
              "the folder \"" + folder + "\" is missing"},
             {"a folder open to all", folderOfMode(0755),
              "the folder \"" + folder +
                  "\" has mode 0755, which lets its group and others in: it must be closed to everybody but its user, "
                  "as with mode 0700"},
             {"a folder open to its group", folderOfMode(0750),
              "the folder \"" + folder +
                  "\" has mode 0750, which lets its group in: it must be closed to everybody but its user, as with "
                  "mode 0700"},
             {"a folder open to others", folderOfMode(0701),
              "the folder \"" + folder +
                  "\" has mode 0701, which lets others in: it must be closed to everybody but its user, as with mode "
                  "0700"},
             {"a regular file for the folder", [&] { dir.Write("run/pivralink", ""); },
              "\"" + folder + "\" is a regular file, not a folder"},
             {"a link for the folder",
              [&] {
                  folderOfMode(0700)();
                  std::filesystem::rename(folder, dir / "run/real");
                  std::filesystem::create_directory_symlink(dir / "run/real", folder);
              },
              "\"" + folder + "\" is a link to \"" + dir / "run/real" + "\", not a folder"},
             {"a regular file for the socket",
              [&] {
                  folderOfMode(0700)();
                  dir.Write("run/pivralink/job", "");
              },
              "\"" + socket + "\" is a regular file, not a socket"},
             {"a socket that nothing listens on",
              [&] {
                  folderOfMode(0700)();
                  ::close(ListenerThatTakesNothing(socket));
              },
              "the socket \"" + socket + "\" is there, but nothing listens on it"},
             // The link is what to change: said with where it leads.
             {"a link to a socket that nothing listens on",
              [&] {
                  folderOfMode(0700)();
                  ::close(ListenerThatTakesNothing(dir / "run/old"));
                  std::filesystem::create_symlink(dir / "run/old", socket);
              },
              "\"" + socket + "\" is a link to \"" + dir / "run/old" +
                  "\", which leads to a socket that nothing listens on"},
             // There, though nothing is where it leads.
             {"a link to nothing for the socket",
              [&] {
                  folderOfMode(0700)();
                  std::filesystem::create_symlink(dir / "run/gone", socket);
              },
              "\"" + socket + "\" is a link to \"" + dir / "run/gone" +
                  "\", which leads to nothing: no file has that name"},
         }) {
        std::filesystem::remove_all(dir / "run");
        c.make();
        EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100))) << c.name;
        EXPECT_NE(TaskMgrProcess::NotConnectedNotice().find(" within 0.1 seconds (" + c.cause + "); the run stops "),
                  std::string::npos)
            << c.name << "\n"
            << TaskMgrProcess::NotConnectedNotice();
    }

    // Without an absolute XDG_RUNTIME_DIR, the folder is the fixed one, whatever it holds.
    const char* tmp = std::getenv("TMPDIR");
    const std::string keptTmp = tmp ? tmp : "";
    const std::string fixed = "\"/tmp/pivralink-" + std::to_string(::geteuid()) + "\"";
    for (const auto& [runtime, tmpdir, said] : std::vector<std::tuple<const char*, const char*, std::string>>{
             {nullptr, "/var/tmp", "; XDG_RUNTIME_DIR is unset, so " + fixed + " is used, and TMPDIR is not); "},
             {"run", "/var/tmp",
              "; XDG_RUNTIME_DIR=\"run\" is no absolute path, so " + fixed + " is used, and TMPDIR is not); "},
             {nullptr, nullptr, "; XDG_RUNTIME_DIR is unset, so " + fixed + " is used); "}}) {
        if (runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        if (tmpdir) setenv("TMPDIR", tmpdir, 1);
        else unsetenv("TMPDIR");
        // A name that no socket there has.
        const std::string name = "job-" + std::filesystem::path(dir.path()).filename().string();
        EXPECT_FALSE(TaskMgrProcess::Initialize(name, std::chrono::milliseconds(100)));
        EXPECT_NE(TaskMgrProcess::NotConnectedNotice().find(said), std::string::npos)
            << TaskMgrProcess::NotConnectedNotice();
    }
    if (tmp) setenv("TMPDIR", keptTmp.c_str(), 1);
    else unsetenv("TMPDIR");
}

// An XDG_RUNTIME_DIR that names no folder is said as such, with what it names (a link with where
// it leads) or what in its path is no folder, and what it must name.
TEST_F(TaskMgr, AnXdgRuntimeDirThatNamesNoFolderIsSaidSo) {
    const std::string meant = "it must name the folder that holds the pipe's folder, \"pivralink\"";
    struct Case {
        const char* name;
        std::string runtime;  // below the test's folder
        std::function<void()> make;
        std::string cause;
    };
    for (const auto& c : std::vector<Case>{
             {"a regular file", "run", [&] { dir.Write("run", ""); },
              "XDG_RUNTIME_DIR=\"" + dir / "run" + "\" names a regular file, not a folder: " + meant},
             {"a regular file, written with a slash after it", "run/", [&] { dir.Write("run", ""); },
              "XDG_RUNTIME_DIR=\"" + dir / "run/" + "\" names a regular file, not a folder: " + meant},
             {"a link to a regular file", "run",
              [&] {
                  dir.Write("file", "");
                  std::filesystem::create_symlink("file", dir / "run");
              },
              "XDG_RUNTIME_DIR=\"" + dir / "run" +
                  "\" names a link to \"file\", which leads to a regular file, not a "
                  "folder: " +
                  meant},
             {"a regular file in its path", "run/user/1000", [&] { dir.Write("run", ""); },
              "XDG_RUNTIME_DIR=\"" + dir / "run/user/1000" + "\" names no folder: \"" + dir / "run" +
                  "\" in its path is a regular file; " + meant},
             // No task manager makes it, but only the pipe's folder in it.
             {"a folder that is missing", "run", [] {},
              "XDG_RUNTIME_DIR=\"" + dir / "run" + "\" names a folder that is missing: " + meant},
             {"a folder that is missing, written with a slash after it", "run/", [] {},
              "XDG_RUNTIME_DIR=\"" + dir / "run/" + "\" names a folder that is missing: " + meant},
             {"a folder missing in its path", "run/user/1000", [] {},
              "XDG_RUNTIME_DIR=\"" + dir / "run/user/1000" + "\" names no folder: \"" + dir / "run" +
                  "\" in its path is missing; " + meant},
             // The link is what to change: said with where it leads, as written.
             {"a link to a folder that is gone", "run",
              [&] { std::filesystem::create_directory_symlink(dir / "gone", dir / "run"); },
              "XDG_RUNTIME_DIR=\"" + dir / "run" + "\" names a link to \"" + dir / "gone" +
                  "\", which leads to nothing: no file has that name; " + meant},
             {"a link to a folder that is gone, written with a slash after it", "run/",
              [&] { std::filesystem::create_directory_symlink("gone", dir / "run"); },
              "XDG_RUNTIME_DIR=\"" + dir / "run/" +
                  "\" names a link to \"gone\", which leads to nothing: no file has that name; " + meant},
             {"a link to a folder that is gone in its path", "run/user/1000",
              [&] { std::filesystem::create_directory_symlink("gone/user", dir / "run"); },
              "XDG_RUNTIME_DIR=\"" + dir / "run/user/1000" + "\" names no folder: \"" + dir / "run" +
                  "\" in its path is a link to \"gone/user\", which leads to nothing: no file has that name; " + meant},
             // Each link on the way is said, to the name that nothing has or the link it leads
             // round to again.
             {"a link to a link to a folder that is gone", "run",
              [&] {
                  std::filesystem::create_directory_symlink("gone", dir / "hop");
                  std::filesystem::create_directory_symlink("hop", dir / "run");
              },
              "XDG_RUNTIME_DIR=\"" + dir / "run" +
                  "\" names a link to \"hop\", a link to \"gone\", which leads to nothing: no file has that name; " +
                  meant},
             {"a link to itself", "run", [&] { std::filesystem::create_directory_symlink("run", dir / "run"); },
              "XDG_RUNTIME_DIR=\"" + dir / "run" + "\" names a link to \"run\", which leads to itself, to no file; " +
                  meant},
             {"links that lead round in a loop, in its path", "run/user/1000",
              [&] {
                  std::filesystem::create_directory_symlink(dir / "run", dir / "hop");
                  std::filesystem::create_directory_symlink("hop", dir / "run");
              },
              "XDG_RUNTIME_DIR=\"" + dir / "run/user/1000" + "\" names no folder: \"" + dir / "run" +
                  "\" in its path is a link to \"hop\", a link to \"" + dir / "run" +
                  "\": the links lead round in a loop, to no file; " + meant},
         }) {
        std::filesystem::remove_all(dir / "run");
        std::filesystem::remove_all(dir / "hop");
        std::filesystem::remove_all(dir / "file");
        c.make();
        setenv("XDG_RUNTIME_DIR", (dir / c.runtime).c_str(), 1);
        EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100))) << c.name;
        EXPECT_NE(TaskMgrProcess::NotConnectedNotice().find(" within 0.1 seconds (" + c.cause + "); the run stops "),
                  std::string::npos)
            << c.name << "\n"
            << TaskMgrProcess::NotConnectedNotice();
    }
}

// A socket path longer than a socket's can be is said with its length, the limit, and what to
// shorten by how much: the folder that XDG_RUNTIME_DIR names or the pipe name, each where that
// alone is enough, and both where neither is; without XDG_RUNTIME_DIR, the pipe name. Nothing is
// made or waited for.
TEST_F(TaskMgr, ASocketPathTooLongIsSaidWithTheLimitAndWhatToShorten) {
    // The runtime folders below are of `base` and 'r's, and none is made: a path too long is refused
    // before its folder is looked at. A short one, whatever TMPDIR says, so that the shortest fits.
    const std::string base = "/tmp";
    auto runtimeOf = [&](size_t size) { return base + "/" + std::string(size - base.size() - 1, 'r'); };
    auto bytes = [](size_t n) { return std::to_string(n) + " bytes"; };
    struct Case {
        const char* name;
        size_t runtime;  // the folder's length; 0: XDG_RUNTIME_DIR unset
        size_t pipe;     // the pipe name's length
        std::string shorten;
    };
    const std::string unset = "/tmp/pivralink-" + std::to_string(::geteuid());
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string tmpdirNot = tmpdir && *tmpdir ? ", and TMPDIR is not" : "";
    for (const auto& c : std::vector<Case>{
             {"the folder or the name", 90, 30, "{folder}, or {name}, by 24 bytes or more"},
             {"the folder alone", 100, 3, "{folder} by 7 bytes or more"},
             {"the name alone", 30, 100, "{name} by 34 bytes or more"},
             {"both, between them", 150, 150, "{folder}, and {name}, by 204 bytes or more between them"},
             {"the name, without XDG_RUNTIME_DIR", 0, 100, "{name} by {over} or more"},
             // A part as long as the excess is not enough: shortened by it, nothing is left.
             {"the name alone, the folder as long as the excess", 30, 96, "{name} by 30 bytes or more"},
             {"the folder alone, the name as long as the excess", 96, 30, "{folder} by 30 bytes or more"},
             // 108 bytes: one more than a socket's path can have, the terminating NUL being the 108th.
             {"one byte over", 94, 3, "{folder}, or {name}, by 1 byte or more"},
         }) {
        const std::string runtime = c.runtime ? runtimeOf(c.runtime) : "";
        if (c.runtime) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        const std::string pipe(c.pipe, 'p');
        const std::string path = (c.runtime ? runtime + "/pivralink" : unset) + "/" + pipe;
        std::string shorten = c.shorten;
        for (const auto& [part, said] :
             {std::pair<std::string, std::string>{
                  "{folder}", "the folder that XDG_RUNTIME_DIR names, \"" + runtime + "\" (" + bytes(c.runtime) + ")"},
              {"{name}", "the pipe name \"" + pipe + "\" (" + bytes(c.pipe) + ")"},
              {"{over}", bytes(path.size() - 107)}})
            if (size_t at = shorten.find(part); at != std::string::npos) shorten.replace(at, part.size(), said);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(TaskMgrProcess::Initialize(pipe, std::chrono::seconds(30))) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
        EXPECT_EQ(
            TaskMgrProcess::NotConnectedNotice().substr(0, TaskMgrProcess::NotConnectedNotice().find("; the run")),
            "no task manager can be reached: the socket path \"" + path + "\" has " + bytes(path.size()) +
                ", over the 107 that a socket's path can have: shorten " + shorten +
                (c.runtime ? "" : "; XDG_RUNTIME_DIR is unset, so \"" + unset + "\" is used" + tmpdirNot))
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    // 107 bytes are taken: the folder is looked for.
    setenv("XDG_RUNTIME_DIR", runtimeOf(93).c_str(), 1);
    EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100)));
    EXPECT_NE(TaskMgrProcess::NotConnectedNotice().find(" (XDG_RUNTIME_DIR=\"" + runtimeOf(93) +
                                                        "\" names a folder that is missing: "),
              std::string::npos)
        << TaskMgrProcess::NotConnectedNotice();
}

// A folder of another user is said with that user, and so is a task manager of another user,
// with what to do. Only root can give a folder to another user, or listen as one.
TEST_F(TaskMgr, AFolderOrATaskManagerOfAnotherUserIsSaidWithTheUser) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "only root can make a folder or a listener of another user (nobody)";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::string other = std::to_string(uid) + " (nobody)";
    const std::string folder = dir / "run/pivralink", socket = folder + "/job";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), uid, gid), 0);
    EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100)));
    EXPECT_NE(TaskMgrProcess::NotConnectedNotice().find(" (the folder \"" + folder + "\" belongs to the user " + other +
                                                        ", not to this user, 0 (root)); "),
              std::string::npos)
        << TaskMgrProcess::NotConnectedNotice();

    // Bound by root in root's folder; listened on by a child that is nobody by then.
    ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
    const sockaddr_un addr = AddressOf(socket);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        if (::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0 && ::listen(fd, 1) == 0)
            (void)!::write(ready[1], "x", 1);
        ::close(hold[1]);
        (void)!::read(hold[0], &c, 1);  // until the test is done with it
        ::_exit(0);
    }
    ::close(fd);
    ::close(ready[1]);
    ::close(hold[0]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(1000)));
    EXPECT_EQ(TaskMgrProcess::NotConnectedNotice().substr(0, TaskMgrProcess::NotConnectedNotice().find("; the run")),
              "no task manager can be reached: the program at \"" + socket + "\" runs as the user " + other +
                  ", not as this user, 0 (root), and a task manager of another user is not taken: start it as this "
                  "user");
    ::close(hold[1]);
    ::close(ready[0]);
    ::waitpid(child, nullptr, 0);
}

// A connection that failed is said at the first message, the folder it looked in quoted.
TEST_F(TaskMgr, AFailedConnectionIsLoggedWithItsFolderInQuotes) {
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ASSERT_TRUE(kelvane::ExportLogger::Initialize("Log[t]"));
    EXPECT_FALSE(TaskMgrProcess::Initialize("nobody", std::chrono::milliseconds(100)));
    EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::Error);
    std::string path = kelvane::ExportLogger::FilePath();
    kelvane::ExportLogger::Close();
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(fetest::ReadFile(path), "Log[t]\ntask manager: not connected: the folder \"" + dir / "run/pivralink" +
                                          "\" is missing (waited 100 ms)\n");
}

// Hands every call of the connection's seam on to the system's: the base of the fakes that
// change a few.
class ForwardingSystem : public taskmgr::System {
public:
    int Socket(int domain, int type, int protocol) override { return system.Socket(domain, type, protocol); }
    int Connect(int fd, const sockaddr* address, socklen_t size) override { return system.Connect(fd, address, size); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return system.Poll(fds, count, timeoutMs); }
    ssize_t Send(int fd, const void* bytes, size_t size, int flags) override {
        return system.Send(fd, bytes, size, flags);
    }
    ssize_t SendTo(int fd, const void* bytes, size_t size, int flags, const sockaddr* to, socklen_t toSize) override {
        return system.SendTo(fd, bytes, size, flags, to, toSize);
    }
    ssize_t Receive(int fd, void* buffer, size_t size, int flags) override {
        return system.Receive(fd, buffer, size, flags);
    }
    int PeerCredentials(int fd, ucred& peer) override { return system.PeerCredentials(fd, peer); }
    int Close(int fd) override { return system.Close(fd); }
    int Stat(int fd, struct stat& st) override { return system.Stat(fd, st); }
    int StatPath(const char* path, struct stat& st, int flags) override { return system.StatPath(path, st, flags); }
    ssize_t ReadLink(const char* path, char* buffer, size_t size) override {
        return system.ReadLink(path, buffer, size);
    }
    uid_t UserId() override { return system.UserId(); }
    std::optional<std::string> UserName(uid_t uid) override { return system.UserName(uid); }
    const char* Variable(const char* name) override { return system.Variable(name); }
    void Pause(std::chrono::milliseconds time) override { system.Pause(time); }

private:
    taskmgr::System& system = taskmgr::SystemCalls();
};

// A user as the connection names one.
std::string UserNamed(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return std::to_string(uid) + (entry ? " (" + std::string(entry->pw_name) + ")" : "");
}

// What the connection learns of the system it learns through its seam: the environment that
// places its folder, the users it compares and names, its look at the folder, the pause between
// its tries, and its socket's calls.
TEST_F(TaskMgr, LearnsOfTheSystemThroughItsSeam) {
    struct Fake : ForwardingSystem {
        std::string runtime;
        uid_t user = ::geteuid() + 1;
        int pauses = 0, connects = 0, sends = 0, receives = 0;
        const char* Variable(const char* name) override {
            return std::string_view(name) == "XDG_RUNTIME_DIR" ? runtime.c_str() : ForwardingSystem::Variable(name);
        }
        uid_t UserId() override { return user; }
        std::optional<std::string> UserName(uid_t uid) override {
            return uid == user ? "stand-in" : ForwardingSystem::UserName(uid);
        }
        void Pause(std::chrono::milliseconds time) override {
            ++pauses;
            ForwardingSystem::Pause(time);
        }
        int Connect(int fd, const sockaddr* address, socklen_t size) override {
            ++connects;
            return ForwardingSystem::Connect(fd, address, size);
        }
        ssize_t Send(int fd, const void* bytes, size_t size, int flags) override {
            ++sends;
            return ForwardingSystem::Send(fd, bytes, size, flags);
        }
        ssize_t Receive(int fd, void* buffer, size_t size, int flags) override {
            ++receives;
            return ForwardingSystem::Receive(fd, buffer, size, flags);
        }
    } fake;
    fake.runtime = dir / "elsewhere";  // the process's own XDG_RUNTIME_DIR is the fixture's
    std::filesystem::create_directories(dir / "elsewhere/pivralink");
    ASSERT_EQ(chmod((dir / "elsewhere/pivralink").c_str(), 0700), 0);
    taskmgr::UseSystem(&fake);
    EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100)));
    const std::string notice = TaskMgrProcess::NotConnectedNotice();
    EXPECT_NE(
        notice.find(" (the folder \"" + dir / "elsewhere/pivralink" + "\" belongs to the user " +
                    UserNamed(::geteuid()) + ", not to this user, " + std::to_string(fake.user) + " (stand-in)); "),
        std::string::npos)
        << notice;
    EXPECT_GT(fake.pauses, 0);

    fake.user = ::geteuid();
    TaskPeer peer(dir / "elsewhere", "job");
    EXPECT_TRUE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(5000)));
    EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::OK);
    TaskMgrProcess::End(TaskMgrResult::OK);
    taskmgr::UseSystem(nullptr);
    EXPECT_EQ(fake.connects, 1);  // the folder of another user is not tried
    EXPECT_GE(fake.sends, 2);     // the line and the end message
    EXPECT_GE(fake.receives, 1);
}

// An XDG_RUNTIME_DIR of another user's that this user cannot look into is said as such, with
// whose it is: the pipe's folder in it is none that this user can have. One of this user's own
// is not said to be another's: what cannot be looked at is the pipe's folder.
TEST_F(TaskMgr, AnXdgRuntimeDirOfAnotherUserIsSaidSo) {
    struct Fake : ForwardingSystem {
        std::string runtime, folder;
        uid_t user = 0;
        const char* Variable(const char* name) override {
            return std::string_view(name) == "XDG_RUNTIME_DIR" ? runtime.c_str() : ForwardingSystem::Variable(name);
        }
        uid_t UserId() override { return user; }
        std::optional<std::string> UserName(uid_t uid) override {
            return uid == user ? "stand-in" : ForwardingSystem::UserName(uid);
        }
        // The folder's mode keeps others out, which the process, as root, does not feel.
        int StatPath(const char* path, struct stat& st, int flags) override {
            if (std::string_view(path).starts_with(folder)) {
                errno = EACCES;
                return -1;
            }
            return ForwardingSystem::StatPath(path, st, flags);
        }
    };
    const std::string runtime = dir / "theirs", folder = dir / "theirs/pivralink";
    struct Case {
        const char* name;
        uid_t user;  // this user, as the fake has it
        std::string cause;
    };
    for (const auto& c : std::vector<Case>{
             {"another user's", ::geteuid() + 1,
              "XDG_RUNTIME_DIR=\"" + runtime + "\" names a folder of the user " + UserNamed(::geteuid()) +
                  ", which this user, " + std::to_string(::geteuid() + 1) +
                  " (stand-in), cannot look into: it must name the folder that holds the pipe's folder, "
                  "\"pivralink\", a folder of this user's own"},
             {"this user's own", ::geteuid(), "cannot look at the folder \"" + folder + "\": Permission denied"},
         }) {
        Fake fake;
        fake.runtime = runtime;
        fake.folder = folder;
        fake.user = c.user;
        std::filesystem::create_directories(runtime);
        taskmgr::UseSystem(&fake);
        EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100))) << c.name;
        taskmgr::UseSystem(nullptr);
        const std::string notice = TaskMgrProcess::NotConnectedNotice();
        EXPECT_NE(notice.find(" (" + c.cause + "); "), std::string::npos) << c.name << "\n" << notice;
    }
}

// Each call of the connection on the system goes through its seam: a fake in its place that
// answers otherwise than the system, one call at a time, changes what the connection finds.
TEST_F(TaskMgr, EachOfItsCallsOnTheSystemGoesThroughItsSeam) {
    struct Fake : ForwardingSystem {
        std::map<std::string, const char*> variables;  // the fake's values; nullptr: unset
        std::optional<uid_t> user, peer;
        std::set<std::string> missing, regular;  // the paths that it finds so
        std::string link;                        // the text of every link, where it is given
        bool noSocket = false, noDiagnostics = false;
        int polls = 0, closes = 0;
        const char* Variable(const char* name) override {
            auto it = variables.find(name);
            return it == variables.end() ? ForwardingSystem::Variable(name) : it->second;
        }
        uid_t UserId() override { return user.value_or(ForwardingSystem::UserId()); }
        int PeerCredentials(int fd, ucred& cred) override {
            const int r = ForwardingSystem::PeerCredentials(fd, cred);
            if (r == 0 && peer) cred.uid = *peer;
            return r;
        }
        int StatPath(const char* path, struct stat& st, int flags) override {
            if (missing.count(path)) return errno = ENOENT, -1;
            const int r = ForwardingSystem::StatPath(path, st, flags);
            if (r == 0 && regular.count(path)) st.st_mode = S_IFREG | 0600;
            return r;
        }
        ssize_t ReadLink(const char* path, char* buffer, size_t size) override {
            if (link.empty()) return ForwardingSystem::ReadLink(path, buffer, size);
            const size_t n = std::min(size, link.size());
            std::memcpy(buffer, link.data(), n);
            return static_cast<ssize_t>(n);
        }
        int Socket(int domain, int type, int protocol) override {
            if ((domain == AF_UNIX && noSocket) || (domain == AF_NETLINK && noDiagnostics)) return errno = EMFILE, -1;
            return ForwardingSystem::Socket(domain, type, protocol);
        }
        int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
            ++polls;
            return ForwardingSystem::Poll(fds, count, timeoutMs);
        }
        int Close(int fd) override {
            ++closes;
            return ForwardingSystem::Close(fd);
        }
    };
    const std::string folder = dir / "run/pivralink", socket = folder + "/job";
    auto madeFolder = [&] {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    };
    // Why the connection to "job" is not made, as the notice says it.
    auto notConnected = [] {
        EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(100)));
        return TaskMgrProcess::NotConnectedNotice();
    };
    struct Case {
        const char* name;
        std::function<std::string(Fake&)> run;  // sets the fake and the files, and gives what is found
        std::string found;                      // a part of it
    };
    for (const auto& c : std::vector<Case>{
             {"the wait for a reply",
              [](Fake& fake) {
                  fake.variables["PIVRALINK_TASKMGR_TIMEOUT"] = "7";
                  return std::to_string(TaskMgrProcess::ReplyTimeout().count()) + " ms";
              },
              "7000 ms"},
             {"the wait for the task manager",
              [](Fake& fake) {
                  fake.variables["PIVRALINK_TASKMGR_CONNECT_TIMEOUT"] = "abc";
                  EXPECT_FALSE(TaskMgrProcess::Initialize("../job"));
                  return TaskMgrProcess::NotConnectedNotice();
              },
              ", but \"abc\" is not taken"},
             {"the user of the fixed folder",
              [](Fake& fake) {
                  fake.variables["XDG_RUNTIME_DIR"] = nullptr;
                  fake.user = 4242;
                  return TaskMgrProcess::PipeFolder();
              },
              "/tmp/pivralink-4242"},
             {"the look at the folder",
              [&](Fake& fake) {
                  madeFolder();
                  fake.missing.insert(folder);
                  return notConnected();
              },
              " (the folder \"" + folder + "\" is missing)"},
             {"the look at the socket's path",
              [&](Fake& fake) {
                  madeFolder();
                  ::close(ListenerThatTakesNothing(socket));
                  fake.regular.insert(socket);
                  return notConnected();
              },
              " (\"" + socket + "\" is a regular file, not a socket)"},
             {"the text of a link",
              [&](Fake& fake) {
                  madeFolder();
                  ::close(ListenerThatTakesNothing(dir / "run/old"));
                  std::filesystem::create_symlink(dir / "run/old", socket);
                  fake.link = "elsewhere";
                  return notConnected();
              },
              " (\"" + socket + "\" is a link to \"elsewhere\", which leads to a socket that nothing listens on)"},
             {"the socket",
              [&](Fake& fake) {
                  madeFolder();
                  fake.noSocket = true;
                  return notConnected();
              },
              "cannot make a socket: " + std::string(std::strerror(EMFILE))},
             {"the user of the peer",
              [&](Fake& fake) {
                  TaskPeer peer(dir / "run", "job");
                  fake.peer = ::geteuid() + 1;
                  EXPECT_FALSE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(5000)));
                  return TaskMgrProcess::NotConnectedNotice();
              },
              " runs as the user " + UserNamed(::geteuid() + 1) + ", not as this user"},
             {"the waits and the close of the pipe",
              [&](Fake& fake) {
                  TaskPeer peer(dir / "run", "job");
                  EXPECT_TRUE(TaskMgrProcess::Initialize("job", std::chrono::milliseconds(5000)));
                  EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::OK);
                  TaskMgrProcess::End(TaskMgrResult::OK);
                  return std::string(fake.polls > 0 ? "polls: some" : "polls: none") + ", " +
                         (fake.closes > 0 ? "closes: some" : "closes: none");
              },
              "polls: some, closes: some"},
             // Where the kernel's diagnostics name the peer of a connection taken, the connection
             // asks them through its seam; where they do not, it cannot tell either way.
             {"the socket of the diagnostics",
              [&](Fake& fake) {
                  madeFolder();
                  const int taking = ListenerThatTakesNothing(socket);
                  taskmgr::Pipe taken;
                  taken.fd = Connected(socket);
                  const int served = ::accept4(taking, nullptr, nullptr, SOCK_CLOEXEC);
                  fake.noDiagnostics = true;
                  const std::optional<bool> told = taken.PeerTookConnection();
                  taken.Close();
                  ::close(served);
                  ::close(taking);
                  return std::string(told ? "told: yes" : "told: no");
              },
              "told: no"},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "run");
        unsetenv("PIVRALINK_TASKMGR_TIMEOUT");
        unsetenv("PIVRALINK_TASKMGR_CONNECT_TIMEOUT");
        Fake fake;
        taskmgr::UseSystem(&fake);
        struct Back {
            ~Back() { taskmgr::UseSystem(nullptr); }
        } back;
        const std::string found = c.run(fake);
        EXPECT_NE(found.find(c.found), std::string::npos) << found;
    }
}

TEST_F(TaskMgr, WaitsForTheServerToAppear) {
    std::unique_ptr<TaskPeer> peer;
    testkit::JoinedThread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer = std::make_unique<TaskPeer>(dir / "run", "job");
    });
    bool connected = TaskMgrProcess::Initialize("job", std::chrono::milliseconds(5000));
    late.Join();
    EXPECT_TRUE(connected);
    EXPECT_EQ(TaskMgrProcess::SetFinishedReadLinkFile(), TaskMgrResult::OK);
}

}  // namespace
