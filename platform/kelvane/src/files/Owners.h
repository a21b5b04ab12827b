// What the owner that a look at a file shows tells, on the file system the file is on.
#pragma once

#include <sys/stat.h>

namespace kelvane::files::detail {

// Whether the file system that the open file or folder `fd` is on keeps no owners, and shows
// every file as the user it was mounted for (uid=, as a desktop mounts a stick for its user):
// FAT and exFAT, through the kernel or FUSE (exfat-fuse from a block device, fusefat). A FUSE
// mount of another kind (sshfs, a network's) shows owners that it keeps, as does any file system
// whose kind cannot be learnt.
bool KeepsNoOwners(int fd);

// Whether `st`, a look at a file on the file system of the open `fd`, shows nothing against the
// file's being this user's own: it shows this user, or its file system keeps no owners, so that
// the owner shown says nothing of who made it.
bool OwnedByThisUser(int fd, const struct stat& st);

}  // namespace kelvane::files::detail
