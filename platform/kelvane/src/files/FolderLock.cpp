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

// How the lock file is opened: never through a link, nor waiting for a FIFO's writer.
constexpr int kLockFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::string LockPath(const HeldFolder& h) { return JoinPath(h.folder, kLock); }

// Opens the lock file of the folder `dir` for writing, which a file system that locks by byte
// ranges needs; made where nothing has its name, and then `made`.
Fd OpenTheLock(int dir, bool& made) {
    made = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Fd lock(Os().OpenAt(dir, kLock, O_RDWR | kLockFlags, 0));
        if (lock || errno != ENOENT) return lock;
        lock.Reset(Os().OpenAt(dir, kLock, O_RDWR | O_CREAT | O_EXCL | kLockFlags, kLockMode));
        made = bool(lock);
        if (lock || errno != EEXIST) return lock;
        // Made by another run right then: opened as it is.
    }
    return Fd();
}

// Whether the lock file that `st` shows is the layer's own beyond doubt, whose mode a run of its
// owner may give: a regular file of this user's, empty, and of no other name. Anything else may
// be a file that another user made, or linked, under the lock's name (a teammate of the folder's
// group may link any file that the group may write, and where the kernel protects no hard links,
// anyone any file), whose mode is not the lock's to change.
bool IsPlainLock(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == Os().UserId() && st.st_size == 0 && st.st_nlink == 1;
}

// What a lock file that is not the layer's own beyond doubt (IsPlainLock), as `st` shows it, and
// whose mode keeps out the runs that `out` (the group's and the others' reading) would let in,
// is: left as it is, and said with why, whose it is and the way out.
std::string KeptOut(const HeldFolder& h, const struct stat& st, mode_t out) {
    const std::string group = "of the group " + std::to_string(st.st_gid);
    const std::string who = out == 044   ? group + " and of the other users"
                            : out & 040 ? group
                                        : "of the other users";
    std::string why;
    if (st.st_uid != Os().UserId()) why = "it is not this user's";
    else if (st.st_nlink != 1) why = "it has " + std::to_string(st.st_nlink) + " names, and may be another file";
    else why = "it holds " + std::to_string(st.st_size) + " bytes, and was not made by a run";
    return "the lock file " + Quoted(LockPath(h)) + " of the user " + UserNamed(st.st_uid) + ", of mode " +
           Octal(st.st_mode) + ", keeps out the runs " + who + ", and is left as it is: " + why +
           "; removed while no run holds the folder, it is made anew by the next run";
}

// Why the lock file cannot be opened (EACCES): whose it is, and the way out, since it stays and
// keeps every run of this user out until its mode lets them in.
Error LockClosed(const HeldFolder& h, int code) {
    Error why = Error::Of("cannot lock the folder", h.folder, code);
    struct stat st {};
    if (Os().StatAt(h.dir.Get(), kLock, st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return why;
    const std::string lock = Quoted(LockPath(h));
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

Result<Fd> LockFolder(HeldFolder& h, const std::function<bool()>& giveUp) {
    auto notAFile = [&] {
        return Error::Because("cannot lock the folder", h.folder, std::string(kLock) + " is not a file");
    };
    bool made = false;
    Fd lock = OpenTheLock(h.dir.Get(), made);
    if (!lock && errno == EISDIR) return notAFile();
    if (!lock && errno == EACCES) lock.Reset(Os().OpenAt(h.dir.Get(), kLock, O_RDONLY | kLockFlags, 0));
    if (!lock) return errno == EACCES ? LockClosed(h, errno) : Error::Of("cannot lock the folder", h.folder, errno);
    struct stat st {};
    if (Os().Stat(lock.Get(), st) != 0) return Error::Of("cannot lock the folder", h.folder, errno);
    if (!S_ISREG(st.st_mode)) return notAFile();
    if (st.st_uid == Os().UserId() && (made || IsPlainLock(st))) {
        // The umask took its part of the mode (077 leaves 0600, closed to the team that shares the
        // folder), or an earlier build's run left it so: given again, by its owner.
        if ((st.st_mode & kLockMode) != kLockMode)
            if (Error e = SetOwnMode(lock.Get(), (st.st_mode & 0777) | kLockMode, "the file", LockPath(h)))
                return e;
    } else if (const mode_t out = kLockMode & 044 & ~st.st_mode; out && !made && !h.keptOutSaid) {
        h.keptOutSaid = true;
        h.Alert(KeptOut(h, st, out));
    }
    for (;;) {
        if (Os().Lock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Error::Of("cannot lock the folder", h.folder, errno);
        if (giveUp && giveUp()) return GaveUp(h.folder);
        Os().Pause(std::chrono::milliseconds(50));
    }
}

}  // namespace kelvane::files::detail
