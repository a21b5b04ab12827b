#include "FolderOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Named.h"
#include "Names.h"
#include "NothingThere.h"
#include "Owners.h"

namespace kelvane::files::detail {

Error WriteAll(int fd, std::string_view bytes, const char* action, const std::string& object) {
    while (!bytes.empty()) {
        ssize_t n = Os().Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error::Of(action, object, n == 0 ? ENOSPC : errno);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Error ReadThrough(int fd, const std::function<void(std::string_view)>& take, const char* action,
                  const std::string& object) {
    // A bound that no file reaches.
    return ReadAsSeen(fd, std::numeric_limits<uint64_t>::max() - 1, take, action, object);
}

std::string GrewWhileRead(uint64_t seen) {
    // A file shown as empty that holds bytes may as well be one whose file system shows no size of
    // it (as /proc's files): a copy of it is read as any file.
    if (seen == 0)
        return "it showed no bytes as the read began but holds some: it grew while it was read, or its file system "
               "shows no size of it (as /proc does), and none of it is used: run again once whatever writes it has "
               "finished, or read a copy of it";
    return "it grew while it was read, past the " + std::to_string(seen) +
           " bytes it held as the read began, and none of it is used: run again once whatever writes it has finished";
}

Error StoppedReading(const char* action, const std::string& object) {
    return Error::Because(action, object, "the run was stopped while it read it");
}

Error ReadAsSeen(int fd, uint64_t seen, const std::function<void(std::string_view)>& take, const char* action,
                 const std::string& object, const std::function<bool()>& stop) {
    // Not zeroed: each read fills what it hands on, and a file of a few bytes, as a backup of a
    // family's cache file is, touches one page of it rather than clearing a mebibyte.
    constexpr size_t kBuffer = 1 << 20;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
    for (uint64_t read = 0;;) {
        if (stop && stop()) return StoppedReading(action, object);
        const ssize_t n = Os().Read(fd, buffer.get(), size_t(std::min<uint64_t>(kBuffer, seen + 1 - read)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::Of(action, object, errno);
        if (n == 0) return {};
        read += uint64_t(n);
        if (read > seen) return Error::Because(action, object, GrewWhileRead(seen));
        take({buffer.get(), static_cast<size_t>(n)});
    }
}

Result<std::string> FreeName(int dir, std::string_view prefix, const std::string& path,
                             const std::function<bool(const std::string&)>& taken) {
    auto unused = [&](const std::string& candidate) {
        struct stat st {};
        if (taken && taken(candidate)) return errno = EEXIST, -1;
        if (Os().StatAt(dir, candidate.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return errno = EEXIST, -1;
        return errno == ENOENT ? 0 : -1;
    };
    return WithNewName(prefix, unused, "cannot find a free name in", path);
}

int RenameUnlessTaken(int fromDir, const char* from, int toDir, const char* to) {
    if (Os().RenameAt2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (!RenameFlagsNotTaken(errno)) return -1;
    struct stat st {};
    if (Os().StatAt(toDir, to, st, AT_SYMLINK_NOFOLLOW) == 0) return errno = EEXIST, -1;
    if (errno != ENOENT) return -1;
    return Os().RenameAt(fromDir, from, toDir, to);
}

Result<Swap> SwapNamesChecked(int fromDir, const char* from, int toDir, const char* to,
                              const std::function<Result<bool>()>& cameOut) {
    if (Os().RenameAt2(fromDir, from, toDir, to, RENAME_EXCHANGE) != 0)
        return Swap{RenameFlagsNotTaken(errno) ? Swap::NoSwaps : Swap::Failed, errno};
    Result<bool> meant = cameOut();
    if (!meant.HasValue()) return meant.Failure();
    if (meant.Value()) return Swap{Swap::Stands};
    if (Os().RenameAt2(fromDir, from, toDir, to, RENAME_EXCHANGE) != 0) return Swap{Swap::Stuck, errno};
    return Swap{Swap::Back};
}

std::optional<std::string> LinkTextAt(int dir, const char* name) {
    char text[PATH_MAX];  // no link's text is longer
    const ssize_t n = Os().ReadLinkAt(dir, name, text, sizeof text);
    if (n < 0) return std::nullopt;
    return std::string(text, static_cast<size_t>(n));
}

Result<Fd> OpenFolderAt(int dir, const char* name, const char* action, const std::string& object) {
    Fd fd(Os().OpenAt(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!fd) return Error::Of(action, object, errno);
    return fd;
}

Result<Fd> OpenFolder(const std::string& path, const char* action) {
    Fd fd(Os().OpenAt(AT_FDCWD, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd) return fd;
    const int err = errno;
    // A folder named by a URL (that of a file named so, its folder) is said to be one.
    if (NothingHasTheName(err))
        if (std::string url = UrlNoPath(AT_FDCWD, path); !url.empty())
            return Error::Because(action, path, std::string(std::strerror(err)) + " (" + url + ")");
    return Error::Of(action, path, err);
}

Result<Fd> OpenOwnFolderAt(int dir, const char* name, const std::string& path) {
    Result<Fd> fd = OpenFolderAt(dir, name, "cannot use the folder", path);
    int err = fd.Failure().Code();
    if (err == ELOOP || err == ENOTDIR)
        return Error::Because("refused the folder", path, "it is not a folder of this user's own");
    if (!fd.HasValue()) return fd;
    struct stat st {};
    if (Os().Stat(fd.Value().Get(), st) != 0) return Error::Of("cannot use the folder", path, errno);
    if (!OwnedByThisUser(fd.Value().Get(), st))
        return Error::Because("refused the folder", path, "it is not a folder of this user's own");
    return fd;
}

Error NewFolderNotOpened(int dir, const char* name, const std::string& path, const Error& why) {
    struct stat st {};
    if (why.Code() != EACCES || Os().StatAt(dir, name, st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != Os().UserId() || (st.st_mode & 0500) == 0500)
        return why;
    std::string text = why.Text() + " (the umask left it mode " + Octal(st.st_mode) +
                       ", which keeps this user out of it: a umask that takes nothing of the user's own rights, "
                       "as 022 or 077, lets the runs work)";
    if (Os().UnlinkAt(dir, name, AT_REMOVEDIR) != 0)
        text += "; " + Error::Of("cannot remove the folder", path, errno).Text();
    return Error::Said(text);
}

Error NotTheFolderMade(int fd, const struct stat& st, const std::string& path) {
    // Where the file system keeps no owners, the owner shown says nothing of who made the folder.
    // Its probe is made in the folder, which is the run's own to remove where it keeps none.
    const uid_t user = Os().UserId();
    if (user == 0 && st.st_uid != user && !KeepsNoOwners(fd))
        return Error::Because("cannot make the folder", path,
                              "it is of the user " + UserNamed(st.st_uid) +
                                  " once made, not of this user, and is left as it is: another folder took its "
                                  "name, or its file system shows every file as that user's");
    std::vector<std::string> names;
    if (Os().List(fd, names) != 0) return Error::Of("cannot make the folder", path, errno);
    if (!names.empty())
        return Error::Because("cannot make the folder", path,
                              "a folder that holds files took its name as it was made, and is left as it is");
    return {};
}

Error SetOwnMode(int fd, mode_t mode, const char* kind, const std::string& path) {
    if (Os().ChangeMode(fd, mode) == 0) return {};
    int err = errno;
    struct stat st {};
    bool keepsNoModes = err == ENOSYS || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP;
    // A regular file that the layer made itself (O_EXCL) is its own whatever it shows: a file
    // system that shows another user there and keeps no mode keeps no owners either.
    if (keepsNoModes && Os().Stat(fd, st) == 0 && (S_ISREG(st.st_mode) || OwnedByThisUser(fd, st))) return {};
    return Error::Of(std::string("cannot set the mode of ") + kind, path, err);
}

Error SyncFolder(const Fd& folder, const std::string& path) {
    if (Os().Sync(folder.Get()) == 0) return {};
    return Error::Of("cannot write in", path, errno);
}

}  // namespace kelvane::files::detail
