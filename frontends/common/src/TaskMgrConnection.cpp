// The connection to the task manager's socket, or independent mode without one. The connection
// learns its environment and its user from the system, as it makes its socket, signals and
// waits: the file layer's seam stands in for the file layer's effects alone.
#include "TaskMgrConnection.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kelvane/Error.h"
#include "kelvane/files/Paths.h"

namespace frontends {

using kelvane::Quoted;
using taskmgr::Pipe;
using taskmgr::Session;

std::stop_source TaskMgrProcess::CancelTokenSource;
bool TaskMgrProcess::IsIndependentProcess = false;

Session& taskmgr::TheSession() {
    static Session s;
    return s;
}

// The folder must be ours alone, or anyone could stand in for the task manager.
static bool FolderIsPrivate(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string TaskMgrProcess::PipeFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && r[0] == '/')
        return kelvane::files::JoinPath(r, "pivralink");
    // A fixed place, not the temporary folder: the task manager must find it whatever TMPDIR says.
    return "/tmp/pivralink-" + std::to_string(::geteuid());
}

bool TaskMgrProcess::TimedOut() { return taskmgr::TheSession().pipe.timedOut; }

namespace {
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

bool TaskMgrProcess::Initialize() {
    FreshSession();
    IsIndependentProcess = true;
    return true;
}

bool TaskMgrProcess::Initialize(const std::string& pipeName, std::chrono::milliseconds timeout) {
    Session& session = FreshSession();
    IsIndependentProcess = false;
    Pipe& pipe = session.pipe;
    // Said in the log at the first message, the log being started after the connection.
    auto fail = [&session](std::string why, std::string waited = {}) {
        session.connectCause = why;
        session.connectFailure = std::move(why) + waited;
        return false;
    };
    if (!kelvane::files::IsPlainName(pipeName)) return fail("the pipe name " + Quoted(pipeName) + " is no file name");
    std::string folder = PipeFolder();
    std::string path = kelvane::files::JoinPath(folder, pipeName);
    session.socketPath = path;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return fail("the socket path " + Quoted(path) + " is too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string why = "the folder " + Quoted(folder) + " is missing, or not the user's own and private";
    for (;;) {
        if (FolderIsPrivate(folder)) {
            pipe.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (pipe.fd < 0) return fail(std::string("cannot make a socket: ") + std::strerror(errno));
            if (::connect(pipe.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
            int err = errno;
            ::close(pipe.fd);
            pipe.fd = -1;
            why = "cannot connect to " + Quoted(path) + ": " + std::strerror(err);
            if (err != ENOENT && err != ECONNREFUSED && err != EAGAIN && err != EINTR) return fail(why);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            session.waitedOut = timeout;
            return fail(why, " (waited " + std::to_string(timeout.count()) + " ms)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(pipe.fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        pipe.Close();
        return fail("the peer at " + Quoted(path) + " is not of this user");
    }
    pipe.connected = true;
    return true;
}

bool TaskMgrProcess::IsConnected() { return taskmgr::TheSession().pipe.connected; }

std::string TaskMgrProcess::NotConnectedNotice() {
    const Session& session = taskmgr::TheSession();
    if (IsIndependentProcess || session.pipe.connected || session.connectFailure.empty()) return {};
    std::string text = session.waitedOut.count() > 0
                           ? "no task manager answered on the pipe " + Quoted(session.socketPath) + " within " +
                                 InSeconds(session.waitedOut) + " (" + session.connectCause + ")"
                           : "no task manager can be reached: " + session.connectCause;
    return text + "; the run goes on and reports to none. -ip runs without a task manager; " +
           kConnectTimeoutVariable + " sets the wait, in seconds";
}

}  // namespace frontends
