// What a run that holds an output folder keeps, and the steps that the hold, the commit and the
// recovery share. The steps' order and sync points: FORMAT.md ("A commit and its sync points",
// "Recovery").
#pragma once

#include <string>
#include <vector>

#include "Journal.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/OutputFolder.h"

namespace kelvane::files::detail {

struct HeldFolder {
    std::string folder, staging;  // paths, for messages
    Fd dir, lock;                 // the output folder and its lock
    Fd stagingDir, marker;        // the staging folder and its marker, while the run has one
    LogLine log, alert;
    bool movedSaid = false;  // that the staging folder is no longer under its name, in an error

    void Say(const std::string& line) const;
    // Said in the log and as an alert: what the user must learn of.
    void Alert(const std::string& line) const;
    // Whether the folder at `path` (links followed; empty: the current one) is the one held.
    bool IsHeldFolder(const std::string& path) const;
    // An error unless the staging folder's name still leads to the staging folder held.
    Error StagingStillHeld() const;
};

HeldFolder* HeldOf(const OutputFolder& folder);

// A backup that an undo did not put back, and that no other name keeps: it must stay.
struct UnrestoredBackup {
    std::string target;  // the path of the target it was the file of
    std::string backup;  // its name in the staging folder
};

// Undoes the entries' changes, newest first, so that a target named twice ends as it was before
// the first: a target that is still the file put in place is replaced by its backup, or removed
// when there was none; a missing target gets its backup back; anything else stays and is said.
// `unrestored` gets the backups that stay in the staging folder and are no other name of their
// target's file. An error when the undo could not go on.
Error Undo(HeldFolder& held, const std::vector<JournalEntry>& entries, std::vector<UnrestoredBackup>& unrestored);

// After an undo that left nothing to keep: the journal removed and the staging folder synced.
Error RemoveJournalAfterUndo(HeldFolder& held);

// Moves the staging folder aside under a new name of `prefix`, and closes it: what is in it is
// kept for the user. The name given.
Result<std::string> MoveStagingAside(HeldFolder& held, const char* prefix);
// Keeps the backups an undo could not put back: the staging folder, with its journal, moved aside
// and each backup said as an alert. The error that says where they are.
Error KeepForTheUser(HeldFolder& held, const std::vector<UnrestoredBackup>& unrestored, const std::string& what);

// Deals with what a staging folder held holds: undoes its journal's commit (or refuses the
// journal and moves the folder aside), then removes the folder. `left`: it was left by an ended
// run (and is logged as such), not the run's own.
Error Recover(HeldFolder& held, bool left);

}  // namespace kelvane::files::detail
