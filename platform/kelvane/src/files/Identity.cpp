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

bool IdentityAt(int dir, const std::string& name, Identity& identity) {
    struct stat st {};
    if (Os().StatAt(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    identity = IdentityOf(st);
    return true;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool StillNamed(int fd, int dir, const char* name) {
    struct stat open {}, named {};
    if (Os().Stat(fd, open) != 0 || Os().StatAt(dir, name, named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (SameInode(open, named)) return true;
    errno = 0;
    return false;
}

}  // namespace kelvane::files::detail
