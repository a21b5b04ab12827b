// Removing what the layer made, and why a file of it could not be removed.
#include "Removal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "FolderOps.h"
#include "KeepingAttribute.h"
#include "Named.h"
#include "Names.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

// Only a failure with the code EPERM is looked into. The file is asked before the folder, so where
// both carry an attribute, the file's is the one said.
RemovalFailure NotRemoved(Error failure, int dir, const std::string& name, const std::string& path,
                          const std::string& folder) {
    // Any other code, EACCES for one, goes back unchanged with `byAttribute` false.
    if (failure.Code() != EPERM) return {std::move(failure)};
    struct stat st {};
    // The look follows no link, so a link is never blamed on an attribute of the file it points
    // to.
    if (Os().StatAt(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        if (const KeepingAttribute kept = KeepingAttributeAt(dir, name.c_str()))
            return {Error::Said(failure.Text() + "; " + kept.Keeps("removing") + ": " +
                                kept.WayOut("remove", Quoted(path))),
                    true};
    const KeepingAttribute keptFolder = KeepingAttributeOf(dir);
    if (!keptFolder) return {std::move(failure)};
    return {Error::Said(failure.Text() + "; the folder " + Quoted(folder) + " is " + keptFolder.Said() +
                        ", which keeps every run, root's too, from removing anything in it: " +
                        keptFolder.WayOut("remove", Quoted(folder))),
            true};
}

namespace {
// Deep enough for anything the programs make; deeper trees are not theirs to remove.
constexpr int kMaxDepth = 16;

// Works depth first and stops at the first failure; what was removed before it stays removed.
// Folders further down get a null `marker`, so a file of the marker's name inside them does not
// close the run's descriptor.
RemovalFailure RemoveContentsBelow(const Fd& folder, const std::string& path, int depth, Fd* marker) {
    std::vector<std::string> names;
    if (Os().List(folder.Get(), names) != 0) return {Error::Of("cannot remove", path, errno)};
    // Moves the marker's name to the end and leaves the other names in the order listed.
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n != kInUse; });
    for (const auto& name : names) {
        struct stat st {};
        std::string inside = JoinPath(path, name);
        if (Os().StatAt(folder.Get(), name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since the names were listed, which is as good as removed.
            if (errno == ENOENT) continue;
            return {Error::Of("cannot remove", inside, errno)};
        }
        if (S_ISDIR(st.st_mode)) {
            // The top folder's contents have depth 0, so a folder found at depth 15 is still
            // opened and its files removed at depth 16, while a folder found there is refused,
            // even an empty one.
            if (depth >= kMaxDepth) return {Error::Of("cannot remove", inside, ELOOP)};
            Result<Fd> sub = OpenFolderAt(folder.Get(), name.c_str(), "cannot remove", inside);
            if (!sub.HasValue()) return {sub.Failure()};
            if (RemovalFailure e = RemoveContentsBelow(sub.Value(), inside, depth + 1, nullptr)) return e;
        }
        bool removed =
            Os().UnlinkAt(folder.Get(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
        if (marker && name == kInUse) marker->Reset();
        if (!removed) return NotRemoved(Error::Of("cannot remove", inside, errno), folder.Get(), name, inside, path);
    }
    return {};
}
}  // namespace

RemovalFailure RemoveContents(const Fd& folder, const std::string& path, Fd* marker) {
    return RemoveContentsBelow(folder, path, 0, marker);
}

Error RemoveEmptiedFolder(int dir, const char* name, const char* action, const std::string& path, bool markerClosed) {
    for (int attempt = 1;; ++attempt) {
        if (Os().UnlinkAt(dir, name, AT_REMOVEDIR) == 0) return {};
        // fusefat says EPERM of a folder that is not empty.
        bool notEmpty = errno == ENOTEMPTY || errno == EEXIST || errno == EPERM || errno == EBUSY;
        // With the marker closed, 50 attempts have 49 pauses of 2 ms between them, so about 98 ms
        // pass before the refusal is returned. Other errors, ENOENT among them, return at once.
        if (!markerClosed || !notEmpty || attempt == 50) return Error::Of(action, path, errno);
        Os().Pause(std::chrono::milliseconds(2));
    }
}

Error RemoveTreeAt(int dir, const std::string& name, const std::string& path, Fd* marker) {
    Result<Fd> folder = OpenFolderAt(dir, name.c_str(), "cannot remove", path);
    if (folder.Failure().Code() == ENOENT) return {};
    if (!folder.HasValue()) return folder.Failure();
    if (RemovalFailure e = RemoveContents(folder.Value(), path, marker)) return std::move(e.error);
    Error removed = RemoveEmptiedFolder(dir, name.c_str(), "cannot remove", path, marker != nullptr);
    // Another process may have removed the emptied folder first; the outcome is the one wanted.
    if (removed.Code() == ENOENT) return {};
    return removed;
}

}  // namespace kelvane::files::detail
