// What the next run to hold an output folder does with a staging folder that an ended run left,
// and with its own when it lets the folder go. Its steps: FORMAT.md ("Recovery").
#pragma once

#include "HeldFolder.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// Whether the staging folder held has something under the journal's name; the look's own error
// when it cannot tell.
Result<bool> LookForJournal(const HeldFolder& held);
// The same where a journal is never passed over: one whose name cannot be looked at is taken for
// one, whose reading or undo then says what fails.
bool HasJournal(const HeldFolder& held);

// Deals with what the staging folder held holds: undoes its journal's commit (or refuses the
// journal and moves the folder aside), then removes the folder. `left`: it was left by an ended
// run (and is logged as such), not the run's own.
Error Recover(HeldFolder& held, bool left);

// Takes the staging folder that an ended run left in the folder held, if there is one, and
// deals with what it holds (Recover); true when a run that lives still uses it.
Result<bool> HoldLeftStaging(HeldFolder& held);

}  // namespace kelvane::files::detail
