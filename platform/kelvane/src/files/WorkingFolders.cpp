// Working folders and the debris of killed runs.
#include "kelvane/files/WorkingFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FolderOps.h"
#include "Identity.h"
#include "Markers.h"
#include "Names.h"

namespace kelvane::files {

using namespace detail;

ScopedFolder::~ScopedFolder() { Remove(); }

void ScopedFolder::Remove() {
    try {
        // What cannot be removed now, a later run removes as abandoned.
        if (!name_.empty()) (void)RemoveTreeAt(parent_.Get(), name_, path_);
    } catch (...) {
        // Out of memory while walking the folder: the same.
    }
    marker_.Reset();
    parent_.Reset();
    name_.clear();
    path_.clear();
}

Error ScopedFolder::Make(const std::string& parent) {
    Remove();
    parent_ = OpenFolder(parent);
    if (!parent_) return Error::Of("cannot use the folder", parent, errno);
    // A run that removes abandoned folders may take a new one before its marker is locked: the
    // folder is then made again under another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = NewWorkingFolderName(), path = JoinPath(parent, name);
        if (Os().MkdirAt(parent_.Get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return Error::Of("cannot make the folder", path, errno);
        }
        Fd folder = OpenFolderAt(parent_.Get(), name.c_str());
        if (!folder && errno == ENOENT) continue;
        Error failed;
        if (!folder || Os().ChangeMode(folder.Get(), 0700) != 0) {
            failed = Error::Of("cannot make the folder", path, errno);
        } else {
            Result<NewMarker> marker = MakeLockedMarker(folder, path);
            if (!marker.error && marker.value.state == NewMarker::State::Raced) continue;  // the run that took it removes it
            if (!marker.error) {
                name_ = name;
                path_ = path;
                marker_ = std::move(marker.value.fd);
                return {};
            }
            failed = marker.error;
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
        Fd dir = OpenFolder(parent);
        std::vector<std::string> names, inside;
        if (!dir || Os().List(dir.Get(), names) != 0) {
            say(Error::Of("cannot look for abandoned working folders in", parent, errno).Text());
            return;
        }
        for (const auto& name : names) {
            if (!IsWorkingFolderName(name)) continue;
            const std::string path = JoinPath(parent, name);
            struct stat named {}, open {};
            if (Os().StatAt(dir.Get(), name.c_str(), named, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) say(Error::Of("cannot look at", path, errno).Text());
                continue;
            }
            if (!S_ISDIR(named.st_mode) || named.st_uid != ::geteuid()) continue;
            Fd folder = OpenFolderAt(dir.Get(), name.c_str());
            if (!folder) {
                if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) say(Error::Of("cannot look at", path, errno).Text());
                continue;
            }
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
                if (found.error) {
                    say(found.error.Text());
                    continue;
                }
                if (found.value != MarkerFound::Abandoned) continue;
                if (Error e = RemoveContents(folder, path)) {
                    say(e.Text());
                    continue;
                }
            }
            if (Os().UnlinkAt(dir.Get(), name.c_str(), AT_REMOVEDIR) == 0)
                say("removed the working folder " + path + " that an ended run left");
            else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
                say(Error::Of("cannot remove", path, errno).Text());
        }
    } catch (...) {
        // Out of memory: the folders stay for a later run.
    }
}

}  // namespace kelvane::files
