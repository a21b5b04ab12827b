// The lock of an output folder.
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "FolderOps.h"
#include "Names.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace kelvane::files::detail {

namespace {

// The mode that the lock file keeps, whatever the umask: every run that may write in the folder,
// a teammate's too, must be able to open it to lock it, and an empty file tells nobody anything.
constexpr mode_t kLockMode = 0644;

// Why the lock file cannot be opened (EACCES): whose it is, and the way out, since it stays and
// keeps every run of this user out until its mode lets them in.
Error LockClosed(const HeldFolder& h, int code) {
    Error why = Error::Of("cannot lock the folder", h.folder, code);
    struct stat st {};
    if (Os().StatAt(h.dir.Get(), kLock, st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return why;
    const std::string lock = Quoted(JoinPath(h.folder, kLock));
    const bool own = st.st_uid == Os().UserId();
    return Error::Said(why.Text() + "; its lock file " + lock + " is of mode " + Octal(st.st_mode) + " and " +
                       (own ? "this user's own, who cannot read it: chmod u+rw " + lock + " lets its runs in"
                            : "of the user " + UserNamed(st.st_uid) + ", and lets no run of this user open it; " +
                                  "that user (or root) lets every run in with chmod a+r " + lock +
                                  ", as a run of that user does"));
}

}  // namespace

Error GaveUp(const std::string& folder) {
    return Error::Because("stopped while another run held the folder", folder, "");
}

Result<Fd> LockFolder(const HeldFolder& h, const std::function<bool()>& giveUp) {
    auto notAFile = [&] {
        return Error::Because("cannot lock the folder", h.folder, std::string(kLock) + " is not a file");
    };
    // Open for writing where it can be, which a file system that locks by byte ranges needs.
    Fd lock(Os().OpenAt(h.dir.Get(), kLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kLockMode));
    if (!lock && errno == EISDIR) return notAFile();
    if (!lock && errno == EACCES)
        lock.Reset(Os().OpenAt(h.dir.Get(), kLock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
    if (!lock) return errno == EACCES ? LockClosed(h, errno) : Error::Of("cannot lock the folder", h.folder, errno);
    struct stat st {};
    if (Os().Stat(lock.Get(), st) != 0) return Error::Of("cannot lock the folder", h.folder, errno);
    if (!S_ISREG(st.st_mode)) return notAFile();
    // The umask took its part of the mode (077 leaves 0600, closed to the team that shares the
    // folder), or an earlier build's run left it so: given again, by its owner.
    if (st.st_uid == Os().UserId() && (st.st_mode & kLockMode) != kLockMode)
        if (Error e = SetOwnMode(lock.Get(), (st.st_mode & 0777) | kLockMode, "the file", JoinPath(h.folder, kLock)))
            return e;
    for (;;) {
        if (Os().Lock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Error::Of("cannot lock the folder", h.folder, errno);
        if (giveUp && giveUp()) return GaveUp(h.folder);
        Os().Pause(std::chrono::milliseconds(50));
    }
}

}  // namespace kelvane::files::detail
