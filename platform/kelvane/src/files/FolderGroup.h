// The group of a new file and of the staging folder that hands it down: the group of the file
// that it replaces, or the one that a set-group-id folder gives its new files.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "AclEntries.h"
#include "Lent.h"

namespace kelvane::files::detail {

// Whether the new file has the group that it was to be given, and the owner that it shows.
struct OwnerAndGroup {
    bool group = true;
    uid_t shown = 0;  // the owner that the new file shows then
};
// Gives the new file the owner `owner` and the group `group` where the user may. Only root's run
// gives an owner: another user's run whose new file shows another user is on a file system that
// gives its files their owners itself (one that keeps none shows every file as the user it was
// mounted for), where there is none for it to give. An owner that root's run cannot give (a share
// that maps root to nobody) is said in `notKept`.
Result<OwnerAndGroup> GiveOwnerAndGroup(uid_t owner, gid_t group, int fd, const std::string& target,
                                        std::vector<std::string>& notKept);
// Where the group of a file without an ACL could not be given, the old group's members are among
// the others now: they get no more than the group had. The group, whose members were each the old
// file's owner, of its group or among its others, gets what each of its classes had.
void LeaveTheGroupOut(Classes& classes);
// What the staging folder hands down of the group that its output folder gives new files.
struct HandedDown {
    bool changed = false;        // the staging folder given the folder's bit, group or default ACL now
    std::optional<gid_t> group;  // that the folder gives new files (set-group-id); none: it gives none
    // Why the files made in the staging folder cannot get that group: the user is not of it, and
    // the system neither gives the staging folder that group nor lets it keep the set-group-id bit
    // of a folder of it (it takes the bit off as it is set, and says nothing). Empty: they get it.
    std::string notHandedDown;
};
// Gives the staging folder `staging` (at `stagingPath`) the output folder's set-group-id bit and,
// where it has it, its group, so that a new file made there gets the group that one made in the
// folder gets; the mode it then has says whether it kept the bit.
Result<HandedDown> TakeTheFoldersGroup(int folder, int staging, const std::string& path,
                                       const std::string& stagingPath);
// Where the folder gives new files a group that the staging folder cannot hand down, an output
// that is to be of that group and is not (`has`): a new one (nothing stands under its name,
// `replaced`), or one in place of a file of that group. The error says so, and what became of the
// commit (`done`); no error where the output is of the group, or need not be.
Error NotOfTheFoldersGroup(const HandedDown& down, const Replaced& replaced, gid_t has, const std::string& target,
                           const std::string& folder, const std::string& done);

}  // namespace kelvane::files::detail
