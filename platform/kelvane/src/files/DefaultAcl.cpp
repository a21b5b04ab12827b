/*
 * Learns what new files in a staging folder inherit, and brings that folder in line with the
 * output folder it serves. WhatANewFileGets finds out by making a file and looking at it, while
 * TakeWhatTheFolderGivesNewFiles copies the group and then the default ACL. The ACL is written
 * only where the two folders differ.
 */
#include "DefaultAcl.h"

#include <fcntl.h>

#include <optional>

#include "AclEntries.h"
#include "Names.h"

namespace kelvane::files::detail {

Result<Lent> WhatANewFileGets(int staging, const std::string& target) {
    Fd made;
    // O_EXCL makes a name already in use fail instead of opening someone's file. The mode 0666
    // asks for all that a plain file may get, so what is missing afterwards was taken by the umask
    // or the default ACL.
    auto create = [&](const std::string& name) {
        made.Reset(Os().OpenAt(staging, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        return made.Get();
    };
    Result<std::string> name = WithNewName(kTempPrefix, create, "cannot write", target);
    if (!name.HasValue()) return name.Failure();
    // Wrapped in a lambda so that a failure in here still passes through the closing and removal
    // below.
    Result<Lent> lent = [&]() -> Result<Lent> {
        Result<Replaced> looked = LookAtReplaced(staging, name.Value(), target);
        if (!looked.HasValue()) return looked.Failure();
        return ReadLent(looked.Value(), target);
    }();
    // Closed first: a FUSE or NFS mount keeps a removed file that is open under a hidden name.
    made.Reset();
    Os().UnlinkAt(staging, name.Value().c_str(), 0);
    return lent;
}

Result<HandedDown> TakeWhatTheFolderGivesNewFiles(int folder, int staging, const std::string& path,
                                                  const std::string& stagingPath) {
    Result<HandedDown> group = TakeTheFoldersGroup(folder, staging, path, stagingPath);
    if (!group.HasValue()) return group.Failure();
    Result<bool> acl = TakeTheFoldersDefaultAcl(folder, staging, path);
    if (!acl.HasValue()) return acl.Failure();
    HandedDown down = std::move(group).Value();
    // Either step alone is enough to report a change.
    down.changed = down.changed || acl.Value();
    return down;
}

Result<bool> TakeTheFoldersDefaultAcl(int folder, int staging, const std::string& path) {
    auto defaultOf = [&](int fd) -> Result<std::optional<std::string>> {
        // Having no default ACL, or a file system without attributes, is an answer (an empty
        // optional) and not a failure; other errors are passed up.
        auto [acl, err] = Sized([&](char* b, size_t n) { return Os().GetAttribute(fd, kDefaultAcl, b, n); });
        if (!err) return std::optional<std::string>(std::move(acl));
        if (err == ENODATA || NoAttributes(err)) return std::optional<std::string>();
        return Error::Because("cannot write in", path, "its default ACL cannot be read", err);
    };
    Result<std::optional<std::string>> given = defaultOf(folder);
    if (!given.HasValue()) return given.Failure();
    Result<std::optional<std::string>> taken = defaultOf(staging);
    if (!taken.HasValue()) return taken.Failure();
    // The ACLs are compared as raw bytes, and two folders without one are equal too.
    if (given.Value() == taken.Value()) return false;
    // Where the output folder has no default ACL but the staging folder does, the staging folder's
    // must go, or new files would still inherit it.
    const int set = given.Value()
                        ? Os().SetAttribute(staging, kDefaultAcl, given.Value()->data(), given.Value()->size())
                        : Os().RemoveAttribute(staging, kDefaultAcl);
    // ENODATA from the removal means that the ACL is already gone, which is the state wanted.
    if (set != 0 && errno != ENODATA)
        return Error::Because("cannot write in", path, "its default ACL cannot be given to its new files", errno);
    return true;
}

}  // namespace kelvane::files::detail
