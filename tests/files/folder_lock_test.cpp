// The lock file of an output folder: what a run finds under its name, and what it says where the
// lock keeps a run out or is left as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AclBytes.h"
#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "InodeFlags.h"
#include "LockRuns.h"
#include "ModelFileSystem.h"
#include "OtherUsers.h"
#include "TempDir.h"
#include "WaysFollowed.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

// The lock file stays in the folder once made, and every run there must open it: under any
// umask (077, or 0277 that takes the owner's own writing) it lets a teammate's run hold the
// folder after the first user's, and one that an earlier build left closed to the others is
// said with whose it is and the way out, which that user's next run takes itself.
TEST(PendingFiles, TheLockFileOfATeamsFolderLetsEveryMemberHoldItWhateverTheUmaskOfItsMaker) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as two users of a team";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    auto holds = [](const std::string& folder) {
        OutputFolder out;
        Error e = out.Acquire(folder, {});
        out.Release();
        return e.Text();
    };
    for (const mode_t umask : {mode_t{077}, mode_t{0277}}) {
        const std::string name = "umask " + std::to_string(umask);
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, 02770);
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, umask, [&] { return holds(team); }), "") << name;
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return holds(team); }), "") << name;
        struct stat st {};
        ASSERT_EQ(::stat((team + "/.pivralink-lock").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
        EXPECT_EQ(st.st_uid, kUser) << name;
    }
    fetest::TempDir dir;
    const std::string team = TeamFolder(dir, kTeam, 02770), lock = team + "/.pivralink-lock";
    ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_EQ(::chown(lock.c_str(), kUser, kTeam), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
    EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return holds(team); }),
              "cannot lock the folder " + Quoted(team) + ": Permission denied; its lock file " + Quoted(lock) +
                  " is of mode 0600 and of the user 61000, and lets no run of this user open it; that user (or "
                  "root) lets the runs of the group 61001 in with chmod g+r " +
                  Quoted(lock) + ", as a run of that user does where the folder gives that group writing");
    EXPECT_EQ(AsAnotherUser(kUser, kTeam, 077, [&] { return holds(team); }), "");
    EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return holds(team); }), "");
}

// A lock file that an earlier build left closed to the team of a folder that its group may write
// in is given the group's reading by its owner's next run, with the group's writing where it had
// kept it (without which a teammate's run cannot lock it on a file system that locks by byte
// ranges), and without the others' reading, since they may not write there. One that its owner
// cannot even read (a build's under the umask 0477) is said, as this user's own whatever its group,
// with the chmod that lets the runs in.
TEST(PendingFiles, ALockFileThatAnEarlierBuildLeftClosedIsOpenedAgainOrSaidByItsOwnersRun) {
    constexpr uid_t kUser = 61000;
    constexpr gid_t kTeam = 61001;
    const bool root = ::geteuid() == 0;
    // A group of the user's other than its own, where the user has one.
    std::optional<gid_t> another;
    if (root) another = kTeam;
    gid_t groups[64];
    for (int i = 0, n = root ? 0 : ::getgroups(64, groups); i < n && !another; ++i) {
        if (groups[i] != ::getegid()) another = groups[i];
    }
    struct Case {
        mode_t left;        // by the earlier build
        bool anotherGroup;  // the lock of a group of the user's other than the folder's
        mode_t then;        // that the run leaves (the same where it cannot open the file)
    };
    for (const Case& c : std::vector<Case>{
             {0600, false, 0640}, {0660, false, 0660}, {0644, false, 0640}, {0200, false, 0200}, {0200, true, 0200}}) {
        char name[48];
        std::snprintf(name, sizeof name, "left %04o%s", unsigned(c.left), c.anotherGroup ? " of another group" : "");
        if (c.anotherGroup && !another) {
            std::printf("%s: passed over, the user is of no group but its own\n", name);
            continue;
        }
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "job", lock = folder + "/.pivralink-lock";
        fs::create_directory(folder);
        ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_EQ(::chmod(lock.c_str(), c.left), 0);
        if (root) {
            ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
            ASSERT_EQ(::chown(lock.c_str(), kUser, kUser), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
        if (c.anotherGroup) {
            ASSERT_EQ(::chown(lock.c_str(), -1, *another), 0);
        }
        auto holds = [&] {
            OutputFolder out;
            Error e = out.Acquire(folder, {});
            out.Release();
            return e.Text();
        };
        const std::string closed = "cannot lock the folder " + Quoted(folder) + ": Permission denied; its lock file " +
                                   Quoted(lock) +
                                   " is of mode 0200 and this user's own, who cannot read it: chmod u+rw " +
                                   Quoted(lock) + " lets its runs in";
        EXPECT_EQ(root ? AsAnotherUser(kUser, kUser, 022, holds) : holds(), c.left == 0200 ? closed : "") << name;
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, c.then) << name;
    }
}

// Runs `before` once, right before the layer makes the lock file, between its look for one and the
// open that makes it, as another user may link a file under the lock's name then.
class BeforeTheLockIsMade final : public ForwardingFileSystem {
public:
    BeforeTheLockIsMade(kelvane::files::FileSystem& next, std::function<void()> before)
        : ForwardingFileSystem(next), before_(std::move(before)) {}
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if ((flags & O_CREAT) && before_ && fs::path(name).filename() == ".pivralink-lock")
            std::exchange(before_, nullptr)();
        return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }

private:
    std::function<void()> before_;
};

// A name under the lock file's that leads to a file no run made there, as a user may link any
// file of theirs or their team's there (another name of the team's notes, of a file of the user's
// alone, empty or not, linked before the run or as it makes the lock) or leave another file in its
// place (one that holds bytes), is locked as it is: its mode is never changed, which would open
// that file to the folder's team through the lock's name, and the run goes on.
TEST(OutputFolderLock, AFileThatNoRunMadeUnderTheLocksNameKeepsItsMode) {
    struct Case {
        const char* name;
        std::function<void(ModelFileSystem&)> make;
        const char* file;  // what stands under the lock's name, by a name of its own where it has one
        mode_t mode;
        std::string bytes;
        std::string why;      // that the run says it leaves it as it is, where it keeps runs out
        bool asMade = false;  // `make` run as the run makes the lock, after its look found none
        uid_t lead = 0;       // the folder's owner, of its group, where not the run's user
    };
    const std::function<void(ModelFileSystem&)> linkSecret = [](ModelFileSystem& m) {
        m.MakeFile("/secret", "the user's alone", 0600);
        m.LinkAt(AT_FDCWD, "/secret", AT_FDCWD, "/out/.pivralink-lock");
    };
    // The team reaches a lock of another group by a named entry, which a file of its own lacks.
    const std::string twoNames = "of the group 1234, and is left as it is: it has 2 names, and may be another file";
    for (const Case& c : std::vector<Case>{
             {"the team's notes linked",
              [](ModelFileSystem& m) {
                  m.MakeFile("/out/notes", "the team's notes", 0660, 1234);
                  m.LinkAt(AT_FDCWD, "/out/notes", AT_FDCWD, "/out/.pivralink-lock");
              },
              "/out/notes", 0660, "the team's notes", ""},
             {"a file of the user's alone linked", linkSecret, "/secret", 0600, "the user's alone", twoNames},
             {"an empty file of the user's alone linked",
              [](ModelFileSystem& m) {
                  m.MakeFile("/empty", "", 0600);
                  m.LinkAt(AT_FDCWD, "/empty", AT_FDCWD, "/out/.pivralink-lock");
              },
              "/empty", 0600, "", twoNames},
             {"a file of the user's alone linked as the run makes the lock", linkSecret, "/secret", 0600,
              "the user's alone", twoNames, true},
             // The folder's owner, of the team, reaches a lock of another group by a named entry too.
             {"a file of the user's alone linked in a teammate's folder", linkSecret, "/secret", 0600,
              "the user's alone", "of the user " + kelvane::files::UserNamed(61000) + " and " + twoNames, false, 61000},
             {"a file that holds bytes",
              [](ModelFileSystem& m) { m.MakeFile("/out/.pivralink-lock", "kept", 0600, 1234); },
              "/out/.pivralink-lock", 0600, "kept",
              "of the group 1234, and is left as it is: it holds 4 bytes, and was not made by a run"}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.Chgrp("/out", 1234);
        m.Chmod("/out", 02770);
        if (c.lead) {
            m.Chown("/out", c.lead);
            m.groupsOfUsers[c.lead] = {1234};
            m.groupsOfUsers[::geteuid()] = {1234};
        }
        if (!c.asMade) c.make(m);
        BeforeTheLockIsMade linking(m, c.asMade ? std::function<void()>([&] { c.make(m); }) : nullptr);
        std::string said;
        {
            UsingFileSystem use(linking);
            said = Holds("/out");
        }
        EXPECT_EQ(m.StatOf("/out/.pivralink-lock").st_ino, m.StatOf(c.file).st_ino) << c.name;
        const std::string line = "the lock file \"/out/.pivralink-lock\" of the user " +
                                 kelvane::files::UserNamed(::geteuid()) + ", of mode " + Octal(c.mode) +
                                 ", keeps out the runs " + c.why +
                                 "; removed while no run holds the folder, it is made anew by the next run";
        EXPECT_EQ(said, c.why.empty() ? "" : "|log: " + line + "|alert: " + line) << c.name;
        EXPECT_EQ(m.StatOf(c.file).st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(m.Files(fs::path(c.file).parent_path().string())[fs::path(c.file).filename().string()], c.bytes)
            << c.name;
    }
}

// On the system's calls: a teammate of the folder's group links the user's team notes (0660)
// under the lock file's name, as the kernel lets any member link a file that the group may write;
// root's run in a user's folder finds a file of root's alone linked there, as anyone may link any
// file where the kernel does not protect hard links (the test links it itself). Each file keeps
// its mode, and the run goes on.
TEST(OutputFolderLock, OnTheSystemsCallsAFileLinkedUnderTheLocksNameKeepsItsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as two users of a team";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    struct Case {
        const char* name;
        bool team;
    };
    for (const Case& c : std::vector<Case>{{"a teammate's link to the team's notes", true},
                                           {"a link to a file of root's alone in a user's folder", false}}) {
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        std::string folder, file;
        if (c.team) {
            folder = TeamFolder(dir, kTeam, 02770);
            file = dir.Write("team/notes", "the team's notes");
            ASSERT_EQ(::chown(file.c_str(), kUser, kTeam), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
        } else {
            folder = dir / "job";
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
            file = dir.Write("secret", "root's alone");
            ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        }
        const std::string lock = folder + "/.pivralink-lock";
        auto link = [&] { return ::link(file.c_str(), lock.c_str()) == 0 ? "" : std::string(std::strerror(errno)); };
        const std::string linked = c.team ? AsAnotherUser(kMate, kTeam, 022, link) : link();
        ASSERT_EQ(linked, "") << c.name;
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        // The user's runs are kept out by root's file, which the run says: the user, the folder's
        // owner, by the entry that it lacks, whose processes may hold the lock's group.
        const std::string line = "the lock file " + Quoted(lock) + " of the user 0 (root), of mode 0600, keeps out " +
                                 "the runs of the user " + kelvane::files::UserNamed(kUser) + " and of the other " +
                                 "users, and is left as it is: it has 2 names, and may be another file; removed " +
                                 "while no run holds the folder, it is made anew by the next run";
        EXPECT_EQ(c.team ? AsAnotherUser(kUser, kTeam, 002, [&] { return Holds(folder); }) : Holds(folder),
                  c.team ? "" : "|log: " + line + "|alert: " + line)
            << c.name;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
        EXPECT_EQ(fetest::ReadFile(file), c.team ? "the team's notes" : "root's alone") << c.name;
    }
}

// On the system's calls: a user who may look into a folder but not write in it (outside the
// team's group, not named by the folder's ACL) is told so, with whose folder it is, its mode and
// the ways out, before any lock is there and once a teammate's run has made it, rather than told
// that no lock is there or to let in a group that the lock already lets in, and so where the
// folder lets them pass through it but not look into it; a user whose own folder's mode keeps them
// from writing in it, the chmod that lets their runs in.
TEST(OutputFolderLock, OnTheSystemsCallsAUserWhoMayNotWriteInTheFolderIsToldSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team and an outsider";
    constexpr uid_t kUser = 61000, kOutsider = 61003;
    constexpr gid_t kTeam = 61001, kOwn = 61003;
    fetest::TempDir dir;
    const std::string team = TeamFolder(dir, kTeam, 02775);
    const std::string said = "cannot lock the folder " + Quoted(team) + ": Permission denied; this user, " +
                             kelvane::files::UserNamed(kOutsider) + ", may not write in " + Quoted(team) +
                             ", a folder of the user 0 (root) and the group 61001, of mode 2775, so no run of this "
                             "user writes there: its owner (or root) lets this user in, by its group or with setfacl "
                             "-m u:61003:rwx " +
                             Quoted(team) +
                             ", or a run on copies of its inputs in a folder of this user's own writes there instead";
    auto asOutsider = [&] { return AsAnotherUser(kOutsider, kOwn, 022, [&] { return Holds(team); }); };
    EXPECT_EQ(asOutsider(), said) << "before any lock";
    EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, [&] { return Holds(team); }), "");
    EXPECT_EQ(asOutsider(), said) << "after a teammate's run";
    // One that lets the others pass through but not look into it, which they cannot open either.
    ASSERT_EQ(::chmod(team.c_str(), 02771), 0);
    std::string closed = said;
    closed.replace(closed.find("of mode 2775"), 12, "of mode 2771");
    EXPECT_EQ(asOutsider(), closed) << "a folder that the others may only pass through";
    // A group that the system names is said with its name.
    const std::string roots = dir / "roots";
    fs::create_directory(roots);
    ASSERT_EQ(::chmod(roots.c_str(), 0775), 0);
    EXPECT_EQ(AsAnotherUser(kOutsider, kOwn, 022, [&] { return Holds(roots); }),
              "cannot lock the folder " + Quoted(roots) + ": Permission denied; this user, " +
                  kelvane::files::UserNamed(kOutsider) + ", may not write in " + Quoted(roots) +
                  ", a folder of the user 0 (root) and the group 0 (root), of mode 0775, so no run of this user "
                  "writes there: its owner (or root) lets this user in, by its group or with setfacl -m u:61003:rwx " +
                  Quoted(roots) +
                  ", or a run on copies of its inputs in a folder of this user's own writes there instead");
    // A user whom the system's entries make a member of the folder's group, whose run does not hold
    // it (added while logged in), is told that a new login lets its runs in, and offered no "by its
    // group".
    if (const passwd* known = ::getpwnam("daemon"); known && known->pw_uid != 0) {
        const std::string theirs = dir / "theirs";
        fs::create_directory(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), 0, known->pw_gid), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 02775), 0);
        const std::string user = kelvane::files::UserNamed(known->pw_uid);
        const std::string group = kelvane::files::GroupNamed(known->pw_gid);
        EXPECT_EQ(AsAnotherUser(known->pw_uid, kOwn, 022, [&] { return Holds(theirs); }),
                  "cannot lock the folder " + Quoted(theirs) + ": Permission denied; this user, " + user +
                      ", may not write in " + Quoted(theirs) + ", a folder of the user 0 (root) and the group " +
                      group +
                      ", of mode 2775, so this run does not write there: the system's entries make this user a member "
                      "of the group " +
                      group +
                      ", which this run does not hold: a new login of this user gives its runs that group, which "
                      "lets them write there; otherwise, its owner (or root) lets this user in with setfacl -m u:" +
                      std::to_string(known->pw_uid) + ":rwx " + Quoted(theirs) +
                      ", or a run on copies of its inputs in a folder of this user's own writes there instead");
        EXPECT_EQ(AsAnotherUser(known->pw_uid, known->pw_gid, 022, [&] { return Holds(theirs); }), "");
    }
    // A folder of the user's own that its mode keeps them from writing in, or from passing through,
    // which a run needs as much: the chmod of what it lacks, by the owner's bits alone (0676 lets
    // the group pass through, not its owner).
    for (const auto& [mode, lacks] :
         std::vector<std::pair<mode_t, std::string>>{{0555, "w"}, {0666, "x"}, {0444, "wx"}, {0676, "x"}}) {
        const std::string octal = Octal(mode);
        const std::string own = dir / ("own" + octal);
        fs::create_directory(own);
        ASSERT_EQ(::chown(own.c_str(), kUser, kTeam), 0);
        ASSERT_EQ(::chmod(own.c_str(), mode), 0);
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, [&] { return Holds(own); }),
                  "cannot lock the folder " + Quoted(own) + ": Permission denied; this user, " +
                      kelvane::files::UserNamed(kUser) + ", may not write in " + Quoted(own) +
                      ", a folder of this user's own, of mode " + octal + ": chmod u+" + lacks + " " + Quoted(own) +
                      " lets its runs write there");
    }
    // One that lets its owner write and pass through but not list it, which a run needs as much:
    // the chmod that lets it list; once given, the run holds it.
    const std::string unlisted = dir / "own0311";
    fs::create_directory(unlisted);
    ASSERT_EQ(::chown(unlisted.c_str(), kUser, kTeam), 0);
    ASSERT_EQ(::chmod(unlisted.c_str(), 0311), 0);
    EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, [&] { return Holds(unlisted); }),
              "cannot lock the folder " + Quoted(unlisted) + ": Permission denied; this user, " +
                  kelvane::files::UserNamed(kUser) + ", may write in " + Quoted(unlisted) +
                  " and pass through it, but not list it, which a run needs as much: a folder of this user's own, of "
                  "mode 0311: chmod u+r " +
                  Quoted(unlisted) + " lets its runs in");
    ASSERT_EQ(::chmod(unlisted.c_str(), 0711), 0);
    EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, [&] { return Holds(unlisted); }), "");
}

// On the system's calls: a member of a team's folder's group whom an entry of the folder's ACL
// keeps from writing there (their own entry, or the mask that narrows it) is told that entry and
// the setfacl that lets them in, not to be let in by the group they are of already; a teammate
// whom no entry names holds the folder beside them, and once the setfacl is done, so do they.
TEST(OutputFolderLock, OnTheSystemsCallsAUserWhomAnAclEntryKeepsOutIsToldTheEntry) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team's members";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 3>> acl;
        std::string entry;  // as said
    };
    for (const Case& c : std::vector<Case>{
             {"the user's own entry",
              {{kOwner, 7, ~0u}, {fetest::kUser, 5, kUser}, {kGroup, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 5, ~0u}},
              "user:61000:r-x"},
             {"an entry that its mask narrows",
              {{kOwner, 7, ~0u}, {fetest::kUser, 7, kUser}, {kGroup, 5, ~0u}, {kMask, 5, ~0u}, {kOther, 5, ~0u}},
              "user:61000:rwx, narrowed by its mask mask::r-x,"}}) {
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, 0775);
        const std::string acl = AclOf(c.acl);
        if (::setxattr(team.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the test's folder takes no ACL: " << std::strerror(errno);
        struct stat st {};
        ASSERT_EQ(::stat(team.c_str(), &st), 0);
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, [&] { return Holds(team); }),
                  "cannot lock the folder " + Quoted(team) + ": Permission denied; this user, " +
                      kelvane::files::UserNamed(kUser) + ", may not write in " + Quoted(team) +
                      ", a folder of the user 0 (root) and the group 61001, of mode " + Octal(st.st_mode) +
                      ", whose ACL entry " + c.entry +
                      " keeps this user from writing there: its owner (or root) lets this user in with setfacl -m "
                      "u:61000:rwx " +
                      Quoted(team) +
                      ", or a run on copies of its inputs in a folder of this user's own writes there instead")
            << c.name;
        if (c.entry.find("mask") == std::string::npos) {
            EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return Holds(team); }), "") << c.name;
        }
        // setfacl -m u:61000:rwx, which makes the mask again of the group class's entries.
        std::vector<std::array<uint32_t, 3>> given = c.acl;
        for (auto& e : given)
            if (e[0] == fetest::kUser || e[0] == kMask) e[1] = 7;
        const std::string mended = AclOf(given);
        ASSERT_EQ(::setxattr(team.c_str(), "system.posix_acl_access", mended.data(), mended.size(), 0), 0);
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, [&] { return Holds(team); }), "") << c.name;
    }
}

// On the system's calls and the kernel's ACLs: each way out that a user kept out of another user's
// folder is told, followed as written, lets that user in, and lets nobody else write there who
// could not before, but those whom it names. Where the owner masked the team's writing off (its
// group and a named writer keep their entries), setfacl -m would raise the mask for them too: the
// entries that the mask cuts, narrowed to what it lets through, are said first, then that one with
// whom it lets in, as the owner's choice; the mask is named beside the user's own entry where both
// keep the user out. Beside it, the cases that keep their verdict: a mask that lets the writing
// through, a user outside the team's group, the group's writing off by the mode alone, in a folder
// of the sticky bit too.
TEST(OutputFolderLock, OnTheSystemsCallsEachWayOutFollowedLetsTheUserInAndNobodyElseUnsaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team's members";
    constexpr uid_t kUser = 61000, kMate = 61002, kOutsider = 61003, kWriter = 61004;
    constexpr gid_t kTeam = 61001, kOwn = 61003, kWriters = 61004;
    using Acl = std::vector<std::array<uint32_t, 3>>;
    const Acl masked{{kOwner, 7, ~0u}, {fetest::kUser, 5, kUser}, {fetest::kUser, 7, kWriter},
                     {kGroup, 7, ~0u}, {kMask, 5, ~0u},           {kOther, 5, ~0u}};
    const Acl maskedNoEntry{
        {kOwner, 7, ~0u}, {fetest::kUser, 7, kWriter}, {kGroup, 7, ~0u}, {kMask, 5, ~0u}, {kOther, 5, ~0u}};
    const Acl entryAlone{
        {kOwner, 7, ~0u}, {fetest::kUser, 5, kUser}, {kGroup, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 5, ~0u}};
    const Acl maskedOwnEntry{{kOwner, 7, ~0u}, {fetest::kUser, 7, kUser}, {fetest::kUser, 7, kWriter},
                             {kGroup, 7, ~0u}, {kMask, 5, ~0u},           {kOther, 5, ~0u}};
    const std::string narrowed =
        "with setfacl -m u:61000:rwx,u:61004:rx,g::rx {}, which gives nobody else more, or, as "
        "its owner chooses, with setfacl -m u:61000:rwx {}, which raises its mask to rwx and "
        "so lets the user 61004 and the group 61001 write there too";
    struct Case {
        const char* name;
        mode_t mode;
        Acl acl;                               // none: empty
        gid_t group;                           // of the user's run: the team's, or its own
        std::string said;                      // after the folder's mode, "{}" the folder
        std::vector<std::vector<uid_t>> gain;  // for each way said in turn: who may write there after it alone
    };
    for (const Case& c : std::vector<Case>{
             {"the team's writing masked off, and the user's own entry",
              02775,
              masked,
              kTeam,
              ", whose ACL entry user:61000:r-x, as its mask mask::r-x does, keeps this user from writing there: its "
              "owner (or root) lets this user in " +
                  narrowed,
              {{}, {kMate, kWriter}}},
             // The user's own entry gives the writing that the mask takes: it is not one of the
             // entries to narrow, or the way would take it back.
             {"the team's writing masked off, and the user's own entry that gives it",
              02775,
              maskedOwnEntry,
              kTeam,
              ", whose ACL entry user:61000:rwx, narrowed by its mask mask::r-x, keeps this user from writing there: "
              "its owner (or root) lets this user in " +
                  narrowed,
              {{}, {kMate, kWriter}}},
             {"the team's writing masked off, the user named by no entry",
              02775,
              maskedNoEntry,
              kTeam,
              ", so no run of this user writes there: its owner (or root) lets this user in " + narrowed,
              {{}, {kMate, kWriter}}},
             {"a mask that lets the writing through, and the user's own entry",
              02775,
              entryAlone,
              kTeam,
              ", whose ACL entry user:61000:r-x keeps this user from writing there: its owner (or root) lets this user "
              "in with setfacl -m u:61000:rwx {}",
              {{}}},
             {"a user outside the team's group",
              02775,
              {},
              kOwn,
              ", so no run of this user writes there: its owner (or root) lets this user in, by its group or with "
              "setfacl -m u:61000:rwx {}",
              {{}, {}}},
             {"the group's writing off by the mode alone",
              02755,
              {},
              kTeam,
              ", so no run of this user writes there: its owner (or root) lets this user in with setfacl -m "
              "u:61000:rwx {}",
              {{}}},
             {"the same in a folder of the sticky bit",
              03755,
              {},
              kTeam,
              ", so no run of this user writes there: its owner (or root) lets this user in with setfacl -m "
              "u:61000:rwx {}",
              {{}}}}) {
        // The folder as the case has it, made anew for each way followed.
        fetest::TempDir dir;
        auto made = [&](const std::string& name) {
            const std::string folder = dir / name;
            fs::create_directory(folder);
            EXPECT_EQ(::chown(folder.c_str(), 0, kTeam), 0);
            EXPECT_EQ(::chmod(folder.c_str(), c.mode), 0);
            const std::string acl = AclOf(c.acl);
            return c.acl.empty() ||
                           ::setxattr(folder.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0
                       ? folder
                       : std::string();
        };
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string team = made("team");
        if (team.empty()) GTEST_SKIP() << "the test's folder takes no ACL: " << std::strerror(errno);
        struct stat st {};
        ASSERT_EQ(::stat(team.c_str(), &st), 0);
        std::string said = c.said;
        for (size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, Quoted(team));
        const std::string refusal = AsAnotherUser(kUser, c.group, 022, [&] { return Holds(team); });
        EXPECT_EQ(refusal, "cannot lock the folder " + Quoted(team) + ": Permission denied; this user, " +
                               kelvane::files::UserNamed(kUser) + ", may not write in " + Quoted(team) +
                               ", a folder of the user 0 (root) and the group 61001, of mode " + Octal(st.st_mode) +
                               said +
                               ", or a run on copies of its inputs in a folder of this user's own writes there "
                               "instead")
            << c.name;
        const std::vector<std::string> ways = WaysIn(refusal, team);
        ASSERT_EQ(ways.size(), c.gain.size()) << c.name << ": " << refusal;
        for (size_t i = 0; i < ways.size(); ++i) {
            const std::string folder = made("way" + std::to_string(i));
            const std::string name = std::string(c.name) + ": " + ways[i];
            // Who besides the user may write there, as the system decides it.
            auto writers = [&] {
                std::vector<uid_t> may;
                for (const auto& [uid, gid] :
                     std::vector<std::pair<uid_t, gid_t>>{{kMate, kTeam}, {kOutsider, kOwn}, {kWriter, kWriters}}) {
                    if (AsAnotherUser(uid, gid, 022, [&] {
                            return ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0 ? "yes" : "no";
                        }) == "yes")
                        may.push_back(uid);
                }
                return may;
            };
            const std::vector<uid_t> before = writers();
            ASSERT_EQ(Follow(ways[i], folder, c.group), "") << name;
            const gid_t group = ways[i] == "by its group" ? kTeam : c.group;
            EXPECT_EQ(AsAnotherUser(kUser, group, 022, [&] { return Holds(folder); }), "") << name;
            std::vector<uid_t> gained;
            for (uid_t uid : writers())
                if (std::find(before.begin(), before.end(), uid) == before.end()) gained.push_back(uid);
            EXPECT_EQ(gained, c.gain[i]) << name;
        }
    }
}

// A lock file that chattr(1) made immutable or append-only, which no run can open for writing,
// is said with that attribute and the way out, as far as the attributes can be read; an
// append-only one with that it keeps out only the runs of those who may write it.
TEST(OutputFolderLock, ALockFileThatNoRunCanOpenForWritingIsSaidWithItsAttribute) {
    const std::string folder = "cannot lock the folder \"/out\": Operation not permitted; its lock file ";
    const std::string lock = "\"/out/.pivralink-lock\"";
    struct Case {
        const char* name;
        int flags;
        int flagsError;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {"immutable", FS_IMMUTABLE_FL, 0,
              folder + lock + " is immutable (chattr +i), which no run can open for writing: root lets the runs in " +
                  "with chattr -i " + lock},
             {"append-only", FS_APPEND_FL, 0,
              folder + lock + " is append-only (chattr +a), which no run can open for writing: it keeps out the runs " +
                  "of the users who may write it, this user's among them, while those of the users who may only " +
                  "read it open it for reading and go on; root lets this user's runs in with chattr -a " + lock},
             {"immutable and append-only", FS_IMMUTABLE_FL | FS_APPEND_FL, 0,
              folder + lock + " is immutable and append-only (chattr +ia), which no run can open for writing: root " +
                  "lets the runs in with chattr -ia " + lock},
             {"of attributes that cannot be read", FS_IMMUTABLE_FL, ENOTTY,
              folder + lock +
                  " cannot be opened for writing, and its attributes cannot be read (Inappropriate ioctl for "
                  "device): lsattr " +
                  lock + " shows whether it is immutable or append-only"}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/.pivralink-lock", "", 0600);
        m.Chattr("/out/.pivralink-lock", c.flags);
        m.flagsError = c.flagsError;
        UsingFileSystem use(m);
        EXPECT_EQ(Holds("/out"), c.said) << c.name;
    }
}

// On the system's calls, where the file system keeps the attribute and the test may set it.
TEST(OutputFolderLock, OnTheSystemsCallsAnImmutableLockFileIsSaidAsOne) {
    fetest::TempDir dir;
    const std::string folder = dir / "out", lock = folder + "/.pivralink-lock";
    fs::create_directory(folder);
    ASSERT_EQ(Holds(folder), "");
    const InodeFlags immutable(lock, FS_IMMUTABLE_FL);
    if (immutable.error)
        GTEST_SKIP() << "the lock file cannot be made immutable here: " << std::strerror(immutable.error);
    EXPECT_EQ(Holds(folder), "cannot lock the folder " + Quoted(folder) + ": Operation not permitted; its lock file " +
                                 Quoted(lock) +
                                 " is immutable (chattr +i), which no run can open for writing: root lets the runs " +
                                 "in with chattr -i " + Quoted(lock));
}

// On the system's calls, as a team: the lock of a teammate's run made immutable keeps every run out;
// made append-only, it keeps out only the runs of those who may write it (its owner's), while a
// teammate who may only read it holds the folder, as its message says.
TEST(OutputFolderLock, OnTheSystemsCallsAnAppendOnlyLockKeepsOutOnlyThoseWhoMayWriteIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team and set a file's attributes";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    fetest::TempDir dir;
    const std::string team = TeamFolder(dir, kTeam, 02770), lock = team + "/.pivralink-lock";
    auto as = [&](uid_t user) { return AsAnotherUser(user, kTeam, 022, [&] { return Holds(team); }); };
    ASSERT_EQ(as(kUser), "");  // the lock of kUser's, which kMate may read
    const std::string refused =
        "cannot lock the folder " + Quoted(team) + ": Operation not permitted; its lock file " + Quoted(lock) + " is ";
    struct Case {
        const char* name;
        int flags;
        std::string said;  // to the runs of the lock's owner, and of the teammate where they do not hold it
        bool mateHolds;
    };
    for (const Case& c : std::vector<Case>{
             {"immutable", FS_IMMUTABLE_FL,
              refused + "immutable (chattr +i), which no run can open for writing: root lets the runs in with " +
                  "chattr -i " + Quoted(lock),
              false},
             {"append-only", FS_APPEND_FL,
              refused + "append-only (chattr +a), which no run can open for writing: it keeps out the runs of the " +
                  "users who may write it, this user's among them, while those of the users who may only read it " +
                  "open it for reading and go on; root lets this user's runs in with chattr -a " + Quoted(lock),
              true}}) {
        const InodeFlags set(lock, c.flags);
        if (set.error)
            GTEST_SKIP() << "the lock file cannot be made " << c.name << " here: " << std::strerror(set.error);
        EXPECT_EQ(as(kUser), c.said) << c.name;
        EXPECT_EQ(as(kMate), c.mateHolds ? "" : c.said) << c.name;
    }
}

// A lock file of the user's own that has another name, as a backup tool's hard-link snapshot
// (cp -al) keeps one for days, is not the layer's own beyond doubt, and keeps its mode: where the
// folder narrows (0777 to 0755) it still lets in those who may no longer write there, who may
// open it and hold the folder, and the run says so, with why and the way out. The same lock of
// one name is narrowed, unsaid, and one of two names that lets in no one more is not said.
TEST(OutputFolderLock, ALockOfTwoNamesThatLetsInThoseWhoMayNotWriteIsSaid) {
    struct Case {
        const char* name;
        bool snapshot;  // the lock linked into a snapshot's folder
        mode_t folder;  // after the first run
        mode_t mode;    // that the lock has after the next run
        bool said;
    };
    for (const Case& c :
         std::vector<Case>{{"a snapshot's second name, the folder narrowed", true, 0755, 0644, true},
                           {"one name, the folder narrowed", false, 0755, 0600, false},
                           {"a snapshot's second name, the folder as it was", true, 0777, 0644, false}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.Chmod("/out", 0777);
        m.MakeFolder("/snapshot");
        std::string said;
        {
            UsingFileSystem use(m);
            said = Holds("/out");
        }
        ASSERT_EQ(said, "") << c.name;
        ASSERT_EQ(Octal(m.StatOf("/out/.pivralink-lock").st_mode), "0644") << c.name;
        if (c.snapshot) m.LinkAt(AT_FDCWD, "/out/.pivralink-lock", AT_FDCWD, "/snapshot/.pivralink-lock");
        m.Chmod("/out", c.folder);
        {
            UsingFileSystem use(m);
            said = Holds("/out");
        }
        const struct stat st = m.StatOf("/out/.pivralink-lock");
        const std::string line = "the lock file \"/out/.pivralink-lock\" of the user " +
                                 kelvane::files::UserNamed(::geteuid()) +
                                 ", of mode 0644, lets in the runs of the "
                                 "group " +
                                 kelvane::files::GroupNamed(st.st_gid) +
                                 " and of the other users, who may not write in the folder, and is left as it is: it "
                                 "has 2 names, and may be another file; removed while no run holds the folder, it is "
                                 "made anew by the next run";
        EXPECT_EQ(said, c.said ? "|log: " + line + "|alert: " + line : "") << c.name;
        EXPECT_EQ(Octal(st.st_mode), Octal(c.mode)) << c.name;
        if (c.snapshot) {
            EXPECT_EQ(st.st_ino, m.StatOf("/snapshot/.pivralink-lock").st_ino) << c.name;
        }
    }
}

// On exFAT through FUSE mounted for another user (uid=, with umask=000 or 022), every file shows
// that user and the mount's one mode, root's new lock too: a lock that the run's own earlier run
// made is not said as another user's that lets in those who may not write, for chmod does nothing
// there and the lock made anew has that mode again. On a FUSE mount that keeps owners (sshfs) the
// same lock of another user's is still said.
TEST(OutputFolderLock, ALockWhereNoOwnersAreKeptIsNotSaidAsAnotherUsers) {
    struct Case {
        const char* name;
        fetest::FileSystemKind kind;
        mode_t lock;  // of the lock that another user's run left, or of the mount's (0: none left)
        bool said;
    };
    fetest::FileSystemKind exfat = fetest::KindNamed("exfat_fuse");
    fetest::FileSystemKind exfat022 = exfat;
    exfat022.fixedMode = 0755;
    for (const Case& c : std::vector<Case>{{"exFAT, umask=000", exfat, 0777, false},
                                           {"exFAT, umask=022", exfat022, 0755, false},
                                           {"sshfs, another user's 0755 lock", fetest::KindNamed("sshfs"), 0755, true}}) {
        ModelFileSystem m(c.kind);
        m.owner = ::geteuid() + 1;
        m.MakeFolder("/out");
        if (!c.kind.fixedMode) m.MakeFile("/out/.pivralink-lock", "", c.lock);
        std::string first, second;
        {
            UsingFileSystem use(m);
            first = Holds("/out");
            second = Holds("/out");
        }
        // Where owners are kept, root's run refuses the staging folder shown as another user's, as
        // before; the lock is made either way.
        if (!c.said) {
            EXPECT_EQ(first, "") << c.name;
        }
        EXPECT_EQ(second.find("lets in the runs of the group") != std::string::npos, c.said) << c.name << ": " << second;
        if (!c.said) {
            EXPECT_EQ(second, "") << c.name;
        }
        EXPECT_EQ(Octal(m.StatOf("/out/.pivralink-lock").st_mode), Octal(c.lock)) << c.name;
    }
}

// A user who may make nothing in the folder cannot learn whether its FUSE file system keeps
// owners: another user's lock there that lets in those who may not write is not said, as on exFAT
// mounted for another user with umask=022 (ntfs-3g without `permissions` alike), where every file
// shows that user and 0755, a lock made anew too, so that its removal would change nothing. On
// ext4, which keeps them, it is said as before. Either way the run is refused as the folder's.
TEST(OutputFolderLock, ALockIsNotSaidWhereThisUserCannotLearnWhetherOwnersAreKept) {
    // Nothing made in a folder: the mount's mode keeps this user out.
    struct MakesNothing final : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            if (flags & O_CREAT) return errno = EACCES, -1;
            return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        }
        int MkdirAt(int, const char*, mode_t) override { return errno = EACCES, -1; }
        int AccessAt(int dir, const char* name, int mode) override {
            if (mode & W_OK) return errno = EACCES, -1;
            return ForwardingFileSystem::AccessAt(dir, name, mode);
        }
    };
    fetest::FileSystemKind exfat = fetest::KindNamed("exfat_fuse");
    exfat.fixedMode = 0755;
    for (const auto& [kind, said] : std::vector<std::pair<fetest::FileSystemKind, bool>>{
             {exfat, false}, {fetest::KindNamed("ntfs_3g"), false}, {fetest::KindNamed("ext4"), true}}) {
        ModelFileSystem m(kind);
        m.owner = ::geteuid() + 1;
        m.MakeFolder("/out");
        m.MakeFile("/out/.pivralink-lock", "", 0755);
        MakesNothing refusing(m);
        UsingFileSystem use(refusing);
        const std::string held = Holds("/out");
        EXPECT_TRUE(held.starts_with("cannot make the folder \"/out/.pivralink-pending\": Permission denied; this "
                                     "user, " +
                                     kelvane::files::UserNamed(::geteuid()) + ", may not write in \"/out\""))
            << kind.name << ": " << held;
        EXPECT_EQ(held.find("lets in the runs of the group") != std::string::npos, said) << kind.name << ": " << held;
    }
}

// A user who may write in another user's folder and pass through it, but not list it (of mode
// 0733), is told the owner's way to let them list it: setfacl where the file system keeps ACLs
// (ext4), and not where it refuses it (ntfs-3g with `permissions`, sshfs), where the group's
// reading is said, as what it gives the group. A user whom a new login would let list it is told
// that first.
TEST(OutputFolderLock, AUserWhoMayNotListAnotherUsersFolderIsToldSetfaclOnlyWhereAclsAreKept) {
    // The folder "/out" opened to be read, and looked at for reading, refused.
    struct NotLetList final : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            if (std::string_view(name) == "/out" && !(flags & O_PATH)) return errno = EACCES, -1;
            return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        }
        int AccessAt(int dir, const char* name, int mode) override {
            if (std::string_view(name) == "/out" && (mode & R_OK)) return errno = EACCES, -1;
            return ForwardingFileSystem::AccessAt(dir, name, mode);
        }
    };
    const uid_t other = ::geteuid() + 1;
    for (const auto& [kind, setfacl] : std::vector<std::pair<std::string, bool>>{
             {"ext4", true}, {"ntfs_3g_with_permissions", false}, {"sshfs", false}}) {
        ModelFileSystem m(fetest::KindNamed(kind));
        m.MakeFolder("/out");
        m.Chown("/out", other);
        m.Chmod("/out", 0733);
        const struct stat out = m.StatOf("/out");
        NotLetList refusing(m);
        UsingFileSystem use(refusing);
        EXPECT_EQ(Holds("/out"), "cannot lock the folder \"/out\": Permission denied; this user, " +
                                     kelvane::files::UserNamed(::geteuid()) +
                                     ", may write in \"/out\" and pass through it, but not list it, which a run "
                                     "needs as much: a folder of the user " +
                                     kelvane::files::UserNamed(other) + " and the group " +
                                     kelvane::files::GroupNamed(out.st_gid) +
                                     ", of mode 0733: its owner (or root) lets this user list it" +
                                     (setfacl ? " with setfacl -m u:" + std::to_string(::geteuid()) + ":rwx \"/out\""
                                              : " with chmod g+r \"/out\", which lets the group " +
                                                    kelvane::files::GroupNamed(out.st_gid) + " list it too"))
            << kind;
    }
    // A folder whose group lists it (0773), of which the system's entries make this user a member
    // and its run does not hold: a new login lets its runs list it, said first, then the owner's
    // setfacl where ACLs are kept; where they are not, the login alone.
    for (const auto& [kind, setfacl] : std::vector<std::pair<std::string, bool>>{{"ext4", true}, {"sshfs", false}}) {
        ModelFileSystem m(fetest::KindNamed(kind));
        m.MakeFolder("/out");
        m.Chown("/out", other);
        m.Chmod("/out", 0773);
        const struct stat out = m.StatOf("/out");
        m.groupsNotOf = {out.st_gid};
        m.groupsOfUsers[::geteuid()] = {out.st_gid};
        NotLetList refusing(m);
        UsingFileSystem use(refusing);
        const std::string group = kelvane::files::GroupNamed(out.st_gid);
        EXPECT_EQ(Holds("/out"), "cannot lock the folder \"/out\": Permission denied; this user, " +
                                     kelvane::files::UserNamed(::geteuid()) +
                                     ", may write in \"/out\" and pass through it, but not list it, which a run "
                                     "needs as much: a folder of the user " +
                                     kelvane::files::UserNamed(other) + " and the group " + group +
                                     ", of mode 0773: the system's entries make this user a member of the group " +
                                     group +
                                     ", which this run does not hold: a new login of this user gives its runs that "
                                     "group, which lets them list it" +
                                     (setfacl ? "; otherwise, its owner (or root) lets this user list it with "
                                                "setfacl -m u:" +
                                                    std::to_string(::geteuid()) + ":rwx \"/out\""
                                              : ""))
            << kind;
    }
}

// A user who may not write in a folder on exFAT mounted for another user (uid=, umask=022) is told
// the mount's options, for there a chmod does nothing and setfacl is refused; on ext4, and on a
// FUSE mount that keeps owners (sshfs, ntfs-3g with `permissions`), the owner's ways out are said,
// each one that works on the folder's rights as they stand: setfacl only where the file system
// keeps ACLs; where it keeps none, to a user of the folder's group, which its mode keeps from
// writing, the group's writing, said as what it gives that group, to a user outside it, its group
// where that may write there, else a group of the user's given with its writing. A run that may
// make nothing there learns what it can of what it sees: a folder above of another owner or group
// on the same file system tells that owners are kept, not one on another (the folder the disk is
// mounted at); where every file shows one user, both kinds of way out are said, each with what it
// needs. Where the folder's rights let this user in, something else refused: no change of
// them is said. A user whom the system's entries make a member of the folder's group, which its
// run does not hold, is told that a new login lets its runs in: alone where no ACLs are kept (no
// way of the owner's is left), before the owner's setfacl where they are.
TEST(OutputFolderLock, AUserWhoMayNotWriteWhereNoOwnersAreKeptIsToldTheMountsOptions) {
    // Every write in a folder refused, as the mount's mode keeps this user out; where `nothing`,
    // the making of a folder too, which a run that may not write there cannot do either. Where
    // `mountedAt`, the folder above is root's, on another file system.
    class NotLetWrite final : public ForwardingFileSystem {
    public:
        NotLetWrite(FileSystem& next, bool nothing, bool mountedAt)
            : ForwardingFileSystem(next), nothing_(nothing), mountedAt_(mountedAt) {}
        int StatAt(int dir, const char* name, struct stat& st, int flags) override {
            const int done = ForwardingFileSystem::StatAt(dir, name, st, flags);
            if (done == 0 && mountedAt_ && std::string_view(name) == "..") {
                st.st_dev += 1;
                st.st_uid = 0;
                st.st_gid = 0;
            }
            return done;
        }
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            if (flags & O_CREAT) {
                errno = EACCES;
                return -1;
            }
            return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        }
        int MkdirAt(int dir, const char* name, mode_t mode) override {
            if (nothing_) {
                errno = EACCES;
                return -1;
            }
            return ForwardingFileSystem::MkdirAt(dir, name, mode);
        }
        int AccessAt(int dir, const char* name, int mode) override {
            if (mode & W_OK) {
                errno = EACCES;
                return -1;
            }
            return ForwardingFileSystem::AccessAt(dir, name, mode);
        }

    private:
        bool nothing_, mountedAt_;
    };
    fetest::FileSystemKind exfat = fetest::KindNamed("exfat_fuse");
    exfat.fixedMode = 0755;
    const uid_t other = ::geteuid() + 1;
    const std::string me = kelvane::files::UserNamed(::geteuid());
    const std::string head = "cannot lock the folder \"/out\": Permission denied; this user, " + me +
                             ", may not write in \"/out\", a folder ";
    const std::string instead =
        ", or a run on copies of its inputs in a folder of this user's own writes there instead";
    const std::string remount =
        "mounted again with options that let this user write (uid=, gid=, umask=), it lets this user in";
    const std::string setfacl = " with setfacl -m u:" + std::to_string(::geteuid()) + ":rwx \"/out\"";
    const std::string groups = " with chmod g+w \"/out\", which lets the group {group} write there too";
    struct Case {
        const char* name;
        fetest::FileSystemKind kind;
        bool alone;              // only the folder is another user's, not every file
        bool nothing;            // this user may make nothing there
        std::string said;        // after the folder's owner, group and mode ("{of}", its group "{group}")
        mode_t mode = 0;         // given to the folder (0: as made, 0755)
        bool outside = false;    // this user is not of the folder's group
        bool mountedAt = false;  // the disk is mounted at the folder
        gid_t group = 0;         // the folder's group, where another than the folder's above
        bool listed = false;     // the system's entries make this user a member of the folder's group
    };
    const std::string login =
        "{of}, so this run does not write there: the system's entries make this user a member of the group {group}, "
        "which this run does not hold: a new login of this user gives its runs that group, which lets them write "
        "there";
    const std::string unknown =
        "{of}, so no run of this user writes there: where its FUSE file system (fuseblk), whose owners no run of "
        "this user can learn without writing there, keeps owners and modes, its owner (or root) lets this user in" +
        groups + "; where it shows every file as the user it was mounted for, as exFAT and FAT do, " + remount +
        instead;
    for (const Case& c : std::vector<Case>{
             {"exFAT", exfat, false, false,
              "of mode 0755 on a file system that shows every file as the user " + kelvane::files::UserNamed(other) +
                  " and the group " + kelvane::files::GroupNamed(::getegid()) +
                  " and keeps no owners or modes of its own: " + remount + instead},
             {"sshfs, which keeps no ACLs", fetest::KindNamed("sshfs"), false, false,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in" + groups + instead},
             {"sshfs, a folder whose group may write there, of a user outside it", fetest::KindNamed("sshfs"), false,
              false,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in, by its group" +
                  instead,
              0775, true},
             {"sshfs, a folder whose group may write there, of a user whom the system's entries make a member of it "
              "and whose run does not hold it",
              fetest::KindNamed("sshfs"), false, false, login + instead, 0775, true, false, 61001, true},
             {"ext4, the same", fetest::KindNamed("ext4"), false, false,
              login + "; otherwise, its owner (or root) lets this user in" + setfacl + instead, 0775, true, false,
              61001, true},
             {"sshfs, a folder whose group may not write there, of a user outside it", fetest::KindNamed("sshfs"),
              false, false,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in with chgrp to a group "
              "of this user's and chmod g+w \"/out\", which lets that group write there too" +
                  instead,
              0, true},
             // What the group lacks is reckoned of its own bits, not the others': it lacks all.
             {"sshfs, a folder whose group may do nothing there, of a user of it", fetest::KindNamed("sshfs"), false,
              false,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in with chmod g+rwx "
              "\"/out\", which lets the group {group} write there too" +
                  instead,
              0705},
             {"ext4", fetest::KindNamed("ext4"), false, false,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in" + setfacl + instead},
             // A refusal that the folder's rights do not explain has no way out of them.
             {"ext4, a folder whose mode lets this user in", fetest::KindNamed("ext4"), false, false,
              "{of}, whose mode and ACL let this user in: what keeps them out is not its rights" + instead, 0777},
             {"ntfs-3g with permissions, beside a folder of this user's, where this user may make nothing",
              fetest::KindNamed("ntfs_3g_with_permissions"), true, true,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in" + groups + instead},
             {"exFAT, where this user may make nothing", exfat, false, true, unknown},
             {"exFAT mounted at the folder, below root's folder, where this user may make nothing", exfat, false, true,
              unknown, 0, false, true},
             {"ntfs-3g with permissions, of a group of its own, where this user may make nothing",
              fetest::KindNamed("ntfs_3g_with_permissions"), false, true,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in" + groups + instead, 0,
              false, false, ::getegid() + 1}}) {
        ModelFileSystem m(c.kind);
        m.MakeFolder("/out");
        if (c.mode) m.Chmod("/out", c.mode);
        if (c.alone) m.Chown("/out", other);
        else m.owner = other;
        if (c.group) m.Chgrp("/out", c.group);
        const struct stat out = m.StatOf("/out");
        if (c.outside) m.groupsNotOf = {out.st_gid};
        if (c.listed) m.groupsOfUsers[::geteuid()] = {out.st_gid};
        std::string said = head + c.said;
        if (const size_t at = said.find("{of}"); at != std::string::npos)
            said.replace(at, 4,
                         "of the user " + kelvane::files::UserNamed(other) + " and the group " +
                             kelvane::files::GroupNamed(out.st_gid) + ", of mode " + Octal(out.st_mode));
        if (const size_t at = said.find("{group}"); at != std::string::npos)
            said.replace(at, 7, kelvane::files::GroupNamed(out.st_gid));
        NotLetWrite refusing(m, c.nothing, c.mountedAt);
        UsingFileSystem use(refusing);
        EXPECT_EQ(Holds("/out"), said) << c.name;
        EXPECT_EQ(m.Names("/out"), std::vector<std::string>{}) << c.name;
    }
}

// A lock file of another user's in the user's own folder, which only the user may write in. Where
// the file system keeps no ACLs it is left as it is: the others' reading that the user reaches it
// by lets in every other user too, and a lock that is said for what it lets in names them beside
// its group; one that lets in no more than the user needs is not said, and one that keeps the user
// out is said as it was. Where ACLs are kept, the lock of another names the folder's owner by an
// entry, whatever its classes give, and this one names nobody: the owner's run replaces it with
// one of its own (a former owner's after a chown), whoever runs the test; root, whom no entry
// need name, leaves it as it is.
TEST(OutputFolderLock, AnotherUsersLockThatLetsInTheOthersNamesThem) {
    constexpr uid_t kOther = 61006;
    constexpr gid_t kOthersGroup = 1006;
    class OfAnother final : public ForwardingFileSystem {
    public:
        using ForwardingFileSystem::ForwardingFileSystem;
        // The inode number of the file shown as kOther's.
        ino_t lock = 0;
        int Stat(int fd, struct stat& st) override { return Shown(ForwardingFileSystem::Stat(fd, st), st); }
        int StatAt(int dir, const char* name, struct stat& st, int flags) override {
            return Shown(ForwardingFileSystem::StatAt(dir, name, st, flags), st);
        }

    private:
        int Shown(int r, struct stat& st) const {
            if (r == 0 && st.st_ino == lock) st.st_uid = kOther;
            return r;
        }
    };
    constexpr uid_t kUser = 61010;
    struct Case {
        const char* kind;
        uid_t user;
        mode_t mode;
        const char* does;  // what it is said to do (none: it is not said)
        bool replaced = false;
    };
    const std::string group = kelvane::files::GroupNamed(kOthersGroup);
    const std::string letsIn = "lets in the runs of the group " + group +
                               " and of the other users, who may not write in the folder";
    const char* keepsOut = "keeps out the runs of the other users";
    for (const Case& c : std::vector<Case>{{"nfs", kUser, 0644, letsIn.c_str()},
                                           {"nfs", kUser, 0640, keepsOut},
                                           {"nfs", kUser, 0604, nullptr},
                                           {"ext4", 0, 0644, letsIn.c_str()},
                                           {"ext4", 0, 0640, keepsOut},
                                           {"ext4", 0, 0604, nullptr},
                                           {"ext4", kUser, 0644, nullptr, true},
                                           {"ext4", kUser, 0640, nullptr, true},
                                           {"ext4", kUser, 0604, nullptr, true}}) {
        const std::string name = std::string(c.kind) + (c.user ? ", a user's" : ", root's") + " run, " + Octal(c.mode);
        ModelFileSystem m(fetest::KindNamed(c.kind));
        m.user = m.owner = c.user;
        m.MakeFolder("/out");
        m.Chmod("/out", 0755);
        m.MakeFile("/out/.pivralink-lock", "", c.mode, kOthersGroup);
        OfAnother other(m);
        other.lock = m.StatOf("/out/.pivralink-lock").st_ino;
        std::string said;
        {
            UsingFileSystem use(other);
            said = Holds("/out");
        }
        if (c.does) {
            const std::string line = "the lock file \"/out/.pivralink-lock\" of the user " +
                                     kelvane::files::UserNamed(kOther) + ", of mode " + Octal(c.mode) + ", " +
                                     c.does + ", and is left as it is: ";
            EXPECT_EQ(said.substr(0, said.find(": it ") + 2), "|log: " + line) << name;
        } else {
            EXPECT_EQ(said, "") << name;
        }
        const struct stat lock = m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(lock.st_ino != other.lock, c.replaced) << name;
        EXPECT_EQ(Octal(lock.st_mode), Octal(c.replaced ? 0600 : c.mode)) << name;
    }
}

// On the system's calls: a lock file that keeps out a user who may write in the folder, but the
// folder's owner, whose run puts a lock of its own in place of another user's of one name (but
// root's, which root's next run gives it), says a way
// out that lets that user in and is not done already: its removal while no run holds the folder,
// by this user where the folder lets them remove it (else by whom it lets: of the lock's owner and
// the folder's, those who may write there, as its mode and ACL say, and root once), and its owner's
// next run where that gives it rights that let this user in (root's, which gives it to the folder's
// owner, whom an entry of its ACL may keep out until then), or why no run does (its other name).
// Never the group's reading of a group that the user is not of, nor of one that has it; where it
// raises the lock's mask, with the named reader that it lets in too. Each way out, taken, lets the
// user in.
TEST(OutputFolderLock, OnTheSystemsCallsALockThatKeepsOutAWriterSaysAWayOutThatLetsThemIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as the users of a folder";
    constexpr uid_t kUser = 61000, kOther = 61003, kOldMate = 61002, kNewMate = 61008;
    constexpr gid_t kUsers = 61000, kOldTeam = 61007, kTeam = 61001;
    using Acl = std::vector<std::array<uint32_t, 3>>;
    enum Kind {
        kRootsLock,
        kRootsLockNamingTheOwner,
        kRootsLockOfUsersNamingTheOwner,
        kOthersLock,
        kOthersLockSticky,
        kOthersLockOfTwoNames,
        kAfterChgrp,
        kAfterChgrpSticky,
        kMateNamedNone,
        kMateGroupEntryNone,
        kMateGroupReaderCut,
        kRootsLockSticky,
        kOthersLockOwnerNoWriting,
        kOthersLockFolderAclKeepsOut
    };
    struct Case {
        const char* name;
        Kind kind;
    };
    for (const Case& c : std::vector<Case>{
             {"a 0600 lock of root's in a user's own folder, which root's run gives the user", kRootsLock},
             {"the same whose ACL entry keeps out the folder's owner, which root's run gives it too",
              kRootsLockNamingTheOwner},
             // Its group reads it, whose bits are its mask, and the others do not: only root's run,
             // which gives it to the folder's owner, lets that owner in.
             {"a 0640 lock of root's and the group 100 whose ACL entry keeps out the folder's owner",
              kRootsLockOfUsersNamingTheOwner},
             {"a 0600 lock of another user's in a user's own folder", kOthersLock},
             {"the same in a user's own folder of the sticky bit, which its owner may remove", kOthersLockSticky},
             {"a 0600 lock of another user's of two names in a user's own folder", kOthersLockOfTwoNames},
             {"a teammate's 0640 lock of the old group after a chgrp of the team's folder", kAfterChgrp},
             {"the same in a folder of the sticky bit", kAfterChgrpSticky},
             {"a teammate's 0640 lock whose ACL entry keeps out a member, whom chmod g+r would not let in",
              kMateNamedNone},
             {"a teammate's 0600 lock whose group entry gives nothing, which chmod g+r would leave so",
              kMateGroupEntryNone},
             {"a teammate's 0600 lock whose mask takes the reading of its group and a named reader, which chmod "
              "g+r gives both",
              kMateGroupReaderCut},
             {"a 0600 lock of root's in a team's folder of the sticky bit, which root alone may remove",
              kRootsLockSticky},
             {"a 0600 lock of another user's in a team's folder of the sticky bit whose owner took its own writing",
              kOthersLockOwnerNoWriting},
             {"the same in a folder of root's that everyone may write in, whose ACL entry keeps that user from it",
              kOthersLockFolderAclKeepsOut}}) {
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const bool named = c.kind == kMateNamedNone || c.kind == kMateGroupEntryNone || c.kind == kMateGroupReaderCut;
        // A lock made by hand in a folder of the team's, whose members the rest of its rights keep from
        // removing it.
        const bool kept =
            c.kind == kRootsLockSticky || c.kind == kOthersLockOwnerNoWriting || c.kind == kOthersLockFolderAclKeepsOut;
        const bool team = c.kind == kAfterChgrp || c.kind == kAfterChgrpSticky || named || kept;
        const mode_t teams = c.kind == kAfterChgrpSticky ? 03770 : 02770;
        const uid_t by = team ? kNewMate : kUser;
        // A user of the group 100 ("users"), as many systems make their users, where the lock is of it.
        const gid_t of = team ? kTeam : c.kind == kRootsLockOfUsersNamingTheOwner ? 100 : kUsers;
        std::string folder;
        // The ACL given to a file, false where its file system keeps none: the case cannot be made.
        auto givesAcl = [](const std::string& path, const Acl& entries) {
            const std::string acl = AclOf(entries);
            return ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
        };
        if (named) {
            folder = TeamFolder(dir, kTeam, teams);
            EXPECT_EQ(AsAnotherUser(kOldMate, kTeam, 022, [&] { return Holds(folder); }), "") << c.name;
            // Of chmod 0600 after a reader's entry: the mask takes it, and the group entry has none (or
            // reading, which the mask takes too).
            if (!givesAcl(folder + "/.pivralink-lock", c.kind == kMateNamedNone
                                                           ? Acl{{kOwner, 6, ~0u},
                                                                 {fetest::kUser, 0, kNewMate},
                                                                 {kGroup, 4, ~0u},
                                                                 {kMask, 4, ~0u},
                                                                 {AclTag::kOther, 0, ~0u}}
                                                           : Acl{{kOwner, 6, ~0u},
                                                                 {fetest::kUser, 4, kOther},
                                                                 {kGroup, c.kind == kMateGroupReaderCut ? 4u : 0u, ~0u},
                                                                 {kMask, 0, ~0u},
                                                                 {AclTag::kOther, 0, ~0u}}))
                continue;
        } else if (kept) {
            folder = TeamFolder(dir, kTeam, c.kind == kOthersLockFolderAclKeepsOut ? 03777 : 03770);
            if (c.kind == kOthersLockOwnerNoWriting) {
                ASSERT_EQ(::chown(folder.c_str(), kUser, kTeam), 0);
                ASSERT_EQ(::chmod(folder.c_str(), 03570), 0);
            }
            if (c.kind == kOthersLockFolderAclKeepsOut && !givesAcl(folder, {{kOwner, 7, ~0u},
                                                                             {fetest::kUser, 5, kOther},
                                                                             {kGroup, 7, ~0u},
                                                                             {kMask, 7, ~0u},
                                                                             {AclTag::kOther, 7, ~0u}}))
                continue;
        } else if (team) {
            folder = TeamFolder(dir, kOldTeam, teams);
            EXPECT_EQ(AsAnotherUser(kOldMate, kOldTeam, 022, [&] { return Holds(folder); }), "") << c.name;
            ASSERT_EQ(::chown(folder.c_str(), 0, kTeam), 0);
            ASSERT_EQ(::chmod(folder.c_str(), teams), 0);
        } else {
            folder = dir / "job";
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), kUser, kUsers), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c.kind == kOthersLockSticky ? 01755 : 0755), 0);
        }
        const std::string lock = folder + "/.pivralink-lock";
        const bool namesTheOwner = c.kind == kRootsLockNamingTheOwner || c.kind == kRootsLockOfUsersNamingTheOwner;
        const bool roots = c.kind == kRootsLock || namesTheOwner || c.kind == kRootsLockSticky;
        if (!team || kept) {
            const uid_t owner = roots ? 0 : kOther;
            ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            ASSERT_EQ(::chown(lock.c_str(), owner, c.kind == kRootsLockOfUsersNamingTheOwner ? 100 : owner), 0);
            ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
            if (namesTheOwner && !givesAcl(lock, {{kOwner, 6, ~0u},
                                                  {fetest::kUser, 0, kUser},
                                                  {kGroup, 4, ~0u},
                                                  {kMask, 4, ~0u},
                                                  {AclTag::kOther, 0, ~0u}}))
                continue;
            if (c.kind == kOthersLockOfTwoNames) {
                ASSERT_EQ(::link(lock.c_str(), (dir / "snapshot").c_str()), 0);
            }
        }
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        const std::string removal = " may remove it while no run holds the folder (rm " + Quoted(lock) +
                                    "), after which the next run makes it anew";
        std::string wayOut = "this user" + removal;
        if (roots) wayOut += ", or a run of that user lets this user in";
        if (c.kind == kOthersLockOfTwoNames)
            wayOut = "no run gives it other rights: it has 2 names, and may be another file; " + wayOut;
        // The teammate of the old group, who may not write in the folder now, cannot remove it; nor
        // can the folder's owner without its writing, nor a user whom the folder's ACL keeps from it.
        if (c.kind == kAfterChgrpSticky || c.kind == kOthersLockOwnerNoWriting ||
            c.kind == kOthersLockFolderAclKeepsOut)
            wayOut = "root" + removal;
        if (c.kind == kRootsLockSticky) wayOut = "root" + removal + ", or a run of that user lets this user in";
        // Its mask given the group's reading back, which lets in the named reader too.
        if (c.kind == kMateGroupReaderCut)
            wayOut = "that user (or root) lets the runs of the user 61003 and the group 61001 in with chmod g+r " +
                     Quoted(lock) + ", as a run of that user does where the folder gives that group writing";
        auto runs = [&] { return AsAnotherUser(by, of, 022, [&] { return Holds(folder); }); };
        // The folder's owner puts a lock of its own in place of another's of one name.
        if (c.kind == kOthersLock || c.kind == kOthersLockSticky) {
            EXPECT_EQ(runs(), "") << c.name;
            ASSERT_EQ(::stat(lock.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kUser) << c.name;
            EXPECT_EQ(Octal(st.st_mode), "0600") << c.name;
            continue;
        }
        EXPECT_EQ(runs(), "cannot lock the folder " + Quoted(folder) + ": Permission denied; its lock file " +
                              Quoted(lock) + " is of mode " + Octal(st.st_mode) + " and of the user " +
                              kelvane::files::UserNamed(st.st_uid) + ", and lets no run of this user open it; " +
                              wayOut)
            << c.name;
        // The way out, taken.
        auto removes = [&] { return ::unlink(lock.c_str()) == 0 ? "" : std::string(std::strerror(errno)); };
        if (roots) EXPECT_EQ(Holds(folder), "") << c.name;
        else if (c.kind == kMateGroupReaderCut) ASSERT_EQ(Follow("chmod g+r", lock, kTeam), "") << c.name;
        else if (c.kind == kAfterChgrpSticky || c.kind == kOthersLockOwnerNoWriting ||
                 c.kind == kOthersLockFolderAclKeepsOut)
            EXPECT_EQ(removes(), "") << c.name;
        else EXPECT_EQ(AsAnotherUser(by, of, 022, removes), "") << c.name;
        EXPECT_EQ(runs(), "") << c.name;
        // The mask, which the group's bits are, now lets the named reader's entry through, as said.
        if (c.kind == kMateGroupReaderCut) {
            ASSERT_EQ(::stat(lock.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 070, 040u) << c.name;
        }
    }
}

}  // namespace
