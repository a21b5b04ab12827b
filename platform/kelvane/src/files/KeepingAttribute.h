// The attributes that chattr(1) sets and that keep a file as it is, as a backup tool or an admin
// leaves them: immutable (the file is never written, linked, renamed or removed) or append-only
// (written at its end only, and never linked, renamed or removed). They bind root's runs too, and
// only root may take them off.
#pragma once

#include <sys/stat.h>

#include <string>

#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

struct KeepingAttribute {
    const char* name = nullptr;  // "immutable", "append-only" or both; none where neither is set
    const char* letters = "";    // chattr's for it: "i", "a", "ia"
    int err = 0;                 // why the file's flags could not be read (0: they were)

    explicit operator bool() const { return name != nullptr; }
    // "immutable (chattr +i)"
    std::string Said() const;
    // What takes it off the file at `path` (quoted as messages quote it): "chattr -i <path>".
    std::string TakenOffBy(const std::string& path) const;
    // What it keeps the runs from doing (`doing`: "removing"): "it is immutable (chattr +i), which
    // keeps every run, root's too, from removing it".
    std::string Keeps(const char* doing) const;
    // The way out, to the file at `path` (quoted) that the runs are to `act` on ("remove"): "root
    // lets the runs remove it with chattr -i <path>".
    std::string WayOut(const char* act, const std::string& path) const;
};

// The keeping attribute of the open file, as FS_IOC_GETFLAGS shows it.
KeepingAttribute KeepingAttributeOf(int fd);
// The same of the regular file `name` below `dir`, opened for reading only, never through a link
// nor waiting for a FIFO's writer, and told in `opened` (where given) as that descriptor shows it.
// Anything else found under the name is never asked (a device's driver would answer): none. The
// caller looks at the name first, since an open of a device may act on it.
KeepingAttribute KeepingAttributeAt(int dir, const char* name, struct stat* opened = nullptr);
// The flags of a file that could not be read (its open, or the reading, failed with `err`).
inline KeepingAttribute FlagsUnread(int err) { return {nullptr, "", err}; }

// Why no run makes anything in the folder open as `dir` (at `path`) where an attribute keeps it as
// it is: what a run makes there (its lock, its staging folder, a working folder) it could never
// remove again, nor replace a file there. `action` as the failure says it ("cannot lock the
// folder"); none where neither attribute is set or its flags cannot be read (what fails later
// says so).
Error KeptFolder(int dir, const char* action, const std::string& path);

// Whether the error of a reading of the flags says that the file's file system keeps none, so
// that nothing of it is immutable (FAT, exFAT, several FUSE and network mounts).
bool KeepsNoFlags(int err);

// Why the flags of the file at `path` (quoted) could not be read (`err`), and the way to see
// them: "its attributes cannot be read (…): lsattr <path> shows whether it is immutable or
// append-only".
std::string FlagsUnreadSaid(int err, const std::string& path);

}  // namespace kelvane::files::detail
