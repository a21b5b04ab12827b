/*
 * Passes the file layer's calls on to Linux, and lets another FileSystem be put in their place.
 * Callers reach it through Os(), which gives the one set by UseFileSystem, or the shared System
 * object where none is set. Most of System's methods are bare system calls that keep the -1 and
 * errno convention, so callers must read errno before another call changes it. The lookups of
 * users, groups, variables and the current folder return an empty optional where they have no
 * answer.
 */
#include "kelvane/files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace kelvane::files {

namespace {

// The path of `name` below the open folder `dir`: no call of every kernel takes a folder's
// descriptor and a name for an attribute, and the kernel's own link to the open folder leads there.
std::string PathBelow(int dir, const char* name) {
    // With `dir` 7, "out.o" becomes "/proc/self/fd/7/out.o". The path holds only while the
    // descriptor stays open and /proc is mounted. An absolute name ignores `dir`, as it does in
    // the *at calls.
    return dir == AT_FDCWD || name[0] == '/' ? std::string(name) : "/proc/self/fd/" + std::to_string(dir) + "/" + name;
}

class System final : public FileSystem {
public:
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override { return ::openat(dir, name, flags, mode); }
    int MkdirAt(int dir, const char* name, mode_t mode) override { return ::mkdirat(dir, name, mode); }
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        return ::renameat(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        return ::renameat2(fromDir, from, toDir, to, flags);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        // With flags of 0, a symbolic link is itself given the new name; it is not followed.
        return ::linkat(fromDir, from, toDir, to, 0);
    }
    int UnlinkAt(int dir, const char* name, int flags) override { return ::unlinkat(dir, name, flags); }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return ::fstatat(dir, name, &st, flags);
    }
    ssize_t ReadLinkAt(int dir, const char* name, char* buffer, size_t size) override {
        return ::readlinkat(dir, name, buffer, size);
    }
    int Stat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
    ssize_t Read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
    ssize_t Write(int fd, const void* bytes, size_t size) override { return ::write(fd, bytes, size); }
    int Sync(int fd) override { return ::fsync(fd); }
    int DataSync(int fd) override { return ::fdatasync(fd); }
    int Close(int fd) override { return ::close(fd); }
    int Lock(int fd, int operation) override { return ::flock(fd, operation); }
    int ChangeMode(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
    ssize_t ListAttributes(int fd, char* names, size_t size) override { return ::flistxattr(fd, names, size); }
    ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override {
        return ::fgetxattr(fd, name, value, size);
    }
    int SetAttribute(int fd, const char* name, const void* value, size_t size) override {
        // Flags of 0 create the attribute or replace the one that is there.
        return ::fsetxattr(fd, name, value, size, 0);
    }
    ssize_t GetAttributeAt(int dir, const char* name, const char* attribute, void* value, size_t size) override {
        // The call that does not follow links is used, so for a symbolic link the answer is about
        // the link itself.
        return ::lgetxattr(PathBelow(dir, name).c_str(), attribute, value, size);
    }
    ssize_t ListAttributesAt(int dir, const char* name, char* names, size_t size) override {
        return ::llistxattr(PathBelow(dir, name).c_str(), names, size);
    }
    int RemoveAttribute(int fd, const char* name) override { return ::fremovexattr(fd, name); }
    int FileSystemType(int fd, int64_t& type) override {
        struct statfs st {};
        if (::fstatfs(fd, &st) != 0) return -1;
        type = static_cast<int64_t>(st.f_type);
        return 0;
    }
    int Mounts(std::vector<Mount>& mounts) override;
    int InodeFlags(int fd, int& flags) override { return ::ioctl(fd, FS_IOC_GETFLAGS, &flags); }
    // AT_EACCESS asks for the effective user, the same one that UserId reports; plain access
    // checks go by the real user.
    int AccessAt(int dir, const char* name, int mode) override { return ::faccessat(dir, name, mode, AT_EACCESS); }
    // Signal 0 sends nothing and only checks. A failure with EPERM still means that the process
    // exists but belongs to someone else; ESRCH means that there is none.
    int ProcessExists(pid_t pid) override { return ::kill(pid, 0); }
    int SetBlocking(int fd) override {
        // The flags are read first so that clearing O_NONBLOCK leaves the others as they were.
        int flags = ::fcntl(fd, F_GETFL);
        return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    int List(int dir, std::vector<std::string>& names) override;
    uint64_t Random() override {
        // Each thread has its own generator, seeded at its first use, so no lock is needed.
        thread_local std::mt19937_64 random{std::random_device{}()};
        return random();
    }
    void Pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }
    uid_t UserId() override { return ::geteuid(); }
    std::optional<std::string> UserName(uid_t uid) override {
        passwd entry{};
        passwd* found = nullptr;
        // The strings of the entry point into this buffer, so the name is copied into the result
        // before the buffer goes. An entry too large for it counts as not found.
        std::vector<char> buffer(16384);
        if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
        return found->pw_name;
    }
    std::optional<std::string> GroupName(gid_t gid) override {
        group entry{};
        group* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
        return found->gr_name;
    }
    std::optional<bool> InGroup(uid_t uid, gid_t gid) override;
    std::optional<bool> ListedInGroup(uid_t uid, gid_t gid) override;
    std::optional<std::string> Variable(const char* name) override {
        const char* value = std::getenv(name);
        // An unset variable gives nothing, while one that is set but empty gives an empty string.
        if (!value) return std::nullopt;
        return value;
    }
    std::string TemporaryFolder() override {
        std::error_code ec;
        std::string folder = std::filesystem::temp_directory_path(ec).string();
        // temp_directory_path fails where the folder that the environment names does not exist or
        // is no folder.
        return ec ? "/tmp" : folder;
    }
    std::optional<std::string> CurrentFolder() override {
        char folder[4096];
        if (!::getcwd(folder, sizeof folder)) return std::nullopt;
        return folder;
    }
};

std::optional<bool> System::InGroup(uid_t uid, gid_t gid) {
    // For the running user, the process's own groups decide what the kernel allows, and they may
    // differ from the group database, for instance when the user was added to a group after
    // logging in. For others only the database can be asked.
    if (uid != ::geteuid()) return ListedInGroup(uid, gid);
    if (gid == ::getegid()) return true;
    // The first call, with size 0, only returns the count. A failure of either call counts as no
    // groups, so the -1 never becomes a huge size.
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::optional<bool> System::ListedInGroup(uid_t uid, gid_t gid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown user gives no answer, which callers can tell from a plain "not in the group".
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (found->pw_gid == gid) return true;
    // Grown until the list fits: the call says how many it needs.
    std::vector<gid_t> groups;
    // `room` at least doubles on each pass, so the loop ends even if the call does not say how
    // many it needs. For a user in 100 groups, the 64 places are too few and the next pass has
    // 128. From 65536 on, it gives up without an answer.
    for (int room = 64;;) {
        groups.resize(size_t(room));
        int n = room;
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) >= 0) {
            groups.resize(size_t(n));
            break;
        }
        if (room >= 65536) return std::nullopt;
        room = std::max(n, room * 2);
    }
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Each line of the mount table, of the fields "id parent major:minor root point options
// [optional...] - type source super-options"; one without them is passed over.
int System::Mounts(std::vector<Mount>& mounts) {
    // The "e" opens the table close-on-exec, so a child process started meanwhile does not inherit
    // it.
    std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table) return -1;
    mounts.clear();
    char* line = nullptr;
    size_t size = 0;
    while (::getline(&line, &size, table) > 0) {
        unsigned id = 0, major = 0, minor = 0;
        // The number of optional fields varies, so the type is found from the separator and not by
        // counting. "41 29 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw" gives the id 41, the
        // device 8:2 and the type "ext4".
        const char* tail = std::strstr(line, " - ");
        if (!tail || std::sscanf(line, "%u %*u %u:%u", &id, &major, &minor) != 3) continue;
        tail += 3;
        mounts.push_back({id, makedev(major, minor), std::string(tail, std::strcspn(tail, " \n"))});
    }
    // getline reuses and grows one buffer for all lines, so it is freed once, after the loop.
    std::free(line);
    std::fclose(table);
    return 0;
}

int System::List(int dir, std::vector<std::string>& names) {
    // A descriptor of its own, which the listing closes. A folder that may be read but not passed
    // through (a new folder whose umask or default ACL took the user's x) cannot be opened as ".":
    // its own descriptor, which shares its place in the listing, is duplicated and rewound.
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool shared = fd < 0 && errno == EACCES;
    if (shared) fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    // On success the stream owns `fd`, and closedir closes it. On failure it is still ours to
    // close, with errno saved because close may change it.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (shared) ::rewinddir(d);
    names.clear();
    int err = 0;
    try {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared again after each entry because storing a name may set it.
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
            errno = 0;
        }
        err = errno;
    } catch (...) {
        ::closedir(d);
        // Storing a name can run out of memory; the stream is closed before the exception goes on,
        // so no descriptor leaks.
        throw;
    }
    ::closedir(d);
    // Set after closedir, which may change errno. When this fails, `names` may hold part of the
    // listing.
    errno = err;
    return err == 0 ? 0 : -1;
}

// Not owned: null stands for the system's own, and whoever puts one in place keeps it alive while
// it may be used.
std::atomic<FileSystem*> inUse{nullptr};
std::atomic<uint64_t> putInPlace{0};

}  // namespace

FileSystem& SystemFileSystem() {
    // Built at first use, so it is ready even for code that runs during static initialization.
    static System system;
    return system;
}

FileSystem& Os() {
    // The acquire pairs with the release in UseFileSystem, so a thread that sees the pointer also
    // sees the object fully built.
    FileSystem* fs = inUse.load(std::memory_order_acquire);
    return fs ? *fs : SystemFileSystem();
}

void UseFileSystem(FileSystem* fs) {
    inUse.store(fs, std::memory_order_release);
    // Counted after the pointer is stored, so a thread that reads the new count also finds the new
    // file system in Os(). Going back to null counts as well.
    putInPlace.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t FileSystemsPutInPlace() { return putInPlace.load(std::memory_order_acquire); }

}  // namespace kelvane::files
