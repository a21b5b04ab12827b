#include "FolderOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "KeepingAttribute.h"
#include "Named.h"
#include "Names.h"
#include "Owners.h"
#include "kelvane/files/Paths.h"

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
    // Not zeroed: each read fills what it hands on, and a file of a few bytes, as a backup of a
    // family's cache file is, touches one page of it rather than clearing a mebibyte.
    constexpr size_t kBuffer = 1 << 20;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
    for (;;) {
        ssize_t n = Os().Read(fd, buffer.get(), kBuffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::Of(action, object, errno);
        if (n == 0) return {};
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
    if (keepsNoModes && Os().Stat(fd, st) == 0 && OwnedByThisUser(fd, st)) return {};
    return Error::Of(std::string("cannot set the mode of ") + kind, path, err);
}

Error SyncFolder(const Fd& folder, const std::string& path) {
    if (Os().Sync(folder.Get()) == 0) return {};
    return Error::Of("cannot write in", path, errno);
}

Error NotRemoved(Error failure, int dir, const std::string& name, const std::string& path, const std::string& folder) {
    if (failure.Code() != EPERM) return failure;
    struct stat st {};
    if (Os().StatAt(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        if (const KeepingAttribute kept = KeepingAttributeAt(dir, name.c_str()))
            return Error::Said(failure.Text() + "; " + kept.Keeps("removing") + ": " +
                               kept.WayOut("remove", Quoted(path)));
    const KeepingAttribute keptFolder = KeepingAttributeOf(dir);
    if (!keptFolder) return failure;
    return Error::Said(failure.Text() + "; the folder " + Quoted(folder) + " is " + keptFolder.Said() +
                       ", which keeps every run, root's too, from removing anything in it: " +
                       keptFolder.WayOut("remove", Quoted(folder)));
}

namespace {
// Deep enough for anything the programs make; deeper trees are not theirs to remove.
constexpr int kMaxDepth = 16;

Error RemoveContentsBelow(const Fd& folder, const std::string& path, int depth, Fd* marker) {
    std::vector<std::string> names;
    if (Os().List(folder.Get(), names) != 0) return Error::Of("cannot remove", path, errno);
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n != kInUse; });
    for (const auto& name : names) {
        struct stat st {};
        std::string inside = JoinPath(path, name);
        if (Os().StatAt(folder.Get(), name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return Error::Of("cannot remove", inside, errno);
        }
        if (S_ISDIR(st.st_mode)) {
            if (depth >= kMaxDepth) return Error::Of("cannot remove", inside, ELOOP);
            Result<Fd> sub = OpenFolderAt(folder.Get(), name.c_str(), "cannot remove", inside);
            if (!sub.HasValue()) return sub.Failure();
            if (Error e = RemoveContentsBelow(sub.Value(), inside, depth + 1, nullptr)) return e;
        }
        bool removed =
            Os().UnlinkAt(folder.Get(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
        if (marker && name == kInUse) marker->Reset();
        if (!removed) return NotRemoved(Error::Of("cannot remove", inside, errno), folder.Get(), name, inside, path);
    }
    return {};
}
}  // namespace

Error RemoveContents(const Fd& folder, const std::string& path, Fd* marker) {
    return RemoveContentsBelow(folder, path, 0, marker);
}

Error RemoveEmptiedFolder(int dir, const char* name, const char* action, const std::string& path, bool markerClosed) {
    for (int attempt = 1;; ++attempt) {
        if (Os().UnlinkAt(dir, name, AT_REMOVEDIR) == 0) return {};
        // fusefat says EPERM of a folder that is not empty.
        bool notEmpty = errno == ENOTEMPTY || errno == EEXIST || errno == EPERM || errno == EBUSY;
        if (!markerClosed || !notEmpty || attempt == 50) return Error::Of(action, path, errno);
        Os().Pause(std::chrono::milliseconds(2));
    }
}

Error RemoveTreeAt(int dir, const std::string& name, const std::string& path, Fd* marker) {
    Result<Fd> folder = OpenFolderAt(dir, name.c_str(), "cannot remove", path);
    if (folder.Failure().Code() == ENOENT) return {};
    if (!folder.HasValue()) return folder.Failure();
    if (Error e = RemoveContents(folder.Value(), path, marker)) return e;
    Error removed = RemoveEmptiedFolder(dir, name.c_str(), "cannot remove", path, marker != nullptr);
    if (removed.Code() == ENOENT) return {};
    return removed;
}

}  // namespace kelvane::files::detail
