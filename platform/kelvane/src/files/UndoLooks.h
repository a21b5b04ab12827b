// The undo's looks at the files, which change nothing: whether a file is the one that the journal
// records, a target and what stands under its temporary's name as the undo finds them, whether a
// backup is the file backed up, and whether it stays once the undo is over. What the undo says of
// each entry (UndoSaid) takes them too.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "HeldFolder.h"
#include "Identity.h"
#include "Journal.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// Whether the file that `st` describes, `name` in the folder `dir`, is the one `id` records; no
// when it cannot be looked at.
inline bool IsKnownAs(const HeldFolder& h, int dir, const std::string& name, const struct stat& st,
                      const Identity& id) {
    Result<bool> found = IsRecorded(dir, name, st, id, h.inodesLast, name);
    if (!found.HasValue()) found.Failure().Drop();  // a file that cannot be looked at is not the one recorded
    return found.HasValue() && found.Value();
}

// A target as the undo looks at it: what has its name, and where that is the file put in place,
// that file open as it was read, so that what the undo does next is done to that file alone.
struct Looked {
    bool present = false;  // something has the name
    bool placed = false;   // it is the file put in place
    struct stat st {};
    Fd file;  // that file, where it is
};

// Looks at the entry's target, reading it whole where it may be the file put in place: an error
// when that cannot be looked at or read, since it cannot be told from a user's file.
Result<Looked> LookAtTarget(const HeldFolder& h, const JournalEntry& e);

// Whether the entry's backup is the file that was backed up (`st` gets its status), having read
// all of it: an error, with its errno (ENOENT: it is gone), when it cannot be looked at or read.
Result<bool> BackupIsBackedUp(const HeldFolder& h, const JournalEntry& e, struct stat& st);

// What stands under an entry's temporary's name in the staging folder, which the commit renamed
// into place and where the undo moves a file aside: nothing; the commit's own, the file put in
// place (a commit killed before it renamed it, an undo cut short before it removed it) or another
// name of the backup (a commit cut short between swapping the names and removing what came out,
// the backup perhaps back under the target's name since);
// or another file, which a user saved under the target and an undo or a commit cut short swapped
// or moved out of its name and had not put back.
enum class Aside { None, Ours, Saved };

// What the first look of an undo found of an entry, before anything changed.
struct FirstLook {
    Aside aside = Aside::None;
    bool placed = false;    // its target is the file it put in place
    bool free = false;      // nothing has its target's name
    bool needed = false;    // its backup goes back: the target is free, or is to be taken away
    bool backedUp = false;  // its backup is the file that was backed up
    struct stat backup {};  // as the backup was then
};

// The first look at every target, each read whole where it may be the file put in place: an error
// when one cannot be told from a user's file, and then the undo changes nothing.
Error LookAtTargets(const HeldFolder& h, const std::vector<JournalEntry>& entries, std::vector<FirstLook>& first);

// Whether the entry's backup stays in the staging folder: it is no other name of the file now
// under its target, nor the file that the commit put in place, which an undo that swapped the two
// names and was cut short before it removed that file leaves under the backup's name (the target
// then being the file backed up). Removing it would lose a file. A backup that cannot be looked
// at, or read where that tells, stays.
bool BackupStays(const HeldFolder& h, const JournalEntry& e);

}  // namespace kelvane::files::detail
