// The lock of an output folder: its file ".pivralink-lock", which stays, and the wait for it.
#pragma once

#include <functional>

#include "HeldFolder.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// Waits for the lock on the folder's lock file, made where there is none; an error when the wait
// is given up (`giveUp`, asked every 50 ms of it) or the file cannot be locked. The lock file's
// mode is given only where this run made it or it is the layer's own beyond doubt; one left as it
// is that keeps others' runs out is said once in the hold (`h.Alert`), and so is a wait, with who
// holds the lock where the system tells.
Result<Fd> LockFolder(HeldFolder& h, const std::function<bool()>& giveUp);

}  // namespace kelvane::files::detail
