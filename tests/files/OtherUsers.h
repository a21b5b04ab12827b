// The layer run as another user, in a team's folder or under another umask, on the system's calls.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "TempDir.h"

namespace fetest {

// The umask of the process while it lives, the earlier one back afterwards.
class Umask {
public:
    explicit Umask(mode_t mask) : earlier_(::umask(mask)) {}
    ~Umask() { ::umask(earlier_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t earlier_;
};

// Runs `work` in a child process that is the user `uid` of the group `gid` alone, under the umask
// `umask`: what `work` gave, or why the child could not become that user. Root only.
std::string AsAnotherUser(uid_t uid, gid_t gid, mode_t umask, const std::function<std::string()>& work);

// A team's folder "team" in `dir`, of root and the group `team`, of mode `mode`, reachable by all.
std::string TeamFolder(const TempDir& dir, gid_t team, mode_t mode);
}  // namespace fetest
