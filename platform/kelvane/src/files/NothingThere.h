// Why a name opens nothing, as the refusal to open it says: what its path shows, and the name in
// its folder that is it written otherwise.
#pragma once

#include <string>

#include "kelvane/files/LookAlikeTeller.h"

namespace kelvane::files::detail {

// Why the file `name` below `dir` (at `path`) does not open when nothing has the name, where
// the path shows it: a URL of a file, a path written as on Windows, a name whose trailing dots
// and spaces Windows would drop (looked up below `dir`), a file whose name has dots or spaces
// after the one asked for or is the one asked for in another normal form or letter case or in
// characters that look like its own, a relative path and the folder it is taken from. Empty for
// an absolute path of this system's form. `lookAlikes` (where given) tells names that look alike.
std::string WhyNothingIsThere(int dir, const std::string& name, const std::string& path,
                              const LookAlikeTeller* lookAlikes);

// Where `path` is a URL of a file ("file:///home/me/job.xml"), that it is no path, and whether the
// path it names is there, looked up below `dir` (never opened); empty for any other name.
std::string UrlNoPath(int dir, const std::string& path);

}  // namespace kelvane::files::detail
