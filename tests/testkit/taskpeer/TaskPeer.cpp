/*
 * Plays the server end of a Unix socket for tests and starts the programs under test. The
 * constructor binds the socket and starts one thread, in which Serve accepts connections and
 * Handle groups incoming lines into batches, records them and answers by the rules. The recorded
 * lines, bytes and replies are shared with the test's thread under mutex_, and a stop flag polled
 * about every 50 ms ends the thread. RunProcess is independent of the peer: it forks, prepares the
 * child's environment, streams and limits, and waits for its end or a deadline.
 */
#include "TaskPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testkit {

// A socket file left at the path is unlinked first, since bind fails on an existing one. The
// destructor does not run when a constructor throws, so the failure path closes the descriptor
// itself.
TaskPeer::TaskPeer(const std::string& runtimeDir, const std::string& pipeName, std::vector<PeerRule> rules,
                   std::string lineEnd)
    : rules_(std::move(rules)), lineEnd_(std::move(lineEnd)) {
    const std::string folder = runtimeDir + "/pivralink";
    socketPath_ = folder + "/" + pipeName;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Checked before anything is made: a path the socket cannot have leaves nothing behind.
    if (socketPath_.size() >= sizeof addr.sun_path)
        throw std::runtime_error("cannot serve " + socketPath_ + ": the path has " +
                                 std::to_string(socketPath_.size()) + " bytes, a socket's at most " +
                                 std::to_string(sizeof addr.sun_path - 1));
    ::mkdir(runtimeDir.c_str(), 0700);
    // A folder that already exists is accepted, and the chmod below then gives it the same mode as
    // a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + folder + ": " + std::strerror(errno));
    ::chmod(folder.c_str(), 0700);
    ::unlink(socketPath_.c_str());
    // The extra byte is the terminating null; the length check above guarantees room for it.
    std::memcpy(addr.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        // Taken before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        throw std::runtime_error("cannot serve " + socketPath_ + ": " + why);
    }
    // Started last, because Serve uses listenFd_. The socket already listens, so a client
    // connecting before the first accept waits in the backlog.
    thread_ = std::thread([this] { Serve(); });
}

TaskPeer::~TaskPeer() { Stop(); }

// The thread is joined before the descriptor is closed, so Serve never polls a closed or reused
// one. A second call, such as the destructor's after an explicit Stop, finds nothing left to do.
void TaskPeer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(socketPath_.c_str());
    }
}

std::vector<std::string> TaskPeer::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string TaskPeer::Raw() const {
    std::lock_guard lock(mutex_);
    return raw_;
}

std::vector<std::string> TaskPeer::Replies() const {
    std::lock_guard lock(mutex_);
    return replies_;
}

void TaskPeer::Serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit bounds how long an idle peer takes to notice stop_.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        // Connections are served one at a time: a second client waits until the first connection
        // has ended.
        Handle(fd);
        ::close(fd);
    }
}

void TaskPeer::Handle(int fd) {
    std::string pending;
    // Local to the connection, so a rule's nth starts again from 1 with each new one.
    std::map<std::string, int> seen;  // batches counted per rule prefix
    // Set after a CR so that a following LF is not taken for another, empty line. It outlives a
    // single readLine call, so a CR LF split between two receives still ends just one line.
    bool skipLF = false;
    // Reads one line; false at the end of the stream or when stopped.
    auto readLine = [&](std::string& line) {
        line.clear();
        for (;;) {
            while (!pending.empty()) {
                char c = pending.front();
                pending.erase(0, 1);
                if (skipLF) {
                    skipLF = false;
                    if (c == '\n') continue;
                }
                if (c == '\n') return true;
                if (c == '\r') {
                    skipLF = true;
                    return true;
                }
                line += c;
            }
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 50);
            if (r == 0) {
                if (stop_) return false;
                continue;
            }
            char buf[512];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Text after the last terminator is not returned as a line; it shows only in raw_.
            if (n <= 0) return false;
            {
                std::lock_guard lock(mutex_);
                raw_.append(buf, static_cast<size_t>(n));
            }
            pending.append(buf, static_cast<size_t>(n));
        }
    };
    std::string line;
    bool silent = false;
    while (readLine(line)) {
        std::vector<std::string> batch{line};
        const std::string head = "RegisterSectionInfos|";
        if (line.rfind(head, 0) == 0) {
            // The number after the head says how many more lines belong to the batch:
            // "RegisterSectionInfos|2" makes a batch of three lines. Without a number atoi gives 0
            // and the line stands alone. If the stream ends early, the shorter batch is still
            // recorded.
            int count = std::atoi(line.c_str() + head.size());
            for (int i = 0; i < count && readLine(line); ++i) batch.push_back(line);
        }
        {
            std::lock_guard lock(mutex_);
            lines_.insert(lines_.end(), batch.begin(), batch.end());
        }
        std::string reply = "OK";
        bool close = false;
        int signal = 0;
        bool signalAfterReply = false;
        // Keeps rules that share a prefix from counting one batch twice. With rules for the 1st
        // and 2nd "A" batch, the second batch raises the count to 2 once, passes the first rule
        // and fires the second. The search stops at the rule that fires, so prefixes found only in
        // later rules are not counted for that batch.
        std::map<std::string, bool> counted;
        for (const auto& rule : rules_) {
            if (batch.front().rfind(rule.prefix, 0) != 0) continue;
            if (!counted[rule.prefix]) {
                ++seen[rule.prefix];
                counted[rule.prefix] = true;
            }
            if (seen[rule.prefix] == rule.nth) {
                reply = rule.reply;
                close = rule.close;
                silent = silent || rule.silent;
                signal = rule.signal;
                signalAfterReply = rule.signalAfterReply;
                break;
            }
        }
        // The kernel supplies the process id of the connected end through SO_PEERCRED. A signal of
        // 0 sends nothing.
        auto sendSignal = [&] {
            ucred peer{};
            socklen_t size = sizeof peer;
            if (signal && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) ::kill(peer.pid, signal);
        };
        // With close or silent no reply will follow, so a signal meant to come after it is sent
        // now.
        if (!signalAfterReply || close || silent) sendSignal();
        if (close) return;
        if (silent) continue;
        {
            std::lock_guard lock(mutex_);
            // Recorded before sending, so a test that has seen the answer also finds it in
            // Replies().
            replies_.push_back(reply);
        }
        // MSG_NOSIGNAL makes a send to a closed end return an error; otherwise SIGPIPE could end
        // the test program.
        std::string out = reply + lineEnd_;
        // A program that has closed its end may still have sent lines: they are recorded.
        if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) silent = true;
        if (signalAfterReply && !silent) sendSignal();
    }
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, int timeoutMs) {
    RunOptions options;
    options.extraEnv = extraEnv;
    options.timeoutMs = timeoutMs;
    return RunProcess(program, args, options);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    // An entry without '=' is its own name, as find then returns npos.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool dropped = false;
        for (const auto& x : options.extraEnv)
            if (nameOf(entry) == nameOf(x)) dropped = true;
        for (const auto& name : options.removedEnv)
            if (nameOf(entry) == name) dropped = true;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());
    // argv and envp only point into program, args and env, which must stay unchanged until the
    // exec. They are built before the fork because allocating memory is not async-signal-safe.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Limits and the umask are set in the child between fork and exec, where only
    // async-signal-safe calls are made, so that the test process itself keeps its own.
    ProcessResult result;
    pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // A file takes precedence over stderrAs. It is opened before the umask and folder change,
        // so a relative name is resolved in the test's own folder.
        if (!options.stderrFile.empty()) {
            int err = ::open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, 2);
        } else if (options.stderrAs == RunOptions::Stderr::Closed) {
            ::close(2);
        } else if (int fds[2]; options.stderrAs == RunOptions::Stderr::PipeWithoutReader && ::pipe(fds) == 0) {
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
        }
        if (options.fileSizeLimit) {
            // SIGXFSZ as a shell leaves it: a write past the limit ends a program that does not
            // ignore it.
            ::signal(SIGXFSZ, SIG_DFL);
            // Soft and hard limit are both set, so an unprivileged child cannot raise it again.
            rlimit l{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        }
        if (options.processLimit) {
            rlimit l{options.processLimit, options.processLimit};
            ::setrlimit(RLIMIT_NPROC, &l);
        }
        if (options.addressSpaceLimit) {
            rlimit l{options.addressSpaceLimit, options.addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &l);
        }
        if (options.umask >= 0) ::umask(mode_t(options.umask));
        if (options.ownProcessGroup) ::setpgid(0, 0);
        // A relative program path is resolved after this change of folder. _exit skips the exit
        // handlers and buffered output copied from the test process.
        if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    int status = 0;
    for (;;) {
        // Returns 0 while the child runs, so the loop looks again every 2 ms until the deadline.
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed child has been reaped above, so no zombie remains; exitCode stays -1.
            result.timedOut = true;
            return result;
        }
        ::usleep(2000);
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace testkit
