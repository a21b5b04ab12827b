// An open descriptor of the file layer's file system (Os()), closed when the object goes.
#pragma once

#include <cerrno>

#include "kelvane/files/FileSystem.h"

namespace kelvane::files {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held; a close after a failure keeps the failure's errno.
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            int err = errno;
            Os().Close(fd_);
            errno = err;
        }
        fd_ = fd;
    }
    // Closes it and says whether the close went well (errno set when not): for a file whose
    // written bytes the close may still fail.
    bool Close() {
        int fd = Release();
        return fd < 0 || Os().Close(fd) == 0;
    }

private:
    int fd_ = -1;
};

}  // namespace kelvane::files
