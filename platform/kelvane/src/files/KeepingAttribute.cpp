#include "KeepingAttribute.h"

#include <fcntl.h>
#include <linux/fs.h>

#include <cerrno>

#include "FolderOps.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/Reading.h"

namespace kelvane::files::detail {

std::string KeepingAttribute::Said() const { return std::string(name) + " (chattr +" + letters + ")"; }

std::string KeepingAttribute::TakenOffBy(const std::string& path) const {
    return std::string("chattr -") + letters + " " + path;
}

KeepingAttribute KeepingAttributeOf(int fd) {
    int flags = 0;
    if (Os().InodeFlags(fd, flags) != 0) return FlagsUnread(errno);
    const bool immutable = flags & FS_IMMUTABLE_FL, appendOnly = flags & FS_APPEND_FL;
    // Both are taken off at once: either alone keeps the file as it is.
    if (immutable && appendOnly) return {"immutable and append-only", "ia"};
    if (immutable) return {"immutable", "i"};
    if (appendOnly) return {"append-only", "a"};
    return {};
}

KeepingAttribute KeepingAttributeAt(int dir, const char* name) {
    Fd file(Os().OpenAt(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    return file ? KeepingAttributeOf(file.Get()) : FlagsUnread(errno);
}

std::string FlagsUnreadSaid(int err, const std::string& path) {
    return "its attributes cannot be read (" + Said(err) + "): lsattr " + path +
           " shows whether it is immutable or append-only";
}

}  // namespace kelvane::files::detail
