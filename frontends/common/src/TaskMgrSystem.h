// Every call of the task-manager connection on the system behind one interface, as the file
// layer's are behind kelvane::files::FileSystem: its sockets (the task manager's, and the one to
// the kernel's socket diagnostics), its looks at the pipe's folder, the users it compares and
// names, the environment that places the folder and sets the waits, and the pause between its
// tries. The programs use the system's; tests put a fake in its place. A seam of its own, not the
// file layer's: the three users compared (the process's, the folder's owner, the peer's) come
// from one place, which a fake keeps in step, and the file layer's fault injector, which counts
// that layer's calls, does not count these. The stop signals stay the process's own
// (TaskMgrSignals.cpp).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace frontends::taskmgr {

// Each call behaves as the system call it is named after: -1 (or a negative count) with errno
// set on a failure.
class System {
public:
    virtual ~System() = default;
    virtual int Socket(int domain, int type, int protocol) = 0;
    virtual int Connect(int fd, const sockaddr* address, socklen_t size) = 0;
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
    virtual ssize_t Send(int fd, const void* bytes, size_t size, int flags) = 0;
    // sendto(2): to the kernel's socket diagnostics.
    virtual ssize_t SendTo(int fd, const void* bytes, size_t size, int flags, const sockaddr* to, socklen_t toSize) = 0;
    virtual ssize_t Receive(int fd, void* buffer, size_t size, int flags) = 0;  // recv(2)
    // getsockopt(2) of SO_PEERCRED: the process at the other end of a connected socket.
    virtual int PeerCredentials(int fd, ucred& peer) = 0;
    virtual int Close(int fd) = 0;
    virtual int Stat(int fd, struct stat& st) = 0;  // fstat(2)
    // fstatat(2) of a path; `flags` is 0 or AT_SYMLINK_NOFOLLOW.
    virtual int StatPath(const char* path, struct stat& st, int flags) = 0;
    // readlink(2): the text of the symbolic link, not terminated.
    virtual ssize_t ReadLink(const char* path, char* buffer, size_t size) = 0;
    virtual uid_t UserId() = 0;  // geteuid(2)
    // The name of the user `uid` (getpwuid_r(3)); none where the system has no entry for it.
    virtual std::optional<std::string> UserName(uid_t uid) = 0;
    // getenv(3): the value, nullptr where it is unset; good until the environment changes. Asked
    // at every batch for its wait, so it copies nothing.
    virtual const char* Variable(const char* name) = 0;
    virtual void Pause(std::chrono::milliseconds time) = 0;
};

// The system's own calls.
System& SystemCalls();

// The calls that the connection makes: the system's, unless UseSystem put others in their place.
System& Os();
// For tests: `system` takes the place of the system's calls until it is called again (nullptr
// puts the system's back). Not to be called while the connection is in use.
void UseSystem(System* system);

}  // namespace frontends::taskmgr
