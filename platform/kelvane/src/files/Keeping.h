// Keeping what a staging folder holds for the user: the folder's files moved into a folder of
// their own beside it, as FORMAT.md says ("Recovery"), and the staging folder removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "HeldFolder.h"
#include "Removal.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// A backup that an undo did not put back, and that no other name keeps, a file saved under a
// target while an undo ran that could not go back under its name, or the file that the commit put
// in place of a backup that was not the file backed up: it must stay.
struct UnrestoredBackup {
    std::string target;   // the path of the target it was the file of (empty: not known)
    std::string backup;   // its name in the staging folder
    bool saved = false;   // a file saved under the target, not the earlier file
    bool placed = false;  // the commit's file, taken away for a backup that was not the file backed up
};

// Removes the staging folder held with what it holds, and lets it go.
RemovalFailure RemoveStagingFolder(HeldFolder& h);

// Moves what the staging folder holds into a new folder of `prefix`'s name, and removes the
// staging folder; `made` is told the new folder's path once it lasts, before anything moves. The
// name given; the output folder is then still to be synced.
Result<std::string> MoveStagingAside(HeldFolder& h, const char* prefix,
                                     const std::function<void(const std::string&)>& made = {});

// Keeps the backups an undo could not put back: the staging folder, with its journal, moved aside
// and each backup said as an alert. The error that says where they are, of the commit `what` ("the
// commit left unfinished in"): that it could not be undone, or where the undo went back whole and
// only took the commit's own files away, that it was undone.
Error KeepForTheUser(HeldFolder& h, const std::vector<UnrestoredBackup>& unrestored, const std::string& what);

}  // namespace kelvane::files::detail
