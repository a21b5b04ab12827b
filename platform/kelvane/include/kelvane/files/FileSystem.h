// Every effect of the front ends' file layer behind one interface: its system calls, the random
// letters of the names it makes, its waits, and what it learns of the process and the system: its
// user and the names of users, its environment, its current folder and its temporary folder. The
// programs use the system's; unit tests put a recording shim or a file system in memory in its
// place, and the tests' own builds of the programs a fault injector.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::files {

// A line of the mount table (/proc/self/mountinfo): the mount's id, which /proc/PID/fdinfo names
// as mnt_id; the device of its file system, as /proc/locks names its files (on btrfs stat(2) gives
// a subvolume's files a device of their own); its type ("ext4", "fuseblk", "fuse.sshfs"), which
// tells one FUSE file system from another, where fstatfs(2) gives them all one f_type.
struct Mount {
    unsigned id = 0;
    dev_t device = 0;
    std::string type;
};

// Each call behaves as the system call it is named after: -1 (or a negative count) with errno
// set on a failure. Names are relative to the folder descriptor `dir` (AT_FDCWD: the current
// folder), as openat(2) and the other *at calls take them.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int OpenAt(int dir, const char* name, int flags, mode_t mode) = 0;
    virtual int MkdirAt(int dir, const char* name, mode_t mode) = 0;
    virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to) = 0;
    // renameat2(2) with RENAME_EXCHANGE (the two names swap their files, both must exist) or
    // RENAME_NOREPLACE (EEXIST when `to` names anything); EINVAL where the file system does not
    // take the flag (NFS, fusefat: the latter after the EEXIST that the kernel itself decides),
    // EOPNOTSUPP where a FUSE daemon says so itself, EPERM where a system-call filter refuses it.
    virtual int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) = 0;
    // A hard link; never follows a link under `from`.
    virtual int LinkAt(int fromDir, const char* from, int toDir, const char* to) = 0;
    // `flags` is 0 or AT_REMOVEDIR.
    virtual int UnlinkAt(int dir, const char* name, int flags) = 0;
    // fstatat(2); `flags` is 0 or AT_SYMLINK_NOFOLLOW.
    virtual int StatAt(int dir, const char* name, struct stat& st, int flags) = 0;
    // readlinkat(2): the text of the symbolic link `name`, not terminated; EINVAL for anything else.
    virtual ssize_t ReadLinkAt(int dir, const char* name, char* buffer, size_t size) = 0;
    virtual int Stat(int fd, struct stat& st) = 0;
    virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
    virtual ssize_t Write(int fd, const void* bytes, size_t size) = 0;
    virtual int Sync(int fd) = 0;      // fsync(2)
    virtual int DataSync(int fd) = 0;  // fdatasync(2)
    virtual int Close(int fd) = 0;
    virtual int Lock(int fd, int operation) = 0;  // flock(2)
    virtual int ChangeMode(int fd, mode_t mode) = 0;
    // fchown(2): -1 keeps the owner or the group as it is.
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
    // The extended attributes of an open file (an ACL is one): flistxattr(2), fgetxattr(2) and
    // fsetxattr(2) with no flags.
    virtual ssize_t ListAttributes(int fd, char* names, size_t size) = 0;
    virtual ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) = 0;
    virtual int SetAttribute(int fd, const char* name, const void* value, size_t size) = 0;
    // lgetxattr(2) of the file `name` below `dir`, a link not followed: an attribute of a file that
    // this user may not open, as its ACL, which the system shows whoever may pass through its folder.
    virtual ssize_t GetAttributeAt(int dir, const char* name, const char* attribute, void* value, size_t size) = 0;
    // llistxattr(2) of the file `name` below `dir`: whether its file system keeps extended
    // attributes at all, which the look at one attribute does not tell where a FUSE daemon takes
    // none (the kernel then says that a file has no ACL).
    virtual ssize_t ListAttributesAt(int dir, const char* name, char* names, size_t size) = 0;
    // fremovexattr(2): an ACL inherited from a folder's default ACL goes this way.
    virtual int RemoveAttribute(int fd, const char* name) = 0;
    // fstatfs(2)'s f_type: the kind of the file system that the open file or folder is on.
    virtual int FileSystemType(int fd, int64_t& type) = 0;
    // The mount table of the process, a Mount for each of its lines.
    virtual int Mounts(std::vector<Mount>& mounts) = 0;
    // The flags of the open file's inode that chattr(1) sets (ioctl(2) FS_IOC_GETFLAGS: immutable,
    // append-only, ...); ENOTTY or EOPNOTSUPP where its file system keeps none.
    virtual int InodeFlags(int fd, int& flags) = 0;
    // faccessat(2) with AT_EACCESS: whether this user may read, write or pass through (`mode`:
    // R_OK, W_OK, X_OK) the file `name` below `dir`, as its mode and ACL say.
    virtual int AccessAt(int dir, const char* name, int mode) = 0;
    // kill(2) with the signal 0, which sends none: 0 where the process `pid` lives and this user
    // may signal it, EPERM where it lives and is another user's, ESRCH where there is none. It
    // tells a process that /proc hides from this user (mounted with hidepid=) from one that ended.
    virtual int ProcessExists(pid_t pid) = 0;
    // Makes reads of the open file wait for their bytes again (fcntl(2): O_NONBLOCK cleared).
    virtual int SetBlocking(int fd) = 0;
    // The names in the open folder `dir`, but "." and "..".
    virtual int List(int dir, std::vector<std::string>& names) = 0;
    // 64 random bits, for the names the layer makes new.
    virtual uint64_t Random() = 0;
    // Waits, as while another run holds a folder.
    virtual void Pause(std::chrono::milliseconds time) = 0;
    // The user the process runs as (geteuid(2)), whose files and folders it keeps.
    virtual uid_t UserId() = 0;
    // The name of the user `uid` (getpwuid_r(3)); none where the system has no entry for it.
    virtual std::optional<std::string> UserName(uid_t uid) = 0;
    // The name of the group `gid` (getgrgid_r(3)); none where the system has no entry for it.
    virtual std::optional<std::string> GroupName(gid_t gid) = 0;
    // Whether the user `uid` is of the group `gid`: the process's own user by the process's groups
    // (getegid(2), getgroups(2)), another user by the system's entries (getgrouplist(3)); none where
    // the system has no entry for that user.
    virtual std::optional<bool> InGroup(uid_t uid, gid_t gid) = 0;
    // Whether the system's entries (getgrouplist(3)) make the user `uid` a member of the group
    // `gid`, the process's own user too, whose processes hold the groups of their login: a member
    // added since holds the group from its next login. None where the system has no entry for it.
    virtual std::optional<bool> ListedInGroup(uid_t uid, gid_t gid) = 0;
    // The value of an environment variable; none when it is unset (an empty value is one).
    virtual std::optional<std::string> Variable(const char* name) = 0;
    // The folder for temporary files: $TMPDIR (and the other variables that may name it) when it
    // is a folder, else /tmp.
    virtual std::string TemporaryFolder() = 0;
    // The path of the current folder (getcwd(3)), which a relative path is taken from; none where
    // it cannot be had.
    virtual std::optional<std::string> CurrentFolder() = 0;
};

// The system's own calls.
FileSystem& SystemFileSystem();

// The file system that the file layer uses: the system's, unless UseFileSystem put another one
// in its place.
FileSystem& Os();
// For tests: `fs` takes the place of the system's calls until it is called again (nullptr puts
// the system's back). Not to be called while another thread uses the file layer.
void UseFileSystem(FileSystem* fs);
// How many times UseFileSystem put a file system in place: what is learnt of the one in use (as
// whether a file system keeps owners) holds while this stays.
uint64_t FileSystemsPutInPlace();

}  // namespace kelvane::files
