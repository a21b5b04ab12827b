// Both programs when writes and looks fail and when inputs are wrong: failed runs, limits on
// file size, processes and memory, logs that cannot be made or written, and every failure said
// with its cause.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Hostile.h"
#include "Sanitized.h"
#include "kelvane/files/Named.h"
#include "partsmith/Partsmith.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::PeerRule;
using namespace fetest;
using kelvane::Quoted;

namespace {

TEST_F(Hostile, AFailedRunLeavesEarlierOutputsAndNoStrayFiles) {
    testkit::RunOptions full;
    full.fileSizeLimit = 600;  // room for a bare template, not for a family or a project

    // Partsmith: a good run, then one with changed geometry on a full disk.
    ASSERT_EQ(Partsmith(), 0);
    ASSERT_EQ(Last(), "End|OK");
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5).dump());
    auto good = Snapshot(dir / "job");
    ASSERT_EQ(Partsmith({}, {}, full), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(Snapshot(dir / "job"), good);
    // Reruns replace what they made before: no file is added.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Partsmith(), 0);
        ASSERT_EQ(Last(), "End|OK");
        auto now = Snapshot(dir / "job");
        std::vector<std::string> names, goodNames;
        for (const auto& [n, text] : now) names.push_back(n);
        for (const auto& [n, text] : good) goodNames.push_back(n);
        EXPECT_EQ(names, goodNames);
    }

    // Outfeed: a paused export, then a resumed one that cannot save the project.
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    auto paused = Snapshot(dir / "job");
    ASSERT_EQ(Outfeed({}, {}, full), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(Snapshot(dir / "job"), paused);
    // The pause still resumes.
    ASSERT_EQ(Outfeed(), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SetProgressValue|3"), 1);
}

// A file-size limit below an output's size (ulimit -f, which leaves SIGXFSZ to end the program):
// the output's write fails with EFBIG, and the run ends with Error, the file and "File too large"
// said in the log and on the standard error, the end message sent, the earlier outputs whole.
TEST_F(Hostile, AFileSizeLimitBelowAnOutputEndsTheRunWithErrorSaid) {
    struct Case {
        bool partsmith;
        // The limit is this and the length of what is said: room for the log, which holds what is
        // said, but not for the output. What is said names the job folder, whose length TMPDIR sets.
        size_t room;
        std::string said;
    };
    const std::string tooLarge = std::string(": ") + std::strerror(EFBIG);
    for (const auto& c : std::vector<Case>{
             {true, 400,
              "cannot save the family file " + Quoted(Job(kPump + ".rfa")) + ": cannot write " +
                  Quoted(Job(kPump + ".rfa")) + tooLarge},
             {false, 1400, "cannot save the project: cannot write " + Quoted(Job("job.rvt")) + tooLarge}}) {
        const char* name = c.partsmith ? "Partsmith" : "Outfeed";
        ASSERT_EQ(c.partsmith ? Partsmith() : Outfeed(), 0) << name;
        ASSERT_EQ(Last(), "End|OK") << name;
        dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5).dump());
        dir.Write("job/job.PivraLinkToRevit", OutfeedLink(7).dump());
        const auto before = Snapshot(dir / "job");
        testkit::RunOptions limited;
        limited.fileSizeLimit = c.room + c.said.size();
        limited.stderrFile = dir / "stderr";
        EXPECT_EQ(c.partsmith ? Partsmith({"-log"}, {}, limited) : Outfeed({"-log"}, {}, limited), 0) << name;
        EXPECT_EQ(Last(), "End|Error") << name;
        EXPECT_EQ(Snapshot(dir / "job"), before) << name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"), c.said + "\n") << name;
        const std::string log = Log(c.partsmith ? "targets" : "out");
        EXPECT_NE(log.find("\n" + c.said + "\n"), std::string::npos) << name << "\n" << log;
        EXPECT_TRUE(log.ends_with("\nResult: Error\n")) << name << "\n" << log;
        StartAfresh();
    }
}

// A user whose process limit (ulimit -u) leaves no room for the geometry's threads: the export
// ends with Error, said with the thread that could not be started and what it was for, in the log
// and on the standard error, and the folder stays as it was.
TEST_F(Hostile, AProcessLimitThatLeavesNoRoomForTheGeometrysThreadsIsSaid) {
    if (::geteuid() == 0) GTEST_SKIP() << "a process limit does not bind root";
    ASSERT_EQ(Outfeed(), 0);
    ASSERT_EQ(Last(), "End|OK");
    dir.Write("job/job.PivraLinkToRevit", OutfeedLink(7).dump());
    const auto before = Snapshot(dir / "job");
    testkit::RunOptions limited;
    limited.processLimit = 1;  // the user has a process already: no thread can be started
    limited.stderrFile = dir / "stderr";
    // The leak check of a sanitized build starts a thread of its own at the end, which the limit
    // refuses as well.
    if (kSanitized) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        limited.extraEnv = {std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0"};
    }
    EXPECT_EQ(Outfeed({"-log"}, {}, limited), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(Snapshot(dir / "job"), before);
    const std::string said =
        std::string("cannot build the direct shapes' geometry: cannot start the producer thread: ") +
        std::strerror(EAGAIN);
    EXPECT_EQ(fetest::ReadFile(dir / "stderr"), said + "\n");
    const std::string log = Log("out");
    EXPECT_NE(log.find("\n" + said + "\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nResult: Error\n")) << log;
}

// A look at an input or an output that fails for another reason than that nothing has the name
// (an inode the disk cannot read) is no "none": the run ends with Error before it builds anything,
// the file and the cause said, and the folder stays as it was; Outfeed neither starts afresh over
// its pause nor removes the pause file, Partsmith builds on no other template.
TEST_F(Hostile, ALookThatFailsEndsTheRunBeforeItBuildsAnything) {
    struct Case {
        bool partsmith;
        std::string file;  // whose look fails with EIO
    };
    const std::string templates = fs::canonical(PARTSMITH_BINARY).parent_path() / "Templates";
    for (const auto& c :
         std::vector<Case>{{false, Job("job.pause")}, {true, templates + "/MechanicalEquipment-Normal.rfa"}}) {
        const char* name = c.partsmith ? "Partsmith" : "Outfeed";
        if (c.partsmith) {
            ASSERT_EQ(Partsmith(), 0) << name;
            dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5).dump());
        } else {
            ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0) << name;
            ASSERT_EQ(Last(), "End|Pause") << name;
        }
        const auto before = Snapshot(dir / "job");
        testkit::RunOptions failing = Fault("fail:stat:" + fs::path(c.file).filename().string());
        failing.stderrFile = dir / "stderr";
        EXPECT_EQ(c.partsmith ? Partsmith({}, {}, failing) : Outfeed({}, {}, failing), 0) << name;
        EXPECT_EQ(Last(), "End|Error") << name;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "ProgressPerformStep"), 0) << name;
        EXPECT_EQ(Snapshot(dir / "job"), before) << name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"),
                  "cannot look at " + Quoted(c.file) + ": " + std::strerror(EIO) + "\n")
            << name;
        // Once the file can be looked at, the run goes on from where it was.
        EXPECT_EQ(c.partsmith ? Partsmith() : Outfeed(), 0) << name;
        EXPECT_EQ(Last(), "End|OK") << name;
        if (!c.partsmith) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "SetProgressValue|3"), 1);
        }
        StartAfresh();
    }
}

// A look at the journal's name that fails (EIO) as a commit begins tells neither that an earlier
// commit left its journal nor that none did: the save ends with Error saying the look's own
// failure, the folder as it was, and nothing of the run is left in it.
TEST_F(Hostile, ALookAtTheJournalsNameThatFailsIsSaidAsItsOwnFailure) {
    const auto before = Snapshot(dir / "job");
    testkit::RunOptions failing = Fault("fail:stat:journal");
    failing.stderrFile = dir / "stderr";
    ASSERT_EQ(Outfeed({}, {}, failing), 0);
    EXPECT_EQ(Last(), "End|Error");
    const std::string cannotTell = "whether an earlier commit left its journal in " +
                                   Quoted(Job(".pivralink-pending")) + " cannot be told (cannot look at " +
                                   Quoted(Job(".pivralink-pending/journal")) + ": " + std::strerror(EIO) + ")";
    EXPECT_EQ(fetest::ReadFile(dir / "stderr"), "cannot save the project: cannot write in " + Quoted(dir / "job") +
                                                    ": " + cannotTell + "; nothing of this commit is done\n");
    auto now = Snapshot(dir / "job");
    now.erase(".pivralink-lock");
    EXPECT_EQ(now, before);
    ASSERT_EQ(Outfeed(), 0);
    EXPECT_EQ(Last(), "End|OK");
}

TEST_F(Hostile, EveryFailureIsLoggedWithItsCause) {
    struct Case {
        const char* name;
        bool partsmith;
        std::function<void()> prepare;
        std::vector<PeerRule> rules;
        std::vector<std::string> logged;  // each in the log
    };
    testkit::RunOptions shortWait;
    shortWait.extraEnv = {"PIVRALINK_TASKMGR_TIMEOUT=1"};
    for (const auto& c : std::vector<Case>{
             {"a cut-off link file",
              false,
              [&] { dir.Write("job/job.PivraLinkToRevit", OutfeedLink(6).dump().substr(0, 90)); },
              {},
              {"cannot read the link file \"" + Job("job.PivraLinkToRevit") + "\": link file is not valid JSON"}},
             {"a project that cannot be saved",
              false,
              [&] { fs::create_directories(Job("job.rvt/x")); },
              {},
              {"cannot save the project: cannot write " + Quoted(Job("job.rvt")) + ": a folder stands in its place"}},
             {"a pause that cannot be saved",
              false,
              [&] { fs::create_directories(Job("job.pause/x")); },
              {{"ProgressPerformStep", 3, "Pause"}},
              {"cannot save the paused export: ", Quoted(Job("job.pause"))}},
             {"a reply no one knows",
              false,
              [] {},
              {{"ProgressPerformStep", 2, "Continue"}},
              {"task manager: the reply to ProgressPerformStep is \"Continue\""}},
             {"a malformed targets file",
              true,
              [&] { dir.Write("job/targets.xml", "<Targets>"); },
              {},
              {"cannot load the targets file \"" + Job("targets.xml") + "\": not XML: "}},
             {"a targets file that is a folder",
              true,
              [&] {
                  fs::remove(Job("targets.xml"));
                  fs::create_directories(Job("targets.xml"));
              },
              {},
              {"cannot load the targets file " + Quoted(Job("targets.xml")) + ": cannot open " +
               Quoted(Job("targets.xml")) + ": it is not a regular file"}},
             {"a silent task manager",
              true,
              [] {},
              {{"ManufacturerFamily", 1, "", false, true}},
              {"task manager: no reply to ManufacturerFamily|" + A + " within 1000 ms"}}}) {
        c.prepare();
        int code = c.partsmith ? Partsmith({"-log"}, c.rules, shortWait) : Outfeed({"-log"}, c.rules, shortWait);
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(Last(), "End|Error") << c.name;
        std::string log = Log(c.partsmith ? "targets" : "out");
        for (const auto& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << c.name << "\n" << log;
        // Without a task manager the log is where the result is read.
        EXPECT_TRUE(log.ends_with("\nResult: Error\n")) << c.name << "\n" << log;
        StartAfresh();
    }
}

// What is wrong in a link file reaches the user with the file's name and its place: a fault ends
// the export there, a member passed over is told and the export goes on.
TEST_F(Hostile, ALinkFileIsToldOfWithItsFileAndPlace) {
    auto link = [](const std::string& element) {
        return "{\"format\": \"pivralink\", \"version\": 1,\n"
               " \"contents\": [{\"id\": 0,\n"
               "  \"levels\": [{\"id\": 1, \"name\": \"1F\", \"elevation\": 0}],\n"
               "  \"elements\": [\n"
               "   " +
               element +
               "\n"
               "  ]}]}\n";
    };
    const std::string geometry =
        R"("geometries": [{"kind": "polygonMesh", "meshes": [{"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,2]]}]}])";
    dir.Write("job/job.PivraLinkToRevit", link("{\"id\": 1 \"categoryId\": -2000151, " + geometry + "}"));
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|Error");
    std::string log = Log("out");
    EXPECT_NE(log.find("cannot read the link file \"" + Job("job.PivraLinkToRevit") +
                       "\": link file is not valid JSON: line 5, column 13: a comma, colon, key, bracket or brace is "
                       "missing or out of place\n"),
              std::string::npos)
        << log;

    StartAfresh();
    dir.Write("job/job.PivraLinkToRevit", link("{\"id\": 1, \"categoryID\": -2000151, " + geometry + "}"));
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|OK");
    log = Log("out");
    EXPECT_NE(log.find(Job("job.PivraLinkToRevit") +
                       ", line 5, column 14: member categoryID of an element is ignored: did you mean categoryId?\n"),
              std::string::npos)
        << log;

    // A member passed over whose value is no JSON, or names a member twice, ends the export as
    // any other fault does, on the line that names the file, and leaves the job folder as it was.
    for (const auto& [element, said] : std::vector<std::pair<std::string, std::string>>{
             {"{\"id\": 1, \"note\": tru, " + geometry + "}",
              "link file is not valid JSON: line 5, column 22: a value that begins with t is not true"},
             {"{\"id\": 1, \"note\": {\"a\": 1, \"a\": 2}, " + geometry + "}",
              "malformed link file: line 5, column 31: member /contents/0/elements/0/note: \"a\" is named a second "
              "time"}}) {
        StartAfresh();
        dir.Write("job/job.PivraLinkToRevit", link(element));
        const auto before = Snapshot(dir / "job");
        ASSERT_EQ(Outfeed({"-log"}), 0);
        EXPECT_EQ(Last(), "End|Error");
        log = Log("out");
        const size_t at = log.find(": " + said + "\n");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.substr(log.rfind('\n', at) + 1, at).find(Job("job.PivraLinkToRevit")), std::string::npos) << log;
        auto after = Snapshot(dir / "job");
        after.erase(".pivralink-lock");  // the output folder's lock stays, as after any run
        EXPECT_EQ(after, before);
    }
}

TEST_F(Hostile, ALogThatCannotBeMadeIsSaidOnTheStandardErrorAndTheRunGoesOn) {
    struct Case {
        const char* name;
        bool partsmith;
        std::function<void()> prepare;
        std::string said;
    };
    const std::string longTargets = std::string(240, 't') + ".xml";
    for (const auto& c : std::vector<Case>{
             {"an output name too long for a log name", false,
              [&] {
                  dir.Write("job/job.xml", "<Settings><Value Key=\"OutputRevitProjectFileName\">" +
                                               std::string(300, 'o') +
                                               ".rvt</Value><Value Key=\"ParameterPrefix\">P_</Value></Settings>");
              },
              "File name too long"},
             {"a folder in the log's place", false,
              [&] { fs::create_directories(dir / "state/pivralink/logs/Revit出力ログ[out].log/x"); }, "Is a directory"},
             {"a targets name too long for a log name", true,
              [&] { dir.Write("job/" + longTargets, fetest::ReadFile(Job("targets.xml"))); }, "File name too long"}}) {
        c.prepare();
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        // The targets' long name is too long for a pipe's too: that run goes without one.
        int code = c.partsmith
                       ? Run(PARTSMITH_BINARY, {"-i", Job("model.dwg"), Job(longTargets), "All", "All", "-log", "-ip"},
                             "targets", {}, options)
                       : Outfeed({"-log"}, {}, options);
        EXPECT_EQ(code, 0) << c.name;
        std::string said = fetest::ReadFile(dir / "stderr");
        EXPECT_NE(said.find("no export log: cannot write "), std::string::npos) << c.name << "\n" << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << "\n" << said;
        if (c.partsmith) {
            EXPECT_TRUE(fs::exists(Job(kPump + ".rfa"))) << c.name;
        } else {
            EXPECT_EQ(Last(), "End|OK") << c.name;
            EXPECT_TRUE(fs::exists(Job("job.rvt"))) << c.name;
        }
        StartAfresh();
    }
}

// A log folder that cannot be made ends the run before it works: the standard error says so,
// with the cause, and the task manager gets Error. A state folder of another user's is said with
// the way that does without it, XDG_STATE_HOME, by which the runs here go on: a run on copies of
// its inputs elsewhere would find the same state folder.
TEST_F(Hostile, ALogFolderThatCannotBeMadeSaysTheRunDidNotRun) {
    struct Case {
        const char* name;
        std::string stateHome;        // below the test's folder
        std::function<void()> plant;  // what stands in the way
        std::string cause;            // with the folder of the test as "~"
        bool underTheModes;           // run so that the folder's mode binds it, as root too
    };
    // A link at `place` to `target`, beside a folder of the user's own that a link may lead to.
    auto plantLink = [&](std::string place, std::string target) {
        return [&, place, target] {
            fs::create_directories(fs::path(dir / place).parent_path());
            fs::create_directories(dir / "elsewhere");
            fs::create_symlink(target, dir / place);
        };
    };
    // Root alone can give the state folder to another user: a run under the modes is refused then.
    constexpr uid_t kOther = 61003;
    const std::string othersState =
        "cannot make the folder \"~/state/pivralink\": Permission denied; this user, " +
        kelvane::files::UserNamed(::geteuid()) +
        ", may not write in \"~/state\", a folder of the user 61003 and the group 61003, of mode 0755, so no run of "
        "this user writes there: its owner (or root) lets this user in with setfacl -m u:0:rwx \"~/state\", or "
        "XDG_STATE_HOME set to a folder of this user's own lets its runs use a folder there instead";
    for (bool partsmith : {false, true}) {
        std::vector<Case> cases{
            {"a file in the state folder's path", "file/state", [&] { dir.Write("file", ""); },
             "cannot use the folder \"~/file/state\": Not a directory", false},
            {"a file in the log folder's place", "state", [&] { dir.Write("state/pivralink", ""); },
             "refused the folder \"~/state/pivralink\": it is not a folder of this user's own", false},
            // A link is said as one, with where it leads, even to a folder of the user's own.
            {"a link to a folder of the user's own in the log folder's place", "state",
             plantLink("state/pivralink", dir / "elsewhere"),
             "refused the folder \"~/state/pivralink\": it is a link to \"~/elsewhere\", not a folder of this "
             "user's "
             "own",
             false},
            {"a link in the place of the logs below it", "state", plantLink("state/pivralink/logs", "../../elsewhere"),
             "refused the folder \"~/state/pivralink/logs\": it is a link to \"../../elsewhere\", not a folder of "
             "this user's own",
             false},
            // Where it leads is escaped as the line is: a line break, spaces at its end.
            {"a link that leads nowhere, by an odd name", "state", plantLink("state/pivralink", "old\nlogs  "),
             "refused the folder \"~/state/pivralink\": it is a link to \"old\\nlogs  \", not a folder of this "
             "user's "
             "own",
             false},
            {"a state folder closed to writing", "state",
             [&] {
                 fs::create_directories(dir / "state");
                 fs::permissions(dir / "state", fs::perms::owner_read | fs::perms::owner_exec);
             },
             "cannot make the folder \"~/state/pivralink\": Permission denied; this user, " +
                 kelvane::files::UserNamed(::geteuid()) +
                 ", may not write in \"~/state\", a folder of this user's own, of mode 0500: chmod u+w "
                 "\"~/state\" lets its runs write there",
             true}};
        if (::geteuid() == 0)
            cases.push_back({"a state folder of another user's", "state",
                             [&] {
                                 fs::create_directories(dir / "state");
                                 ASSERT_EQ(::chown((dir / "state").c_str(), kOther, kOther), 0);
                                 fs::permissions(dir / "state", fs::perms(0755));
                             },
                             othersState, true});
        for (const Case& c : cases) {
            runUnder = c.underTheModes ? UnderTheModes() : std::vector<std::string>{};
            const std::string name = std::string(partsmith ? "Partsmith, " : "Outfeed, ") + c.name;
            c.plant();
            auto before = Snapshot(dir / "job");
            testkit::RunOptions options;
            options.stderrFile = dir / "stderr";
            options.extraEnv = {"XDG_STATE_HOME=" + (dir / c.stateHome)};
            EXPECT_EQ(partsmith ? Partsmith({"-log"}, {}, options) : Outfeed({"-log"}, {}, options), 0) << name;
            EXPECT_EQ(Last(), "End|Error") << name;
            std::string said = fetest::ReadFile(dir / "stderr");
            for (size_t at; (at = said.find(dir.path())) != std::string::npos;)
                said.replace(at, dir.path().size(), "~");
            EXPECT_EQ(said, std::string("no export log, so ") +
                                (partsmith ? "no family was built: " : "the export did not run: ") + c.cause + "\n")
                << name;
            EXPECT_EQ(Snapshot(dir / "job"), before) << name;
            std::error_code ec;
            // What a link leads to is left as it was.
            if (fs::exists(dir / "elsewhere")) {
                EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << name;
            }
            fs::permissions(dir / "state", fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove(dir / "file", ec);
            fs::remove_all(dir / "elsewhere", ec);
            StartAfresh();
        }
    }
}

TEST_F(Hostile, ALogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    // Far more log than outputs: levels of a name taken, connectors without direction, each
    // logged as skipped. The outputs fit under the limit of the file size, the log does not.
    json outfeedLink = OutfeedLink(6);
    json partsmithLink = PartsmithLink();
    for (int i = 2; i < 80; ++i) {
        outfeedLink["contents"][0]["levels"].push_back({{"id", i}, {"name", "1F"}, {"elevation", i}});
        partsmithLink["contents"][0]["parts"][0]["connectors"].push_back({{"type", 1}, {"direction", {0, 0, 0}}});
    }
    testkit::RunOptions options;
    options.fileSizeLimit = 4096;
    options.stderrFile = dir / "stderr";
    for (bool partsmith : {false, true}) {
        const char* name = partsmith ? "Partsmith" : "Outfeed";
        dir.Write("job/job.PivraLinkToRevit", outfeedLink.dump());
        dir.Write("job/model.PivraLinkToRevit", partsmithLink.dump());
        int code = partsmith ? Partsmith({"-log"}, {}, options) : Outfeed({"-log"}, {}, options);
        EXPECT_EQ(code, 0) << name;
        EXPECT_EQ(Last(), "End|OK") << name;
        EXPECT_TRUE(fs::exists(Job(partsmith ? kPump + ".rfa" : "job.rvt"))) << name;
        std::string logFile =
            dir / ("state/pivralink/logs/Revit出力ログ[" + std::string(partsmith ? "targets" : "out") + "].log");
        EXPECT_EQ(fs::file_size(logFile), options.fileSizeLimit) << name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"),
                  "the export log is incomplete: cannot write \"" + logFile + "\": " + std::strerror(EFBIG) + "\n")
            << name;
        StartAfresh();
    }
}

TEST_F(Hostile, AFamilyWhosePolymeshFamilyCannotBeMadeIsNotSaved) {
    ASSERT_EQ(Partsmith(), 0);
    ASSERT_EQ(Last(), "End|OK");
    // The next run would change the family; its polymesh template is cut off.
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5).dump());
    auto good = Snapshot(dir / "job");
    const std::string shipped = fs::path(PARTSMITH_BINARY).parent_path() / "Templates/";
    fs::create_directories(dir / "app/Templates");
    fs::copy_file(PARTSMITH_BINARY, dir / "app/partsmith");
    fs::copy_file(shipped + "MechanicalEquipment-Normal.rfa", dir / "app/Templates/MechanicalEquipment-Normal.rfa");
    dir.Write("app/Templates/GenericModel-Normal.rfa",
              fetest::ReadFile(shipped + "GenericModel-Normal.rfa").substr(0, 40));
    ASSERT_EQ(Run(dir / "app/partsmith", {"-i", Job("model.dwg"), Job("targets.xml"), "All", "All", "-log"}, "targets"),
              0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ManufacturerFamily|" + A), 0);
    EXPECT_EQ(Snapshot(dir / "job"), good);
    std::string log = Log("targets");
    EXPECT_NE(log.find("cannot open the polymesh family file \""), std::string::npos) << log;
    EXPECT_NE(log.find("its template \"" + (dir / "app/Templates/GenericModel-Normal.rfa") + "\" does not open: "),
              std::string::npos)
        << log;
}

TEST_F(Hostile, WhatTheCoreLibraryRefusesIsLoggedAsSkippedAndTheRunGoesOn) {
    struct Case {
        const char* name;
        bool partsmith;
        std::function<void(json&)> change;  // of the program's link file
        std::string logged;
    };
    auto badMesh = [](json& g) { g["meshes"][0]["faces"] = {{0, 1, 5}}; };
    for (const auto& c :
         std::vector<Case>{{"a mesh whose faces name no vertex", false,
                            [&](json& l) { badMesh(l["contents"][0]["elements"][1]["geometries"][0]); },
                            "ID=#102: geometry 1 (polygonMesh) is skipped: its mesh yields no face"},
                           {"a level of a name taken", false,
                            [](json& l) {
                                l["contents"][0]["levels"].push_back({{"id", 2}, {"name", "1F"}, {"elevation", 3}});
                            },
                            "the level 1F of the floor 2 is skipped: a level of the name is there already"},
                           // Its name said cut, as every name of the link file is.
                           {"a level of a long name taken", false,
                            [](json& l) {
                                const std::string name(size_t{1} << 20, 'a');
                                l["contents"][0]["levels"].push_back({{"id", 2}, {"name", name}, {"elevation", 3}});
                                l["contents"][0]["levels"].push_back({{"id", 3}, {"name", name}, {"elevation", 4}});
                            },
                            "the level " + std::string(200, 'a') +
                                " (and 1048376 bytes more) of the floor 3 is skipped: a level of the name is there "
                                "already\n"},
                           {"a flat extrusion without mesh", true,
                            [](json& l) {
                                auto& g = l["contents"][0]["parts"][0]["geometries"][0];
                                g["height"] = 0;
                                g.erase("originalMesh");
                            },
                            "geometry 1 (extrusion) is skipped: an extrusion needs a profile"},
                           // Each member of a compound is skipped for the reason of its own call, not for
                           // the one of the member before it.
                           {"a compound of a flat extrusion and a solid of no form", true,
                            [](json& l) {
                                auto& g = l["contents"][0]["parts"][0]["geometries"][0];
                                json flat = g;
                                flat["height"] = 0;
                                flat.erase("originalMesh");
                                g = {{"kind", "solids"}, {"solids", {flat, {{"kind", "solid"}}}}};
                            },
                            "solid 2 (solid) is skipped: no element of the family is made of it"},
                           {"a connector without direction", true,
                            [](json& l) {
                                l["contents"][0]["parts"][0]["connectors"][0]["direction"] = {0, 0, 0};
                            },
                            "connector 1 is skipped: a connector needs"},
                           {"a mesh of the polymesh family whose faces name no vertex", true,
                            [&](json& l) { badMesh(l["contents"][0]["parts"][0]["geometries"][1]); },
                            "geometry 1 (polygonMesh) is skipped: every mesh needs"}}) {
        json link = c.partsmith ? PartsmithLink() : OutfeedLink(6);
        c.change(link);
        dir.Write(c.partsmith ? "job/model.PivraLinkToRevit" : "job/job.PivraLinkToRevit", link.dump());
        ASSERT_EQ(c.partsmith ? Partsmith({"-log"}) : Outfeed({"-log"}), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        std::string log = Log(c.partsmith ? "targets" : "out");
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        StartAfresh();
    }
}

TEST_F(Hostile, ALinkFileIsOneJsonDocument) {
    for (const std::string& after :
         {std::string(" {\"format\":\"pivralink\"}"), std::string("{}"), std::string(" x")}) {
        dir.Write("job/model.PivraLinkToRevit", PartsmithLink().dump() + after);
        dir.Write("job/job.PivraLinkToRevit", OutfeedLink(6).dump() + after);
        for (bool partsmith : {true, false}) {
            ASSERT_EQ(partsmith ? Partsmith({"-log"}) : Outfeed({"-log"}), 0) << after;
            EXPECT_EQ(Last(), "End|Error") << partsmith << after;
            std::string log = Log(partsmith ? "targets" : "out");
            EXPECT_NE(log.find("link file is not valid JSON"), std::string::npos) << partsmith << after << "\n" << log;
        }
        EXPECT_FALSE(fs::exists(Job(kPump + ".rfa"))) << after;
        EXPECT_FALSE(fs::exists(Job("job.rvt"))) << after;
        StartAfresh();
    }
}

TEST_F(Hostile, OutOfMemoryEndsTheRunLikeAnyOtherError) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    // Many small elements: far more memory as objects than as text, and more than the limit
    // lets in even when each takes only a few hundred bytes.
    json many = json::array();
    for (int i = 0; i < 1000000; ++i) many.push_back({{"id", i}, {"type", "element"}, {"className", "x"}});
    json link = OutfeedLink(1);
    link["contents"][0]["elements"] = many;
    dir.Write("job/job.PivraLinkToRevit", link.dump());
    link = PartsmithLink();
    for (auto& e : many) e = {{"id", e["id"].get<int>() + 1000}, {"type", "partsInstance"}, {"partsId", 1}};
    link["contents"][0]["elements"] = many;
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    testkit::RunOptions tight;
    tight.addressSpaceLimit = size_t{256} << 20;
    for (bool partsmith : {true, false}) {
        int code = partsmith ? Partsmith({"-log"}, {}, tight) : Outfeed({"-log"}, {}, tight);
        EXPECT_EQ(code, 0) << partsmith;
        EXPECT_EQ(Last(), "End|Error") << partsmith;
        EXPECT_NE(Log(partsmith ? "targets" : "out").find("out of memory"), std::string::npos) << partsmith;
        EXPECT_TRUE(WorkingFolders().empty()) << partsmith;
    }
}

// A link file that there is not the memory to hold (a sparse one of 64 GiB, under a limit of the
// address space below that) ends the run with Error like any other, the file and its size said,
// not "out of memory" alone.
TEST_F(Hostile, ALinkFileTooBigForMemoryIsSaidWithItsSize) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    testkit::RunOptions tight;
    tight.addressSpaceLimit = size_t{1} << 30;
    for (bool partsmith : {true, false}) {
        const std::string link = Job(partsmith ? "model.PivraLinkToRevit" : "job.PivraLinkToRevit");
        dir.Write(partsmith ? "job/model.PivraLinkToRevit" : "job/job.PivraLinkToRevit", "");
        if (::truncate(link.c_str(), off_t{64} << 30) != 0)
            GTEST_SKIP() << "the file system of " << link
                         << " holds no sparse file of 64 GiB: " << std::strerror(errno);
        EXPECT_EQ(partsmith ? Partsmith({"-log"}, {}, tight) : Outfeed({"-log"}, {}, tight), 0) << partsmith;
        EXPECT_EQ(Last(), "End|Error") << partsmith;
        const std::string log = Log(partsmith ? "targets" : "out");
        EXPECT_NE(log.find("cannot read the link file: cannot read " + Quoted(link) +
                           ": it holds 68719476736 bytes, and there is not the memory to hold them\n"),
                  std::string::npos)
            << partsmith << "\n"
            << log;
        EXPECT_TRUE(log.ends_with("\nResult: Error\n")) << log;
        EXPECT_FALSE(fs::exists(Job(partsmith ? kPump + ".rfa" : "job.rvt"))) << partsmith;
        fs::remove(link);
    }
}

// Partsmith's group, over an earlier one but for its family file, whose cache information cannot
// go into place (EPERM) and whose new family file the undo cannot take away again: the group is
// left half done until the undo runs again, and the failure says which of its files are new and
// which the earlier ones, and where each earlier file is kept, in the log and on the standard
// error. The next run puts the earlier files back and builds the group whole.
TEST_F(Hostile, AGroupLeftHalfDoneByAFailedUndoIsSaidFileByFile) {
    dir.Write("job/model.PivraLinkToRevit", ManyPartsLink(1, 1).dump());
    ASSERT_EQ(Partsmith(), 0);
    ASSERT_EQ(Last(), "End|OK");
    const std::string family = Job(kPump + ".rfa"), info = Job(kPump + ".xml"),
                      polymesh = Job(partsmith::Partsmith::PolymeshFamilyName(kPump) + ".rfa");
    const auto earlier = Snapshot(dir / "job");
    fs::remove(family);
    dir.Write("job/model.PivraLinkToRevit", ManyPartsLink(1, 2).dump());
    testkit::RunOptions failing = Fault("deny:rename:" + kPump + ".xml,deny:rename:file.*");
    failing.stderrFile = dir / "stderr";
    ASSERT_EQ(Partsmith({"-log"}, {}, failing), 0);
    EXPECT_EQ(Last(), "End|Error");
    const std::string said = fetest::ReadFile(dir / "stderr"), log = Log("targets");
    const std::string head = "cannot write " + Quoted(info) + ": Operation not permitted; cannot put back " +
                             Quoted(family) + ": Operation not permitted, and the undo stopped there: ";
    const size_t at = said.find(head);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_NE(log.find(said.substr(at)), std::string::npos) << log;
    // Each target said once, whatever the group's order: the family file new, where there was
    // none; the polymesh family new, its earlier file kept in the staging folder; the cache
    // information as before.
    std::vector<std::string> parts;
    const std::string rest = said.substr(at + head.size(), said.find('\n', at) - at - head.size());
    for (size_t from = 0; from <= rest.size();) {
        const size_t end = std::min(rest.find("; ", from), rest.size());
        parts.push_back(rest.substr(from, end - from));
        from = end + 2;
    }
    ASSERT_EQ(parts.size(), 4u) << said;
    auto has = [&](const std::string& part) { return std::count(parts.begin(), parts.end(), part) == 1; };
    EXPECT_TRUE(has(Quoted(family) + " is the new file, where there was none")) << said;
    EXPECT_TRUE(has(Quoted(info) + " is as before the commit")) << said;
    EXPECT_EQ(parts.back(), "the undo is tried again when the run lets the folder go, and else by the next run");
    const std::string keptAs = Quoted(polymesh) + " is the new file, its earlier file kept as ";
    std::string backup;
    for (const auto& part : parts)
        if (part.starts_with(keptAs + "\"" + Job(".pivralink-pending/backup.")) && part.ends_with("\""))
            backup = part.substr(keptAs.size() + 1, part.size() - keptAs.size() - 2);
    ASSERT_FALSE(backup.empty()) << said;
    // As said: the earlier polymesh family where it is said to be kept, the earlier cache
    // information under its name.
    EXPECT_EQ(fetest::ReadFile(backup), earlier.at(fs::path(polymesh).filename()));
    EXPECT_EQ(fetest::ReadFile(info), earlier.at(fs::path(info).filename()));
    EXPECT_NE(fetest::ReadFile(polymesh), earlier.at(fs::path(polymesh).filename()));
    // The next run undoes it and builds the group whole.
    ASSERT_EQ(Partsmith(), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
    EXPECT_NE(fetest::ReadFile(info), earlier.at(fs::path(info).filename()));
}

TEST_F(Hostile, AFailedRenameLeavesTheEarlierOutputsAsTheyWere) {
    // Outfeed pauses at the third step, then a resumed run pauses at its third: each rename of
    // its save fails in turn, the pause file's among them.
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    const auto paused = Snapshot(dir / "job");
    for (const std::string which : {"job.pause", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        SCOPED_TRACE("Outfeed, rename " + which + " failed");
        Restore(dir / "job", paused);
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}, Fault("fail:rename:" + which)), 0);
        if (Last() == "End|Pause") break;  // no such rename
        EXPECT_EQ(Last(), "End|Error");
        EXPECT_EQ(Snapshot(dir / "job"), paused);
    }
    // The earlier pause still resumes.
    Restore(dir / "job", paused);
    ASSERT_EQ(Outfeed(), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SetProgressValue|3"), 1);

    // Partsmith on changed parts: each rename of the group fails in turn.
    ASSERT_EQ(Partsmith(), 0);
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    const auto good = Snapshot(dir / "job");
    for (int n = 1;; ++n) {
        SCOPED_TRACE("Partsmith, rename " + std::to_string(n) + " failed");
        ASSERT_LT(n, 100);
        ASSERT_EQ(Partsmith({}, {}, Fault("fail:rename:" + std::to_string(n))), 0);
        if (Last() == "End|OK") break;
        EXPECT_EQ(Last(), "End|Error");
        EXPECT_EQ(Snapshot(dir / "job"), good);
    }
}

}  // namespace
