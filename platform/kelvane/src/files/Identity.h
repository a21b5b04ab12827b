// What tells a file from another that took its name later, or from the same file changed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ContentDigest.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// A file as a journal records it. Its inode number, size and modification time are a quick first
// look only: a freed inode number is soon given again, a user's edit can keep the size and the
// time (or fall in the same second), and FAT, exFAT and FUSE file systems make inode numbers up
// anew after a remount or a drop of the kernel's cache. What the file holds tells: its digest.
// Its time is kept as the system gives it, seconds and nanoseconds apart, so that no time of any
// file overflows. A symbolic link is known by its text, whose digest its `digest` is.
struct Identity {
    uint64_t inode = 0, size = 0;
    int64_t mtimeSec = 0;
    uint32_t mtimeNsec = 0;
    bool link = false;
    std::optional<ContentDigest> digest;
    bool IsZero() const { return inode == 0 && size == 0 && mtimeSec == 0 && mtimeNsec == 0 && !link && !digest; }
};
Identity IdentityOf(const struct stat& st);

// Whether the file system that the open folder is on keeps a file's inode number for as long as
// the file lives (ext2/3/4, XFS, Btrfs, tmpfs, F2FS, ZFS): FAT, exFAT, FUSE and network mounts,
// and any file system not known, do not.
bool InodesLast(int folder);

// The digest of what the file `name` in the folder `dir`, as `st` describes it, holds: the bytes
// of a regular file, the text of a symbolic link. A failure is said as "<action> <object>".
Result<ContentDigest> DigestOfWhatItHolds(int dir, const std::string& name, const struct stat& st, const char* action,
                                          const std::string& object);

// Whether the file that `st` describes, under `name` in the folder `dir` (at `path`, for
// messages), is the recorded one. Its kind (a regular file, or the symbolic link recorded) and its
// size first: a file of another kind or size is another, and is not read. Then, where a digest
// is recorded, that digest alone decides, read from the file (or the link's text): a copy, a move
// to another disk or a touch keeps it whatever inode number and time the file then has, and a
// user's edit changes it whatever they stay. A record without a digest (a backup of a commit of
// an earlier build, a journal of version 1) is known by inode number and modification time, and
// only where inode numbers last; a FIFO, a device or a socket, which is never opened to be read,
// is recorded so too, and is known by its kind and time, and its inode number where that lasts.
Result<bool> IsRecorded(int dir, const std::string& name, const struct stat& st, const Identity& recorded,
                        bool inodesLast, const std::string& path);
// The same of the regular file open as `fd`, which `st` describes, read through that descriptor
// from where it stands (the start, once opened): what the caller does next acts on the file
// that was read, whatever took its name meanwhile.
Result<bool> IsRecordedOpen(int fd, const struct stat& st, const Identity& recorded, bool inodesLast,
                            const std::string& path);

// Two names that lead to one file now (a target and its hard-link backup), or two looks at a name
// that found the file unchanged between them: the same inode, size and modification time. A save
// that renames a new file over the name, or writes into the file, is another; a write that keeps
// the size and sets the time back is not told.
bool SameFileNow(const struct stat& a, const struct stat& b);
// The same size and modification time: all that tells a file unchanged where inode numbers do
// not last.
bool SameSizeAndTime(const struct stat& a, const struct stat& b);
// The same change time, to the step that the file system keeps. Every change of the file sets
// its change time to the present (a write, a chmod or chgrp, an attribute, a hard link made or
// removed, a rename, and the touch that sets the modification time back), and no user can set it:
// where inode numbers last, a file saved under the inode number that another freed, with its size
// and time copied, is told from it, and so is a write in place that keeps its size and sets its
// time back. The layer's own link or rename of the file changes it too: what the file was before
// such a change is to be compared with a look taken before it. Elsewhere it tells nothing: exFAT
// and FAT through FUSE show the modification time as the change time.
bool SameChangeTime(const struct stat& a, const struct stat& b);
// A change of a file between two looks at it, of the kinds that a refusal names. What the layer
// does of a change goes by its kind; its words are given only where it is said.
enum class FileChange {
    AnotherFile,       // "another file has its name"
    Bytes,             // "its bytes"
    ModificationTime,  // "its modification time"
    Mode,              // "its mode"
    Owner,             // "its owner"
    Group,             // "its group"
    Acl,               // "its ACL"
    Links,             // "its links"
    LinkLeadsNowhere,  // "its link leads nowhere now"
};
// The changes found of a file, in the order that they are said.
struct FileChanges {
    std::vector<FileChange> kinds;

    bool None() const { return kinds.empty(); }
    bool Has(FileChange kind) const;
    // Each change as a refusal names it, in their order.
    std::vector<std::string> Words() const;
};
// What a look at a name, `now`, finds changed of the file that an earlier look, `then`, found:
// another file has its name (its inode, where inode numbers last), its bytes (its size) or else
// its modification time, and where inode numbers last its mode, its owner and its group. None
// where nothing else differs but its change time and its links (a chmod and its undo, a chown to
// the same owner, touch -a, an attribute set, a hard link made and removed or kept): then what the
// file holds tells whether it changed.
FileChanges ChangesOf(const struct stat& now, const struct stat& then, bool inodesLast);

// The access ACL of the open file (system.posix_acl_access) as its bytes: none where it has none
// or its file system keeps no attributes. A failure is said as "<action> <object>".
Result<std::optional<std::string>> AccessAclOf(int fd, const char* action, const std::string& object);

// The same inode, for what one run holds open and finds again while it runs.
bool SameInode(const struct stat& a, const struct stat& b);
// Whether the open file is the one that `name` in `dir` now names (false: the name leads to
// another file, or to none); an error, with its errno, when that cannot be looked at.
Result<bool> StillNamed(int fd, int dir, const char* name);
// Why no look at the open file `fd` and at the name `name` below `dir` tells whether the one is
// the other, where the file system makes a new inode number up at each look (a FUSE daemon that
// makes them up): two looks at the file, or at the name, one right after the other, show two
// numbers, which the reason says of the file as `what` names it. None where the looks show one
// number each.
std::optional<std::string> NewNumberAtEachLook(int fd, int dir, const char* name, const std::string& what);

}  // namespace kelvane::files::detail
