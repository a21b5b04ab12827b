// What tells a file from another that took its name later.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// A freed inode number is soon given again, so the file's size and modification time go with
// it. The device is kept for the record only: the same file system can come back under another
// device number after a reboot or a remount, and every file compared lies in one output folder.
struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool IsZero() const { return device == 0 && inode == 0 && size == 0 && mtimeNs == 0; }
};
Identity IdentityOf(const struct stat& st);
// The same file, whatever device number its file system has now.
bool SameFile(const Identity& a, const Identity& b);
// The identity of `name` in `dir` (links not followed), or why it cannot be had, said as
// "<action> <object>" (its code ENOENT: nothing has the name).
Result<Identity> IdentityAt(int dir, const std::string& name, const char* action, const std::string& object);

// The same inode, for what one run holds open and finds again while it runs.
bool SameInode(const struct stat& a, const struct stat& b);
// Whether the open file is the one that `name` in `dir` now names (false: the name leads to
// another file, or to none); an error, with its errno, when that cannot be looked at.
Result<bool> StillNamed(int fd, int dir, const char* name);

}  // namespace kelvane::files::detail
