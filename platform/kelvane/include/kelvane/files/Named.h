// How the file layer's messages name a user and a group: by number and name. Its own parts name
// them so (with an error number and a mode, src/files/Named.h), and its users may too.
#pragma once

#include <sys/types.h>

#include <string>

namespace kelvane::files {

// A user as a message names one: the number, and the name where the system has one ("0 (root)").
std::string UserNamed(uid_t uid);
// The group `gid` as a message names it: its number, and its name where the system has one
// ("1002 (team)").
std::string GroupNamed(gid_t gid);

}  // namespace kelvane::files
