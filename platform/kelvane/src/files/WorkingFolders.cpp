// Working folders and the debris of killed runs.
#include "kelvane/files/WorkingFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <vector>

#include "FolderAccess.h"
#include "FolderOps.h"
#include "Identity.h"
#include "KeepingAttribute.h"
#include "Markers.h"
#include "Names.h"
#include "Owners.h"
#include "Removal.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files {

using namespace detail;

ScopedFolder::~ScopedFolder() { Remove(); }

void ScopedFolder::Remove() {
    try {
        // What cannot be removed now, a later run removes as abandoned.
        if (!name_.empty()) RemoveTreeAt(parent_.Get(), name_, path_, &marker_).Drop();
    } catch (const std::bad_alloc&) {
        // Out of memory while walking the folder: the same.
    }
    marker_.Reset();
    parent_.Reset();
    name_.clear();
    path_.clear();
}

Error ScopedFolder::Make(const std::string& parent) {
    Remove();
    Result<Fd> at = OpenFolderToWriteIn(parent, "cannot use the folder");
    if (!at.HasValue()) return at.Failure();
    parent_ = std::move(at).Value();
    if (Error kept = KeptFolder(parent_.Get(), "cannot make a folder in", parent)) {
        parent_.Reset();
        return kept;
    }
    // A run that removes abandoned folders may take a new one before its marker is locked: the
    // folder is then made again under another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = NewWorkingFolderName(), path = JoinPath(parent, name);
        if (Os().MkdirAt(parent_.Get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return NotLetWrite(parent_.Get(), parent, Error::Of("cannot make the folder", path, errno));
        }
        Result<Fd> folder = OpenFolderAt(parent_.Get(), name.c_str(), "cannot make the folder", path);
        if (folder.Failure().Code() == ENOENT) continue;
        if (!folder.HasValue()) return NewFolderNotOpened(parent_.Get(), name.c_str(), path, folder.Failure());
        struct stat st {};
        if (Os().Stat(folder.Value().Get(), st) != 0) return Error::Of("cannot make the folder", path, errno);
        // Another folder under the name is left as it is, and the folder made again under another.
        if (Error other = NotTheFolderMade(folder.Value().Get(), st, path)) {
            if (other.Code() != 0) return other;
            other.Drop();
            continue;
        }
        Error failed = SetOwnMode(folder.Value().Get(), 0700, "the folder", path);
        if (!failed) {
            Result<NewMarker> marker = MakeLockedMarker(folder.Value(), path);
            if (marker.HasValue() && marker.Value().raced) continue;  // the run that took it removes it
            if (marker.HasValue()) {
                name_ = name;
                path_ = path;
                marker_ = std::move(marker).Value().fd;
                return {};
            }
            failed = marker.Failure();
        }
        RemoveTreeAt(parent_.Get(), name, path).Drop();  // the failure told is the first
        return failed;
    }
    return Error::Because("cannot make a folder in", parent, "other runs took every one");
}

namespace {

void Say(const LogLine& log, const std::string& line) {
    if (log) log(line);
}

// A working folder of the user's own, open, with the names in it.
struct FoundFolder {
    Fd fd;
    std::vector<std::string> inside;
};

// The folder `name` of `dir` (at `path`) open, when it is a real folder of the user's own (or on a
// file system that keeps no owners) that was not replaced while it was opened; none otherwise, with what kept it from being looked at
// said in `log`.
std::optional<FoundFolder> OpenOwnFolder(const Fd& dir, const std::string& name, const std::string& path,
                                         const LogLine& log) {
    struct stat named {};
    struct stat open {};
    if (Os().StatAt(dir.Get(), name.c_str(), named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) Say(log, Error::Of("cannot look at", path, errno).Text());
        return std::nullopt;
    }
    if (!S_ISDIR(named.st_mode) || !OwnedByThisUser(dir.Get(), named)) return std::nullopt;
    Result<Fd> sub = OpenFolderAt(dir.Get(), name.c_str(), "cannot look at", path);
    if (!sub.HasValue()) {
        int err = sub.Failure().Code();
        if (err != ENOENT && err != ELOOP && err != ENOTDIR) Say(log, sub.Failure().Text());
        return std::nullopt;
    }
    FoundFolder found{std::move(sub).Value(), {}};
    if (Os().Stat(found.fd.Get(), open) != 0 || Os().List(found.fd.Get(), found.inside) != 0) {
        Say(log, Error::Of("cannot look at", path, errno).Text());
        return std::nullopt;
    }
    if (!SameInode(open, named)) return std::nullopt;  // replaced in between
    return found;
}

// Removes the working folder `name` of `dir` (at `path`), found open, when the process that made
// it is gone: it is empty, or has a marker that nobody holds (its process is gone, or was killed
// while it removed it). One that is being made gets its marker at once, and fails to remove
// while it holds anything. The probe of its file system's owners (OwnersOf), which a run may make
// in it before its marker, is taken for nothing: a folder that holds only that was left as made.
void RemoveIfAbandoned(const Fd& dir, const std::string& name, const std::string& path, const FoundFolder& folder,
                       const LogLine& log) {
    const bool probeAlone = folder.inside == std::vector<std::string>{kOwnersProbe};
    if (probeAlone && Os().UnlinkAt(folder.fd.Get(), kOwnersProbe, AT_REMOVEDIR) != 0 && errno != ENOENT) return;
    if (!folder.inside.empty() && !probeAlone) {
        Fd marker;
        Result<MarkerFound> found = ProbeMarker(folder.fd, path, marker);
        if (!found.HasValue()) {
            Say(log, found.Failure().Text());
            return;
        }
        if (found.Value() != MarkerFound::Abandoned) return;
        if (RemovalFailure e = RemoveContents(folder.fd, path, &marker)) {
            Say(log, e.error.Text());
            return;
        }
    }
    Error removed =
        RemoveEmptiedFolder(dir.Get(), name.c_str(), "cannot remove", path, !folder.inside.empty() && !probeAlone);
    if (!removed) Say(log, "removed the working folder " + Quoted(path) + " that an ended run left");
    else if (int err = removed.Code(); err != ENOTEMPTY && err != EEXIST && err != ENOENT) Say(log, removed.Text());
}

}  // namespace

void RemoveAbandonedFolders(const std::string& parent, const LogLine& log) {
    try {
        Result<Fd> opened = OpenFolder(parent, "cannot look for abandoned working folders in");
        if (!opened.HasValue()) {
            Say(log, opened.Failure().Text());
            return;
        }
        const Fd& dir = opened.Value();
        std::vector<std::string> names;
        if (Os().List(dir.Get(), names) != 0) {
            Say(log, Error::Of("cannot look for abandoned working folders in", parent, errno).Text());
            return;
        }
        for (const auto& name : names) {
            if (!IsWorkingFolderName(name)) continue;
            const std::string path = JoinPath(parent, name);
            if (std::optional<FoundFolder> folder = OpenOwnFolder(dir, name, path, log))
                RemoveIfAbandoned(dir, name, path, *folder, log);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the folders stay for a later run.
    }
}

}  // namespace kelvane::files
