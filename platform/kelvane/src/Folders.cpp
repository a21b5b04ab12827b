// Private folders, the user's folders, working folders and the debris of killed runs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "FileOps.h"
#include "kelvane/Files.h"
#include "kelvane/Math.h"

namespace fs = std::filesystem;

namespace kelvane::files {

using detail::ErrorText;
using detail::Fd;

namespace detail {

// Makes the marker that tells RemoveAbandonedFolders a working folder is in use: the sign is the
// lock on the file, not the file itself. On success the caller owns the returned descriptor and
// must keep it open, as closing it gives up the lock. kRaced means that another run got at the
// folder first, kNoLock that locking failed for another reason, and only kFailed sets `error`.
int MakeLockedMarker(int folder, const std::string& folderPath, std::string& error) {
    // Open for writing, which a file system that locks by byte ranges needs for the lock.
    Fd fd(Os().OpenAt(folder, kInUse, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd && errno == ENOENT) return kRaced;  // the folder went
    if (!fd || Os().ChangeMode(fd.Get(), 0600) != 0) {
        error = "cannot make the marker file " + folderPath + "/" + kInUse + ": " + ErrorText(errno);
        if (fd) Os().UnlinkAt(folder, kInUse, 0);
        return kFailed;
    }
    // A lock already held means that a cleaning run took the marker between its making and this
    // call, so the file is left to that run. After any other failure the marker is removed,
    // because an unlocked one would make the folder look abandoned.
    if (Os().Lock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return kRaced;
        Os().UnlinkAt(folder, kInUse, 0);
        return kNoLock;
    }
    // A cleaning run may have locked, deleted and closed the marker before the lock was taken
    // here. The lock would then be on a file without a name, which protects nothing, so the name
    // must still lead to this file.
    return StillNamed(fd.Get(), folder, kInUse) ? fd.Release() : kRaced;
}

// Succeeds only when the marker is a regular file of this user and nobody holds its lock. `marker`
// then carries the lock, which lasts as long as the caller keeps it; on failure it is left as it
// was.
bool TakeAbandonedMarker(int folder, Fd& marker) {
    struct stat named {}, open {};
    if (Os().StatAt(folder, kInUse, named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid())
        return false;
    // The name may lead to something else since the check above: O_NONBLOCK keeps the open from
    // waiting on a pipe, and the comparison of device and inode below refuses any file but the one
    // checked.
    Fd fd(Os().OpenAt(folder, kInUse, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    if (!fd || Os().Stat(fd.Get(), open) != 0 || open.st_dev != named.st_dev || open.st_ino != named.st_ino ||
        Os().Lock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    marker = std::move(fd);
    return true;
}

namespace {
// Deep enough for anything the programs make; deeper trees are not theirs to remove.
constexpr int kMaxDepth = 16;

bool RemoveContentsBelow(int folder, const std::string& path, std::string& error, int depth) {
    std::vector<std::string> names;
    if (Os().List(folder, names) != 0) {
        error = "cannot remove " + path + ": " + ErrorText(errno);
        return false;
    }
    // The marker goes last, so that a removal broken off halfway leaves it in place and a later
    // run can still take the folder for abandoned.
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n != kInUse; });
    for (const auto& name : names) {
        struct stat st {};
        std::string inside = path + "/" + name;
        // The entry itself is examined, not what a link leads to, so a symbolic link is unlinked
        // and its target stays untouched.
        if (Os().StatAt(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            Fd sub(OpenFolderAt(folder, name.c_str()));
            // Set after the open, so that the message names the depth and not the result of the
            // open. The folder's own entries are at depth 0, so sixteen levels of subfolders are
            // emptied and one on the seventeenth is refused.
            if (depth >= kMaxDepth) errno = ELOOP;
            if (!sub || depth >= kMaxDepth) {
                error = "cannot remove " + inside + ": " + ErrorText(errno);
                return false;
            }
            if (!RemoveContentsBelow(sub.Get(), inside, error, depth + 1)) return false;
        }
        if (Os().UnlinkAt(folder, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            error = "cannot remove " + inside + ": " + ErrorText(errno);
            return false;
        }
    }
    return true;
}
}  // namespace

bool RemoveContents(int folder, const std::string& path, std::string& error) {
    return RemoveContentsBelow(folder, path, error, 0);
}

// Removes the folder `name` in `dir` with all it holds; `path` serves only for messages. A folder
// that is already gone counts as success, since another run may be removing the same one.
bool RemoveTreeAt(int dir, const std::string& name, const std::string& path, std::string& error) {
    Fd folder(OpenFolderAt(dir, name.c_str()));
    if (!folder && errno == ENOENT) return true;
    if (!folder) {
        error = "cannot remove " + path + ": " + ErrorText(errno);
        return false;
    }
    if (!RemoveContents(folder.Get(), path, error)) return false;
    if (Os().UnlinkAt(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    error = "cannot remove " + path + ": " + ErrorText(errno);
    return false;
}

}  // namespace detail

namespace {
// Makes the missing folders of `path`, each open to the user whatever the umask lets through.
bool MakeFoldersAlong(const std::string& path, std::string& error) {
    // Each part is opened relative to the folder before it, starting from the root or the current
    // folder, while `made` collects the path for messages.
    fs::path p(path);
    std::string made = p.is_absolute() ? "/" : "";
    Fd dir(detail::OpenFolder(p.is_absolute() ? "/" : "."));
    for (const auto& part : p.relative_path()) {
        std::string name = part.string();
        if (name.empty() || name == ".") continue;
        made += (made.empty() || made.back() == '/' ? "" : "/") + name;
        if (!dir) break;
        Fd next(Os().OpenAt(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (!next && errno == ENOENT) {
            // EEXIST is no failure: another process made the folder since the open above, and the
            // next open takes it.
            if (Os().MkdirAt(dir.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                error = "cannot make the folder " + made + ": " + ErrorText(errno);
                return false;
            }
            next.Reset(Os().OpenAt(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
            struct stat st {};
            // Only the user's own rights are added. With a umask of 0300 the new folder has mode
            // 0477 and becomes 0777; what the umask took from group and others stays taken.
            if (next && Os().Stat(next.Get(), st) == 0 && (st.st_mode & 0700) != 0700 &&
                Os().ChangeMode(next.Get(), (st.st_mode & 07777) | 0700) != 0) {
                error = "cannot make the folder " + made + " usable: " + ErrorText(errno);
                return false;
            }
        }
        dir = std::move(next);
    }
    if (dir) return true;
    error = "cannot make the folder " + made + ": " + ErrorText(errno);
    return false;
}
}  // namespace

// Only the folders of `sub` are made private. `root` may be shared with other programs, so it is
// made when missing, but an existing one keeps its mode.
bool MakePrivateFolder(const std::string& root, const std::string& sub, std::string& error) {
    Fd dir(detail::OpenFolder(root));
    if (!dir && errno == ENOENT) {
        if (!MakeFoldersAlong(root, error)) return false;
        dir.Reset(detail::OpenFolder(root));
    }
    if (!dir) {
        error = "cannot use the folder " + root + ": " + ErrorText(errno);
        return false;
    }
    std::string path = root;
    size_t start = 0;
    // Empty parts are skipped, so "a//b" and "a/b/" both give a and b, and an empty `sub` makes
    // nothing. Without a further slash, `start` moves past the end and the loop stops.
    while (start <= sub.size()) {
        size_t slash = sub.find('/', start);
        std::string part = sub.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? sub.size() + 1 : slash + 1;
        if (part.empty()) continue;
        path += "/" + part;
        // A folder that already exists passes through the same opening and mode change as a new
        // one.
        if (Os().MkdirAt(dir.Get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + path + ": " + ErrorText(errno);
            return false;
        }
        Fd next(detail::OpenOwnFolderAt(dir.Get(), part.c_str(), path, error));
        struct stat st {};
        if (!next || Os().Stat(next.Get(), st) != 0) return false;
        // The umask may have taken the user's own rights too: the folder gets exactly 0700.
        if ((st.st_mode & 07777) != 0700 && Os().ChangeMode(next.Get(), 0700) != 0) {
            error = "cannot make the folder " + path + " private: " + ErrorText(errno);
            return false;
        }
        dir = std::move(next);
    }
    return true;
}

// Variables that are unset, empty or not an absolute path are passed over. The first part of the
// result is the base folder and the second the path to make below it, the same split as in
// MakePrivateFolder.
UserFolder UserFolderFor(const char* xdgVariable, const char* homeFallback, const char* leaf) {
    if (const char* x = std::getenv(xdgVariable); x && x[0] == '/')
        return {x, std::string("pivralink/") + leaf};
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        return {std::string(h) + "/" + homeFallback, std::string("pivralink/") + leaf};
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    // The temporary folder is shared between users, so the name carries the user id: user 1000
    // with the leaf "cache" gets "pivralink-1000/cache".
    return {tmp.string(), "pivralink-" + std::to_string(::geteuid()) + "/" + leaf};
}

ScopedFolder::ScopedFolder(const std::string& parent) {
    // The destructor does not run when a constructor throws, so the parent's descriptor is closed
    // here.
    auto fail = [&](const std::string& why) {
        if (parent_ >= 0) Os().Close(parent_);
        parent_ = -1;
        throw std::runtime_error(why);
    };
    parent_ = detail::OpenFolder(parent);
    if (parent_ < 0) fail("cannot use the folder " + parent + ": " + ErrorText(errno));
    // A run that removes abandoned folders may take a new one before its marker is locked: the
    // folder is then made again under another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name_ = math::GUID::NewID();
        path_ = (fs::path(parent) / name_).string();
        if (Os().MkdirAt(parent_, name_.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            fail("cannot make the folder " + path_ + ": " + ErrorText(errno));
        }
        std::string error;
        Fd folder(detail::OpenFolderAt(parent_, name_.c_str()));
        // A cleaning run saw the new folder while it was still empty and removed it.
        if (!folder && errno == ENOENT) continue;
        int marker = detail::kFailed;
        if (!folder || Os().ChangeMode(folder.Get(), 0700) != 0)
            error = "cannot make the folder " + path_ + ": " + ErrorText(errno);
        else marker = detail::MakeLockedMarker(folder.Get(), path_, error);
        // Without locks the folder is used all the same. `marker_` is then negative, which tells
        // the destructor that there is nothing to close.
        if (marker >= 0 || marker == detail::kNoLock) {
            marker_ = marker;
            return;
        }
        if (marker == detail::kRaced) continue;  // the run that took it removes it
        std::string ignored;
        detail::RemoveTreeAt(parent_, name_, path_, ignored);
        fail(error);
    }
    fail("cannot make a folder in " + parent + ": other runs took every one");
}

ScopedFolder::~ScopedFolder() {
    // An exception that left the destructor would end the program. The marker stays locked until
    // the tree is gone, so no cleaning run steps in meanwhile, and `parent_` is closed last
    // because the removal works through it.
    try {
        std::string ignored;
        detail::RemoveTreeAt(parent_, name_, path_, ignored);
    } catch (...) {
        // Out of memory while walking the folder: a later run removes it.
    }
    if (marker_ >= 0) Os().Close(marker_);
    Os().Close(parent_);
}

namespace {
// The form that math::GUID::NewID() gives: lower-case hexadecimal digits of a version 4 GUID.
bool IsWorkingFolderName(std::string_view name) {
    // The length is checked first, so the fixed positions exist.
    // "01234567-89ab-4cde-8f01-23456789abcd" passes: the version digit 4 is at index 14 and the
    // variant digit 8 at index 19.
    if (name.size() != 36 || name[14] != '4' || std::string_view("89ab").find(name[19]) == std::string_view::npos)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = name[i];
        if (dash != (c == '-') || (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))) return false;
    }
    return true;
}
}  // namespace

// Removes the working folders in `parent` whose runs have ended. A folder must have the right name
// and belong to this user, and then be empty or hold a marker whose lock is free. Problems are at
// most logged, and `log` may be empty.
void RemoveAbandonedFolders(const std::string& parent, const LogLine& log) {
    try {
        Fd dir(detail::OpenFolder(parent));
        std::vector<std::string> names, inside;
        if (!dir || Os().List(dir.Get(), names) != 0) return;
        for (const auto& name : names) {
            if (!IsWorkingFolderName(name)) continue;
            struct stat named {}, open {};
            if (Os().StatAt(dir.Get(), name.c_str(), named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
                named.st_uid != ::geteuid())
                continue;
            Fd folder(detail::OpenFolderAt(dir.Get(), name.c_str()));
            // Declared outside the condition below, so that the lock is held until the folder
            // itself has been removed.
            Fd marker;
            if (!folder || Os().Stat(folder.Get(), open) != 0 || open.st_ino != named.st_ino ||
                open.st_dev != named.st_dev || Os().List(folder.Get(), inside) != 0)
                continue;
            // Empty, or with a marker that nobody holds: its process is gone, or was killed while
            // it removed it. One that is being made gets its marker at once, and fails to
            // remove while it holds anything.
            std::string path = (fs::path(parent) / name).string(), error;
            if (!inside.empty() && (!detail::TakeAbandonedMarker(folder.Get(), marker) ||
                                    !detail::RemoveContents(folder.Get(), path, error))) {
                // `error` is empty when the marker could not be taken, as with a run still at
                // work, and such a folder is passed over in silence.
                if (!error.empty() && log) log(error);
                continue;
            }
            // This removes only an empty folder. If its owner has put a marker in it since the
            // listing, the call fails and the folder stays; that and a folder already gone are
            // normal races and are not logged.
            if (Os().UnlinkAt(dir.Get(), name.c_str(), AT_REMOVEDIR) == 0) {
                if (log) log("removed the working folder " + path + " that an ended run left");
            } else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT && log) {
                log("cannot remove " + path + ": " + ErrorText(errno));
            }
        }
    } catch (...) {
        // Out of memory: the folders stay for a later run.
    }
}

}  // namespace kelvane::files
