// Who holds a lock, read of /proc/locks through the layer's seam.
#include "LockHolders.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "FolderOps.h"
#include "Named.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {

constexpr const char* kLocks = "/proc/locks";

// The words of a line, split at spaces.
std::vector<std::string_view> WordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0; at < line.size();) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        const size_t end = std::min(line.find(' ', start), line.size());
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

// The processes that hold a flock of the file that `st` shows, of the lines of /proc/locks in
// `locks` ("1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953302 0 EOF": its device's major and minor
// number in hexadecimal, and its inode number), but for the requests that wait ("1: -> FLOCK …").
// A process that the system cannot show from here is 0. A POSIX lock holds no flock back. The
// file is read in pieces, between which a lock taken or let go moves the lines: one may come twice.
std::vector<long> FlockHolders(std::string_view locks, const struct stat& st) {
    std::vector<long> holders;
    for (size_t at = 0; at < locks.size();) {
        const size_t end = std::min(locks.find('\n', at), locks.size());
        const std::vector<std::string_view> words = WordsOf(locks.substr(at, end - at));
        at = end + 1;
        if (words.size() < 6 || words[1] != "FLOCK") continue;
        const std::string_view id = words[5];
        const size_t first = id.find(':'), second = id.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        long pid = 0;
        if (!NumberOf(id.substr(0, first), major, 16) ||
            !NumberOf(id.substr(first + 1, second - first - 1), minor, 16) || !NumberOf(id.substr(second + 1), inode) ||
            !NumberOf(words[4], pid))
            continue;
        if (major == major(st.st_dev) && minor == minor(st.st_dev) && inode == st.st_ino &&
            std::find(holders.begin(), holders.end(), pid) == holders.end())
            holders.push_back(pid);
    }
    return holders;
}

// A process that holds a lock, with its user: the owner of its folder in /proc.
std::string ProcessSaid(long pid) {
    if (pid <= 0) return "a process that cannot be seen from here";
    const std::string process = "the process " + std::to_string(pid);
    struct stat st {};
    if (Os().StatAt(AT_FDCWD, ("/proc/" + std::to_string(pid)).c_str(), st, 0) != 0)
        return process + ", whose user cannot be told (" + Said(errno) + ")";
    return process + " of the user " + UserNamed(st.st_uid);
}

std::string Waiting(const std::string& folder) {
    return "waiting for another run to finish writing in " + Quoted(folder) + ": ";
}

}  // namespace

std::string WaitLine(const std::string& folder, const std::string& what, const struct stat& st, bool* named) {
    if (named) *named = false;
    std::string locks;
    int unread = 0;
    Fd fd(Os().OpenAt(AT_FDCWD, kLocks, O_RDONLY | O_CLOEXEC, 0));
    if (!fd) unread = errno;
    else if (Error e = ReadThrough(
                 fd.Get(), [&](std::string_view bytes) { locks.append(bytes); }, "", kLocks))
        unread = e.Code();
    if (unread)
        return Waiting(folder) + "which process holds " + what + " cannot be told (" + kLocks + ": " + Said(unread) +
               ")";
    const std::vector<long> holders = FlockHolders(locks, st);
    if (holders.empty())
        return Waiting(folder) + "which process holds " + what + ", the system does not tell (" + kLocks +
               " shows none)";
    if (named) *named = true;
    std::string line = Waiting(folder);
    for (size_t i = 0; i < holders.size(); ++i)
        line += (i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ") + ProcessSaid(holders[i]);
    return line + (holders.size() == 1 ? " holds " : " hold ") + what;
}

std::string WaitLine(const std::string& folder, const std::string& what, int err) {
    return Waiting(folder) + "which process holds " + what + " cannot be told (" + Said(err) + ")";
}

}  // namespace kelvane::files::detail
