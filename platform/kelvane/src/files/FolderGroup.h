// The group of a new file and of the staging folder that hands it down: the group of the file
// that it replaces, or the one that a set-group-id folder gives its new files.
#pragma once

#include <sys/types.h>

#include <string>

#include "AclEntries.h"

namespace kelvane::files::detail {

// Gives the new file the group `group` where the user may: whether it has it.
Result<bool> GiveGroup(gid_t group, int fd, const std::string& target);
// Where the group could not be given, the old group's members are among the others now: they
// get no more than the group had, of the mode and of the ACL, and the group gets nothing.
void LeaveTheGroupOut(Copied& c, Classes& classes);
// Gives the staging folder the output folder's set-group-id bit and, where it has it, its group, so
// that a new file made there gets the group that one made in the folder gets: true when it changed.
Result<bool> TakeTheFoldersGroup(int folder, int staging, const std::string& path);

}  // namespace kelvane::files::detail
