// The lock file of an output folder: its mode, who may open it, and what a run says of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AclBytes.h"
#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "InodeFlags.h"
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

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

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

// Holds the folder and lets it go: the error, and after it each line said in the log ("log: ")
// and as an alert ("alert: "), with "|" before each.
std::string Holds(const std::string& folder) {
    std::string said;
    OutputFolder out;
    Error e = out.Acquire(
        folder, {}, [&](const std::string& line) { said += "|log: " + line; },
        [&](const std::string& line) { said += "|alert: " + line; });
    out.Release();
    return e.Text() + said;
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
        // The user's runs are kept out by root's file, which the run says.
        const std::string line = "the lock file " + Quoted(lock) + " of the user 0 (root), of mode 0600, keeps out " +
                                 "the runs of the other users, and is left as it is: it has 2 names, and may be " +
                                 "another file; removed while no run holds the folder, it is made anew by the next run";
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

// Whether the process can open the lock file `lock` and hold it: "held", or why not.
std::string HoldsTheLock(const std::string& lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return held ? "held" : std::strerror(errno);
}

// Only those who may write in the folder may open its lock file, since whoever opens it may hold
// it and keep every run out: its owner, its group where the folder gives its group writing (and
// gives new files its group, or the lock is given it), the others where the folder gives them
// writing (and then its own group, which is not the folder's), or where the lock cannot be of the
// folder's group, whose members are among them then; where the others may write there but not its
// group, the lock is of the folder's group, whose bits keep its members out. So it is whatever the
// umask of the run that makes it, and an earlier build's lock, opened to everyone or of the user's
// own group, is given the same; the group's writing that one kept, where the group may write in
// the folder, stays.
TEST(OutputFolderLock, TheLockFileLetsInOnlyThoseWhoMayWriteInTheFolder) {
    constexpr gid_t kTeam = 1234;
    struct Case {
        const char* name;
        mode_t folder;
        gid_t folderGroup;
        mode_t umask;
        std::optional<std::pair<mode_t, gid_t>> earlier;  // an earlier build's lock: its mode and group
        mode_t mode;                                      // that the lock has after the run
        gid_t group;
        bool notOfTheTeam = false;  // the run's user is not of the team's group
    };
    for (const Case& c : std::vector<Case>{
             {"a folder of the user's alone, umask 0", 0755, 0, 0, std::nullopt, 0600, 0},
             {"a folder of the user's alone, umask 002", 0755, 0, 002, std::nullopt, 0600, 0},
             {"a folder of the user's alone, umask 077", 0755, 0, 077, std::nullopt, 0600, 0},
             {"a team's folder, umask 0", 02770, kTeam, 0, std::nullopt, 0640, kTeam},
             {"a team's folder, umask 002", 02770, kTeam, 002, std::nullopt, 0640, kTeam},
             {"a team's folder, umask 077", 02770, kTeam, 077, std::nullopt, 0640, kTeam},
             {"a team's folder without the set-group-id bit", 0770, kTeam, 022, std::nullopt, 0640, kTeam},
             // The lock cannot be of the folder's group: the group reads it by a named entry, its
             // mask the group's bits, and not the others, who may not write there.
             {"a team's folder of a group that the user is not of", 0770, kTeam, 022, std::nullopt, 0640, 0, true},
             {"a folder that everyone may write in", 01777, 0, 0, std::nullopt, 0644, 0},
             // Its group's members may not write there: of its group, the lock keeps them out by the
             // group's bits, which the others' would let in.
             {"a folder that the others may write in but not its group", 0753, kTeam, 0, std::nullopt, 0604, kTeam},
             {"a folder that the others may write in but not its group, of which the user is not", 0753, kTeam, 0,
              std::nullopt, 0644, 0, true},
             // A maker's own group that other users have (every user's "users") may write there.
             {"a sticky folder of another group that everyone may write in", 01777, kTeam, 022, std::nullopt, 0644, 0,
              true},
             {"a folder of another group that everyone may write in", 0777, kTeam, 077, std::nullopt, 0644, 0, true},
             {"an earlier build's lock open to everyone in a folder of the user's alone", 0755, 0, 022,
              std::pair<mode_t, gid_t>{0644, 0}, 0600, 0},
             {"an earlier build's lock that everyone may write in a team's folder", 02770, kTeam, 022,
              std::pair<mode_t, gid_t>{0666, kTeam}, 0660, kTeam},
             {"an earlier build's lock of the user's group in a team's folder", 0770, kTeam, 022,
              std::pair<mode_t, gid_t>{0664, 0}, 0660, kTeam}}) {
        ModelFileSystem m;
        m.umask = c.umask;
        m.MakeFolder("/out");
        m.Chgrp("/out", c.folderGroup);
        m.Chmod("/out", c.folder);
        if (c.earlier) m.MakeFile("/out/.pivralink-lock", "", c.earlier->first, c.earlier->second);
        if (c.notOfTheTeam) m.groupsNotOf = {kTeam};
        std::string said;
        {
            UsingFileSystem use(m);
            said = Holds("/out");
        }
        EXPECT_EQ(said, "") << c.name;
        const struct stat st = m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(Octal(st.st_mode), Octal(c.mode)) << c.name;
        EXPECT_EQ(st.st_gid, c.group) << c.name;
    }
}

// A lock file made in a folder that hands down no group is of its maker's group until the run
// gives it the folder's, or for good where it cannot: at no moment does it let in a group but the
// folder's, since a member of its maker's group who opened it then could hold it, and keep every
// run out, as long as it liked; nor, where the folder's group may not write there, the others, among
// whom its members are until the lock is of it. Nor, as it is made, the others where the folder's
// ACL names users who may not write there, whom only the lock's ACL, given later, keeps out; nor,
// made by root's run in another user's folder, a group that the folder gives no writing, which a
// lock of that user's does not let in. Each mode and group that the lock shows is looked at, as it
// is made and as each change leaves it.
TEST(OutputFolderLock, ANewLockFileLetsInNoGroupButTheFoldersAtAnyMoment) {
    constexpr gid_t kTeam = 1234;
    class Watched final : public ForwardingFileSystem {
    public:
        using ForwardingFileSystem::ForwardingFileSystem;
        std::vector<struct stat> seen;
        // The folder of this inode number shown as this user's, as another user's folder is to
        // root's run (none: as it is).
        std::optional<std::pair<ino_t, uid_t>> folderOf;
        int Stat(int fd, struct stat& st) override { return Shown(ForwardingFileSystem::Stat(fd, st), st); }
        int StatAt(int dir, const char* name, struct stat& st, int flags) override {
            return Shown(ForwardingFileSystem::StatAt(dir, name, st, flags), st);
        }
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            const int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
            if (fd >= 0 && (flags & O_CREAT) && fs::path(name).filename() == ".pivralink-lock") See(lock_ = fd);
            return fd;
        }
        int ChangeOwner(int fd, uid_t owner, gid_t group) override {
            const int r = ForwardingFileSystem::ChangeOwner(fd, owner, group);
            if (fd == lock_) See(fd);
            return r;
        }
        int ChangeMode(int fd, mode_t mode) override {
            const int r = ForwardingFileSystem::ChangeMode(fd, mode);
            if (fd == lock_) See(fd);
            return r;
        }

    private:
        int Shown(int r, struct stat& st) const {
            if (r == 0 && folderOf && st.st_ino == folderOf->first) st.st_uid = folderOf->second;
            return r;
        }
        void See(int fd) {
            struct stat st {};
            if (ForwardingFileSystem::Stat(fd, st) == 0) seen.push_back(st);
        }
        int lock_ = -1;
    };
    struct Case {
        const char* name;
        mode_t folder, umask;
        bool notOfTheTeam = false;  // the run's user is not of the team's group
        std::string acl = "";       // the folder's
        bool byRoot = false;        // the run root's, the folder of the user kOwnerOf, who is of the team
        mode_t never = 0;           // bits that the lock has not as it is made
    };
    constexpr uid_t kOwnerOf = 61000;
    const std::string readerNamed =
        AclOf({{kOwner, 7, ~0u}, {AclTag::kUser, 5, 61003}, {kGroup, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 7, ~0u}});
    for (const Case& c : std::vector<Case>{
             {"a team's folder without the set-group-id bit, umask 0", 0770, 0},
             {"a team's folder without the set-group-id bit, umask 022", 0770, 022},
             {"a team's folder of a group that the user is not of", 0770, 0, true},
             {"a team's folder that hands down its group", 02770, 0},
             {"a folder that the others may write in but not its group", 0753, 0},
             {"a folder that everyone may write in, whose ACL names a user who may only read", 0777, 0, false,
              readerNamed, false, 04},
             {"a folder that everyone may write in, without an ACL", 0777, 0},
             {"another user's folder that hands down its group, which may not write there, by root's run", 02755, 0,
              false, "", true, 070},
             {"another user's folder whose group may write there, by root's run", 02775, 0, false, "", true}}) {
        ModelFileSystem m;
        m.umask = c.umask;
        m.MakeFolder("/out");
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", c.folder);
        if (c.notOfTheTeam) m.groupsNotOf = {kTeam};
        if (!c.acl.empty()) m.SetAcl("/out", c.acl);
        Watched watched(m);
        if (c.byRoot) {
            m.user = m.owner = 0;
            m.groupsOfUsers[kOwnerOf] = {kTeam};
            watched.folderOf = std::pair<ino_t, uid_t>{m.StatOf("/out").st_ino, kOwnerOf};
        }
        {
            UsingFileSystem use(watched);
            EXPECT_EQ(Holds("/out"), "") << c.name;
        }
        ASSERT_FALSE(watched.seen.empty()) << c.name;
        EXPECT_EQ(watched.seen.front().st_mode & c.never, 0u)
            << c.name << ": made " << Octal(watched.seen.front().st_mode);
        for (const struct stat& st : watched.seen) {
            if (st.st_gid != kTeam) {
                EXPECT_EQ(st.st_mode & 070, 0u) << c.name << ": " << Octal(st.st_mode) << " of the group " << st.st_gid;
                // The others' bits would let in the members of a folder's group that may not write there.
                if (!(c.folder & S_IWGRP) && !c.notOfTheTeam) {
                    EXPECT_EQ(st.st_mode & 07, 0u)
                        << c.name << ": " << Octal(st.st_mode) << " of the group " << st.st_gid;
                }
            }
        }
    }
}

// On the system's calls: root's run in a folder of a user's where no run made the lock yet, under
// the umask 077, makes the lock the folder owner's, whose runs must open it after root's, with the
// group and mode that the owner's run would give it.
TEST(OutputFolderLock, OnTheSystemsCallsRootsRunMakesTheLockTheFolderOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root's run makes the lock of another user's folder";
    constexpr uid_t kUser = 61000;
    constexpr gid_t kMine = 61000, kTeam = 61001;
    struct Case {
        mode_t folder;
        gid_t group;      // the folder's
        mode_t lock;      // that the lock has after root's run
        gid_t lockGroup;  // root's own where the folder gives its group nothing
    };
    for (const Case& c : std::vector<Case>{{0755, kMine, 0600, 0}, {02770, kTeam, 0640, kTeam}}) {
        const std::string name = "a folder of mode " + Octal(c.folder);
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "job", lock = folder + "/.pivralink-lock";
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), kUser, c.group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        {
            Umask mask(077);
            EXPECT_EQ(Holds(folder), "") << name;
        }
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, kUser) << name;
        EXPECT_EQ(st.st_gid, c.lockGroup) << name;
        EXPECT_EQ(Octal(st.st_mode), Octal(c.lock)) << name;
        EXPECT_EQ(AsAnotherUser(kUser, c.group, 022, [&] { return Holds(folder); }), "") << name;
    }
}

// On the system's calls: a user who may pass through a team's folder but not write in it cannot
// open its lock file, and so cannot hold it while every run there waits; a teammate can, and so
// can anyone where everyone may write in the folder, a mate of the maker's own group too where
// the folder is of another group (root's, as /tmp is, and every user's group is "users").
TEST(OutputFolderLock, OnTheSystemsCallsAnOutsiderCannotOpenTheLockFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team and an outsider";
    constexpr uid_t kUser = 61000, kMate = 61002, kOutsider = 61003;
    constexpr gid_t kTeam = 61001, kOwn = 61003;
    struct Case {
        mode_t folder;
        gid_t group;  // of the folder
        mode_t lock;
        bool outsiderOpens;
    };
    for (const Case& c : std::vector<Case>{{02771, kTeam, 0640, false},
                                           {02775, kTeam, 0640, false},
                                           {01777, kTeam, 0644, true},
                                           {01777, 0, 0644, true}}) {
        const std::string name = "a folder of mode " + Octal(c.folder) + " and the group " + std::to_string(c.group);
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, c.group, c.folder), lock = team + "/.pivralink-lock";
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, 002, [&] { return Holds(team); }), "") << name;
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0) << name;
        EXPECT_EQ(Octal(st.st_mode), Octal(c.lock)) << name;
        auto holdsTheLock = [&] { return HoldsTheLock(lock); };
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, holdsTheLock), "held") << name;
        EXPECT_EQ(AsAnotherUser(kOutsider, kOwn, 022, holdsTheLock), c.outsiderOpens ? "held" : std::strerror(EACCES))
            << name;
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

// Where the folder's ACL lets named users or groups write in it (their entries' writing and
// passing through, as its mask leaves them), the lock lets them read it by named entries of its
// own ACL, whose mask lets them through whatever the group's bits are; nobody else gets more than
// the mode gives: not the folder's group where the ACL takes its writing, not a user whom a default
// ACL names but the folder lets not write, not one whose entry or the mask takes the writing. A
// new lock that got the folder's default ACL, and an earlier build's lock without the entries or
// with more, end the same; a named writer's writing that a lock kept stays. The folder's group
// reads a lock that cannot be of it by a named entry, not by the others' bits; the lock's owner,
// whom the folder's ACL names too, has no entry of its own. Where the file system keeps no
// attributes, or the folder's ACL cannot be read, or the lock's ACL is not supported, the mode
// alone; an ACL that cannot be given to the lock, or taken off it where its mask would let anyone
// through, is said.
TEST(OutputFolderLock, TheLockFileLetsInTheWritersThatTheFoldersAclNames) {
    constexpr gid_t kTeam = 1234;
    constexpr uint32_t kWriter = 61003, kReader = 61004, kWriters = 61005, kNone = ~0u;
    using Acl = std::vector<std::array<uint32_t, 3>>;
    // An ACL whose owner, group and other entries give `group` and `other`, masked by `mask`, and
    // whose named entries are `named`.
    auto acl = [&](uint32_t owner, Acl named, uint32_t group, uint32_t mask, uint32_t other) {
        Acl entries{{kOwner, owner, kNone}};
        for (const auto& e : named)
            if (e[0] == AclTag::kUser) entries.push_back(e);
        entries.push_back({kGroup, group, kNone});
        for (const auto& e : named)
            if (e[0] == AclTag::kNamedGroup) entries.push_back(e);
        entries.push_back({kMask, mask, kNone});
        entries.push_back({kOther, other, kNone});
        return entries;
    };
    const Acl writer = acl(7, {{AclTag::kUser, 7, kWriter}}, 7, 7, 0);
    const Acl writerAlone = acl(7, {{AclTag::kUser, 7, kWriter}}, 5, 7, 0);  // the group may not write
    const Acl lockOfWriter = acl(6, {{AclTag::kUser, 4, kWriter}}, 4, 4, 0);
    const Acl lockOfWriterAlone = acl(6, {{AclTag::kUser, 4, kWriter}}, 0, 4, 0);
    const std::string cannotGive = "cannot set the ACL of the file \"/out/.pivralink-lock\": No space left on device";
    const std::string othersLetIn =
        "the lock file \"/out/.pivralink-lock\" lets in the runs of the user 61003, who may write in the folder, by "
        "the others' reading, and so those of every other user too, who may not write there and may hold its writers "
        "up: its file system keeps no ACLs, by whose entries alone a lock lets in a user who is not of its group, or a "
        "group that it is not of, without every other user; root makes it let in only the folder's writers by making "
        "the user 61003 a member of the group 1234";
    struct Case {
        const char* name;
        Acl folder{}, defaults{};                         // the folder's ACL and default ACL (none: empty)
        std::optional<std::pair<mode_t, Acl>> earlier{};  // an earlier build's lock: its mode and ACL
        mode_t mode;                                      // that the lock has after the run
        Acl lock{};                                       // and its ACL (none: empty)
        std::string said = "";
        int attributeError = 0;                // of the file system
        std::map<std::string, int> failing{};  // calls, as ModelFileSystem::failingCalls
        std::map<std::string, int> refused{};  // attributes, as ModelFileSystem::refusedAttributes
        mode_t folderMode = 02770;
        bool notOfTheTeam = false;  // the run's user is not of the folder's group
        gid_t group = kTeam;        // that the lock has after the run
    };
    const uint32_t me = ::geteuid();
    for (const Case& c : std::vector<Case>{
             {.name = "a named user who may write", .folder = writer, .mode = 0640, .lock = lockOfWriter},
             {.name = "a named group that may write",
             .folder = acl(7, {{AclTag::kNamedGroup, 7, kWriters}}, 7, 7, 0),
             .mode = 0640,
             .lock = acl(6, {{AclTag::kNamedGroup, 4, kWriters}}, 4, 4, 0)},
             {.name = "a named user who may only read",
             .folder = acl(7, {{AclTag::kUser, 5, kWriter}}, 7, 7, 0),
             .mode = 0640},
             // Named, they are not of the others: the lock names them too, with no rights.
             {.name = "a named user who may only read, where the others may write",
             .folder = acl(7, {{AclTag::kUser, 5, kWriter}}, 7, 7, 7),
             .mode = 0644,
             .lock = acl(6, {{AclTag::kUser, 0, kWriter}}, 4, 4, 4),
             .folderMode = 02777},
             {.name = "a named group that may only read, where the others may write",
             .folder = acl(7, {{AclTag::kNamedGroup, 5, kWriters}}, 7, 7, 7),
             .mode = 0644,
             .lock = acl(6, {{AclTag::kNamedGroup, 0, kWriters}}, 4, 4, 4),
             .folderMode = 02777},
             {.name = "a named user who may only read, where the others may write, of a lock that takes no ACL",
             .folder = acl(7, {{AclTag::kUser, 5, kWriter}}, 7, 7, 7),
             .mode = 0644,
             .refused = {{"system.posix_acl_access", EOPNOTSUPP}},
             .folderMode = 02777},
             {.name = "a folder's group whose writing the mask takes, of which the user is not, where the others may "
                      "write",
             .folder = acl(7, {{AclTag::kUser, 5, kWriter}}, 7, 5, 7),
             .mode = 0644,
             .lock = acl(6, {{AclTag::kUser, 0, kWriter}, {AclTag::kNamedGroup, 0, kTeam}}, 4, 4, 4),
             .folderMode = 0777,
             .notOfTheTeam = true,
             .group = 0},
             // The system reads the ACL of a file whose mask gives something alone.
             {.name = "a named user whose writing the mask takes, where the others may write",
             .folder = acl(7, {{AclTag::kUser, 7, kWriter}}, 7, 5, 7),
             .mode = 0644,
             .lock = acl(6, {{AclTag::kUser, 0, kWriter}}, 0, 4, 4),
             .folderMode = 02777},
             {.name = "a named user who may write but not pass through",
             .folder = acl(7, {{AclTag::kUser, 6, kWriter}}, 7, 7, 0),
             .mode = 0640},
             {.name = "a named user whose writing the mask takes",
             .folder = acl(7, {{AclTag::kUser, 7, kWriter}}, 7, 5, 0),
             .mode = 0600},
             {.name = "a named user who may write where the group may not",
             .folder = writerAlone,
             .mode = 0640,
             .lock = lockOfWriterAlone},
             {.name = "a named user who may write, by the default ACL too",
             .folder = writer,
             .defaults = writer,
             .mode = 0640,
             .lock = lockOfWriter},
             {.name = "a named user who may write where the group may not, by the default ACL too",
             .folder = writerAlone,
             .defaults = writerAlone,
             .mode = 0640,
             .lock = lockOfWriterAlone},
             {.name = "a user whom the default ACL names but the folder lets not write",
             .defaults = acl(7, {{AclTag::kUser, 7, kReader}}, 7, 7, 0),
             .mode = 0640},
             {.name = "an earlier build's lock without the named writer",
             .folder = writer,
             .earlier = std::pair<mode_t, Acl>{0640, {}},
             .mode = 0640,
             .lock = lockOfWriter},
             {.name = "an earlier build's lock that lets in a user who may not write",
             .earlier = std::pair<mode_t, Acl>{0640, acl(6, {{AclTag::kUser, 4, kReader}}, 4, 4, 0)},
             .mode = 0640},
             {.name = "a named writer's writing that an earlier build's lock kept",
             .folder = writer,
             .earlier = std::pair<mode_t, Acl>{0660, acl(6, {{AclTag::kUser, 6, kWriter}}, 4, 6, 0)},
             .mode = 0660,
             .lock = acl(6, {{AclTag::kUser, 6, kWriter}}, 4, 6, 0)},
             {.name = "a file system that keeps no extended attributes",
             .folder = writer,
             .mode = 0640,
             .attributeError = EOPNOTSUPP},
             {.name = "a lock's ACL that the file system refuses",
             .folder = writer,
             .mode = 0640,
             .said = cannotGive,
             .refused = {{"system.posix_acl_access", ENOSPC}}},
             {.name = "a folder's ACL that cannot be read, whose mode says it then",
             .folder = writer,
             .mode = 0640,
             .failing = {{"fgetxattr system.posix_acl_access", EIO}}},
             {.name = "a default ACL's entry that cannot be taken off a lock of its owner's alone",
             .folder = acl(7, {{AclTag::kUser, 5, kWriter}}, 5, 7, 0),
             .defaults = acl(7, {{AclTag::kUser, 7, kReader}}, 7, 7, 0),
             .mode = 0600,
             .lock = acl(6, {{AclTag::kUser, 7, kReader}}, 7, 0, 0),
             .failing = {{"fremovexattr system.posix_acl_access", EPERM}}},
             {.name = "a named user who may write, in a folder of a group that the user is not of, without the "
                      "set-group-id bit",
             .folder = writer,
             .mode = 0640,
             .lock = acl(6, {{AclTag::kUser, 4, kWriter}, {AclTag::kNamedGroup, 4, kTeam}}, 0, 4, 0),
             .folderMode = 0770,
             .notOfTheTeam = true,
             .group = 0},
             {.name = "a named user who may write beside the lock's owner, whom the folder's ACL names too",
             .folder = acl(7, {{AclTag::kUser, 7, std::min(me, kWriter)}, {AclTag::kUser, 7, std::max(me, kWriter)}}, 7,
                           7, 0),
             .mode = 0640,
             .lock = lockOfWriter},
             // Its writer is let in by the others' reading, with every other user, as it says.
             {.name = "a lock's ACL that the file system does not support",
             .folder = writer,
             .mode = 0644,
             .said = "|log: " + othersLetIn + "|alert: " + othersLetIn,
             .refused = {{"system.posix_acl_access", EOPNOTSUPP}}},
             {.name = "a default ACL's entry that cannot be taken off a lock that the group reads",
             .defaults = acl(7, {{AclTag::kUser, 7, kReader}}, 7, 7, 0),
             .mode = 0640,
             .lock = acl(6, {{AclTag::kUser, 7, kReader}}, 7, 4, 0),
             .said = "cannot take the ACL off the file \"/out/.pivralink-lock\": Operation not permitted",
             .failing = {{"fremovexattr system.posix_acl_access", EPERM}}}}) {
        FileSystemKind kind = FileSystemKinds().front();
        kind.attributeError = c.attributeError;
        ModelFileSystem m(kind);
        m.MakeFolder("/out");
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", c.folderMode);
        if (c.notOfTheTeam) m.groupsNotOf = {kTeam};
        if (!c.defaults.empty()) m.SetAttributes("/out", {{"system.posix_acl_default", AclOf(c.defaults)}});
        if (!c.folder.empty()) m.SetAcl("/out", AclOf(c.folder));
        if (c.earlier) {
            m.MakeFile("/out/.pivralink-lock", "", c.earlier->first, kTeam);
            if (!c.earlier->second.empty()) m.SetAcl("/out/.pivralink-lock", AclOf(c.earlier->second));
        }
        m.failingCalls = c.failing;
        m.refusedAttributes = c.refused;
        std::string said;
        {
            UsingFileSystem use(m);
            said = Holds("/out");
        }
        EXPECT_EQ(said, c.said) << c.name;
        const struct stat st = m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(Octal(st.st_mode), Octal(c.mode)) << c.name;
        EXPECT_EQ(st.st_gid, c.group) << c.name;
        std::map<std::string, std::string> attributes = m.AttributesOf("/out/.pivralink-lock");
        EXPECT_EQ(attributes["system.posix_acl_access"], c.lock.empty() ? "" : AclOf(c.lock)) << c.name;
    }
}

// On the system's calls and the kernel's ACLs: a user outside a team folder's group whom the
// folder's ACL lets write in it, by a named user or group entry, with and without a default ACL,
// where the folder's group may write and where it may not, holds the folder and writes in it,
// after a lock that the folder's owner made and with one of its own; the folder's owner then
// holds it too, a member of its group only where the group may write, and a user who may only
// pass through the folder cannot open the lock. One that an earlier build left without the
// entry is said to that user with the way out, which its owner's next run takes; where that way
// gives back what the lock's mask took from its group, it says so.
TEST(OutputFolderLock, OnTheSystemsCallsAUserWhomTheFoldersAclLetsWriteHoldsTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team and the users of an ACL";
    constexpr uid_t kOwnerOf = 61000, kMate = 61002, kNamedUser = 61003, kPasser = 61004, kOfNamedGroup = 61006;
    constexpr gid_t kTeam = 61001, kNamedUsers = 61003, kPassers = 61004, kNamedGroupOf = 61005;
    constexpr uint32_t kNone = ~0u;
    struct Case {
        const char* name;
        bool namedGroup;   // the ACL names the outsider's group, not the outsider
        bool groupWrites;  // the folder's group entry gives writing
        bool defaults;     // the folder has a default ACL of the same entries
        bool outsiderFirst;
    };
    for (const Case& c :
         std::vector<Case>{{"a named user", false, true, false, false},
                           {"a named user, by the default ACL too, first", false, true, true, true},
                           {"a named user where the group may not write", false, false, false, false},
                           {"a named user where the group may not write, first", false, false, false, true},
                           {"a named group where the group may not write, by the default ACL too, "
                            "first",
                            true, false, true, true}}) {
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, 02770), lock = team + "/.pivralink-lock";
        ASSERT_EQ(::chown(team.c_str(), kOwnerOf, kTeam), 0);
        const uint32_t group = c.groupWrites ? 7 : 5;
        const std::array<uint32_t, 3> named = c.namedGroup ? std::array<uint32_t, 3>{kNamedGroup, 7, kNamedGroupOf}
                                                           : std::array<uint32_t, 3>{kUser, 7, kNamedUser};
        auto aclOf = [&](uint32_t other) {
            return c.namedGroup ? AclOf({{kOwner, 7, kNone},
                                         {kGroup, group, kNone},
                                         named,
                                         {kMask, 7, kNone},
                                         {kOther, other, kNone}})
                                : AclOf({{kOwner, 7, kNone},
                                         named,
                                         {kGroup, group, kNone},
                                         {kMask, 7, kNone},
                                         {kOther, other, kNone}});
        };
        const std::string access = aclOf(1), defaults = aclOf(0);
        if (::setxattr(team.c_str(), "system.posix_acl_access", access.data(), access.size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
        if (c.defaults) {
            ASSERT_EQ(::setxattr(team.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0), 0)
                << std::strerror(errno);
        }
        const uid_t outsider = c.namedGroup ? kOfNamedGroup : kNamedUser;
        const gid_t outsiders = c.namedGroup ? kNamedGroupOf : kNamedUsers;
        auto asOwner = [&] { return AsAnotherUser(kOwnerOf, kTeam, 002, [&] { return Holds(team); }); };
        auto asOutsider = [&] { return AsAnotherUser(outsider, outsiders, 002, [&] { return Holds(team); }); };
        EXPECT_EQ(c.outsiderFirst ? asOutsider() : asOwner(), "") << c.name;
        EXPECT_EQ(c.outsiderFirst ? asOwner() : asOutsider(), "") << c.name;
        // The outsider's run writes in the folder.
        EXPECT_EQ(AsAnotherUser(outsider, outsiders, 002,
                                [&] {
                                    OutputFolder out;
                                    PendingFile f;
                                    Error e = out.Acquire(team, {});
                                    if (!e) e = WriteOutput(f, "B", "the outsider's", &out);
                                    if (!e) e = out.Commit({&f}, {});
                                    return e.Text();
                                }),
                  "")
            << c.name;
        EXPECT_EQ(fetest::ReadFile(team + "/B"), "the outsider's") << c.name;
        auto holdsTheLock = [&] { return HoldsTheLock(lock); };
        EXPECT_EQ(AsAnotherUser(outsider, outsiders, 022, holdsTheLock), "held") << c.name;
        EXPECT_EQ(AsAnotherUser(kOwnerOf, kTeam, 022, holdsTheLock), "held") << c.name;
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, holdsTheLock), c.groupWrites ? "held" : std::strerror(EACCES))
            << c.name;
        EXPECT_EQ(AsAnotherUser(kPasser, kPassers, 022, holdsTheLock), std::strerror(EACCES)) << c.name;
    }
    fetest::TempDir dir;
    const std::string team = TeamFolder(dir, kTeam, 02770), lock = team + "/.pivralink-lock";
    ASSERT_EQ(::chown(team.c_str(), kOwnerOf, kTeam), 0);
    const std::string access =
        AclOf({{kOwner, 7, kNone}, {kUser, 7, kNamedUser}, {kGroup, 7, kNone}, {kMask, 7, kNone}, {kOther, 1, kNone}});
    ASSERT_EQ(::setxattr(team.c_str(), "system.posix_acl_access", access.data(), access.size(), 0), 0)
        << std::strerror(errno);
    ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640));
    ASSERT_EQ(::chown(lock.c_str(), kOwnerOf, kTeam), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0640), 0);
    auto asOutsider = [&] { return AsAnotherUser(kNamedUser, kNamedUsers, 002, [&] { return Holds(team); }); };
    EXPECT_EQ(asOutsider(), "cannot lock the folder " + Quoted(team) + ": Permission denied; its lock file " +
                                Quoted(lock) +
                                " is of mode 0640 and of the user 61000, and lets no run of this user open it; that "
                                "user (or root) lets this user's runs in with setfacl -m u:61003:r " +
                                Quoted(lock) +
                                ", as a run of that user does, since the folder's ACL lets this user "
                                "write in it");
    EXPECT_EQ(AsAnotherUser(kOwnerOf, kTeam, 002, [&] { return Holds(team); }), "");
    EXPECT_EQ(asOutsider(), "");
    // One whose ACL gives the team's group reading that its mask (chmod 0600) takes: the setfacl
    // gives that reading back, which the way says, and followed as written, lets both in.
    const std::string cut =
        AclOf({{kOwner, 6, kNone}, {kGroup, 4, kNone}, {kMask, 0, kNone}, {AclTag::kOther, 0, kNone}});
    ASSERT_EQ(::setxattr(lock.c_str(), "system.posix_acl_access", cut.data(), cut.size(), 0), 0);
    auto mateOpens = [&] { return AsAnotherUser(kMate, kTeam, 022, [&] { return HoldsTheLock(lock); }); };
    EXPECT_EQ(mateOpens(), std::strerror(EACCES));
    const std::string said = asOutsider();
    EXPECT_EQ(said, "cannot lock the folder " + Quoted(team) + ": Permission denied; its lock file " + Quoted(lock) +
                        " is of mode 0600 and of the user 61000, and lets no run of this user open it; that user (or "
                        "root) lets this user's runs in with setfacl -m u:61003:r " +
                        Quoted(lock) +
                        ", which raises its mask to r-- and so lets the group 61001 open it too, as a run of that "
                        "user does, since the folder's ACL lets this user write in it");
    const std::vector<std::string> ways = WaysIn(said, lock);
    ASSERT_EQ(ways, std::vector<std::string>{"setfacl -m u:61003:r"});
    ASSERT_EQ(Follow(ways[0], lock, kNamedUsers), "");
    EXPECT_EQ(asOutsider(), "");
    EXPECT_EQ(mateOpens(), "held");
}

// On the system's calls and the kernel's ACLs: in a folder that everyone may write in, a user whom
// its ACL names without writing, or whom its mask takes the writing from, and the folder's group
// whose writing the mask takes, cannot open the lock and so cannot hold it, whoever made it; the
// others still hold it. The kernel reads no ACL of a file whose mask is empty: the lock's must let
// something through for its entries of no rights to keep anyone out.
TEST(OutputFolderLock, OnTheSystemsCallsThoseWhomTheFoldersAclLetsNotWriteCannotOpenTheLock) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as the users of an ACL";
    constexpr uid_t kOwnerOf = 61000, kMate = 61002, kNamed = 61003, kOutsider = 61004;
    constexpr gid_t kTeam = 61001, kNamedOwn = 61003, kOutsiders = 61004;
    constexpr uint32_t kNone = ~0u;
    struct Case {
        const char* name;
        uint32_t named, mask;  // the named user's rights and the folder's mask
        uid_t maker;
        gid_t makers;
    };
    for (const Case& c : std::vector<Case>{
             {"a named user who may only read", 5, 7, kOwnerOf, kTeam},
             {"a named user whose writing the mask takes", 7, 5, kOwnerOf, kTeam},
             {"a named user whose writing the mask takes, after another's run", 7, 5, kOutsider, kOutsiders}}) {
        fetest::TempDir dir;
        const std::string folder = TeamFolder(dir, kTeam, 0777), lock = folder + "/.pivralink-lock";
        ASSERT_EQ(::chown(folder.c_str(), kOwnerOf, kTeam), 0);
        const std::string acl = AclOf({{kOwner, 7, kNone},
                                       {kUser, c.named, kNamed},
                                       {kGroup, 7, kNone},
                                       {kMask, c.mask, kNone},
                                       {kOther, 7, kNone}});
        if (::setxattr(folder.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
        EXPECT_EQ(AsAnotherUser(c.maker, c.makers, 022, [&] { return Holds(folder); }), "") << c.name;
        auto holdsTheLock = [&] { return HoldsTheLock(lock); };
        EXPECT_EQ(AsAnotherUser(kNamed, kNamedOwn, 022, holdsTheLock), std::strerror(EACCES)) << c.name;
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, holdsTheLock), c.mask & 2 ? "held" : std::strerror(EACCES))
            << c.name;
        EXPECT_EQ(AsAnotherUser(c.maker == kOutsider ? kOwnerOf : kOutsider, c.maker == kOutsider ? kTeam : kOutsiders,
                                022, holdsTheLock),
                  "held")
            << c.name;
    }
}

// A run that waits for the folder says so once, in the log and as an alert, with the processes
// that hold the lock and their users, as /proc/locks and the folders of /proc tell: only the locks
// (flock) of the very file, taken by their holders, and where it shows none or cannot be read, that.
// A run that waits for the marker of a staging folder whose run holds no lock any more says that
// marker's holder, and a lock file that it leaves as it is, which it finds again at each look
// meanwhile, once.
TEST(OutputFolderLock, AWaitIsSaidWithTheProcessesAndUsersThatHoldTheLock) {
    const std::string me = kelvane::files::UserNamed(::geteuid());
    const std::string lock = "its lock file \"/out/.pivralink-lock\"";
    struct Case {
        const char* name;
        bool marker;  // the staging folder's marker held, the lock file of no run
        // The lines of /proc/locks, of the held file's "ID" (none: it cannot be read).
        std::optional<std::string> locks;
        std::string said;  // after the folder's name
        // The lock file another name of a file of the user's alone, in a team's folder.
        bool linkedLock = false;
    };
    for (const Case& c : std::vector<Case>{
             {"one holder", false, "1: FLOCK  ADVISORY  WRITE 4242 00:01:ID 0 EOF\n",
              "the process 4242 of the user " + me + " holds " + lock},
             {"two holders, among waiting requests and other locks", false,
              "1: POSIX  ADVISORY  WRITE 7 00:01:ID 0 EOF\n"
              "2: FLOCK  ADVISORY  READ 4242 00:01:ID 0 EOF\n"
              "2: -> FLOCK  ADVISORY  WRITE 99 00:01:ID 0 EOF\n"
              "3: FLOCK  ADVISORY  READ 4343 00:01:ID 0 EOF\n"
              "4: FLOCK  ADVISORY  WRITE 55 00:02:ID 0 EOF\n"
              "5: FLOCK  ADVISORY  WRITE 56 00:01:1ID 0 EOF\n",
              "the process 4242 of the user " + me +
                  " and a process that cannot be seen from here (the lock taken by the process 4343, which has "
                  "ended) hold " +
                  lock},
             {"one holder listed twice, as a lock taken between two reads of the file moves its lines", false,
              "1: FLOCK  ADVISORY  WRITE 4242 00:01:ID 0 EOF\n2: FLOCK  ADVISORY  WRITE 4242 00:01:ID 0 EOF\n",
              "the process 4242 of the user " + me + " holds " + lock},
             {"three holders", false,
              "1: FLOCK  ADVISORY  READ 4242 00:01:ID 0 EOF\n"
              "2: FLOCK  ADVISORY  READ 4343 00:01:ID 0 EOF\n"
              "3: FLOCK  ADVISORY  READ 0 00:01:ID 0 EOF\n",
              "the process 4242 of the user " + me +
                  ", a process that cannot be seen from here (the lock taken by the process 4343, which has ended) "
                  "and a process that cannot be seen from here hold " +
                  lock},
             {"a holder of another PID namespace", false, "1: FLOCK  ADVISORY  WRITE 0 00:01:ID 0 EOF\n",
              "a process that cannot be seen from here holds " + lock},
             {"no lock of the file shown", false, "1: FLOCK  ADVISORY  WRITE 4242 00:01:1ID 0 EOF\n",
              "which process holds " + lock + ", the system does not tell (/proc/locks shows none)"},
             {"no /proc/locks", false, std::nullopt,
              "which process holds " + lock + " cannot be told (/proc/locks: No such file or directory)"},
             {"the staging folder's marker held", true, "1: FLOCK  ADVISORY  WRITE 4242 00:01:ID 0 EOF\n",
              "the process 4242 of the user " + me +
                  " holds the marker of its staging folder, \"/out/.pivralink-pending/.pivralink-in-use\""},
             {"the staging folder's marker held, the lock file a file that no run made", true,
              "1: FLOCK  ADVISORY  WRITE 4242 00:01:ID 0 EOF\n",
              "the process 4242 of the user " + me +
                  " holds the marker of its staging folder, \"/out/.pivralink-pending/.pivralink-in-use\"",
              true}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        if (c.linkedLock) {
            m.Chgrp("/out", 1234);
            m.Chmod("/out", 02770);
            m.MakeFile("/secret", "the user's alone", 0600);
            m.LinkAt(AT_FDCWD, "/secret", AT_FDCWD, "/out/.pivralink-lock");
        }
        const std::string held = c.marker ? "/out/.pivralink-pending/.pivralink-in-use" : "/out/.pivralink-lock";
        if (c.marker) m.MakeFolder("/out/.pivralink-pending");
        m.MakeFile(held, "", 0600);
        const int holder = m.OpenAt(AT_FDCWD, held.c_str(), O_RDWR | O_CLOEXEC, 0);
        ASSERT_EQ(m.Lock(holder, LOCK_EX | LOCK_NB), 0) << c.name;
        if (c.locks) {
            m.MakeFolder("/proc");
            m.MakeFolder("/proc/4242");
            std::string locks = *c.locks;
            const std::string id = std::to_string(m.StatOf(held).st_ino);
            for (size_t at; (at = locks.find("ID")) != std::string::npos;) locks.replace(at, 2, id);
            m.MakeFile("/proc/locks", locks);
        }
        std::vector<std::string> said;
        int asked = 0;
        {
            UsingFileSystem use(m);
            OutputFolder out;
            Error e = out.Acquire(
                "/out", [&] { return ++asked == 3; }, [&](const std::string& line) { said.push_back("log: " + line); },
                [&](const std::string& line) { said.push_back("alert: " + line); });
            EXPECT_EQ(e.Text(), "stopped while another run held the folder \"/out\"") << c.name;
        }
        const std::string line = "waiting for another run to finish writing in \"/out\": " + c.said;
        std::vector<std::string> lines{"log: " + line, "alert: " + line};
        if (c.linkedLock) {
            const std::string kept = "the lock file \"/out/.pivralink-lock\" of the user " + me +
                                     ", of mode 0600, keeps out the runs of the group 1234, and is left as it is: it "
                                     "has 2 names, and may be another file; removed while no run holds the folder, it "
                                     "is made anew by the next run";
            lines.insert(lines.begin(), {"log: " + kept, "alert: " + kept});
        }
        EXPECT_EQ(said, lines) << c.name;
    }
}

// What a run that waits for the lock of "/out" on `m` says until it stops, at its third look, the
// folder's fdinfo read from "/proc/self/fdinfo/folder" whatever its descriptor.
std::vector<std::string> WaitSaidOn(ModelFileSystem& m, const std::string& name) {
    struct FolderInfo : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            const bool fdinfo = std::string_view(name).starts_with("/proc/self/fdinfo/");
            return ForwardingFileSystem::OpenAt(dir, fdinfo ? "/proc/self/fdinfo/folder" : name, flags, mode);
        }
    } shim(m);
    std::vector<std::string> said;
    int asked = 0;
    UsingFileSystem use(shim);
    OutputFolder out;
    Error e = out.Acquire(
        "/out", [&] { return ++asked == 3; }, {}, [&](const std::string& line) { said.push_back(line); });
    EXPECT_EQ(e.Text(), "stopped while another run held the folder \"/out\"") << name;
    return said;
}

// Where /proc shows no folder of a process that holds the lock (mounted with hidepid=, which hides
// other users' processes), kill(2) tells whether it lives: one that lives is said as another
// user's that /proc does not show, not as one that has ended; beside it, one that has ended is
// said so, with the holders seen to hold on its lock, and one that this user may signal is said
// with the error that its folder gave.
TEST(OutputFolderLock, AHolderThatProcDoesNotShowIsNotSaidToHaveEnded) {
    const std::string lock = "its lock file \"/out/.pivralink-lock\"";
    struct Case {
        const char* name;
        std::optional<bool> lives;  // kill(2): another user's (true), this user's (false), none
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {"another user's process, which /proc hides", true,
              "the process 4242 of another user (/proc does not show it to this user) holds " + lock},
             {"a process that has ended", std::nullopt,
              "a process that cannot be seen from here (the lock taken by the process 4242, which has ended) holds " +
                  lock},
             {"a process that this user may signal", false,
              "the process 4242, whose user cannot be told (No such file or directory) holds " + lock}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/.pivralink-lock", "", 0600);
        const int holder = m.OpenAt(AT_FDCWD, "/out/.pivralink-lock", O_RDWR | O_CLOEXEC, 0);
        ASSERT_EQ(m.Lock(holder, LOCK_SH | LOCK_NB), 0) << c.name;
        m.MakeFolder("/proc");
        m.MakeFile("/proc/locks", "1: FLOCK  ADVISORY  READ 4242 00:01:" +
                                      std::to_string(m.StatOf("/out/.pivralink-lock").st_ino) + " 0 EOF\n");
        if (c.lives) m.processes[4242] = *c.lives;
        EXPECT_EQ(WaitSaidOn(m, c.name),
                  std::vector<std::string>{"waiting for another run to finish writing in \"/out\": " + c.said})
            << c.name;
    }
}

// Where stat(2) shows the lock file a device of its own (a btrfs subvolume's) and /proc/locks its
// file system's, whose subvolumes share inode numbers, a line of that device and number is the
// lock's only where its holder is seen to hold that very file: else the wait says that it cannot
// tell, with the processes shown, not that there is none. A line of the file's own device stays
// its lock's.
TEST(OutputFolderLock, AWaitSaysALockOnlyOfTheFileSystemsDeviceAsOneItCannotTellToBeTheLockFiles) {
    const std::string me = kelvane::files::UserNamed(::geteuid());
    const std::string lock = "its lock file \"/out/.pivralink-lock\"";
    struct Case {
        const char* name;
        std::string locks;  // the lines of /proc/locks, "ID" the lock file's inode number
        std::string said;   // after the folder's name
    };
    for (const Case& c : std::vector<Case>{
             {"a line of the file system's device", "1: FLOCK  ADVISORY  WRITE 4242 00:4d:ID 0 EOF\n",
              "which process holds " + lock +
                  " cannot be told: /proc/locks shows a lock of a file of its inode number on its file system, whose "
                  "subvolumes share inode numbers, by the process 4242 of the user " +
                  me + ", which this user cannot see to hold that very file"},
             {"lines of the file system's device, one of a process that has ended",
              "1: FLOCK  ADVISORY  READ 4242 00:4d:ID 0 EOF\n2: FLOCK  ADVISORY  READ 4343 00:4d:ID 0 EOF\n",
              "which process holds " + lock +
                  " cannot be told: /proc/locks shows a lock of a file of its inode number on its file system, whose "
                  "subvolumes share inode numbers, by the process 4242 of the user " +
                  me + " and the process 4343, which has ended, which this user cannot see to hold that very file"},
             {"a line of the file's own device beside one of the file system's",
              "1: FLOCK  ADVISORY  READ 4242 00:4d:ID 0 EOF\n2: FLOCK  ADVISORY  READ 4242 00:01:ID 0 EOF\n",
              "the process 4242 of the user " + me + " holds " + lock},
             {"a line of another device", "1: FLOCK  ADVISORY  WRITE 4242 00:4e:ID 0 EOF\n",
              "which process holds " + lock + ", the system does not tell (/proc/locks shows none)"}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/.pivralink-lock", "", 0600);
        const int holder = m.OpenAt(AT_FDCWD, "/out/.pivralink-lock", O_RDWR | O_CLOEXEC, 0);
        ASSERT_EQ(m.Lock(holder, LOCK_EX | LOCK_NB), 0) << c.name;
        m.MakeFolder("/proc");
        m.MakeFolder("/proc/4242");
        m.MakeFolder("/proc/self");
        m.MakeFolder("/proc/self/fdinfo");
        m.MakeFile("/proc/self/fdinfo/folder", "pos:\t0\nflags:\t02100000\nmnt_id:\t40\nino:\t2\n");
        m.mounts = {{1, makedev(0, 2), "rootfs"}, {40, makedev(0, 77), "btrfs"}};
        std::string locks = c.locks;
        const std::string id = std::to_string(m.StatOf("/out/.pivralink-lock").st_ino);
        for (size_t at; (at = locks.find("ID")) != std::string::npos;) locks.replace(at, 2, id);
        m.MakeFile("/proc/locks", locks);
        const std::vector<std::string> said = WaitSaidOn(m, c.name);
        EXPECT_EQ(said, std::vector<std::string>{"waiting for another run to finish writing in \"/out\": " + c.said})
            << c.name;
    }
}

// A descriptor closed, or a process ended, while its file of /proc is read makes the read fail
// (ENOENT) after the open did not: that file is passed over as one that could not be opened, and
// the wait is said from what else is seen. Beside it, the same files read whole.
TEST(OutputFolderLock, AWaitPassesOverAFileOfProcThatGoesAsItIsRead) {
    const std::string lock = "its lock file \"/out/.pivralink-lock\"";
    const std::string ended = "a process that cannot be seen from here (the lock taken by the process 4343, which has "
                              "ended) holds " +
                              lock;
    struct Case {
        const char* name;
        std::string fails;  // the file of /proc whose reads fail, as one gone
    };
    for (const Case& c : std::vector<Case>{{"every file read whole", ""},
                                           {"a holder's descriptor closed as its fdinfo is read", "/proc/4242/fdinfo/3"},
                                           {"the folder's own fdinfo gone as it is read", "/proc/self/fdinfo/folder"}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/.pivralink-lock", "", 0600);
        const int holder = m.OpenAt(AT_FDCWD, "/out/.pivralink-lock", O_RDWR | O_CLOEXEC, 0);
        ASSERT_EQ(m.Lock(holder, LOCK_EX | LOCK_NB), 0) << c.name;
        m.MakeFolder("/proc");
        m.MakeFolder("/proc/4242");
        m.MakeFolder("/proc/4242/fdinfo");
        m.MakeFile("/proc/4242/fdinfo/3", "pos:\t0\nflags:\t02\nmnt_id:\t40\nino:\t9\n");
        m.MakeFolder("/proc/self");
        m.MakeFolder("/proc/self/fdinfo");
        m.MakeFile("/proc/self/fdinfo/folder", "pos:\t0\nflags:\t02100000\nmnt_id:\t40\nino:\t2\n");
        m.mounts = {{1, makedev(0, 2), "rootfs"}, {40, makedev(0, 1), "ext4"}};
        // The process 4343 took the lock and has ended: its holders are looked for in /proc.
        m.MakeFile("/proc/locks", "1: FLOCK  ADVISORY  WRITE 4343 00:01:" +
                                      std::to_string(m.StatOf("/out/.pivralink-lock").st_ino) + " 0 EOF\n");
        if (!c.fails.empty()) m.FailReads(c.fails, ENOENT);
        const std::vector<std::string> said = WaitSaidOn(m, c.name);
        EXPECT_EQ(said, std::vector<std::string>{"waiting for another run to finish writing in \"/out\": " + ended})
            << c.name;
    }
}

// A run that holds the lock and ends while the waiting run reads /proc/locks leaves it showing
// none, or itself where the file was read before it ended: the lock, free by then, is taken
// without a wait said; where another run took it in between, the wait is said once the next look
// names that run.
TEST(OutputFolderLock, AHolderThatLetsGoWhileProcLocksIsReadIsNotSaidAsNone) {
    struct Case {
        const char* name;
        bool takenInBetween;
        std::vector<std::string> said;
        bool shownAsItEnds = false;  // /proc/locks read before the holder ended shows it
    };
    const std::string line = "waiting for another run to finish writing in \"/out\": the process 4343 of the user " +
                             kelvane::files::UserNamed(::geteuid()) + " holds its lock file \"/out/.pivralink-lock\"";
    for (const Case& c : std::vector<Case>{{"the lock let go", false, {}},
                                           {"the lock let go, /proc/locks showing its holder", false, {}, true},
                                           {"the lock taken by another run in between", true, {line}}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/.pivralink-lock", "", 0600);
        m.MakeFolder("/proc");
        m.MakeFolder("/proc/4242");
        m.MakeFolder("/proc/4343");
        const int first = m.OpenAt(AT_FDCWD, "/out/.pivralink-lock", O_RDWR | O_CLOEXEC, 0);
        const int second = m.OpenAt(AT_FDCWD, "/out/.pivralink-lock", O_RDWR | O_CLOEXEC, 0);
        ASSERT_EQ(m.Lock(first, LOCK_EX | LOCK_NB), 0) << c.name;
        const std::string id = std::to_string(m.StatOf("/out/.pivralink-lock").st_ino);
        m.MakeFile("/proc/locks", c.shownAsItEnds ? "1: FLOCK  ADVISORY  WRITE 4242 00:01:" + id + " 0 EOF\n" : "");
        // The first run ends as /proc/locks is first read; the other takes the lock then, and the
        // file shows it from the next read on.
        struct EndsAsLocksAreRead : ForwardingFileSystem {
            using ForwardingFileSystem::ForwardingFileSystem;
            std::function<void()> onRead;
            int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
                if (std::string_view(name) == "/proc/locks" && onRead) std::exchange(onRead, {})();
                return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
            }
        } shim(m);
        shim.onRead = [&] {
            m.Close(first);
            if (!c.takenInBetween) return;
            m.Lock(second, LOCK_EX | LOCK_NB);
            shim.onRead = [&] { m.MakeFile("/proc/locks", "1: FLOCK  ADVISORY  WRITE 4343 00:01:" + id + " 0 EOF\n"); };
        };
        std::vector<std::string> said;
        Error e;
        {
            UsingFileSystem use(shim);
            OutputFolder out;
            int asked = 0;
            e = out.Acquire(
                "/out", [&] { return ++asked == 4; }, {}, [&](const std::string& l) { said.push_back(l); });
        }
        EXPECT_EQ(e.Text(), c.takenInBetween ? "stopped while another run held the folder \"/out\"" : "") << c.name;
        EXPECT_EQ(said, c.said) << c.name;
    }
}

// On the system's calls: a process that holds the lock, another user's where the test can make
// one, is named with its user.
TEST(OutputFolderLock, OnTheSystemsCallsAWaitNamesTheProcessThatHoldsTheLock) {
    fetest::TempDir dir;
    const std::string folder = dir / "out", lock = folder + "/.pivralink-lock";
    fs::create_directory(folder);
    ASSERT_EQ(Holds(folder), "");
    const uid_t user = ::geteuid() == 0 ? 61002 : ::geteuid();
    int held[2], done[2];
    ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the lock until the test is done with it.
        ::close(held[0]);
        ::close(done[1]);
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        const bool holds = fd >= 0 && ::setresuid(user, user, user) == 0 && ::flock(fd, LOCK_SH) == 0;
        (void)!::write(held[1], holds ? "y" : "n", 1);
        char c;
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(done[0]);
    char holds = 0;
    EXPECT_EQ(::read(held[0], &holds, 1), 1);
    EXPECT_EQ(holds, 'y');
    // A file system that shows /proc/locks another device than its files' (a btrfs subvolume's)
    // names no holder, as the run then says.
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const bool shown = fetest::ReadFile("/proc/locks").find(id) != std::string::npos;
    std::vector<std::string> alerts;
    if (shown) {
        OutputFolder out;
        Error e = out.Acquire(
            folder, [] { return true; }, {}, [&](const std::string& line) { alerts.push_back(line); });
        EXPECT_EQ(e.Text(), "stopped while another run held the folder " + Quoted(folder));
    }
    ::close(done[1]);
    ::close(held[0]);
    ::waitpid(child, nullptr, 0);
    if (!shown) GTEST_SKIP() << "/proc/locks does not show the lock file of " << folder << " by its device";
    EXPECT_EQ(alerts,
              (std::vector<std::string>{"waiting for another run to finish writing in " + Quoted(folder) +
                                        ": the process " + std::to_string(child) + " of the user " +
                                        kelvane::files::UserNamed(user) + " holds its lock file " + Quoted(lock)}));
}

// On the system's calls, /proc mounted with hidepid=2 in a mount namespace of the test's own: a
// lock that another user's process holds, which /proc shows the waiting user no folder of, is
// said as that process's, another user's, not as one taken by a process that has ended.
TEST(OutputFolderLock, OnTheSystemsCallsAHolderThatProcHidesIsSaidAsAnotherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount /proc and run the layer as two users";
    constexpr uid_t kHolder = 61002, kWaiter = 61003;
    fetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "out", lock = folder + "/.pivralink-lock";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(Holds(folder), "");
    std::optional<HoldingChild> holder;
    holder.emplace(lock, kHolder, false);
    ASSERT_EQ(holder->Result(), "held");
    // The waiting run, in a mount namespace of its own whose /proc hides other users' processes.
    const std::string said = AsAnotherUser(0, 0, 022, [&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
            return std::string("skip: /proc cannot be mounted with hidepid=2 here: ") + std::strerror(errno);
        return AsAnotherUser(kWaiter, kWaiter, 022, [&] {
            std::string alerts;
            OutputFolder out;
            Error e = out.Acquire(
                folder, [] { return true; }, {}, [&](const std::string& line) { alerts += line; });
            return alerts + "|" + e.Text();
        });
    });
    const pid_t pid = holder->Pid();
    holder.reset();
    if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6);
    EXPECT_EQ(said, "waiting for another run to finish writing in " + Quoted(folder) + ": the process " +
                        std::to_string(pid) +
                        " of another user (/proc does not show it to this user) holds its "
                        "lock file " +
                        Quoted(lock) + "|stopped while another run held the folder " + Quoted(folder));
}

// On the system's calls: where the process that took a shared lock has ended and a child it
// started holds it on (`flock -s LOCK sleep` whose flock was killed), the wait says that the
// process has ended and names the child, whose folder in /proc shows the lock; the lock of a
// holder that took it itself stays said by that holder alone.
TEST(OutputFolderLock, OnTheSystemsCallsAWaitNamesTheChildThatHoldsOnTheLockOfAProcessThatEnded) {
    for (const bool takerEnds : {true, false}) {
        fetest::TempDir dir;
        const std::string folder = dir / "out", lock = folder + "/.pivralink-lock";
        fs::create_directory(folder);
        ASSERT_EQ(Holds(folder), "");
        int started[2], done[2];
        ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
        // The taker locks the file and starts a child that keeps its descriptor until the test is
        // done, says the child's pid, and ends where it is to.
        const pid_t taker = ::fork();
        ASSERT_GE(taker, 0);
        if (taker == 0) {
            ::close(started[0]);
            ::close(done[1]);
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(started[1]);
                char c;
                (void)!::read(done[0], &c, 1);
                ::_exit(0);
            }
            (void)!::write(started[1], &child, sizeof child);
            if (takerEnds) ::_exit(0);
            char c;
            (void)!::read(done[0], &c, 1);
            ::waitpid(child, nullptr, 0);
            ::_exit(0);
        }
        ::close(started[1]);
        ::close(done[0]);
        pid_t child = 0;
        ASSERT_EQ(::read(started[0], &child, sizeof child), ssize_t(sizeof child));
        ::close(started[0]);
        // The taker gone: its child alone holds the lock.
        if (takerEnds) {
            ASSERT_EQ(::waitpid(taker, nullptr, 0), taker);
        }
        std::vector<std::string> alerts;
        {
            OutputFolder out;
            Error e = out.Acquire(
                folder, [] { return true; }, {}, [&](const std::string& line) { alerts.push_back(line); });
            EXPECT_EQ(e.Text(), "stopped while another run held the folder " + Quoted(folder)) << takerEnds;
        }
        ::close(done[1]);
        if (!takerEnds) ::waitpid(taker, nullptr, 0);
        const std::string me = kelvane::files::UserNamed(::geteuid());
        EXPECT_EQ(alerts, (std::vector<std::string>{
                              "waiting for another run to finish writing in " + Quoted(folder) + ": " +
                              (takerEnds ? "the process " + std::to_string(child) + " of the user " + me +
                                               " (the lock taken by the process " + std::to_string(taker) +
                                               ", which has ended)"
                                         : "the process " + std::to_string(taker) + " of the user " + me) +
                              " holds its lock file " + Quoted(lock)}))
            << takerEnds;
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
// reading is said, as what it gives the group.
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
// them is said.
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
    };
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
             {"sshfs, a folder whose group may not write there, of a user outside it", fetest::KindNamed("sshfs"),
              false, false,
              "{of}, so no run of this user writes there: its owner (or root) lets this user in with chgrp to a group "
              "of this user's and chmod g+w \"/out\", which lets that group write there too" +
                  instead,
              0, true},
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

// A lock file of another user's in the user's own folder, which only the user may write in, is
// left as it is: the others' reading that the user reaches it by lets in every other user too,
// and a lock that is said for what it lets in names them beside its group. One that lets in no
// more than the user needs is not said, and one that keeps the user out is said as it was.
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
    struct Case {
        mode_t mode;
        const char* does;  // what it is said to do (none: it is not said)
    };
    const std::string group = kelvane::files::GroupNamed(kOthersGroup);
    const std::string letsIn = "lets in the runs of the group " + group +
                               " and of the other users, who may not write in the folder";
    for (const Case& c : std::vector<Case>{
             {0644, letsIn.c_str()}, {0640, "keeps out the runs of the other users"}, {0604, nullptr}}) {
        ModelFileSystem m;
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
            EXPECT_EQ(said.substr(0, said.find(": it ") + 2), "|log: " + line) << Octal(c.mode);
        } else {
            EXPECT_EQ(said, "") << Octal(c.mode);
        }
        EXPECT_EQ(Octal(m.StatOf("/out/.pivralink-lock").st_mode), Octal(c.mode));
    }
}

// Whether the user `uid`, who owns not the file that `st` shows and is of its group where
// `ofTheGroup`, may read it by its mode and the ACL of the bytes `acl` (none: empty), as the
// system decides: a named entry, masked, before the group's and the others' bits.
bool MayRead(uid_t uid, bool ofTheGroup, const struct stat& st, const std::string& acl) {
    std::optional<uint32_t> named, mask;
    for (size_t at = 4; at + 8 <= acl.size(); at += 8) {
        auto field = [&](size_t from, int n) {
            uint32_t v = 0;
            for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(acl[at + from + size_t(i)]);
            return v;
        };
        if (field(0, 2) == AclTag::kUser && field(4, 4) == uid) named = field(2, 2);
        if (field(0, 2) == AclTag::kMask) mask = field(2, 2);
    }
    // With an ACL, the mode's group bits are its mask.
    if (named) return *named & (mask ? *mask : 7) & 4;
    return ofTheGroup ? st.st_mode & S_IRGRP : st.st_mode & S_IROTH;
}

// A teammate's lock in a team's folder whose owner is not of its group, which that owner reads
// by the others' bits (as a run where the file system kept no ACL left it), is given the owner's
// named entry in their place: at no moment, each mode and ACL that it passes through looked at,
// is it closed to that owner. Beside it, a lock that has the entry already, and one whose folder's
// owner is of the group, which the group's bits let in.
TEST(OutputFolderLock, TheFoldersOwnerFindsATeammatesLockOpenAtEveryMomentOfItsMending) {
    constexpr gid_t kTeam = 1234;
    constexpr uid_t kLead = 61000;
    const std::string ofTheLead =
        AclOf({{kOwner, 6, ~0u}, {AclTag::kUser, 4, kLead}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
    struct Case {
        const char* name;
        mode_t earlier;          // the lock's mode before the run
        std::string earlierAcl;  // and its ACL (none: empty)
        bool leadOfTheTeam;      // the folder's owner is of its group
        std::string acl;         // that the lock has after the run (none: empty)
    };
    for (const Case& c :
         std::vector<Case>{{"a 0644 lock that the owner reads by the others' bits", 0644, "", false, ofTheLead},
                           {"a 0640 lock that names the owner", 0640, ofTheLead, false, ofTheLead},
                           {"a 0644 lock in a folder whose owner is of its group", 0644, "", true, ""}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", 02775);
        m.Chown("/out", kLead);
        m.groupsOfUsers[kLead] = c.leadOfTheTeam ? std::set<gid_t>{kTeam} : std::set<gid_t>{};
        m.MakeFile("/out/.pivralink-lock", "", c.earlier, kTeam);
        if (!c.earlierAcl.empty()) m.SetAcl("/out/.pivralink-lock", c.earlierAcl);
        std::vector<std::string> closed;
        m.afterRightsChange = [&] {
            const struct stat st = m.StatOf("/out/.pivralink-lock");
            const std::string acl = m.AttributesOf("/out/.pivralink-lock")["system.posix_acl_access"];
            if (!MayRead(kLead, c.leadOfTheTeam, st, acl)) closed.push_back(Octal(st.st_mode));
        };
        std::string said;
        {
            UsingFileSystem use(m);
            said = Holds("/out");
        }
        m.afterRightsChange = {};
        EXPECT_EQ(said, "") << c.name;
        EXPECT_EQ(closed, std::vector<std::string>{}) << c.name << ": closed to the folder's owner at these modes";
        const struct stat st = m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(Octal(st.st_mode), "0640") << c.name;
        EXPECT_EQ(m.AttributesOf("/out/.pivralink-lock")["system.posix_acl_access"], c.acl) << c.name;
        EXPECT_TRUE(MayRead(kLead, c.leadOfTheTeam, st, c.acl)) << c.name;
    }
}

// The lock file of "/out" closed to the run's user while its name leads to the file of the inode
// number `closed`, as another user's 0640 lock is to a folder's owner outside its group; and
// `beforeSwap`, where given, run once right before the run swaps a lock of its own in. The folder's
// fdinfo is read from "/proc/self/fdinfo/folder", whatever its descriptor.
class ClosedLock final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    ino_t closed = 0;
    std::function<void()> beforeSwap, atPause;
    // Locks fail with this error (0: none), as where the system runs out of locks.
    int lockError = 0;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if (std::string_view(name).starts_with("/proc/self/fdinfo/"))
            return ForwardingFileSystem::OpenAt(dir, "/proc/self/fdinfo/folder", flags, mode);
        struct stat st {};
        if (std::string_view(name) == ".pivralink-lock" && ForwardingFileSystem::StatAt(dir, name, st, 0) == 0 &&
            st.st_ino == closed) {
            errno = EACCES;
            return -1;
        }
        return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        if (beforeSwap && (flags & RENAME_EXCHANGE)) std::exchange(beforeSwap, nullptr)();
        return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    void Pause(std::chrono::milliseconds time) override {
        if (atPause) std::exchange(atPause, nullptr)();
        ForwardingFileSystem::Pause(time);
    }
    int Lock(int fd, int operation) override {
        if (lockError) {
            errno = lockError;
            return -1;
        }
        return ForwardingFileSystem::Lock(fd, operation);
    }
};

// A team's folder "/out" of the run's user and the group kLockTeam (2775), with a teammate's lock
// of mode 0640 in it, /proc of the model, and `holder`, where given, a process of that user that
// holds the lock (shared, as flock -s does), as /proc/locks and its folder there show it; there, of
// the device `device` (the file's own, 00:01, or one that only the folder's mount has, as a btrfs
// subvolume's file shows another).
constexpr gid_t kLockTeam = 1234;
constexpr uid_t kTeammate = 61002;
struct TeamsLock {
    ModelFileSystem m;
    ino_t lock = 0;
    explicit TeamsLock(std::optional<uid_t> holder, FileSystemKind kind = FileSystemKinds().front(),
                       const std::string& device = "00:01")
        : m(kind) {
        m.MakeFolder("/out");
        m.Chgrp("/out", kLockTeam);
        m.Chmod("/out", 02775);
        m.MakeFile("/out/.pivralink-lock", "", 0640, kLockTeam);
        m.Chown("/out/.pivralink-lock", kTeammate);
        m.groupsOfUsers[kTeammate] = {kLockTeam};
        lock = m.StatOf("/out/.pivralink-lock").st_ino;
        m.MakeFolder("/proc");
        std::string locks;
        if (holder) {
            m.MakeFolder("/proc/4242");
            m.Chown("/proc/4242", *holder);
            const int fd = m.OpenAt(AT_FDCWD, "/out/.pivralink-lock", O_RDONLY | O_CLOEXEC, 0);
            EXPECT_EQ(m.Lock(fd, LOCK_SH | LOCK_NB), 0);
            locks = "1: FLOCK  ADVISORY  READ 4242 " + device + ":" + std::to_string(lock) + " 0 EOF\n";
        }
        if (device != "00:01") {
            m.MakeFolder("/proc/self");
            m.MakeFolder("/proc/self/fdinfo");
            m.MakeFile("/proc/self/fdinfo/folder", "pos:\t0\nflags:\t02100000\nmnt_id:\t40\nino:\t2\n");
            m.mounts = {{1, makedev(0, 2), "rootfs"}, {40, makedev(0, 77), "btrfs"}};
        }
        m.MakeFile("/proc/locks", locks);
    }
};

// What a run of the folder's owner says, holding "/out" of `t` through `shim` until it stops at its
// third look: its error, and after it each alert, with "|" before each.
std::string OwnersRunSays(ClosedLock& shim) {
    std::string said;
    int asked = 0;
    UsingFileSystem use(shim);
    OutputFolder out;
    Error e = out.Acquire(
        "/out", [&] { return ++asked >= 3; }, {}, [&](const std::string& line) { said += "|" + line; });
    out.Release();
    return e.Text() + said;
}

// The folder's owner, whom a teammate's lock keeps out, puts a lock of its own in its place: made
// under a new name and swapped in, the old one gone. The new lock is the run's own only once no
// process that may be a writer's holds the old one, as /proc/locks shows: one of a user who may not
// write there holds nobody up, a teammate's is waited for, with the wait said. A file system that
// swaps no names takes a plain rename. Where /proc/locks cannot be read no lock is replaced, and
// the run is refused as before.
TEST(OutputFolderLock, TheFoldersOwnerReplacesALockClosedToItOnceNoWritersRunHoldsIt) {
    const std::string lock = Quoted("/out/.pivralink-lock");
    const std::string refused = "cannot lock the folder \"/out\": Permission denied; its lock file " + lock +
                                " is of mode 0640 and of the user " + kelvane::files::UserNamed(kTeammate);
    FileSystemKind noSwaps = FileSystemKinds().front();
    noSwaps.renameFlags = 0;
    struct Case {
        const char* name;
        std::optional<uid_t> holder;
        std::string said;  // (the start of) what the run says
        bool replaced;
        FileSystemKind kind = FileSystemKinds().front();
        bool locksUnread = false;
        std::string device = "00:01";  // of the holder's line in /proc/locks
        int lockError = 0;             // of every lock taken
    };
    for (const Case& c : std::vector<Case>{
             {"no holder", std::nullopt, "", true},
             // A user of no account, never the run's own (which may be nobody's, 65534).
             {"held by a user who may not write there", 61003, "", true},
             {"held by a teammate's process", kTeammate,
              "stopped while another run held the folder \"/out\"|waiting for another run to finish writing in "
              "\"/out\": the process 4242 of the user " +
                  kelvane::files::UserNamed(kTeammate) + " holds its earlier lock file, which this run replaced",
              true},
             // A holder that may be a writer's is waited for where /proc/locks cannot tell it to hold
             // that very file.
             {"held, as only the file system's device shows, by a teammate's process", kTeammate,
              "stopped while another run held the folder \"/out\"|waiting for another run to finish writing in "
              "\"/out\": which process holds its earlier lock file, which this run replaced cannot be told: "
              "/proc/locks shows a lock of a file of its inode number on its file system, whose subvolumes share "
              "inode numbers, by the process 4242 of the user " +
                  kelvane::files::UserNamed(kTeammate) + ", which this user cannot see to hold that very file",
              true, FileSystemKinds().front(), false, "00:4d"},
             {"/proc/locks that cannot be read", std::nullopt, refused, false, FileSystemKinds().front(), true},
             {"a file system that swaps no names", std::nullopt, "", true, noSwaps},
             // The new lock goes with the failure, and the old one stays.
             {"a new lock that cannot be locked", std::nullopt, "cannot lock the folder \"/out\": No locks available",
              false, FileSystemKinds().front(), false, "00:01", ENOLCK}}) {
        TeamsLock t(c.holder, c.kind, c.device);
        if (c.locksUnread) t.m.FailReads("/proc/locks", EIO);
        ClosedLock shim(t.m);
        shim.closed = t.lock;
        shim.lockError = c.lockError;
        // While the run waits for the old lock's holders, the old lock keeps a name: else its inode
        // number could be another file's, whose lock /proc/locks would show as the old one's.
        std::optional<bool> oldNamedInTheWait;
        shim.atPause = [&] {
            oldNamedInTheWait = false;
            for (const std::string& n : t.m.Names("/out"))
                if (t.m.StatOf("/out/" + n).st_ino == t.lock) oldNamedInTheWait = true;
        };
        const std::string said = OwnersRunSays(shim);
        EXPECT_NE(oldNamedInTheWait, std::optional<bool>(false)) << c.name;
        // A refusal says more after its start; what else a run says is said whole.
        EXPECT_TRUE(c.replaced || c.lockError ? said == c.said
                                              : said.starts_with(c.said) && said.size() > c.said.size())
            << c.name << ": " << said;
        const struct stat st = t.m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(st.st_ino != t.lock, c.replaced) << c.name;
        EXPECT_EQ(st.st_uid, c.replaced ? ::geteuid() : kTeammate) << c.name;
        EXPECT_EQ(Octal(st.st_mode), "0640") << c.name;
        EXPECT_EQ(st.st_gid, kLockTeam) << c.name;
        EXPECT_EQ(t.m.Names("/out"), std::vector<std::string>{".pivralink-lock"}) << c.name;
    }
}

// Two runs that replace the lock at once leave one lock for all: where another run's lock took the
// name first, what the swap brings out is not the lock that this run found, so the names swap back
// and this run waits for the other's lock, which it then finds under the name; on a file system
// that swaps no names, the look right before the rename finds the other's lock, and this run
// renames nothing over it. A run that waits for a lock that another user holds, and that a run
// replaces meanwhile, takes the new lock.
TEST(OutputFolderLock, ALockReplacedByTwoRunsAtOnceStaysOneLock) {
    FileSystemKind noSwaps = FileSystemKinds().front();
    noSwaps.renameFlags = 0;
    for (const FileSystemKind& kind : {FileSystemKinds().front(), noSwaps}) {
        const bool swaps = kind.renameFlags != 0;
        TeamsLock t(std::nullopt, kind);
        ClosedLock shim(t.m);
        shim.closed = t.lock;
        int other = -1;
        shim.beforeSwap = [&] {
            // The other run's lock, held, swapped in before this run's.
            t.m.MakeFile("/out/.pivralink-lock.other", "", 0640, kLockTeam);
            other = t.m.OpenAt(AT_FDCWD, "/out/.pivralink-lock.other", O_RDWR | O_CLOEXEC, 0);
            ASSERT_EQ(t.m.Lock(other, LOCK_EX | LOCK_NB), 0);
            ASSERT_EQ(t.m.RenameAt(AT_FDCWD, "/out/.pivralink-lock.other", AT_FDCWD, "/out/.pivralink-lock"), 0);
        };
        const std::string said = OwnersRunSays(shim);
        // Where it swaps none, the run is refused as though it found no lock to replace: a window
        // that FORMAT.md leaves.
        EXPECT_TRUE(said.starts_with(swaps ? "stopped while another run held the folder \"/out\""
                                           : "cannot lock the folder \"/out\": Permission denied"))
            << kind.name << ": " << said;
        struct stat held {};
        ASSERT_EQ(t.m.Stat(other, held), 0);
        EXPECT_EQ(t.m.StatOf("/out/.pivralink-lock").st_ino, held.st_ino) << kind.name;
        EXPECT_EQ(t.m.Names("/out"), std::vector<std::string>{".pivralink-lock"}) << kind.name;
    }
    {
        // A teammate's run waits for a lock that a user who may not write there holds; another run
        // replaces it, and the waiting run takes the new one.
        TeamsLock t(65534);
        ClosedLock shim(t.m);
        shim.atPause = [&] {
            t.m.MakeFile("/out/.pivralink-lock.new", "", 0640, kLockTeam);
            ASSERT_EQ(t.m.RenameAt(AT_FDCWD, "/out/.pivralink-lock.new", AT_FDCWD, "/out/.pivralink-lock"), 0);
        };
        t.m.user = kTeammate;
        const std::string said = OwnersRunSays(shim);
        EXPECT_EQ(said.substr(0, said.find('|')), "") << said;
        EXPECT_NE(t.m.StatOf("/out/.pivralink-lock").st_ino, t.lock);
    }
}

// A lock whose named entry outlives a chown of the folder (the former owner's, who may write there
// no longer, and who could hold it) is replaced by a writer's run, with one that names the new
// owner where that owner is not of the group, and that names nobody where it is; where that former
// owner holds it then, the run waits for nobody. Beside it, a lock whose entry names the new owner
// stays as it is.
TEST(OutputFolderLock, AWritersRunReplacesALockWhoseEntryNamesAFormerOwner) {
    constexpr uid_t kFormer = 61000, kNew = 61005;
    auto lockNaming = [](uid_t owner) {
        return AclOf(
            {{kOwner, 6, ~0u}, {AclTag::kUser, 4, owner}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
    };
    struct Case {
        const char* name;
        uid_t named;
        bool formerHolds;
        bool replaced;
        bool newOwnerOfTheTeam = false;
    };
    for (const Case& c :
         std::vector<Case>{{"the former owner's entry", kFormer, false, true},
                           {"the former owner's entry, that owner holding the lock", kFormer, true, true},
                           {"the new owner's entry", kNew, false, false},
                           // No entry is to be there: one too many is as wrong as one missing.
                           {"the former owner's entry, the new owner of the team", kFormer, false, true, true}}) {
        TeamsLock t(c.formerHolds ? std::optional<uid_t>(kFormer) : std::nullopt);
        t.m.SetAcl("/out/.pivralink-lock", lockNaming(c.named));
        t.m.Chown("/out", kNew);
        t.m.groupsOfUsers[kFormer] = {};
        t.m.groupsOfUsers[kNew] = c.newOwnerOfTheTeam ? std::set<gid_t>{kLockTeam} : std::set<gid_t>{};
        ForwardingFileSystem shim(t.m);
        std::string said;
        {
            UsingFileSystem use(shim);
            said = Holds("/out");
        }
        EXPECT_EQ(said, "") << c.name;
        const struct stat st = t.m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(st.st_ino != t.lock, c.replaced) << c.name;
        EXPECT_EQ(t.m.AttributesOf("/out/.pivralink-lock")["system.posix_acl_access"],
                  c.newOwnerOfTheTeam ? "" : lockNaming(kNew))
            << c.name;
        EXPECT_EQ(t.m.Names("/out"), std::vector<std::string>{".pivralink-lock"}) << c.name;
    }
}

// On the system's calls: the lock file lets in everyone who may write in the folder, its owner
// too where that owner is not of the folder's group (a lead's folder that root gave a team's
// group), after a teammate's run made the lock: by a named entry of the lock's ACL, or where the
// file system keeps no ACLs, by a lock of the owner's own that the owner's run puts in its place
// (where the folder hands its group down), else by the others' reading, which lets in a user
// outside the team too, as the run that makes the lock says once, with the way that makes it let
// in the team alone; that way, taken, does. Where ACLs are kept a user outside the team who may
// not write there cannot open it; nor does a lock whose folder's owner is of its group by the
// system's own entries get an ACL.
TEST(OutputFolderLock, OnTheSystemsCallsTheFoldersOwnerOutsideItsGroupHoldsTheFolderAfterATeammate) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team and a folder's owner";
    constexpr uid_t kLead = 61000, kMate = 61002, kOutsider = 61003;
    constexpr gid_t kTeam = 61001, kLeads = 61000, kOutsiders = 61003;
    const char* const access = "system.posix_acl_access";
    // A file system that keeps no ACLs, as a share mounted without them: the runs' calls refuse one;
    // or, `absent`, one that says at each look that a file has none, and refuses one all the same;
    // or, `listed`, one that does so and lists no attribute, as a bindfs view with --xattr-none.
    class WithoutAcls final : public ForwardingFileSystem {
    public:
        using ForwardingFileSystem::ForwardingFileSystem;
        bool absent = false, unlisted = false;
        static bool Refused(const char* name, int err = EOPNOTSUPP) {
            if (std::string_view(name) != "system.posix_acl_access") return false;
            errno = err;
            return true;
        }
        ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override {
            return Refused(name, absent ? ENODATA : EOPNOTSUPP)
                       ? -1
                       : ForwardingFileSystem::GetAttribute(fd, name, value, size);
        }
        ssize_t ListAttributes(int fd, char* names, size_t size) override {
            if (!unlisted) return ForwardingFileSystem::ListAttributes(fd, names, size);
            errno = EOPNOTSUPP;
            return -1;
        }
        int SetAttribute(int fd, const char* name, const void* value, size_t size) override {
            return Refused(name) ? -1 : ForwardingFileSystem::SetAttribute(fd, name, value, size);
        }
        int RemoveAttribute(int fd, const char* name) override {
            return Refused(name) ? -1 : ForwardingFileSystem::RemoveAttribute(fd, name);
        }
    };
    enum class Acls { kept, refused, absent, unlisted };
    for (const auto& [mode, kept] : std::vector<std::pair<mode_t, Acls>>{{02775, Acls::kept},
                                                                         {0775, Acls::kept},
                                                                         {02775, Acls::refused},
                                                                         {0775, Acls::refused},
                                                                         {02775, Acls::absent},
                                                                         {0775, Acls::absent},
                                                                         {02775, Acls::unlisted},
                                                                         {0775, Acls::unlisted}}) {
        const bool refused = kept != Acls::kept;
        const std::string name = "a lead's folder of mode " + Octal(mode) +
                                 (kept == Acls::refused    ? ", on a file system that keeps no ACLs"
                                  : kept == Acls::absent   ? ", on a view that shows none and takes none"
                                  : kept == Acls::unlisted ? ", on a view that shows, lists and takes none"
                                                           : "");
        WithoutAcls withoutAcls(kelvane::files::SystemFileSystem());
        withoutAcls.absent = kept == Acls::absent || kept == Acls::unlisted;
        withoutAcls.unlisted = kept == Acls::unlisted;
        auto Holds = [&](const std::string& folder) {
            if (!refused) return ::Holds(folder);
            UsingFileSystem use(withoutAcls);
            return ::Holds(folder);
        };
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, mode), lock = team + "/.pivralink-lock";
        ASSERT_EQ(::chown(team.c_str(), kLead, kTeam), 0);
        ASSERT_EQ(::chmod(team.c_str(), mode), 0);
        // Whether the file system keeps ACLs, as a file of the folder shows.
        const std::string probe = dir.Write("probe", "");
        const std::string acl =
            AclOf({{kOwner, 6, ~0u}, {kUser, 4, kLead}, {kGroup, 0, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
        const bool acls = !refused && ::setxattr(probe.c_str(), access, acl.data(), acl.size(), 0) == 0;
        // Without ACLs no lock of the team's lets the lead in but with every other user: where the
        // folder hands its group down, the lead's run puts a lock of its own, of the team's group,
        // in place of the mate's; where it does not, the mate's lets the others read it, and the
        // mate's run that makes it says so, with the way out.
        const bool replaced = !acls && (mode & S_ISGID);
        const bool othersRead = !acls && !replaced;
        const std::string othersLetIn =
            "the lock file " + Quoted(lock) + " lets in the runs of the user " + kelvane::files::UserNamed(kLead) +
            ", who may write in the folder, by the others' reading, and so those of every other user too, who may not "
            "write there and may hold its writers up: its file system keeps no ACLs, by whose entries alone a lock "
            "lets in a user who is not of its group, or a group that it is not of, without every other user; root "
            "makes it let in only the folder's writers by making the user " +
            kelvane::files::UserNamed(kLead) + " a member of the group " + kelvane::files::GroupNamed(kTeam) +
            ", or with chmod g+s " + Quoted(team) +
            ", by which the folder gives new files that group, after which the lock, removed while no run holds the "
            "folder (rm " +
            Quoted(lock) + "), is made anew by the next run";
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return Holds(team); }),
                  othersRead ? "|log: " + othersLetIn + "|alert: " + othersLetIn : "")
            << name;
        // Said at the run that makes the lock, not at each run after it.
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return Holds(team); }), "") << name;
        EXPECT_EQ(AsAnotherUser(kLead, kLeads, 022, [&] { return Holds(team); }), "") << name;
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, replaced ? kLead : kMate) << name;
        EXPECT_EQ(st.st_gid, kTeam) << name;
        EXPECT_EQ(Octal(st.st_mode), othersRead ? "0644" : "0640") << name;
        EXPECT_EQ(fs::directory_iterator(team)->path().filename(), ".pivralink-lock") << name << ": nothing else left";
        auto holdsTheLock = [&] { return HoldsTheLock(lock); };
        EXPECT_EQ(AsAnotherUser(kLead, kLeads, 022, holdsTheLock), "held") << name;
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, holdsTheLock), "held") << name;
        EXPECT_EQ(AsAnotherUser(kOutsider, kOutsiders, 022, holdsTheLock), othersRead ? "held" : std::strerror(EACCES))
            << name;
        if (!othersRead) continue;
        // The way out, taken: the folder given its group down, and the lock removed.
        ASSERT_EQ(::chmod(team.c_str(), mode | S_ISGID), 0);
        ASSERT_EQ(::unlink(lock.c_str()), 0);
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return Holds(team); }), "") << name;
        EXPECT_EQ(AsAnotherUser(kLead, kLeads, 022, [&] { return Holds(team); }), "") << name;
        EXPECT_EQ(AsAnotherUser(kLead, kLeads, 022, holdsTheLock), "held") << name;
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, holdsTheLock), "held") << name;
        EXPECT_EQ(AsAnotherUser(kOutsider, kOutsiders, 022, holdsTheLock), std::strerror(EACCES)) << name;
    }
    // A folder's owner of the folder's group by the system's entries (its own group): the group's
    // reading lets it in, and the lock has no ACL.
    const passwd* known = ::getpwnam("daemon");
    if (!known || known->pw_uid == 0) {
        std::printf("the folder of a user of its group passed over: the system has no user \"daemon\"\n");
        return;
    }
    const uid_t owner = known->pw_uid;
    const gid_t group = known->pw_gid;
    fetest::TempDir dir;
    const std::string team = TeamFolder(dir, group, 02775), lock = team + "/.pivralink-lock";
    ASSERT_EQ(::chown(team.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
    EXPECT_EQ(AsAnotherUser(kMate, group, 022, [&] { return Holds(team); }), "");
    EXPECT_EQ(AsAnotherUser(owner, group, 022, [&] { return Holds(team); }), "");
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(Octal(st.st_mode), "0640");
    EXPECT_LT(::getxattr(lock.c_str(), access, nullptr, 0), 0);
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
        const gid_t of = team ? kTeam : kUsers;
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
        const bool roots = c.kind == kRootsLock || c.kind == kRootsLockNamingTheOwner || c.kind == kRootsLockSticky;
        if (!team || kept) {
            const uid_t owner = roots ? 0 : kOther;
            ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            ASSERT_EQ(::chown(lock.c_str(), owner, owner), 0);
            ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
            if (c.kind == kRootsLockNamingTheOwner && !givesAcl(lock, {{kOwner, 6, ~0u},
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
