// A new file given the permissions of the file it replaces.
#pragma once

#include <string>

#include "Lent.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// Gives the new file open as `fd`, made with 0600, the rights that replace those that `lent` lends
// (File or Private), in the order group, ACL, mode, so that nobody but the user can open it until
// it has them and the group never has more than them in between. Of a file: its mode without the
// set-user-id and set-group-id bits; its group where the user may give it that group (otherwise,
// where no ACL can be given, the group gets what every class had, and the others no more than the
// group had, since the group's members are now among them); its ACL, or none when it had none (an
// ACL that the new file got from its folder's default ACL goes), which names the file's owner and
// group where the new file cannot have them (NameTheReplacedOwnerAndGroup; a file without an ACL
// has its mode's for that, TheModesAcl); its extended attributes (user.*, and security.* where the
// system allows it). Where the ACL cannot be given, or could not be read, the mode gives each class
// no more than the least that any entry of the ACL gave a member of it (of a file without one, its
// mode stays, and the log says whom the refused ACL named, but on a file system that keeps none).
// Of a link that leads to no regular file, or of a special file: 0600 and no ACL. What could not be
// kept, in one line for the log (empty: everything was); an error when the group could not be
// looked at or the mode not given. `target` names the file. `before`, where the file was given the
// rights of the file it replaces as that was earlier: the attributes that it lent then and no
// longer does are taken off.
Result<std::string> GiveLent(const Lent& lent, int fd, const std::string& target, const Lent* before = nullptr);
// The same of what `old` lends.
Result<std::string> GivePermissionsOf(const Replaced& old, int fd, const std::string& target);

// Gives the new output open as `fd` what `old` lends, where anything stands under its name (made
// 0600 then, else with 0666 and left as its folder made it), and records it in `given`.
Error Give(const Replaced& old, int fd, const std::string& target, Given& given);
// At the commit: the finished output `temp` of the staging folder `staging`, reached through its
// descriptor, gets the rights that `now`, its target as the commit looks at it, lends, where they
// are not those that it was given (`given`, which then records them): taken back to 0600 first,
// then given them as a new output is. Where nothing stands under the target's name now but
// something did when the output was made, it gets what a new file in the folder gets, as one made
// for that in the staging folder (which has the folder's default ACL, set-group-id bit and group)
// has it. Its size, inode and modification time stay as they were. The rights it has then are read
// back into `given`.
// `newFilesChanged`: what a new file in the folder gets changed since the output was made (its
// default ACL or group), so that a new file gets it again.
Error GiveAgain(const Replaced& now, int staging, const std::string& temp, const std::string& target, Given& given,
                bool newFilesChanged = false);
// The same to the file open as `fd`: the rights that `now`, what its target lends as it is read
// again, gives.
Error GiveAgainTo(int fd, Lent now, int staging, const std::string& target, Given& given);

}  // namespace kelvane::files::detail
