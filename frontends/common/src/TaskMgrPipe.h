// The socket to the task manager as lines: a batch written whole by a deadline, one reply line
// read by it. Reply lines may end with LF, CR or CR LF.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace frontends::taskmgr {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxReplyLength = 64 * 1024;

struct Pipe {
    int fd = -1;
    bool connected = false;
    bool timedOut = false;       // a wait ran out: the exchange is out of step for good
    bool overlong = false;       // a reply line too long to take: the same
    bool cut = false;            // a stop signal ended a wait for a reply: the same
    std::string pending;         // bytes read past the last reply line
    bool skipLeadingLF = false;  // the last line ended with CR: a following LF belongs to it

    void Close();

    // Waits until the socket is ready for `events`; false on a failure or when the deadline
    // passes, which sets timedOut, or when a stop signal ends a wait for input, which sets cut.
    bool Wait(short events, Clock::time_point deadline);

    bool WriteAll(const std::string& bytes, Clock::time_point deadline);

    enum class Read { Line, EndOfStream, Failure };

    bool OutOfStep() const { return timedOut || overlong || cut; }

    // One reply line without its terminator. A line longer than kMaxReplyLength, or one that
    // has not come by the deadline, is a failure; the rest of a line too long is never read, so
    // that it cannot pass for the replies to later batches.
    Read ReadLine(std::string& line, Clock::time_point deadline);

    // Whether the task manager has taken the connection (accepted it): a connect succeeds as soon
    // as the listener's queue holds it. Empty where the system cannot tell (no socket
    // diagnostics in its kernel).
    std::optional<bool> PeerTookConnection() const;
};

}  // namespace frontends::taskmgr
