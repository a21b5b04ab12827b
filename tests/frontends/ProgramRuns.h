// What the end-to-end tests of both programs share: their inputs, runs of the programs (and of
// their builds with the fault injector) against the test peer, and looks at what a run left.
// Defined in ProgramRuns.cpp, compiled once for the test programs that link it (with the paths
// of the programs and of their _FAULTY_ builds), so that no test file instantiates it anew.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "E2eCase.h"
#include "TaskPeer.h"
#include "TempDir.h"
#include "kelvane/Math.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Reading.h"
#include "kelvane/files/WorkingFolders.h"
#include "outfeed/RvtExportDictionary.h"

namespace fetest {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::PeerRule;
using testkit::TaskPeer;

inline const std::string A = "aaaaaaaa-0000-0000-0000-000000000001";
inline const std::string kPump = "Pump (" + A + ")";

json Mesh();
json Extrusion(double height = 2);

// Partsmith's link file: one pump (part A) with an extrusion, a mesh and a connector.
json PartsmithLink(double height = 2, const std::string& build = "9.2.0_1");

// Outfeed's link file: `count` elements of meshes and extrusions in two colours, a level.
json OutfeedLink(int count, const std::string& className = "Duct");

inline std::string Settings(const std::string& prefix = "P_") {
    return "<Settings><Value Key=\"OutputRevitProjectFileName\">out.rvt</Value>"
           "<Value Key=\"ParameterPrefix\">" +
           prefix +
           "</Value>"
           "<Value Key=\"IsGeometryConvertToForm\">true</Value></Settings>";
}

// Every regular file and link below a folder with its bytes (a link as "-> target").
std::map<std::string, std::string> Snapshot(const std::string& folder);

// The digest of a project as a pause file names it, or what kept it from being had: a check on a
// missing file fails, never throws.
std::string DigestOrWhyNot(const std::string& path);

// A run's options with faults of the file layer, "ACTION:OPERATION:WHICH[,...]" (see
// FaultInjection.cpp): such a run is one of the programs' builds with the fault injector.
inline testkit::RunOptions Fault(const std::string& rule) {
    testkit::RunOptions o;
    if (!rule.empty()) o.extraEnv = {"KELVANE_TEST_FAULT=" + rule};
    return o;
}
inline bool HasFault(const testkit::RunOptions& o) {
    for (const auto& e : o.extraEnv)
        if (e.starts_with("KELVANE_TEST_FAULT=")) return true;
    return false;
}

// A program to run a program through so that the mode of a file or folder binds it, root too:
// as root the capabilities that let it write and read past any mode are dropped. Empty for
// another user, whom the modes bind as they are.
std::vector<std::string> UnderTheModes();

// Puts a folder back as a Snapshot saw it.
void Restore(const std::string& folder, const std::map<std::string, std::string>& files);

// What a run left that is neither an input nor an output (nor the lock of an output folder,
// which stays): the staging folder, hidden temporaries, working folders.
std::vector<std::string> Debris(const std::map<std::string, std::string>& files);

std::map<std::string, std::string> WithoutDebris(std::map<std::string, std::string> files);

// The process of `binary` started by this test that a SIGSTOP holds (a peer's rule stops a run at
// a step so); 0 while there is none.
pid_t StoppedProcessOf(const std::string& binary);

// Continues that process, where there is one: what a way out of a test that leaves its run stopped
// gives the run's thread to do before it is joined (a JoinedThread's letting go), or the join
// would wait until the run's time-out, which may be near the test's own.
void ContinueStopped(const std::string& binary);

// Holds and lets go of an output folder as the next run would: what a killed run left there is
// undone or removed, and so is a working folder that it left beside its link file.
void HoldAsTheNextRun(const std::string& folder);

// How long ctest lets a test of these programs run (its TIMEOUT, the same number).
inline constexpr std::chrono::seconds kTestTimeLimit{TEST_TIME_LIMIT_SECONDS};

// What is left until `deadline` in milliseconds, as a wait of poll(2) or a run's time-out is
// given; 0 once it has passed.
inline int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Runs of the programs against the test peer, on the job folder of a case: Partsmith's link
// file of one pump and its targets, Outfeed's of six elements and its settings.
class ProgramRuns : public E2eCase {
protected:
    void MakeJob() override;

    // When a wait for an event that only the machine's load delays (a process that stops or ends,
    // a mount, a line in a log) gives up and says so: nine tenths of the test's time limit after
    // its start. The last tenth is left for the test's end, which lets go of what it started.
    std::chrono::steady_clock::time_point Deadline() const { return started_ + kTestTimeLimit * 9 / 10; }
    // Whether `seen` holds, looked at again every few milliseconds until it does or the deadline
    // has passed.
    bool Eventually(const std::function<bool()>& seen) const;

    testkit::RunOptions Options(testkit::RunOptions o = {}) const;

    // Runs a program against the peer serving `pipe` (through `runUnder`, when it is set);
    // returns the exit code, -1 when it died, 127 when it could not start.
    int Run(const std::string& program, const std::vector<std::string>& args, const std::string& pipe,
            std::vector<PeerRule> rules = {}, testkit::RunOptions options = {});
    int Partsmith(std::vector<std::string> extra = {}, std::vector<PeerRule> rules = {},
                  testkit::RunOptions options = {}, const std::string& targets = "");
    int Outfeed(std::vector<std::string> extra = {}, std::vector<PeerRule> rules = {}, testkit::RunOptions options = {},
                const std::string& settings = "");
    // An Outfeed run with a log, stopped (a SIGSTOP that the peer sends) at its first progress
    // step, once a resume has read the project and the pause file, while `meanwhile` acts, then
    // let go on to its end: its exit code, and why it did not stop (empty when it did).
    struct Stopped {
        int code = -2;
        std::string why;
    };
    Stopped OutfeedStoppedWhile(const std::function<void()>& meanwhile);

    // The file that a run of a program as built starts: the build's own, or with `runUnder` set
    // its copy in the installed layout below the test's folder (bin/, share/mepbridge/Templates/),
    // made on the first such run: one that every user may reach, read and run, and none but the
    // user of the tests may change. Empty, with a failure of the test, where the run cannot reach it.
    std::string ProgramToRun(const std::string& program);

    std::string Last() const { return lines.empty() ? "" : lines.back(); }
    std::string Job(const std::string& name) const { return dir / ("job/" + name); }
    // Gives a file of the job other bytes as a new file: fusefat loses what is written into a file
    // that it has just cut to nothing, as a write over a longer one does.
    void WriteAnew(const std::string& name, const std::string& bytes) const;
    std::string Log(const std::string& title) const {
        return ReadFile(dir / ("state/pivralink/logs/Revit出力ログ[" + title + "].log"));
    }
    // Folders named by a GUID in the job folder: working folders that were left behind.
    std::vector<std::string> WorkingFolders() const;
    // Kills each program at each of its file operations in turn, with the faults `also` as well;
    // after each kill, AfterAKill, then the next run's recovery.
    void KillAtEveryOperation(const std::string& also);
    // What happens to the job folder between a kill and the next run; a fatal failure where the
    // folder is not there for it.
    virtual void AfterAKill() {}
    // After a kill: AfterAKill, then the next run's hold of the job folder; what that leaves,
    // which must be nothing but inputs and outputs. Nothing after a fatal failure of AfterAKill,
    // on which a caller's loop stops (HasFatalFailure).
    std::map<std::string, std::string> TheNextRunAfterAKill();

    // A program that the runs go through, with its arguments before the run's program: one that
    // runs it as another user, or as root bound by the modes (UnderTheModes). Such a run starts
    // the program's copy in the test's folder (ProgramToRun), which it reaches wherever the build
    // lies: below a home folder that only its owner may enter too.
    std::vector<std::string> runUnder;
    std::vector<std::string> lines;
    bool timedOut = false;
    std::chrono::steady_clock::duration elapsed{};

private:
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    // The copies that ProgramToRun made, by the build's program.
    std::map<std::string, std::string> installed_;
};

}  // namespace fetest
