// The connection to the task manager's socket, or independent mode without one. The connection
// learns its environment and its user from the system, as it makes its socket, signals and
// waits: the file layer's seam stands in for the file layer's effects alone.
#include "TaskMgrConnection.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "TaskMgrTimeout.h"
#include "kelvane/Error.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace frontends {

using kelvane::Quoted;
using kelvane::files::UserNamed;
using taskmgr::Pipe;
using taskmgr::Session;

std::stop_source TaskMgrProcess::CancelTokenSource;
bool TaskMgrProcess::IsIndependentProcess = false;

Session& taskmgr::TheSession() {
    static Session s;
    return s;
}

namespace {

// The runtime folder that XDG_RUNTIME_DIR names, where it names one (an absolute path).
const char* RuntimeFolder() {
    const char* r = std::getenv("XDG_RUNTIME_DIR");
    return r && r[0] == '/' ? r : nullptr;
}

// What stands at `path`, as lstat found it (`st`): a link with where it leads.
std::string WhatIsAt(const std::string& path, const struct stat& st) {
    if (!S_ISLNK(st.st_mode)) return kelvane::files::KindOf(st.st_mode);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return n < 0 ? "a link" : "a link to " + Quoted(std::string(target, static_cast<size_t>(n)));
}

// Why the pipe's folder is refused, empty when it is taken: it must be a real folder, the
// user's own and closed to everybody else, or anyone could stand in for the task manager.
std::string FolderRefused(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        const int err = errno;
        return err == ENOENT ? "the folder " + Quoted(folder) + " is missing"
                             : "cannot look at the folder " + Quoted(folder) + ": " + std::strerror(err);
    }
    if (!S_ISDIR(st.st_mode)) return Quoted(folder) + " is " + WhatIsAt(folder, st) + ", not a folder";
    if (st.st_uid != ::geteuid())
        return "the folder " + Quoted(folder) + " belongs to the user " + UserNamed(st.st_uid) +
               ", not to this user, " + UserNamed(::geteuid());
    if ((st.st_mode & 077) == 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const char* who = (st.st_mode & 070) == 0   ? "others"
                      : (st.st_mode & 007) == 0 ? "its group"
                                                : "its group and others";
    return "the folder " + Quoted(folder) + " has mode " + mode + ", which lets " + who +
           " in: it must be closed to everybody but its user, as with mode 0700";
}

// Why nothing answers at the socket's path, which refused the connection: nothing listens on a
// socket there, or what is there is no socket.
std::string Refused(const std::string& path) {
    struct stat at {};
    struct stat led {};
    if (::lstat(path.c_str(), &at) != 0 || ::stat(path.c_str(), &led) != 0)
        return "cannot connect to " + Quoted(path) + ": " + std::strerror(ECONNREFUSED);  // gone since
    if (S_ISSOCK(led.st_mode)) return "the socket " + Quoted(path) + " is there, but nothing listens on it";
    std::string what = WhatIsAt(path, at);
    if (S_ISLNK(at.st_mode)) what += ", which leads to " + std::string(kelvane::files::KindOf(led.st_mode));
    return Quoted(path) + " is " + what + ", not a socket";
}

// Where the pipe's folder is not in the folder that XDG_RUNTIME_DIR names, why, and that TMPDIR
// does not move it either; empty where XDG_RUNTIME_DIR names it.
std::string FolderChosen() {
    if (RuntimeFolder()) return {};
    const char* r = std::getenv("XDG_RUNTIME_DIR");
    std::string text = r ? "XDG_RUNTIME_DIR=" + Quoted(r) + " is no absolute path" : "XDG_RUNTIME_DIR is unset";
    text += ", so " + Quoted(TaskMgrProcess::PipeFolder()) + " is used";
    if (const char* t = std::getenv("TMPDIR"); t && *t) text += ", and TMPDIR is not";
    return text;
}

// Connects `pipe` to the socket at `path`, in `folder`, waiting until `deadline` for the folder
// to be taken and the task manager to listen. Empty once connected; else why not, with
// `waitedOut` set where the wait ran out.
std::string Connect(Pipe& pipe, const std::string& folder, const std::string& path,
                    std::chrono::steady_clock::time_point deadline, bool& waitedOut) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return "the socket path " + Quoted(path) + " is too long";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        std::string why = FolderRefused(folder);
        if (why.empty()) {
            pipe.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (pipe.fd < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
            if (::connect(pipe.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return {};
            int err = errno;
            ::close(pipe.fd);
            pipe.fd = -1;
            why = err == ECONNREFUSED ? Refused(path) : "cannot connect to " + Quoted(path) + ": " + std::strerror(err);
            if (err != ENOENT && err != ECONNREFUSED && err != EAGAIN && err != EINTR) return why;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            waitedOut = true;
            return why;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Why the task manager connected on `fd`, at `path`, is refused, empty when it is taken: one of
// another user could be anyone's program.
std::string PeerRefused(int fd, const std::string& path) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        const int err = errno;
        return "cannot tell which user the program at " + Quoted(path) + " runs as: " + std::strerror(err);
    }
    if (cred.uid == ::geteuid()) return {};
    return "the program at " + Quoted(path) + " runs as the user " + UserNamed(cred.uid) + ", not as this user, " +
           UserNamed(::geteuid()) + ", and a task manager of another user is not taken: start it as this user";
}

// A run's exchange starts afresh: no stop, no failure, no connection.
Session& FreshSession() {
    Session& session = taskmgr::TheSession();
    TaskMgrProcess::CancelTokenSource = std::stop_source();
    session.stopResult = TaskMgrResult::OK;
    session.connectFailure.clear();
    session.connectCause.clear();
    session.socketPath.clear();
    session.waitedOut = std::chrono::milliseconds(0);
    session.lastAnswered.clear();
    session.failureLogged = false;
    session.pipe.Close();
    return session;
}
}  // namespace

std::string TaskMgrProcess::PipeFolder() {
    if (const char* r = RuntimeFolder()) return kelvane::files::JoinPath(r, "pivralink");
    // A fixed place, not the temporary folder: the task manager must find it whatever TMPDIR says.
    return "/tmp/pivralink-" + std::to_string(::geteuid());
}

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
    auto fail = [&session](std::string why, std::string waited = {}) {
        session.connectCause = why;
        session.connectFailure = std::move(why) + waited;
        return false;
    };
    if (!kelvane::files::IsPlainName(pipeName)) return fail("the pipe name " + Quoted(pipeName) + " is no file name");
    const std::string folder = PipeFolder();
    session.socketPath = kelvane::files::JoinPath(folder, pipeName);
    bool waitedOut = false;
    std::string why =
        Connect(session.pipe, folder, session.socketPath, std::chrono::steady_clock::now() + timeout, waitedOut);
    if (why.empty()) why = PeerRefused(session.pipe.fd, session.socketPath);
    if (why.empty()) {
        session.pipe.connected = true;
        return true;
    }
    session.pipe.Close();
    // Each cause names the folder or the socket in it: where that is not where the user may have
    // looked for it, it says why.
    if (std::string chosen = FolderChosen(); !chosen.empty()) why += "; " + chosen;
    if (waitedOut) {
        session.waitedOut = timeout;
        return fail(why, " (waited " + std::to_string(timeout.count()) + " ms)");
    }
    return fail(why);
}

bool TaskMgrProcess::IsConnected() { return taskmgr::TheSession().pipe.connected; }

std::string TaskMgrProcess::NotConnectedNotice() {
    const Session& session = taskmgr::TheSession();
    if (IsIndependentProcess || session.pipe.connected || session.connectFailure.empty()) return {};
    std::string text = session.waitedOut.count() > 0
                           ? "no task manager answered on the pipe " + Quoted(session.socketPath) + " within " +
                                 InSeconds(session.waitedOut) + " (" + session.connectCause + ")"
                           : "no task manager can be reached: " + session.connectCause;
    text += "; the run stops at its first report of progress, as it starts to read the link file, and writes none of "
            "its outputs. -ip runs without a task manager; " +
            std::string(kConnectTimeoutVariable) + " sets the wait, in seconds";
    if (std::optional<std::string> untaken = taskmgr::UntakenValue(kConnectTimeoutVariable))
        text += ", but " + Quoted(*untaken) + " is not taken: it " + taskmgr::kNoSeconds;
    return text;
}

}  // namespace frontends
