// How a run opens and makes the lock file of an output folder, in the lock's steps and in its
// replacement alike.
#pragma once

#include <fcntl.h>

namespace kelvane::files::detail {

// How the lock file is opened: never through a link, nor waiting for a FIFO's writer.
constexpr int kLockFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

}  // namespace kelvane::files::detail
