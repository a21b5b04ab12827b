#include "LockRights.h"

namespace kelvane::files::detail {

LockRights RightsOfLock(const struct stat& lock, const struct stat& folder) {
    LockRights r;
    const bool groupWrites = (folder.st_mode & S_IWGRP) || ((folder.st_mode & S_IWUSR) && lock.st_uid != folder.st_uid);
    if (groupWrites && lock.st_gid == folder.st_gid) {
        r.least |= S_IRGRP;
        r.most |= S_IRGRP | S_IWGRP;
    }
    if ((groupWrites && lock.st_gid != folder.st_gid) || (folder.st_mode & S_IWOTH)) {
        r.least |= S_IROTH;
        r.most |= S_IROTH | S_IWOTH;
    }
    return r;
}

mode_t LockModeOf(const LockRights& r, mode_t mode) { return r.least | (mode & r.most); }

}  // namespace kelvane::files::detail
