// The task manager's reply lines against a hostile peer, through the connection both programs
// use. A peer in this process accepts the connection, answers with the input's bytes and closes
// its side; the program sends batches until one is answered with anything but "OK", then ends.
// Each batch must give what its reply line says (OK, Pause, Cancel, anything else Error, no line
// at all Error), and the fields the program sends must stay fields whatever their text.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frontends/TaskMgrProcess.h"
#include "fuzz_check.h"

namespace {

using frontends::TaskMgrProcess;
using frontends::TaskMgrResult;

const char* const kPipeName = "fuzz";
// Longer than the longest reply line the program takes.
constexpr size_t kMaxInput = 1 << 17;
constexpr size_t kMaxTextBytes = 64;
constexpr size_t kMaxReply = 64 * 1024;

int listener() {
    static const int fd = [] {
        const std::string runtime = fuzz::privateFolder();
        FUZZ_CHECK(::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1) == 0, "the runtime folder is set");
        FUZZ_CHECK(::setenv("PIVRALINK_TASKMGR_TIMEOUT", "10", 1) == 0, "the time limit is set");
        const std::string folder = TaskMgrProcess::PipeFolder();
        FUZZ_CHECK(::mkdir(folder.c_str(), 0700) == 0, "the pipe folder is made");
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = folder + "/" + kPipeName;
        FUZZ_CHECK(path.size() < sizeof addr.sun_path, "the socket path fits");
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FUZZ_CHECK(s >= 0, "a socket is made");
        FUZZ_CHECK(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "the socket is bound");
        FUZZ_CHECK(::listen(s, 4) == 0, "the socket listens");
        return s;
    }();
    return fd;
}

// What the replies say, line by line, as the protocol reads them: lines end with LF, CR or CR LF,
// a last line without its end still counts, the end of the stream answers Error, and so does a
// line longer than the longest reply, after which every batch does.
std::vector<TaskMgrResult> expectedResults(const std::string& bytes) {
    std::vector<TaskMgrResult> out;
    auto decode = [](const std::string& line) {
        if (line == "OK") return TaskMgrResult::OK;
        if (line == "Pause") return TaskMgrResult::Pause;
        if (line == "Cancel") return TaskMgrResult::Cancel;
        return TaskMgrResult::Error;
    };
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            line += c;
            if (line.size() > kMaxReply) {
                out.push_back(TaskMgrResult::Error);
                return out;
            }
            continue;
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        out.push_back(decode(line));
        line.clear();
    }
    if (!line.empty()) out.push_back(decode(line));
    out.push_back(TaskMgrResult::Error);
    return out;
}

// One batch of each kind the programs send, in turn; the texts come from the input too.
TaskMgrResult batch(size_t n, const std::string& text) {
    switch (n % 5) {
    case 0:
        return TaskMgrProcess::SetProgressValue(static_cast<int64_t>(n));
    case 1:
        return TaskMgrProcess::SetFinishedManufacturer(text);
    case 2:
        return TaskMgrProcess::RegisterSectionInfos({{text, text, 1, true, false}});
    case 3:
        return TaskMgrProcess::SendMessages({text, "SetProgressSection|1|2"});
    default:
        return TaskMgrProcess::ProgressPerformStep();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string field = TaskMgrProcess::ProtocolField(bytes);
    FUZZ_CHECK(field.find_first_of("\r\n|") == std::string::npos, "a field adds no line and no field");

    const int server = listener();
    FUZZ_CHECK(TaskMgrProcess::Initialize(kPipeName, std::chrono::milliseconds(2000)), "the program connects");
    const int peer = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    FUZZ_CHECK(peer >= 0, "the peer accepts");
    // The peer answers with the input and then takes whatever the program sends until it closes.
    std::thread serve([&] {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(peer, SHUT_WR);
        char sink[4096];
        while (::recv(peer, sink, sizeof sink, 0) > 0) {
        }
    });

    const std::vector<TaskMgrResult> expected = expectedResults(bytes);
    for (size_t n = 0;; ++n) {
        FUZZ_CHECK(n < expected.size(), "the batches stop at the first reply other than OK");
        const TaskMgrResult got = batch(n, bytes.substr(0, kMaxTextBytes));
        FUZZ_CHECK(got == expected[n], "a batch gives what its reply says");
        if (got == TaskMgrResult::OK) {
            FUZZ_CHECK(!TaskMgrProcess::CancelTokenSource.stop_requested(), "OK cancels nothing");
            continue;
        }
        FUZZ_CHECK(TaskMgrProcess::CancelTokenSource.stop_requested(), "a reply other than OK cancels");
        FUZZ_CHECK(TaskMgrProcess::StopResult() == got, "the stop keeps the reply that caused it");
        TaskMgrProcess::End(got);
        break;
    }
    FUZZ_CHECK(!TaskMgrProcess::IsConnected(), "the end closes the connection");
    serve.join();
    ::close(peer);
    return 0;
}
