// Who holds the lock of an output folder, as /proc/locks and the folders of /proc tell, and what a
// run that waits for it says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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

#include "ForwardingFileSystem.h"
#include "InodeFlags.h"
#include "LockRuns.h"
#include "ModelFileSystem.h"
#include "OtherUsers.h"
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
    for (const Case& c :
         std::vector<Case>{{"every file read whole", ""},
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
        EXPECT_EQ(alerts,
                  (std::vector<std::string>{
                      "waiting for another run to finish writing in " + Quoted(folder) + ": " +
                      (takerEnds ? "the process " + std::to_string(child) + " of the user " + me +
                                       " (the lock taken by the process " + std::to_string(taker) + ", which has ended)"
                                 : "the process " + std::to_string(taker) + " of the user " + me) +
                      " holds its lock file " + Quoted(lock)}))
            << takerEnds;
    }
}

}  // namespace
