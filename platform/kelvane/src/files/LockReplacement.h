// The replacement of an output folder's lock file by a lock of the run's own, where the lock found
// keeps out a writer's runs or lets in those of a user who may not write in the folder: whether a
// run may put one in its place, and the swap of names that does it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

#include "HeldFolder.h"
#include "LockRights.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// Whether this run may put a lock of its own in place of the lock file that `st` shows, in the
// folder that `folder` shows, of the writers `w`: it is the layer's own but for its owner (a regular
// empty file of one name), this user may write in the folder and rename the lock there (in a
// sticky folder as the lock's owner or the folder's), and this run's lock lets in every writer.
bool MayReplace(const HeldFolder& h, const struct stat& st, const struct stat& folder, const FolderWriters& w);

// What a replacement of the lock file came to.
struct Replacement {
    enum Kind {
        // This run holds a lock of its own, in place of the old one; or, no longer named, the lock
        // that another run swapped in first, which makes the caller try again.
        Held,
        // None made, or it went again: /proc/locks cannot be read, or the name no longer leads to
        // the lock found.
        LeftAsItIs,
        // None made: the file system took no ACL that the new lock was given, though its looks show
        // one that keeps them; the lock found is to be judged as one where none is kept.
        AclsRefused,
    } kind;
    Fd lock;  // Held's
    explicit Replacement(Kind k, Fd held = {}) : kind(k), lock(std::move(held)) {}
};

// Puts a lock of this run's in place of the lock file that `st` shows (open as `old`, -1 where
// this run could not open it), in the folder that `folder` shows, of the writers `w`, and holds it.
// It is made under a new name, given the folder's lock's rights and locked, then swapped with the
// lock's name (one call: no run finds the name free), and the swap stands only where what came out
// is that lock file, which then goes; else another run replaced it first, the names swap back, and
// the new lock, no longer named, makes the caller try again. Where this run takes the old lock at
// once, it holds it until the swap. A run that holds it as the names swap works on: the new lock
// is this run's only once no process that may be a writer's holds the old one, as /proc/locks
// shows (a user who may not write there holds nobody up), and a run that takes it later finds
// that its name leads elsewhere. A file system that swaps no names takes a plain rename, the name
// looked at right before it where this run does not hold the old lock.
Result<Replacement> ReplaceTheLock(HeldFolder& h, int old, const struct stat& st, const struct stat& folder,
                                   const FolderWriters& w, const std::function<bool()>& giveUp);

}  // namespace kelvane::files::detail
