// Runs at once on one folder: Partsmith's runs on one family cache, a second run while the lock
// file's name is gone, and another user who swaps a run's staging folder while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Hostile.h"
#include "partsmith/Partsmith.h"
#include "testkit/joined_thread.h"

namespace fs = std::filesystem;
using testkit::PeerRule;
using testkit::TaskPeer;
using namespace fetest;

namespace {

TEST_F(Hostile, RunsOnOneFamilyCacheTakeTurns) {
    constexpr int kParts = 30;
    std::string targets = "<Targets>";
    for (int i = 1; i <= kParts; ++i) targets += "<Family PartsGuid=\"" + PartGuid(i) + "\"/>";
    targets += "</Targets>";
    auto families = [](std::map<std::string, std::string> files) {
        std::erase_if(files, [](const auto& f) { return !f.first.ends_with(".rfa") && !f.first.ends_with(".xml"); });
        return files;
    };
    // What each link file gives alone.
    std::map<std::string, std::string> alone[2];
    for (int v : {0, 1}) {
        std::string folder = "alone" + std::to_string(v) + "/";
        dir.Write(folder + "m.PivraLinkToRevit", ManyPartsLink(kParts, v).dump());
        dir.Write(folder + "t.PivraTargets", targets);
        ASSERT_EQ(Run(PARTSMITH_BINARY,
                      {"-i", dir / (folder + "m.dwg"), dir / (folder + "t.PivraTargets"), "All", "All"}, "t"),
                  0);
        ASSERT_EQ(Last(), "End|OK");
        alone[v] = families(Snapshot(dir / folder));
        ASSERT_EQ(alone[v].size(), 3u * kParts);
    }
    // Two runs on one cache, the folder of their targets files, each with its own task manager.
    for (int v : {0, 1}) {
        dir.Write("job" + std::to_string(v) + "/m.PivraLinkToRevit", ManyPartsLink(kParts, v).dump());
        dir.Write("shared/t" + std::to_string(v) + ".PivraTargets", targets);
    }
    struct Result {
        int code = -1;
        std::vector<std::string> lines;
        std::chrono::steady_clock::time_point end;
    };
    auto start = [&](int v, std::vector<PeerRule> rules, Result& result, testkit::RunOptions options,
                     std::shared_ptr<TaskPeer>& peer) {
        std::string name = "t" + std::to_string(v);
        peer = std::make_shared<TaskPeer>(sockets / "run", name, rules);
        return testkit::JoinedThread([=, this, &result] {
            auto r = testkit::RunProcess(PARTSMITH_BINARY,
                                         {"-i", dir / ("job" + std::to_string(v) + "/m.dwg"),
                                          dir / ("shared/" + name + ".PivraTargets"), "All", "All"},
                                         Options(options));
            result.end = std::chrono::steady_clock::now();
            peer->Stop();
            result.code = r.exitCode;
            result.lines = peer->Lines();
        });
    };
    // Each group's three files come from one run.
    auto groupsWhole = [&](const char* when) {
        auto now = families(Snapshot(dir / "shared"));
        ASSERT_EQ(now.size(), 3u * kParts) << when;
        int mixed = 0;
        for (int i = 1; i <= kParts; ++i) {
            std::string family = "Pump (" + PartGuid(i) + ")";
            std::vector<std::string> files{family + ".rfa", family + ".xml",
                                           partsmith::Partsmith::PolymeshFamilyName(family) + ".rfa"};
            int from = now[files[0]] == alone[1][files[0]] ? 1 : 0;
            for (const auto& f : files) mixed += now[f] != alone[from][f];
        }
        EXPECT_EQ(mixed, 0) << when;
    };

    Result first, second;
    std::shared_ptr<TaskPeer> firstPeer, secondPeer;
    {
        testkit::JoinedThread a = start(0, {}, first, {}, firstPeer), b = start(1, {}, second, {}, secondPeer);
        a.Join();
        b.Join();
    }
    ASSERT_FALSE(first.lines.empty());
    ASSERT_FALSE(second.lines.empty());
    EXPECT_EQ(first.lines.back(), "End|OK");
    EXPECT_EQ(second.lines.back(), "End|OK");
    groupsWhole("at once");

    // The first run stalls while it holds the cache, its task manager silent after its first
    // group: the second waits for it to end before it writes.
    testkit::RunOptions shortWait;
    shortWait.extraEnv = {"PIVRALINK_TASKMGR_TIMEOUT=2"};
    {
        testkit::JoinedThread a = start(0, {{"ManufacturerFamily", 2, "", false, true}}, first, shortWait, firstPeer);
        // However long a busy machine takes it there (or to its end, which fails below).
        EXPECT_TRUE(Eventually([&] {
            auto l = firstPeer->Lines();
            return std::count_if(l.begin(), l.end(),
                                 [](const auto& x) { return x.rfind("ManufacturerFamily", 0) == 0; }) == 2 ||
                   (!l.empty() && l.back().starts_with("End|"));
        })) << "the first run had not sent its second family when the test's time ran out";
        testkit::JoinedThread b = start(1, {}, second, {}, secondPeer);
        a.Join();
        b.Join();
    }
    EXPECT_EQ(first.lines.back(), "End|Error");
    EXPECT_EQ(second.lines.back(), "End|OK");
    EXPECT_GT(second.end, first.end);
    EXPECT_EQ(families(Snapshot(dir / "shared")), alone[1]);
}

// The lock file's name is removed while Partsmith is in the middle of a commit: a second run
// that makes a new lock file still sees a live holder of the folder and waits for it, rather
// than undo the commit in flight.
TEST_F(Hostile, ALockFileRemovedDuringACommitStillKeepsASecondRunOut) {
    ASSERT_EQ(Partsmith(), 0);
    dir.Write("fresh/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    dir.Write("fresh/targets.xml", fetest::ReadFile(Job("targets.xml")));
    ASSERT_EQ(
        Run(PARTSMITH_BINARY, {"-i", dir / "fresh/model.dwg", dir / "fresh/targets.xml", "All", "All"}, "targets"), 0);
    auto families = [](std::map<std::string, std::string> files) {
        std::erase_if(files, [](const auto& f) { return !f.first.ends_with(".rfa") && f.first != kPump + ".xml"; });
        return files;
    };
    const auto fresh = families(Snapshot(dir / "fresh"));
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    // The first run stops itself at its family's rename, the group's polymesh family already in place.
    // It is stopped while the second starts and waits, however long that takes: it is ended only
    // when the test's time runs out.
    testkit::RunOptions stops = Fault("stop:rename:" + kPump + ".rfa");
    stops.timeoutMs = MillisecondsUntil(Deadline());
    testkit::ProcessResult first, second;
    std::atomic<bool> firstEnded = false, secondEnded = false;
    // A way out of the test continues the first run, whenever it stops: both runs then end, the
    // second once the first has let go of the folder.
    const auto letGo = [] { ContinueStopped(PARTSMITH_FAULTY_BINARY); };
    testkit::JoinedThread stopped(
        [&] {
            first = testkit::RunProcess(PARTSMITH_FAULTY_BINARY,
                                        {"-i", Job("model.dwg"), Job("targets.xml"), "All", "All", "-log", "-ip"},
                                        Options(stops));
            firstEnded = true;
        },
        letGo);
    pid_t pid = 0;
    // However long a busy machine takes the first run to its stop, and the second to its wait.
    Eventually([&] { return (pid = StoppedProcessOf(PARTSMITH_FAULTY_BINARY)) != 0 || firstEnded; });
    ASSERT_NE(pid, 0) << (firstEnded ? "the first run ended without stopping"
                                     : "the first run had not stopped when the test's time ran out");
    ASSERT_TRUE(fs::exists(Job(".pivralink-pending/journal")));
    fs::remove(Job(".pivralink-lock"));
    testkit::RunOptions toFile;
    toFile.stderrFile = dir / "second.stderr";
    testkit::JoinedThread waiting(
        [&] {
            second = testkit::RunProcess(OUTFEED_BINARY, {"-i", Job("job.xml"), "-log", "-ip"}, Options(toFile));
            secondEnded = true;
        },
        letGo);
    std::string log;
    const bool said = Eventually([&] {
        log = Log("out");
        return log.find("waiting for another run") != std::string::npos || secondEnded;
    });
    EXPECT_NE(log.find("waiting for another run to finish writing in \"" + (dir / "job") + "\""), std::string::npos)
        << (said ? "" : "(the test's time ran out)\n") << log;
    EXPECT_TRUE(fs::exists(Job(".pivralink-pending/journal")));
    const pid_t holder = pid;
    ::kill(pid, SIGCONT);
    stopped.Join();
    waiting.Join();
    // The wait is said on the standard error too, with the run that holds the folder.
    EXPECT_NE(fetest::ReadFile(dir / "second.stderr")
                  .find("waiting for another run to finish writing in \"" + (dir / "job") + "\": the process " +
                        std::to_string(holder) + " of the user "),
              std::string::npos)
        << fetest::ReadFile(dir / "second.stderr");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(Log("targets").ends_with("\nResult: OK\n")) << Log("targets");
    EXPECT_TRUE(Log("out").ends_with("\nResult: OK\n")) << Log("out");
    EXPECT_EQ(families(Snapshot(dir / "job")), fresh);
    EXPECT_TRUE(Debris(Snapshot(dir / "job")).empty());
}

// The tests run side by side: a stopped run of the same program that is not this test's own (a
// neighbour's, whose folder this test must not touch) is not taken for its run.
TEST(StoppedRuns, OnlyTheTestsOwnChildIsTaken) {
    const std::string sleep = fs::canonical("/bin/sleep");
    // Another's: a process of the program whose parent has ended.
    FILE* shell = ::popen("/bin/sleep 600 </dev/null >/dev/null 2>&1 & echo $!", "r");
    ASSERT_NE(shell, nullptr);
    char line[32] = {};
    const bool read = std::fgets(line, sizeof line, shell) != nullptr;
    ::pclose(shell);
    ASSERT_TRUE(read);
    const pid_t other = pid_t(std::stol(line));
    pid_t own = 0;
    struct Ended {
        const pid_t& other;
        pid_t& own;
        ~Ended() {
            ::kill(other, SIGKILL);
            if (own > 0) {
                ::kill(own, SIGKILL);
                ::waitpid(own, nullptr, 0);
            }
        }
    } ended{other, own};
    // Stopped once it runs the program: the shell says its number before it has started it.
    const std::string proc = "/proc/" + std::to_string(other);
    const auto deadline = std::chrono::steady_clock::now() + kTestTimeLimit / 2;
    auto until = [&](const std::function<bool()>& seen) {
        while (!seen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return seen();
    };
    ASSERT_TRUE(until([&] {
        std::error_code ec;
        return fs::read_symlink(proc + "/exe", ec) == sleep;
    })) << "the other process had not started the program when the test's time ran out";
    ASSERT_EQ(::kill(other, SIGSTOP), 0);
    ASSERT_TRUE(until([&] { return ReadFile(proc + "/stat").find(") T ") != std::string::npos; }))
        << "the other process had not stopped when the test's time ran out";
    EXPECT_EQ(StoppedProcessOf(sleep), 0);

    // This test's own, stopped once it runs the program: the pipe closes at the exec.
    int execed[2];
    ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
    own = ::fork();
    ASSERT_GE(own, 0);
    if (own == 0) {
        ::execl(sleep.c_str(), sleep.c_str(), "600", nullptr);
        ::_exit(127);
    }
    ::close(execed[1]);
    char byte;
    const ssize_t got = ::read(execed[0], &byte, 1);
    ::close(execed[0]);
    ASSERT_EQ(got, 0);
    ASSERT_EQ(::kill(own, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(own, &status, WUNTRACED), own);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(StoppedProcessOf(sleep), own);
}

// A run that the peer stops leads a process group of its own: the SIGHUP and SIGCONT that the
// kernel sends to the test's group, when what linked that group to its parent's ends (a shell or
// runner above the tests), would cancel it before the test has acted. Continued, it ends as a run
// that nothing touched ends, as the test's own process stays in the group it was in.
TEST_F(Hostile, ARunThatThePeerStopsIsInAProcessGroupOfItsOwn) {
    const pid_t group = ::getpgrp();
    const std::string binary = ProgramToRun(OUTFEED_BINARY);
    pid_t pid = 0, itsGroup = 0;
    const Stopped run = OutfeedStoppedWhile([&] {
        pid = StoppedProcessOf(binary);
        itsGroup = ::getpgid(pid);
    });
    ASSERT_EQ(run.why, "");
    EXPECT_EQ(itsGroup, pid);
    EXPECT_NE(itsGroup, group);
    EXPECT_EQ(::getpgrp(), group);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Last(), "End|OK");
}

// A throw out of what acts while the run is stopped (a file that cannot be written, a look at the
// processes that fails) lets the run go on to its end before it reaches the test: a failure of the
// test's, where the run's thread left unjoined would end the test program with no word of it.
TEST_F(Hostile, AThrowWhileTheRunIsStoppedLetsTheRunEndAndReachesTheTest) {
    const std::string binary = ProgramToRun(OUTFEED_BINARY);
    pid_t pid = 0;
    EXPECT_THROW(OutfeedStoppedWhile([&] {
                     pid = StoppedProcessOf(binary);
                     throw std::runtime_error("cannot write the user's file");
                 }),
                 std::runtime_error);
    EXPECT_NE(pid, 0);
    EXPECT_EQ(Last(), "End|OK");
}

// Another member of a group-shared project folder moves a run's staging folder aside while the
// run works and puts a link to a folder of his own in its place: nothing of the run goes there.
// The run writes into the folder it made, through the descriptor it holds, finds at its commit
// that the folder is no longer under its name, removes what it put there and ends with an error.
TEST_F(Hostile, AStagingFolderSwappedForALinkDuringTheRunGetsNothingOfIt) {
    dir.Write("job/parts.PivraLinkToRevit", ManyPartsLink(2, 1).dump());
    dir.Write("job/parts.xml", "<Targets><Family PartsGuid=\"" + PartGuid(1) + "\"/><Family PartsGuid=\"" +
                                   PartGuid(2) + "\"/></Targets>");
    struct Case {
        const char* name;
        bool partsmith;
        PeerRule stop;  // the message at which the run is stopped, its staging folder made
    };
    for (const auto& c :
         std::vector<Case>{{"Outfeed", false, {"ProgressPerformStep", 1, "OK", false, false, SIGSTOP}},
                           // After the first group's commit, before the second's.
                           {"Partsmith", true, {"ManufacturerFamily", 1, "OK", false, false, SIGSTOP}}}) {
        const std::string binary = c.partsmith ? PARTSMITH_BINARY : OUTFEED_BINARY;
        fs::create_directories(dir / "theirs");
        // Anything made in their folder, even for a moment, is seen.
        int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (dir / "theirs").c_str(), IN_CREATE | IN_MOVED_TO), 0);
        int code = -2;
        std::atomic<bool> ended = false;
        testkit::JoinedThread run(
            [&] {
                code = c.partsmith ? Run(binary, {"-i", Job("parts.dwg"), Job("parts.xml"), "All", "All", "-log"},
                                         "parts", {c.stop})
                                   : Outfeed({"-log"}, {c.stop});
                ended = true;
            },
            [&binary] { ContinueStopped(binary); });
        pid_t pid = 0;
        const bool seen = Eventually([&] { return (pid = StoppedProcessOf(binary)) != 0 || ended; });
        // Said after the join, once the run has ended and its results are in.
        std::error_code moved, linked;
        if (pid) {
            fs::rename(Job(".pivralink-pending"), Job("moved"), moved);
            if (!moved) fs::create_directory_symlink(dir / "theirs", Job(".pivralink-pending"), linked);
            ::kill(pid, SIGCONT);
        }
        run.Join();
        ASSERT_FALSE(moved) << c.name << ": " << moved.message();
        ASSERT_FALSE(linked) << c.name << ": " << linked.message();
        char events[4096];
        ssize_t made = ::read(watch, events, sizeof events);
        ::close(watch);
        ASSERT_NE(pid, 0) << c.name
                          << (seen ? ": the run ended without stopping"
                                   : ": the run had not stopped when the test's time ran out");
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(Last(), "End|Error") << c.name;
        EXPECT_LT(made, 0) << c.name << ": the run made a file in the folder the link leads to";
        EXPECT_TRUE(fs::is_empty(Job("moved"))) << c.name;
        std::string log = Log(c.partsmith ? "parts" : "out");
        EXPECT_NE(log.find("its folder .pivralink-pending was moved or removed during the run"), std::string::npos)
            << c.name << "\n"
            << log;
        fs::remove(Job(".pivralink-pending"));
        fs::remove_all(Job("moved"));
        fs::remove_all(dir / "theirs");
    }
    EXPECT_FALSE(fs::exists(Job("job.rvt")));
    EXPECT_FALSE(fs::exists(Job(partsmith::Partsmith::LoadFamilyNameFor("Pump", PartGuid(2)) + ".rfa")));
}

// A resume reads the project and the pause file; the user saves one of them again while the
// export runs, before its commit: the save is neither replaced nor removed, the run ends with an
// error that says the file changed after the run read it, and the other file is as it was.
TEST_F(Hostile, AFileThatTheResumeReadAndTheUserSavedMeanwhileIsNeitherReplacedNorRemoved) {
    for (const char* saved : {"job.rvt", "job.pause"}) {
        StartAfresh();
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0) << saved;
        ASSERT_EQ(Last(), "End|Pause") << saved;
        auto before = Snapshot(dir / "job");
        const Stopped run = OutfeedStoppedWhile([&] { WriteAnew(saved, "saved by the user"); });
        ASSERT_EQ(run.why, "") << saved;
        EXPECT_EQ(run.code, 0) << saved;
        EXPECT_EQ(Last(), "End|Error") << saved;
        // Another file, or where the file system gave the new file the number freed, other bytes.
        const std::string log = Log("out");
        const std::string refused = "cannot save the project: cannot write " + kelvane::Quoted(Job(saved)) +
                                    ": it changed after the run read it (";
        EXPECT_TRUE(log.find(refused + "another file has its name), and is left as it is") != std::string::npos ||
                    log.find(refused + "its bytes), and is left as it is") != std::string::npos)
            << saved << "\n"
            << log;
        before[saved] = "saved by the user";
        EXPECT_EQ(WithoutDebris(Snapshot(dir / "job")), WithoutDebris(before)) << saved;
    }
}

}  // namespace
