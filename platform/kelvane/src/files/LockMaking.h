// How a run opens the lock file of an output folder, and what it makes: what the lock's steps, its
// replacement and its refusals share of the lock's making.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

namespace kelvane::files::detail {

// How the lock file is opened: never through a link, nor waiting for a FIFO's writer.
constexpr int kLockFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// Whether the lock file that `st` shows is as a run makes it, whoever's it is: a regular file,
// empty, and of no other name. Of this user's, it is the layer's own beyond doubt (IsPlainLock).
inline bool AsARunMakesIt(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1; }

}  // namespace kelvane::files::detail
