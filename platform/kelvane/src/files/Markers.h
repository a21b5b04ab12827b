// The marker of a folder in use (a staging folder, a working folder): its process holds it locked
// while the folder lives, so that a later run knows a folder whose process is gone.
#pragma once

#include <string>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

struct NewMarker {
    // Locked by it; none where the file system locks nothing, and a folder without one is never
    // taken for abandoned while it holds anything.
    Fd fd;
    // A run that removes abandoned folders took the folder meanwhile.
    bool raced = false;
};
// Makes the marker in the open folder at `path` and locks it, then checks that it is still there:
// a run that removes abandoned folders may take it between its making and its lock.
Result<NewMarker> MakeLockedMarker(const Fd& folder, const std::string& path);

enum class MarkerFound {
    Missing,    // the folder has none
    Live,       // a process holds it locked
    Abandoned,  // a regular file of the user's that nobody held: `marker` now holds it locked
    Foreign,    // something else stands under its name
};
// Looks at the marker of the open folder at `path`. A marker whose lock cannot be tried is an
// error: it is never taken for abandoned.
Result<MarkerFound> ProbeMarker(const Fd& folder, const std::string& path, Fd& marker);

}  // namespace kelvane::files::detail
