// The reading of kelvane/files/Reading.h of a file below an open folder, for the parts of the
// layer that hold the folder.
#pragma once

#include <string>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// Opens the file `name` below `dir` (at `path`; AT_FDCWD and the path itself for a path) for
// reading only when it is a regular file (links followed): a FIFO, device or folder is refused at
// once, saying which it is, and a name that nothing has with what its path shows.
Result<Fd> OpenRegularFileAt(int dir, const std::string& name, const std::string& path);

}  // namespace kelvane::files::detail
