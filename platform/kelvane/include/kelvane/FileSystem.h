// The system calls of the front ends' file layer, behind one interface: the programs use the
// system's own; unit tests put a recording shim or a file system in memory in its place, and
// the tests' own builds of the programs a fault injector.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvane::files {

// Each call behaves as the system call it is named after: -1 (or a negative count) with errno
// set on a failure. Names are relative to the folder descriptor `dir` (AT_FDCWD: the current
// folder), as openat(2) and the other *at calls take them.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int OpenAt(int dir, const char* name, int flags, mode_t mode);
    virtual int MkdirAt(int dir, const char* name, mode_t mode);
    virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to);
    // A hard link; never follows a link under `from`.
    virtual int LinkAt(int fromDir, const char* from, int toDir, const char* to);
    // `flags` is 0 or AT_REMOVEDIR.
    virtual int UnlinkAt(int dir, const char* name, int flags);
    // fstatat(2); `flags` is 0 or AT_SYMLINK_NOFOLLOW.
    virtual int StatAt(int dir, const char* name, struct stat& st, int flags);
    virtual int Stat(int fd, struct stat& st);
    virtual ssize_t Read(int fd, void* buffer, size_t size);
    virtual ssize_t Write(int fd, const void* bytes, size_t size);
    virtual int Sync(int fd);      // fsync(2)
    virtual int DataSync(int fd);  // fdatasync(2)
    virtual int Close(int fd);
    virtual int Lock(int fd, int operation);  // flock(2)
    virtual int ChangeMode(int fd, mode_t mode);
    virtual int ChangeGroup(int fd, gid_t group);  // fchown(fd, -1, group)
    // The names in the open folder `dir`, but "." and "..".
    virtual int List(int dir, std::vector<std::string>& names);
};

// The file system that the file layer uses: the system's, unless UseFileSystem put another one
// in its place.
FileSystem& Os();
// For tests: `fs` takes the place of the system's calls until it is called again (nullptr puts
// the system's back). Not to be called while another thread uses the file layer.
void UseFileSystem(FileSystem* fs);

}  // namespace kelvane::files
