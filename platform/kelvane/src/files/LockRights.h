// Who may open the lock file of an output folder: those who may write in the folder, and nobody
// else, since whoever opens it may hold it and keep every run out.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace kelvane::files::detail {

// Who may open the lock file, by the classes of its mode.
struct LockRights {
    // The mode that it must have at least: its owner's reading and writing, and the reading of the
    // group where the folder gives its group writing (or where the folder is another user's than
    // the lock, whose runs are taken to reach it by its group), and of the others where the folder
    // gives them writing. The folder's group reaches it by the others' bits where it is of another
    // group.
    mode_t least = S_IRUSR | S_IWUSR;
    // The classes that may keep more: those who may write in the folder.
    mode_t most = S_IRUSR | S_IWUSR;
};
// Who may open the lock file, as `lock` shows it, in the folder that `folder` shows.
LockRights RightsOfLock(const struct stat& lock, const struct stat& folder);

// The mode that a lock file of the rights `r` gets of the mode `mode` it has: the least it must
// have, and what more it has of the classes that may have it.
mode_t LockModeOf(const LockRights& r, mode_t mode);

}  // namespace kelvane::files::detail
