// What the owner that a look at a file shows tells, on the file system the file is on.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace kelvane::files::detail {

// Whether a file system keeps the owners of its files, as far as a run can tell.
enum class Owners {
    Kept,
    // It shows every file as the user it was mounted for (uid=, as a desktop mounts a stick for
    // its user), root's too, whoever made it.
    NotKept,
    // Not learnt: the run could make nothing there (a folder that this user may not write in)
    // and had not learnt it before.
    Unknown,
};

// Whether the file system that the open file or folder `fd` is on keeps owners, by what it does.
// The kernel's FAT and exFAT keep none, having nowhere to keep one, and its other file systems
// keep them. A FUSE mount keeps what its daemon keeps, which its type does not tell (fuseblk is
// exfat-fuse, which keeps none, and ntfs-3g, which keeps them with `permissions` or a user
// mapping and else none): where `fd` is a folder that this user may write in, a probe learns it,
// a folder made there under a name of the layer's own, given a mode and, where it shows another
// user, by root the owner root, and removed again (one that a killed run left goes first); the
// file system keeps owners where either sticks, or where the probe shows another owner than the
// folder (a view that takes no chmod but keeps owners, as bindfs with --chmod-ignore). What is
// learnt holds for the device until the next hold of a folder (ForgetOwners), so that a FUSE
// daemon whose answer changes cannot make a run take a folder for its own at one step and for
// another's at the next. Kept where the file system's kind cannot be learnt.
Owners OwnersOf(int fd);
inline bool KeepsNoOwners(int fd) { return OwnersOf(fd) == Owners::NotKept; }
// The same, where `file` is a look at a file of the folder `dir`: kept where it shows another owner
// than the folder, since a file system that keeps none shows every file as the one user that the
// mount gives; learnt so for the device.
Owners OwnersOf(int dir, const struct stat& file);

// The type of the mount that the open file or folder is on, for the words of a message: that of
// the first line of the mount table of its device. None where none is listed, or the table cannot
// be read.
std::optional<std::string> MountTypeOf(int fd);

// Forgets what was learnt of every file system: a hold learns anew, as the disk under a device
// may be another by then (a stick plugged out and another in). What was learnt of a file system
// put in the system's place (UseFileSystem) holds only while it is in use.
void ForgetOwners();

// Whether `st`, a look at a file on the file system of the open `fd`, shows nothing against the
// file's being this user's own: it shows this user, or its file system keeps no owners (as `st`
// and `fd` show it: OwnersOf), so that the owner shown says nothing of who made it. The probe,
// where one is needed, is made in `fd`.
bool OwnedByThisUser(int fd, const struct stat& st);

}  // namespace kelvane::files::detail
