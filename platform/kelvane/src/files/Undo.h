// The undo of a commit that failed or that a killed run left unfinished, and what a failed commit
// does with its undo. Its steps: FORMAT.md ("Recovery").
#pragma once

#include <functional>
#include <vector>

#include "HeldFolder.h"
#include "Journal.h"
#include "Keeping.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// Undoes the entries' changes, newest first, so that a target named twice ends as it was before
// the first, acting only on what it has just looked at: every target and every backup it needs
// are read before anything changes (a target that cannot be read is an error; a backup that
// cannot be read undoes nothing and leaves every backup to `unrestored`), and each target is
// looked at again right before it changes, what is then done to it done to the file read (the
// names swapped, or the file moved aside first, and checked against it). A target that is still
// the file put in place is replaced by its backup, read whole (again where it changed since the
// first look: one that is not the file backed up goes back as it is, so that the group goes back
// whole, and the file put in place is then kept in `unrestored`), or removed when there was none;
// a target whose name is still free gets its backup back; anything else stays and is said.
// `unrestored` gets the backups that stay in the staging folder and are no other name of their
// target's file, and files saved meanwhile that could not go back under their names. An error
// when the undo could not go on.
Error Undo(HeldFolder& held, const std::vector<JournalEntry>& entries, std::vector<UnrestoredBackup>& unrestored);

// Adds to `unrestored` each backup's name in the staging folder that none of `entries`, the whole
// journal's, holds: what an undo of an earlier build moved aside, a file saved under a target
// among them. Such a file is kept, never cleared with the staging folder.
Error KeepUnnamedBackups(const HeldFolder& held, const std::vector<JournalEntry>& entries,
                         std::vector<UnrestoredBackup>& unrestored);

// After an undo that left nothing to keep: the journal removed and the staging folder synced.
Error RemoveJournalAfterUndo(HeldFolder& held);

// What a failure says once the undo of its commit has run, of what became of the commit
// (`outcome`): "the commit is undone", or none where the undo stopped, which is said after it.
using SaidAfterTheUndo = std::function<Error(const char* outcome)>;
inline constexpr const char* kUndone = "the commit is undone";

// A failed commit's undo of the entries whose targets it moved (`moved`, of all that it made,
// `entries`), then its journal removed and its backups with it. Backups that could not be put
// back are kept for the user (as in Recover); when not even the undo went through, everything
// stays for the next run's. Gives back `failure`, or where `said` is given, what it says once the
// undo has run.
Error UndoFailedCommit(HeldFolder& held, const std::vector<JournalEntry>& moved,
                       const std::vector<JournalEntry>& entries, Error failure, const SaidAfterTheUndo& said = {});

// Removes the backups that the entries name, once the commit is done or undone.
void DropBackups(const HeldFolder& held, const std::vector<JournalEntry>& entries);

}  // namespace kelvane::files::detail
