// The replacement of another user's lock file by a lock of the run's own: made beside it, swapped
// in, and the run's once no writer holds the old one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
#include "ForwardingFileSystem.h"
#include "InodeFlags.h"
#include "LockRuns.h"
#include "ModelFileSystem.h"
#include "TempDir.h"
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
// third look: its error, and after it each alert, with "|" before each; each line of its log in `log`,
// where given.
std::string OwnersRunSays(ClosedLock& shim, std::vector<std::string>* log = nullptr) {
    std::string said;
    int asked = 0;
    UsingFileSystem use(shim);
    OutputFolder out;
    Error e = out.Acquire(
        "/out", [&] { return ++asked >= 3; },
        [&](const std::string& line) {
            if (log) log->push_back(line);
        },
        [&](const std::string& line) { said += "|" + line; });
    out.Release();
    return e.Text() + said;
}

// The folder's owner, whom a teammate's lock keeps out, puts a lock of its own in its place: made
// under a new name and swapped in, the old one gone. The new lock is the run's own only once no
// process that may be a writer's holds the old one, as /proc/locks shows: one of a user who may not
// write there holds nobody up, a teammate's is waited for, with the wait said. A file system that
// swaps no names takes a plain rename. Where /proc/locks cannot be read no lock is replaced, and
// the run is refused as before; where it cannot be read any more once the wait began, the run
// waits on, since no look tells that the holder let go.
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
        bool locksUnreadInTheWait = false;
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
             {"held by a teammate's process, /proc/locks unread once the wait began", kTeammate,
              "stopped while another run held the folder \"/out\"|waiting for another run to finish writing in "
              "\"/out\": the process 4242 of the user " +
                  kelvane::files::UserNamed(kTeammate) + " holds its earlier lock file, which this run replaced",
              true, FileSystemKinds().front(), false, "00:01", 0, true},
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
            if (c.locksUnreadInTheWait) t.m.FailReads("/proc/locks", EIO);
            oldNamedInTheWait = false;
            for (const std::string& n : t.m.Names("/out"))
                if (t.m.StatOf("/out/" + n).st_ino == t.lock) oldNamedInTheWait = true;
        };
        std::vector<std::string> log;
        const std::string said = OwnersRunSays(shim, &log);
        EXPECT_NE(oldNamedInTheWait, std::optional<bool>(false)) << c.name;
        // Nothing of the layer's own that it could not remove: the new lock's name, once the lock's,
        // is not removed again.
        for (const std::string& line : log) EXPECT_FALSE(line.starts_with("cannot remove")) << c.name << ": " << line;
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
// owner, of the group by the system's entries or not (its processes may not hold that group yet);
// where that former owner holds it then, the run waits for nobody; where the run takes it at once,
// it needs no look at /proc/locks. Beside it, a lock whose entry names the new owner stays as it is.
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
        bool locksUnread = false;
    };
    for (const Case& c :
         std::vector<Case>{{"the former owner's entry", kFormer, false, true},
                           {"the former owner's entry, that owner holding the lock", kFormer, true, true},
                           {"the new owner's entry", kNew, false, false},
                           {"the former owner's entry, the new owner of the team", kFormer, false, true, true},
                           {"the former owner's entry, /proc/locks unread", kFormer, false, true, false, true}}) {
        TeamsLock t(c.formerHolds ? std::optional<uid_t>(kFormer) : std::nullopt);
        t.m.SetAcl("/out/.pivralink-lock", lockNaming(c.named));
        t.m.Chown("/out", kNew);
        t.m.groupsOfUsers[kFormer] = {};
        t.m.groupsOfUsers[kNew] = c.newOwnerOfTheTeam ? std::set<gid_t>{kLockTeam} : std::set<gid_t>{};
        if (c.locksUnread) t.m.FailReads("/proc/locks", EIO);
        ForwardingFileSystem shim(t.m);
        std::string said;
        {
            UsingFileSystem use(shim);
            said = Holds("/out");
        }
        EXPECT_EQ(said, "") << c.name;
        const struct stat st = t.m.StatOf("/out/.pivralink-lock");
        EXPECT_EQ(st.st_ino != t.lock, c.replaced) << c.name;
        EXPECT_EQ(t.m.AttributesOf("/out/.pivralink-lock")["system.posix_acl_access"], lockNaming(kNew)) << c.name;
        EXPECT_EQ(t.m.Names("/out"), std::vector<std::string>{".pivralink-lock"}) << c.name;
    }
}

}  // namespace
