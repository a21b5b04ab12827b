/*
 * Sets a file's inode flags through a short-lived descriptor and clears them on destruction.
 */
#include "InodeFlags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fetest {

namespace {
int SetFlags(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    // Taken before close can change it.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return set ? 0 : err;
}
}  // namespace

// error is declared before path_, so SetFlags reads path before it is moved from.
InodeFlags::InodeFlags(std::string path, int flags) : error(SetFlags(path, flags)), path_(std::move(path)) {}

InodeFlags::~InodeFlags() {
    if (!error) SetFlags(path_, 0);
}

}  // namespace fetest
