// A file written alone, with no output folder held: under a temporary name made exclusively
// beside the target, given the rights of the file it replaces as an output of a folder is, and
// renamed over it. What the tests write their fixtures and earlier files with; the programs
// write every output through an output folder.
#pragma once

#include <string>
#include <string_view>

#include "kelvane/files/Error.h"

namespace fetest {

kelvane::files::Error WriteFileAtomically(const std::string& target, std::string_view bytes);

}  // namespace fetest
