// Who may open the lock file of an output folder: the rights it is made with and given, by the
// folder's mode and ACL, as each run of the team finds them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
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

using Acl = std::vector<std::array<uint32_t, 3>>;
// An ACL whose owner, group and other entries give `owner`, `group` and `other`, masked by `mask`,
// and whose named entries are `named`, in the order of an ACL.
Acl AclWith(uint32_t owner, const Acl& named, uint32_t group, uint32_t mask, uint32_t other) {
    constexpr uint32_t kNone = ~0u;
    Acl entries{{kOwner, owner, kNone}};
    for (const auto& e : named)
        if (e[0] == AclTag::kUser) entries.push_back(e);
    entries.push_back({kGroup, group, kNone});
    for (const auto& e : named)
        if (e[0] == AclTag::kNamedGroup) entries.push_back(e);
    entries.push_back({kMask, mask, kNone});
    entries.push_back({kOther, other, kNone});
    return entries;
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
    constexpr uint32_t kWriter = 61003, kReader = 61004, kWriters = 61005;
    using Acl = std::vector<std::array<uint32_t, 3>>;
    const auto acl = AclWith;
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

// A lock names nobody whom its classes let in already, by the rights that the kernel applies,
// whatever groups a process holds: not root, who passes, nor the group that it is of, whose bits it
// reads by, nor, where both its group and the others read it, a user or a group. So in a folder of
// root's that everyone may write in, a user's lock has no ACL; where the file system keeps none,
// nothing is said of it; and a run of another user finds nothing to replace and nothing to say.
// Beside them, those whom the classes do not let in keep their entries: where the others may not
// write there, the folder's owner and group; where an entry of no rights keeps out a group (whose
// members the kernel takes before the others' bits), every user, whatever the system's entries say
// of its groups (its processes may hold one that they do not list), and every group; but never
// root, of whom the system does not tell either.
TEST(OutputFolderLock, ALockNamesNobodyWhomItsClassesLetIn) {
    constexpr uid_t kMaker = 61000, kNext = 61001, kOwnerOf = 61004;
    constexpr gid_t kTeam = 1234, kReaders = 61007;
    using Acl = std::vector<std::array<uint32_t, 3>>;
    const auto acl = AclWith;
    const Acl keepsReadersOut = acl(7, {{AclTag::kNamedGroup, 5, kReaders}}, 7, 7, 7);
    struct Case {
        const char* name;
        const char* kind;
        uid_t folderOwner;
        mode_t folderMode;
        std::optional<std::set<gid_t>> ownersGroups;  // as the system's entries give them (none: not told)
        mode_t mode;                                  // the lock's after the run
        Acl lock{};                                   // and its ACL (none: empty)
        Acl folder{};
    };
    for (const Case& c : std::vector<Case>{
             {"a folder of root's that everyone may write in", "ext4", 0, 0777, std::nullopt, 0644},
             {"the same, on a file system that keeps no ACLs", "ntfs_3g_with_permissions", 0, 0777, std::nullopt, 0644},
             {"a user's folder that everyone may write in, of a user of no group", "ext4", kOwnerOf, 0777,
              std::set<gid_t>{}, 0644},
             {"the same, of a user whose groups the system does not tell", "ext4", kOwnerOf, 0777, std::nullopt, 0644},
             {"the same, whose ACL keeps out a group that its owner may be of", "ext4", kOwnerOf, 0777, std::nullopt,
              0644,
              acl(6,
                  {{AclTag::kUser, 4, kOwnerOf}, {AclTag::kNamedGroup, 4, kTeam}, {AclTag::kNamedGroup, 0, kReaders}},
                  4, 4, 4),
              keepsReadersOut},
             {"the same, of a user of no group", "ext4", kOwnerOf, 0777, std::set<gid_t>{}, 0644,
              acl(6,
                  {{AclTag::kUser, 4, kOwnerOf}, {AclTag::kNamedGroup, 4, kTeam}, {AclTag::kNamedGroup, 0, kReaders}},
                  4, 4, 4),
              keepsReadersOut},
             {"a user's team folder that the others may not write in", "ext4", kOwnerOf, 0775, std::set<gid_t>{}, 0640,
              acl(6, {{AclTag::kUser, 4, kOwnerOf}, {AclTag::kNamedGroup, 4, kTeam}}, 0, 4, 0)},
             // Its group reads the lock by the group's bits: an entry naming it too would say nothing.
             {"the same, handing down its group, which its ACL names too", "ext4", kOwnerOf, 02770, std::set<gid_t>{},
              0640, acl(6, {{AclTag::kUser, 4, kOwnerOf}}, 4, 4, 0),
              acl(7, {{AclTag::kNamedGroup, 7, kTeam}}, 7, 7, 0)},
             // Root passes: its folder's ACL names no user the lock has to.
             {"a team folder of root's whose ACL lets a user outside the team write", "ext4", 0, 0770, std::nullopt,
              0640, acl(6, {{AclTag::kNamedGroup, 4, kTeam}}, 0, 4, 0),
              acl(7, {{AclTag::kUser, 7, kMaker}}, 7, 7, 0)}}) {
        ModelFileSystem m(KindNamed(c.kind));
        m.user = m.owner = kMaker;
        m.groupsNotOf = {kTeam, kReaders};
        if (c.ownersGroups) m.groupsOfUsers[kOwnerOf] = *c.ownersGroups;
        m.MakeFolder("/out");
        m.Chown("/out", c.folderOwner);
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", c.folderMode);
        if (!c.folder.empty()) m.SetAcl("/out", AclOf(c.folder));
        UsingFileSystem use(m);
        EXPECT_EQ(Holds("/out"), "") << c.name;
        const struct stat st = m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(Octal(st.st_mode), Octal(c.mode)) << c.name;
        EXPECT_EQ(m.AttributesOf("/out/.pivralink-lock")["system.posix_acl_access"],
                  c.lock.empty() ? "" : AclOf(c.lock))
            << c.name;
        // Another user's run, whom the lock lets in, finds nothing to replace or to say.
        if (c.mode != 0644) continue;
        m.user = m.owner = kNext;
        EXPECT_EQ(Holds("/out"), "") << c.name;
        EXPECT_EQ(m.StatOf("/out/.pivralink-lock").st_ino, st.st_ino) << c.name;
    }
}

// The kernel lets a process in by the groups that it holds, which the system's entries may lead or
// lag: a member added while logged in holds the group from its next login, one removed holds it
// until then. So where the lock can have an ACL, a writer whom the folder's ACL names keeps its
// entry whatever those entries say of its groups, and so does the folder's owner, its ACL or its
// mode alone; where the lock can have none, they are all there is to judge by: the folder's owner
// of the lock's group by them is left to the group's reading, one outside it let in by the
// others' (as that run says).
TEST(OutputFolderLock, ANamedWriterKeepsItsEntryWhateverTheSystemSaysOfItsGroups) {
    constexpr uid_t kMaker = 61000, kWriter = 61003, kLead = 61010;
    constexpr gid_t kTeam = 1234;
    using Acl = std::vector<std::array<uint32_t, 3>>;
    const auto acl = AclWith;
    const Acl namesTheWriter = acl(7, {{AclTag::kUser, 7, kWriter}}, 7, 7, 5);
    const Acl lockOfWriterAndLead = acl(6, {{AclTag::kUser, 4, kWriter}, {AclTag::kUser, 4, kLead}}, 4, 4, 0);
    const Acl lockOfLead = acl(6, {{AclTag::kUser, 4, kLead}}, 4, 4, 0);
    struct Case {
        const char* name;
        const char* kind;
        mode_t folderMode;
        Acl folder;                                    // the folder's ACL (none: empty)
        std::optional<std::set<gid_t>> writersGroups;  // as the system's entries give them (none: not told)
        std::set<gid_t> leadsGroups;                   // the folder's owner's, as they give them
        mode_t mode;                                   // the lock's after the run
        Acl lock{};                                    // and its ACL (none: empty)
        bool othersRead = false;                       // the run says that the others' reading lets the owner in
    };
    for (const Case& c : std::vector<Case>{{"a writer of the team by the system's entries",
                                            "ext4",
                                            02775,
                                            namesTheWriter,
                                            std::set<gid_t>{kTeam},
                                            {kTeam},
                                            0640,
                                            lockOfWriterAndLead},
                                           {"a writer outside the team by them",
                                            "ext4",
                                            02775,
                                            namesTheWriter,
                                            std::set<gid_t>{},
                                            {kTeam},
                                            0640,
                                            lockOfWriterAndLead},
                                           {"a writer whose groups they do not tell",
                                            "ext4",
                                            02775,
                                            namesTheWriter,
                                            std::nullopt,
                                            {kTeam},
                                            0640,
                                            lockOfWriterAndLead},
                                           {"a folder of a mode alone, its owner of the team by them",
                                            "ext4",
                                            02775,
                                            {},
                                            std::nullopt,
                                            {kTeam},
                                            0640,
                                            lockOfLead},
                                           {"a folder of a mode alone, its owner outside the team by them",
                                            "ext4",
                                            02775,
                                            {},
                                            std::nullopt,
                                            {},
                                            0640,
                                            lockOfLead},
                                           {"its owner of the team by them, on a file system that keeps no ACLs",
                                            "ntfs_3g_with_permissions",
                                            0775,
                                            {},
                                            std::nullopt,
                                            {kTeam},
                                            0640},
                                           {"its owner outside the team by them, on a file system that keeps no ACLs",
                                            "ntfs_3g_with_permissions",
                                            0775,
                                            {},
                                            std::nullopt,
                                            {},
                                            0644,
                                            {},
                                            true}}) {
        ModelFileSystem m(KindNamed(c.kind));
        m.user = m.owner = kMaker;
        m.MakeFolder("/out");
        m.Chown("/out", kLead);
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", c.folderMode);
        if (!c.folder.empty()) m.SetAcl("/out", AclOf(c.folder));
        m.groupsOfUsers[kLead] = c.leadsGroups;
        if (c.writersGroups) m.groupsOfUsers[kWriter] = *c.writersGroups;
        UsingFileSystem use(m);
        const std::string said = Holds("/out");
        EXPECT_EQ(said.find("by the others' reading") != std::string::npos, c.othersRead) << c.name << ": " << said;
        if (!c.othersRead) {
            EXPECT_EQ(said, "") << c.name;
        }
        const struct stat st = m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(Octal(st.st_mode), Octal(c.mode)) << c.name;
        EXPECT_EQ(st.st_gid, kTeam) << c.name;
        EXPECT_EQ(m.AttributesOf("/out/.pivralink-lock")["system.posix_acl_access"],
                  c.lock.empty() ? "" : AclOf(c.lock))
            << c.name;
    }
}

// On the system's calls: a writer whom a team folder's ACL names, of the team by the system's
// entries, whose run does not hold that group (as a member added while logged in does not until
// its next login), holds the folder after a teammate's run made the lock; so, beside it, does its
// run that holds the group, and one that holds a group that those entries no longer give it (as a
// member removed while logged in does until then). A lock left without the writer's entry (as an
// earlier build made it) keeps the first run out, with the ways that a new login and the
// teammate's next run take, as the refusal says.
TEST(OutputFolderLock, OnTheSystemsCallsANamedWriterWhoseRunLacksItsGroupHoldsTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team and its writers";
    // A user whom the system's entries make a member of its own group, as they do every user.
    const passwd* known = ::getpwnam("daemon");
    if (!known || known->pw_uid == 0) GTEST_SKIP() << "the system has no user \"daemon\"";
    const uid_t writer = known->pw_uid;
    constexpr uid_t kMate = 61002;
    constexpr gid_t kElsewhere = 61003, kTeam = 61001;
    struct Case {
        const char* name;
        gid_t team;     // the folder's group
        gid_t writers;  // the group that the writer's run holds
    };
    for (const Case& c : std::vector<Case>{{"its run does not hold the group", known->pw_gid, kElsewhere},
                                           {"its run holds the group", known->pw_gid, known->pw_gid},
                                           {"its run holds a group that it is no longer of", kTeam, kTeam}}) {
        const char* name = c.name;
        const gid_t team = c.team, writers = c.writers;
        fetest::TempDir dir;
        const std::string folder = TeamFolder(dir, team, 02775);
        const std::string access =
            AclOf({{kOwner, 7, ~0u}, {kUser, 7, writer}, {kGroup, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 5, ~0u}});
        if (::setxattr(folder.c_str(), "system.posix_acl_access", access.data(), access.size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
        EXPECT_EQ(AsAnotherUser(kMate, team, 022, [&] { return Holds(folder); }), "") << name;
        EXPECT_EQ(AsAnotherUser(writer, writers, 022, [&] { return Holds(folder); }), "") << name;
        const std::string lock = folder + "/.pivralink-lock";
        EXPECT_EQ(AsAnotherUser(writer, writers, 022, [&] { return HoldsTheLock(lock); }), "held") << name;
        if (writers != kElsewhere) continue;
        ASSERT_EQ(::removexattr(lock.c_str(), "system.posix_acl_access"), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(lock.c_str(), 0640), 0);
        // The system's entries make that user a member of the lock's group, which its run does not
        // hold: a new login lets it in too.
        EXPECT_EQ(AsAnotherUser(writer, writers, 022, [&] { return Holds(folder); }),
                  "cannot lock the folder " + Quoted(folder) + ": Permission denied; its lock file " + Quoted(lock) +
                      " is of mode 0640 and of the user " + kelvane::files::UserNamed(kMate) +
                      ", and does not let this run open it: the system's entries make this user a member of the "
                      "group " +
                      kelvane::files::GroupNamed(team) +
                      ", which this run does not hold: a new login of this user gives its runs that group, which "
                      "lets them open it; otherwise, that user (or root) lets this user's runs in with setfacl -m u:" +
                      std::to_string(writer) + ":r " + Quoted(lock) +
                      ", as a run of that user does, since the folder's ACL lets this user write in it");
        // Each way, followed: a run of a new login, which holds the group, then the teammate's.
        EXPECT_EQ(AsAnotherUser(writer, team, 022, [&] { return Holds(folder); }), "");
        EXPECT_EQ(AsAnotherUser(kMate, team, 022, [&] { return Holds(folder); }), "");
        EXPECT_EQ(AsAnotherUser(writer, writers, 022, [&] { return Holds(folder); }), "");
    }
}

// A teammate's lock (0640, of the team's group) in a folder that everyone may write in keeps out a
// user whose run does not hold that group. Where the system's entries make that user a member of
// it, the refusal says first that a new login lets its runs open the lock, where the file system
// keeps no ACLs as where it keeps them, then the removal that lets any writer in; a user outside
// the group is told the removal alone.
TEST(OutputFolderLock, ALockThatANewLoginLetsThisUserOpenSaysThatLoginWhereNoAclsAreKeptToo) {
    constexpr uid_t kMaker = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    // The lock opened, for writing or reading, refused: its rights keep this user out.
    struct LockRefused final : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            if (std::string_view(name) == ".pivralink-lock" && !(flags & O_PATH)) return errno = EACCES, -1;
            return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        }
    };
    struct Case {
        const char* name;
        const char* kind;
        bool listed;  // the system's entries make this user a member of the team
    };
    const std::string lock = Quoted("/out/.pivralink-lock");
    const std::string is = "cannot lock the folder \"/out\": Permission denied; its lock file " + lock +
                           " is of mode 0640 and of the user " + kelvane::files::UserNamed(kMate) + ", and ";
    const std::string login = "does not let this run open it: the system's entries make this user a member of the "
                              "group " +
                              kelvane::files::GroupNamed(kTeam) +
                              ", which this run does not hold: a new login of this user gives its runs that group, "
                              "which lets them open it; otherwise, ";
    const std::string removal = "this user may remove it while no run holds the folder (rm " + lock +
                                "), after which the next run makes it anew, or a run of that user lets this user in";
    for (const Case& c : std::vector<Case>{{"a member by the system's entries, no ACLs", "sshfs", true},
                                           {"the same, ACLs kept", "ext4", true},
                                           {"a user outside the team, no ACLs", "sshfs", false}}) {
        ModelFileSystem m(KindNamed(c.kind));
        m.user = m.owner = kMaker;
        m.groupsNotOf = {kTeam};
        if (c.listed) m.groupsOfUsers[kMaker] = {kTeam};
        m.MakeFolder("/out");
        m.Chown("/out", kMate);
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", 0777);
        m.MakeFile("/out/.pivralink-lock", "", 0640, kTeam);
        m.Chown("/out/.pivralink-lock", kMate);
        LockRefused refusing(m);
        UsingFileSystem use(refusing);
        EXPECT_EQ(Holds("/out"), is + (c.listed ? login : "lets no run of this user open it; ") + removal) << c.name;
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
// owner is of the group by the system's entries, which gets the entry too: that owner's processes
// hold the group only from its next login where it was made a member while logged in.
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
                           {"a 0644 lock in a folder whose owner is of its group", 0644, "", true, ofTheLead}}) {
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

// On the system's calls: the lock file lets in everyone who may write in the folder, its owner
// too where that owner is not of the folder's group (a lead's folder that root gave a team's
// group), after a teammate's run made the lock: by a named entry of the lock's ACL, or where the
// file system keeps no ACLs, by a lock of the owner's own that the owner's run puts in its place
// (where the folder hands its group down), else by the others' reading, which lets in a user
// outside the team too, as the run that makes the lock says once, with the way that makes it let
// in the team alone; that way, taken, does. Where ACLs are kept a user outside the team who may
// not write there cannot open it; and a lock whose folder's owner is of its group by the system's
// own entries names that owner too, whose processes may not hold the group yet.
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
        ssize_t GetAttributeAt(int dir, const char* name, const char* attribute, void* value, size_t size) override {
            return Refused(attribute, absent ? ENODATA : EOPNOTSUPP)
                       ? -1
                       : ForwardingFileSystem::GetAttributeAt(dir, name, attribute, value, size);
        }
        ssize_t ListAttributes(int fd, char* names, size_t size) override {
            if (!unlisted) return ForwardingFileSystem::ListAttributes(fd, names, size);
            errno = EOPNOTSUPP;
            return -1;
        }
        ssize_t ListAttributesAt(int dir, const char* name, char* names, size_t size) override {
            if (!unlisted) return ForwardingFileSystem::ListAttributesAt(dir, name, names, size);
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
        // A user outside the team, who may not write there, is told no way out by an ACL where the
        // file system keeps none, as its calls or its listing tell (a view that takes none but lists
        // attributes cannot be told from one that keeps them without writing there), nor that the
        // lock keeps out the folder's owner, whom its others' reading lets in.
        const std::string outside = AsAnotherUser(kOutsider, kOutsiders, 022, [&] { return Holds(team); });
        EXPECT_EQ(outside.find("setfacl") != std::string::npos, kept == Acls::kept || kept == Acls::absent)
            << name << ": " << outside;
        EXPECT_EQ(outside.find("keeps out"), std::string::npos) << name << ": " << outside;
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
    // A folder's owner of the folder's group by the system's entries (its own group): the lock names
    // it still, as the kernel goes by the groups that a process holds, not by those entries.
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
    std::string acl(64, '\0');
    acl.resize(size_t(std::max<ssize_t>(::getxattr(lock.c_str(), access, acl.data(), acl.size()), 0)));
    EXPECT_EQ(acl, AclOf({{kOwner, 6, ~0u}, {kUser, 4, owner}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}}));
}

}  // namespace
