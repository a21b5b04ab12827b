#include "FileOps.h"

#include <unistd.h>

#include <cstring>

namespace kelvane::files::detail {

std::string ErrorText(int err) { return std::strerror(err); }

Identity IdentityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool IdentityAt(int dir, const std::string& name, Identity& identity) {
    struct stat st {};
    if (Os().StatAt(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    identity = IdentityOf(st);
    return true;
}

bool StillNamed(int fd, int dir, const char* name) {
    struct stat open {}, named {};
    return Os().Stat(fd, open) == 0 && Os().StatAt(dir, name, named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool IsNewNameOf(std::string_view prefix, std::string_view name) {
    if (name.size() != prefix.size() + kNewNameLetters || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool FreeName(int dir, const std::string& prefix, std::string& name) {
    return WithNewName(prefix, name, [&](const std::string& candidate) {
               struct stat st {};
               if (Os().StatAt(dir, candidate.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return errno = EEXIST, -1;
               return errno == ENOENT ? 0 : -1;
           }) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = Os().Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int OpenFolderAt(int dir, const char* name) {
    return Os().OpenAt(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
}

int OpenOwnFolderAt(int dir, const char* name, const std::string& path, std::string& error) {
    Fd fd(OpenFolderAt(dir, name));
    struct stat st {};
    if (!fd && errno != ELOOP && errno != ENOTDIR) {
        int err = errno;
        error = "cannot use the folder " + path + ": " + ErrorText(err);
        errno = err;
        return -1;
    }
    if (!fd || Os().Stat(fd.Get(), st) != 0 || st.st_uid != ::geteuid()) {
        error = "refused the folder " + path + ": it is not a folder of this user's own";
        errno = ENOTDIR;
        return -1;
    }
    return fd.Release();
}

int OpenFolder(const std::string& path) {
    return Os().OpenAt(AT_FDCWD, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

bool SyncFolder(int fd, const std::string& path, std::string& error) {
    if (Os().Sync(fd) == 0) return true;
    error = "cannot write in " + path + ": " + ErrorText(errno);
    return false;
}

}  // namespace kelvane::files::detail
