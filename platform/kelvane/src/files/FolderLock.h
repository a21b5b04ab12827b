// The lock of an output folder: its file ".pivralink-lock", which stays, and the wait for it.
#pragma once

#include <functional>
#include <string>

#include "HeldFolder.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// The error of a wait for the folder given up.
Error GaveUp(const std::string& folder);

// Waits for the lock on the folder's lock file, made where there is none; an error when the wait
// is given up (`giveUp`, asked every 50 ms of it) or the file cannot be locked.
Result<Fd> LockFolder(const HeldFolder& h, const std::function<bool()>& giveUp);

}  // namespace kelvane::files::detail
