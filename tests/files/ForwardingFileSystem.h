// Hands every call of the file layer's seam on to another file system (by default the system's):
// the base of the tests' shims that change a few calls and leave the rest as they are.
#pragma once

#include "kelvane/files/FileSystem.h"

namespace fetest {

// Each override makes the same call on next_ with its arguments unchanged and returns the result
// as it came, so errno is still what next_ left. A shim derives from this, overrides the calls it
// changes and hands on through the versions here. Calls that next_ makes on itself stay inside it
// and do not come back to the shim's overrides.
class ForwardingFileSystem : public kelvane::files::FileSystem {
public:
    // next is kept by reference, so it must outlive this object. Shims that inherit this
    // constructor can be made without an argument too.
    explicit ForwardingFileSystem(FileSystem& next = kelvane::files::SystemFileSystem()) : next_(next) {}
    // The descriptor returned is next_'s own: the model file system, for one, counts its own
    // numbers, so the calls below that take a descriptor must reach the same file system.
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        return next_.OpenAt(dir, name, flags, mode);
    }
    int MkdirAt(int dir, const char* name, mode_t mode) override { return next_.MkdirAt(dir, name, mode); }
    // Goes to next_'s RenameAt and not through RenameAt2 here, so a shim that must see both kinds
    // of rename overrides both, as Meddler does.
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        return next_.RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        return next_.RenameAt2(fromDir, from, toDir, to, flags);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        return next_.LinkAt(fromDir, from, toDir, to);
    }
    int UnlinkAt(int dir, const char* name, int flags) override { return next_.UnlinkAt(dir, name, flags); }
    // An override of this does not touch Stat, which asks by descriptor: SetBackTimes changes the
    // times told by name only.
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return next_.StatAt(dir, name, st, flags);
    }
    ssize_t ReadLinkAt(int dir, const char* name, char* buffer, size_t size) override {
        return next_.ReadLinkAt(dir, name, buffer, size);
    }
    int Stat(int fd, struct stat& st) override { return next_.Stat(fd, st); }
    ssize_t Read(int fd, void* buffer, size_t size) override { return next_.Read(fd, buffer, size); }
    ssize_t Write(int fd, const void* bytes, size_t size) override { return next_.Write(fd, bytes, size); }
    int Sync(int fd) override { return next_.Sync(fd); }
    // Kept apart from Sync, as the two promise different things: on a file, the model's DataSync
    // leaves the modification time unsynced.
    int DataSync(int fd) override { return next_.DataSync(fd); }
    int Close(int fd) override { return next_.Close(fd); }
    int Lock(int fd, int operation) override { return next_.Lock(fd, operation); }
    int ChangeMode(int fd, mode_t mode) override { return next_.ChangeMode(fd, mode); }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override { return next_.ChangeOwner(fd, owner, group); }
    ssize_t ListAttributes(int fd, char* names, size_t size) override { return next_.ListAttributes(fd, names, size); }
    ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override {
        return next_.GetAttribute(fd, name, value, size);
    }
    int SetAttribute(int fd, const char* name, const void* value, size_t size) override {
        return next_.SetAttribute(fd, name, value, size);
    }
    // Attributes are read by name here and by descriptor above, so a shim that changes what is
    // read overrides both.
    ssize_t GetAttributeAt(int dir, const char* name, const char* attribute, void* value, size_t size) override {
        return next_.GetAttributeAt(dir, name, attribute, value, size);
    }
    ssize_t ListAttributesAt(int dir, const char* name, char* names, size_t size) override {
        return next_.ListAttributesAt(dir, name, names, size);
    }
    int RemoveAttribute(int fd, const char* name) override { return next_.RemoveAttribute(fd, name); }
    int FileSystemType(int fd, int64_t& type) override { return next_.FileSystemType(fd, type); }
    int Mounts(std::vector<kelvane::files::Mount>& mounts) override { return next_.Mounts(mounts); }
    int InodeFlags(int fd, int& flags) override { return next_.InodeFlags(fd, flags); }
    int AccessAt(int dir, const char* name, int mode) override { return next_.AccessAt(dir, name, mode); }
    int ProcessExists(pid_t pid) override { return next_.ProcessExists(pid); }
    int SetBlocking(int fd) override { return next_.SetBlocking(fd); }
    int List(int dir, std::vector<std::string>& names) override { return next_.List(dir, names); }
    uint64_t Random() override { return next_.Random(); }
    // Over the model this does work and does not wait: hidden names of closed files that are still
    // due to go are dropped here, so a shim that swallows the call leaves them listed.
    void Pause(std::chrono::milliseconds time) override { next_.Pause(time); }
    uid_t UserId() override { return next_.UserId(); }
    std::optional<std::string> UserName(uid_t uid) override { return next_.UserName(uid); }
    std::optional<std::string> GroupName(gid_t gid) override { return next_.GroupName(gid); }
    std::optional<bool> InGroup(uid_t uid, gid_t gid) override { return next_.InGroup(uid, gid); }
    std::optional<bool> ListedInGroup(uid_t uid, gid_t gid) override { return next_.ListedInGroup(uid, gid); }
    std::optional<std::string> Variable(const char* name) override { return next_.Variable(name); }
    std::string TemporaryFolder() override { return next_.TemporaryFolder(); }
    std::optional<std::string> CurrentFolder() override { return next_.CurrentFolder(); }

private:
    FileSystem& next_;
};

}  // namespace fetest
