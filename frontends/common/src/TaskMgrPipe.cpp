#include "TaskMgrPipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "TaskMgrSignals.h"

namespace frontends::taskmgr {

void Pipe::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    connected = false;
    timedOut = false;
    overlong = false;
    cut = false;
    pending.clear();
    skipLeadingLF = false;
}

bool Pipe::Wait(short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int wakeRead = StopSignalWakeFd();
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

bool Pipe::WriteAll(const std::string& bytes, Clock::time_point deadline) {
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

Pipe::Read Pipe::ReadLine(std::string& line, Clock::time_point deadline) {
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

}  // namespace frontends::taskmgr
