// Both programs against others' links and folders: links planted under output names, folders
// that cannot be read or are not the user's, outputs named like inputs, and what other runs and
// users left in the folders (journals, working folders, files saved under a target's name).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Hostile.h"
#include "JournalBytes.h"
#include "WaysFollowed.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/Named.h"
#include "partsmith/Partsmith.h"

namespace fs = std::filesystem;
using testkit::PeerRule;
using namespace fetest;
using kelvane::Quoted;

namespace {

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

// A journal in the staging folder that the program did not write is refused and kept aside, and
// the run goes on, saying so on the standard error as in the log; one of its form is acted on only
// where the files are those its run put there, and a backup it names that is not put back is kept
// aside too, the run ending with an error that says where. Either way the runs after it go on.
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
        if (c.aside == ".pivralink-refused.") {
            const std::string said = "; nothing of it is undone, and its folder is kept as " + Quoted(aside);
            const std::string stderrText = fetest::ReadFile(dir / "stderr");
            EXPECT_NE(stderrText.find(c.logged), std::string::npos) << c.name << ": " << stderrText;
            EXPECT_NE(stderrText.find(said), std::string::npos) << c.name << ": " << stderrText;
        }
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

// Root resumes a user's paused export in the user's folder and is killed in the middle of its
// commit, the pause file moved into root's staging folder: the user's runs cannot open that folder
// and act on nothing, saying whose it is, that it may hold an unfinished commit with the earlier
// files, and that a run of root there puts them back; root's next run does, and the user's runs
// go on.
TEST_F(Hostile, ARunKilledInAnotherUsersFolderLeavesThatUserTheWayOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run in another user's folder and start a program as that user";
    const uid_t user = 65534;
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    // The user's folder and files, below a folder that the user may pass through.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const auto& e : fs::recursive_directory_iterator(dir / "job"))
        ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0) << e.path();
    ASSERT_EQ(::chown(Job("").c_str(), user, user), 0);
    ASSERT_EQ(Outfeed({}, {}, Fault("kill:rename:job.rvt")), -1);
    ASSERT_FALSE(fs::exists(Job("job.pause")));  // in root's staging folder, with the journal
    const auto killed = Snapshot(dir / "job");

    const std::vector<std::string> asTheUser{"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
                                             "--regid=" + std::to_string(user), "--clear-groups", "--"};
    fs::create_directories(dir / "state");  // the user's log folder
    ASSERT_EQ(::chown((dir / "state").c_str(), user, user), 0);
    runUnder = asTheUser;
    testkit::RunOptions options;
    options.stderrFile = dir / "stderr";
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, options), 0);
    const std::string said = fetest::ReadFile(dir / "stderr"), log = Log("out");
    EXPECT_NE(said.find("cannot use the folder " + Quoted(Job(".pivralink-pending")) +
                        ": Permission denied; it is the staging folder of a run of the user 0 (root) that ended "
                        "while it held " +
                        Quoted(dir / "job") +
                        ", and may hold a commit that the run left unfinished, with the earlier files of the folder "
                        "that the commit replaced or removed; a run of the user 0 (root) in " +
                        Quoted(dir / "job") + " puts them back, and until then no run of this user writes there\n"),
              std::string::npos)
        << said;
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nResult: Error\n")) << log;
    EXPECT_EQ(Snapshot(dir / "job"), killed);

    // The way out: a run of root's there, which puts the pause file back and resumes.
    runUnder.clear();
    ASSERT_EQ(Outfeed(), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_FALSE(fs::exists(Job("job.pause")));
    EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SetProgressValue|3"), 1);  // resumed
    // And the user's runs go on.
    runUnder = asTheUser;
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, options), 0);
    runUnder.clear();
    EXPECT_EQ(fetest::ReadFile(dir / "stderr"), "");
    EXPECT_TRUE(Log("out").ends_with("\nResult: OK\n")) << Log("out");
}

// Inputs that another user may not read, as that user: Outfeed's settings file of root's of mode
// 0600, and Partsmith's targets below a folder of root's of mode 0700. Each run ends saying the file
// or the folder, whose it is, its mode and the way out; once root has followed the way as written,
// the user's runs go on.
TEST_F(Hostile, InputsThatTheUserMayNotReadAreSaidWithWhatKeepsThemOutAndTheWayOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's files and start a program as that user";
    const uid_t user = 65534;
    const std::string named = kelvane::files::UserNamed(user);
    // The user's folder and files, below a folder that the user may pass through.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Partsmith writes in the targets' folder: the user's own, below the closed one.
    const std::string closed = dir / "closed", targets = closed + "/mine/targets.xml", settings = Job("job.xml");
    fs::create_directories(closed + "/mine");
    fs::copy_file(Job("targets.xml"), targets);
    ASSERT_EQ(::chown((closed + "/mine").c_str(), user, user), 0);
    ASSERT_EQ(::chown(targets.c_str(), user, user), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir / "job"))
        ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0) << e.path();
    ASSERT_EQ(::chown(Job("").c_str(), user, user), 0);
    ASSERT_EQ(::chown(settings.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    const testkit::RunOptions options = AsTheUser(user);
    struct Case {
        const char* name;
        bool partsmith;
        std::string refused;  // the file or folder that the way out changes
        std::string said;     // the stderr's line
    };
    for (const Case& c : std::vector<Case>{
             {"Outfeed's settings file of root's of mode 0600", false, settings,
              "cannot load the settings file " + Quoted(settings) + ": cannot open " + Quoted(settings) +
                  ": Permission denied; this user, " + named + ", may not read " + Quoted(settings) +
                  ", a file of the user 0 (root) and the group 0 (root), of mode 0600: its owner (or root) lets this "
                  "user read it with setfacl -m u:65534:r " +
                  Quoted(settings) + ", or puts a copy of it that this user may read in a folder of this user's own"},
             {"Partsmith's targets below a folder of root's of mode 0700", true, closed,
              "cannot open " + Quoted(targets) + ": Permission denied; this user, " + named +
                  ", may not pass through " + Quoted(closed) +
                  ", a folder of the user 0 (root) and the group 0 (root), of mode 0700: its owner (or root) lets "
                  "this user through with setfacl -m u:65534:x " +
                  Quoted(closed) +
                  ", after which the file's own rights, which cannot be seen from here, decide whether this user "
                  "may read it; or whoever may read it puts a copy of it that this user may read in a folder of "
                  "this user's own"}}) {
        auto run = [&] {
            return c.partsmith ? Partsmith({"-ip"}, {}, options, targets) : Outfeed({"-ip"}, {}, options);
        };
        run();
        const std::string said = ReadFile(dir / "stderr");
        EXPECT_NE(said.find(c.said + "\n"), std::string::npos) << c.name << ": " << said;
        const std::vector<std::string> ways = WaysIn(said, c.refused);
        ASSERT_EQ(ways.size(), 1u) << c.name << ": " << said;
        ASSERT_EQ(Follow(ways[0], c.refused, 0), "") << c.name;
        EXPECT_EQ(run(), 0) << c.name;
        EXPECT_EQ(ReadFile(dir / "stderr"), "") << c.name;
    }
    runUnder.clear();
}

// Root's runs of both programs under the umask 077 in a user's folder where no outputs were leave
// them root's, of mode 0600. The user's runs then end saying whose the first of them is, its mode,
// that it is left as it is with nothing of the commit done, and that the user, whose folder it is,
// may move it away; the folder is as it was. Once the user has moved root's outputs away, the
// user's runs write them anew, the user's own.
TEST_F(Hostile, RootsOutputsInAUsersFolderAreSaidWithTheirOwnerAndTheWayOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run in another user's folder and start a program as that user";
    const uid_t user = 65534;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const auto& e : fs::recursive_directory_iterator(dir / "job"))
        ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0) << e.path();
    ASSERT_EQ(::chown(Job("").c_str(), user, user), 0);
    {
        const mode_t earlier = ::umask(077);
        const int exported = Outfeed(), built = Partsmith();
        ::umask(earlier);
        ASSERT_EQ(exported, 0);
        ASSERT_EQ(built, 0);
    }
    const std::vector<std::string> roots{"job.rvt", kPump + ".rfa"};
    for (const std::string& name : roots) {
        struct stat st {};
        ASSERT_EQ(::stat(Job(name).c_str(), &st), 0) << name;
        ASSERT_EQ(st.st_uid, 0u) << name;
        ASSERT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    const auto left = Snapshot(dir / "job");

    const testkit::RunOptions options = AsTheUser(user);
    auto said = [&](const std::string& name) {
        return "cannot back up " + Quoted(Job(name)) +
               ": Permission denied; it is a file of the user 0 (root), of mode 0600, which this user may not read; "
               "it is left as it is, and nothing of this commit is done: this user, whose folder " +
               Quoted(dir / "job") + " is, may move it away or remove it, after which the runs write it anew";
    };
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, options), 0);
    const std::string exported = fetest::ReadFile(dir / "stderr");
    EXPECT_NE(exported.find(said("job.rvt")), std::string::npos) << exported;
    EXPECT_NE(Log("out").find(said("job.rvt")), std::string::npos) << Log("out");
    EXPECT_TRUE(Log("out").ends_with("\nResult: Error\n")) << Log("out");
    ASSERT_EQ(Partsmith({"-ip"}, {}, options), 0);
    const std::string built = fetest::ReadFile(dir / "stderr");
    // The group's first file that the commit backs up, its polymesh family.
    EXPECT_NE(built.find(said(partsmith::Partsmith::PolymeshFamilyName(kPump) + ".rfa")), std::string::npos) << built;
    EXPECT_EQ(Snapshot(dir / "job"), left);

    // The way out, taken by the user: root's outputs moved away.
    const pid_t mover = ::fork();
    ASSERT_GE(mover, 0);
    if (mover == 0) {
        bool moved =
            ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
        std::vector<std::string> rootsFiles;
        for (const auto& e : fs::directory_iterator(dir / "job")) {
            struct stat st {};
            if (::lstat(e.path().c_str(), &st) == 0 && st.st_uid == 0 && S_ISREG(st.st_mode))
                rootsFiles.push_back(e.path());
        }
        for (const std::string& path : rootsFiles)
            moved = moved && ::rename(path.c_str(), (path + ".root").c_str()) == 0;
        ::_exit(moved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(mover, &status, 0), mover);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, options), 0);
    EXPECT_EQ(fetest::ReadFile(dir / "stderr"), "");
    EXPECT_TRUE(Log("out").ends_with("\nResult: OK\n")) << Log("out");
    ASSERT_EQ(Partsmith({"-ip"}, {}, options), 0);
    EXPECT_EQ(fetest::ReadFile(dir / "stderr"), "");
    runUnder.clear();
    for (const std::string& name : roots) {
        struct stat st {};
        ASSERT_EQ(::stat(Job(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, user) << name;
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

}  // namespace
