// Reading inputs, which must be regular files, and telling files apart.
#include "kelvane/files/Reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "FolderOps.h"
#include "Identity.h"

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

std::string UserNamed(uid_t uid) {
    std::string text = std::to_string(uid);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        text += " (" + std::string(found->pw_name) + ")";
    return text;
}

namespace {

// The name in the folder of `name` (below `dir`; its last part from `last` on) that is it with
// dots or spaces after it, as a file saved or unpacked so has, the first in order of several;
// empty when none is.
std::string WithEndsOf(int dir, const std::string& name, size_t last) {
    const std::string folder = last == 0 ? "." : name.substr(0, last);
    const std::string_view bare = std::string_view(name).substr(last);
    Fd fd(Os().OpenAt(dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!fd) return {};
    DIR* list = ::fdopendir(fd.Get());
    if (!list) return {};
    fd.Release();  // the listing owns it now
    std::string found;
    while (const dirent* entry = ::readdir(list)) {
        const std::string_view other = entry->d_name;
        if (other.size() > bare.size() && other.starts_with(bare) &&
            other.find_first_not_of(". ", bare.size()) == std::string_view::npos && (found.empty() || other < found))
            found = other;
    }
    ::closedir(list);
    return found;
}

// Why the file `name` below `dir` (at `path`) does not open when nothing has the name, where
// the path shows it: a path written as on Windows, a name whose trailing dots and spaces Windows
// would drop (looked up below `dir`), or a file whose name has dots or spaces after the one asked
// for, a relative path and the folder it is taken from. Empty for an absolute path of this
// system's form.
std::string WhyNothingIsThere(int dir, const std::string& name, const std::string& path) {
    std::string why;
    // A drive letter, a share (\\host) or backslashes in a relative path: an absolute path of
    // this system may hold a backslash in a name.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    const bool backslash = path.find('\\') != std::string::npos;
    if (drive || path.starts_with("\\\\") || (!path.starts_with('/') && backslash)) {
        std::string separators = backslash ? "folders are separated by \"/\" here, not by a backslash" : "";
        std::string letter = drive ? "a drive letter names no folder here" : "";
        return separators + (backslash && drive ? ", and " : "") + letter;
    }
    const size_t slash = name.rfind('/'), last = slash == std::string::npos ? 0 : slash + 1;
    std::string bare = name;
    while (bare.size() > last && (bare.back() == '.' || bare.back() == ' ')) bare.pop_back();
    struct stat st {};
    if (bare.size() != name.size() && bare.size() > last && bare.substr(last) != "." &&
        Os().StatAt(dir, bare.c_str(), st, 0) == 0)
        why = Quoted(path.substr(0, path.size() - (name.size() - bare.size()))) +
              " is there: a name here keeps the dots and spaces it ends with";
    else if (bare.size() == name.size() && bare.size() > last)
        if (const std::string other = WithEndsOf(dir, name, last); !other.empty())
            why = Quoted(path + other.substr(name.size() - last)) +
                  " is there: a name here keeps the dots and spaces it ends with";
    if (!path.starts_with('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            why += std::string(why.empty() ? "" : "; ") + "taken from the current folder " + Quoted(cwd);
    }
    return why;
}

// The refusal to open the file `name` below `dir` (at `path`), which failed with `err`.
Error CannotOpen(int dir, const std::string& name, const std::string& path, int err) {
    std::string why = detail::NothingHasTheName(err) ? WhyNothingIsThere(dir, name, path) : std::string();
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

Result<Fd> OpenRegularFile(const std::string& path) { return detail::OpenRegularFileAt(AT_FDCWD, path, path); }

Result<FileBytes> ReadOpenFile(Fd file, const std::string& name, size_t padding) {
    struct stat st {};
    size_t expected = Os().Stat(file.Get(), st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    FileBytes read;
    std::string& bytes = read.bytes;
    bytes.resize(expected + padding);
    for (;;) {
        if (bytes.size() - read.size < padding + 1) bytes.resize(bytes.size() * 2 + 64 * 1024);  // the file grew
        ssize_t n = Os().Read(file.Get(), bytes.data() + read.size, bytes.size() - padding - read.size);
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
