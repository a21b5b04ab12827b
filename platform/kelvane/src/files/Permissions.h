// A new file given the permissions of the file it replaces.
#pragma once

#include <sys/stat.h>

#include <string>

#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// Gives the new file open as `fd` the permissions of the file it replaces, `old` (as fstatat gave
// it) under `name` in the folder `dir`: its mode without the set-user-id and set-group-id bits, its
// group where the user may give it that group (otherwise the group's bits are taken away), its
// ACL and its extended attributes (user.*, and security.* where the system allows it). Where the
// ACL cannot be given, the group's bits are the ACL's group entry's effective rights, never its
// mask's, so that nobody gains access. What could not be kept, in one line for the log (empty:
// everything was); an error when the mode itself could not be given. `target` names the file.
Result<std::string> GivePermissionsOf(int dir, const std::string& name, const struct stat& old, int fd,
                                      const std::string& target);

}  // namespace kelvane::files::detail
