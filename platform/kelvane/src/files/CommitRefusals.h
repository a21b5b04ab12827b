// Why the commit refused a target or the rename of one: what its messages say of the file, whose
// it is, the attribute that keeps it as it is and the sticky folder it stands in, and who may
// move it away.
#pragma once

#include <sys/stat.h>

#include <string>

#include "HeldFolder.h"
#include "KeepingAttribute.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// A file was saved under the name of the target at `path` while the commit ran.
Error SavedMeanwhile(const std::string& path);

// The target `name` at `path` (as `st` shows it) could not be read for its backup (`failure`):
// where its mode keeps this user from reading it (EACCES), a file of another user's (as root's
// run under the umask 077 leaves a new one in a user's folder) or of this user's own, said with
// its owner and mode (and its ACL, where it has one that says more), that it is left as it is,
// and who may move it away (whoever may write in the folder, but in a sticky one only its
// owner, the folder's and root) or let it be read. Nothing of the commit is done yet: its first
// step reads each target.
Error Unreadable(const HeldFolder& h, Error failure, const std::string& name, const std::string& path,
                 const struct stat& st, bool removal);

// What the system's refusal (EPERM, `failure`) to rename the target `name` at `path` (a file to
// remove where `removal`) comes of, once the commit may have moved files, so that it is undone
// (`outcome`, said once the undo has run; none where it stopped, which says so itself): an
// attribute that keeps the target as it is (KeptByAnAttribute); else, where it is another user's
// file in a sticky folder that is not this user's, the folder's sticky bit, said with whose file
// it is and its mode, that it is left as it is, and whose runs may replace it; else, where its
// attributes cannot be read on a file system that keeps them, that and how to see them. One look
// at the file tells all.
Error NotPermitted(const HeldFolder& h, Error failure, const std::string& name, const std::string& path,
                   bool removal, const char* outcome);

// A target of the commit as one look finds it: its keeping attribute, and where it was seen
// (`seen`), its owner and mode.
struct LookedAt {
    KeepingAttribute kept;
    bool seen = false;
    struct stat st {};
};
// Looks at the target `name` below `dir` through one descriptor, opened for reading where it is a
// regular file (never a link, a FIFO or a device, which an open may act on): what its flags say
// and whose it is then are of one file. Where it cannot be opened (a file that this user may not
// read), its owner and mode are those of the look at its name.
LookedAt LookAtTheKept(int dir, const std::string& name);

// The failure (EPERM) of a link, rename or removal of the target at `path` that the attribute
// `kept` explains: which attribute, that the file is left as it is, what became of the commit
// (`outcome`; none where what follows says it), and the way out; none where no attribute is set.
Error KeptByAnAttribute(const Error& failure, const KeepingAttribute& kept, const std::string& path, bool removal,
                        const char* outcome);

}  // namespace kelvane::files::detail
