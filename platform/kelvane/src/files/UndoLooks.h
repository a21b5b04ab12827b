// What the undo and the lines it says share of its looks at a file: whether it is the one that the
// journal records, and a target as the undo found it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "HeldFolder.h"
#include "Identity.h"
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

}  // namespace kelvane::files::detail
