#include "FolderGroup.h"

#include <sys/stat.h>

#include "FolderOps.h"

namespace kelvane::files::detail {

Result<bool> GiveGroup(gid_t group, int fd, const std::string& target) {
    struct stat mine {};
    if (Os().Stat(fd, mine) != 0)
        return Error::Because("cannot write", target, "its new file cannot be looked at", errno);
    return mine.st_gid == group || Os().ChangeGroup(fd, group) == 0;
}

void LeaveTheGroupOut(Copied& c, Classes& classes) {
    if (c.entries) {
        const mode_t oldGroup = RightsOf(*c.entries).group;
        for (const AclEntry& e : *c.entries) {
            if (e.tag == kGroupEntry) SetRights(*c.acl, e, 0);
            if (e.tag == kOtherEntry) SetRights(*c.acl, e, e.rights & oldGroup);
        }
        c.entries = EntriesOf(*c.acl);
    }
    classes.other &= classes.group;
    classes.group = 0;
}

Result<bool> TakeTheFoldersGroup(int folder, int staging, const std::string& path) {
    struct stat given {};
    struct stat taken {};
    if (Os().Stat(folder, given) != 0) return Error::Of("cannot look at", path, errno);
    if (Os().Stat(staging, taken) != 0) return Error::Of("cannot write in", path, errno);
    const bool setgid = given.st_mode & S_ISGID;
    if (setgid == bool(taken.st_mode & S_ISGID) && (!setgid || given.st_gid == taken.st_gid)) return false;
    // Else the outputs would keep a group that the folder no longer gives: the commit stops first.
    if (setgid && given.st_gid != taken.st_gid && Os().ChangeGroup(staging, given.st_gid) != 0)
        return Error::Because("cannot write in", path, "the group it gives new files cannot be given to its outputs",
                              errno);
    if (Error e = SetOwnMode(staging, 0700 | (given.st_mode & S_ISGID), "the folder", path)) return e;
    return true;
}

}  // namespace kelvane::files::detail
