/*
 * Reads a file's inode flags and turns the immutable and append-only bits into wording for
 * messages. KeepingAttributeAt opens a name and passes the descriptor to KeepingAttributeOf, which
 * KeptFolder calls directly on a folder already open. A failed open, stat or flag read comes back
 * as an errno in `err` without a name, so it tests false just as a file with neither bit does;
 * only `err` tells the two apart.
 */
#include "KeepingAttribute.h"

#include <fcntl.h>
#include <linux/fs.h>

#include <cerrno>

#include "Named.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// Needs a set attribute: `name` is null otherwise, and a std::string cannot be built from null.
std::string KeepingAttribute::Said() const { return std::string(name) + " (chattr +" + letters + ")"; }

std::string KeepingAttribute::TakenOffBy(const std::string& path) const {
    return std::string("chattr -") + letters + " " + path;
}

std::string KeepingAttribute::Keeps(const char* doing) const {
    return "it is " + Said() + ", which keeps every run, root's too, from " + doing + " it";
}

std::string KeepingAttribute::WayOut(const char* act, const std::string& path) const {
    return std::string("root lets the runs ") + act + " it with " + TakenOffBy(path);
}

KeepingAttribute KeepingAttributeOf(int fd) {
    int flags = 0;
    if (Os().InodeFlags(fd, flags) != 0) return FlagsUnread(errno);
    // With both bits set the letters are "ia", so TakenOffBy gives "chattr -ia <path>".
    const bool immutable = flags & FS_IMMUTABLE_FL, appendOnly = flags & FS_APPEND_FL;
    // Both are taken off at once: either alone keeps the file as it is.
    if (immutable && appendOnly) return {"immutable and append-only", "ia"};
    if (immutable) return {"immutable", "i"};
    if (appendOnly) return {"append-only", "a"};
    return {};
}

KeepingAttribute KeepingAttributeAt(int dir, const char* name, struct stat* opened) {
    // Opened without reading a byte of it: its access time stays.
    Fd file(Os().OpenAt(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    struct stat st {};
    // A symbolic link under the name ends here, since O_NOFOLLOW makes the open fail with ELOOP.
    if (!file || Os().Stat(file.Get(), st) != 0) return FlagsUnread(errno);
    if (!S_ISREG(st.st_mode)) return {};
    // Filled before the flags are read, so it holds even where that reading fails.
    if (opened) *opened = st;
    return KeepingAttributeOf(file.Get());
}

Error KeptFolder(int dir, const char* action, const std::string& path) {
    const KeepingAttribute kept = KeepingAttributeOf(dir);
    if (!kept) return {};
    return Error::Because(action, path,
                          "it is " + kept.Said() +
                              ", which keeps every run, root's too, from removing or replacing anything in it; "
                              "nothing is made there: root lets the runs work there with " +
                              kept.TakenOffBy(Quoted(path)));
}

// Any other error, such as EACCES, leaves open whether a bit is set.
bool KeepsNoFlags(int err) { return err == ENOTTY || err == EOPNOTSUPP || err == ENOSYS; }

std::string FlagsUnreadSaid(int err, const std::string& path) {
    return "its attributes cannot be read (" + Said(err) + "): lsattr " + path +
           " shows whether it is immutable or append-only";
}

}  // namespace kelvane::files::detail
