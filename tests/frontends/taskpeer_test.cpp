// The scripted task manager as a person runs it: it says when it is ready and where, serves a
// front end there, and refuses a path it cannot use with a message and exit 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "frontends/TaskMgrProcess.h"

namespace fs = std::filesystem;
using frontends::TaskMgrProcess;
using frontends::TaskMgrResult;

namespace {

// taskpeer with its three standard streams on pipes.
class Peer {
public:
    // Starts the program with args after its own path; execv needs an argument list ending in
    // null, and the pointers in argv stay valid because args outlives the fork.
    explicit Peer(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        // O_CLOEXEC drops the child's copies of all six pipe ends at execv, while the copies dup2
        // makes on 0, 1 and 2 stay open. Otherwise the child would hold the write end of its own
        // input and never see that input end.
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
            throw std::runtime_error("pipe failed");
        std::vector<char*> argv{const_cast<char*>(TASKPEER_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // Only the parent's ends are kept. With the child's ends closed here too, Drain meets the
        // end of a stream once the child has exited.
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Peer() {
        CloseInput();
        // A test that stops at a failed assertion never reaches Finish, so its child is still
        // running and is killed and reaped here. After Finish pid_ is -1 and nothing is signalled.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // The first line of the standard error, waiting at most 10 s for it.
    std::string ErrorLine() {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            // Polls in steps of 100 ms so that the deadline is checked again even when the child
            // writes nothing.
            pollfd p{err_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            // One byte at a time, so whatever follows the newline stays in the pipe for Finish.
            // The newline is dropped; at the end of the stream or the deadline the caller gets
            // what came so far, perhaps nothing.
            if (::read(err_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    // Ends the input (as Enter would), then the exit code and what the streams still held.
    int Finish(std::string& out, std::string& err) {
        // The input is closed before the streams are drained: a child still waiting for its input
        // would keep them open and the reads would not return.
        CloseInput();
        out = Drain(out_);
        err = Drain(err_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The child is reaped and its number may be used again, so the destructor must not signal
        // it.
        pid_ = -1;
        // A child ended by a signal gives 128 plus its number, as in a shell: SIGSEGV, 11, gives
        // 139, which cannot pass for an expected 0 or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    void CloseInput() {
        // Finish and the destructor both come here; the -1 keeps the second call from closing a
        // descriptor number that something else may have taken since.
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    static std::string Drain(int fd) {
        std::string text;
        char buf[512];
        // Reads until read returns 0, when the last write end is closed, or -1 on an error.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        return text;
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

TEST(TaskPeerProgram, SaysWhenItIsReadyAndServesAFrontEndThere) {
    fetest::SocketDir dir;
    fs::create_directory(dir / "run");
    // The rule is matched by the two calls below: the first is answered OK, the second Pause.
    Peer peer({dir / "run", "job", "SetProgressValue:2:Pause"});
    const std::string ready = peer.ErrorLine();
    // The expected path is taken with symbolic links resolved, as the program is to print it.
    const std::string socket = fs::canonical(dir.path()) / "run/pivralink/job";
    EXPECT_NE(ready.find("ready on " + socket), std::string::npos) << ready;
    const std::string hint = "XDG_RUNTIME_DIR=";
    // Must stop the test: with the hint absent, npos plus its 16 characters wraps to 15, and the
    // substr below would cut the line at a meaningless place.
    ASSERT_NE(ready.find(hint), std::string::npos) << ready;
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0) << "listening when it says it is ready";
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    // The folder the line names is the one a front end finds the socket in.
    ::setenv("XDG_RUNTIME_DIR", ready.substr(ready.find(hint) + hint.size()).c_str(), 1);
    ASSERT_TRUE(TaskMgrProcess::Initialize("job"));
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(1), TaskMgrResult::OK);
    EXPECT_EQ(TaskMgrProcess::SetProgressValue(2), TaskMgrResult::Pause);
    TaskMgrProcess::End(TaskMgrResult::OK);
    ::unsetenv("XDG_RUNTIME_DIR");

    std::string out, err;
    EXPECT_EQ(peer.Finish(out, err), 0) << err;
    // The newline belongs to the match, so that a value such as 10 would not pass for 1.
    EXPECT_NE(out.find("SetProgressValue|1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SetProgressValue|2\n"), std::string::npos) << out;
}

struct BadPath {
    const char* name;
    std::string runtimeDir;  // below the test's folder
    std::string pipe;
    std::string said;         // a part of the message
    bool folderMade = false;  // pivralink/ is made before the socket is refused
};

class TaskPeerRefuses : public ::testing::TestWithParam<BadPath> {};

TEST_P(TaskPeerRefuses, APathItCannotUseWithAMessageAndExit2) {
    fetest::SocketDir dir;
    fs::create_directory(dir / "run");
    dir.Write("file", "");
    // A folder that exists but is too long for a socket: 100 characters, the slash before them and
    // the 14 of "/pivralink/job" make 115, over 107 even before the test's own folder is counted.
    fs::create_directories(dir / std::string(100, 'd'));
    const std::string runtimeDir = dir / GetParam().runtimeDir;
    // Taken before the program starts, so that the check below shows whether the program made the
    // folder itself.
    const bool existed = fs::exists(runtimeDir);
    Peer peer({runtimeDir, GetParam().pipe});
    std::string out, err;
    EXPECT_EQ(peer.Finish(out, err), 2) << err;
    // Searching backwards from position 0 can match only at the very start of the message.
    EXPECT_EQ(err.rfind("taskpeer: ", 0), 0u) << err;
    EXPECT_NE(err.find(GetParam().said), std::string::npos) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(fs::exists(runtimeDir), existed) << "a runtime folder it cannot use is not made";
    EXPECT_EQ(fs::exists(runtimeDir + "/pivralink"), GetParam().folderMade);
}

INSTANTIATE_TEST_SUITE_P(Paths, TaskPeerRefuses,
                         ::testing::Values(BadPath{"MissingRuntimeFolder", "absent", "job", "absent"},
                                           BadPath{"RuntimeFolderIsAFile", "file", "job", "not a folder"},
                                           BadPath{"SocketPathTooLong", std::string(100, 'd'), "job",
                                                   "a socket's at most 107"},
                                           BadPath{"PipeNameWithAFolder", "run", "a/job", "run/pivralink/a/job", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every message names the program, a rule it cannot read included, and says what it wanted.
TEST(TaskPeerProgram, RefusesACommandLineItCannotUseWithItsNameAndExit2) {
    fetest::TempDir dir;
    fs::create_directory(dir / "run");
    const std::string usage =
        "usage: taskpeer RUNTIME_DIR PIPE_NAME [PREFIX:N:REPLY|PREFIX:N:close|PREFIX:N:silent]...\n";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // The whole error text is compared, so an extra line fails too. The third row puts a good rule
    // before the bad one, and the message must name only the bad one; the last has two fields
    // instead of three.
    for (const auto& c : std::vector<Case>{
             {{}, "taskpeer: RUNTIME_DIR and PIPE_NAME are missing\n" + usage},
             {{dir / "run"}, "taskpeer: PIPE_NAME is missing\n" + usage},
             {{dir / "run", "job", "SetProgressValue:1:OK", "bogusrule"},
              "taskpeer: bad rule: bogusrule (a rule is PREFIX:N:REPLY|PREFIX:N:close|PREFIX:N:silent)\n"},
             {{dir / "run", "job", "Prefix:1"},
              "taskpeer: bad rule: Prefix:1 (a rule is PREFIX:N:REPLY|PREFIX:N:close|PREFIX:N:silent)\n"}}) {
        Peer peer(c.args);
        std::string out, err;
        EXPECT_EQ(peer.Finish(out, err), 2) << c.said;
        EXPECT_EQ(err, c.said);
        EXPECT_EQ(out, "");
        // The runtime folder itself is usable, so this shows that a refused command line leaves
        // nothing behind in it.
        EXPECT_FALSE(fs::exists(dir / "run/pivralink")) << c.said;
    }
}

}  // namespace
