// The connection to the task manager's socket, or independent mode without one. Each cause that
// keeps it from connecting is a kelvane::Error, those of the pipe's folder its own
// (TaskMgrFolder.h); its socket, the users it compares, its environment and its waits go through
// its seam (TaskMgrSystem.h).
#include "TaskMgrConnection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "TaskMgrFolder.h"
#include "TaskMgrSystem.h"
#include "TaskMgrTimeout.h"
#include "kelvane/Error.h"
#include "kelvane/files/Paths.h"

namespace frontends {

using kelvane::Error;
using kelvane::Quoted;
using taskmgr::FolderChosen;
using taskmgr::FolderRefused;
using taskmgr::Os;
using taskmgr::Pipe;
using taskmgr::RuntimeFolder;
using taskmgr::Session;
using taskmgr::UserNamed;
using taskmgr::WhatIsAt;

std::stop_source TaskMgrProcess::CancelTokenSource;
bool TaskMgrProcess::IsIndependentProcess = false;

Session& taskmgr::TheSession() {
    static Session s;
    return s;
}

namespace {

// Why nothing answers at the socket's path, which refused the connection: nothing listens on a
// socket there, or on the one a link there leads to, or what is there is no socket.
Error Refused(const std::string& path) {
    struct stat at {};
    struct stat led {};
    if (Os().StatPath(path.c_str(), at, AT_SYMLINK_NOFOLLOW) != 0 || Os().StatPath(path.c_str(), led, 0) != 0)
        return Error::Of("cannot connect to", path, ECONNREFUSED);  // gone since
    if (S_ISSOCK(led.st_mode) && S_ISLNK(at.st_mode))
        return Error::Said(Quoted(path) + " is " + WhatIsAt(path, at) +
                           ", which leads to a socket that nothing listens on");
    if (S_ISSOCK(led.st_mode))
        return Error::Said("the socket " + Quoted(path) + " is there, but nothing listens on it");
    return Error::Said(Quoted(path) + " is " + WhatIsAt(path, at, led) + ", not a socket");
}

// Why nothing is at the socket's path (ENOENT), where the folder holds it: a link there that leads
// to nothing, which is what to change.
Error NothingAt(const std::string& path) {
    struct stat at {};
    if (Os().StatPath(path.c_str(), at, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(at.st_mode))
        return Error::Said(Quoted(path) + " is " + WhatIsAt(path, at) +
                           ", which leads to nothing: no file has that name");
    return Error::Of("cannot connect to", path, ENOENT);
}

// The socket path, longer than `limit`, said with its length and what to shorten by how much:
// the folder that XDG_RUNTIME_DIR names or the pipe name, each where that alone is enough.
[[gnu::cold]] Error TooLong(const std::string& path, const std::string& pipeName, size_t limit) {
    auto bytes = [](size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); };
    const size_t over = path.size() - limit;
    const char* runtime = RuntimeFolder();
    const std::string folder =
        runtime ? "the folder that XDG_RUNTIME_DIR names, " + Quoted(runtime) + " (" + bytes(std::strlen(runtime)) + ")"
                : "";
    const std::string name = "the pipe name " + Quoted(pipeName) + " (" + bytes(pipeName.size()) + ")";
    const bool folderDoes = runtime && std::strlen(runtime) > over, nameDoes = pipeName.size() > over;
    std::string text = "the socket path " + Quoted(path) + " has " + bytes(path.size()) + ", over the " +
                       std::to_string(limit) + " that a socket's path can have: shorten ";
    if (folderDoes && nameDoes) text += folder + ", or " + name + ", by " + bytes(over) + " or more";
    else if (folderDoes || nameDoes) text += (folderDoes ? folder : name) + " by " + bytes(over) + " or more";
    else text += folder + ", and " + name + ", by " + bytes(over) + " or more between them";
    return Error::Said(text);
}

// What the tries to connect came to: connected where `why` is no error; else the cause that the
// last try found, and whether it stands for the wait having run out (a cause that no wait mends
// ends the tries at once).
struct Tries {
    Error why;
    bool waitedOut = false;
};

// Connects `pipe` to the socket at `path`, `pipeName` in `folder`, waiting until `deadline` for
// the folder to be taken and the task manager to listen.
Tries Connect(Pipe& pipe, const std::string& folder, const std::string& pipeName, const std::string& path,
              std::chrono::steady_clock::time_point deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return {TooLong(path, pipeName, sizeof addr.sun_path - 1)};
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        Error why = FolderRefused(folder);
        if (!why) {
            pipe.fd = Os().Socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (pipe.fd < 0) return {Error::Of("cannot make a socket", "", errno)};
            if (Os().Connect(pipe.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return {};
            int err = errno;
            Os().Close(pipe.fd);
            pipe.fd = -1;
            why = err == ECONNREFUSED ? Refused(path)
                  : err == ENOENT     ? NothingAt(path)
                                      : Error::Of("cannot connect to", path, err);
            if (err != ENOENT && err != ECONNREFUSED && err != EAGAIN && err != EINTR) return {std::move(why)};
        }
        if (std::chrono::steady_clock::now() >= deadline) return {std::move(why), true};
        why.Drop();  // the next try finds it again, or a cause that has taken its place
        Os().Pause(std::chrono::milliseconds(20));
    }
}

// Why the task manager connected on `fd`, at `path`, is refused, no error where it is taken: one
// of another user could be anyone's program.
Error PeerRefused(int fd, const std::string& path) {
    ucred cred{};
    if (Os().PeerCredentials(fd, cred) != 0) {
        const int err = errno;
        return Error::Said("cannot tell which user the program at " + Quoted(path) + " runs as: " + std::strerror(err));
    }
    if (cred.uid == Os().UserId()) return {};
    return Error::Said("the program at " + Quoted(path) + " runs as the user " + UserNamed(cred.uid) +
                       ", not as this user, " + UserNamed(Os().UserId()) +
                       ", and a task manager of another user is not taken: start it as this user");
}

// A run's exchange starts afresh: no stop, no failure, no connection.
Session& FreshSession() {
    Session& session = taskmgr::TheSession();
    TaskMgrProcess::CancelTokenSource = std::stop_source();
    session.stopResult = TaskMgrResult::OK;
    session.notConnected.reset();
    session.socketPath.clear();
    session.lastAnswered.clear();
    session.failureLogged = false;
    session.pipe.Close();
    return session;
}
}  // namespace

bool TaskMgrProcess::TimedOut() { return taskmgr::TheSession().pipe.timedOut; }

bool TaskMgrProcess::Initialize() {
    FreshSession();
    IsIndependentProcess = true;
    return true;
}

bool TaskMgrProcess::Initialize(const std::string& pipeName, std::chrono::milliseconds timeout) {
    Session& session = FreshSession();
    IsIndependentProcess = false;
    // Said in the log at the first message, the log being started after the connection.
    auto fail = [&session](std::string cause, std::optional<std::chrono::milliseconds> waited = {}) {
        session.notConnected = taskmgr::NotConnected{std::move(cause), waited};
        return false;
    };
    if (!kelvane::files::IsPlainName(pipeName)) return fail("the pipe name " + Quoted(pipeName) + " is no file name");
    const std::string folder = PipeFolder();
    session.socketPath = kelvane::files::JoinPath(folder, pipeName);
    Tries tried =
        Connect(session.pipe, folder, pipeName, session.socketPath, std::chrono::steady_clock::now() + timeout);
    Error why = std::move(tried.why);
    if (!why) why = PeerRefused(session.pipe.fd, session.socketPath);
    if (!why) {
        session.pipe.connected = true;
        return true;
    }
    session.pipe.Close();
    // Each cause names the folder or the socket in it: where that is not where the user may have
    // looked for it, it says why.
    std::string cause = why.Text();
    if (std::optional<std::string> chosen = FolderChosen()) cause += "; " + *chosen;
    if (tried.waitedOut) return fail(std::move(cause), timeout);
    return fail(std::move(cause));
}

bool TaskMgrProcess::IsConnected() { return taskmgr::TheSession().pipe.connected; }

std::string TaskMgrProcess::NotConnectedNotice() {
    const Session& session = taskmgr::TheSession();
    if (IsIndependentProcess || session.pipe.connected || !session.notConnected) return {};
    const taskmgr::NotConnected& failed = *session.notConnected;
    std::string text = failed.waited && failed.waited->count() > 0
                           ? "no task manager answered on the pipe " + Quoted(session.socketPath) + " within " +
                                 InSeconds(*failed.waited) + " (" + failed.cause + ")"
                           : "no task manager can be reached: " + failed.cause;
    text += "; the run stops at its first report of progress, as it starts to read the link file, and writes none of "
            "its outputs. -ip runs without a task manager; " +
            std::string(kConnectTimeoutVariable) + " sets the wait, in seconds";
    if (std::optional<std::string> untaken = taskmgr::UntakenValue(kConnectTimeoutVariable))
        text += ", but " + kelvane::QuotedValue(*untaken) + " is not taken: it " + taskmgr::NoSeconds(*untaken);
    return text;
}

}  // namespace frontends
