// Both programs against hostile files, folders and peers: links planted under output names,
// folders of other users, outputs named like inputs, writes that fail half-way, pause files
// that belong to other files, silent task managers, FIFOs, too little memory and texts that
// would add lines to the log; runs killed, stopped by a signal or failed at each of their file
// operations, runs at once on one folder, the umask and long names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "JournalBytes.h"
#include "MadeOutput.h"
#include "ProgramRuns.h"
#include "ProjectContent.h"
#include "TaskPeer.h"
#include "TempDir.h"
#include "kelvane/Database.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/WorkingFolders.h"
#include "outfeed/RvtExportDictionary.h"
#include "partsmith/Partsmith.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::PeerRule;
using testkit::TaskPeer;
using namespace fetest;
using kelvane::Quoted;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Partsmith's link file of `parts` pumps, each a group of its own (GUIDs from PartGuid), whose
// three files (family, cache information, polymesh family) all change with `version`.
std::string PartGuid(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "aaaaaaaa-0000-0000-0000-%012d", i);
    return text;
}
json ManyPartsLink(int parts, int version) {
    json mesh = Mesh();
    mesh["meshes"][0]["vertices"][1][0] = version;
    json list = json::array(), elements = json::array();
    for (int i = 1; i <= parts; ++i) {
        list.push_back({{"id", i}, {"uniqueId", PartGuid(i)}, {"geometries", {Extrusion(1 + version), mesh}}});
        elements.push_back({{"id", 1000 + i}, {"type", "mepPartsInstance"}, {"partsId", i}, {"mepFamilyId", 5}});
    }
    return {{"format", "pivralink"},
            {"version", 1},
            {"appVersionBuild", std::to_string(version) + ".0_1"},
            {"loadFileFormatVersion", 1028},
            {"contents",
             {{{"id", 0}, {"parts", list}, {"mepFamilies", {{{"id", 5}, {"name", "Pump"}}}}, {"elements", elements}}}}};
}

// The process of `binary` that a SIGSTOP holds, once there is one (0 after ten seconds).
pid_t StoppedProcessOf(const std::string& binary) {
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::string name = e.path().filename().string();
            std::error_code ec;
            if (name.find_first_not_of("0123456789") != std::string::npos ||
                fs::read_symlink(e.path() / "exe", ec) != binary)
                continue;
            if (fetest::ReadFile(e.path() / "stat").find(") T ") != std::string::npos) return std::stoi(name);
        }
    }
    return 0;
}

class Hostile : public fetest::ProgramRuns {};

// ---------------------------------------------------------------- links and folders

TEST_F(Hostile, OutputsReplacePlantedLinksInsteadOfWritingThroughThem) {
    struct Case {
        const char* name;
        bool partsmith;
        std::string planted;  // the output name that is a link to the victim
        std::vector<PeerRule> rules;
    };
    const std::string partsLog = "state/pivralink/logs/Revit出力ログ[targets].log";
    const std::string outLog = "state/pivralink/logs/Revit出力ログ[out].log";
    for (const auto& c : std::vector<Case>{
             {"family file", true, "job/" + kPump + ".rfa", {}},
             {"cache information", true, "job/" + kPump + ".xml", {}},
             {"Partsmith's log", true, partsLog, {}},
             {"project", false, "job/job.rvt", {}},
             {"pause file", false, "job/job.pause", {{"ProgressPerformStep", 3, "Pause"}}},
             {"pause file's old temporary name", false, "job/job.pause.tmp", {{"ProgressPerformStep", 3, "Pause"}}},
             {"Outfeed's log", false, outLog, {}}}) {
        std::string victim = dir.Write("victim", "precious");
        fs::create_directories(fs::path(dir / c.planted).parent_path());
        fs::create_symlink(victim, dir / c.planted);
        int code = c.partsmith ? Partsmith({"-log"}, c.rules) : Outfeed({"-log"}, c.rules);
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(fetest::ReadFile(victim), "precious") << c.name;
        // The output took the link's place, or the link is left alone.
        if (c.planted.find(".tmp") == std::string::npos) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.planted))) << c.name;
        }
        StartAfresh();
    }
}

// Below a folder that the user may pass through but not read (the folder of home folders: mode
// 0711, another's), both programs work in the folders of the user's own as anywhere: the family
// cache, the job folder and the log folder are used where they stand, and those missing are made
// below the deepest that exists. A normal user cannot give a folder to another: there the closed
// folder is the user's own of mode 0111, which grants the user the same.
TEST_F(Hostile, BelowAFolderThatCannotBeReadTheFoldersThatExistAreUsedWhereTheyStand) {
    const std::string closed = dir / "closed", home = closed + "/user", job = home + "/job";
    fs::create_directories(job);
    for (const char* name : {"model.PivraLinkToRevit", "targets.xml", "job.PivraLinkToRevit", "job.xml"})
        fs::copy_file(Job(name), job + "/" + name);
    // Opened again when the test ends however it ends, so that its folder can be removed.
    struct Reopened {
        std::string folder;
        ~Reopened() { ::chmod(folder.c_str(), 0755); }
    } reopened{closed};
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(closed.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(closed.c_str(), 0711), 0);
    } else {
        ASSERT_EQ(::chmod(closed.c_str(), 0111), 0);
    }
    runUnder = UnderTheModes();
    testkit::RunOptions options;
    options.stderrFile = dir / "stderr";
    options.extraEnv = {"HOME=" + home, "XDG_STATE_HOME=" + home + "/.local/state",
                        "XDG_CACHE_HOME=" + home + "/.cache"};
    struct Case {
        const char* name;
        std::string targets;  // Partsmith's; empty: Outfeed's run
        std::string output, log;
    };
    for (const auto& c : std::vector<Case>{
             {"Partsmith into the targets' folder", job + "/targets.xml", job + "/" + kPump + ".rfa", "targets"},
             {"Partsmith into the family cache", "All", home + "/.cache/pivralink/FamilyCache/" + kPump + ".rfa",
              "All"},
             {"Outfeed", "", job + "/job.rvt", "out"}}) {
        int code = c.targets.empty()
                       ? Outfeed({"-log"}, {}, options, job + "/job.xml")
                       : Run(PARTSMITH_BINARY, {"-i", job + "/model.dwg", c.targets, "All", "All", "-log"},
                             c.targets == "All" ? "All" : "targets", {}, options);
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"), "") << c.name;
        EXPECT_TRUE(fs::is_regular_file(c.output)) << c.name;
        EXPECT_TRUE(fetest::ReadFile(home + "/.local/state/pivralink/logs/Revit出力ログ[" + c.log + "].log")
                        .ends_with("\nResult: OK\n"))
            << c.name;
    }
}

TEST_F(Hostile, FallbackFoldersMustBeTheUsersOwn) {
    const std::string base = dir / ("tmp/pivralink-" + std::to_string(::geteuid()));
    testkit::RunOptions fallback;
    fallback.removedEnv = {"HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    fallback.extraEnv = {"TMPDIR=" + (dir / "tmp")};
    fs::create_directories(dir / "tmp");
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };

    // Made by the program: private, and used.
    ASSERT_EQ(Partsmith({"-log"}, {}, fallback, "All"), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_EQ(mode(base), 0700);
    EXPECT_EQ(mode(base + "/FamilyCache"), 0700);
    EXPECT_EQ(mode(base + "/logs"), 0700);
    EXPECT_TRUE(fs::exists(base + "/FamilyCache/" + kPump + ".rfa"));
    EXPECT_TRUE(fs::exists(base + "/logs/Revit出力ログ[All].log"));

    struct Case {
        const char* name;
        std::function<void()> plant;
        bool needsRoot;
    };
    const std::string elsewhere = dir / "elsewhere";
    std::string skipped;  // the cases that need root, when it is not
    for (const auto& c :
         std::vector<Case>{{"a link to another folder",
                            [&] {
                                fs::create_directories(elsewhere);
                                fs::create_symlink(elsewhere, base);
                            },
                            false},
                           {"a file", [&] { dir.Write("tmp/pivralink-" + std::to_string(::geteuid()), ""); }, false},
                           {"another user's folder",
                            [&] {
                                fs::create_directories(base);
                                ::chmod(base.c_str(), 0777);
                                ASSERT_EQ(::chown(base.c_str(), 65534, 65534), 0);
                            },
                            true}}) {
        if (c.needsRoot && ::geteuid() != 0) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        fs::remove_all(dir / "tmp");
        fs::remove_all(elsewhere);
        fs::create_directories(dir / "tmp");
        c.plant();
        auto before = Snapshot(dir / "tmp");
        ASSERT_EQ(Partsmith({"-log"}, {}, fallback, "All"), 0) << c.name;
        EXPECT_EQ(Last(), "End|Error") << c.name;
        EXPECT_EQ(Snapshot(dir / "tmp"), before) << c.name;
        EXPECT_TRUE(Snapshot(elsewhere).empty()) << c.name;
        ASSERT_EQ(Outfeed({"-log"}, {}, fallback), 0) << c.name;
        EXPECT_EQ(Last(), "End|Error") << c.name;
        EXPECT_EQ(Snapshot(dir / "tmp"), before) << c.name;
        EXPECT_TRUE(Snapshot(elsewhere).empty()) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "only root can give a folder to another user: " << skipped;
}

// ---------------------------------------------------------------- outputs and inputs

TEST_F(Hostile, ARunWhoseOutputIsOneOfItsInputsEndsWithErrorBeforeWriting) {
    struct Case {
        const char* name;
        bool partsmith;
        std::string input;  // the input, written under an output's name
        std::string text;
    };
    const std::string targets = "<Targets><Family PartsGuid=\"" + A + "\"/></Targets>";
    const std::string params = "<Root><Header><Prefix>true</Prefix></Header></Root>";
    for (const auto& c :
         std::vector<Case>{{"settings named like the pause file", false, "job/job.pause", Settings()},
                           {"settings named like the project", false, "job/job.rvt", Settings()},
                           {"targets named like a cache information file", true, "job/" + kPump + ".xml", targets},
                           {"parameter settings named like a family file", true, "job/" + kPump + ".rfa", params}}) {
        std::string input = dir.Write(c.input, c.text);
        auto before = Snapshot(dir / "job");
        int code;
        if (!c.partsmith) {
            code = Outfeed({}, {}, {}, input);
        } else if (c.input.find(".xml") != std::string::npos) {
            code = Partsmith({}, {}, {}, input);
        } else {
            code =
                Run(PARTSMITH_BINARY, {"-i", dir / "job/model.dwg", dir / "job/targets.xml", "All", input}, "targets");
        }
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(Last(), "End|Error") << c.name;
        EXPECT_EQ(Snapshot(dir / "job"), before) << c.name;
        fs::remove(input);
    }
}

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
        size_t limit;  // room for the log, not for the output
        std::string said;
    };
    const std::string tooLarge = std::string(": ") + std::strerror(EFBIG);
    for (const auto& c : std::vector<Case>{
             {true, 600,
              "cannot save the family file " + Quoted(Job(kPump + ".rfa")) + ": cannot write " +
                  Quoted(Job(kPump + ".rfa")) + tooLarge},
             {false, 1500, "cannot save the project: cannot write " + Quoted(Job("job.rvt")) + tooLarge}}) {
        const char* name = c.partsmith ? "Partsmith" : "Outfeed";
        ASSERT_EQ(c.partsmith ? Partsmith() : Outfeed(), 0) << name;
        ASSERT_EQ(Last(), "End|OK") << name;
        dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5).dump());
        dir.Write("job/job.PivraLinkToRevit", OutfeedLink(7).dump());
        const auto before = Snapshot(dir / "job");
        testkit::RunOptions limited;
        limited.fileSizeLimit = c.limit;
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

// ---------------------------------------------------------------- resume

TEST_F(Hostile, ResumeStartsAfreshWhenThePauseFileDoesNotMatch) {
    struct Case {
        const char* name;
        std::function<void()> change;  // after the pause
        const char* logged;
    };
    auto editPause = [&](std::function<void(outfeed::RvtExportDictionary&)> edit) {
        outfeed::RvtExportDictionary d;
        ASSERT_TRUE(d.Load(Job("job.pause")));
        edit(d);
        ASSERT_TRUE(fetest::Saved(d, Job("job.pause")));
    };
    for (const auto& c : std::vector<Case>{
             {"link file replaced", [&] { dir.Write("job/job.PivraLinkToRevit", OutfeedLink(4, "Pipe").dump()); },
              "link file"},
             {"settings changed", [&] { dir.Write("job/job.xml", Settings("Q_")); }, "settings"},
             {"project replaced",
              [&] {
                  kelvane::StrakeBmProjectDatabase db;
                  ASSERT_TRUE(db.LoadFile(fs::path(PARTSMITH_BINARY).parent_path() / "Templates/DefaultTemplate.rvt"));
                  ASSERT_TRUE(fetest::Saved(db, Job("job.rvt")));
              },
              "project"},
             {"an element id that the project lacks", [&] { editPause([](auto& d) { d.AddElementId(1, 999999); }); },
              "999999"},
             {"a level id that names a material",
              [&] { editPause([](auto& d) { d.AddLevelId(1, d.materialIdsOfColor.Entries().front().second); }); },
              "level"},
             {"an id beyond the largest id",
              [&] { editPause([](auto& d) { d.AddMaterialId(0x808080, ~uint64_t{0}); }); }, "material"},
             // Why the pause file does not load, not only that it does not.
             {"an id that is no number",
              [&] {
                  std::string pause = fetest::ReadFile(Job("job.pause"));
                  const size_t end = pause.find("</Material>"), from = pause.rfind('>', end) + 1;
                  dir.Write("job/job.pause", pause.replace(from, end - from, "two"));
              },
              "it does not load: not an integer in range: \"two\""}}) {
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0) << c.name;
        ASSERT_EQ(Last(), "End|Pause") << c.name;
        c.change();
        ASSERT_EQ(Outfeed({"-log"}), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        auto resumed = fetest::ProjectContent(Job("job.rvt"));
        std::string log = Log("out");
        EXPECT_NE(log.find("fresh export"), std::string::npos) << c.name << "\n" << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        fs::remove(Job("job.rvt"));
        ASSERT_EQ(Outfeed(), 0) << c.name;
        EXPECT_EQ(resumed, fetest::ProjectContent(Job("job.rvt"))) << c.name;
        StartAfresh();
    }
}

// ---------------------------------------------------------------- failures and their causes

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
// with the cause, and the task manager gets Error.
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
    for (bool partsmith : {false, true}) {
        for (const auto& c : std::vector<Case>{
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
                 {"a link in the place of the logs below it", "state",
                  plantLink("state/pivralink/logs", "../../elsewhere"),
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
                  "cannot make the folder \"~/state/pivralink\": Permission denied", true}}) {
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

TEST_F(Hostile, AResumedProjectWithoutIdsLeftEndsWithErrorAndKeepsThePause) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    // Room for two of the six shapes; the pause file is made to match the changed project.
    auto project = nlohmann::ordered_json::parse(fetest::ReadFile(Job("job.rvt")));
    project["nextId"] = INT64_MAX - 2;
    dir.Write("job/job.rvt", project.dump());
    outfeed::RvtExportDictionary d;
    ASSERT_TRUE(d.Load(Job("job.pause")));
    d.origin.Project = kelvane::files::Sha256Hex(fetest::ReadFile(Job("job.rvt")));
    ASSERT_TRUE(fetest::Saved(d, Job("job.pause")));
    auto paused = Snapshot(dir / "job");
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(Snapshot(dir / "job"), paused);
    std::string log = Log("out");
    EXPECT_NE(log.find("cannot add the directShape: the database has no element id left"), std::string::npos) << log;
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

// ---------------------------------------------------------------- peers and special files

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

// ---------------------------------------------------------------- killed and failed runs

TEST_F(Hostile, AKillAtAnyFileOperationLeavesTheEarlierOutputsOrTheNewOnesWhole) { KillAtEveryOperation(""); }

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

TEST_F(Hostile, APausedSaveNamesItsProjectWithoutReadingItBack) {
    // The pause file names the project by the digest taken as it was written: no read of the
    // saved project is made, so one that fails changes nothing, and the pause resumes.
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}, Fault("fail:read:file.*")), 0);
    EXPECT_EQ(Last(), "End|Pause");
    outfeed::RvtExportDictionary d;
    ASSERT_TRUE(d.Load(Job("job.pause")));
    EXPECT_EQ(d.origin.Project, DigestOrWhyNot(Job("job.rvt")));
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|OK");
    std::string log = Log("out");
    EXPECT_EQ(log.find("fresh export"), std::string::npos) << log;
}

// A pause file of the earlier form, as earlier builds wrote it, names the project by its SHA-256
// alone: it resumes while the project is the one it names. Of either form, a pause file whose
// project changed since (here only in its layout, each element as it was) starts afresh.
TEST_F(Hostile, APauseFileOfEitherFormResumesOnlyOnTheProjectItNames) {
    struct Case {
        const char* name;
        bool earlierForm, projectChanged;
    };
    for (const auto& c : std::vector<Case>{{"earlier form", true, false},
                                           {"earlier form, the project changed", true, true},
                                           {"this form, the project changed", false, true}}) {
        StartAfresh();
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0) << c.name;
        ASSERT_EQ(Last(), "End|Pause") << c.name;
        if (c.earlierForm) {
            std::string pause = fetest::ReadFile(Job("job.pause"));
            const std::string digest = DigestOrWhyNot(Job("job.rvt"));
            const size_t at = pause.find(digest);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << pause;
            pause.replace(at, digest.size(), kelvane::files::Sha256Hex(fetest::ReadFile(Job("job.rvt"))));
            dir.Write("job/job.pause", pause);
        }
        if (c.projectChanged)
            dir.Write("job/job.rvt", nlohmann::ordered_json::parse(fetest::ReadFile(Job("job.rvt"))).dump());
        ASSERT_EQ(Outfeed({"-log"}), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        std::string log = Log("out");
        EXPECT_EQ(log.find("the project beside it is not the one it was saved with") != std::string::npos,
                  c.projectChanged)
            << c.name << "\n"
            << log;
        EXPECT_EQ(log.find("fresh export") != std::string::npos, c.projectChanged) << c.name << "\n" << log;
    }
}

TEST_F(Hostile, AnOlderProjectBesideANewerPauseFileIsRefusedByItsDigest) {
    // The complete project of an earlier run, restored beside a later pause file: it holds every
    // object the pause file names, of its kind, and the link file and the settings are those
    // of the pause. Resumed on it, the run would make the rest a second time.
    ASSERT_EQ(Outfeed(), 0);
    const std::string older = fetest::ReadFile(Job("job.rvt"));
    const auto complete = fetest::ProjectContent(Job("job.rvt"));
    fs::remove(Job("job.rvt"));
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    dir.Write("job/job.rvt", older);
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|OK");
    std::string log = Log("out");
    EXPECT_NE(log.find("the project beside it is not the one it was saved with"), std::string::npos) << log;
    EXPECT_EQ(fetest::ProjectContent(Job("job.rvt")), complete);
}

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

// ---------------------------------------------------------------- what others left in the folders

// A journal in the staging folder that the program did not write is refused and kept aside, and
// the run goes on; one of its form is acted on only where the files are those its run put there,
// and a backup it names that is not put back is kept aside too, the run ending with an error that
// says where. Either way the runs after it go on.
TEST_F(Hostile, AJournalFoundInTheStagingFolderTouchesNothingButWhatItsRunPutThere) {
    using fetest::JournalText;
    const uint64_t someFile[3] = {99, 5, 7};
    auto entry = [&](std::string target, std::string temp, std::string backup) {
        uint8_t kind = backup.empty() ? 0 : 1;
        JournalText e{std::move(target), std::move(temp), std::move(backup), kind};
        if (!e.temp.empty()) std::copy(someFile, someFile + 3, e.placed), e.placedDigest = std::string(16, 'd');
        if (!e.backup.empty()) std::copy(someFile, someFile + 3, e.backedUp);
        return e;
    };
    const std::string refused = "refused the journal " + Quoted(Job(".pivralink-pending/journal")) + ": ";
    struct Case {
        const char* name;
        std::string journal;
        std::string logged;
        std::string aside = ".pivralink-refused.";  // the prefix of the folder kept for the user
        std::string result = "End|OK";
    };
    for (const auto& c : std::vector<Case>{
             {"files outside the folder",
              fetest::JournalBytes(
                  {entry("../home/notes.txt", "file.AAAAAA", ""), entry("../home/.profile_demo", "", "backup.AAAAAA")}),
              refused + "its entry 1 names no file of the folder"},
             {"the folder itself", fetest::JournalBytes({entry(".", "file.AAAAAA", "")}),
              refused + "its entry 1 names no file of the folder"},
             {"the folder's lock", fetest::JournalBytes({entry(".pivralink-lock", "", "backup.AAAAAA")}),
              refused + "its entry 1 names no file of the folder"},
             {"a removal that names a file put in place",
              [&] {
                  // Of no inode, but an identity all the same.
                  auto e = entry("job.rvt", "", "backup.AAAAAA");
                  e.placed[1] = 5;
                  e.placed[2] = 1;
                  return fetest::JournalBytes({e});
              }(),
              refused + "its entry 1 does not say which files it means"},
             {"a journal of the earlier form",
              std::string("../home/notes.txt\0file.AAAAAA\0\0../home/.profile_demo\0file.BBBBBB\0backup.AAAAAA\0", 79),
              refused + "it is not a journal of this program"},
             {"a huge journal", std::string(20u << 20, 'j'), refused + "it is larger than any journal of this program"},
             // Of the form a commit writes, but these are not the files that it put in place.
             {"the inputs",
              fetest::JournalBytes(
                  {entry("job.PivraLinkToRevit", "file.AAAAAA", ""), entry("job.xml", "", "backup.AAAAAA")}),
              "left " + Quoted(Job("job.PivraLinkToRevit")) +
                  " alone: it is not the file that the unfinished commit put there",
              ".pivralink-kept.", "End|Error"}}) {
        ASSERT_EQ(Outfeed(), 0) << c.name;
        dir.Write("home/notes.txt", "notes");
        dir.Write("home/.profile_demo", "profile");
        dir.Write("job/.pivralink-pending/journal", c.journal);
        dir.Write("job/.pivralink-pending/backup.AAAAAA", "planted");
        const auto home = Snapshot(dir / "home");
        const std::string settings = fetest::ReadFile(Job("job.xml")),
                          link = fetest::ReadFile(Job("job.PivraLinkToRevit"));
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        ASSERT_EQ(Outfeed({"-log"}, {}, options), 0) << c.name;
        EXPECT_EQ(Last(), c.result) << c.name;
        EXPECT_EQ(Snapshot(dir / "home"), home) << c.name;
        EXPECT_EQ(fetest::ReadFile(Job("job.xml")), settings) << c.name;
        EXPECT_EQ(fetest::ReadFile(Job("job.PivraLinkToRevit")), link) << c.name;
        std::string log = Log("out");
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        std::string aside;
        for (const auto& e : fs::directory_iterator(dir / "job"))
            if (e.path().filename().string().starts_with(c.aside)) aside = e.path();
        ASSERT_FALSE(aside.empty()) << c.name;
        EXPECT_EQ(fetest::ReadFile(aside + "/journal"), c.journal) << c.name;
        EXPECT_EQ(fetest::ReadFile(aside + "/backup.AAAAAA"), "planted") << c.name;
        if (c.aside == ".pivralink-kept.") {
            // Said where it is, on the standard error as in the log.
            std::string kept = "the earlier file of " + Quoted(Job("job.xml")) +
                               ", which an unfinished commit could not put back, is kept as " +
                               Quoted(aside + "/backup.AAAAAA");
            EXPECT_NE(fetest::ReadFile(dir / "stderr").find(kept), std::string::npos)
                << fetest::ReadFile(dir / "stderr");
            EXPECT_NE(log.find(kept), std::string::npos) << log;
        }
        ASSERT_EQ(Outfeed(), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        StartAfresh();
    }
}

// Partsmith is killed in the middle of its group's commit; the user then saves an edited family
// under the family's name. The next run into the folder leaves that file alone.
TEST_F(Hostile, AFileSavedUnderATargetsNameAfterAKillIsLeftAlone) {
    const std::string family = Job(kPump + ".rfa"),
                      polymesh = Job(partsmith::Partsmith::PolymeshFamilyName(kPump) + ".rfa");
    ASSERT_EQ(Partsmith({}, {}, Fault("kill:rename:" + kPump + ".xml")), -1);
    ASSERT_TRUE(fs::exists(family));
    ASSERT_TRUE(fs::exists(polymesh));
    dir.Write("job/edited.rfa", "edited by the user");
    fs::rename(Job("edited.rfa"), family);
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_EQ(fetest::ReadFile(family), "edited by the user");
    EXPECT_FALSE(fs::exists(polymesh));
    std::string log = Log("out");
    EXPECT_NE(log.find("left " + Quoted(family) + " alone: it is not the file that the unfinished commit put there"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("removed " + Quoted(polymesh) + ", which the unfinished commit had made"), std::string::npos)
        << log;
}

// Beside the link file: a folder of the user's with an empty marker, a folder named like a
// working folder whose marker is a FIFO, another user's; only the working folder that a killed
// run left goes.
TEST_F(Hostile, OnlyTheWorkingFoldersThatEndedRunsLeftAreRemoved) {
    using kelvane::math::GUID;
    for (bool partsmith : {true, false}) {
        dir.Write("job/Drawings/.pivralink-in-use", "");
        dir.Write("job/Drawings/plan.dwg", "plan");
        const std::string fifo = GUID::NewID(), other = GUID::NewID(), left = GUID::NewID();
        dir.Write("job/" + fifo + "/data", "data");
        ASSERT_EQ(::mkfifo(Job(fifo + "/.pivralink-in-use").c_str(), 0600), 0);
        dir.Write("job/" + other + "/.pivralink-in-use", "");
        dir.Write("job/" + other + "/data", "data");
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(Job(other).c_str(), 65534, 65534), 0);
        }
        dir.Write("job/" + left + "/.pivralink-in-use", "");
        dir.Write("job/" + left + "/data", "data");
        ASSERT_EQ(partsmith ? Partsmith() : Outfeed(), 0);
        EXPECT_EQ(Last(), "End|OK") << partsmith;
        EXPECT_EQ(fetest::ReadFile(Job("Drawings/plan.dwg")), "plan") << partsmith;
        EXPECT_TRUE(fs::exists(Job("Drawings/.pivralink-in-use"))) << partsmith;
        EXPECT_EQ(fetest::ReadFile(Job(fifo + "/data")), "data") << partsmith;
        if (::geteuid() == 0) {
            EXPECT_EQ(fetest::ReadFile(Job(other + "/data")), "data") << partsmith;
        }
        EXPECT_FALSE(fs::exists(Job(left))) << partsmith;
        StartAfresh();
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user: the other user's folder was not tried";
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
    testkit::ProcessResult first, second;
    std::thread stopped([&] {
        first = testkit::RunProcess(PARTSMITH_FAULTY_BINARY,
                                    {"-i", Job("model.dwg"), Job("targets.xml"), "All", "All", "-log", "-ip"},
                                    Options(Fault("stop:rename:" + kPump + ".rfa")));
    });
    pid_t pid = 0;
    std::thread waiting;
    struct Joined {
        std::thread& a;
        std::thread& b;
        pid_t& pid;
        ~Joined() {
            if (pid) ::kill(pid, SIGCONT);
            for (std::thread* t : {&a, &b})
                if (t->joinable()) t->join();
        }
    } joined{stopped, waiting, pid};
    pid = StoppedProcessOf(PARTSMITH_FAULTY_BINARY);
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(fs::exists(Job(".pivralink-pending/journal")));
    fs::remove(Job(".pivralink-lock"));
    waiting = std::thread([&] {
        second = testkit::RunProcess(OUTFEED_BINARY, {"-i", Job("job.xml"), "-log", "-ip"}, Options());
    });
    std::string log;
    for (int i = 0; i < 500 && log.find("waiting for another run") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = Log("out");
    }
    EXPECT_NE(log.find("waiting for another run to finish writing in \"" + (dir / "job") + "\""), std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(Job(".pivralink-pending/journal")));
    ::kill(pid, SIGCONT);
    pid = 0;
    stopped.join();
    waiting.join();
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(Log("targets").ends_with("\nResult: OK\n")) << Log("targets");
    EXPECT_TRUE(Log("out").ends_with("\nResult: OK\n")) << Log("out");
    EXPECT_EQ(families(Snapshot(dir / "job")), fresh);
    EXPECT_TRUE(Debris(Snapshot(dir / "job")).empty());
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
        std::thread run([&] {
            code = c.partsmith ? Run(binary, {"-i", Job("parts.dwg"), Job("parts.xml"), "All", "All", "-log"}, "parts",
                                     {c.stop})
                               : Outfeed({"-log"}, {c.stop});
        });
        pid_t pid = StoppedProcessOf(binary);
        if (pid) {
            fs::rename(Job(".pivralink-pending"), Job("moved"));
            fs::create_directory_symlink(dir / "theirs", Job(".pivralink-pending"));
            ::kill(pid, SIGCONT);
        }
        run.join();
        char events[4096];
        ssize_t made = ::read(watch, events, sizeof events);
        ::close(watch);
        ASSERT_NE(pid, 0) << c.name;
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

// A group the tests may give a file they own, other than their own: any for root, else one they
// belong to; 0 when there is none.
gid_t AGroupOtherThanOurOwn() {
    if (::geteuid() == 0) return 65534;
    std::vector<gid_t> groups(64);
    int n = ::getgroups(int(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return 0;
}

// In a project folder that hands its group down (set-group-id), new outputs get the folder's
// group, as the files of every other program there do.
TEST_F(Hostile, NewOutputsInASetGroupIdFolderGetItsGroup) {
    const gid_t other = AGroupOtherThanOurOwn();
    if (!other) GTEST_SKIP() << "the user of the tests belongs to no group but its own";
    ASSERT_EQ(::chown(Job("").c_str(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(Job("").c_str(), 02775), 0);
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    ASSERT_EQ(Partsmith(), 0);
    ASSERT_EQ(Last(), "End|OK");
    for (const std::string& file : {Job("job.rvt"), Job("job.pause"), Job(kPump + ".rfa"), Job(kPump + ".xml")}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_gid, other) << file;
    }
}

// ---------------------------------------------------------------- file systems and modes

// On a file system that makes no hard links, the backups are the files themselves: runs commit,
// a run killed at any of its operations is undone as elsewhere, and a backup that cannot be made
// either is said as such.
TEST_F(Hostile, WithoutHardLinksRunsCommitAndSayWhenABackupFails) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Partsmith(), 0);
    const auto paused = Snapshot(dir / "job");
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    ASSERT_EQ(Partsmith({}, {}, Fault("deny:link:*")), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_NE(fetest::ReadFile(Job(kPump + ".rfa")), paused.at(kPump + ".rfa"));
    ASSERT_EQ(Outfeed({}, {}, Fault("deny:link:*")), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_FALSE(fs::exists(Job("job.pause")));
    EXPECT_TRUE(Debris(Snapshot(dir / "job")).empty());

    Restore(dir / "job", paused);
    ASSERT_EQ(Outfeed({"-log"}, {}, Fault("deny:link:*,fail:rename:backup.*")), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(Snapshot(dir / "job"), paused);
    std::string log = Log("out");
    EXPECT_NE(log.find("cannot save the project: cannot back up " + Quoted(Job("job.rvt")) + ": Input/output error"),
              std::string::npos)
        << log;
}

TEST_F(Hostile, AKillAtAnyFileOperationWithoutHardLinksLeavesTheEarlierOutputsOrTheNewOnesWhole) {
    KillAtEveryOperation("deny:link:*,");
}

// With a umask that takes the user's own rights, the folders the programs make for themselves
// still get what they need. The umask is the programs' alone: the test's own peer and folders
// are made as they would be anywhere.
TEST_F(Hostile, PrivateFoldersAreMadeUsableWhateverTheUmask) {
    const std::string base = dir / ("tmp/pivralink-" + std::to_string(::geteuid()));
    testkit::RunOptions fallback;
    fallback.removedEnv = {"HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    fallback.extraEnv = {"TMPDIR=" + (dir / "tmp")};
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    for (mode_t umask : {mode_t{0222}, mode_t{0277}}) {
        fs::remove_all(dir / "tmp");
        fs::remove_all(dir / "state");
        fs::create_directories(dir / "tmp");
        fallback.umask = int(umask);
        testkit::RunOptions under;
        under.umask = int(umask);
        int built = Partsmith({"-log"}, {}, fallback, "All");
        std::string built_ = Last();
        int exported = Outfeed({"-log"}, {}, under);
        EXPECT_EQ(built, 0) << umask;
        EXPECT_EQ(built_, "End|OK") << umask;
        EXPECT_EQ(exported, 0) << umask;
        EXPECT_EQ(Last(), "End|OK") << umask;
        for (const std::string& folder : {base, base + "/FamilyCache", base + "/logs", dir / "state/pivralink/logs"})
            EXPECT_EQ(mode(folder), 0700) << umask << ": " << folder;
        EXPECT_TRUE(fs::exists(base + "/FamilyCache/" + kPump + ".rfa")) << umask;
        // A new output gets what the umask leaves, as the programs ran under it.
        EXPECT_EQ(mode(Job("job.rvt")), int(0666 & ~umask)) << umask;
        fs::remove(Job("job.rvt"));
    }
}

// A replaced output keeps the group that others may read it by, and the new content does not
// get the set-id bits that the old one had.
TEST_F(Hostile, AReplacedOutputKeepsItsGroupAndLosesItsSetIdBits) {
    const gid_t other = AGroupOtherThanOurOwn();
    if (!other) GTEST_SKIP() << "the user of the tests belongs to no group but its own";
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    const auto paused = Snapshot(dir / "job");
    ASSERT_EQ(::chown(Job("job.rvt").c_str(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(Job("job.rvt").c_str(), 0660), 0);
    ASSERT_EQ(::chmod(Job("job.pause").c_str(), 06755), 0);
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    ASSERT_NE(fetest::ReadFile(Job("job.rvt")), paused.at("job.rvt"));
    struct stat project {};
    struct stat pause {};
    ASSERT_EQ(::stat(Job("job.rvt").c_str(), &project), 0);
    ASSERT_EQ(::stat(Job("job.pause").c_str(), &pause), 0);
    EXPECT_EQ(project.st_gid, other);
    EXPECT_EQ(project.st_mode & 07777, 0660u);
    EXPECT_EQ(pause.st_mode & 07777, 0755u);
}

// ---------------------------------------------------------------- runs at once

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
        peer = std::make_shared<TaskPeer>(dir / "run", name, rules);
        return std::thread([=, this, &result] {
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
        std::thread a = start(0, {}, first, {}, firstPeer), b = start(1, {}, second, {}, secondPeer);
        a.join();
        b.join();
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
        std::thread a = start(0, {{"ManufacturerFamily", 2, "", false, true}}, first, shortWait, firstPeer);
        for (int i = 0; i < 1000; ++i) {
            auto l = firstPeer->Lines();
            if (std::count_if(l.begin(), l.end(),
                              [](const auto& x) { return x.rfind("ManufacturerFamily", 0) == 0; }) == 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::thread b = start(1, {}, second, {}, secondPeer);
        a.join();
        b.join();
    }
    EXPECT_EQ(first.lines.back(), "End|Error");
    EXPECT_EQ(second.lines.back(), "End|OK");
    EXPECT_GT(second.end, first.end);
    EXPECT_EQ(families(Snapshot(dir / "shared")), alone[1]);
}

// ---------------------------------------------------------------- stop signals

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

// ---------------------------------------------------------------- hang-ups, the standard error and the log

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

// ---------------------------------------------------------------- modes and names

TEST_F(Hostile, OutputsGetTheModeOfTheUmaskAndKeepTheirOwn) {
    auto mode = [](const std::string& path) {
        struct stat st {};
        char text[8] = "none";
        if (::stat(path.c_str(), &st) == 0) std::snprintf(text, sizeof text, "%04o", unsigned(st.st_mode & 07777));
        return std::string(text);
    };
    struct Case {
        mode_t umask;
        mode_t existing;  // the mode the outputs of an earlier run are given first, or 0
        const char* want;
    };
    for (const auto& c : std::vector<Case>{
             {077, 0, "0600"}, {022, 0, "0644"}, {002, 0, "0664"}, {022, 0600, "0600"}, {077, 0664, "0664"}}) {
        char name[40];
        std::snprintf(name, sizeof name, "umask %04o, earlier mode %04o", unsigned(c.umask), unsigned(c.existing));
        std::vector<std::string> outputs;
        if (c.existing) {
            ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
            ASSERT_EQ(Partsmith(), 0);
            for (const auto& e : fs::directory_iterator(dir / "job")) ::chmod(e.path().c_str(), c.existing);
        }
        mode_t old = ::umask(c.umask);
        int paused = Outfeed({}, {{"ProgressPerformStep", c.existing ? 1 : 3, "Pause"}});
        int built = Partsmith();
        ::umask(old);
        ASSERT_EQ(paused, 0);
        ASSERT_EQ(built, 0);
        for (const auto& e : fs::directory_iterator(dir / "job")) {
            std::string f = e.path().filename().string();
            bool input = f == "job.xml" || f == "targets.xml" || f.ends_with(".PivraLinkToRevit");
            if (!input && f != ".pivralink-lock") outputs.push_back(f);
        }
        EXPECT_EQ(outputs.size(), 5u) << name;  // project, pause file, family, cache information, polymesh family
        for (const auto& f : outputs) EXPECT_EQ(mode(Job(f)), c.want) << name << ": " << f;
        StartAfresh();
    }
}

TEST_F(Hostile, LongLegalNamesAreWritten) {
    // A family name cut to the longest that family files take (a 243-byte file name).
    json link = PartsmithLink();
    link["contents"][0]["mepFamilies"][0]["name"] = std::string(250, 'p');
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    ASSERT_EQ(Partsmith(), 0);
    EXPECT_EQ(Last(), "End|OK");
    const std::string family = std::string(200, 'p') + " (" + A + ")";
    EXPECT_TRUE(fs::exists(Job(family + ".rfa")));
    EXPECT_TRUE(fs::exists(Job(family + ".xml")));
    // A job as long as its link file's name allows (255 bytes), run without a task manager,
    // whose socket name would be too long.
    const std::string job = std::string(255 - std::string(".PivraLinkToRevit").size(), 'j');
    dir.Write("job/" + job + ".PivraLinkToRevit", OutfeedLink(3).dump());
    dir.Write("job/" + job + ".xml", Settings());
    ASSERT_EQ(testkit::RunProcess(OUTFEED_BINARY, {"-i", Job(job + ".xml"), "-ip"}, Options()).exitCode, 0);
    EXPECT_TRUE(fs::exists(Job(job + ".rvt")));
    EXPECT_TRUE(Debris(Snapshot(dir / "job")).empty());
}

}  // namespace
