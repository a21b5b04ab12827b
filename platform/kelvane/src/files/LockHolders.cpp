// Who holds a lock, read of /proc/locks, the mount table and the folders of /proc through the
// layer's seam.
#include "LockHolders.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "FolderOps.h"
#include "Named.h"
#include "kelvane/Joined.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {

constexpr const char* kLocks = "/proc/locks";

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> WordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0; at < line.size();) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// Whether `text` is all of a number of the base `base`, into `value`.
template <typename Number>
bool NumberOf(std::string_view text, Number& value, int base = 10) {
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return err == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A flock as /proc/locks and the lock lines of /proc/PID/fdinfo show it ("1: FLOCK  ADVISORY
// WRITE 1234 fe:00:10953302 0 EOF"): the process that took it, its file system's device (major and
// minor number in hexadecimal) and its file's inode number. The requests that wait ("1: -> FLOCK
// …") and POSIX locks, which hold no flock back, are none.
struct Flock {
    long pid = 0;  // 0: a process that the system cannot show from here
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
};

std::optional<Flock> FlockOf(std::string_view line) {
    const std::vector<std::string_view> words = WordsOf(line);
    if (words.size() < 6 || words[1] != "FLOCK") return std::nullopt;
    const std::string_view id = words[5];
    const size_t first = id.find(':'), second = id.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    Flock lock;
    if (!NumberOf(id.substr(0, first), lock.major, 16) ||
        !NumberOf(id.substr(first + 1, second - first - 1), lock.minor, 16) || !NumberOf(id.substr(second + 1), lock.inode) ||
        !NumberOf(words[4], lock.pid))
        return std::nullopt;
    return lock;
}

// Calls `each` with each line of `text`.
template <typename Each>
void ForEachLine(std::string_view text, Each&& each) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        each(text.substr(at, end - at));
        at = end + 1;
    }
}

// The whole of a file of /proc, or nothing where it cannot be read.
std::optional<std::string> ProcFile(const std::string& path) {
    Fd fd(Os().OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!fd) return std::nullopt;
    std::string text;
    if (Error e = ReadThrough(fd.Get(), [&](std::string_view bytes) { text.append(bytes); }, "", path.c_str())) {
        e.Drop();  // a descriptor closed or a process ended as it was read: as one that cannot be opened
        return std::nullopt;
    }
    return text;
}

// The device of the file system that holds the folder open as `dir`, as /proc/locks names its
// files: its mount's, the line of the mount table of the id that its fdinfo gives. On btrfs
// stat(2) gives a subvolume's own device in place of it. Nothing where that cannot be told.
std::optional<dev_t> FileSystemDevice(int dir) {
    const std::optional<std::string> fdinfo = ProcFile("/proc/self/fdinfo/" + std::to_string(dir));
    if (!fdinfo) return std::nullopt;
    std::string_view mount;
    ForEachLine(*fdinfo, [&](std::string_view line) {
        if (const std::vector<std::string_view> words = WordsOf(line); words.size() == 2 && words[0] == "mnt_id:")
            mount = words[1];
    });
    unsigned id = 0;
    std::vector<Mount> mounts;
    if (!NumberOf(mount, id) || Os().Mounts(mounts) != 0) return std::nullopt;
    std::optional<dev_t> device;
    for (const Mount& m : mounts)
        if (m.id == id) device = m.device;
    return device;
}

// A process whose descriptor of the file that `st` shows holds a flock: the process, and the one
// that took the lock.
struct Holding {
    long pid = 0, taker = 0;
};

// The processes that this user may look into whose descriptors of the file that `st` shows hold a
// flock of it, as their folders in /proc show: a descriptor holds a lock of a file of its inode
// number where its fdinfo has a lock line of it, and is of that very file where it shows its
// device too. The fdinfo is read first: a look at the file itself might wait on a file system
// that does not answer (a FUSE daemon stopped), and only the rare descriptor that holds a lock is
// looked at.
std::vector<Holding> HoldersSeen(const struct stat& st) {
    std::vector<Holding> seen;
    std::vector<std::string> processes;
    Fd proc(Os().OpenAt(AT_FDCWD, "/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!proc || Os().List(proc.Get(), processes) != 0) return seen;
    for (const std::string& process : processes) {
        long pid = 0;
        if (!NumberOf(process, pid)) continue;
        const std::string folder = "/proc/" + process;
        std::vector<std::string> fds;
        Fd fdinfoFolder(Os().OpenAt(AT_FDCWD, (folder + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (!fdinfoFolder || Os().List(fdinfoFolder.Get(), fds) != 0) continue;
        for (const std::string& fd : fds) {
            const std::optional<std::string> fdinfo = ProcFile(folder + "/fdinfo/" + fd);
            if (!fdinfo) continue;
            std::optional<long> taker;
            ForEachLine(*fdinfo, [&](std::string_view line) {
                if (line.substr(0, 5) != "lock:") return;
                const std::optional<Flock> lock = FlockOf(line.substr(5));
                if (lock && lock->inode == st.st_ino) taker = lock->pid;
            });
            struct stat file {};
            if (!taker || Os().StatAt(AT_FDCWD, (folder + "/fd/" + fd).c_str(), file, 0) != 0 ||
                file.st_dev != st.st_dev || file.st_ino != st.st_ino)
                continue;
            if (std::none_of(seen.begin(), seen.end(), [&](const Holding& h) { return h.pid == pid; }))
                seen.push_back({pid, *taker});
        }
    }
    return seen;
}

// The process `pid` as a look at its folder in /proc finds it.
ProcessSeen Seen(long pid) {
    ProcessSeen seen{pid};
    struct stat st {};
    if (pid <= 0) return seen;
    if (Os().StatAt(AT_FDCWD, ("/proc/" + std::to_string(pid)).c_str(), st, 0) == 0) {
        seen.user = st.st_uid;
        return seen;
    }
    seen.unseen = errno;
    // A process that this user cannot see may live: kill(2) tells it from one that ended.
    if (seen.unseen == ENOENT && pid_t(pid) == pid) {
        const bool signalled = Os().ProcessExists(pid_t(pid)) == 0;
        seen.anothers = !signalled && errno == EPERM;
        seen.lives = signalled || seen.anothers;
    }
    return seen;
}

// A process that holds a lock, with its user.
std::string ProcessSaid(const ProcessSeen& p) {
    if (p.pid <= 0) return "a process that cannot be seen from here";
    const std::string process = "the process " + std::to_string(p.pid);
    if (p.anothers) return process + " of another user (/proc does not show it to this user)";
    if (p.unseen) return process + ", whose user cannot be told (" + Said(p.unseen) + ")";
    return process + " of the user " + UserNamed(p.user);
}

std::string Waiting(const std::string& folder) {
    return "waiting for another run to finish writing in " + Quoted(folder) + ": ";
}

}  // namespace

LockHolders WhoHolds(int dir, const struct stat& st) {
    LockHolders held;
    std::string locks;
    Fd fd(Os().OpenAt(AT_FDCWD, kLocks, O_RDONLY | O_CLOEXEC, 0));
    if (!fd) held.unread = errno;
    else if (Error e = ReadThrough(
                 fd.Get(), [&](std::string_view bytes) { locks.append(bytes); }, "", kLocks))
        held.unread = e.Code();
    if (held.unread) return held;
    // A line of the file's own device is its lock. One of the file system's device, where that is
    // another, may be of a file of another subvolume of the same inode number: it is the lock's
    // only where a process seen to hold this very file holds it. The file is read in pieces,
    // between which a lock taken or let go moves the lines: one may come twice.
    const std::optional<dev_t> fileSystem = FileSystemDevice(dir);
    std::vector<Flock> own, unsure;
    ForEachLine(locks, [&](std::string_view line) {
        const std::optional<Flock> lock = FlockOf(line);
        if (!lock || lock->inode != st.st_ino) return;
        const dev_t device = makedev(lock->major, lock->minor);
        if (device != st.st_dev && fileSystem != device) return;
        std::vector<Flock>& into = device == st.st_dev ? own : unsure;
        if (std::none_of(into.begin(), into.end(), [&](const Flock& l) { return l.pid == lock->pid; }))
            into.push_back(*lock);
    });
    // Where the process that took a lock has ended, the lock is held on by a process it handed its
    // descriptor to (a child it started).
    std::optional<std::vector<Holding>> seen;
    const auto holdersOf = [&](long taker) {
        if (!seen) seen = HoldersSeen(st);
        std::vector<long> holders;
        for (const Holding& h : *seen)
            if (h.taker == taker) holders.push_back(h.pid);
        return holders;
    };
    // Each holder of a lock that `taker` took, and that one where it is another.
    const auto addHolders = [&](const ProcessSeen& taker, const std::vector<long>& holders) {
        for (const long holder : holders)
            held.holders.push_back({Seen(holder), holder == taker.pid ? std::nullopt : std::optional(taker)});
        if (holders.empty()) held.holders.push_back({Seen(0), taker});
    };
    for (const Flock& lock : own) {
        const ProcessSeen taker = Seen(lock.pid);
        if (taker.Ended()) addHolders(taker, holdersOf(lock.pid));
        else held.holders.push_back({taker, std::nullopt});
    }
    for (const Flock& lock : unsure) {
        const std::vector<long> holders = lock.pid > 0 ? holdersOf(lock.pid) : std::vector<long>{};
        if (!holders.empty()) addHolders(Seen(lock.pid), holders);
        else held.unsure.push_back(Seen(lock.pid));
    }
    return held;
}

std::string WaitLine(const std::string& folder, const std::string& what, const LockHolders& held, bool* named) {
    if (named) *named = false;
    if (held.unread)
        return Waiting(folder) + "which process holds " + what + " cannot be told (" + kLocks + ": " +
               Said(held.unread) + ")";
    if (held.holders.empty() && held.unsure.empty())
        return Waiting(folder) + "which process holds " + what + ", the system does not tell (" + kLocks +
               " shows none)";
    if (held.holders.empty()) {
        std::vector<std::string> unmatched;
        for (const ProcessSeen& p : held.unsure)
            unmatched.push_back(p.Ended() ? "the process " + std::to_string(p.pid) + ", which has ended"
                                          : ProcessSaid(p));
        return Waiting(folder) + "which process holds " + what + " cannot be told: " + kLocks +
               " shows a lock of a file of its inode number on its file system, whose subvolumes share inode "
               "numbers, by " +
               Joined(unmatched) + ", which this user cannot see to hold that very file";
    }
    std::vector<std::string> said;
    for (const LockHolders::Holder& h : held.holders)
        said.push_back(ProcessSaid(h.process) +
                       (h.taker ? " (the lock taken by the process " + std::to_string(h.taker->pid) +
                                      (h.taker->Ended() ? ", which has ended)" : ")")
                                : ""));
    if (named) *named = true;
    return Waiting(folder) + Joined(said) + (said.size() == 1 ? " holds " : " hold ") + what;
}

std::string WaitLine(const std::string& folder, const std::string& what, int err) {
    return Waiting(folder) + "which process holds " + what + " cannot be told (" + Said(err) + ")";
}

Error GaveUp(const std::string& folder) {
    return Error::Because("stopped while another run held the folder", folder, "");
}

}  // namespace kelvane::files::detail
