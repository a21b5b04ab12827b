// Whether a file that the run read is still the file read, as the commit asks before it replaces
// or removes it, and what changed where it is not.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "ContentDigest.h"
#include "HeldFolder.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// The look that the commit took of the file that a look `now` shows right before it backed that
// file up by a hard link (another name of it); none where it did not.
using LookBeforeLink = std::function<const struct stat*(const struct stat& now)>;

// A file that the run read is replaced or removed only while it is still the file read (`st`
// the look at its name `name` in the held folder, at `target`, a link not followed): a save made
// since is the user's, which the run never saw. Where inode numbers do not last, the file read is
// known by its size and time. Where they last, by its inode, size, modification time, mode, owner
// and group, and its change time, which every change of the file sets; where that alone differs
// (a chmod and its undo, touch -a, an attribute of another program's, a hard link made and
// removed), the file is read again: it is still the file read where it holds the bytes read, with
// the ACL it had. A hard link that the commit made (`linkedBefore`) set its change time: the look
// before the link tells. The digest so read, of a target that is no link, goes into `held`. The
// refusal says what changed.
Error ChangedSinceRead(const HeldFolder& h, const std::string& name, const std::string& target, const struct stat& st,
                       const LookBeforeLink& linkedBefore, std::optional<ContentDigest>& held);

}  // namespace kelvane::files::detail
