// A file system that turns read-only in the middle of a commit, as an ext4 disk does that meets an
// error: the tests of the file layer and of the front ends put it in the layer's way.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "ForwardingFileSystem.h"

namespace fetest {

// Turns the file system read-only right after the journal's name is removed, as an ext4 disk does
// that meets an error there: every change and every sync fails with EROFS from then on.
class ReadOnlyAfterTheJournal final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool readOnly = false;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if (readOnly && (flags & (O_CREAT | O_WRONLY | O_RDWR))) return errno = EROFS, -1;
        return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }
    int MkdirAt(int dir, const char* name, mode_t mode) override {
        return readOnly ? (errno = EROFS, -1) : ForwardingFileSystem::MkdirAt(dir, name, mode);
    }
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        return readOnly ? (errno = EROFS, -1) : ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        return readOnly ? (errno = EROFS, -1) : ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        return readOnly ? (errno = EROFS, -1) : ForwardingFileSystem::LinkAt(fromDir, from, toDir, to);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        if (readOnly) return errno = EROFS, -1;
        const int r = ForwardingFileSystem::UnlinkAt(dir, name, flags);
        readOnly = r == 0 && std::filesystem::path(name).filename() == "journal";
        return r;
    }
    ssize_t Write(int fd, const void* bytes, size_t size) override {
        return readOnly ? (errno = EROFS, -1) : ForwardingFileSystem::Write(fd, bytes, size);
    }
    int Sync(int fd) override { return readOnly ? (errno = EROFS, -1) : ForwardingFileSystem::Sync(fd); }
    int DataSync(int fd) override { return readOnly ? (errno = EROFS, -1) : ForwardingFileSystem::DataSync(fd); }
};

}  // namespace fetest
