// Why the lock of an output folder keeps a run out, or is left as it is: what its refusals and
// its alert say of the lock file (whose it is, its mode, the attribute that keeps it) and the way
// out.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "HeldFolder.h"
#include "LockRights.h"
#include "Names.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

// The lock file's path, as the messages name it.
inline std::string LockPath(const HeldFolder& h) { return JoinPath(h.folder, kLock); }

// Runs by their classes (the group's and the others' reading) and by named users and groups.
struct RunsOf {
    mode_t classes = 0;
    std::vector<NamedEntry> named;
    bool Any() const { return classes || !named.empty(); }
};
// What a lock file that is not the layer's own beyond doubt (IsPlainLock), as `st` shows it, and
// whose mode and ACL keep out the runs `out` that the folder's lock would let in, or let in those
// of `in`, who may not write in the folder, is: left as it is, and said with why, whose it is and
// the way out.
std::string KeptOut(const HeldFolder& h, const struct stat& st, const RunsOf& out, const RunsOf& in);

// Why the lock file cannot be opened (EACCES): whose it is, and a way out that lets this user in,
// since it stays and keeps every run of this user out: its mode, or its ACL where the folder's
// (`w`) lets this user write, where that would do it on the lock's rights as they stand, said with
// whom else it lets in (WaysOut.h); else its removal while no run holds the folder, by this user
// where the folder (that `folder` shows) lets them remove it, else by those whom it lets, and its
// owner's next run where that gives it rights that let this user in.
Error LockClosed(const HeldFolder& h, int code, const FolderWriters& w, const struct stat& folder);

// Why the lock file cannot be opened for writing (EPERM): an attribute that chattr(1) set, which
// only root may take off, read of the file opened for reading where it can be. Immutable, it keeps
// every run out; append-only, only the runs of those who may write it, as this user may (the
// system says EACCES to the others first, whose runs open it for reading and go on).
Error LockNotWritable(const HeldFolder& h, int code);

// The refusal of a lock file's name that something other than a regular file has.
Error NotAFile(const HeldFolder& h);

// What the run that made the lock file says where its file system keeps no ACLs and so no named
// entry lets in `writers`, who may write in the folder that `folder` shows (the folder's owner who
// is not of the lock's group, or the folder's group where the lock cannot be of it): the others'
// reading lets them in, and with them every other user, who may not write there and may hold its
// writers up; and the way that makes the lock let in only the writers, the group's or the
// folder's.
std::string OthersLetIn(const HeldFolder& h, const struct stat& folder, const std::vector<NamedEntry>& writers);

}  // namespace kelvane::files::detail
