/*
 * Carries lines to and replies from the task manager over a non-blocking socket. Both WriteAll and
 * ReadLine go through Wait before each system call, so one deadline covers a whole batch, however
 * many pieces it moves in. A failure is told apart by the flags: timedOut, cut or overlong where
 * one of them is set, otherwise errno from the failed call. PeerTookConnection stands aside from
 * that path and asks the kernel over a netlink socket of its own.
 */
#include "TaskMgrPipe.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "TaskMgrSignals.h"
#include "TaskMgrSystem.h"

namespace frontends::taskmgr {

// The flags and the buffered bytes belong to one connection, so they go with it; with fd back at
// -1 a second call closes nothing.
void Pipe::Close() {
    if (fd >= 0) Os().Close(fd);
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
        // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on polls of 0 ms. A
        // deadline already past gives 0 below, which still takes a socket that is ready.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int wakeRead = StopSignalWakeFd();
        pollfd p[2] = {{fd, events, 0}, {wakeRead, POLLIN, 0}};
        // Only a wait for input watches the wake descriptor: a stop signal does not break off a
        // line half sent.
        nfds_t watched = (events & POLLIN) && wakeRead >= 0 ? 2 : 1;
        int r = Os().Poll(p, watched, static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX)));
        // The socket is looked at first, so a reply already there wins over a stop signal. A
        // hang-up or error counts as ready too, and the send or receive that follows reports it.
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
        // A closed peer gives EPIPE here instead of a SIGPIPE that would end the program.
        ssize_t n = Os().Send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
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
            // The line ends at the CR without waiting for an LF that may never come. Of
            // "OK\r\nPause\n" the first call returns "OK", and the next drops the LF and returns
            // "Pause".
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
        ssize_t n = Os().Receive(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return Read::Failure;
        // A last line without terminator still counts.
        if (n == 0) return any ? Read::Line : Read::EndOfStream;
        pending.append(buf, static_cast<size_t>(n));
    }
}

std::optional<bool> Pipe::PeerTookConnection() const {
    // The socket diagnostics name the peer of a connected socket by its inode, which a
    // connection still in the listener's queue has not got: no socket holds it yet.
    struct stat st {};
    if (fd < 0 || Os().Stat(fd, st) != 0) return std::nullopt;
    const int diag = Os().Socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0u;
    ask.request.udiag_ino = static_cast<uint32_t>(st.st_ino);
    ask.request.udiag_show = UDIAG_SHOW_PEER;
    ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = ~0u;  // any socket of that inode
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char answer[1024];
    ssize_t n = -1;
    // The kernel answers while it takes the request: the answer is there when sendto returns.
    if (Os().SendTo(diag, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof ask)
        n = Os().Receive(diag, answer, sizeof answer, MSG_DONTWAIT);
    Os().Close(diag);
    auto* header = reinterpret_cast<nlmsghdr*>(answer);
    // An n still at -1 means the request was not sent whole; a kernel error comes as another
    // message type.
    if (n < 0 || !NLMSG_OK(header, static_cast<uint32_t>(n)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
        return std::nullopt;
    auto* message = static_cast<unix_diag_msg*>(NLMSG_DATA(header));
    int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
    for (auto* a = reinterpret_cast<rtattr*>(message + 1); RTA_OK(a, left); a = RTA_NEXT(a, left))
        if (a->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(a) >= sizeof(uint32_t))
            return *static_cast<const uint32_t*>(RTA_DATA(a)) != 0;
    return std::nullopt;
}

}  // namespace frontends::taskmgr
