#pragma once

// Why this user may not write in a folder, or read an input, said with whose folder or file it is,
// its mode, the ACL entry that keeps them out and the ways out, each checked (WaysOut.h). Above
// FolderOps: the wording reads the folder's ACL.

#include <string>

#include "FolderOps.h"

namespace kelvane::files::detail {

// How a run does without a folder that it may not write in, said after its owner's ways out:
// where the folder is the one that its inputs lead to (an output folder, a link file's), a run on
// copies of them in a folder of this user's own; where the environment gives it (a state folder,
// which a run on copies finds the same), `elsewhere`, what sets another folder in its place
// ("XDG_STATE_HOME set to a folder of this user's own"), and nothing where that is not given.
std::string OnCopies();
std::string ByTheEnvironment(const std::string& elsewhere);

// The same of a folder to write in that the inputs lead to: one that this user cannot open (that
// lets them pass through it but not look into it) and may not write in is said so, as NotLetWrite
// says it.
Result<Fd> OpenFolderToWriteIn(const std::string& path, const char* action);
// Whether this user may not write in the folder open as `dir`, as its mode and ACL say (false
// where that cannot be told).
bool NotLetWriteIn(int dir);
// The failure `why` (EACCES) of a file or folder made or opened in the folder open as `dir` (at
// `path`), where it comes of this user's not being let write in that folder (NotLetWriteIn): `why`
// said with that, whose folder it is, its mode and the ways out, each checked against its rights as
// they stand (WaysOut.h), then `instead`, the way that does without it. Else `why` as it is.
Error NotLetWrite(int dir, const std::string& path, Error why, const std::string& instead = OnCopies());

// The failure `why` (EACCES) of the folder `path` that this user could not open, where a folder on
// its way lets this user not pass through it: `why` said with that folder, whose it is, its mode
// and the way out: `elsewhere` (a folder of this user's to use in its place) where it is given,
// else its owner's letting this user through, checked. Else `why` as it is.
Error NotLetPass(const std::string& path, Error why, const std::string& elsewhere);

// The failure `why` (EACCES) of the file `name` below `dir` (at `path`) that this user could not
// open to read: where a folder on its way lets this user not pass through it, `why` said with the
// first such, as NotLetPass says it; where the file itself (a regular one, not a link) lets this
// user not read it, with whose it is, its mode, the ACL entry that keeps them out and the ways by
// which its owner lets this user read it, each checked, or a copy of it of this user's. Else
// `why` as it is.
Error NotLetRead(int dir, const std::string& name, const std::string& path, Error why);

}  // namespace kelvane::files::detail
