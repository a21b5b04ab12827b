#include "FolderGroup.h"

#include <sys/stat.h>

#include "FolderOps.h"
#include "Named.h"

namespace kelvane::files::detail {

Result<OwnerAndGroup> GiveOwnerAndGroup(uid_t owner, gid_t group, int fd, const std::string& target,
                                        std::vector<std::string>& notKept) {
    // What the file shows after each change decides: a view may take one and keep none of it
    // (bindfs with --chown-ignore).
    struct stat mine {};
    const auto look = [&] { return Os().Stat(fd, mine) == 0; };
    const auto unseen = [&] {
        return Error::Because("cannot write", target, "its new file cannot be looked at", errno);
    };
    if (!look()) return unseen();
    if (mine.st_uid != owner && Os().UserId() == 0) {
        const int refused = Os().ChangeOwner(fd, owner, group) == 0 ? 0 : errno;
        if (!look()) return unseen();
        if (mine.st_uid != owner)
            notKept.push_back("its owner, the user " + UserNamed(owner) + " (" +
                              (refused ? Said(refused) : std::string("its file system keeps none of the change")) +
                              ")");
    }
    OwnerAndGroup kept;
    kept.shown = mine.st_uid;
    kept.group =
        mine.st_gid == group || (Os().ChangeOwner(fd, kKeepOwner, group) == 0 && look() && mine.st_gid == group);
    return kept;
}

void LeaveTheGroupOut(Classes& classes) {
    // Each member of the group that it has instead, the user's own, had at least what every class
    // had: a teammate's file in a folder that hands down no group, replaced in turn, keeps what it
    // gave all.
    const mode_t least = classes.owner & classes.group & classes.other;
    classes.other &= classes.group;
    classes.group = least;
}

Result<HandedDown> TakeTheFoldersGroup(int folder, int staging, const std::string& path,
                                       const std::string& stagingPath) {
    struct stat given {};
    struct stat taken {};
    if (Os().Stat(folder, given) != 0) return Error::Of("cannot look at", path, errno);
    if (Os().Stat(staging, taken) != 0) return Error::Of("cannot write in", path, errno);
    HandedDown down;
    const bool setgid = given.st_mode & S_ISGID;
    if (setgid) down.group = given.st_gid;
    if (setgid == bool(taken.st_mode & S_ISGID) && (!setgid || given.st_gid == taken.st_gid)) return down;
    const gid_t had = taken.st_gid;
    // Else the outputs would keep a group that the folder no longer gives, or not get the one it
    // gives now: an output that is to be of it is refused before anything changes.
    if (setgid && given.st_gid != taken.st_gid && Os().ChangeOwner(staging, kKeepOwner, given.st_gid) != 0) {
        down.notHandedDown = "the system does not give " + Quoted(stagingPath) + " that group (" + Said(errno) + ")";
        return down;
    }
    if (Error e = SetOwnMode(staging, 0700 | (given.st_mode & S_ISGID), "the folder", path)) return e;
    down.changed = true;
    if (!setgid) return down;
    // The mode a user outside the group sets is not the one asked, and no call says so.
    if (Os().Stat(staging, taken) != 0) return Error::Of("cannot write in", path, errno);
    if (taken.st_mode & S_ISGID) return down;
    down.changed = had != taken.st_gid;  // its group given, its bit not kept
    down.notHandedDown = "the system takes the set-group-id bit off " + Quoted(stagingPath) +
                         " as it is set, since this user is not of that group";
    return down;
}

Error NotOfTheFoldersGroup(const HandedDown& down, const Replaced& replaced, gid_t has, const std::string& target,
                           const std::string& folder, const std::string& done) {
    if (down.notHandedDown.empty() || !down.group || has == *down.group) return {};
    const std::string group = "the group " + GroupNamed(*down.group);
    const std::string gives = "its folder " + Quoted(folder) + " gives new files";
    if (replaced.kind == Replaced::Kind::None)
        return Error::Because("cannot write", target,
                              gives + " " + group +
                                  " (set-group-id), which the commit's files cannot get: " + down.notHandedDown +
                                  "; the new file would be of the group " + GroupNamed(has) + ", so " + done);
    if (replaced.kind != Replaced::Kind::File || replaced.st.st_gid != *down.group) return {};
    return Error::Because("cannot write", target,
                          "it is of " + group + ", which " + gives +
                              " (set-group-id) and the commit's files cannot get: " + down.notHandedDown +
                              "; the new file would lose that group, so " + done);
}

}  // namespace kelvane::files::detail
