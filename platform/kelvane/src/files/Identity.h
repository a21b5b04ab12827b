// What tells a file from another that took its name later.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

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
// The identity of `name` in `dir` (links not followed); false with errno set when it cannot be
// had (ENOENT: nothing has the name).
bool IdentityAt(int dir, const std::string& name, Identity& identity);

// The same inode, for what one run holds open and finds again while it runs.
bool SameInode(const struct stat& a, const struct stat& b);
// Whether the open file is the one that `name` in `dir` now names; when not, errno says why
// (0: the name leads to another file).
bool StillNamed(int fd, int dir, const char* name);

}  // namespace kelvane::files::detail
