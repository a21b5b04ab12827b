// What the parts of the file layer share: writing all of a buffer, folders opened without
// following links, synced and removed through their descriptors.
#pragma once

#include <string>
#include <string_view>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// `name` in `folder`, with one slash between them.
std::string JoinPath(const std::string& folder, const std::string& name);

// Writes all the bytes; false with errno set when they do not all go (ENOSPC for none at all).
bool WriteAll(int fd, std::string_view bytes);

// A new name of the prefix's that nothing in the folder `dir` (at `path`) has yet, for a file
// to be renamed to.
Result<std::string> FreeName(int dir, std::string_view prefix, const std::string& path);

// Opens the folder `name` below `dir`, refusing a link in its place (ELOOP or ENOTDIR); errno
// set when it cannot.
Fd OpenFolderAt(int dir, const char* name);
// Opens the folder at `path`, following links on the way (the user's paths may have them).
Fd OpenFolder(const std::string& path);
// Opens the folder `name` below `dir` (at `path`) when it is a real folder of the user's own;
// the error's code is ENOENT when nothing has the name.
Result<Fd> OpenOwnFolderAt(int dir, const char* name, const std::string& path);

// Flushes the entries of an open folder (names made, renamed or removed) to the disk.
Error SyncFolder(const Fd& folder, const std::string& path);

// Removes everything in the open folder at `path`, never following a link; its marker last, so
// that until it is empty it is never without one.
Error RemoveContents(const Fd& folder, const std::string& path);
// Removes the folder `name` below `dir` (at `path`) and everything in it, never following a link;
// nothing of the name is no error.
Error RemoveTreeAt(int dir, const std::string& name, const std::string& path);

}  // namespace kelvane::files::detail
