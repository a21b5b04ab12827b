// The lock of an output folder.
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "FolderAccess.h"
#include "FolderOps.h"
#include "LockHolders.h"
#include "LockRefusals.h"
#include "LockRights.h"
#include "Names.h"
#include "Owners.h"

namespace kelvane::files::detail {

namespace {

// How the lock file is opened: never through a link, nor waiting for a FIFO's writer.
constexpr int kLockFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// The lock file as OpenTheLock opened it, and whether it was made then.
struct OpenedLock {
    Fd fd;
    bool made = false;
};

// Opens the lock file of the folder `dir` for writing, which a file system that locks by byte
// ranges needs; made with `mode` where nothing has its name, and then `made`. Where it cannot be
// opened, errno says why.
OpenedLock OpenTheLock(int dir, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        Fd lock(Os().OpenAt(dir, kLock, O_RDWR | kLockFlags, 0));
        if (lock || errno != ENOENT) return {std::move(lock), false};
        lock.Reset(Os().OpenAt(dir, kLock, O_RDWR | O_CREAT | O_EXCL | kLockFlags, mode));
        const bool made = bool(lock);
        if (lock || errno != EEXIST) return {std::move(lock), made};
        // Made by another run right then: opened as it is.
    }
    return {};
}

// Whether the lock file that `st` shows is the layer's own beyond doubt, whose mode a run of its
// owner may give: a regular file of this user's, empty, and of no other name. Anything else may
// be a file that another user made, or linked, under the lock's name (a teammate of the folder's
// group may link any file that the group may write, and where the kernel protects no hard links,
// anyone any file), whose mode is not the lock's to change.
bool IsPlainLock(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == Os().UserId() && st.st_size == 0 && st.st_nlink == 1;
}

// Gives the lock file of the run's own, open as `fd` and shown by `st`, what the lock of the folder
// that `folder` shows, of the writers `w`, has: the folder's group (OfTheFoldersGroup), and as root
// the folder's owner, whose runs must open it; then its mode and ACL.
Error TakeAsTheFoldersLock(const HeldFolder& h, int fd, struct stat& st, const struct stat& folder,
                           const FolderWriters& w) {
    const uid_t owner = Os().UserId() == 0 && st.st_uid != folder.st_uid ? folder.st_uid : kKeepOwner;
    const gid_t group = OfTheFoldersGroup(w) && st.st_gid != folder.st_gid ? folder.st_gid : gid_t(-1);
    if ((owner != kKeepOwner || group != gid_t(-1)) && Os().ChangeOwner(fd, owner, group) == 0) {
        if (owner != kKeepOwner) st.st_uid = owner;
        if (group != gid_t(-1)) st.st_gid = group;
    }
    // The umask took its part of the mode (077 leaves 0600, closed to the team that shares the
    // folder), or an earlier build's run left it with less, or with more for those who may not
    // write in the folder; a new lock got the folder's default ACL, whose entries are not the
    // folder's writers, and whose mask the mode would set.
    return GiveLockRights(fd, st, RightsOfLock(st, folder, w), LockPath(h));
}

// The mode that a new lock is made with in the folder that `folder` shows, of the writers `w`:
// what its mode is to have once it is of the owner and group it is given (TakeAsTheFoldersLock),
// but the group's reading where the folder hands down no group: until it has the folder's, its
// group is its maker's; nor the others' where the folder's group may not write there, whose members
// are among the others until then, or where the ACL that comes after keeps out some whom the
// folder's ACL names.
mode_t NewLockMode(const struct stat& folder, const FolderWriters& w) {
    struct stat newLock = folder;
    newLock.st_uid = Os().UserId() == 0 ? folder.st_uid : Os().UserId();
    const LockRights rights = RightsOfLock(newLock, folder, w);
    mode_t mode = rights.least;
    if (!(folder.st_mode & S_ISGID)) mode &= w.group ? ~mode_t{S_IRGRP} : ~mode_t{S_IRGRP | S_IROTH};
    if (!rights.keptOut.empty()) mode &= ~mode_t{S_IROTH};
    return mode;
}

// The lock file opened (OpenTheLock, made with `mode` where there is none), for reading where
// this user may not write it; else why it cannot be, with the way out where one is known, of the
// folder that `folder` shows, of the writers `w`.
Result<OpenedLock> OpenOrRefuse(const HeldFolder& h, mode_t mode, const struct stat& folder, const FolderWriters& w) {
    OpenedLock opened = OpenTheLock(h.dir.Get(), mode);
    Fd& lock = opened.fd;
    if (!lock && errno == EISDIR) return NotAFile(h);
    if (!lock && errno == EPERM) return LockNotWritable(h, errno);
    if (!lock && errno == EACCES) {
        lock.Reset(Os().OpenAt(h.dir.Get(), kLock, O_RDONLY | kLockFlags, 0));
        // None there, or one closed to this user, who may not write in the folder at all: no way
        // out through the lock.
        if (!lock && (errno == ENOENT || errno == EACCES) && NotLetWriteIn(h.dir.Get()))
            return NotLetWrite(h.dir.Get(), h.folder, Error::Of("cannot lock the folder", h.folder, EACCES));
    }
    if (!lock)
        return errno == EACCES ? LockClosed(h, errno, w, folder) : Error::Of("cannot lock the folder", h.folder, errno);
    return opened;
}

// The lock file `opened`, as `st` shows it, of the folder that `folder` shows, of the writers `w`:
// where it is the run's own (made now, or the layer's own beyond doubt), given what the folder's
// lock has (TakeAsTheFoldersLock); else, where its mode keeps out runs that the folder's lock lets
// in, or lets in runs of those who may not write in the folder, said once in the hold (KeptOut)
// and left as it is; nothing said where the file system keeps no owners.
Error GiveOwnLockItsRights(HeldFolder& h, const OpenedLock& opened, struct stat& st, const struct stat& folder,
                           const FolderWriters& w) {
    const bool made = opened.made;
    if (st.st_uid == Os().UserId() && (made || IsPlainLock(st))) {
        if (Error e = TakeAsTheFoldersLock(h, opened.fd.Get(), st, folder, w)) return e;
    } else if (!made && !h.keptOutSaid && !KeepsNoOwners(h.dir.Get())) {
        // Where the file system keeps no owners, the mount gives every file its owner and mode:
        // the lock shown as another user's may be this user's own, and no chmod would change it.
        const LockRights r = RightsOfLock(st, folder, w);
        const mode_t out = r.least & ~st.st_mode & (S_IRGRP | S_IROTH);
        const mode_t rights = ClassRightsOf(opened.fd.Get(), st) & 077;
        const mode_t in = rights & ~MostAt(opened.fd.Get(), r);
        // The others' reading that the folder's owner reaches another user's lock by lets in every
        // other user too, who may not write there unless the others may: said with the rest.
        const mode_t said = in && !w.others ? in | (rights & 07) : in;
        if (out || in) {
            h.keptOutSaid = true;
            h.Alert(KeptOut(h, st, out, said));
        }
    }
    return {};
}

// Waits for the lock on the open lock file `lock`, which `st` shows, saying the wait once in the
// hold, with who holds it where the system tells; an error when the wait is given up (`giveUp`)
// or the file cannot be locked.
Result<Fd> WaitForTheLock(HeldFolder& h, Fd lock, const struct stat& st, const std::function<bool()>& giveUp) {
    int unnamed = 0;
    for (;;) {
        if (Os().Lock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Error::Of("cannot lock the folder", h.folder, errno);
        if (!h.waitSaid) {
            bool named = false;
            const std::string line =
                WaitLine(h.folder, "its lock file " + Quoted(LockPath(h)), WhoHolds(h.dir.Get(), st), &named);
            // A run that ends right then lets the lock go while /proc/locks is read, so that it shows
            // none, or none yet of another run that took the lock in between: no wait is said where
            // the lock is free now, and one that names no holder only when the next look shows none
            // either.
            if (Os().Lock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return lock;
            if (named || ++unnamed == 2) {
                h.waitSaid = true;
                h.Alert(line);
            }
        }
        if (giveUp && giveUp()) return GaveUp(h.folder);
        Os().Pause(std::chrono::milliseconds(50));
    }
}

}  // namespace

Error GaveUp(const std::string& folder) {
    return Error::Because("stopped while another run held the folder", folder, "");
}

Result<Fd> LockFolder(HeldFolder& h, const std::function<bool()>& giveUp) {
    struct stat folder {};
    if (Os().Stat(h.dir.Get(), folder) != 0) return Error::Of("cannot lock the folder", h.folder, errno);
    const FolderWriters w = WritersOf(h.dir.Get(), folder);
    Result<OpenedLock> opened = OpenOrRefuse(h, NewLockMode(folder, w), folder, w);
    if (!opened.HasValue()) return opened.Failure();
    OpenedLock& lock = opened.Value();
    struct stat st {};
    if (Os().Stat(lock.fd.Get(), st) != 0) return Error::Of("cannot lock the folder", h.folder, errno);
    if (!S_ISREG(st.st_mode)) return NotAFile(h);
    if (Error e = GiveOwnLockItsRights(h, lock, st, folder, w)) return e;
    return WaitForTheLock(h, std::move(lock.fd), st, giveUp);
}

}  // namespace kelvane::files::detail
