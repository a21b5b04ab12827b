// The ways out that a refusal says, followed as written on the system's calls: its setfacl and
// chmod commands, and a chgrp, done as root does them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fetest {

// The ways out that `said` gives the file at `path`, each as written before the path: "setfacl -m
// u:1005:rwx,g::rx", "chmod g+w", "chgrp to a group of this user's and chmod g+w", and "by its
// group" where it says that.
std::vector<std::string> WaysIn(const std::string& said, const std::string& path);

// Does the way `way` (one of WaysIn's) to the file at `path`, as root: a setfacl as setfacl(1)
// does it (the mask made again of the group class's entries, unless -n), a chmod as chmod(1),
// where the file has an ACL into its mask, and a chgrp to `group`, the user's; "by its group"
// changes nothing of the file (the user's run is then of its group). Empty, or why it failed.
std::string Follow(const std::string& way, const std::string& path, gid_t group);

}  // namespace fetest
