// What the parts of the file layer share: descriptors that close themselves, names made new,
// the identity of a file, folders opened without following links, locked markers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "kelvane/FileSystem.h"

namespace kelvane::files::detail {

// An open descriptor of Os(), closed when the object goes.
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
    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            int err = errno;  // a close after a failure keeps the failure's error
            Os().Close(fd_);
            errno = err;
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

std::string ErrorText(int err);

// What tells a file from another that took its name later: a freed inode number is soon given
// again, so its size and modification time go with it.
struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Identity&) const = default;
    bool Empty() const { return inode == 0; }
};
Identity IdentityOf(const struct stat& st);
// The identity of `name` in `dir` (links not followed); false with errno set when it is missing.
bool IdentityAt(int dir, const std::string& name, Identity& identity);
// Whether the open file is the one that `name` in `dir` now names.
bool StillNamed(int fd, int dir, const char* name);

// Names made new: the prefix and six random letters and digits.
constexpr size_t kNewNameLetters = 6;
bool IsNewNameOf(std::string_view prefix, std::string_view name);
// Calls `make` with new names until it makes something under one (failing with EEXIST
// otherwise); its result, -1 with errno set on any other failure.
template <typename Make>
int WithNewName(const std::string& prefix, std::string& name, Make make) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (size_t i = 0; i < kNewNameLetters; ++i) name += kLetters[random() % 62];
        int r = make(name);
        if (r >= 0 || errno != EEXIST) return r;
    }
    return -1;
}

// Writes all the bytes; false with errno set when they do not all go (ENOSPC for none at all).
bool WriteAll(int fd, std::string_view bytes);

// A new name of the prefix's that nothing in the folder has yet, for a file to be renamed to.
bool FreeName(int dir, const std::string& prefix, std::string& name);

// Opens the folder `name` below `dir`, refusing a link in its place (ELOOP or ENOTDIR).
int OpenFolderAt(int dir, const char* name);
// Opens the folder `name` below `dir` (at `path`) when it is a real folder of the user's own;
// otherwise -1 with `error` set, and errno ENOENT when there is nothing of the name.
int OpenOwnFolderAt(int dir, const char* name, const std::string& path, std::string& error);
// Opens the folder at `path`, following links on the way (the user's paths may have them).
int OpenFolder(const std::string& path);
// Flushes the entries of an open folder (names made, renamed or removed) to the disk.
bool SyncFolder(int fd, const std::string& path, std::string& error);

// The marker of a folder in use: its process holds it locked while the folder lives.
constexpr const char* kInUse = ".pivralink-in-use";
// What MakeLockedMarker gives when it gives no open marker.
constexpr int kNoLock = -1;  // the file system locks nothing: there is no marker, and a folder
                             // without one is never taken for abandoned while it holds anything
constexpr int kFailed = -2;  // it could not be made: `error` says why
constexpr int kRaced = -3;   // a run that removes abandoned folders took the folder meanwhile
// Makes the marker in the open folder and locks it, then checks that it is still there: a run
// that removes abandoned folders may take it between its making and its lock.
int MakeLockedMarker(int folder, const std::string& folderPath, std::string& error);
// Whether the marker of the open folder is a regular file of the user's that nobody holds
// locked; then `marker` holds it locked.
bool TakeAbandonedMarker(int folder, Fd& marker);
// Removes everything in the open folder at `path`, never following a link; its marker last, so
// that until it is empty it is never without one.
bool RemoveContents(int folder, const std::string& path, std::string& error);
// Removes the folder `name` below `dir` (at `path`) and everything in it, never following a link.
bool RemoveTreeAt(int dir, const std::string& name, const std::string& path, std::string& error);

}  // namespace kelvane::files::detail
