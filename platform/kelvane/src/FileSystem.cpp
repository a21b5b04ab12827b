#include "kelvane/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kelvane::files {

int FileSystem::OpenAt(int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); }
int FileSystem::MkdirAt(int dir, const char* name, mode_t mode) { return ::mkdirat(dir, name, mode); }
int FileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
    return ::renameat(fromDir, from, toDir, to);
}
int FileSystem::LinkAt(int fromDir, const char* from, int toDir, const char* to) {
    return ::linkat(fromDir, from, toDir, to, 0);
}
int FileSystem::UnlinkAt(int dir, const char* name, int flags) { return ::unlinkat(dir, name, flags); }
int FileSystem::StatAt(int dir, const char* name, struct stat& st, int flags) {
    return ::fstatat(dir, name, &st, flags);
}
int FileSystem::Stat(int fd, struct stat& st) { return ::fstat(fd, &st); }
ssize_t FileSystem::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t FileSystem::Write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }
int FileSystem::Sync(int fd) { return ::fsync(fd); }
int FileSystem::DataSync(int fd) { return ::fdatasync(fd); }
int FileSystem::Close(int fd) { return ::close(fd); }
int FileSystem::Lock(int fd, int operation) { return ::flock(fd, operation); }
int FileSystem::ChangeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::ChangeGroup(int fd, gid_t group) { return ::fchown(fd, static_cast<uid_t>(-1), group); }

int FileSystem::List(int dir, std::vector<std::string>& names) {
    // A descriptor of its own, which the listing closes.
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    names.clear();
    int err = 0;
    try {
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
            errno = 0;
        }
        err = errno;
    } catch (...) {
        ::closedir(d);
        throw;
    }
    ::closedir(d);
    errno = err;
    return err == 0 ? 0 : -1;
}

namespace {
std::atomic<FileSystem*> inUse{nullptr};
}  // namespace

FileSystem& Os() {
    static FileSystem system;
    FileSystem* fs = inUse.load(std::memory_order_acquire);
    return fs ? *fs : system;
}

void UseFileSystem(FileSystem* fs) { inUse.store(fs, std::memory_order_release); }

}  // namespace kelvane::files
