// A stand-in task manager for tests and for trying the programs by hand: it serves the socket
// a front end connects to, answers each batch from a script and records what it received.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

// How the peer answers the nth batch (counted from 1) whose first line starts with `prefix`.
// An empty `reply` with `close` set closes the connection instead of answering; `silent`
// keeps the connection open and never answers that batch or any later one, while the peer
// goes on recording what it receives. A `signal` is sent to the program at the other end
// first, or with `signalAfterReply` right after the reply (when there is one), which the
// program then finds waiting before it learns of the signal.
struct PeerRule {
    std::string prefix;
    int nth = 1;
    std::string reply;
    bool close = false;
    bool silent = false;
    int signal = 0;
    bool signalAfterReply = false;
};

class TaskPeer {
public:
    // Serves <runtimeDir>/pivralink/<pipeName> once constructed. <runtimeDir> is made when missing
    // (the tests hand a folder of their own), pivralink/ in it with mode 0700 as the programs
    // want it. Throws std::runtime_error, saying why, when the socket cannot be served there.
    TaskPeer(const std::string& runtimeDir, const std::string& pipeName, std::vector<PeerRule> rules = {},
             std::string lineEnd = "\r\n");
    ~TaskPeer();
    TaskPeer(const TaskPeer&) = delete;
    TaskPeer& operator=(const TaskPeer&) = delete;

    // Stops serving and waits for the serving thread.
    void Stop();

    const std::string& SocketPath() const { return socketPath_; }
    std::vector<std::string> Lines() const;  // received lines without their terminator
    std::string Raw() const;                 // every byte received
    int Connections() const { return connections_; }
    // The replies sent, one per answered batch.
    std::vector<std::string> Replies() const;

private:
    void Serve();
    void Handle(int fd);

    std::string socketPath_;
    std::vector<PeerRule> rules_;
    std::string lineEnd_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> replies_;
    std::string raw_;
    std::thread thread_;
};

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not end normally or was killed on time-out
    bool timedOut = false;
};

// What a child process is started with beyond its arguments.
struct RunOptions {
    std::vector<std::string> extraEnv;    // "NAME=value", replacing an inherited entry
    std::vector<std::string> removedEnv;  // names of inherited entries the child does not get
    size_t addressSpaceLimit = 0;         // RLIMIT_AS in bytes, 0 for none
    size_t fileSizeLimit = 0;             // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it, 0 for none
    size_t processLimit = 0;              // RLIMIT_NPROC, as `ulimit -u` sets it (root is not bound), 0 for none
    int umask = -1;                       // the child's umask, -1 for the test process's own
    std::string workingFolder;            // the child's current folder, the test process's own when empty
    int timeoutMs = 60000;                // the child is killed after this long
    std::string stderrFile;               // the child's standard error goes here when set
    // Otherwise: /dev/null, closed (as by "2>&-"), or a pipe whose reader has gone.
    enum class Stderr { Null, Closed, PipeWithoutReader } stderrAs = Stderr::Null;
    // The child leads a process group of its own: what is sent to the test's group misses it, as
    // does the SIGHUP and SIGCONT that the kernel sends to a group with a stopped member when the
    // last of its members whose parent is outside it ends (a shell or a runner above the tests).
    bool ownProcessGroup = false;
};

// Runs a program with extra environment entries ("NAME=value"), its output sent to /dev/null,
// killing it after timeoutMs.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, int timeoutMs = 60000);
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);

}  // namespace testkit
