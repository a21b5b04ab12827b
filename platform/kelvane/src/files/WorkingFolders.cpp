// Working folders and the debris of killed runs.
#include "kelvane/files/WorkingFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "FolderOps.h"
#include "Identity.h"
#include "Markers.h"
#include "Names.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files {

using namespace detail;

ScopedFolder::~ScopedFolder() { Remove(); }

void ScopedFolder::Remove() {
    try {
        // What cannot be removed now, a later run removes as abandoned.
        if (!name_.empty()) (void)RemoveTreeAt(parent_.Get(), name_, path_, &marker_);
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
    Result<Fd> at = OpenFolder(parent, "cannot use the folder");
    if (!at.HasValue()) return at.Failure();
    parent_ = std::move(at).Value();
    // A run that removes abandoned folders may take a new one before its marker is locked: the
    // folder is then made again under another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = NewWorkingFolderName(), path = JoinPath(parent, name);
        if (Os().MkdirAt(parent_.Get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return Error::Of("cannot make the folder", path, errno);
        }
        Result<Fd> folder = OpenFolderAt(parent_.Get(), name.c_str(), "cannot make the folder", path);
        if (folder.Failure().Code() == ENOENT) continue;
        Error failed = folder.Failure();
        if (!failed) failed = SetOwnMode(folder.Value().Get(), 0700, "the folder", path);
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
        (void)RemoveTreeAt(parent_.Get(), name, path);  // the failure told is the first
        return failed;
    }
    return Error::Because("cannot make a folder in", parent, "other runs took every one");
}

void RemoveAbandonedFolders(const std::string& parent, const LogLine& log) {
    auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    try {
        Result<Fd> opened = OpenFolder(parent, "cannot look for abandoned working folders in");
        if (!opened.HasValue()) {
            say(opened.Failure().Text());
            return;
        }
        const Fd& dir = opened.Value();
        std::vector<std::string> names, inside;
        if (Os().List(dir.Get(), names) != 0) {
            say(Error::Of("cannot look for abandoned working folders in", parent, errno).Text());
            return;
        }
        for (const auto& name : names) {
            if (!IsWorkingFolderName(name)) continue;
            const std::string path = JoinPath(parent, name);
            struct stat named {};
            struct stat open {};
            if (Os().StatAt(dir.Get(), name.c_str(), named, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) say(Error::Of("cannot look at", path, errno).Text());
                continue;
            }
            if (!S_ISDIR(named.st_mode) || named.st_uid != Os().UserId()) continue;
            Result<Fd> sub = OpenFolderAt(dir.Get(), name.c_str(), "cannot look at", path);
            if (!sub.HasValue()) {
                int err = sub.Failure().Code();
                if (err != ENOENT && err != ELOOP && err != ENOTDIR) say(sub.Failure().Text());
                continue;
            }
            const Fd& folder = sub.Value();
            if (Os().Stat(folder.Get(), open) != 0 || Os().List(folder.Get(), inside) != 0) {
                say(Error::Of("cannot look at", path, errno).Text());
                continue;
            }
            if (!SameInode(open, named)) continue;  // replaced in between
            // Empty, or with a marker that nobody holds: its process is gone, or was killed while
            // it removed it. One that is being made gets its marker at once, and fails to remove
            // while it holds anything.
            if (!inside.empty()) {
                Fd marker;
                Result<MarkerFound> found = ProbeMarker(folder, path, marker);
                if (!found.HasValue()) {
                    say(found.Failure().Text());
                    continue;
                }
                if (found.Value() != MarkerFound::Abandoned) continue;
                if (Error e = RemoveContents(folder, path, &marker)) {
                    say(e.Text());
                    continue;
                }
            }
            Error removed = RemoveEmptiedFolder(dir.Get(), name.c_str(), "cannot remove", path, !inside.empty());
            if (!removed) say("removed the working folder " + Quoted(path) + " that an ended run left");
            else if (int err = removed.Code(); err != ENOTEMPTY && err != EEXIST && err != ENOENT) say(removed.Text());
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the folders stay for a later run.
    }
}

}  // namespace kelvane::files
