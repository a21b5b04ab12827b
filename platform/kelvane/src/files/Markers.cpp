#include "Markers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

#include "FolderOps.h"
#include "Identity.h"
#include "Names.h"
#include "Owners.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

Result<NewMarker> MakeLockedMarker(const Fd& folder, const std::string& path) {
    const std::string marker = JoinPath(path, kInUse);
    // Open for writing, which a file system that locks by byte ranges needs for the lock.
    NewMarker made;
    made.fd.Reset(Os().OpenAt(folder.Get(), kInUse, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!made.fd && errno == ENOENT) return NewMarker{{}, true};  // the folder went
    if (!made.fd) return Error::Of("cannot make the marker file", marker, errno);
    if (Error e = SetOwnMode(made.fd.Get(), 0600, "the marker file", marker)) {
        Os().UnlinkAt(folder.Get(), kInUse, 0);
        return e;
    }
    if (Os().Lock(made.fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return NewMarker{{}, true};
        Os().UnlinkAt(folder.Get(), kInUse, 0);
        return NewMarker{};
    }
    Result<bool> named = StillNamed(made.fd.Get(), folder.Get(), kInUse);
    if (!named.HasValue()) named.Failure().Drop();  // taken as raced: another folder is tried
    // A run that takes the folder before the lock removes the marker; where each look at the
    // marker, or at its name, shows another number, it is the file system's numbers that changed.
    if (named.HasValue() && !named.Value())
        if (std::optional<std::string> seen = NewNumberAtEachLook(made.fd.Get(), folder.Get(), kInUse, "it"))
            return Error::Because("cannot make the marker file", marker,
                                  *seen + ", by which no run tells its marker from a file put under its name since");
    if (!named.HasValue() || !named.Value()) return NewMarker{{}, true};
    return made;
}

Result<MarkerFound> ProbeMarker(const Fd& folder, const std::string& path, Fd& marker) {
    struct stat named {};
    struct stat open {};
    if (Os().StatAt(folder.Get(), kInUse, named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return MarkerFound::Missing;
        return Error::Of("cannot tell whether a run uses", path, errno);
    }
    if (!S_ISREG(named.st_mode) || !OwnedByThisUser(folder.Get(), named)) return MarkerFound::Foreign;
    Fd fd(Os().OpenAt(folder.Get(), kInUse, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    if (!fd) {
        if (errno == ENOENT) return MarkerFound::Missing;
        if (errno == ELOOP) return MarkerFound::Foreign;
        return Error::Of("cannot tell whether a run uses", path, errno);
    }
    if (Os().Stat(fd.Get(), open) != 0) return Error::Of("cannot tell whether a run uses", path, errno);
    if (!SameInode(open, named)) return MarkerFound::Foreign;  // replaced in between
    if (Os().Lock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return MarkerFound::Live;
        return Error::Of("cannot tell whether a run uses", path, errno);
    }
    marker = std::move(fd);
    return MarkerFound::Abandoned;
}

}  // namespace kelvane::files::detail
