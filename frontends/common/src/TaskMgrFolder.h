// The pipe's folder, in which the task manager's socket stands: the runtime folder that places it,
// why the folder is refused, and what stands at a path on its way, as the connection's causes
// name them (TaskMgrConnection.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "kelvane/Error.h"

namespace frontends::taskmgr {

// The runtime folder that XDG_RUNTIME_DIR names, where it names one (an absolute path).
const char* RuntimeFolder();

// A user as a message names one: the number, and the name where the system has one.
std::string UserNamed(uid_t uid);

// What stands at `path`, as lstat found it (`st`): a link with where it leads.
std::string WhatIsAt(const std::string& path, const struct stat& st);
// The same, and of a link what stat found where it leads (`led`).
std::string WhatIsAt(const std::string& path, const struct stat& at, const struct stat& led);

// Why the pipe's folder is refused, no error where it is taken: it must be a real folder, the
// user's own and closed to everybody else, or anyone could stand in for the task manager.
kelvane::Error FolderRefused(const std::string& folder);

// Where the pipe's folder is not in the folder that XDG_RUNTIME_DIR names, why, and that TMPDIR
// does not move it either; none where XDG_RUNTIME_DIR names it.
std::optional<std::string> FolderChosen();

}  // namespace frontends::taskmgr
