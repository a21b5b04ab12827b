/*
 * Forks children that give up root for another user and send text back through a pipe, so the
 * test's own process keeps its rights. AsAnotherUser runs its work to the end, while HoldingChild
 * keeps its child waiting until the destructor closes a second pipe. Both parents close their copy
 * of the write end, or reading to the pipe's end would never finish.
 */
#include "OtherUsers.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fetest {

namespace fs = std::filesystem;

std::string AsAnotherUser(uid_t uid, gid_t gid, mode_t umask, const std::function<std::string()>& work) {
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(said[0]);
        std::string text = "cannot become the user " + std::to_string(uid) + ": ";
        // The user id changes last: once it is no longer root's, the process may not change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
            text += std::strerror(errno);
        } else {
            ::umask(umask);
            text = work();
        }
        (void)!::write(said[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(said[1]);
    std::string text;
    char bytes[4096];
    // Reading to the end comes before the wait, since a child with more text than the pipe holds
    // would block in its write and never exit.
    for (ssize_t n; (n = ::read(said[0], bytes, sizeof bytes)) != 0;) {
        if (n > 0) text.append(bytes, size_t(n));
        else if (errno != EINTR) break;
    }
    ::close(said[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

std::string TeamFolder(const TempDir& dir, gid_t team, mode_t mode) {
    const std::string folder = dir / "team";
    // mkdtemp gives the folder mode 0700, which would keep other users from reaching the team's
    // folder inside.
    EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), 0, team), 0);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
}

HoldingChild::HoldingChild(const std::string& path, uid_t uid, bool asTheUser) {
    int held[2], done[2];
    if (::pipe2(held, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
        result_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(held[0]);
        ::close(done[1]);
        int fd = asTheUser ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string result = "cannot become the user " + std::to_string(uid);
        if (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0) {
            if (asTheUser) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            result = fd < 0 ? std::strerror(errno) : ::flock(fd, LOCK_SH) == 0 ? "held" : std::strerror(errno);
        }
        (void)!::write(held[1], result.data(), result.size());
        ::close(held[1]);
        // No byte is ever sent: the read returns once the parent's end closes, and until then the
        // open descriptor keeps the lock.
        char c;
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(done[0]);
    done_ = done[1];
    char bytes[256];
    for (ssize_t n; pid_ > 0 && (n = ::read(held[0], bytes, sizeof bytes)) != 0;) {
        if (n > 0) result_.append(bytes, size_t(n));
        else if (errno != EINTR) break;
    }
    ::close(held[0]);
    if (pid_ < 0) result_ = std::string("fork: ") + std::strerror(errno);
}

HoldingChild::~HoldingChild() {
    if (done_ >= 0) ::close(done_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace fetest
