// What each target of a commit whose undo stopped holds now, for the user to find the files by:
// the listing of a group left half done.
#pragma once

#include <string>
#include <vector>

#include "HeldFolder.h"
#include "Journal.h"

namespace kelvane::files::detail {

// What each target of a commit whose undo stopped holds now, for the user to find the files by,
// and what becomes of them.
std::string WhereEachStands(const HeldFolder& h, const std::vector<JournalEntry>& entries);

}  // namespace kelvane::files::detail
