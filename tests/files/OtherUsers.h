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

// A child process of the user `uid` (of the group of that id alone) that holds a shared lock of
// the file `path` (flock -s) until this is destroyed, which waits for its end. It opens the file
// as that user where `asTheUser`, else before it becomes that user. Root only.
class HoldingChild {
public:
    HoldingChild(const std::string& path, uid_t uid, bool asTheUser);
    ~HoldingChild();
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;
    pid_t Pid() const { return pid_; }
    // "held", or why the child could not open or lock the file.
    const std::string& Result() const { return result_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;  // closed to let the child go
    std::string result_;
};
}  // namespace fetest
