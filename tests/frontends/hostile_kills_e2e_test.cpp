// Both programs killed or stopped by a signal: a kill at each file operation, what a killed run
// leaves for the next, a remount after a kill, and the stop signals and hang-ups that end a run
// like a cancel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Hostile.h"
#include "ProjectContent.h"
#include "kelvane/files/OutputFolder.h"

namespace fs = std::filesystem;
using testkit::PeerRule;
using namespace fetest;
using kelvane::Quoted;

namespace {

TEST_F(Hostile, AKillAtAnyFileOperationLeavesTheEarlierOutputsOrTheNewOnesWhole) { KillAtEveryOperation(""); }

TEST_F(Hostile, ALaterRunRemovesWhatAKilledRunLeft) {
    struct Case {
        const char* name;
        bool partsmith;
        PeerRule rule;
        std::string fault;
    };
    const int kill = SIGKILL;
    for (const auto& c : std::vector<Case>{
             {"Partsmith killed while it reads", true, {"SetProgressValue", 1, "", false, true, kill}, ""},
             {"Partsmith killed while it saves", true, {}, "kill:write:2"},
             {"Outfeed killed while it reads", false, {"SetProgressValue", 1, "", false, true, kill}, ""},
             {"Outfeed killed while it saves", false, {}, "kill:write:2"}}) {
        std::vector<PeerRule> rules;
        if (!c.rule.prefix.empty()) rules.push_back(c.rule);
        int code = c.partsmith ? Partsmith({}, rules, Fault(c.fault)) : Outfeed({}, rules, Fault(c.fault));
        ASSERT_EQ(code, -1) << c.name;
        ASSERT_FALSE(Debris(Snapshot(dir / "job")).empty()) << c.name;
        ASSERT_EQ(c.partsmith ? Partsmith() : Outfeed(), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        auto after = Snapshot(dir / "job");
        EXPECT_TRUE(Debris(after).empty()) << c.name << ": " << Debris(after).front();
        StartAfresh();
    }
}

// A run killed in the middle of its commit, the project new and the pause file old; the machine
// comes back with the folder's file system under another device number. The next run knows the
// files it put there all the same and puts every earlier file back, with and without hard links;
// a backup that it cannot read is kept for the user and said, and that run ends with an error.
TEST_F(Hostile, AfterARemountTheNextRunPutsEveryEarlierFileBackAndKeepsWhatItCannotRead) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    const auto paused = Snapshot(dir / "job");
    for (const std::string links : {"", "deny:link:*,"}) {
        SCOPED_TRACE(links.empty() ? "with hard links" : "without hard links");
        Restore(dir / "job", paused);
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}, Fault(links + "kill:rename:job.pause")), -1);
        ASSERT_NE(Snapshot(dir / "job").at("job.rvt"), paused.at("job.rvt"));  // a mix, until it is undone
        const auto killed = Snapshot(dir / "job");
        // The next run recovers under the new device number and is killed at its first write,
        // before its own commit: what it found is what it leaves.
        ASSERT_EQ(Outfeed({}, {}, Fault(links + "remount:stat:*,kill:write:1")), -1);
        HoldAsTheNextRun(dir / "job");
        EXPECT_EQ(Snapshot(dir / "job"), paused);

        // The same kill; then the backups cannot be read.
        Restore(dir / "job", killed);
        testkit::RunOptions unreadable = Fault(links + "fail:stat:backup.*");
        unreadable.stderrFile = dir / "stderr";
        ASSERT_EQ(Outfeed({"-log"}, {}, unreadable), 0);
        EXPECT_EQ(Last(), "End|Error");
        std::string kept;
        for (const auto& e : fs::directory_iterator(dir / "job"))
            if (e.path().filename().string().starts_with(".pivralink-kept.")) kept = e.path();
        ASSERT_FALSE(kept.empty());
        std::set<std::string> backups;
        for (const auto& [name, bytes] : Snapshot(kept))
            if (name.starts_with("backup.")) backups.insert(bytes);
        EXPECT_EQ(backups, (std::set<std::string>{paused.at("job.rvt"), paused.at("job.pause")}));
        const std::string said = "the earlier file of " + Quoted(Job("job.rvt")) +
                                 ", which an unfinished commit could not put back, is kept as \"" + kept + "/backup.";
        EXPECT_NE(fetest::ReadFile(dir / "stderr").find(said), std::string::npos) << fetest::ReadFile(dir / "stderr");
        const std::string log = Log("out");
        EXPECT_NE(log.find(said), std::string::npos) << log;
        EXPECT_NE(log.find("the earlier files it could not put back are kept in " + Quoted(kept)), std::string::npos)
            << log;
        // The run after it goes on.
        fs::remove_all(kept);
        ASSERT_EQ(Outfeed(), 0);
        EXPECT_EQ(Last(), "End|OK");
    }
}

// A run killed in the middle of its commit, the project new and the pause file old, whose earlier
// project's backup then changes (written into, as a sync tool or an editor does): the next run
// puts the backup back as it holds it, and the pause file, so that the earlier files are whole,
// keeps the new project for the user, and says that it undid the commit and where that project
// is, in the log and on the standard error; it ends with Error, and the run after it goes on.
TEST_F(Hostile, ACommitUndoneWholeOverAChangedBackupIsSaidAsUndone) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    const auto paused = Snapshot(dir / "job");
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}, Fault("kill:rename:job.pause")), -1);
    const auto killed = Snapshot(dir / "job");
    std::string backup;
    for (const auto& [name, bytes] : killed)
        if (name.starts_with(".pivralink-pending/backup.") && bytes == paused.at("job.rvt")) backup = Job(name);
    ASSERT_FALSE(backup.empty());
    std::ofstream(backup, std::ios::binary | std::ios::trunc) << "the earlier project, edited";
    testkit::RunOptions options;
    options.stderrFile = dir / "stderr";
    ASSERT_EQ(Outfeed({"-log"}, {}, options), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(fetest::ReadFile(Job("job.rvt")), "the earlier project, edited");
    EXPECT_EQ(fetest::ReadFile(Job("job.pause")), paused.at("job.pause"));
    std::string kept;
    for (const auto& e : fs::directory_iterator(dir / "job"))
        if (e.path().filename().string().starts_with(".pivralink-kept.")) kept = e.path();
    ASSERT_FALSE(kept.empty());
    std::string newProject;
    for (const auto& [name, bytes] : Snapshot(kept))
        if (bytes == killed.at("job.rvt")) newProject = kept + "/" + name;
    ASSERT_FALSE(newProject.empty());
    const std::string stderrText = fetest::ReadFile(dir / "stderr"), log = Log("out");
    for (const std::string& said :
         {"undid the commit left unfinished in " + Quoted(dir / "job") +
              ": the earlier files are back, as their backups held them, and the files that it had put in their "
              "place are kept in " +
              Quoted(kept) + "; the run goes no further",
          "the file that an unfinished commit put in place of " + Quoted(Job("job.rvt")) +
              ", taken away so that the earlier files go back whole, is kept as " + Quoted(newProject)}) {
        EXPECT_NE(stderrText.find(said), std::string::npos) << said << "\n" << stderrText;
        EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
    }
    EXPECT_EQ(stderrText.find("cannot undo"), std::string::npos) << stderrText;
    // The run after it goes on: the pause file names another project now, and a fresh export starts.
    ASSERT_EQ(Outfeed(), 0);
    EXPECT_EQ(Last(), "End|OK");
}

TEST_F(Hostile, StopSignalsEndTheRunLikeACancel) {
    struct Case {
        const char* name;
        bool partsmith;
        PeerRule rule;      // the task manager sends the signal at this batch (and answers it only with a reply)
        std::string fault;  // or the file layer raises it
        std::vector<std::string> extra;
        bool keeps = false;  // the run stops before it saves anything
        bool held = false;   // another run holds the folder of the outputs
    };
    const int term = SIGTERM, interrupt = SIGINT;
    ASSERT_EQ(Outfeed(), 0);
    const auto complete = fetest::ProjectContent(Job("job.rvt"));
    StartAfresh();
    for (const auto& c : std::vector<Case>{
             {"SIGINT while Partsmith reads", true, {"SetProgressValue", 1, "", false, true, interrupt}, "", {}, true},
             {"SIGTERM at Partsmith's first family", true, {"ManufacturerFamily", 1, "", false, true, term}, "", {}},
             {"SIGTERM while Partsmith saves a group", true, {}, "term:write:1", {}},
             {"SIGTERM while Partsmith saves, without a task manager", true, {}, "term:write:1", {"-ip"}},
             {"SIGINT while Partsmith waits for another run",
              true,
              {"SetFinishedReadLinkFile", 1, "OK", false, false, interrupt},
              "",
              {},
              true,
              true},
             {"SIGINT while Outfeed reads", false, {"SetProgressValue", 1, "", false, true, interrupt}, "", {}, true},
             {"SIGTERM at Outfeed's fourth step",
              false,
              {"ProgressPerformStep", 4, "", false, true, term},
              "",
              {},
              true},
             {"SIGTERM while Outfeed saves", false, {}, "term:write:1", {}},
             {"SIGTERM while Outfeed saves, without a task manager", false, {}, "term:write:1", {"-ip"}}}) {
        // Earlier outputs: a pause at the third step, and the pump's family.
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0) << c.name;
        ASSERT_EQ(Partsmith(), 0) << c.name;
        dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
        auto before = Snapshot(dir / "job");
        std::vector<PeerRule> rules;
        if (!c.rule.prefix.empty()) rules.push_back(c.rule);
        std::optional<kelvane::files::OutputFolder> other;
        if (c.held) {
            kelvane::files::Error e = other.emplace().Acquire(dir / "job", {});
            ASSERT_FALSE(e) << e.Text();
        }
        int code = c.partsmith ? Partsmith(c.extra, rules, Fault(c.fault)) : Outfeed(c.extra, rules, Fault(c.fault));
        other.reset();
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_FALSE(timedOut) << c.name;
        EXPECT_LT(elapsed, std::chrono::seconds(10)) << c.name;  // the reply is not awaited
        if (c.extra.empty()) {
            EXPECT_EQ(Last(), "End|Cancel") << c.name;
        }
        auto after = Snapshot(dir / "job");
        EXPECT_TRUE(Debris(after).empty()) << c.name << ": " << Debris(after).front();
        // The earlier files as they were, or a save that went through whole.
        if (c.keeps) {
            EXPECT_EQ(after, before) << c.name;
        } else if (!c.partsmith && after != before) {
            EXPECT_FALSE(fs::exists(Job("job.pause"))) << c.name;
            EXPECT_EQ(fetest::ProjectContent(Job("job.rvt")), complete) << c.name;
        }
        StartAfresh();
    }
}

TEST_F(Hostile, SIGHUPEndsTheRunLikeSIGTERM) {
    struct Case {
        const char* name;
        bool partsmith;
        PeerRule rule;  // the task manager sends the signal at this batch and never answers it
    };
    for (const auto& c : std::vector<Case>{
             {"while Partsmith reads, in its working folder", true, {"SetProgressValue", 1, "", false, true}},
             {"at Partsmith's first family", true, {"ManufacturerFamily", 1, "", false, true}},
             {"at Outfeed's fourth step, its staging folder made",
              false,
              {"ProgressPerformStep", 4, "", false, true}}}) {
        struct Outcome {
            int code;
            std::vector<std::string> lines;
            std::string logEnd;
            std::map<std::string, std::string> files;
            bool operator==(const Outcome&) const = default;
        };
        std::map<int, Outcome> outcome;
        for (int signal : {SIGTERM, SIGHUP}) {
            ASSERT_EQ(Partsmith(), 0) << c.name;
            dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5).dump());
            PeerRule rule = c.rule;
            rule.signal = signal;
            int code = c.partsmith ? Partsmith({"-log"}, {rule}) : Outfeed({"-log"}, {rule});
            std::string log = Log(c.partsmith ? "targets" : "out");
            outcome[signal] = {code, lines, log.substr(log.rfind('\n', log.size() - 2) + 1), Snapshot(dir / "job")};
            StartAfresh();
        }
        const Outcome& term = outcome[SIGTERM];
        EXPECT_EQ(term.code, 0) << c.name;
        EXPECT_EQ(term.lines.empty() ? "" : term.lines.back(), "End|Cancel") << c.name;
        EXPECT_EQ(term.logEnd, "Result: Cancel\n") << c.name;
        EXPECT_TRUE(Debris(term.files).empty()) << c.name;  // the staging and working folders gone
        const Outcome& hangUp = outcome[SIGHUP];
        EXPECT_TRUE(hangUp == term) << c.name << ": exit " << hangUp.code << ", " << hangUp.lines.size()
                                    << " lines, log ends with " << hangUp.logEnd << ", " << Debris(hangUp.files).size()
                                    << " left in the folder";
    }
}

TEST_F(Hostile, AGroupCommittedWhenAStopSignalComesIsReportedAsUnderACancelReply) {
    dir.Write("job/model.PivraLinkToRevit", ManyPartsLink(3, 1).dump());
    std::string targets = "<Targets>";
    for (int i = 1; i <= 3; ++i) targets += "<Family PartsGuid=\"" + PartGuid(i) + "\"/>";
    dir.Write("job/targets.xml", targets + "</Targets>");
    const auto clean = Snapshot(dir / "job");
    // The second group is built and committed with the signal pending: the signal comes right
    // after the reply to the first group's report, which the program reads first.
    struct Case {
        const char* name;
        PeerRule rule;
    };
    std::map<std::string, std::pair<std::vector<std::string>, std::map<std::string, std::string>>> seen;
    for (const auto& c : std::vector<Case>{{"a Cancel reply to the second report", {"ManufacturerFamily", 2, "Cancel"}},
                                           {"SIGTERM", {"ManufacturerFamily", 1, "OK", false, false, SIGTERM, true}},
                                           {"SIGHUP", {"ManufacturerFamily", 1, "OK", false, false, SIGHUP, true}}}) {
        Restore(dir / "job", clean);
        ASSERT_EQ(Partsmith({}, {c.rule}), 0) << c.name;
        EXPECT_EQ(Last(), "End|Cancel") << c.name;
        auto files = Snapshot(dir / "job");
        // Each group reported is in place, and each in place reported.
        for (int i = 1; i <= 3; ++i) {
            bool reported = std::count(lines.begin(), lines.end(), "ManufacturerFamily|" + PartGuid(i)) == 1;
            EXPECT_EQ(reported, files.count("Pump (" + PartGuid(i) + ").rfa") == 1) << c.name << ", group " << i;
        }
        EXPECT_TRUE(Debris(files).empty()) << c.name;
        seen[c.name] = {lines, files};
    }
    EXPECT_EQ(seen["SIGTERM"], seen["a Cancel reply to the second report"]);
    EXPECT_EQ(seen["SIGHUP"], seen["SIGTERM"]);
}

}  // namespace
