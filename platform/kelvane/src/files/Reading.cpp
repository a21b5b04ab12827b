// Reading inputs, which must be regular files, and telling files apart.
#include "kelvane/files/Reading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "FolderAccess.h"
#include "FolderOps.h"
#include "Identity.h"
#include "NothingThere.h"
#include "ReadingAt.h"

namespace kelvane::files {

const char* KindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a file of no kind known here";
}

namespace {

// Tells names that look alike, where a layer above gave it.
const LookAlikeTeller* lookAlikes = nullptr;

// The refusal to open the file `name` below `dir` (at `path`), which failed with `err`: a refusal
// of this user's rights said with what refuses them, a name that opens nothing with what it shows.
Error CannotOpen(int dir, const std::string& name, const std::string& path, int err) {
    if (err == EACCES) return detail::NotLetRead(dir, name, path, Error::Of("cannot open", path, err));
    std::string why =
        detail::NothingHasTheName(err) ? detail::WhyNothingIsThere(dir, name, path, lookAlikes) : std::string();
    if (why.empty()) return Error::Of("cannot open", path, err);
    return Error::Because("cannot open", path, std::string(std::strerror(err)) + " (" + why + ")");
}
}  // namespace

Result<Fd> detail::OpenRegularFileAt(int dir, const std::string& name, const std::string& path) {
    // Not blocking, so that a FIFO does not wait for a writer before it can be refused.
    Fd fd(Os().OpenAt(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!fd) return CannotOpen(dir, name, path, errno);
    struct stat st {};
    if (Os().Stat(fd.Get(), st) != 0) return Error::Of("cannot open", path, errno);
    if (!S_ISREG(st.st_mode))
        return Error::Because("cannot open", path, std::string("it is not a regular file but ") + KindOf(st.st_mode));
    // Blocking again for the reads.
    if (Os().SetBlocking(fd.Get()) != 0) return Error::Of("cannot open", path, errno);
    return fd;
}

void UseLookAlikeTeller(const LookAlikeTeller* teller) { lookAlikes = teller; }

Result<Fd> OpenRegularFile(const std::string& path) { return detail::OpenRegularFileAt(AT_FDCWD, path, path); }

Result<FileBytes> ReadOpenFile(Fd file, const std::string& name, size_t padding, const std::function<bool()>& stop) {
    struct stat st {};
    if (Os().Stat(file.Get(), st) != 0) return Error::Of("cannot read", name, errno);
    const size_t seen = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    FileBytes read;
    std::string& bytes = read.bytes;
    // The size seen and a byte to spare past it, so that the read that finds the end needs no room
    // made, and a file that grows while it is read shows it there: it is read no further, where
    // room grown for it would take memory for as long as it grows. Only this room's want of memory
    // is said here: it is the file's size that cannot be held.
    const auto noRoom = [&] {
        return Error::Because("cannot read", name,
                              "it holds " + std::to_string(seen) + " bytes, and there is not the memory to hold them");
    };
    try {
        bytes.resize(seen + padding + 1);
    } catch (const std::bad_alloc&) {
        return noRoom();
    } catch (const std::length_error&) {
        return noRoom();
    }
    // Where a stop is to be heeded, a read at a time of no more than this, after each of which it
    // is asked.
    constexpr size_t kBetweenStops = 16 << 20;
    for (;;) {
        if (read.size > seen) return Error::Because("cannot read", name, detail::GrewWhileRead(seen));
        if (stop && stop()) return detail::StoppedReading("cannot read", name);
        const size_t left = seen + 1 - read.size;
        ssize_t n = Os().Read(file.Get(), bytes.data() + read.size, stop ? std::min(left, kBetweenStops) : left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::Of("cannot read", name, errno);
        if (n == 0) break;
        read.size += static_cast<size_t>(n);
    }
    bytes.resize(read.size + padding);
    std::memset(bytes.data() + read.size, 0, padding);
    return read;
}

Result<std::string> ReadRegularFile(const std::string& path) {
    Result<Fd> fd = OpenRegularFile(path);
    if (!fd.HasValue()) return fd.Failure();
    Result<FileBytes> read = ReadOpenFile(std::move(fd).Value(), path);
    if (!read.HasValue()) return read.Failure();
    return std::move(read).Value().bytes;
}

namespace {
// The status of `path` (links followed); none when nothing has the name.
Result<std::optional<struct stat>> Look(const std::string& path) {
    struct stat st {};
    if (Os().StatAt(AT_FDCWD, path.c_str(), st, 0) == 0) return std::optional(st);
    if (detail::NothingHasTheName(errno)) return std::optional<struct stat>();
    return Error::Of("cannot look at", path, errno);
}
}  // namespace

Result<bool> Exists(const std::string& path) {
    auto st = Look(path);
    if (!st.HasValue()) return st.Failure();
    return st.Value().has_value();
}

Result<bool> IsRegularFile(const std::string& path) {
    auto st = Look(path);
    if (!st.HasValue()) return st.Failure();
    return st.Value() && S_ISREG(st.Value()->st_mode);
}

bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return Os().StatAt(AT_FDCWD, path.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

Result<std::optional<std::pair<std::string, std::string>>> FindOutputThatIsAnInput(
    const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    using Found = std::optional<std::pair<std::string, std::string>>;
    // Each path is looked at once, however many outputs there are.
    std::vector<std::pair<struct stat, const std::string*>> existing;
    for (const auto& i : inputs) {
        auto st = Look(i);
        if (!st.HasValue()) return st.Failure();
        if (st.Value()) existing.emplace_back(*st.Value(), &i);
    }
    for (const auto& o : outputs) {
        if (existing.empty()) break;
        auto st = Look(o);
        if (!st.HasValue()) return st.Failure();
        if (!st.Value()) continue;
        for (const auto& [in, name] : existing)
            if (detail::SameInode(in, *st.Value())) return Found(std::pair{o, *name});
    }
    return Found();
}

}  // namespace kelvane::files
