/*
 * Turns modes, folder holds and lock attempts into text that a test can compare.
 */
#include "LockRuns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kelvane/files/OutputFolder.h"

namespace fetest {

std::string Octal(mode_t mode) {
    char text[8];
    // The mask drops the file type, so 0100640 gives "0640".
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

std::string Holds(const std::string& folder) {
    std::string said;
    kelvane::files::OutputFolder out;
    kelvane::files::Error e = out.Acquire(
        folder, {}, [&](const std::string& line) { said += "|log: " + line; },
        [&](const std::string& line) { said += "|alert: " + line; });
    // Let go before the text is joined, so a line said meanwhile would still be in it.
    out.Release();
    return e.Text() + said;
}

std::string HoldsTheLock(const std::string& lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // LOCK_NB makes this fail at once, where it would otherwise wait, while another open of the
    // file holds it exclusively.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return held ? "held" : std::strerror(errno);
}

}  // namespace fetest
