// Both programs against silent peers and hostile streams: a task manager that says nothing,
// FIFOs and other special files as inputs, texts that would add lines to the log, and a standard
// error that is closed or is handed names to escape.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Hostile.h"

namespace fs = std::filesystem;
using testkit::PeerRule;
using namespace fetest;

namespace {

TEST_F(Hostile, ASilentTaskManagerEndsTheRunWithError) {
    struct Case {
        bool partsmith;
        PeerRule rule;
    };
    for (const auto& c : std::vector<Case>{{true, {"SetProgressValue", 1, "", false, true}},
                                           {true, {"SetFinishedReadLinkFile", 1, "", false, true}},
                                           {true, {"ManufacturerFamily", 1, "", false, true}},
                                           {false, {"RegisterSectionInfos", 1, "", false, true}},
                                           {false, {"SetProgressSection|0", 1, "", false, true}},
                                           {false, {"SetProgressValue", 2, "", false, true}},
                                           {false, {"ProgressPerformStep", 3, "", false, true}},
                                           {false, {"SetProgressSection|2", 1, "", false, true}}}) {
        testkit::RunOptions shortWait;
        shortWait.extraEnv = {"PIVRALINK_TASKMGR_TIMEOUT=1"};
        int code = c.partsmith ? Partsmith({}, {c.rule}, shortWait) : Outfeed({}, {c.rule}, shortWait);
        EXPECT_FALSE(timedOut) << c.rule.prefix;
        EXPECT_EQ(code, 0) << c.rule.prefix;
        EXPECT_EQ(Last(), "End|Error") << c.rule.prefix;
        EXPECT_LT(elapsed, std::chrono::seconds(10)) << c.rule.prefix;
        EXPECT_FALSE(fs::exists(Job("job.pause"))) << c.rule.prefix;
        EXPECT_TRUE(WorkingFolders().empty()) << c.rule.prefix;
    }
}

// A reply that is not taken ends the run with Error, but while the link file is read (a reply
// to its progress) with Cancel, the loader being stopped as by a Cancel reply.
TEST_F(Hostile, AReplyNotTakenEndsTheRunWithErrorOrWhileTheLinkFileIsReadWithCancel) {
    struct Case {
        const char* name;
        bool partsmith;
        PeerRule rule;
        const char* last;  // the end message
        std::string output;
    };
    for (const auto& c : std::vector<Case>{
             {"Partsmith while it reads", true, {"SetProgressValue", 1, "Continue"}, "End|Cancel", kPump + ".rfa"},
             {"Outfeed while it reads", false, {"SetProgressValue", 1, "ok"}, "End|Cancel", "job.rvt"},
             {"Partsmith once it has read", true, {"SetFinishedReadLinkFile", 1, "Continue"}, "End|Error",
              kPump + ".rfa"},
             {"Outfeed at an element", false, {"ProgressPerformStep", 1, "ok"}, "End|Error", "job.rvt"}}) {
        EXPECT_EQ(c.partsmith ? Partsmith({}, {c.rule}) : Outfeed({}, {c.rule}), 0) << c.name;
        EXPECT_EQ(Last(), c.last) << c.name;
        EXPECT_FALSE(fs::exists(Job(c.output))) << c.name;
        StartAfresh();
    }
}

TEST_F(Hostile, SpecialFilesAsInputsAreRefusedAtOnce) {
    struct Case {
        const char* name;
        bool partsmith;
        std::string input;  // replaced by a FIFO
        bool withProject;   // a project stands beside it
        int exitCode;
        const char* last;  // the end message
    };
    for (const auto& c :
         std::vector<Case>{{"Partsmith's link file", true, "job/model.PivraLinkToRevit", false, 0, "End|Error"},
                           {"Partsmith's targets", true, "job/targets.xml", false, 0, "End|Error"},
                           {"Outfeed's link file", false, "job/job.PivraLinkToRevit", false, 0, "End|Error"},
                           // A pause file that does not load: a fresh export.
                           {"Outfeed's pause file", false, "job/job.pause", true, 0, "End|OK"},
                           {"Outfeed's settings", false, "job/job.xml", false, 1, ""}}) {
        if (c.withProject) {
            ASSERT_EQ(Outfeed(), 0);
            ASSERT_EQ(Last(), "End|OK");
        }
        fs::remove(dir / c.input);
        ASSERT_EQ(::mkfifo((dir / c.input).c_str(), 0600), 0);
        int code = c.partsmith ? Partsmith() : Outfeed();
        EXPECT_FALSE(timedOut) << c.name;
        EXPECT_EQ(code, c.exitCode) << c.name;
        EXPECT_EQ(Last(), c.last) << c.name;
        EXPECT_LT(elapsed, std::chrono::seconds(10)) << c.name;
        EXPECT_TRUE(WorkingFolders().empty()) << c.name;
        StartAfresh();
    }
}

TEST_F(Hostile, TextsFromFilesAndArgumentsCannotAddLogLines) {
    // A class name that holds a line of its own.
    dir.Write("job/job.PivraLinkToRevit", OutfeedLink(2, "Duct\nCreateDirectShapeElement ID=#666 [Element]").dump());
    ASSERT_EQ(Outfeed({"-log"}), 0);
    ASSERT_EQ(Last(), "End|OK");
    std::string log = Log("out");
    EXPECT_EQ(log.find("\nCreateDirectShapeElement ID=#666"), std::string::npos) << log;
    EXPECT_NE(log.find("[Duct\\nCreateDirectShapeElement ID=#666 [Element]]"), std::string::npos) << log;

    // A targets path that holds a line break names the log and is logged when it fails.
    std::string targets = dir / "job/t\nforged line.xml";
    ASSERT_EQ(Partsmith({"-log"}, {}, {}, targets), 0);
    EXPECT_EQ(Last(), "End|Error");
    std::string partsLog = fetest::ReadFile(dir / "state/pivralink/logs/Revit出力ログ[t_forged line].log");
    ASSERT_FALSE(partsLog.empty());
    std::istringstream in(partsLog);
    for (std::string line; std::getline(in, line);) EXPECT_NE(line.rfind("forged", 0), 0u) << partsLog;
    EXPECT_NE(partsLog.find("t\\nforged line"), std::string::npos) << partsLog;
}

TEST_F(Hostile, AStandardErrorThatIsClosedNeitherEndsTheRunNorReachesThePeer) {
    using Stderr = testkit::RunOptions::Stderr;
    for (bool partsmith : {false, true}) {
        for (Stderr as : {Stderr::Closed, Stderr::PipeWithoutReader}) {
            const std::string name = std::string(partsmith ? "Partsmith" : "Outfeed") +
                                     (as == Stderr::Closed ? ", closed" : ", a pipe without reader");
            // A folder in the log's place, so that the run has something to say there.
            fs::create_directories(
                dir / ("state/pivralink/logs/Revit出力ログ[" + std::string(partsmith ? "targets" : "out") + "].log/x"));
            testkit::RunOptions options;
            options.stderrAs = as;
            int code = partsmith ? Partsmith({"-log"}, {}, options) : Outfeed({"-log"}, {}, options);
            EXPECT_EQ(code, 0) << name;
            EXPECT_EQ(Last(), "End|OK") << name;
            for (const auto& line : lines)
                EXPECT_EQ(line.find("no export log"), std::string::npos) << name << ": " << line;
            EXPECT_TRUE(fs::exists(Job(partsmith ? kPump + ".rfa" : "job.rvt"))) << name;
            StartAfresh();
        }
    }
}

TEST_F(Hostile, FileNamesOnTheStandardErrorAreEscapedAsInTheLog) {
    struct Case {
        const char* name;
        std::string settings;   // Outfeed's settings file
        bool written;           // with Settings(), or missing
        std::string stateHome;  // the log folder's base
        std::string said;       // the one line on the standard error, with the folder of the test as "~"
        bool logged;            // the log holds the same line; otherwise a folder stands in its place
    };
    const std::string odd = "j\x1b[31m\r\nred\x7f\\";            // an escape sequence, a line break, DEL, a backslash
    const std::string escaped = "j\\x1b[31m\\r\\nred\\x7f\\\\";  // as the log writes it
    auto read = [&](const std::string& file) {
        std::string text = fetest::ReadFile(file);
        for (size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "~");
        return text;
    };
    for (const auto& c : std::vector<Case>{
             {"a settings file that is missing", "job/" + odd + ".xml", false, "state",
              "cannot load the settings file \"~/job/" + escaped + ".xml\": cannot open \"~/job/" + escaped +
                  ".xml\": No such file or directory",
              false},
             {"settings named like the project", "job/" + odd + ".rvt", true, "state",
              "refused to write \"~/job/" + escaped + ".rvt\": it is the input \"~/job/" + escaped + ".rvt\"", true},
             {"a log folder of an odd name with a folder in the log's place", "job/job.xml", true, odd,
              "no export log: cannot write \"~/" + escaped + "/pivralink/logs/Revit出力ログ[out].log\": Is a directory",
              false}}) {
        std::string settings = c.written ? dir.Write(c.settings, Settings()) : dir / c.settings;
        if (!c.logged) fs::create_directories(dir / (c.stateHome + "/pivralink/logs/Revit出力ログ[out].log/x"));
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        options.extraEnv = {"XDG_STATE_HOME=" + (dir / c.stateHome)};
        Outfeed({"-log"}, {}, options, settings);
        EXPECT_EQ(read(dir / "stderr"), c.said + "\n") << c.name;
        if (c.logged) {
            std::string log = read(dir / (c.stateHome + "/pivralink/logs/Revit出力ログ[out].log"));
            EXPECT_NE(log.find("\n" + c.said + "\n"), std::string::npos) << c.name << "\n" << log;
        }
        StartAfresh(c.stateHome);
    }
}

}  // namespace
