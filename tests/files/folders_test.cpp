// The folders that the layer makes and removes, and how it says what failed in them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "Names.h"
#include "OtherUsers.h"
#include "TempDir.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/WorkingFolders.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;

namespace {

// An error names the operation that failed and what it failed on, not the folder around it.
TEST(Folders, AFailureNamesItsOperationAndItsObject) {
    struct Case {
        const char* operation;
        const char* name;  // that it fails on
        std::function<std::string(const std::string& dir)> run;
        std::function<std::string(const std::string& dir)> said;
    };
    auto scoped = [](const std::string& dir) {
        kelvane::files::ScopedFolder folder;
        return folder.Make(dir).Text();
    };
    auto held = [](const std::string& dir) {
        OutputFolder out;
        return out.Acquire(dir, {}).Text();
    };
    auto privateFolder = [](const std::string& dir) {
        return kelvane::files::MakePrivateFolder(dir, "pivralink/logs").Text();
    };
    for (const auto& c : std::vector<Case>{
             {"create", ".pivralink-in-use", scoped,
              [](const std::string& dir) { return "cannot make the marker file \"" + dir + "/"; }},
             {"create", ".pivralink-in-use", held,
              [](const std::string& dir) {
                  return "cannot make the marker file " + Quoted(dir + "/.pivralink-pending/.pivralink-in-use") +
                         ": Permission denied";
              }},
             {"mkdir", "pivralink", privateFolder,
              [](const std::string& dir) {
                  return "cannot make the folder " + Quoted(dir + "/pivralink") + ": Permission denied";
              }},
             {"chmod", "",
              [&](const std::string& dir) {
                  ::mkdir((dir + "/pivralink").c_str(), 0755);
                  return privateFolder(dir);
              },
              [](const std::string& dir) {
                  return "cannot give mode 0700 to the folder " + Quoted(dir + "/pivralink") + ": Permission denied";
              }},
             // The mode change is what failed, not the making of the folder.
             {"chmod", "", held,
              [](const std::string& dir) {
                  return "cannot set the mode of the folder " + Quoted(dir + "/.pivralink-pending") +
                         ": Permission denied";
              }},
             {"chmod", "", scoped,
              [](const std::string& dir) { return "cannot set the mode of the folder \"" + dir + "/"; }}}) {
        fetest::TempDir dir;
        FailingOn failing(c.operation, c.name);
        std::string said;
        {
            UsingFileSystem use(failing);
            said = c.run(dir.path());
        }
        EXPECT_TRUE(said.starts_with(c.said(dir.path()))) << c.operation << " " << c.name << ": " << said;
        // Nothing is left of what failed (the lock of an output folder stays, as it always does).
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (std::string(c.name) == ".pivralink-in-use") {
                EXPECT_EQ(e.path().filename(), ".pivralink-lock") << said;
            }
    }
}

// Fails with EIO the calls that `fails` picks by their kind ("stat", "statat", "sync", "unlink")
// and the name they act on (for a descriptor, the name it was opened by).
class FailsWhere final : public ForwardingFileSystem {
public:
    std::function<bool(const std::string& call, const std::string& name)> fails;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0) names_[fd] = fs::path(name).filename().string();
        return fd;
    }
    int Stat(int fd, struct stat& st) override {
        return Fails("stat", names_[fd]) ? -1 : ForwardingFileSystem::Stat(fd, st);
    }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return Fails("statat", name) ? -1 : ForwardingFileSystem::StatAt(dir, name, st, flags);
    }
    int Sync(int fd) override { return Fails("sync", names_[fd]) ? -1 : ForwardingFileSystem::Sync(fd); }
    int UnlinkAt(int dir, const char* name, int flags) override {
        return Fails("unlink", name) ? -1 : ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }

private:
    bool Fails(const std::string& call, const std::string& name) {
        if (!fails || !fails(call, name)) return false;
        errno = EIO;
        return true;
    }
    std::map<int, std::string> names_;
};

// What fails in the layer's own housekeeping is said with its cause, never taken for something
// else or passed over.
TEST(Folders, EveryFailureIsSaidWithItsCause) {
    struct Case {
        const char* name;
        std::function<void(fetest::TempDir&)> prepare;
        std::function<bool(const std::string&, const std::string&)> fails;
        std::string said;  // in the error, or in the log ("{dir}" for the test's folder)
    };
    const std::string id = kelvane::files::detail::NewWorkingFolderName();
    auto staging = [](fetest::TempDir& d) { d.Write("out/.pivralink-pending/file.AAAAAA", "left"); };
    // clang-format 14 takes the & of these lambdas' parameters for an operator: kept as written.
    // clang-format off
    for (const auto& c : std::vector<Case>{
             {"the staging folder's status", staging,
              [](const std::string& call, const std::string& name) {
                  return call == "stat" && name == ".pivralink-pending";
              },
              "cannot use the folder \"{dir}/out/.pivralink-pending\": Input/output error"},
             {"a working folder's status", [&](fetest::TempDir& d) { d.Write("out/" + id + "/.pivralink-in-use", ""); },
              [&](const std::string& call, const std::string& name) { return call == "statat" && name == id; },
              "cannot look at \"{dir}/out/" + id + "\": Input/output error"},
             // The folder made for its files is synced into the output folder before they move.
             {"the sync after a refused journal's folder is moved aside",
              [](fetest::TempDir& d) { d.Write("out/.pivralink-pending/journal", "not a journal"); },
              [](const std::string& call, const std::string& name) { return call == "sync" && name == "out"; },
              "refused the journal \"{dir}/out/.pivralink-pending/journal\": it is not a journal of this program; "
              "cannot write in \"{dir}/out\": Input/output error"},
             {"the staging folder's removal when the folder is let go",
              {},
              [](const std::string& call, const std::string& name) {
                  return call == "unlink" && name == ".pivralink-in-use";
              },
              "cannot remove \"{dir}/out/.pivralink-pending/.pivralink-in-use\": Input/output error; the staging "
              "folder \"{dir}/out/.pivralink-pending\" of this run is left there with what it could not remove, "
              "and the next run removes it"}}) {
        // clang-format on
        fetest::TempDir dir;
        fs::create_directories(dir / "out");
        if (c.prepare) c.prepare(dir);
        FailsWhere failing;
        failing.fails = c.fails;
        std::vector<std::string> said;
        {
            UsingFileSystem use(failing);
            auto log = [&](const std::string& l) { said.push_back(l); };
            OutputFolder out;
            if (Error e = out.Acquire(dir / "out", {}, log)) said.push_back(e.Text());
            out.Release();
            kelvane::files::RemoveAbandonedFolders(dir / "out", log);
        }
        std::string want = c.said;
        for (size_t at; (at = want.find("{dir}")) != std::string::npos;) want.replace(at, 5, dir.path());
        EXPECT_NE(std::find(said.begin(), said.end(), want), said.end())
            << c.name << ": " << testing::PrintToString(said);
    }
}

// On the system's calls: a folder to make (Partsmith's family cache beside a targets file) in a
// folder that this user may look into but not write in is said as an output folder there is: a
// team's folder of another's that this user is outside of, with whose it is, its group and mode
// and the ways out, and a folder of the user's own that its mode closes, with the chmod. Nothing
// is made. So is a private folder to make there, as the logs' in a state folder, but for the way
// that does without it: a run on copies of the inputs elsewhere finds the same state folder, and
// what sets another in its place (XDG_STATE_HOME) is said instead, which, followed, makes it.
TEST(Folders, OnTheSystemsCallsAFolderInAFolderThatTheUserMayNotWriteInIsSaidSo) {
    constexpr uid_t kUser = 61000, kOutsider = 61003;
    constexpr gid_t kTeam = 61001, kOwn = 61003;
    const bool root = ::geteuid() == 0;
    fetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string folder;  // that this user may not write in
        uid_t user;          // who makes the folders below it, where the tests run as root
        gid_t group;
        std::string why;  // after "this user, USER, may not write in FOLDER"
        bool another;     // another user's, whose refusal ends with the way that does without it
    };
    std::vector<Case> cases;
    const std::string own = dir / "own";
    fs::create_directory(own);
    if (root) {
        ASSERT_EQ(::chown(own.c_str(), kUser, kTeam), 0);
    }
    cases.push_back(
        {"a folder of the user's own of mode 0555", own, kUser, kTeam,
         ", a folder of this user's own, of mode 0555: chmod u+w " + Quoted(own) + " lets its runs write there",
         false});
    if (root) {
        const std::string team = TeamFolder(dir, kTeam, 02775);
        cases.push_back({"a team's folder", team, kOutsider, kOwn,
                         ", a folder of the user 0 (root) and the group " + kelvane::files::GroupNamed(kTeam) +
                             ", of mode 2775, so no run of this user writes there: its owner (or root) lets this "
                             "user in, by its group or with setfacl -m u:61003:rwx " +
                             Quoted(team),
                         true});
        const std::string roots = dir / "roots";
        fs::create_directory(roots);
        ASSERT_EQ(::chmod(roots.c_str(), 0755), 0);
        cases.push_back({"a folder of root's of mode 0755", roots, kOutsider, kOwn,
                         ", a folder of the user 0 (root) and the group 0 (root), of mode 0755, so no run of this "
                         "user writes there: its owner (or root) lets this user in with setfacl -m u:61003:rwx " +
                             Quoted(roots),
                         true});
    }
    ASSERT_EQ(::chmod(own.c_str(), 0555), 0);
    const std::string onCopies =
        ", or a run on copies of its inputs in a folder of this user's own writes there instead";
    const std::string elsewhere = "XDG_STATE_HOME set to a folder of this user's own";
    for (const Case& c : cases) {
        auto make = [&] { return kelvane::files::MakeFolders(c.folder + "/cache/families").Text(); };
        const std::string said = root ? AsAnotherUser(c.user, c.group, 022, make) : make();
        const uid_t user = root ? c.user : ::geteuid();
        const std::string head = "Permission denied; this user, " + kelvane::files::UserNamed(user) +
                                 ", may not write in " + Quoted(c.folder) + c.why;
        EXPECT_EQ(said,
                  "cannot make the folder " + Quoted(c.folder + "/cache") + ": " + head + (c.another ? onCopies : ""))
            << c.name;
        EXPECT_EQ(fs::directory_iterator(c.folder), fs::directory_iterator()) << c.name << ": nothing is made";
        // The same of a private folder, as the logs' below a state folder (XDG_STATE_HOME).
        auto makePrivate = [&] {
            return kelvane::files::MakePrivateFolder(c.folder, "pivralink/logs", elsewhere).Text();
        };
        EXPECT_EQ(root ? AsAnotherUser(c.user, c.group, 022, makePrivate) : makePrivate(),
                  "cannot make the folder " + Quoted(c.folder + "/pivralink") + ": " + head +
                      (c.another ? ", or " + elsewhere + " lets its runs use a folder there instead" : ""))
            << c.name << ": a private folder";
        EXPECT_EQ(fs::directory_iterator(c.folder), fs::directory_iterator()) << c.name << ": nothing is made";
        // Where the state folder is missing, the folders made on its way are said so too.
        auto makeBelow = [&] {
            return kelvane::files::MakePrivateFolder(c.folder + "/state", "pivralink/logs", elsewhere).Text();
        };
        EXPECT_EQ(root ? AsAnotherUser(c.user, c.group, 022, makeBelow) : makeBelow(),
                  "cannot make the folder " + Quoted(c.folder + "/state") + ": " + head +
                      (c.another ? ", or " + elsewhere + " lets its runs use a folder there instead" : ""))
            << c.name << ": a state folder to make";
        // That way, followed: a folder of this user's own in the state folder's place.
        if (c.another) {
            const std::string mine = dir / ("mine" + std::to_string(c.user));
            fs::create_directory(mine);
            ASSERT_EQ(::chown(mine.c_str(), c.user, c.group), 0);
            EXPECT_EQ(AsAnotherUser(c.user, c.group, 022,
                                    [&] { return kelvane::files::MakePrivateFolder(mine, "pivralink/logs").Text(); }),
                      "")
                << c.name;
        }
    }
}

// On the system's calls: a state folder behind a folder that this user may not pass through (a
// HOME of root's, mode 0700, as under sudo -u without -H; a folder of the user's own of mode 0600)
// is said with that folder, whose it is, its mode and the way out, by XDG_STATE_HOME or HOME as
// the one that gave it; where the same folder lets this user through (0711), the logs' folder is
// made.
TEST(Folders, OnTheSystemsCallsAStateFolderBehindAFolderThatTheUserMayNotPassThroughIsSaidSo) {
    constexpr uid_t kUser = 61000;
    constexpr gid_t kTeam = 61001;
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? kUser : ::geteuid();
    struct Case {
        const char* name;
        bool rootsHome;  // the folder is root's, not the user's
        mode_t mode;
        bool byXdg;       // XDG_STATE_HOME gives the state folder, not HOME
        std::string why;  // after "may not pass through FOLDER", empty where the folder is made
    };
    const std::string roots = ", a folder of the user 0 (root) and the group 0 (root), of mode 0700: ";
    const std::string own = ", a folder of this user's own, of mode 0600: ";
    const std::string byHome = "XDG_STATE_HOME (or HOME) set to a folder of this user's own lets its runs use a folder "
                               "there";
    const std::string byXdg = "XDG_STATE_HOME set to a folder of this user's own lets its runs use a folder there";
    std::vector<Case> cases{{"the user's own folder of mode 0600", false, 0600, false, own + byHome},
                            {"the user's own folder of mode 0711", false, 0711, false, ""}};
    if (root) {
        cases.push_back({"root's folder of mode 0700, by HOME", true, 0700, false, roots + byHome});
        cases.push_back({"root's folder of mode 0700, by XDG_STATE_HOME", true, 0700, true, roots + byXdg});
        cases.push_back({"root's folder of mode 0711", true, 0711, false, ""});
    }
    for (const Case& c : cases) {
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string home = dir / "home";
        fs::create_directory(home);
        if (root && !c.rootsHome) {
            ASSERT_EQ(::chown(home.c_str(), kUser, kTeam), 0);
        }
        const std::string state = home + "/.local/state";
        auto make = [&] {
            if (c.byXdg) {
                ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            } else {
                ::unsetenv("XDG_STATE_HOME");
                ::setenv("HOME", home.c_str(), 1);
            }
            return kelvane::files::UserFolderFor("XDG_STATE_HOME", ".local/state", "logs").Make().Text();
        };
        // Made where this user may pass through, that the closed one is not said as missing.
        ASSERT_EQ(::mkdir((home + "/.local").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(state.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(state.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(home.c_str(), c.mode), 0);
        std::string said;
        {
            // The test's own environment stays as it was where the work runs in this process.
            const char* xdg = std::getenv("XDG_STATE_HOME");
            const std::optional<std::string> xdgWas = xdg ? std::optional<std::string>(xdg) : std::nullopt;
            const std::string homeWas = std::getenv("HOME") ? std::getenv("HOME") : "";
            said = root ? AsAnotherUser(kUser, kTeam, 022, make) : make();
            if (xdgWas) ::setenv("XDG_STATE_HOME", xdgWas->c_str(), 1);
            else ::unsetenv("XDG_STATE_HOME");
            ::setenv("HOME", homeWas.c_str(), 1);
        }
        ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
        if (c.why.empty()) {
            EXPECT_EQ(said, "") << c.name;
            EXPECT_TRUE(fs::is_directory(state + "/pivralink/logs")) << c.name;
            continue;
        }
        EXPECT_EQ(said, "cannot use the folder " + Quoted(state) + ": Permission denied; this user, " +
                            kelvane::files::UserNamed(user) + ", may not pass through " + Quoted(home) + c.why)
            << c.name;
        EXPECT_FALSE(fs::exists(state + "/pivralink")) << c.name << ": nothing is made";
    }
}

// A folder just made whose status cannot be had is no folder made: that it has the user's rights
// cannot be known.
TEST(Folders, AFolderMadeWhoseStatusCannotBeHadIsAnError) {
    fetest::TempDir dir;
    FailsWhere failing;
    failing.fails = [](const std::string& call, const std::string& name) { return call == "stat" && name == "b"; };
    Error e;
    {
        UsingFileSystem use(failing);
        e = kelvane::files::MakeFolders(dir / "a/b");
    }
    EXPECT_EQ(e.Text(), "cannot make the folder " + Quoted(dir / "a/b") + ": Input/output error");
}

// A file in the way of the folders to make is named, not the deepest folder asked for: the user
// has that file to move.
TEST(Folders, AFileInTheWayOfTheFoldersToMakeIsNamed) {
    fetest::TempDir dir;
    dir.Write("a/f", "a file");
    for (const char* path : {"a/f/b/c", "a/f/b", "a/f"})
        EXPECT_EQ(kelvane::files::MakeFolders(dir / path).Text(),
                  "cannot make the folder " + Quoted(dir / "a/f") + ": Not a directory")
            << path;
}

// Below a folder that the user may pass through but not read (the folder of home folders, mode
// 0711 and another's), the folders that exist are used where they stand: only the missing ones
// are made, below the deepest that exists, and an output folder there is held, checked and
// committed into, its working folders made and swept. A folder to make right below the closed
// one cannot be, and says so.
TEST(Folders, AFolderThatExistsIsUsedWhereItStandsBelowAFolderThatCannotBeRead) {
    ModelFileSystem m;
    m.MakeFolder("/home");
    m.MakeFolder("/home/user");
    m.MakeFolder("/home/user/job");
    m.PassThroughOnly("/home");
    UsingFileSystem use(m);
    for (const char* folder : {"/home/user/job", "/home/user", "/home/user/.cache/pivralink/FamilyCache"})
        EXPECT_EQ(kelvane::files::MakeFolders(folder).Text(), "") << folder;
    EXPECT_EQ(kelvane::files::MakePrivateFolder("/home/user/.local/state", "pivralink/logs").Text(), "");
    EXPECT_EQ(m.StatOf("/home/user/.local/state/pivralink/logs").st_mode & 07777, 0700u);
    EXPECT_EQ(kelvane::files::MakeFolders("/home/other/job").Text(),
              "cannot make the folder \"/home/other\": Permission denied");

    OutputFolder out;
    ASSERT_EQ(out.Acquire("/home/user/job", {}).Text(), "");
    EXPECT_EQ(out.CheckOutputs({"out.rvt"}, {"/home/user/job/in.xml"}).Text(), "");
    auto file = out.Create("out.rvt");
    ASSERT_TRUE(file.HasValue()) << file.Failure().Text();
    ASSERT_EQ(file.Value().Write("new").Text(), "");
    ASSERT_EQ(file.Value().Finish().Text(), "");
    EXPECT_EQ(out.Commit({&file.Value()}, {}).Text(), "");
    out.Release();
    EXPECT_EQ(m.Files("/home/user/job").at("out.rvt"), "new");
    {
        kelvane::files::ScopedFolder working;
        EXPECT_EQ(working.Make("/home/user/job").Text(), "");
    }
    std::vector<std::string> said;
    kelvane::files::RemoveAbandonedFolders("/home/user/job", [&](const std::string& l) { said.push_back(l); });
    EXPECT_EQ(said, std::vector<std::string>{});
}

// A folder of the path that another run or user makes between the look at the path and its
// making is used where it stands, with the mode it was made with: only a folder that this run made
// is given the user's rights that its umask took.
TEST(Folders, AFolderMadeMeanwhileByAnotherKeepsItsMode) {
    // Makes the folder "made" itself, of mode 0500, right before the layer does.
    class MadeMeanwhile final : public ForwardingFileSystem {
    public:
        using ForwardingFileSystem::ForwardingFileSystem;
        int MkdirAt(int dir, const char* name, mode_t mode) override {
            if (fs::path(name).filename() == "made") ForwardingFileSystem::MkdirAt(dir, name, 0500);
            return ForwardingFileSystem::MkdirAt(dir, name, mode);
        }
    };
    for (const char* left : {"made", "made by this run"}) {
        const bool meanwhile = std::string(left) == "made";
        ModelFileSystem m;
        m.umask = 0277;
        m.MakeFolder("/job");
        MadeMeanwhile other(m);
        {
            UsingFileSystem use(meanwhile ? static_cast<kelvane::files::FileSystem&>(other) : m);
            EXPECT_EQ(kelvane::files::MakeFolders(std::string("/job/") + left).Text(), "") << left;
        }
        EXPECT_EQ(m.StatOf(std::string("/job/") + left).st_mode & 07777, meanwhile ? 0500u : 0700u) << left;
    }
}

// On the system's calls: a folder of another user's that is put under the name of one that the
// layer has just made, before the layer opens it, is used where it stands and keeps its mode, which
// root's run could change: only a folder of this user's is given the user's rights that its umask
// took.
TEST(Folders, OnTheSystemsCallsAnotherUsersFolderPutUnderTheNameOfOneJustMadeKeepsItsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root's run could give another user's folder a mode";
    constexpr uid_t kMate = 61002;
    fetest::TempDir dir;
    const std::string made = dir / "job/made", theirs = dir / "theirs";
    fs::create_directory(dir / "job");
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kMate, kMate), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0500), 0);
    Meddler meddler;
    meddler.afterMkdir = [&](const std::string& name) {
        if (name != "made") return;
        fs::rename(made, dir / "away");
        fs::rename(theirs, made);
    };
    {
        UsingFileSystem use(meddler);
        EXPECT_EQ(kelvane::files::MakeFolders(made).Text(), "");
    }
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kMate);
    EXPECT_EQ(st.st_mode & 07777, 0500u);
}

// The regular files of a folder, for the inputs that a run may read from it: a name whose look
// fails for another reason than that it is gone is kept, so that the check of the inputs says
// that failure; a folder or a name gone meanwhile is not.
TEST(Folders, TheRegularFilesOfAFolderKeepANameWhoseLookFails) {
    ModelFileSystem m;
    m.MakeFolder("/templates");
    m.MakeFolder("/templates/sub");
    for (const char* name : {"a.rfa", "unread.rfa", "gone.rfa"}) m.MakeFile(std::string("/templates/") + name, "");
    m.failingCalls["fstatat unread.rfa"] = EIO;
    m.failingCalls["fstatat gone.rfa"] = ENOENT;
    UsingFileSystem use(m);
    auto files = kelvane::files::RegularFilesIn("/templates");
    ASSERT_TRUE(files.HasValue()) << files.Failure().Text();
    EXPECT_EQ(files.Value(), (std::vector<std::string>{"/templates/a.rfa", "/templates/unread.rfa"}));
}

}  // namespace
