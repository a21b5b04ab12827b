#include "frontends/TaskMgrProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "kelvane/Core.h"
#include "kelvane/files/FileSystem.h"
#include "kelvane/files/Paths.h"

namespace frontends {

std::stop_source TaskMgrProcess::CancelTokenSource;
bool TaskMgrProcess::IsIndependentProcess = false;
static TaskMgrResult stopResult = TaskMgrResult::OK;
static std::string connectFailure;  // why Initialize did not connect
static bool failureLogged = false;

// The first failure of the exchange is logged with its cause: the failures after it follow
// from it.
static TaskMgrResult Failed(const std::string& why) {
    if (!failureLogged) kelvane::ExportLogger::WriteLine("task manager: " + why);
    failureLogged = true;
    return TaskMgrResult::Error;
}

namespace {

constexpr size_t kMaxReplyLength = 64 * 1024;
using Clock = std::chrono::steady_clock;

// Set by the first stop signal, which also makes the wake pipe readable, so that a wait
// for a reply ends at once whichever thread the signal reached.
std::atomic<bool> interrupted{false};
int wakeRead = -1, wakeWrite = -1;

void OnStopSignal(int sig) {
    if (interrupted.exchange(true)) {
        // The second one ends the program at once, as it would without this handler.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    int saved = errno;
    if (wakeWrite >= 0) (void)!::write(wakeWrite, "x", 1);
    errno = saved;
}

struct Pipe {
    int fd = -1;
    bool connected = false;
    bool timedOut = false;      // a wait ran out: the exchange is out of step for good
    bool overlong = false;      // a reply line too long to take: the same
    bool cut = false;           // a stop signal ended a wait for a reply: the same
    std::string pending;        // bytes read past the last reply line
    bool skipLeadingLF = false; // the last line ended with CR: a following LF belongs to it

    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        connected = false;
        timedOut = false;
        overlong = false;
        cut = false;
        pending.clear();
        skipLeadingLF = false;
    }

    // Waits until the socket is ready for `events`; false on a failure or when the deadline
    // passes, which sets timedOut, or when a stop signal ends a wait for input, which sets cut.
    bool Wait(short events, Clock::time_point deadline) {
        for (;;) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p[2] = {{fd, events, 0}, {wakeRead, POLLIN, 0}};
            nfds_t watched = (events & POLLIN) && wakeRead >= 0 ? 2 : 1;
            int r = ::poll(p, watched, static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX)));
            if (r > 0 && p[0].revents != 0) return true;
            if (r > 0) {
                cut = true;
                return false;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (Clock::now() < deadline) continue;
            timedOut = true;
            return false;
        }
    }

    bool WriteAll(const std::string& bytes, Clock::time_point deadline) {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            if (!Wait(POLLOUT, deadline)) return false;
            ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return false;
            p += n;
            left -= static_cast<size_t>(n);
        }
        return true;
    }

    enum class Read { Line, EndOfStream, Failure };

    bool OutOfStep() const { return timedOut || overlong || cut; }

    // One reply line without its terminator. A line longer than kMaxReplyLength, or one that
    // has not come by the deadline, is a failure; the rest of a line too long is never read, so
    // that it cannot pass for the replies to later batches.
    Read ReadLine(std::string& line, Clock::time_point deadline) {
        line.clear();
        bool any = false;
        for (;;) {
            while (!pending.empty()) {
                char c = pending.front();
                pending.erase(0, 1);
                if (skipLeadingLF) {
                    skipLeadingLF = false;
                    if (c == '\n') continue;
                }
                if (c == '\n') return Read::Line;
                if (c == '\r') {
                    skipLeadingLF = true;
                    return Read::Line;
                }
                line += c;
                any = true;
                if (line.size() > kMaxReplyLength) {
                    overlong = true;
                    return Read::Failure;
                }
            }
            if (!Wait(POLLIN, deadline)) return Read::Failure;
            char buf[512];
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n < 0) return Read::Failure;
            // A last line without terminator still counts.
            if (n == 0) return any ? Read::Line : Read::EndOfStream;
            pending.append(buf, static_cast<size_t>(n));
        }
    }
};

Pipe& ThePipe() {
    static Pipe p;
    return p;
}

// The folder must be ours alone, or anyone could stand in for the task manager.
bool FolderIsPrivate(const std::string& folder) {
    struct stat st {};
    if (kelvane::files::Os().StatAt(AT_FDCWD, folder.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == kelvane::files::Os().UserId() && (st.st_mode & 077) == 0;
}

std::string Sanitize(const std::string& text, bool bars) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n') out += ' ';
        else if (bars && c == '|') out += "\xC2\xA6";
        else out += c;
    }
    return out;
}

std::string Late(const std::string& first) {
    return "no reply to " + first + " within " + std::to_string(TaskMgrProcess::ReplyTimeout().count()) + " ms";
}

// Sends the lines of a batch; false, saying why, on a failure.
bool SendLines(Pipe& pipe, const std::vector<std::string>& lines, Clock::time_point deadline, std::string& why) {
    for (const auto& line : lines)
        if (!pipe.WriteAll(Sanitize(line, false) + "\r\n", deadline)) {
            int err = errno;
            why = pipe.timedOut ? Late(lines.front()) : std::string("cannot send: ") + std::strerror(err);
            return false;
        }
    return true;
}

}  // namespace

const char* ToString(TaskMgrResult result) {
    switch (result) {
    case TaskMgrResult::OK:
        return "OK";
    case TaskMgrResult::Pause:
        return "Pause";
    case TaskMgrResult::Cancel:
        return "Cancel";
    default:
        return "Error";
    }
}

std::string TaskMgrProcess::PipeFolder() {
    if (auto r = kelvane::files::Os().Variable("XDG_RUNTIME_DIR"); r && r->starts_with('/'))
        return *r + "/pivralink";
    // A fixed place, not the temporary folder: the task manager must find it whatever TMPDIR says.
    return "/tmp/pivralink-" + std::to_string(kelvane::files::Os().UserId());
}

// A number of seconds as a user writes one: decimal digits, a fraction after a point allowed
// ("30", "2.5"); no sign, exponent, hexadecimal or space.
static std::optional<double> Seconds(std::string_view text) {
    auto digits = [](std::string_view d) {
        return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const size_t point = text.find('.');
    if (!digits(text.substr(0, point)) || (point != std::string_view::npos && !digits(text.substr(point + 1))))
        return std::nullopt;
    double seconds = 0;
    std::from_chars(text.data(), text.data() + text.size(), seconds);
    return seconds;
}

std::chrono::milliseconds TaskMgrProcess::ReplyTimeout() {
    if (const std::optional<std::string> t = kelvane::files::Os().Variable("PIVRALINK_TASKMGR_TIMEOUT")) {
        if (auto seconds = Seconds(*t); seconds && *seconds > 0 && *seconds <= 86400)
            return std::chrono::milliseconds(static_cast<int64_t>(std::ceil(*seconds * 1000)));
        // Asked for at every batch: a value is said once, not at every batch.
        static std::mutex mutex;
        static std::optional<std::string> said;
        std::lock_guard lock(mutex);
        if (said != t) {
            said = t;
            static_assert(kDefaultReplyTimeout.count() % 1000 == 0);
            kelvane::ExportLogger::WriteWhenOpen("PIVRALINK_TASKMGR_TIMEOUT=\"" + *said +
                                                 "\" is no number of seconds above 0 and up to 86400: " +
                                                 std::to_string(kDefaultReplyTimeout.count() / 1000) +
                                                 " seconds are used");
        }
    }
    return kDefaultReplyTimeout;
}

bool TaskMgrProcess::TimedOut() { return ThePipe().timedOut; }

std::string TaskMgrProcess::ProtocolField(const std::string& text) { return Sanitize(text, true); }

bool TaskMgrProcess::Initialize() {
    CancelTokenSource = std::stop_source();
    stopResult = TaskMgrResult::OK;
    connectFailure.clear();
    failureLogged = false;
    ThePipe().Close();
    IsIndependentProcess = true;
    return true;
}

bool TaskMgrProcess::Initialize(const std::string& pipeName, std::chrono::milliseconds timeout) {
    CancelTokenSource = std::stop_source();
    stopResult = TaskMgrResult::OK;
    IsIndependentProcess = false;
    failureLogged = false;
    Pipe& pipe = ThePipe();
    pipe.Close();
    // Said in the log at the first message, the log being started after the connection.
    auto fail = [](std::string why) {
        connectFailure = std::move(why);
        return false;
    };
    if (!kelvane::files::IsPlainName(pipeName)) return fail("the pipe name \"" + pipeName + "\" is no file name");
    std::string folder = PipeFolder();
    std::string path = folder + "/" + pipeName;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return fail("the socket path " + path + " is too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string why = "the folder " + folder + " is missing, or not the user's own and private";
    for (;;) {
        if (FolderIsPrivate(folder)) {
            pipe.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (pipe.fd < 0) return fail(std::string("cannot make a socket: ") + std::strerror(errno));
            if (::connect(pipe.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
            int err = errno;
            ::close(pipe.fd);
            pipe.fd = -1;
            why = "cannot connect to " + path + ": " + std::strerror(err);
            if (err != ENOENT && err != ECONNREFUSED && err != EAGAIN && err != EINTR) return fail(why);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(why + " (waited " + std::to_string(timeout.count()) + " ms)");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(pipe.fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        cred.uid != kelvane::files::Os().UserId()) {
        pipe.Close();
        return fail("the peer at " + path + " is not of this user");
    }
    pipe.connected = true;
    return true;
}

bool TaskMgrProcess::IsConnected() { return ThePipe().connected; }

void TaskMgrProcess::CancelOnSignals() {
    int fds[2];
    if (wakeRead < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool TaskMgrProcess::Interrupted() { return interrupted.load(); }

TaskMgrResult TaskMgrProcess::StopResult() {
    if (!CancelTokenSource.stop_requested()) return TaskMgrResult::OK;
    return stopResult == TaskMgrResult::OK ? TaskMgrResult::Cancel : stopResult;
}

static TaskMgrResult Stopped(TaskMgrResult r) {
    if (!TaskMgrProcess::CancelTokenSource.stop_requested()) stopResult = r;
    TaskMgrProcess::CancelTokenSource.request_stop();
    return r;
}

// The task manager learns of files in place as under a "Cancel" reply. The reply is not
// awaited, as a stop signal cuts a wait short; it would pass for the end message's, which is
// then not awaited either.
static TaskMgrResult ReportAfterStop(const std::vector<std::string>& messages) {
    Pipe& pipe = ThePipe();
    if (!TaskMgrProcess::IsIndependentProcess && pipe.connected && !pipe.OutOfStep()) {
        if (std::string why; !SendLines(pipe, messages, Clock::now() + TaskMgrProcess::ReplyTimeout(), why)) Failed(why);
        pipe.cut = true;
    }
    return Stopped(TaskMgrResult::Cancel);
}

// One batch and its reply; `filesInPlace` for a report of files that a stop cannot take back.
static TaskMgrResult Exchange(const std::vector<std::string>& messages, bool filesInPlace) {
    // A stop signal answers as a "Cancel" reply would; only the end message, and a report of
    // files in place, go out after it.
    if (TaskMgrProcess::Interrupted())
        return filesInPlace ? ReportAfterStop(messages) : Stopped(TaskMgrResult::Cancel);
    if (TaskMgrProcess::IsIndependentProcess) return TaskMgrResult::OK;
    Pipe& pipe = ThePipe();
    if (!pipe.connected) return Failed("not connected: " + connectFailure);
    // A late reply to an earlier batch, or the rest of a reply too long, would be taken for
    // this one's: after either nothing more is exchanged.
    if (pipe.OutOfStep()) return Stopped(TaskMgrResult::Error);
    auto deadline = Clock::now() + TaskMgrProcess::ReplyTimeout();
    if (std::string why; !SendLines(pipe, messages, deadline, why))
        return pipe.timedOut ? Stopped(Failed(why)) : Failed(why);
    std::string reply;
    Pipe::Read got = pipe.ReadLine(reply, deadline);
    if (got == Pipe::Read::Failure) {
        int err = errno;
        if (pipe.cut) return Stopped(TaskMgrResult::Cancel);
        if (pipe.overlong) return Stopped(Failed("a reply longer than " + std::to_string(kMaxReplyLength) + " bytes"));
        return pipe.timedOut ? Stopped(Failed(Late(messages.front()))) : Failed(std::string("cannot read: ") + std::strerror(err));
    }
    if (got == Pipe::Read::Line && reply == "OK") return TaskMgrResult::OK;
    if (got == Pipe::Read::EndOfStream) return Stopped(Failed("the connection was closed"));
    if (reply == "Pause") return Stopped(TaskMgrResult::Pause);
    if (reply == "Cancel") return Stopped(TaskMgrResult::Cancel);
    return Stopped(Failed("the reply to " + messages.front() + " is \"" + reply + "\""));
}

TaskMgrResult TaskMgrProcess::SendMessages(const std::vector<std::string>& messages) {
    return Exchange(messages, false);
}

TaskMgrResult TaskMgrProcess::SendMessage(const std::string& message) {
    return SendMessages({message});
}

TaskMgrResult TaskMgrProcess::SetProgressValue(int64_t value) {
    return SendMessage("SetProgressValue|" + std::to_string(value));
}

TaskMgrResult TaskMgrProcess::SetFinishedReadLinkFile() {
    return SendMessage("SetFinishedReadLinkFile");
}

TaskMgrResult TaskMgrProcess::SetFinishedManufacturer(const std::string& partsGuid) {
    return Exchange({"ManufacturerFamily|" + ProtocolField(partsGuid)}, true);
}

TaskMgrResult TaskMgrProcess::SetSkippedManufacturer(const std::string& partsGuid) {
    return SendMessage("SkipFamily|" + ProtocolField(partsGuid));
}

TaskMgrResult TaskMgrProcess::RegisterSectionInfos(const std::vector<TaskMgrSectionInfo>& sections) {
    if (IsIndependentProcess) return TaskMgrResult::OK;
    std::vector<std::string> lines;
    lines.push_back("RegisterSectionInfos|" + std::to_string(sections.size()));
    for (const auto& s : sections)
        lines.push_back(ProtocolField(s.Message) + "|" + ProtocolField(s.CountText) + "|" +
                        std::to_string(s.Ratio) + "|" + (s.EnabledPause ? "True" : "False") + "|" +
                        (s.EnabledCancel ? "True" : "False"));
    return SendMessages(lines);
}

TaskMgrResult TaskMgrProcess::SetProgressSection(int section, int maxValue) {
    return SendMessage("SetProgressSection|" + std::to_string(section) + "|" +
                       std::to_string(maxValue));
}

TaskMgrResult TaskMgrProcess::ProgressPerformStep() {
    // One step per element: in independent mode nothing is built for it, unless a stop signal came.
    if (IsIndependentProcess && !Interrupted()) return TaskMgrResult::OK;
    return SendMessage("ProgressPerformStep");
}

void TaskMgrProcess::End(TaskMgrResult result) {
    if (IsIndependentProcess) return;
    Pipe& pipe = ThePipe();
    try {
        if (pipe.connected) {
            // Out of step, the end message still goes out, but its reply is not awaited.
            bool await = !pipe.OutOfStep();
            auto deadline = Clock::now() + ReplyTimeout();
            if (pipe.WriteAll(std::string("End|") + ToString(result) + "\r\n", deadline) && await) {
                std::string ignored;
                pipe.ReadLine(ignored, deadline);
            }
        }
    } catch (...) {
        // Nothing is left to report to: the pipe is closed below.
    }
    pipe.Close();
}

}  // namespace frontends
