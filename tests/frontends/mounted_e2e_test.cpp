// Both programs on real file systems of the kinds users save to, each made in an image in the
// test's folder and mounted on its job folder: exFAT and FAT32 through FUSE, as a USB stick is,
// NTFS through FUSE, as a Windows disk is, ext4 with 128-byte inodes (whole-second times) and
// btrfs through the kernel, and a bindfs view of a folder that keeps no ACLs, as a share may. Exports, runs killed at
// each of their file operations with the stick plugged out and in before the next run, a user's
// edit after a killed commit, a project's ACL and attributes across an export, names that the
// file system takes for one or does not take, and the model file system's kinds against them. The
// images are mounted in a mount namespace of the test's own, which no other program's is made
// from. A case skips, saying why, where the machine cannot mount the image (no FUSE device, no
// loop device, not root, no mount namespace of its own, a program missing); the mount and its
// image go whatever the case's end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/btrfs.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AclBytes.h"
#include "ForwardingFileSystem.h"
#include "InodeFlags.h"
#include "MadeOutput.h"
#include "ModelFileSystem.h"
#include "OtherUsers.h"
#include "ProgramRuns.h"
#include "WaysFollowed.h"
#include "kelvane/Error.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/Reading.h"
#include "testkit/joined_thread.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;

// Where a program is on the PATH (and the system folders, where root's programs are); empty
// when it is nowhere.
std::string Which(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? dirs.size() + 1 : end + 1;
        std::string candidate = dir + "/" + program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// How an image of a kind is made and mounted: its arguments name the image as "{image}", the
// device it is mounted from as "{device}" (a loop device as root, else the image) and the mount
// point as "{dir}".
struct MountKind {
    std::string name;
    std::string packages;  // that have the programs, for a skip's reason
    std::vector<std::string> mkfs;
    // A FUSE daemon, run in the foreground as this process's child; or the kernel's mount.
    std::vector<std::string> mount;
    bool fuse = true;
    bool loopDevice = true;  // as root the image is mounted through a loop device
};
void PrintTo(const MountKind& kind, std::ostream* os) { *os << kind.name; }

const std::vector<MountKind>& MountKinds() {
    static const std::vector<MountKind> kinds{
        {"exfat", "exfatprogs, exfat-fuse", {"mkfs.exfat", "{image}"}, {"mount.exfat-fuse", "-d", "{device}", "{dir}"}},
        // fusefat reads and writes the image file itself.
        {"fat32",
         "dosfstools, fusefat",
         {"mkfs.vfat", "-F", "32", "{image}"},
         {"fusefat", "-f", "-o", "rw+", "{device}", "{dir}"},
         true,
         false},
        {"ext4_128_byte_inodes",
         "e2fsprogs, mount",
         {"mkfs.ext4", "-q", "-F", "-I", "128", "-E", "root_owner={uid}:{gid}", "{image}"},
         {"mount", "{device}", "{dir}"},
         false},
    };
    return kinds;
}

using Clock = std::chrono::steady_clock;

// A descriptor of the child `pid` that poll(2) finds readable once it has ended. Through the
// system call: the C library's <sys/pidfd.h> does not give its function C linkage.
int PidFd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits for an event of `fds` until `deadline`: empty once one has come, else why not.
std::string PollUntil(std::vector<pollfd>& fds, Clock::time_point deadline) {
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), MillisecondsUntil(deadline));
        if (ready > 0) return "";
        if (ready == 0) return "the test's time ran out";
        if (errno != EINTR) return std::string("poll: ") + std::strerror(errno);
    }
}

bool IsMountPoint(const std::string& dir) {
    struct stat it {};
    struct stat parent {};
    return ::stat(dir.c_str(), &it) == 0 && ::stat(fs::path(dir).parent_path().c_str(), &parent) == 0 &&
           it.st_dev != parent.st_dev;
}

// The mount namespace that the test's process started in, where the machine's other programs
// stand: a descriptor, kept once the process has a namespace of its own (-1 before).
int startingNamespace = -1;

// Takes the test's process, once and before its first mount, into a mount namespace of its own
// whose mounts propagate to no other. A mount namespace that another program makes (sandboxes and
// build tools make them) holds a copy of each mount that stands where it is made, and a FUSE
// daemon ends only once the last copy of its mount has gone: an image mounted where the machine's
// programs stand would keep each replug waiting until such a program ended. Here the images, their
// daemons and the programs the tests run are in the test's namespace alone, which no namespace
// is made from but by the test's own children. A namespace is a thread's: the process's first
// thread takes it, which runs the tests and starts every other.
kelvane::Error InAMountNamespaceOfItsOwn() {
    static kelvane::Error failed = [] {
        if (::gettid() != ::getpid())
            return kelvane::Error::Said(
                "cannot make the test a mount namespace of its own from a thread but its first");
        const int before = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (before < 0) return kelvane::Error::Of("cannot keep the mount namespace", "/proc/self/ns/mnt", errno);
        if (::unshare(CLONE_NEWNS) != 0) {
            const int code = errno;
            ::close(before);
            return kelvane::Error::Of(
                "cannot make the test a mount namespace of its own, in which alone it mounts its images", "", code);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            const int code = errno;
            ::close(before);
            return kelvane::Error::Of("cannot make the mounts of the test's own mount namespace private to it", "",
                                      code);
        }
        startingNamespace = before;
        return kelvane::Error();
    }();
    return failed;
}

// Whether the mount namespace of process `pid` holds a mount of the file system of `device` (as
// its mount table shows it: under the process's root).
bool HoldsAMountOf(pid_t pid, dev_t device) {
    std::istringstream table(ReadFile("/proc/" + std::to_string(pid) + "/mountinfo"));
    for (std::string line; std::getline(table, line);) {
        unsigned major = 0, minor = 0;
        if (std::sscanf(line.c_str(), "%*u %*u %u:%u", &major, &minor) == 2 && makedev(major, minor) == device)
            return true;
    }
    return false;
}

// The processes whose mount namespaces hold a mount of the file system of `device`, each
// namespace said once, with up to three of its processes (pid and command): empty where none
// does.
std::string NamespacesHolding(dev_t device) {
    std::map<std::string, std::vector<std::string>> holding;  // a namespace, its processes
    std::set<std::string> without;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string pid = it->path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        const std::string ns = fs::read_symlink(it->path() / "ns/mnt", gone);
        if (gone || without.count(ns)) continue;
        if (!holding.count(ns) && !HoldsAMountOf(std::stoi(pid), device)) {
            without.insert(ns);
            continue;
        }
        std::string command = ReadFile("/proc/" + pid + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        while (!command.empty() && command.back() == ' ') command.pop_back();
        if (command.empty()) {  // a kernel thread: its name, and the line's end
            command = ReadFile("/proc/" + pid + "/comm");
            if (!command.empty()) command.pop_back();
        }
        holding[ns].push_back("process " + pid + " (" + command + ")");
    }
    std::string said;
    for (const auto& [ns, processes] : holding) {
        said += (said.empty() ? "" : "; ") + ns + " of ";
        for (size_t i = 0; i < std::min<size_t>(processes.size(), 3); ++i) said += (i == 0 ? "" : ", ") + processes[i];
        if (processes.size() > 3) said += " and " + std::to_string(processes.size() - 3) + " more";
    }
    return said;
}

// How long a FUSE daemon has to end after its unmount before the test looks for a mount namespace
// that holds its mount. The kernel tells a daemon at once when the last copy of its mount has gone,
// and the daemon then writes back what it holds, under a second on an idle machine. Past this, a
// look at each process's mounts tells a mount held elsewhere, which no wait would see go before
// its holder ended, from a daemon that the load slows, whose end is waited for while the test's
// time lasts.
constexpr std::chrono::seconds kHeldAfter{5};

// An image of a kind mounted on a folder, until it is destroyed: then unmounted, its loop device
// let go and its daemon ended, whatever happened in between. A wait for a command, the mount or
// the daemon's end lasts as long as the machine's load makes it, until the deadline it is given.
class MountedImage {
public:
    explicit MountedImage(Clock::time_point deadline) : deadline_(deadline) {}
    ~MountedImage() {
        // The part of the test's time that its waits leave for its end, if they used theirs.
        deadline_ = std::max(deadline_, Clock::now() + kTestTimeLimit / 10);
        Unmount();
        if (!device_.empty() && device_ != image_) (void)Command({Which("losetup"), "-d", device_});
    }

    // Makes the image and mounts it on `dir` (made empty); an empty string, else why it cannot.
    std::string Mount(const MountKind& kind, const std::string& image, const std::string& dir) {
        kind_ = kind;
        image_ = image;
        dir_ = dir;
        log_ = image + ".said";
        if (kind.fuse && ::access("/dev/fuse", R_OK | W_OK) != 0)
            return "FUSE cannot be used here: /dev/fuse: " + std::string(std::strerror(errno));
        bool root = ::geteuid() == 0;
        if (!kind.fuse && !root) return "mounting " + kind.name + " through the kernel needs root";
        std::vector<std::string> needed{kind.mkfs[0], kind.mount[0], kind.fuse && !root ? "fusermount" : "umount"};
        if (kind.loopDevice && root) needed.push_back("losetup");
        for (const auto& program : needed)
            if (Which(program).empty()) return program + " is not installed (packages: " + kind.packages + ")";
        if (const kelvane::Error failed = InAMountNamespaceOfItsOwn()) return failed.Text();
        fs::create_directories(dir);
        {
            int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || ::ftruncate(fd, 64 << 20) != 0) return "cannot make the image " + image;
            ::close(fd);
        }
        if (std::string failed = Command(Arguments(kind.mkfs)); !failed.empty()) return failed;
        device_ = image;
        if (kind.loopDevice && root) {
            // The device that takes the image, which losetup prints; tried again when a test
            // beside this one took the same free device first.
            const std::string printed = image + ".device";
            std::string failed;
            for (int attempt = 0; attempt < 3; ++attempt) {
                failed = Command(
                    {"/bin/sh", "-c", "'" + Which("losetup") + "' -f --show '" + image + "' > '" + printed + "'"});
                if (failed.empty()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!failed.empty()) return "no loop device: " + failed;
            device_ = ReadFile(printed);
            device_ = device_.substr(0, device_.find('\n'));
            if (device_.empty()) return "losetup gave the image no device";
        }
        return MountAgain();
    }

    // Unmounted and mounted again, as a stick plugged out and in; empty, else why not.
    std::string Remount() {
        if (std::string failed = Unmount(); !failed.empty()) return failed;
        return MountAgain();
    }

    // The device of the file system mounted last, as stat(2) gives a file's st_dev there.
    dev_t Device() const { return mountedDevice_; }

    // Empty, else why it could not be unmounted.
    std::string Unmount() {
        if (dir_.empty() || !IsMountPoint(dir_)) return Reap();
        bool user = kind_.fuse && ::geteuid() != 0;
        std::string failed = Command(user ? std::vector<std::string>{Which("fusermount"), "-u", dir_}
                                          : std::vector<std::string>{Which("umount"), dir_});
        if (!failed.empty())
            (void)Command(user ? std::vector<std::string>{Which("fusermount"), "-u", "-z", dir_}
                               : std::vector<std::string>{Which("umount"), "-l", dir_});
        std::string reaped = Reap();
        return failed.empty() ? reaped : failed;
    }

private:
    // Runs a program to its end; empty when it exits 0, else what it said.
    std::string Command(const std::vector<std::string>& argv) const {
        testkit::RunOptions o;
        o.stderrFile = log_;
        o.timeoutMs = MillisecondsUntil(deadline_);
        auto r = testkit::RunProcess(argv[0], {argv.begin() + 1, argv.end()}, o);
        if (r.exitCode == 0) return "";
        std::string command;
        for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
        const std::string said = Said();
        return command +
               (r.timedOut ? " had not ended when the test's time ran out"
                           : " ended with " + std::to_string(r.exitCode)) +
               (said.empty() ? "" : ": " + said);
    }

    // What the last command or the daemon said.
    std::string Said() const {
        std::string text = ReadFile(log_);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::vector<std::string> Arguments(const std::vector<std::string>& args) const {
        std::vector<std::string> out;
        for (std::string a : args) {
            for (const auto& [from, to] :
                 std::vector<std::pair<std::string, std::string>>{{"{image}", image_},
                                                                  {"{device}", device_},
                                                                  {"{dir}", dir_},
                                                                  {"{uid}", std::to_string(::geteuid())},
                                                                  {"{gid}", std::to_string(::getegid())}})
                for (size_t at; (at = a.find(from)) != std::string::npos;) a.replace(at, from.size(), to);
            out.push_back(a);
        }
        out[0] = Which(out[0]);
        return out;
    }

    std::string MountAgain() {
        std::vector<std::string> argv = Arguments(kind_.mount);
        if (!kind_.fuse) {
            std::string failed = Command(argv);
            return failed.empty() ? NoteTheMount() : "cannot mount: " + failed;
        }
        // The daemon in the foreground, its talk in the log; the mount is there once the folder
        // is on another device, looked at again at each change of the mount table.
        const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (table < 0) return "cannot mount: cannot watch the mount table: " + std::string(std::strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        int err = posix_spawn(&daemon_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) {
            daemon_ = 0;
            ::close(table);
            return "cannot start " + argv[0] + ": " + std::strerror(err);
        }
        daemonEnd_ = PidFd(daemon_);
        std::string why = daemonEnd_ < 0 ? "cannot wait for it: pidfd_open: " + std::string(std::strerror(errno)) : "";
        while (why.empty() && !IsMountPoint(dir_)) {
            std::vector<pollfd> changes{{table, POLLPRI, 0}, {daemonEnd_, POLLIN, 0}};
            why = PollUntil(changes, deadline_);
            if (changes[1].revents & POLLIN) why = "it ended: " + Said();
        }
        ::close(table);
        if (why.empty()) return NoteTheMount();
        EndDaemon(true);
        return "cannot mount: " + argv[0] + " did not mount " + dir_ + ": " + why;
    }

    // Empty once the mount on the folder is there: its device noted.
    std::string NoteTheMount() {
        struct stat st {};
        if (::stat(dir_.c_str(), &st) != 0) return "cannot look at the mount " + dir_ + ": " + std::strerror(errno);
        mountedDevice_ = st.st_dev;
        return "";
    }

    // The daemon, once it has written the image back and let it go after the unmount: however
    // long that takes on a busy machine, until the deadline (then it is ended); but where another
    // mount namespace still holds the mount a while after, for which no wait would do, at once,
    // saying whose it is.
    std::string Reap() {
        if (daemon_ == 0) return "";
        const auto unmounted = Clock::now();
        std::vector<pollfd> ended{{daemonEnd_, POLLIN, 0}};
        std::string why = PollUntil(ended, std::min(deadline_, unmounted + kHeldAfter));
        std::string held = why.empty() ? "" : NamespacesHolding(mountedDevice_);
        if (!why.empty() && held.empty()) {
            why = PollUntil(ended, deadline_);
            if (!why.empty()) held = NamespacesHolding(mountedDevice_);
        }
        EndDaemon(!why.empty());
        if (why.empty()) return "";
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - unmounted);
        return "the FUSE daemon of " + dir_ + " had not ended " + std::to_string(waited.count()) +
               " s after the unmount (" +
               (held.empty() ? why
                             : "its mount stands on in the mount namespace " + held +
                                   ", and the daemon ends only once the last copy of its mount has gone") +
               "), and was killed";
    }

    // Reaps the daemon, killed first when `kill` is set.
    void EndDaemon(bool kill) {
        if (kill) ::kill(daemon_, SIGKILL);
        ::waitpid(daemon_, nullptr, 0);
        if (daemonEnd_ >= 0) ::close(daemonEnd_);
        daemon_ = 0;
        daemonEnd_ = -1;
    }

    Clock::time_point deadline_;
    MountKind kind_;
    std::string image_, dir_, device_, log_;
    dev_t mountedDevice_ = 0;  // of the file system mounted last
    pid_t daemon_ = 0;
    int daemonEnd_ = -1;  // the daemon's pidfd, readable once it has ended
};

class Mounted : public ProgramRuns, public ::testing::WithParamInterface<MountKind> {
protected:
    void SetUp() override {
        if (std::string why = mount.Mount(GetParam(), dir / "image", dir / "job"); !why.empty()) GTEST_SKIP() << why;
        ProgramRuns::SetUp();
    }
    // A fatal failure where the stick does not come back: the next run would find a bare folder.
    void AfterAKill() override { ASSERT_EQ(mount.Remount(), ""); }
    // An export that goes through, then the link file changed: the job folder's files then, and
    // the last of the next export's renames and removals after which its journal is still there
    // (0: none; the job folder is left as the last such export left it).
    std::pair<std::map<std::string, std::string>, int> AnExportThenTheLastRenameWithTheJournal() {
        EXPECT_EQ(Outfeed(), 0);
        EXPECT_EQ(Last(), "End|OK");
        WriteAnew("job.PivraLinkToRevit", OutfeedLink(7).dump());
        const auto earlier = Snapshot(dir / "job");
        int last = 0;
        for (int n = 1; n < 100; ++n) {
            Restore(dir / "job", earlier);
            if (Outfeed({}, {}, Fault("kill:rename:" + std::to_string(n))) != -1) break;
            if (fs::exists(Job(".pivralink-pending/journal"))) last = n;
        }
        return {earlier, last};
    }

    // Outfeed pauses and resumes, Partsmith builds its family: each run ends OK, logs no failure
    // and leaves nothing but its outputs and the folder's lock.
    void EachRunGoesThroughAndLeavesNothingBehind() {
        ASSERT_EQ(Outfeed({"-log"}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
        EXPECT_EQ(Last(), "End|Pause") << Log("out");
        ASSERT_EQ(Outfeed({"-log"}), 0);
        EXPECT_EQ(Last(), "End|OK") << Log("out");
        ASSERT_EQ(Partsmith({"-log"}), 0);
        EXPECT_EQ(Last(), "End|OK") << Log("targets");
        EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
        for (const std::string title : {"out", "targets"}) {
            const std::string log = Log(title);
            EXPECT_EQ(log.find("cannot"), std::string::npos) << log;
        }
    }

    MountedImage mount{Deadline()};
};

INSTANTIATE_TEST_SUITE_P(Images, Mounted, ::testing::ValuesIn(MountKinds()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// Outfeed pauses and resumes, Partsmith builds its family: each run ends OK, logs no failure and
// leaves nothing but its outputs and the folder's lock.
TEST_P(Mounted, AnExportGoesThroughAndLeavesNothingBehind) { EachRunGoesThroughAndLeavesNothingBehind(); }

// Each program killed at each of its file operations in turn, the file system unmounted and
// mounted again before the next run: that run finds the earlier outputs or the new ones whole.
TEST_P(Mounted, AKillAtAnyFileOperationThenAReplugLeavesTheEarlierOutputsOrTheNewOnesWhole) {
    KillAtEveryOperation("");
}

// A first export that pauses, killed at each of its file operations, the stick plugged out and in:
// the next run finds no project and no pause file, or both, the pause file naming the project.
TEST_P(Mounted, AKilledFirstExportThenAReplugLeavesNoProjectOrAWholePause) {
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at operation " + std::to_string(n));
        StartAfresh();
        if (Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}, Fault("kill:any:" + std::to_string(n))) == 0) {
            EXPECT_EQ(Last(), "End|Pause");  // no such operation: it went through
            break;
        }
        ASSERT_LT(n, 100);
        auto now = TheNextRunAfterAKill();
        if (HasFatalFailure()) return;
        EXPECT_EQ(now.count("job.rvt"), now.count("job.pause"));
        if (now.count("job.pause")) {
            outfeed::RvtExportDictionary d;
            ASSERT_TRUE(d.Load(Job("job.pause")));
            EXPECT_EQ(d.origin.Project, DigestOrWhyNot(Job("job.rvt")));
        }
    }
}

// Another program on the machine that makes a mount namespace of its own, as sandboxes and build
// tools do (`unshare -m`), and stands in it until it is told to end: started in the mount
// namespace `where` (a descriptor), or else in the test's own.
class AnotherProgram {
public:
    // What it runs in its namespace: a line once it stands there, then a wait for its input's end.
    static constexpr const char* kScript = "echo standing; read end";

    ~AnotherProgram() { End(); }

    // Empty once it stands in its namespace, else why not.
    std::string Start(int where = -1) {
        std::vector<std::string> argv{Which("unshare"), "-m", "/bin/sh", "-c", kScript};
        if (where >= 0)
            argv.insert(argv.begin(),
                        {Which("nsenter"),
                         "--mount=/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(where), "--"});
        if (std::count(argv.begin(), argv.end(), "") != 0) return "unshare or nsenter is not installed (util-linux)";
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return std::string("pipe: ") + std::strerror(errno);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const int err = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        if (err != 0) {
            ::close(output[0]);
            ::close(input_);
            pid_ = 0;
            return "cannot start " + argv[0] + ": " + std::strerror(err);
        }
        // Its line, or the end of its output where it ended first.
        std::string said;
        for (char c; ::read(output[0], &c, 1) == 1 && c != '\n';) said += c;
        ::close(output[0]);
        if (said == "standing") return "";
        End();
        return argv[0] + " ended before it stood in a mount namespace of its own";
    }

    pid_t Pid() const { return pid_; }
    // Whether it was told to end.
    bool Ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    // Tells it to end, its input closed, and waits until it has.
    void End() {
        std::lock_guard lock(mutex_);
        if (pid_ == 0 || ended_) return;
        ::close(input_);
        ::waitpid(pid_, nullptr, 0);
        ended_ = true;
    }

private:
    mutable std::mutex mutex_;
    pid_t pid_ = 0;
    int input_ = -1;
    bool ended_ = false;
};

// Ends `other` where it still holds the mount of `device` a while after the test's own namespace
// let that go, until it is destroyed: a replug or an unmount that waited for the daemon's end
// would wait as long as that program stood, and the test then ends by a bound of its own rather
// than by its time. The while is three times the wait after which the unmount looks for whose
// namespace holds a mount, so that the look, which says it, comes first; a program that holds
// nothing stands on, however long the unmount takes.
class EndsAHolder {
public:
    EndsAHolder(AnotherProgram& other, dev_t device)
        : done_(::eventfd(0, EFD_CLOEXEC)), watch_([this, &other, device] { Watch(other, device); }) {}
    ~EndsAHolder() {
        const uint64_t one = 1;
        (void)!::write(done_, &one, sizeof one);
        watch_.Join();
        ::close(done_);
    }

private:
    void Watch(AnotherProgram& other, dev_t device) const {
        // Until the test's namespace has let the mount go, looked at again at each change of its
        // mount table.
        const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        bool done = false;
        while (!done && HoldsAMountOf(::getpid(), device)) {
            std::vector<pollfd> fds{{table, POLLPRI, 0}, {done_, POLLIN, 0}};
            done = (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) || (fds[1].revents & POLLIN);
        }
        ::close(table);
        while (!done) {
            pollfd wait{done_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, int(std::chrono::milliseconds(kHeldAfter * 3).count()));
            done = ready > 0 || (ready < 0 && errno != EINTR);
            if (ready == 0 && HoldsAMountOf(other.Pid(), device)) {
                other.End();
                done = true;
            }
        }
    }

    const int done_;  // an eventfd, written at the end
    testkit::JoinedThread watch_;
};

// A program that makes a mount namespace while an image is mounted, as sandboxes and build tools
// do beside the tests, makes it from the namespace it stands in, which the test's mounts are not
// in: its namespace holds none of them, and a replug goes on while it stands (a FUSE daemon whose
// mount it held would end only with it).
TEST_P(Mounted, ANamespaceThatAnotherProgramMakesHoldsNoImageAndAReplugDoesNotWaitForIt) {
    AnotherProgram other;
    ASSERT_EQ(other.Start(startingNamespace), "");
    const dev_t device = mount.Device();
    EXPECT_FALSE(HoldsAMountOf(other.Pid(), device)) << NamespacesHolding(device);
    {
        EndsAHolder bound(other, device);
        EXPECT_EQ(mount.Remount(), "");
    }
    EXPECT_FALSE(other.Ended()) << "the replug waited for the other program until the test ended it";
    EXPECT_TRUE(IsMountPoint(dir / "job"));
}

// A commit killed at its last step, before its journal went; then the user saves the project
// again, as long as the new one and with its time: in place, or removed first and made anew
// (where ext4 gives the new file the freed inode number). The next run leaves the user's file,
// and keeps the earlier project for the user.
TEST_P(Mounted, AUsersEditAfterAKilledCommitIsKept) {
    const auto [earlier, last] = AnExportThenTheLastRenameWithTheJournal();
    ASSERT_NE(last, 0);
    for (bool anew : {false, true}) {
        SCOPED_TRACE(anew ? "removed and saved anew" : "saved in place");
        Restore(dir / "job", earlier);
        ASSERT_EQ(Outfeed({}, {}, Fault("kill:rename:" + std::to_string(last))), -1);
        ASSERT_NE(ReadFile(Job("job.rvt")), earlier.at("job.rvt"));  // the commit's project is in place
        struct stat placed {};
        ASSERT_EQ(::stat(Job("job.rvt").c_str(), &placed), 0);
        const std::string edit(static_cast<size_t>(placed.st_size), 'u');
        if (anew) {
            ASSERT_EQ(::unlink(Job("job.rvt").c_str()), 0);
        }
        int fd = ::open(Job("job.rvt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, edit.data(), edit.size()), ssize_t(edit.size()));
        const struct timespec times[2] = {placed.st_atim, placed.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        // That run keeps the project that the user's replaced, which it could not put back,
        // for the user, and says where: it does not hold the folder.
        kelvane::files::OutputFolder next;
        const kelvane::files::Error e = next.Acquire(dir / "job", {});
        EXPECT_NE(e.Text().find("are kept in \"" + Job(".pivralink-kept.")), std::string::npos) << e.Text();
        EXPECT_EQ(ReadFile(Job("job.rvt")), edit);
        bool kept = false;
        for (const auto& [name, bytes] : Snapshot(dir / "job"))
            kept = kept || (name.starts_with(".pivralink-kept.") && bytes == earlier.at("job.rvt"));
        EXPECT_TRUE(kept);
    }
}

// The folder's files but its lock, which a run that held it leaves.
std::map<std::string, std::string> WithoutLock(std::map<std::string, std::string> files) {
    files.erase(".pivralink-lock");
    return files;
}

bool FoldsCase(const MountKind& kind) { return kind.name == "exfat" || kind.name == "fat32"; }

// An input named like an output in other letter case: on exFAT and FAT32, which take the two
// names for one file (and number them apart through FUSE), the run is refused before it writes
// anything, the input left whole and both files named; on ext4 they are two files and the run goes
// through. Outfeed's settings beside its project, Partsmith's mapping beside its cache file.
TEST_P(Mounted, AnInputNamedLikeAnOutputInOtherLetterCaseIsRefusedWhereTheFileSystemTakesThemForOne) {
    const std::string same = " (its folder's file system takes the two names for one)";
    const std::string mapping = R"(<Root><PartsMappings><BunruiGroup Name="G">
        <Part Name="Panel"><Model Name="{default}" FamilyCategory="BIC_GenericModel" FamilyName="F" TypeName="T"/></Part>
        </BunruiGroup></PartsMappings></Root>)";
    dir.Write("job/Case.PivraLinkToRevit", OutfeedLink(6).dump());
    const std::string settings = dir.Write("job/Case.RVT", Settings());
    const std::string map = dir.Write("job/" + kPump + ".XML", mapping);
    testkit::RunOptions options;
    options.stderrFile = dir / "stderr";
    for (bool partsmith : {false, true}) {
        SCOPED_TRACE(partsmith ? "Partsmith" : "Outfeed");
        const auto before = Snapshot(dir / "job");
        const std::string input = partsmith ? map : settings;
        const std::string output = partsmith ? Job(kPump + ".xml") : Job("Case.rvt");
        if (partsmith)
            ASSERT_EQ(Run(PARTSMITH_BINARY, {"-i", Job("model.dwg"), Job("targets.xml"), map, "All", "-log"}, "targets",
                          {}, options),
                      0);
        else ASSERT_EQ(Outfeed({"-log"}, {}, options, settings), 0);
        EXPECT_EQ(ReadFile(input), partsmith ? mapping : Settings());
        if (!FoldsCase(GetParam())) {
            EXPECT_EQ(Last(), "End|OK");
            EXPECT_TRUE(fs::exists(output));
            continue;
        }
        EXPECT_EQ(Last(), "End|Error");
        EXPECT_EQ(WithoutLock(Snapshot(dir / "job")), WithoutLock(before));
        const std::string said = "refused to write " + Quoted(output) + ": it is the input " + Quoted(input) + same;
        EXPECT_EQ(ReadFile(dir / "stderr"), said + "\n");
        EXPECT_NE(Log(partsmith ? "targets" : "out").find("\n" + said + "\n"), std::string::npos);
    }
}

// A family whose name the cache folder's file system does not take (any character beyond ASCII
// through fusefat) is refused before the family is built, the folder left as it was; where the
// file system takes the name, the family is built.
TEST_P(Mounted, AFamilyNameThatTheFileSystemDoesNotTakeIsRefusedBeforeTheFamilyIsBuilt) {
    const int refused = GetParam().name == "fat32" ? EPERM : 0;
    auto link = PartsmithLink();
    link["contents"][0]["mepFamilies"][0]["name"] = "ポンプ";
    WriteAnew("model.PivraLinkToRevit", link.dump());
    const auto before = Snapshot(dir / "job");
    ASSERT_EQ(Partsmith({"-log"}), 0);
    const std::string family = Job("ポンプ (" + A + ").rfa");
    if (refused == 0) {
        EXPECT_EQ(Last(), "End|OK") << Log("targets");
        EXPECT_TRUE(fs::exists(family));
        return;
    }
    EXPECT_EQ(Last(), "End|Error");
    for (const auto& line : lines) EXPECT_FALSE(line.starts_with("ManufacturerFamily|")) << line;
    EXPECT_EQ(WithoutLock(Snapshot(dir / "job")), WithoutLock(before));
    EXPECT_NE(Log("targets").find("refused to write " + Quoted(family) + ": the file system of " + Quoted(dir / "job") +
                                  " does not take its name: " + std::strerror(refused)),
              std::string::npos)
        << Log("targets");
}

std::string Repeated(const std::string& s, size_t n) {
    std::string out;
    while (n--) out += s;
    return out;
}

// What a file system answers to names in other letter case and to long names, as the file
// layer's calls see it: a lookup and an exclusive creation of another spelling, the numbers of
// the two spellings, the listing after a rename over another spelling and to one, letters beyond
// ASCII, names about the limits of each kind, and the flags of renameat2 that it takes.
std::string AnswersToNames(kelvane::files::FileSystem& fs, int dir) {
    std::string said;
    auto say = [&](const std::string& what, int result) {
        said += what + ": " + (result < 0 ? std::strerror(errno) : "done") + "\n";
        return result;
    };
    auto make = [&](const std::string& name) {
        const std::string what = name.size() > 20 ? "a name of " + std::to_string(name.size()) + " bytes" : name;
        int fd = say("make " + what, fs.OpenAt(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd >= 0) fs.Close(fd);
        return fd >= 0;
    };
    auto listed = [&] {
        std::vector<std::string> names;
        // The kernel tells a FUSE daemon of a close after the close has returned: a file unlinked
        // just after it was closed may still be open to the daemon, which then keeps it under a
        // hidden name until it learns of the close. The listing waits for that name to go.
        const auto until = std::chrono::steady_clock::now() + kTestTimeLimit / 2;
        for (;;) {
            names.clear();
            fs.List(dir, names);
            const bool hidden = std::any_of(names.begin(), names.end(),
                                            [](const std::string& n) { return n.starts_with(".fuse_hidden"); });
            if (!hidden || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::sort(names.begin(), names.end());
        for (const auto& n : names) said += "listed " + n + "\n";
    };
    make("sample.rvt");
    struct stat made {};
    struct stat other {};
    fs.StatAt(dir, "sample.rvt", made, 0);
    if (say("look up sample.RVT", fs.StatAt(dir, "sample.RVT", other, 0)) == 0)
        said += std::string("the same number: ") + (made.st_ino == other.st_ino ? "yes" : "no") + "\n";
    make("SAMPLE.rvt");
    listed();
    make("new");
    say("rename new over SAMPLE.RVT", fs.RenameAt(dir, "new", dir, "SAMPLE.RVT"));
    listed();
    say("rename SAMPLE.RVT to Sample.rvt", fs.RenameAt(dir, "SAMPLE.RVT", dir, "Sample.rvt"));
    listed();
    for (const auto& [name, again] : std::vector<std::pair<std::string, std::string>>{
             {"xé", "XÉ"}, {"xж", "XЖ"}, {"xａ", "XＡ"}, {"xß", "Xẞ"}, {"xı", "XI"}}) {
        if (make(name)) say("look up " + again, fs.StatAt(dir, again.c_str(), other, 0));
    }
    for (const auto& name : {std::string(255, 'n'), std::string(256, 'n'), Repeated("あ", 84) + ".rvt",
                             Repeated("あ", 251) + ".rvt", Repeated("あ", 252) + ".rvt"})
        if (make(name)) fs.UnlinkAt(dir, name.c_str(), 0);
    // renameat2's flags, by which an undo puts a backup back: over a name and to a free one unless
    // taken, and two names swapped.
    make("one");
    make("two");
    say("rename one over two unless taken", fs.RenameAt2(dir, "one", dir, "two", RENAME_NOREPLACE));
    say("rename one to three unless taken", fs.RenameAt2(dir, "one", dir, "three", RENAME_NOREPLACE));
    make("four");
    say("exchange four and two", fs.RenameAt2(dir, "four", dir, "two", RENAME_EXCHANGE));
    listed();
    return said;
}

// The model's kind of an image's file system; none when it has none.
const FileSystemKind* ModelKindOf(const MountKind& image) {
    const std::map<std::string, std::string> model{
        {"exfat", "exfat_fuse"}, {"fat32", "fat32_fuse"}, {"ext4_128_byte_inodes", "ext4_128_byte_inodes"}};
    for (const auto& k : FileSystemKinds())
        if (k.name == model.at(image.name)) return &k;
    return nullptr;
}

// The model's kind of each image answers as the image does.
TEST_P(Mounted, TheModelsKindAnswersNamesAsTheImageDoes) {
    kelvane::files::FileSystem& system = kelvane::files::SystemFileSystem();
    fs::create_directories(Job("names"));
    const int real = system.OpenAt(AT_FDCWD, Job("names").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    ASSERT_GE(real, 0);
    const std::string onImage = AnswersToNames(system, real);
    system.Close(real);
    const FileSystemKind* kind = ModelKindOf(GetParam());
    ASSERT_NE(kind, nullptr);
    ModelFileSystem m(*kind);
    m.MakeFolder("/names");
    const int modelled = m.OpenAt(AT_FDCWD, "/names", O_RDONLY | O_DIRECTORY, 0);
    EXPECT_EQ(AnswersToNames(m, modelled), onImage);
}

// Whether a file's change time, once a touch has set its modification time back (touch -r, cp -p),
// is the time set: on ext4 it is the time of the touch, which no user sets; exFAT and FAT through
// FUSE show the modification time as the change time. The model's kind of each image shows it as
// the image does.
TEST_P(Mounted, TheModelsKindShowsTheChangeTimeAsTheImageDoes) {
    constexpr int64_t kSetBack = 1'500'000'000;  // seconds since 1970, in 2017
    dir.Write("job/touched", "touched");
    // Both times, as touch sets them: exfat-fuse and fusefat were seen to keep the modification time
    // when it alone was given.
    const struct timespec times[2] = {{kSetBack, 0}, {kSetBack, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Job("touched").c_str(), times, 0), 0) << std::strerror(errno);
    struct stat onImage {};
    ASSERT_EQ(::stat(Job("touched").c_str(), &onImage), 0) << std::strerror(errno);
    ASSERT_EQ(onImage.st_mtim.tv_sec, kSetBack);
    const FileSystemKind* kind = ModelKindOf(GetParam());
    ASSERT_NE(kind, nullptr);
    ModelFileSystem m(*kind);
    m.MakeFile("/touched", "touched");
    m.Touch("/touched", kSetBack * 1'000'000'000);
    const struct stat modelled = m.StatOf("/touched");
    EXPECT_EQ(modelled.st_ctim.tv_sec == kSetBack, onImage.st_ctim.tv_sec == kSetBack);
}

class OnExfat : public Mounted {};
INSTANTIATE_TEST_SUITE_P(Images, OnExfat, ::testing::Values(MountKinds().front()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// exFAT takes names of 255 UTF-16 units, however many bytes: a project of 84 Japanese characters
// and ".rvt" (256 bytes) is exported, as is a file of 251 of them (757 bytes); one more character
// is refused before any work, and the folder is left as it was.
TEST_P(OnExfat, ANameOf255CharactersIsSavedAndALongerOneRefusedBeforeAnyWork) {
    // On its own (-ip): the task manager's pipe, named after the job, would be too long a path.
    const std::string job = Repeated("あ", 84);
    dir.Write("job/" + job + ".PivraLinkToRevit", OutfeedLink(6).dump());
    const std::string settings = dir.Write("job/" + job + ".xml", Settings());
    ASSERT_EQ(Run(OUTFEED_BINARY, {"-i", settings, "-log", "-ip"}, "alone"), 0);
    EXPECT_TRUE(Log("out").ends_with("\nResult: OK\n")) << Log("out");
    EXPECT_TRUE(fs::exists(Job(job + ".rvt")));

    for (size_t characters : {251, 252}) {
        SCOPED_TRACE(std::to_string(characters) + " characters");
        const std::string name = Repeated("あ", characters) + ".rvt", output = Job(name);
        const auto before = Snapshot(dir / "job");
        kelvane::files::OutputFolder out;
        ASSERT_FALSE(out.Acquire(dir / "job", {}));
        kelvane::files::Error e = out.CheckOutputs({name}, {});
        if (characters == 252) {
            EXPECT_EQ(e.Text(), "refused to write " + Quoted(output) + ": the file system of " + Quoted(dir / "job") +
                                    " does not take its name: " + std::strerror(ENAMETOOLONG));
            out.Release();
            EXPECT_EQ(Snapshot(dir / "job"), before);
            continue;
        }
        ASSERT_FALSE(e) << e.Text();
        kelvane::files::PendingFile f;
        if (!e) e = MadeBy(out, name, f);
        if (!e) e = f.Write("saved");
        if (!e) e = f.Finish();
        if (!e) e = out.Commit({&f}, {});
        EXPECT_FALSE(e) << e.Text();
        EXPECT_EQ(ReadFile(output), "saved");
    }
}

// The owner rw-, the user nobody rw-, the group r--, the mask rw-, others r--.
std::string NamedUserAcl() {
    return AclOf({{0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("none: ") + std::strerror(errno) : std::string(value, static_cast<size_t>(n));
}

class KeepsAcls : public Mounted {};
INSTANTIATE_TEST_SUITE_P(Images, KeepsAcls, ::testing::Values(MountKinds().back()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// A project shared with one more user through its ACL, with an attribute of the user's: after an
// export the new project has the same ACL (so its group may still only read) and the attribute;
// after one whose ACL the file system refuses, the attribute, and a group that may only read.
TEST_P(KeepsAcls, AnExportKeepsTheProjectsAclAndAttributes) {
    ASSERT_EQ(Outfeed(), 0);
    ASSERT_EQ(Last(), "End|OK");
    const std::string project = Job("job.rvt"), acl = NamedUserAcl();
    ASSERT_EQ(::setxattr(project.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    ASSERT_EQ(::setxattr(project.c_str(), "user.note", "checked", 7, 0), 0) << std::strerror(errno);
    ASSERT_EQ(Outfeed({"-log"}), 0);
    ASSERT_EQ(Last(), "End|OK");
    EXPECT_EQ(Attribute(project, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(project, "user.note"), "checked");
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);  // the mask shows as the group's bits while the ACL is there
    // Where the ACL cannot be set, the group may still only read, and the log says so.
    ASSERT_EQ(Outfeed({"-log"}, {}, Fault("deny:attribute:system.posix_acl_access")), 0);
    ASSERT_EQ(Last(), "End|OK");
    EXPECT_EQ(Attribute(project, "system.posix_acl_access"), "none: No data available");
    EXPECT_EQ(Attribute(project, "user.note"), "checked");
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_NE(
        Log("out").find("the new " + Quoted(project) + " does not have all that the file it replaces had: its ACL"),
        std::string::npos)
        << Log("out");
}

// A default ACL set on the project's folder after the project was made is for new files: the
// project that an export replaces gets none of it, one made anew gets it as any new file there.
TEST_P(KeepsAcls, AFoldersDefaultAclGoesToANewProjectOnly) {
    ASSERT_EQ(Outfeed(), 0);
    ASSERT_EQ(Last(), "End|OK");
    const std::string project = Job("job.rvt");
    struct stat before {};
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &before), 0);
    const std::string defaultAcl =
        AclOf({{0x01, 7, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
    ASSERT_EQ(::setxattr(Job("").c_str(), "system.posix_acl_default", defaultAcl.data(), defaultAcl.size(), 0), 0)
        << std::strerror(errno);
    ASSERT_EQ(Outfeed(), 0);
    ASSERT_EQ(Last(), "End|OK");
    EXPECT_EQ(Attribute(project, "system.posix_acl_access"), "none: No data available");
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, before.st_mode & 07777);
    // Made anew: what a file made with 0666 in the folder gets.
    ASSERT_EQ(::unlink(project.c_str()), 0);
    ASSERT_EQ(Outfeed(), 0);
    ASSERT_EQ(Last(), "End|OK");
    const std::string made = Job("made");
    ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    struct stat want {};
    ASSERT_EQ(::stat(made.c_str(), &want), 0);
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, want.st_mode & 07777);
    EXPECT_EQ(Attribute(project, "system.posix_acl_access"), Attribute(made, "system.posix_acl_access"));
    EXPECT_NE(Attribute(made, "system.posix_acl_access"), "none: No data available");  // the kernel gave it one
}

// A project of mode 0644 whose ACL denies one user: where the new project cannot have the ACL,
// that user, whether of the group or among the others, reads nothing of it, and the log says what
// mode it has instead.
TEST_P(KeepsAcls, WhereTheAclIsRefusedAUserItDeniedGetsNothing) {
    ASSERT_EQ(Outfeed(), 0);
    ASSERT_EQ(Last(), "End|OK");
    const std::string project = Job("job.rvt");
    const std::string acl = AclOf({{0x01, 6, ~0u}, {0x02, 0, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}});
    ASSERT_EQ(::setxattr(project.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(Outfeed({"-log"}, {}, Fault("deny:attribute:system.posix_acl_access")), 0);
    ASSERT_EQ(Last(), "End|OK");
    EXPECT_EQ(Attribute(project, "system.posix_acl_access"), "none: No data available");
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(Log("out").find(
                  "the new " + Quoted(project) +
                  " does not have all that the file it replaces had: its ACL "
                  "(Operation not permitted; it has mode 0600 instead, which gives no one more than the ACL did)"),
              std::string::npos)
        << Log("out");
}

// The sticks: file systems without hard links, whose backups are the targets renamed into the
// staging folder, and that fold letter case.
class OnSticks : public Mounted {};
INSTANTIATE_TEST_SUITE_P(Images, OnSticks, ::testing::Values(MountKinds()[0], MountKinds()[1]),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// Where another mount namespace holds a FUSE mount, its daemon does not end with the unmount: the
// test says whose namespace holds it a few seconds after, rather than wait out its time. Here a
// namespace made in the test's own after the mount, which holds a copy of it.
TEST_P(OnSticks, AMountThatAnotherNamespaceHoldsIsSaidWithWhoseItIsRatherThanWaitedFor) {
    AnotherProgram other;
    ASSERT_EQ(other.Start(), "");
    const dev_t device = mount.Device();
    ASSERT_TRUE(HoldsAMountOf(other.Pid(), device));
    std::string failed;
    {
        EndsAHolder bound(other, device);
        failed = mount.Unmount();
    }
    // However long the look took on a busy machine, in the seconds it says.
    const std::string said = "the FUSE daemon of " + (dir / "job") + " had not ended ";
    EXPECT_EQ(failed.substr(0, said.size()), said) << failed;
    EXPECT_NE(failed.find(" s after the unmount (its mount stands on in the mount namespace mnt:["), std::string::npos)
        << failed;
    EXPECT_NE(failed.find("] of process " + std::to_string(other.Pid()) + " (/bin/sh -c " + AnotherProgram::kScript +
                          "), and the daemon ends only once the last copy of its mount has gone), and was killed"),
              std::string::npos)
        << failed;
    EXPECT_FALSE(other.Ended()) << "the unmount waited for the other program until the test ended it";
}

// Acts in the middle of the layer's calls on the system's file system: `beforeRename` gets the
// last parts of a rename's names, may change the disk, and fails the rename with EIO when it
// returns true; a data sync fails with EIO while `failDataSync` is set; `random` gives the random
// bits of the names the layer makes, while it has some.
class StickMeddler final : public ForwardingFileSystem {
public:
    std::function<bool(const std::string& from, const std::string& to)> beforeRename;
    bool failDataSync = false;
    std::vector<uint64_t> random;
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (beforeRename && beforeRename(fs::path(from).filename(), fs::path(to).filename())) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        if (beforeRename && beforeRename(fs::path(from).filename(), fs::path(to).filename())) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int DataSync(int fd) override { return failDataSync ? (errno = EIO, -1) : ForwardingFileSystem::DataSync(fd); }
    uint64_t Random() override {
        if (random.empty()) return ForwardingFileSystem::Random();
        uint64_t bits = random.front();
        random.erase(random.begin());
        return bits;
    }
};

// The random bits that make a new name of these six letters.
uint64_t BitsOf(std::string_view letters) {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t bits = 0;
    for (size_t i = letters.size(); i-- > 0;) bits = bits * 62 + kLetters.find(letters[i]);
    return bits;
}

// A new A and B written into the folder `out` and committed with the removal of `removed`, through
// the file system `fs`, which `between` may meddle with once the files are written and before the
// commit, and `after` once it returned, before the folder is let go: the error, and what was said
// in the log and as alerts.
struct Committed {
    kelvane::files::Error error;
    std::vector<std::string> log, alerts;
};
Committed CommitAAndB(kelvane::files::FileSystem& fs, const std::string& out, std::vector<std::string> removed,
                      const std::function<void()>& between = {}, const std::function<void()>& after = {}) {
    Committed c;
    fetest::UsingFileSystem use(fs);
    kelvane::files::OutputFolder folder;
    kelvane::files::Error& e = c.error;
    e = folder.Acquire(
        out, {}, [&](const std::string& l) { c.log.push_back(l); },
        [&](const std::string& l) { c.alerts.push_back(l); });
    kelvane::files::PendingFile a, b;
    for (auto [file, name, bytes] : {std::tuple{&a, "A", "new A"}, std::tuple{&b, "B", "new B"}}) {
        if (!e) e = MadeBy(folder, name, *file);
        if (!e) e = file->Write(bytes);
        if (!e) e = file->Finish();
    }
    if (between) between();
    if (!e) e = folder.Commit({&a, &b}, removed);
    if (after) after();
    return c;
}

// A commit that fails on a stick ends with every earlier file under its name, whatever happened on
// the way, and says nothing of what it did not do: its two backups drawn names that differ only
// in letter case (one file there); the user saving into the project after the commit read it and
// before it moved it away (which the commit finds before the project's rename into place, set to
// fail); the journal not written, over a project that already holds what the commit writes.
TEST_P(OnSticks, AFailedCommitPutsEveryEarlierFileBackUnderItsName) {
    struct Case {
        const char* name;
        std::string oldA;
        std::function<void(StickMeddler&, const std::string& out)> meddle;
        std::string wantA;  // after the failed commit
        std::string error;
    };
    const std::string out = Job("out");
    // clang-format 14 takes the & of these lambdas' parameters for an operator: kept as written.
    // clang-format off
    for (const auto& c : std::vector<Case>{
             {"backups drawn alike", "old A",
              [](StickMeddler& m, const std::string&) {
                  m.random = {BitsOf("linkAA"), BitsOf("abcdef"), BitsOf("linkBB"), BitsOf("ABCDEF")};
                  m.beforeRename = [](const std::string& from, const std::string& to) {
                      return from.starts_with("file.") && to == "B";
                  };
              },
              "old A", "cannot write " + Quoted(out + "/B") + ": Input/output error"},
             {"the project saved into before it moved", "old A",
              [](StickMeddler& m, const std::string& dir) {
                  m.beforeRename = [dir](const std::string& from, const std::string& to) {
                      if (from == "A" && to.starts_with("backup.")) {
                          // In place, as long as it was: fusefat loses a write into a file just cut.
                          int fd = ::open((dir + "/A").c_str(), O_WRONLY | O_CLOEXEC);
                          EXPECT_EQ(::pwrite(fd, "USERA", 5, 0), 5);
                          ::close(fd);
                      }
                      return from.starts_with("file.") && to == "A";
                  };
              },
              "USERA",
              "cannot write " + Quoted(out + "/A") +
                  ": a file was saved under its name while the commit ran, and is left as it is"},
             {"the journal not written", "new A", [](StickMeddler& m, const std::string&) { m.failDataSync = true; },
              "new A", "cannot write in " + Quoted(out + "/.pivralink-pending") + ": Input/output error"}}) {
        // clang-format on
        fs::remove_all(out);
        dir.Write("job/out/A", c.oldA);
        dir.Write("job/out/R", "old R");
        StickMeddler meddler;
        auto [e, log, alerts] = CommitAAndB(
            meddler, out, {"R"}, [&] { c.meddle(meddler, out); },
            [&] {
                meddler.beforeRename = nullptr;
                meddler.failDataSync = false;
            });
        EXPECT_EQ(e.Text(), c.error) << c.name;
        EXPECT_EQ(Snapshot(out),
                  (std::map<std::string, std::string>{{".pivralink-lock", ""}, {"A", c.wantA}, {"R", "old R"}}))
            << c.name;
        EXPECT_EQ(alerts, std::vector<std::string>{}) << c.name;
        for (const auto& line : log) EXPECT_EQ(line.find("backup"), std::string::npos) << c.name << ": " << line;
    }
}

// A user saves the project while a commit runs on the image, right before the commit puts its file
// in place (a new file renamed over it, as editors save): where the file system swaps names (ext4),
// the swap shows another file came out and the names swap back; where it swaps none (exFAT and FAT
// through FUSE), the look at the name before the plain rename finds it. Either way the commit fails
// saying so, the save stays under its name, and the other files are as they were.
TEST_P(Mounted, AFileSavedRightBeforeTheCommitPutsItsFileInPlaceStays) {
    const std::string out = Job("out");
    fs::remove_all(out);
    dir.Write("job/out/A", "old A");
    dir.Write("job/out/R", "old R");
    StickMeddler meddler;
    bool saved = false;
    meddler.beforeRename = [&](const std::string& from, const std::string& to) {
        if (saved || !from.starts_with("file.") || to != "A") return false;
        saved = true;
        dir.Write("job/out/saving", "the user's A");
        EXPECT_EQ(::rename((out + "/saving").c_str(), (out + "/A").c_str()), 0) << std::strerror(errno);
        return false;
    };
    const kelvane::files::Error e = CommitAAndB(meddler, out, {"R"}).error;
    ASSERT_TRUE(saved);
    EXPECT_EQ(e.Text(), "cannot write " + Quoted(out + "/A") +
                            ": a file was saved under its name while the commit ran, and is left as it is");
    auto now = Snapshot(out);
    EXPECT_EQ(now["A"], "the user's A");
    EXPECT_EQ(now["R"], "old R");
    EXPECT_EQ(now.count("B"), 0u);
}

// On the kernel's ext4 and its ACLs: a change of the project's rights, or of its folder's default
// ACL for a new file, made while the commit writes its journal (after it looked at the rights) is
// taken: the files in place have the rights that the project and the folder give at the rename.
TEST_P(KeepsAcls, TheRightsAreThoseAtTheRename) {
    const std::string out = Job("out");
    fs::remove_all(out);
    dir.Write("job/out/A", "old A");
    ASSERT_EQ(::chmod((out + "/A").c_str(), 0664), 0);
    const std::string defaultAcl =
        AclOf({{0x01, 7, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
    ASSERT_EQ(::setxattr(out.c_str(), "system.posix_acl_default", defaultAcl.data(), defaultAcl.size(), 0), 0)
        << std::strerror(errno);
    const std::string denied =
        AclOf({{0x01, 6, ~0u}, {0x02, 0, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}});
    StickMeddler meddler;
    meddler.beforeRename = [&](const std::string&, const std::string& to) {
        if (to != "journal") return false;
        EXPECT_EQ(::setxattr((out + "/A").c_str(), "system.posix_acl_access", denied.data(), denied.size(), 0), 0);
        EXPECT_EQ(::removexattr(out.c_str(), "system.posix_acl_default"), 0);
        return false;
    };
    ASSERT_EQ(CommitAAndB(meddler, out, {}).error.Text(), "");
    EXPECT_EQ(Attribute(out + "/A", "system.posix_acl_access"), denied);
    // What a new file there gets now: none of the default ACL that the folder no longer has.
    const std::string made = out + "/made";
    ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    struct stat want {};
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &want), 0);
    ASSERT_EQ(::stat((out + "/B").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, want.st_mode & 07777);
    EXPECT_EQ(Attribute(out + "/B", "system.posix_acl_access"), "none: No data available");
}

// A commit killed with its journal still there, then a next run whose undo, on a stick (no names
// swap there), moves the project aside after the user saved over it, and whose rename putting the
// save back fails: the save waits under a name that the journal holds, and the run after puts it
// back under the project's name, keeps the earlier project for the user and says where. Nothing is
// removed with the staging folder.
TEST_P(OnSticks, AUserSaveThatAnUndoCutShortLeftAsideGoesBack) {
    const auto [earlier, last] = AnExportThenTheLastRenameWithTheJournal();
    ASSERT_NE(last, 0);
    Restore(dir / "job", earlier);
    ASSERT_EQ(Outfeed({}, {}, Fault("kill:rename:" + std::to_string(last))), -1);
    ASSERT_EQ(mount.Remount(), "");
    const std::string saved = "the user's project";
    StickMeddler meddler;
    bool moved = false;
    meddler.beforeRename = [&](const std::string& from, const std::string& to) {
        if (from == "job.rvt" && to.starts_with("file.") && !moved) {
            moved = true;
            dir.Write("job/saving", saved);
            EXPECT_EQ(::rename(Job("saving").c_str(), Job("job.rvt").c_str()), 0) << std::strerror(errno);
        }
        return from.starts_with("file.") && to == "job.rvt";  // the save does not go back yet
    };
    {
        fetest::UsingFileSystem use(meddler);
        kelvane::files::OutputFolder next;
        const kelvane::files::Error e = next.Acquire(dir / "job", {});
        EXPECT_NE(e.Text(), "");
    }
    ASSERT_TRUE(moved);
    EXPECT_FALSE(fs::exists(Job("job.rvt")));
    ASSERT_EQ(mount.Remount(), "");
    std::vector<std::string> alerts;
    kelvane::files::OutputFolder after;
    const kelvane::files::Error e =
        after.Acquire(dir / "job", {}, {}, [&](const std::string& l) { alerts.push_back(l); });
    EXPECT_NE(e.Text().find("are kept in \"" + Job(".pivralink-kept.")), std::string::npos) << e.Text();
    EXPECT_EQ(ReadFile(Job("job.rvt")), saved);
    std::string kept;
    for (const auto& [name, bytes] : Snapshot(dir / "job"))
        if (name.starts_with(".pivralink-kept.") && bytes == earlier.at("job.rvt")) kept = Job(name);
    ASSERT_NE(kept, "");
    EXPECT_NE(std::find(alerts.begin(), alerts.end(),
                        "the earlier file of " + Quoted(Job("job.rvt")) +
                            ", which an unfinished commit could not put back, is kept as " + Quoted(kept)),
              alerts.end())
        << testing::PrintToString(alerts);
}

class KeepsLinks : public Mounted {};
INSTANTIATE_TEST_SUITE_P(Images, KeepsLinks, ::testing::Values(MountKinds().back()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// A project kept as a symbolic link to the user's file beside the folder: a commit over it that
// fails is undone with the link put back as it was, and the file it leads to never changes.
TEST_P(KeepsLinks, AFailedCommitOverALinkedProjectPutsTheLinkBack) {
    const std::string out = Job("out");
    dir.Write("job/elsewhere.rvt", "old A");
    fs::create_directories(out);
    fs::create_symlink("../elsewhere.rvt", out + "/A");
    dir.Write("job/out/R", "old R");
    StickMeddler meddler;
    meddler.beforeRename = [](const std::string& from, const std::string& to) {
        return from.starts_with("file.") && to == "B";
    };
    auto [e, log, alerts] = CommitAAndB(meddler, out, {"R"});
    EXPECT_EQ(e.Text(), "cannot write " + Quoted(out + "/B") + ": Input/output error");
    EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{
                                 {".pivralink-lock", ""}, {"A", "-> ../elsewhere.rvt"}, {"R", "old R"}}));
    EXPECT_EQ(ReadFile(Job("elsewhere.rvt")), "old A");
    EXPECT_EQ(alerts, std::vector<std::string>{});
}

// NTFS through ntfs-3g (in the foreground, no_detach), as a desktop mounts a Windows disk: with
// `permissions` it keeps and enforces owners and modes (but no POSIX ACLs, without `acl`), and
// mounts as fuseblk, as exfat-fuse does.
const MountKind& NtfsWithPermissions() {
    static const MountKind kind{"ntfs_3g_with_permissions",
                                "ntfs-3g",
                                {"mkntfs", "-q", "-F", "-f", "{image}"},
                                {"ntfs-3g", "-o", "permissions,no_detach", "{device}", "{dir}"}};
    return kind;
}

// A view of a folder of the test's through bindfs that keeps no extended attributes, and so no
// ACLs, as a FUSE share that keeps none: it checks the modes it shows, and swaps no names.
const MountKind& BindfsWithoutXattrs() {
    static const MountKind kind{"bindfs_xattr_none",
                                "bindfs",
                                {"mkdir", "{image}-source"},
                                {"bindfs", "-f", "--xattr-none", "-o", "allow_other", "{image}-source", "{dir}"},
                                true,
                                false};
    return kind;
}

// Views of a folder of the test's through bindfs that keep and enforce owners but take no chmod:
// every chmod succeeds and keeps nothing (--chmod-ignore), or fails (--chmod-deny). Their folder's
// own mode is given at the folder they show ("{image}-source").
MountKind BindfsTakingNoChmod(const char* name, const char* option) {
    return {name,
            "bindfs",
            {"mkdir", "{image}-source"},
            {"bindfs", "-f", option, "-o", "allow_other", "{image}-source", "{dir}"},
            true,
            false};
}
const std::vector<MountKind>& BindfsViewsTakingNoChmod() {
    static const std::vector<MountKind> kinds{BindfsTakingNoChmod("bindfs_chmod_ignore", "--chmod-ignore"),
                                              BindfsTakingNoChmod("bindfs_chmod_deny", "--chmod-deny")};
    return kinds;
}

// A disk mounted for a user, as a desktop mounts a stick (uid= and gid=): its file system keeps no
// owners and shows every file as that user's, root's too (exFAT, FAT32, and NTFS without
// `permissions`); and beside them, ext4 and NTFS with `permissions`, which keep them. The user is
// one the system need not know.
constexpr uid_t kStickUser = 61002;
const std::vector<MountKind>& ForAUser() {
    static const std::string ids = "uid=" + std::to_string(kStickUser) + ",gid=" + std::to_string(kStickUser);
    static const std::vector<MountKind> kinds{
        {"exfat_for_a_user", MountKinds()[0].packages, MountKinds()[0].mkfs,
         {"mount.exfat-fuse", "-d", "-o", ids, "{device}", "{dir}"}},
        {"fat32_for_a_user", MountKinds()[1].packages, MountKinds()[1].mkfs,
         {"fusefat", "-f", "-o", "rw+," + ids, "{device}", "{dir}"}, true, false},
        {"ntfs_3g_for_a_user", NtfsWithPermissions().packages, NtfsWithPermissions().mkfs,
         {"ntfs-3g", "-o", "no_detach," + ids, "{device}", "{dir}"}},
        MountKinds()[2],
        NtfsWithPermissions(),
    };
    return kinds;
}
bool KeepsOwners(const MountKind& kind) {
    return kind.name == MountKinds()[2].name || kind.name == NtfsWithPermissions().name;
}

// Root's runs (a service, sudo) on such a disk.
class RootOnAUsersDisk : public Mounted {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a disk mounted for another user is for root's runs to write on";
        Mounted::SetUp();
    }
};
INSTANTIATE_TEST_SUITE_P(Images, RootOnAUsersDisk, ::testing::ValuesIn(ForAUser()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// Root's runs save on a disk mounted for a user, though it shows the folders they make as that
// user's, and the next run removes the empty staging folder that an earlier one left there (as a
// run killed right after its making leaves it), saying no run of that user; on ext4, which keeps
// owners, a staging folder of another user's still stops root's run, and is left as it is.
TEST_P(RootOnAUsersDisk, RootsRunsSaveWhereTheFileSystemShowsEveryFileAsTheUsers) {
    struct stat job {};
    ASSERT_EQ(::stat(Job("").c_str(), &job), 0);
    const std::string staging = Job(".pivralink-pending");
    ASSERT_EQ(::mkdir(staging.c_str(), 0700), 0) << std::strerror(errno);
    if (KeepsOwners(GetParam())) {
        ASSERT_EQ(job.st_uid, 0u);
        ASSERT_EQ(::chown(staging.c_str(), kStickUser, kStickUser), 0) << std::strerror(errno);
        ASSERT_EQ(Outfeed({"-log"}), 0);
        EXPECT_EQ(Last(), "End|Error");
        EXPECT_NE(Log("out").find("it is the staging folder of a run of the user " +
                                  kelvane::files::UserNamed(kStickUser) + " that ended while it held " +
                                  Quoted(dir / "job")),
                  std::string::npos)
            << Log("out");
        EXPECT_TRUE(fs::is_directory(staging));
        EXPECT_FALSE(fs::exists(Job("job.rvt")));
        return;
    }
    ASSERT_EQ(job.st_uid, kStickUser) << "the image was not mounted for the user";
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|OK") << Log("out");
    EXPECT_TRUE(fs::exists(Job("job.rvt")));
    EXPECT_EQ(Log("out").find("ended while it held"), std::string::npos) << Log("out");
    EachRunGoesThroughAndLeavesNothingBehind();
}

// Root's runs killed at each of their file operations on an exFAT stick mounted for a user, the
// stick plugged out and in before the next: that run takes what the killed one left (its staging
// folder, shown as the user's) and finds the earlier outputs or the new ones whole.
class RootOnAStickForAUser : public RootOnAUsersDisk {};
INSTANTIATE_TEST_SUITE_P(Images, RootOnAStickForAUser, ::testing::Values(ForAUser()[0]),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

TEST_P(RootOnAStickForAUser, AKillAtAnyFileOperationThenAReplugLeavesTheEarlierOutputsOrTheNewOnesWhole) {
    KillAtEveryOperation("");
}

// A team's disk, which root and the team's users write on: ext4, and NTFS through ntfs-3g with
// `permissions`, which keep owners. Root's runs, and the team's users' (through setpriv), which
// run without a task manager (-ip), whose pipe is root's.
class OnATeamsDisk : public Mounted {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can run the programs as the team's users";
        Mounted::SetUp();
    }
    static constexpr uid_t kMaker = 4242, kMate = 4343;
    static constexpr gid_t kTeam = 4300;
    // The following runs as the user `uid` of the team, or as root (0), with a state folder of
    // that user's own; what it says on the standard error goes to the file `said`.
    testkit::RunOptions As(uid_t uid, testkit::RunOptions options = {}) {
        runUnder.clear();
        const std::string state = dir / ("state-" + std::to_string(uid));
        fs::create_directories(state);
        EXPECT_EQ(::chown(state.c_str(), uid, kTeam), 0);
        if (uid != 0)
            runUnder = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(kTeam),
                        "--clear-groups", "--"};
        options.extraEnv.push_back("XDG_STATE_HOME=" + state);
        options.stderrFile = said;
        return options;
    }
    // Outfeed's log of the last such run of that user.
    std::string LogOf(uid_t uid) const {
        return ReadFile(dir / ("state-" + std::to_string(uid) + "/pivralink/logs/Revit出力ログ[out].log"));
    }
    bool Ntfs() const { return GetParam().name == NtfsWithPermissions().name; }
    // Where the job folder's own owner and mode are given: the folder that a view shows, else the
    // job folder.
    std::string Underneath() {
        const fs::path source = dir / "image-source";
        return fs::exists(source) ? source.string() : Job("");
    }

    // A run of a user of the team killed in the middle of its commit in the team's folder (2775),
    // its journal in its staging folder: root's next run and a teammate's act on nothing, each
    // saying whose run left the folder and that a run of that user puts the earlier files back;
    // that user's next run does.
    void ARunKilledInATeamsFolderIsSaidWithWhoseItIs() {
        ASSERT_EQ(::chown(Underneath().c_str(), 0, kTeam), 0);
        ASSERT_EQ(::chmod(Underneath().c_str(), 02775), 0);
        ASSERT_EQ(Outfeed({"-ip"}, {}, As(kMaker, Fault("kill:rename:2"))), -1) << ReadFile(said);
        ASSERT_TRUE(fs::exists(Job(".pivralink-pending/journal")));
        const auto killed = Snapshot(dir / "job");
        const std::string staging = Quoted(Job(".pivralink-pending"));
        const std::string whose = "; it is the staging folder of a run of the user " +
                                  kelvane::files::UserNamed(kMaker) + " that ended while it held " +
                                  Quoted(dir / "job") + ", and may hold a commit that the run left unfinished";
        for (const auto& [user, refusal] :
             {std::pair{uid_t{0}, "refused the folder " + staging + ": it is not a folder of this user's own" + whose},
              std::pair{kMate, "cannot use the folder " + staging + ": Permission denied" + whose}}) {
            SCOPED_TRACE("the user " + std::to_string(user));
            ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, As(user)), 0);
            EXPECT_NE(ReadFile(said).find(refusal), std::string::npos) << ReadFile(said);
            EXPECT_TRUE(LogOf(user).ends_with("\nResult: Error\n")) << LogOf(user);
            EXPECT_EQ(Snapshot(dir / "job"), killed);
        }
        ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, As(kMaker)), 0);
        EXPECT_TRUE(LogOf(kMaker).ends_with("\nResult: OK\n")) << LogOf(kMaker);
        EXPECT_TRUE(fs::exists(Job("job.rvt")));
        EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
    }

    std::string said = dir / "said";
};
INSTANTIATE_TEST_SUITE_P(Images, OnATeamsDisk, ::testing::Values(MountKinds()[2], NtfsWithPermissions()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// On a view that keeps no ACLs, a team's folder (2775) of a lead who is not of the team: the lock
// that a teammate's run makes lets in no user who may not write there, so that the user nobody
// cannot open it and hold the team up (with flock -s, in a process of its own that holds it until
// the test is done); the lead's run, which the lock keeps out, puts a lock of its own in its place,
// and every run of the team ends OK.
class OnAViewWithoutAcls : public OnATeamsDisk {};
INSTANTIATE_TEST_SUITE_P(Images, OnAViewWithoutAcls, ::testing::Values(BindfsWithoutXattrs()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

TEST_P(OnAViewWithoutAcls, NobodyWhoMayNotWriteInATeamsFolderHoldsItsRunsUp) {
    constexpr uid_t kLead = 4444, kNobody = 65534;
    const std::string lock = Job(".pivralink-lock");
    ASSERT_EQ(::chown(Job("").c_str(), kLead, kTeam), 0);
    ASSERT_EQ(::chmod(Job("").c_str(), 02775), 0);
    // The lead's runs, of the lead's own group alone.
    auto asTheLead = [&] {
        testkit::RunOptions options = As(kLead);
        runUnder = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kLead), "--regid=" + std::to_string(kLead),
                    "--clear-groups", "--"};
        return options;
    };
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, As(kMate)), 0) << ReadFile(said);
    EXPECT_TRUE(LogOf(kMate).ends_with("\nResult: OK\n")) << LogOf(kMate);
    // Nobody tries the lock, and holds it where it opens, until the test is done with it.
    std::optional<HoldingChild> nobody;
    nobody.emplace(lock, kNobody, true);
    EXPECT_EQ(nobody->Result(), std::strerror(EACCES));
    // Were nobody to hold it, these would wait as long as it liked: each has a time of its own.
    const auto timed = [](testkit::RunOptions options) {
        options.timeoutMs = 60000;
        return options;
    };
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, timed(asTheLead())), 0) << ReadFile(said);
    EXPECT_TRUE(LogOf(kLead).ends_with("\nResult: OK\n")) << LogOf(kLead);
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, timed(As(kMate))), 0) << ReadFile(said);
    EXPECT_TRUE(LogOf(kMate).ends_with("\nResult: OK\n")) << LogOf(kMate);
    nobody.reset();
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kLead);
    EXPECT_EQ(st.st_gid, kTeam);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
}

// On a view that keeps no ACLs, a team's folder (0775, no set-group-id bit) of a lead who is not of
// the team: no lock lets in the lead and the team alone. Whichever run makes it, a mate's or the
// lead's, lets the others read it, saying so once with the way that makes it exact, and every run
// of the team ends OK, the other's after it too.
TEST_P(OnAViewWithoutAcls, WhereNoLockCanLetInTheTeamAloneEveryWriterGetsIn) {
    constexpr uid_t kLead = 4444;
    const std::string lock = Job(".pivralink-lock");
    ASSERT_EQ(::chown(Job("").c_str(), kLead, kTeam), 0);
    ASSERT_EQ(::chmod(Job("").c_str(), 0775), 0);
    auto asTheLead = [&] {
        testkit::RunOptions options = As(kLead);
        runUnder = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kLead), "--regid=" + std::to_string(kLead),
                    "--clear-groups", "--"};
        return options;
    };
    for (const bool leadFirst : {false, true}) {
        SCOPED_TRACE(leadFirst ? "the lead's run first" : "a mate's run first");
        ::unlink(lock.c_str());
        for (int run = 0; run < 3; ++run) {
            const bool lead = leadFirst == (run % 2 == 0);
            const uid_t user = lead ? kLead : kMate;
            ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, lead ? asTheLead() : As(kMate)), 0) << ReadFile(said);
            EXPECT_TRUE(LogOf(user).ends_with("\nResult: OK\n")) << LogOf(user);
            const std::string log = LogOf(user);
            EXPECT_EQ(log.find("by the others' reading, and so those of every other user too") != std::string::npos,
                      run == 0)
                << log;
        }
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    // A user outside the team is refused with the ways out that work here: the kernel says of
    // the view that a file has no ACL, and a setfacl would fail; nor is the lock, which lets the
    // lead in by the others' reading, said to keep the lead out.
    constexpr uid_t kOutsider = 65534;
    testkit::RunOptions outside = As(kOutsider);
    runUnder = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kOutsider), "--regid=" + std::to_string(kOutsider),
                "--clear-groups", "--"};
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, outside), 0) << ReadFile(said);
    const std::string refused = LogOf(kOutsider);
    EXPECT_TRUE(refused.ends_with("\nResult: Error\n")) << refused;
    EXPECT_NE(refused.find("may not write in"), std::string::npos) << refused;
    EXPECT_NE(refused.find("lets this user in, by its group"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("setfacl"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("keeps out"), std::string::npos) << refused;
    EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
}

// A team's folder (2775) of a lead who is not of the team, and the lead's project in it (0664): a
// mate's export replaces it, making it the mate's own of the same mode. On ext4, which keeps ACLs,
// the new project's ACL names the lead, who may still write it; on a view that keeps none, the lead
// is among its others and may read it only, as no mode can let the lead write without every other
// user. Neither log says a word of it.
class OnATeamsDiskWithOrWithoutAcls : public OnATeamsDisk {};
INSTANTIATE_TEST_SUITE_P(Images, OnATeamsDiskWithOrWithoutAcls,
                         ::testing::Values(MountKinds()[2], BindfsWithoutXattrs()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

TEST_P(OnATeamsDiskWithOrWithoutAcls, TheLeadMayStillWriteAProjectThatAMateReplacedWhereAclsAreKept) {
    constexpr uid_t kLead = 4444;
    const bool acls = GetParam().name == MountKinds()[2].name;
    ASSERT_EQ(::chown(Job("").c_str(), kLead, kTeam), 0);
    ASSERT_EQ(::chmod(Job("").c_str(), 02775), 0);
    testkit::RunOptions lead = As(kLead);
    runUnder = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kLead), "--regid=" + std::to_string(kLead),
                "--clear-groups", "--"};
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, lead), 0) << ReadFile(said);
    ASSERT_TRUE(LogOf(kLead).ends_with("\nResult: OK\n")) << LogOf(kLead);
    const std::string project = Job("job.rvt");
    ASSERT_EQ(::chmod(project.c_str(), 0664), 0);
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, As(kMate)), 0) << ReadFile(said);
    const std::string log = LogOf(kMate);
    EXPECT_TRUE(log.ends_with("\nResult: OK\n")) << log;
    EXPECT_EQ(log.find("does not have all that the file it replaces had"), std::string::npos) << log;
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kMate);
    EXPECT_EQ(st.st_gid, kTeam);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    const std::string named =
        AclOf({{kOwner, 6, ~0u}, {kUser, 6, kLead}, {kGroup, 6, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
    if (acls) {
        const std::string has = Attribute(project, "system.posix_acl_access");
        EXPECT_EQ(has.starts_with("none: ") ? has : AclAsText(has), AclAsText(named));
    }
    EXPECT_EQ(AsAnotherUser(kLead, kLead, 022,
                            [&] {
                                return std::string(::access(project.c_str(), R_OK) == 0 ? "r" : "") +
                                       (::access(project.c_str(), W_OK) == 0 ? "w" : "");
                            }),
              acls ? "rw" : "r");
}

// A view that shows every file as one user (bindfs with --force-user and --chown-ignore) keeps no
// owners, but keeps the modes it is given, and so passes for one that keeps them: only the runs of
// the user it shows hold its folders. Root's is refused as it makes its staging folder, which shows
// that user, saying so; another user's is kept out of the staging folder it made, shown as that
// user's and of mode 0700, which the next run of the user shown removes.
MountKind BindfsShowingOneUser() {
    return {"bindfs_force_user",
            "bindfs",
            {"mkdir", "{image}-source"},
            {"bindfs", "-f", "--force-user=4242", "--chown-ignore", "-o", "allow_other", "{image}-source", "{dir}"},
            true,
            false};
}
class OnAViewOfOneUser : public OnATeamsDisk {};
INSTANTIATE_TEST_SUITE_P(Images, OnAViewOfOneUser, ::testing::Values(BindfsShowingOneUser()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

TEST_P(OnAViewOfOneUser, OnlyTheRunsOfTheUserItShowsHoldItsFolders) {
    ASSERT_EQ(::chmod(Underneath().c_str(), 0777), 0);
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, As(0)), 0);
    EXPECT_NE(ReadFile(said).find("cannot make the folder " + Quoted(Job(".pivralink-pending")) +
                                  ": it is of the user " + kelvane::files::UserNamed(kMaker) +
                                  " once made, not of this user, and is left as it is: another folder took its name, "
                                  "or its file system shows every file as that user's"),
              std::string::npos)
        << ReadFile(said);
    EXPECT_TRUE(LogOf(0).ends_with("\nResult: Error\n")) << LogOf(0);
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, As(kMate)), 0);
    EXPECT_TRUE(LogOf(kMate).ends_with("\nResult: Error\n")) << LogOf(kMate);
    EXPECT_TRUE(fs::is_directory(Job(".pivralink-pending")));
    ASSERT_EQ(Outfeed({"-ip", "-log"}, {}, As(kMaker)), 0);
    EXPECT_TRUE(LogOf(kMaker).ends_with("\nResult: OK\n")) << LogOf(kMaker);
    EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
}

// On NTFS as on ext4.
TEST_P(OnATeamsDisk, ARunKilledInATeamsFolderIsSaidWithWhoseItIsToRootAndToATeammate) {
    ARunKilledInATeamsFolderIsSaidWithWhoseItIs();
}

// On a view that takes no chmod: root's probe shows root, as the folder does, and keeps no mode
// given, but the staging folder shows the user whose run left it; a teammate's probe shows that
// teammate. Two owners shown there are owners kept.
class OnAViewTakingNoChmod : public OnATeamsDisk {};
INSTANTIATE_TEST_SUITE_P(Images, OnAViewTakingNoChmod, ::testing::ValuesIn(BindfsViewsTakingNoChmod()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

TEST_P(OnAViewTakingNoChmod, ARunKilledInATeamsFolderIsSaidWithWhoseItIsToRootAndToATeammate) {
    ARunKilledInATeamsFolderIsSaidWithWhoseItIs();
}

// A user kept out of another user's folder (0755), whose group may not write there and is not
// theirs, is told, on NTFS as on ext4, its owner's way in that works: setfacl where the file system
// keeps ACLs, which lets nobody else in; on NTFS, which keeps none, a group of the user's given with
// its writing, which lets that group in, as it says. Nothing is said of mounting the disk again,
// which would not let the user in. Each way, followed as written, lets the user in.
TEST_P(OnATeamsDisk, AUserKeptOutOfAnotherUsersFolderIsToldTheOwnersWayIn) {
    constexpr uid_t kOtherMate = 4444;
    // The test's folder lets every user pass.
    fs::permissions(dir.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    const std::string folder = Job("private");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kMaker, kMaker), 0);
    auto hold = [&] {
        return AsAnotherUser(kMate, kTeam, 022, [&] {
            kelvane::files::OutputFolder out;
            return out.Acquire(folder, {}).Text();
        });
    };
    // Whether another member of the team, whom no way names, may write there.
    auto otherMateWrites = [&] {
        return AsAnotherUser(kOtherMate, kTeam, 022,
                             [&] { return ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0 ? "yes" : "no"; });
    };
    const std::string way =
        Ntfs() ? "chgrp to a group of this user's and chmod g+w" : "setfacl -m u:" + std::to_string(kMate) + ":rwx";
    const std::string said = hold();
    EXPECT_EQ(said, "cannot lock the folder " + Quoted(folder) + ": Permission denied; this user, " +
                        kelvane::files::UserNamed(kMate) + ", may not write in " + Quoted(folder) +
                        ", a folder of the user " + kelvane::files::UserNamed(kMaker) + " and the group " +
                        kelvane::files::GroupNamed(kMaker) +
                        ", of mode 0755, so no run of this user writes there: its owner (or root) lets this user in "
                        "with " +
                        way + " " + Quoted(folder) + (Ntfs() ? ", which lets that group write there too" : "") +
                        ", or a run on copies of its inputs in a folder of this user's own writes there instead");
    EXPECT_EQ(WaysIn(said, folder), std::vector<std::string>{way});
    EXPECT_EQ(otherMateWrites(), "no");
    ASSERT_EQ(Follow(way, folder, kTeam), "");
    EXPECT_EQ(hold(), "");
    EXPECT_EQ(otherMateWrites(), Ntfs() ? "yes" : "no");
}

class KeepsInodeNumbers : public Mounted {
protected:
    std::string SaveTwiceUnderTheFreedNumber(const std::string& name) const;
    // Makes the file `made` of the job folder once the image's clock (whole seconds) has passed
    // the change time that `looked` shows, so that a change made after it sets another: empty
    // once it is made, else why not.
    std::string MadeAfter(const struct stat& looked, const std::string& made) const;
};
INSTANTIATE_TEST_SUITE_P(Images, KeepsInodeNumbers, ::testing::Values(MountKinds().back()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// Saves the file `name` of the job folder twice, as editors save (a new file renamed over it), the
// second time under the inode number that the first save freed, with the size and the modification
// time of the file that stood there (cp -p, rsync -t, touch -r), once the image's clock (whole
// seconds) has passed that file's change time. ext4 gives the next file made the lowest free
// number of its group: files are made until one has the number freed. Empty when the save has that
// file's number, size and modification time and another change time; else what it has.
std::string KeepsInodeNumbers::MadeAfter(const struct stat& looked, const std::string& made) const {
    const int probe = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (probe < 0) return "cannot make " + made + ": " + std::strerror(errno);
    const bool later = Eventually([&] {
        struct stat now {};
        return ::futimens(probe, nullptr) == 0 && ::fstat(probe, &now) == 0 &&
               now.st_ctim.tv_sec > looked.st_ctim.tv_sec;
    });
    ::close(probe);
    return later ? "" : "the image's clock did not pass a change time of " + std::to_string(looked.st_ctim.tv_sec);
}

std::string KeepsInodeNumbers::SaveTwiceUnderTheFreedNumber(const std::string& name) const {
    const std::string path = Job(name), saving = Job(".saving");
    struct stat read {};
    if (::stat(path.c_str(), &read) != 0) return "cannot look at " + path + ": " + std::strerror(errno);
    if (std::string why = MadeAfter(read, saving); !why.empty()) return why + ", that of " + path;
    if (::rename(saving.c_str(), path.c_str()) != 0) return "cannot save " + path + ": " + std::strerror(errno);
    std::vector<std::string> made;
    int again = -1;
    for (int i = 0; i < 4096 && again < 0; ++i) {
        made.push_back(Job(".saving" + std::to_string(i)));
        const int fd = ::open(made.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_ino == read.st_ino) again = fd;
        else if (fd >= 0) ::close(fd);
    }
    for (size_t i = 0; i + (again >= 0 ? 1 : 0) < made.size(); ++i) ::unlink(made[i].c_str());
    if (again < 0) return "none of " + std::to_string(made.size()) + " files made was given the number freed";
    const std::string bytes(size_t(read.st_size), 'u');
    const struct timespec times[2] = {{0, UTIME_OMIT}, read.st_mtim};
    const bool written = ::write(again, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                         ::futimens(again, times) == 0 && ::close(again) == 0;
    if (!written || ::rename(made.back().c_str(), path.c_str()) != 0)
        return "cannot save " + path + " again: " + std::strerror(errno);
    struct stat saved {};
    if (::stat(path.c_str(), &saved) != 0) return "cannot look at " + path + ": " + std::strerror(errno);
    if (saved.st_ino != read.st_ino || saved.st_size != read.st_size || saved.st_mtim.tv_sec != read.st_mtim.tv_sec ||
        saved.st_mtim.tv_nsec != read.st_mtim.tv_nsec || saved.st_ctim.tv_sec == read.st_ctim.tv_sec)
        return "the save has inode " + std::to_string(saved.st_ino) + ", " + std::to_string(saved.st_size) +
               " bytes, time " + std::to_string(saved.st_mtim.tv_sec) + " changed at " +
               std::to_string(saved.st_ctim.tv_sec) + "; the file read " + std::to_string(read.st_ino) + ", " +
               std::to_string(read.st_size) + ", " + std::to_string(read.st_mtim.tv_sec) + ", " +
               std::to_string(read.st_ctim.tv_sec);
    return "";
}

// A resume reads the project and the pause file; while it runs, the user saves one of them twice,
// the second save under the inode number that the first freed, with the size and the time of the
// file read, as ext4 gives that number to a file made later: only the change time tells it from the
// file read. The save is neither replaced nor removed, the run ends with an error that says the
// file changed after the run read it, and the other file is as it was.
TEST_P(KeepsInodeNumbers, ASaveUnderTheFreedNumberOfAFileTheResumeReadIsNeitherReplacedNorRemoved) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause") << Log("out");
    const auto paused = Snapshot(dir / "job");
    for (const char* saved : {"job.rvt", "job.pause"}) {
        Restore(dir / "job", paused);
        std::string why;
        const Stopped run = OutfeedStoppedWhile([&] { why = SaveTwiceUnderTheFreedNumber(saved); });
        ASSERT_EQ(run.why, "") << saved;
        ASSERT_EQ(why, "") << saved;
        EXPECT_EQ(run.code, 0) << saved;
        EXPECT_EQ(Last(), "End|Error") << saved;
        const std::string log = Log("out");
        EXPECT_NE(log.find("cannot save the project: cannot write " + Quoted(Job(saved)) +
                           ": it changed after the run read it (its bytes), and is left as it is"),
                  std::string::npos)
            << saved << "\n"
            << log;
        auto want = paused;
        want[saved] = std::string(paused.at(saved).size(), 'u');
        EXPECT_EQ(WithoutDebris(Snapshot(dir / "job")), WithoutDebris(want)) << saved;
    }
}

// While a resume stands stopped, once it has read the project and the pause file, another program
// acts on one of them as a sync client, an indexer or the user does, a second after the file last
// changed: each act below sets the file's change time, which the kernel keeps. What changes
// nothing else (touch -a, a hard link made and removed, a chmod and its undo, an attribute set, a
// chown to the same owner, an ACL entry given and taken out again) lets the run end OK, the project saved and the pause
// file removed; a chmod that stays ends it with an error that says so, the file as the chmod left it.
TEST_P(KeepsInodeNumbers, AnActOnAFileTheResumeReadThatChangesNothingButItsChangeTimeLetsTheRunEndOk) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause") << Log("out");
    const auto paused = Snapshot(dir / "job");
    struct Case {
        const char* name;
        const char* file;
        std::function<int(const std::string& path, const struct stat& read)> act;  // 0, or -1 and errno
        const char* changed = nullptr;  // what the refusal says changed; none: the run ends OK
    };
    const std::vector<Case> cases{
        {"touch -a", "job.rvt",
         [](const std::string& path, const struct stat&) {
             const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
             return ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"a hard link made and removed", "job.rvt",
         [&](const std::string& path, const struct stat&) {
             const std::string linked = Job(".linked");
             return ::link(path.c_str(), linked.c_str()) == 0 ? ::unlink(linked.c_str()) : -1;
         }},
        {"a chmod and its undo", "job.pause",
         [](const std::string& path, const struct stat& read) {
             return ::chmod(path.c_str(), 0600) == 0 ? ::chmod(path.c_str(), read.st_mode & 07777) : -1;
         }},
        {"an attribute of a sync client's", "job.rvt",
         [](const std::string& path, const struct stat&) {
             return ::setxattr(path.c_str(), "user.sync.state", "uploaded", 8, 0);
         }},
        {"a chown to the same owner", "job.pause",
         [](const std::string& path, const struct stat& read) {
             return ::chown(path.c_str(), read.st_uid, read.st_gid);
         }},
        // setfacl -m u:65534:r, then setfacl -x u:65534, which leaves a mask of the group's rights.
        {"a user given reading by the ACL and taken out again", "job.rvt",
         [](const std::string& path, const struct stat& read) {
             const uint32_t owner = read.st_mode >> 6 & 7, group = read.st_mode >> 3 & 7, other = read.st_mode & 7;
             const std::string given = AclOf({{kOwner, owner, ~0u},
                                              {kUser, 4, 65534},
                                              {kGroup, group, ~0u},
                                              {kMask, group | 4, ~0u},
                                              {kOther, other, ~0u}});
             const std::string taken =
                 AclOf({{kOwner, owner, ~0u}, {kGroup, group, ~0u}, {kMask, group, ~0u}, {kOther, other, ~0u}});
             const char* acl = "system.posix_acl_access";
             return ::setxattr(path.c_str(), acl, given.data(), given.size(), 0) == 0
                        ? ::setxattr(path.c_str(), acl, taken.data(), taken.size(), 0)
                        : -1;
         }},
        {"a chmod that stays", "job.rvt",
         [](const std::string& path, const struct stat&) { return ::chmod(path.c_str(), 0600); }, "its mode"},
    };
    for (const Case& c : cases) {
        Restore(dir / "job", paused);
        const std::string path = Job(c.file);
        std::string why;
        struct stat before {
        }, after{};
        const Stopped run = OutfeedStoppedWhile([&] {
            if (::stat(path.c_str(), &before) != 0) why = "cannot look at " + path;
            else if (std::string late = MadeAfter(before, Job(".probe")); !late.empty()) why = late;
            else if (::unlink(Job(".probe").c_str()) != 0 || c.act(path, before) != 0) why = std::strerror(errno);
            else if (::stat(path.c_str(), &after) != 0) why = "cannot look at " + path;
        });
        ASSERT_EQ(run.why, "") << c.name;
        ASSERT_EQ(why, "") << c.name;
        ASSERT_NE(after.st_ctim.tv_sec, before.st_ctim.tv_sec) << c.name;
        EXPECT_EQ(run.code, 0) << c.name;
        const std::string log = Log("out");
        if (!c.changed) {
            EXPECT_EQ(Last(), "End|OK") << c.name << "\n" << log;
            const auto now = Snapshot(dir / "job");
            EXPECT_EQ(now.count("job.pause"), 0u) << c.name;
            EXPECT_NE(now.at("job.rvt"), paused.at("job.rvt")) << c.name;
            continue;
        }
        EXPECT_EQ(Last(), "End|Error") << c.name;
        EXPECT_NE(log.find("cannot save the project: cannot write " + Quoted(path) +
                           ": it changed after the run read it (" + c.changed + "), and is left as it is"),
                  std::string::npos)
            << c.name << "\n"
            << log;
        EXPECT_EQ(WithoutDebris(Snapshot(dir / "job")), WithoutDebris(paused)) << c.name;
        struct stat left {};
        ASSERT_EQ(::stat(path.c_str(), &left), 0) << c.name;
        EXPECT_EQ(left.st_mode & 07777, 0600u) << c.name;
    }
}

// ext4, whose files keep the attributes that chattr(1) sets, on the kernel.
class KeepsAttributes : public Mounted {};
INSTANTIATE_TEST_SUITE_P(Images, KeepsAttributes, ::testing::Values(MountKinds().back()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// What a file system answers to the calls of the file layer that would change a file that
// chattr(1) keeps as it is (`keep` sets its flags), immutable and then append-only: opened for
// writing and to append, linked, renamed, renamed over, swapped, removed, given a mode, a group
// and an extended attribute; and its flags as they are read.
std::string AnswersToAKeptFile(kelvane::files::FileSystem& fs, int dir, const std::function<void(int flags)>& keep) {
    std::string said;
    auto say = [&](const std::string& what, int result) {
        said += what + ": " + (result < 0 ? std::strerror(errno) : "done") + "\n";
        return result;
    };
    auto make = [&](const char* name) {
        fs.Close(fs.OpenAt(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    };
    for (const auto& [attribute, flags] :
         {std::pair{"immutable", FS_IMMUTABLE_FL}, std::pair{"append-only", FS_APPEND_FL}}) {
        said += std::string(attribute) + ":\n";
        make("kept");
        make("other");
        keep(flags);
        for (const auto& [what, how] :
             {std::pair{"open to write", O_WRONLY}, std::pair{"open to append", O_WRONLY | O_APPEND},
              std::pair{"open to read", O_RDONLY}}) {
            const int fd = say(what, fs.OpenAt(dir, "kept", how | O_CLOEXEC, 0));
            if (fd >= 0) fs.Close(fd);
        }
        say("link", fs.LinkAt(dir, "kept", dir, "linked"));
        say("rename", fs.RenameAt(dir, "kept", dir, "renamed"));
        say("rename another over it", fs.RenameAt(dir, "other", dir, "kept"));
        say("swap it with another", fs.RenameAt2(dir, "other", dir, "kept", RENAME_EXCHANGE));
        say("remove", fs.UnlinkAt(dir, "kept", 0));
        const int fd = fs.OpenAt(dir, "kept", O_RDONLY | O_CLOEXEC, 0);
        say("give a mode", fs.ChangeMode(fd, 0600));
        say("give its group", fs.ChangeOwner(fd, static_cast<uid_t>(-1), ::getegid()));
        say("set an attribute", fs.SetAttribute(fd, "user.note", "checked", 7));
        int shown = 0;
        if (say("read its flags", fs.InodeFlags(fd, shown)) == 0)
            said += "shown: " + std::to_string(shown & (FS_IMMUTABLE_FL | FS_APPEND_FL)) + "\n";
        fs.Close(fd);
        keep(0);
        fs.UnlinkAt(dir, "kept", 0);
        fs.UnlinkAt(dir, "other", 0);
    }
    return said;
}

// The model refuses what the kernel refuses of a kept file, as the image shows it.
TEST_P(KeepsAttributes, TheModelAnswersAKeptFileAsTheImageDoes) {
    kelvane::files::FileSystem& system = kelvane::files::SystemFileSystem();
    fs::create_directories(Job("kept"));
    const int real = system.OpenAt(AT_FDCWD, Job("kept").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    ASSERT_GE(real, 0);
    std::optional<InodeFlags> set;
    const std::string onImage = AnswersToAKeptFile(system, real, [&](int flags) {
        set.reset();
        if (flags) {
            EXPECT_EQ(set.emplace(Job("kept/kept"), flags).error, 0);
        }
    });
    system.Close(real);
    ModelFileSystem m(*ModelKindOf(GetParam()));
    m.MakeFolder("/kept");
    const int modelled = m.OpenAt(AT_FDCWD, "/kept", O_RDONLY | O_DIRECTORY, 0);
    EXPECT_EQ(AnswersToAKeptFile(m, modelled, [&](int flags) { m.Chattr("/kept/kept", flags); }), onImage);
}

// Outfeed's project and its pause file, and Partsmith's family, kept as they are by an attribute:
// the run that would replace or remove one ends with Error, saying which file, its attribute, what
// became of the commit and the way out, and every file stays as it was; once root has taken the
// attribute off, the next run goes through.
TEST_P(KeepsAttributes, AnOutputKeptAsItIsIsSaidWithItsAttributeAndTheWayOut) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    ASSERT_EQ(Partsmith(), 0);
    ASSERT_EQ(Last(), "End|OK");
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    const auto paused = Snapshot(dir / "job");
    struct Case {
        const char* name;
        bool partsmith;
        std::string file;
        int flags;
        std::string said;  // after the file's quoted path
    };
    const std::string keeps =
        ", which keeps every run, root's too, from replacing or removing it; it is left as it is, ";
    for (const Case& c :
         std::vector<Case>{{"the project", false, "job.rvt", FS_IMMUTABLE_FL,
                            "immutable (chattr +i)" + keeps +
                                "and nothing of this commit is done: root lets the runs replace it with "
                                "chattr -i "},
                           {"the pause file", false, "job.pause", FS_APPEND_FL,
                            "append-only (chattr +a)" + keeps +
                                "and the commit is undone: root lets the runs remove it with chattr -a "},
                           {"the family", true, kPump + ".rfa", FS_IMMUTABLE_FL,
                            "immutable (chattr +i)" + keeps +
                                "and nothing of this commit is done: root lets the runs replace it with "
                                "chattr -i "}}) {
        Restore(dir / "job", paused);
        const std::string file = Job(c.file);
        {
            const InodeFlags kept(file, c.flags);
            ASSERT_EQ(kept.error, 0) << c.name << ": " << std::strerror(kept.error);
            ASSERT_EQ(c.partsmith ? Partsmith({"-log"}) : Outfeed({"-log"}), 0) << c.name;
            EXPECT_EQ(Last(), "End|Error") << c.name;
            const std::string log = Log(c.partsmith ? "targets" : "out");
            EXPECT_NE(log.find("cannot back up " + Quoted(file) + ": Operation not permitted; it is " + c.said +
                               Quoted(file)),
                      std::string::npos)
                << c.name << "\n"
                << log;
            EXPECT_EQ(Snapshot(dir / "job"), paused) << c.name;
        }
        ASSERT_EQ(c.partsmith ? Partsmith() : Outfeed(), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        EXPECT_NE(Snapshot(dir / "job"), paused) << c.name;
    }
}

// The names of a folder, hidden ones too, with whose and of which mode each is: what a run made
// there shows, whatever it is.
std::map<std::string, std::string> NamesIn(const std::string& folder) {
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
        names[entry.path().filename()] = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
    }
    return names;
}

// The output folder kept as it is by an attribute, which would keep every run from removing what
// it makes there and from replacing any output: each program refuses it before it makes anything
// there (its lock, its staging folder, a working folder), saying the attribute and the way out;
// once root has taken it off, the runs go through.
TEST_P(KeepsAttributes, AnOutputFolderKeptAsItIsIsRefusedBeforeAnythingIsMadeThere) {
    const std::string folder = Quoted(dir / "job");
    for (const auto& [flags, said] : {std::pair{FS_APPEND_FL, std::string("append-only (chattr +a)")},
                                      std::pair{FS_IMMUTABLE_FL, std::string("immutable (chattr +i)")}}) {
        for (const bool partsmith : {false, true}) {
            SCOPED_TRACE(said + (partsmith ? ", Partsmith" : ", Outfeed"));
            const auto before = NamesIn(dir / "job");
            {
                const InodeFlags kept(dir / "job", flags);
                ASSERT_EQ(kept.error, 0) << std::strerror(kept.error);
                ASSERT_EQ(partsmith ? Partsmith({"-log"}) : Outfeed({"-log"}), 0);
                EXPECT_EQ(Last(), "End|Error");
                const std::string log = Log(partsmith ? "targets" : "out");
                // Outfeed holds its folder first, Partsmith makes its working folder first.
                EXPECT_NE(log.find(std::string(partsmith ? "cannot make a folder in " : "cannot lock the folder ") +
                                   folder + ": it is " + said +
                                   ", which keeps every run, root's too, from removing or replacing anything in it; "
                                   "nothing is made there: root lets the runs work there with chattr -" +
                                   (flags == FS_APPEND_FL ? "a " : "i ") + folder),
                          std::string::npos)
                    << log;
                EXPECT_EQ(NamesIn(dir / "job"), before);
            }
            ASSERT_EQ(partsmith ? Partsmith() : Outfeed(), 0);
            EXPECT_EQ(Last(), "End|OK");
            EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
        }
    }
}

// A commit killed with its journal there, whose journal or staging folder is then kept as it is
// by an attribute: the next run puts the earlier files back, and what it cannot remove is said
// with the attribute and the way out; once root has taken it off, the run after goes through.
TEST_P(KeepsAttributes, AJournalOrStagingFolderKeptAsItIsIsSaidWithItsAttributeAndTheWayOut) {
    const auto [earlier, last] = AnExportThenTheLastRenameWithTheJournal();
    ASSERT_GT(last, 0);
    const std::string staging = Quoted(Job(".pivralink-pending")), journal = Quoted(Job(".pivralink-pending/journal"));
    const std::string keeps = "append-only (chattr +a), which keeps every run, root's too, from ";
    for (const auto& [kept, said] : std::vector<std::pair<std::string, std::string>>{
             {".pivralink-pending/journal", "cannot remove " + journal + ": Operation not permitted; it is " + keeps +
                                                "removing it: root lets the runs remove it with chattr -a " + journal},
             {".pivralink-pending",
              ": Operation not permitted; the staging folder " + staging + " is " + keeps +
                  "moving or removing anything in it: root lets the runs put the earlier files back with chattr -a " +
                  staging}}) {
        SCOPED_TRACE(kept);
        Restore(dir / "job", earlier);
        ASSERT_EQ(Outfeed({}, {}, Fault("kill:rename:" + std::to_string(last))), -1);
        ASSERT_TRUE(fs::exists(Job(".pivralink-pending/journal")));
        {
            const InodeFlags keeping(Job(kept), FS_APPEND_FL);
            ASSERT_EQ(keeping.error, 0) << std::strerror(keeping.error);
            ASSERT_EQ(Outfeed({"-log"}), 0);
            EXPECT_EQ(Last(), "End|Error");
            const std::string log = Log("out");
            EXPECT_NE(log.find(said), std::string::npos) << log;
        }
        ASSERT_EQ(Outfeed(), 0);
        EXPECT_EQ(Last(), "End|OK");
        EXPECT_EQ(Debris(Snapshot(dir / "job")), std::vector<std::string>{});
    }
}

// btrfs through the kernel, whose subvolumes each show stat(2) a device of their own and share
// inode numbers, while /proc/locks names their files by the file system's device. A small image
// keeps data and metadata together.
const MountKind& Btrfs() {
    static const MountKind kind{"btrfs",
                                "btrfs-progs, mount",
                                {"mkfs.btrfs", "-q", "--mixed", "{image}"},
                                {"mount", "{device}", "{dir}"},
                                false};
    return kind;
}

class OnBtrfs : public Mounted {};
INSTANTIATE_TEST_SUITE_P(Images, OnBtrfs, ::testing::Values(Btrfs()),
                         [](const ::testing::TestParamInfo<MountKind>& info) { return info.param.name; });

// A child that holds a flock of a file until it is destroyed: there once Start has returned true.
class HeldByAChild {
public:
    bool Start(const std::string& file) {
        int held[2];
        if (::pipe2(held, O_CLOEXEC) != 0 || ::pipe2(done_, O_CLOEXEC) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(done_[1]);
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const bool holds = fd >= 0 && ::flock(fd, LOCK_SH) == 0;
            (void)!::write(held[1], holds ? "y" : "n", 1);
            char c;
            (void)!::read(done_[0], &c, 1);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(done_[0]);
        char holds = 0;
        const bool started = pid_ > 0 && ::read(held[0], &holds, 1) == 1 && holds == 'y';
        ::close(held[0]);
        return started;
    }
    pid_t Pid() const { return pid_; }
    ~HeldByAChild() {
        if (pid_ <= 0) return;
        ::close(done_[1]);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int done_[2] = {-1, -1};
};

// The wait for a folder on btrfs names the process that holds its lock file, in a subvolume or at
// the file system's top, and not one that holds a file of the same inode number in another
// subvolume, which /proc/locks shows by the same device and number.
TEST_P(OnBtrfs, AWaitNamesTheHolderOfTheLockFileAndNotOfAFileOfItsNumberInAnotherSubvolume) {
    // Inode numbers are given in turn, in each subvolume from the same start: files made in
    // another one come to the lock file's number.
    for (const char* subvolume : {"subvolume", "other"}) {
        const int top = ::open(Job("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(top, 0) << std::strerror(errno);
        btrfs_ioctl_vol_args args{};
        std::snprintf(args.name, sizeof args.name, "%s", subvolume);
        const int made = ::ioctl(top, BTRFS_IOC_SUBVOL_CREATE, &args);
        const int code = errno;
        ::close(top);
        ASSERT_EQ(made, 0) << "cannot make a subvolume: " << std::strerror(code);
    }
    for (const bool inASubvolume : {true, false}) {
        const std::string where = inASubvolume ? "job/subvolume" : "job/top";
        const std::string folder = dir / where, lock = folder + "/.pivralink-lock";
        if (!inASubvolume) fs::create_directory(folder);
        {
            kelvane::files::OutputFolder out;
            ASSERT_EQ(out.Acquire(folder, [] { return true; }).Text(), "");
        }
        struct stat held {};
        ASSERT_EQ(::stat(lock.c_str(), &held), 0);
        // A file of the lock file's number in another subvolume.
        std::string decoy;
        for (int n = 0; decoy.empty() && n < 1000; ++n) {
            const std::string name = "job/other/decoy-" + std::to_string(n);
            struct stat st {};
            ASSERT_EQ(::stat(dir.Write(name, "").c_str(), &st), 0);
            if (st.st_ino == held.st_ino) decoy = dir / name;
        }
        ASSERT_NE(decoy, "") << "no file of the lock file's inode number " << held.st_ino << " beside it";
        HeldByAChild decoyHolder, holder;
        ASSERT_TRUE(decoyHolder.Start(decoy));
        ASSERT_TRUE(holder.Start(lock));
        std::vector<std::string> alerts;
        int asked = 0;
        {
            kelvane::files::OutputFolder out;
            const kelvane::Error e = out.Acquire(
                folder, [&asked] { return ++asked == 3; }, {},
                [&](const std::string& line) { alerts.push_back(line); });
            EXPECT_EQ(e.Text(), "stopped while another run held the folder " + Quoted(folder)) << where;
        }
        EXPECT_EQ(alerts, (std::vector<std::string>{"waiting for another run to finish writing in " + Quoted(folder) +
                                                    ": the process " + std::to_string(holder.Pid()) + " of the user " +
                                                    kelvane::files::UserNamed(::geteuid()) + " holds its lock file " +
                                                    Quoted(lock)}))
            << where;
    }
}

// An earlier project on a FUSE file system of one file (mounted on the project, growing_file.cpp)
// that grows as it is read, as a sync client's or another program's appending to it while a run
// reads it, or that shows a size of a tebibyte. The file system is the test's own, mounted in its
// mount namespace; the project under it is as the paused export left it.
class OnAGrowingProject : public ProgramRuns {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root mounts a FUSE file system of its own";
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "FUSE cannot be used here: /dev/fuse: " << std::strerror(errno);
        if (const kelvane::Error failed = InAMountNamespaceOfItsOwn()) GTEST_SKIP() << failed.Text();
        ProgramRuns::SetUp();
    }
    void TearDown() override {
        if (daemon_ > 0) {
            if (IsMountPoint(Job("job.rvt"))) {
                EXPECT_EQ(::umount(Job("job.rvt").c_str()), 0) << std::strerror(errno);
            }
            ::waitpid(daemon_, nullptr, 0);
        }
    }
    // A paused export, then the file system mounted on its project, showing its bytes and growing
    // as it is read, or shown as `size` bytes: empty, else why not.
    std::string PausedThenMounted(std::optional<uint64_t> size = std::nullopt) {
        if (Outfeed({"-log"}, {{"ProgressPerformStep", 3, "Pause"}}) != 0 || Last() != "End|Pause")
            return "the export did not pause: " + Last();
        fs::copy_file(Job("job.rvt"), dir / "source");
        const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (table < 0) return "cannot watch the mount table: " + std::string(std::strerror(errno));
        std::vector<std::string> argv{GROWING_FILE_BINARY, dir / "source", Job("job.rvt"), dir / "served"};
        if (size) argv.push_back(std::to_string(*size));
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (const int err = posix_spawn(&daemon_, args[0], nullptr, nullptr, args.data(), environ); err != 0) {
            daemon_ = 0;
            ::close(table);
            return "cannot start " + argv[0] + ": " + std::strerror(err);
        }
        const int end = PidFd(daemon_);
        std::string why;
        while (why.empty() && !IsMountPoint(Job("job.rvt"))) {
            std::vector<pollfd> changes{{table, POLLPRI, 0}, {end, POLLIN, 0}};
            why = PollUntil(changes, Deadline());
            if (changes[1].revents & POLLIN) why = "it ended";
        }
        ::close(table);
        if (end >= 0) ::close(end);
        return why;
    }
    // How many bytes the file system has served in all.
    uint64_t Served() const {
        const std::string said = ReadFile(dir / "served");
        return said.empty() ? 0 : std::stoull(said);
    }
    // The run's own time: a read that does not end would end it.
    testkit::RunOptions Timed() const {
        testkit::RunOptions options;
        options.timeoutMs = MillisecondsUntil(Deadline());
        return options;
    }

private:
    pid_t daemon_ = 0;
};

// A resume that digests the project reads it no further than the size it showed as the read began
// and a byte to tell it grew, and says so; a fresh export then backs it up as it replaces it, and
// that read is refused the same way: the run ends with an error, and the pause file stays.
TEST_F(OnAGrowingProject, AnEarlierProjectThatGrowsAsItIsReadIsReadNoFurtherThanItsSize) {
    ASSERT_EQ(PausedThenMounted(), "");
    const uint64_t size = fs::file_size(dir / "source");
    ASSERT_EQ(Outfeed({"-log"}, {}, Timed()), 0) << Log("out");
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_NE(Log("out").find("cannot read " + Quoted(Job("job.rvt")) + ": it grew while it was read, past the " +
                              std::to_string(size) + " bytes it held as the read began"),
              std::string::npos)
        << Log("out");
    // Each read went a byte past the size that it showed then.
    EXPECT_LE(Served(), 3 * (size + 2)) << Served();
    EXPECT_TRUE(fs::exists(Job("job.pause")));
}

// A stop (SIGTERM, as the task manager's cancel) that comes while the layer reads a project of a
// tebibyte is heeded between its reads: the run ends Cancel, nothing it read is taken for a reason
// to start afresh, and it reads no more than a little after the stop.
TEST_F(OnAGrowingProject, AStopWhileTheLayerReadsAnEarlierProjectIsHeeded) {
    ASSERT_EQ(PausedThenMounted(uint64_t(1) << 40), "");
    uint64_t servedAtTheStop = 0;
    // The wait ends with the run too, whichever way the test goes on from it: a run that has ended
    // leaves nothing to stop.
    std::atomic<bool> ended = false;
    const auto stop = [&] {
        if (!Eventually([&] { return ended || Served() > (8 << 20); }) || ended) return;
        // The run, a child of this test's: the tests run side by side, and another test's run is
        // that test's to stop.
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::error_code ec;
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos ||
                fs::read_symlink(e.path() / "exe", ec) != OUTFEED_BINARY)
                continue;
            // "pid (name) state ppid …": the name can hold anything, the fields are read after it.
            const std::string stat = ReadFile(e.path() / "stat");
            std::istringstream fields(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
            std::string state, ppid;
            fields >> state >> ppid;
            if (ppid != std::to_string(::getpid())) continue;
            servedAtTheStop = Served();
            ::kill(std::stoi(name), SIGTERM);
        }
    };
    testkit::JoinedThread stopper(stop, [&] { ended = true; });
    const int code = Outfeed({"-log"}, {}, Timed());
    ended = true;
    stopper.Join();
    ASSERT_EQ(code, 0) << Log("out");
    ASSERT_GT(servedAtTheStop, 0u);
    EXPECT_EQ(Last(), "End|Cancel");
    EXPECT_EQ(Log("out").find("a fresh export starts"), std::string::npos) << Log("out");
    EXPECT_LT(Served() - servedAtTheStop, uint64_t(64) << 20);
    EXPECT_TRUE(fs::exists(Job("job.pause")));
}

}  // namespace
