// A new file given the permissions of the file it replaces.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// What stands under the name of a file that a new one is to replace, as far as the new file's
// rights go.
struct Replaced {
    enum class Kind {
        // Nothing, or a folder (which no commit replaces): the new file gets what any new file in
        // its folder gets.
        None,
        // A regular file, or the one that a link under the name leads to: the new file gets its
        // rights.
        File,
        // A FIFO, a device or a socket, or a link that leads to no regular file: the new file is
        // the user's alone (0600).
        Private,
    };
    Kind kind = Kind::None;
    struct stat st {};       // of the file (File)
    Fd file;                 // the file, open for reading its attributes; none when it could not be
    int openError = 0;       // opened, and then why
    bool link = false;       // a symbolic link stands under the name
    std::string leadsTo;     // its text in quotes, or why it cannot be had
    std::string whyPrivate;  // why the link lends no rights (Private): "what it leads to ..."
    std::string special;     // the kind of the special file under the name ("FIFO"), never opened
};

// Looks at what stands at `name` in the folder `dir`, a link followed to the file it leads to;
// only a regular file is opened. Only ENOENT says that nothing does: any other failure of the
// look is an error that names `target`, the file to be written.
Result<Replaced> LookAtReplaced(int dir, const std::string& name, const std::string& target);

// What a file that a new one replaces lends it, read of what the look at it found (Replaced):
// what stood there, its mode and group, its attributes that go with its content and rights (the
// ACL among them) as they were listed, those that could not be read and why, why they could not
// be listed (or the file not opened), and the line for the log that says what it was (where a
// link or a special file). Two that are equal give a new file the same.
struct Lent {
    Replaced::Kind kind = Replaced::Kind::None;
    mode_t mode = 0;
    uid_t owner = 0;  // that the new file gets: the user's own, or as root the file's owner
    gid_t group = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::pair<std::string, int>> unread;
    int unlisted = 0;
    std::string replaced;
    bool operator==(const Lent&) const = default;
};
// Reads the attributes of the file that `old` holds open; `target` names the file to be written.
Lent ReadLent(const Replaced& old, const std::string& target);

// Gives the new file open as `fd`, made with 0600, the rights that replace those that `lent` lends
// (File or Private), in the order group, ACL, mode, so that nobody but the user can open it until
// it has them and the group never has more than them in between. Of a file: its mode without the
// set-user-id and set-group-id bits; its group where the user may give it that group (otherwise the
// group gets no access, and the others no more than the group had, since the group's members are
// now among them); its ACL, or none when it had none (an ACL that the new file got from its
// folder's default ACL goes); its extended attributes (user.*, and security.* where the system
// allows it). Where the ACL cannot be given, or could not be read, the mode gives each class no
// more than the least that any entry of the ACL gave a member of it. Of a link that leads to no
// regular file, or of a special file: 0600 and no ACL. What could not be kept, in one line for the
// log (empty: everything was); an error when the group could not be looked at or the mode not
// given. `target` names the file. `before`, where the file was given the rights of the file it
// replaces as that was earlier: the attributes that it lent then and no longer does are taken off.
Result<std::string> GiveLent(const Lent& lent, int fd, const std::string& target, const Lent* before = nullptr);
// The same of what `old` lends.
Result<std::string> GivePermissionsOf(const Replaced& old, int fd, const std::string& target);

// What an output was given of what its target lent, and the lines for its folder's log that say
// what it replaced and could not keep of it.
struct Given {
    Lent from;
    std::vector<std::string> said;
    Lent has;  // the rights it has as the commit gave them, read of it
};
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
// The rights of the commit's own file open as `fd`, in the form of what a file lends; where its
// ACL cannot be read, it counts as giving its group and the others nothing.
Result<Lent> RightsOfOwn(int fd, const std::string& target);
// Whether all of a file's attributes were read.
bool AllRead(const Lent& lent);

// The line for the log that says that the link or the special file `target` is replaced by a
// file, what it was (where a link led) and what rights the file gets; empty when neither stands
// there.
std::string ReplacedLine(const Replaced& old, const std::string& target);

}  // namespace kelvane::files::detail
