// What an undo says of each entry's outcome: a file put back, taken away or left alone, and a
// backup that could not go back.
#pragma once

#include <string>
#include <vector>

#include "HeldFolder.h"
#include "Journal.h"
#include "UndoLooks.h"

namespace kelvane::files::detail {

// That `target` is left alone, being no longer the file that the unfinished commit put there.
void SayChanged(const HeldFolder& h, const std::string& target);
// Says that a target that is not the file put in place is left alone, unless it is as it was, or
// the file of an older entry of the same target, which that entry undoes.
void SayLeftAlone(const HeldFolder& h, const std::vector<JournalEntry>& entries, size_t i, const Looked& now,
                  bool wasPlaced);
// What is said of a backup put back: `asItIs`, it is not the file that was backed up.
std::string PutBackLine(const std::string& target, bool asItIs);
// That a file saved under `target` while an unfinished commit was undone is back under its name.
void SayPutBackSaved(const HeldFolder& h, const std::string& target);
// That a file saved under `target` while the undo ran could not be swapped back (`err`) and is
// kept for the user.
void SaySavedStuck(const HeldFolder& h, const std::string& target, int err);
// That the file which the unfinished commit made under `target`, where there was none, is removed.
void SayRemoved(const HeldFolder& h, const std::string& target);
// That the backup of `target` cannot be read (`err`), and where the target holds the file put in
// place (`placed`), that this stays.
std::string BackupUnreadLine(const std::string& target, int err, bool placed);
// That the backup of `target` is not there to go back (`err`: ENOENT, it is gone), and where the
// target holds the file put in place (`placed`), that this stays.
void SayBackupNotThere(const HeldFolder& h, const std::string& target, int err, bool placed);
// That the undo changed nothing in the folder, and `why`.
void SayUndidNothing(const HeldFolder& h, const std::string& why);

}  // namespace kelvane::files::detail
