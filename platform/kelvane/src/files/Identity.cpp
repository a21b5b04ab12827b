#include "Identity.h"

#include <fcntl.h>

#include <cerrno>

#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

Identity IdentityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool SameFile(const Identity& a, const Identity& b) {
    return a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

Result<Identity> IdentityAt(int dir, const std::string& name, const char* action, const std::string& object) {
    struct stat st {};
    if (Os().StatAt(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return Error::Of(action, object, errno);
    return IdentityOf(st);
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Result<bool> StillNamed(int fd, int dir, const char* name) {
    struct stat open {}, named {};
    if (Os().Stat(fd, open) != 0) return Error::Of("cannot look at", name, errno);
    if (Os().StatAt(dir, name, named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        return Error::Of("cannot look at", name, errno);
    }
    return SameInode(open, named);
}

}  // namespace kelvane::files::detail
