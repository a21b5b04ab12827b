// What the parts of the file layer share: writing all of a buffer, folders opened without
// following links and synced through their descriptors (removed: Removal.h). A helper that can
// fail says its failure as the "<action> <object>" it is given, with the system's error number.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// Whether the error of a look at a name says that nothing has it: no such file, a folder of its
// path that is no folder, or a name longer than any file's. Any other (EIO, EACCES, ENOMEM) is a
// failure of the look, which says nothing of the file.
inline bool NothingHasTheName(int err) { return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG; }

// Writes all the bytes (ENOSPC when none at all go).
Error WriteAll(int fd, std::string_view bytes, const char* action, const std::string& object);
// Reads the open file from where it stands to its end, each piece read handed to `take`.
Error ReadThrough(int fd, const std::function<void(std::string_view)>& take, const char* action,
                  const std::string& object);
// Why a file that showed `seen` bytes as its read began, and was read no further, holds more: it
// grew while it was read, or (shown as empty) its file system shows no size of it, as /proc does;
// and none of it is used.
std::string GrewWhileRead(uint64_t seen);
// Reads the open regular file `fd` from where it stands (its start, opened anew), each piece read
// handed to `take`, no further than the `seen` bytes that it showed as the read began, and a byte
// to tell whether it holds more, which is refused (GrewWhileRead), however long it grows. `stop`, where given, is asked
// before each read, and a read that it stops is refused too. A failure is said as "<action> <object>".
Error ReadAsSeen(int fd, uint64_t seen, const std::function<void(std::string_view)>& take, const char* action,
                 const std::string& object, const std::function<bool()>& stop = {});
// The refusal of a read that `stop` stopped.
Error StoppedReading(const char* action, const std::string& object);

// A new name of the prefix's that nothing in the folder `dir` (at `path`) has yet, nor is
// `taken` (when given) of, for a file to be renamed to.
Result<std::string> FreeName(int dir, std::string_view prefix, const std::string& path,
                             const std::function<bool(const std::string&)>& taken = {});

// Whether renameat2's error says that its flags are not taken, so that a plain rename must stand
// in: EINVAL (NFS, fusefat, exfat-fuse), ENOSYS (no renameat2 at all), EOPNOTSUPP (a FUSE
// daemon's own answer, which the kernel passes on) or EPERM (a system-call filter's). A real
// refusal of the rename comes again from the plain rename, which says it.
inline bool RenameFlagsNotTaken(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM; }

// Renames `from` below `fromDir` to `to` below `toDir` unless `to` names something (EEXIST), as
// rename(2) does otherwise: renameat2's RENAME_NOREPLACE, or where the file system takes no flag
// (RenameFlagsNotTaken), a look at `to` right before a plain rename, which leaves the moment
// between the two.
int RenameUnlessTaken(int fromDir, const char* from, int toDir, const char* to);

// How a swap of two files' names went (SwapNamesChecked).
struct Swap {
    enum How {
        NoSwaps,  // the file system swaps no names (RenameFlagsNotTaken): nothing changed
        Failed,   // the names could not swap (`err`): nothing changed
        Stands,   // the names swapped, and what came out is the file meant
        Back,     // what came out is not, and the names swapped back
        Stuck,    // it is not, and the swap back failed (`err`): the names stay swapped
    } how = NoSwaps;
    int err = 0;
};

// Swaps the names `from` below `fromDir` and `to` below `toDir` (renameat2's RENAME_EXCHANGE), so
// that the file under `to` leaves its name only while it is the one that the caller read or looked
// at there: `cameOut`, the caller's own check, then looks at what came out, now under `from`.
// True: it is the file meant, and the swap stands; false: it is not (a file saved under the name
// meanwhile), and the names swap back. A failure of `cameOut` stops there, the names left
// swapped, and is handed on as it is: a check that is to send back a file it cannot tell says
// false, and keeps its failure itself for the caller to say.
Result<Swap> SwapNamesChecked(int fromDir, const char* from, int toDir, const char* to,
                              const std::function<Result<bool>()>& cameOut);

// The text of the symbolic link `name` below `dir`; none, with errno set, when it cannot be read
// or is no link.
std::optional<std::string> LinkTextAt(int dir, const char* name);

// Opens the folder `name` below `dir`, refusing a link in its place (ELOOP or ENOTDIR).
Result<Fd> OpenFolderAt(int dir, const char* name, const char* action, const std::string& object);
// Opens the folder at `path`, following links on the way (the user's paths may have them).
Result<Fd> OpenFolder(const std::string& path, const char* action);
// Opens the folder `name` below `dir` (at `path`) when it is a real folder of the user's own, or
// one whose file system keeps no owners (OwnedByThisUser); the error's code is ENOENT when nothing
// has the name.
Result<Fd> OpenOwnFolderAt(int dir, const char* name, const std::string& path);

// Why the folder `name` that the layer has just made in `dir` (at `path`) cannot be opened (`why`):
// where the umask took the user's own right to read or pass through it, that is said, and the
// folder, as empty as it was made, is removed again (which needs no right of its own), so that it
// keeps no later run out once the umask lets the user in.
Error NewFolderNotOpened(int dir, const char* name, const std::string& path, const Error& why);

// Why the folder that the layer has just made under the name at `path` and opened as `fd` (which
// `st` shows) may not be the one it made, or no error where it is the layer's own beyond doubt: an
// empty folder of this user's. A user who may write in the folder around it (a teammate in a
// shared folder) may rename any folder under the name between its making and its opening: one
// that holds anything is not the layer's to fill and empty, and one of another user's not root's
// to give a mode (another user's run cannot, and is told so by the mode change). A file system that
// keeps no owners (KeepsNoOwners) shows every file as the user it was mounted for, root's too:
// there an empty folder is the layer's whoever it shows. Such a folder is left as it is; the error
// says so.
Error NotTheFolderMade(int fd, const struct stat& st, const std::string& path);

// Gives the layer's own new file or folder, open as `fd`, `mode`; an error names the mode change
// that failed, of the `kind` ("the folder") at `path`. A file system that keeps no modes (FAT,
// exFAT, FUSE and some network mounts) refuses with ENOSYS, EPERM or ENOTSUP: no error when the
// file is the user's own, or its file system keeps no owners (OwnedByThisUser), since its mode then
// gives nobody else anything; nor for a regular file, which the layer makes new itself (O_EXCL):
// one that shows another user is on a file system that keeps no owners.
Error SetOwnMode(int fd, mode_t mode, const char* kind, const std::string& path);

// The owner that FileSystem::ChangeOwner leaves as it is.
constexpr uid_t kKeepOwner = static_cast<uid_t>(-1);

// Flushes the entries of an open folder (names made, renamed or removed) to the disk.
Error SyncFolder(const Fd& folder, const std::string& path);

}  // namespace kelvane::files::detail
