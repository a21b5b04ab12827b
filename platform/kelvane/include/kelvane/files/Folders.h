// Folders that the programs make: the user's private folders and the folders of a path.
#pragma once

#include <string>
#include <vector>

#include "kelvane/files/Error.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files {

// Makes the folders of `path` that are missing, each open to the user whatever the umask; those
// that exist are used where they stand (only the deepest of them is opened, to make below it). One
// that cannot be made since this user may not write in the folder above it is said so, with whose
// folder that is, its mode and the ways out, as an output folder is.
Error MakeFolders(const std::string& path);

// Makes the folders of `sub` (separated by "/") below `root` with mode 0700 where they are
// missing, and checks each of them: it must be a real folder (not a link) of the user's own; it
// is given mode 0700 whatever it had. `root` itself is made when missing (MakeFolders) but not
// checked. Where a folder on the way to `root` lets this user not pass through it, that folder is
// said, whose it is and its mode, with the way out `elsewhere` (a folder to use in its place) where
// it is given.
Error MakePrivateFolder(const std::string& root, const std::string& sub, const std::string& elsewhere = "");

// A folder of the user's for the front ends' files of one kind: $<xdgVariable>/pivralink/<leaf>,
// else $HOME/<homeFallback>/pivralink/<leaf>, else <temporary folder>/pivralink-<uid>/<leaf>.
struct UserFolder {
    std::string root, sub;
    // What sets another folder in its place, as said where it cannot be reached.
    std::string elsewhere;
    std::string Path() const { return JoinPath(root, sub); }
    Error Make() const { return MakePrivateFolder(root, sub, elsewhere); }
};
UserFolder UserFolderFor(const char* xdgVariable, const char* homeFallback, const char* leaf);

// The regular files in a folder (links followed), by path, and the names whose look fails for
// another reason than that they are gone.
Result<std::vector<std::string>> RegularFilesIn(const std::string& folder);

}  // namespace kelvane::files
