// What stands under the name of a file that a new one replaces, the rights that it lends the new
// one, and what an output was given of them: the records that the pieces which give a new file its
// rights share (its ACL's entries, its group, its folder's default ACL, the mend after the rename,
// the giving itself), and the looks that read them. It stands below all of them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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
    uid_t owner = 0;    // that the new file gets: the user's own, or as root the file's owner
    uid_t ownedBy = 0;  // the file's own owner, whom the new file lets in where it is another's
    gid_t group = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::pair<std::string, int>> unread;
    int unlisted = 0;
    std::string replaced;
    bool operator==(const Lent&) const = default;
};
// Reads the attributes of the file that `old` holds open; `target` names the file to be written.
Lent ReadLent(const Replaced& old, const std::string& target);

// The rights of the commit's own file open as `fd`, in the form of what a file lends; where its
// ACL cannot be read, it counts as giving its group and the others nothing.
Result<Lent> RightsOfOwn(int fd, const std::string& target);
// Whether all of a file's attributes were read.
bool AllRead(const Lent& lent);

// What an output was given of what its target lent, and the lines for its folder's log that say
// what it replaced and could not keep of it.
struct Given {
    Lent from;
    std::vector<std::string> said;
    Lent has;  // the rights it has as the commit gave them, read of it
};

// The line for the log that says that the link or the special file `target` is replaced by a
// file, what it was (where a link led) and what rights the file gets; empty when neither stands
// there.
std::string ReplacedLine(const Replaced& old, const std::string& target);

}  // namespace kelvane::files::detail
