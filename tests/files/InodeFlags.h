// A file's attributes set as chattr(1) sets them, on the system's calls, for as long as a test needs.
#pragma once

#include <string>

namespace fetest {

// The inode flags `flags` (FS_IMMUTABLE_FL, FS_APPEND_FL) of the file at `path` set as chattr(1)
// sets them while it lives, and taken off again however the test ends; `error` says why they could
// not be set (0: they are), as where the file system keeps none or the test may not set them.
class InodeFlags {
public:
    InodeFlags(std::string path, int flags);
    ~InodeFlags();
    InodeFlags(const InodeFlags&) = delete;
    InodeFlags& operator=(const InodeFlags&) = delete;
    int error = 0;

private:
    std::string path_;
};

}  // namespace fetest
