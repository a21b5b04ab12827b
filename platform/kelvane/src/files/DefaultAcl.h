// What a new file of an output folder gets of it, which the folder's staging folder takes so that
// its outputs get it too: the folder's default ACL, and the group that its set-group-id bit hands
// down.
#pragma once

#include <string>

#include "FolderGroup.h"
#include "Lent.h"

namespace kelvane::files::detail {

// What a new file in the folder `staging` gets, as one made there for that with 0666 has it (the
// umask's part, or the folder's default ACL, and the group the folder gives), removed again.
Result<Lent> WhatANewFileGets(int staging, const std::string& target);
// Gives the staging folder `staging` the default ACL that the output folder `folder` (at `path`)
// has now, where it has another (the user changed the folder's since the staging folder was made),
// so that a file made there gets what a new file of the folder gets: true when it changed.
Result<bool> TakeTheFoldersDefaultAcl(int folder, int staging, const std::string& path);
// The same of all that a new file of the folder gets of it: its default ACL, and the group that its
// set-group-id bit hands down (the bit too), which the staging folder took when it was made; what
// the staging folder hands down then, and whether it changed.
Result<HandedDown> TakeWhatTheFolderGivesNewFiles(int folder, int staging, const std::string& path,
                                                  const std::string& stagingPath);

}  // namespace kelvane::files::detail
