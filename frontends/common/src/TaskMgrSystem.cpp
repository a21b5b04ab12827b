/*
 * Passes the connection's calls on to the operating system, unless another System has been put in
 * place. One atomic pointer makes the choice, and Os() reads it anew each time, so UseSystem takes
 * effect from the next Os() on, while a reference fetched earlier still leads to the former
 * object. The pointer owns nothing: whoever calls UseSystem keeps the object alive while it is in
 * use.
 */
#include "TaskMgrSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "kelvane/files/FileSystem.h"

namespace frontends::taskmgr {

namespace {

class Calls final : public System {
public:
    int Socket(int domain, int type, int protocol) override { return ::socket(domain, type, protocol); }
    int Connect(int fd, const sockaddr* address, socklen_t size) override { return ::connect(fd, address, size); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
    ssize_t Send(int fd, const void* bytes, size_t size, int flags) override { return ::send(fd, bytes, size, flags); }
    ssize_t SendTo(int fd, const void* bytes, size_t size, int flags, const sockaddr* to, socklen_t toSize) override {
        return ::sendto(fd, bytes, size, flags, to, toSize);
    }
    ssize_t Receive(int fd, void* buffer, size_t size, int flags) override { return ::recv(fd, buffer, size, flags); }
    int PeerCredentials(int fd, ucred& peer) override {
        socklen_t size = sizeof peer;
        return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size);
    }
    int Close(int fd) override { return ::close(fd); }
    int Stat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
    int StatPath(const char* path, struct stat& st, int flags) override {
        // With AT_FDCWD a relative path starts at the current directory, so `flags` 0 acts as
        // stat(2) and AT_SYMLINK_NOFOLLOW as lstat(2).
        return ::fstatat(AT_FDCWD, path, &st, flags);
    }
    ssize_t ReadLink(const char* path, char* buffer, size_t size) override { return ::readlink(path, buffer, size); }
    uid_t UserId() override { return ::geteuid(); }
    // The system's entry, read as the file layer's own calls read it: not through that layer's
    // seam, since this one is filled apart from it.
    std::optional<std::string> UserName(uid_t uid) override { return kelvane::files::SystemFileSystem().UserName(uid); }
    const char* Variable(const char* name) override { return std::getenv(name); }
    void Pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }
};

// Null means the system's own calls, so Os() works before any UseSystem.
std::atomic<System*> inUse{nullptr};

}  // namespace

System& SystemCalls() {
    static Calls calls;
    return calls;
}

System& Os() {
    // Pairs with the release store in UseSystem: a thread that sees the new pointer also sees the
    // object as it was built before.
    System* system = inUse.load(std::memory_order_acquire);
    return system ? *system : SystemCalls();
}

void UseSystem(System* system) { inUse.store(system, std::memory_order_release); }

}  // namespace frontends::taskmgr
