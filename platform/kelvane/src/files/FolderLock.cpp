// The lock of an output folder.
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "AclEntries.h"
#include "FolderAccess.h"
#include "Identity.h"
#include "LockHolders.h"
#include "LockMaking.h"
#include "LockRefusals.h"
#include "LockReplacement.h"
#include "LockRights.h"
#include "Names.h"
#include "Owners.h"
#include "WaysOut.h"

namespace kelvane::files::detail {

namespace {

// The lock file as OpenTheLock opened it, and whether it was made then, and as a look at it shows
// it once open; or closed to this user, who may write in the folder (EACCES), and then not open.
struct OpenedLock {
    Fd fd;
    bool made = false;
    bool closed = false;
    struct stat st {};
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
bool IsPlainLock(const struct stat& st) { return st.st_uid == Os().UserId() && AsARunMakesIt(st); }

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
    if (!lock && errno == EACCES) opened.closed = true;
    else if (!lock) return Error::Of("cannot lock the folder", h.folder, errno);
    else if (Os().Stat(lock.Get(), opened.st) != 0) return Error::Of("cannot lock the folder", h.folder, errno);
    else if (!S_ISREG(opened.st.st_mode)) return NotAFile(h);
    return opened;
}

// The lock file `opened`, as `st` shows it, of the folder that `folder` shows, of the writers `w`:
// where it is the run's own (made now, or the layer's own beyond doubt), given what the folder's
// lock has (TakeAsTheFoldersLock); else, where its mode keeps out runs that the folder's lock lets
// in, or lets in runs of those who may not write in the folder, said once in the hold (KeptOut)
// and left as it is; nothing said where the file system keeps no owners, nor where this user
// cannot learn whether it does (it may make nothing there).
Error GiveOwnLockItsRights(HeldFolder& h, const OpenedLock& opened, struct stat& st, const struct stat& folder,
                           const FolderWriters& w) {
    const bool made = opened.made;
    if (st.st_uid == Os().UserId() && (made || IsPlainLock(st))) {
        Result<LockGiven> given = TakeAsTheFoldersLock(opened.fd.Get(), st, folder, w, LockPath(h));
        if (!given.HasValue()) return given.Failure();
        // Those whom the others' reading lets in beside the writers that no entry could are told
        // at the run that makes the lock, where some may not write there.
        if (given.Value() == LockGiven::OthersRead && made && !w.others) {
            h.Alert(OthersLetIn(h, folder, RightsOfLock(st, folder, WithoutAcls(w)).byTheOthers));
        }
    } else if (!made && !h.keptOutSaid && OwnersOf(h.dir.Get(), st) == Owners::Kept) {
        // Where the file system keeps no owners, the mount gives every file its owner and mode:
        // the lock shown as another user's may be this user's own, and no chmod would change it,
        // nor would a lock made anew have another mode.
        const LockRights r = RightsOfLock(st, folder, w);
        const mode_t out = r.least & ~st.st_mode & (S_IRGRP | S_IROTH);
        const mode_t rights = ClassRightsOf(opened.fd.Get(), st) & 077;
        const mode_t in = rights & ~r.most;
        // The others' reading that the folder's owner reaches another user's lock by lets in every
        // other user too, who may not write there unless the others may: said with the rest.
        const mode_t said = in && !w.others ? in | (rights & 07) : in;
        // Its named entries too, where the file system keeps them: those that let in a user or
        // group who may not write there, and those of the writers that it lacks.
        std::vector<NamedEntry> namedOut, namedIn;
        if (KeepsAcls(opened.fd.Get())) {
            const std::vector<NamedEntry> readers = NamedReaders(opened.fd.Get());
            // A writer whom the lock lets in as it stands (by the others' reading) lacks no entry.
            constexpr mode_t kReading = 4;
            const Standing now = StandingAt(h.dir.Get(), kLock, st);
            for (const NamedEntry& n : r.named)
                if (std::find(readers.begin(), readers.end(), n) == readers.end() &&
                    !(n.first == kUserEntry && Lets(now, n.second, kReading) == true))
                    namedOut.push_back(n);
            for (const NamedEntry& n : readers)
                if (std::find(r.named.begin(), r.named.end(), n) == r.named.end()) namedIn.push_back(n);
        }
        if (out || in || !namedOut.empty() || !namedIn.empty()) {
            h.keptOutSaid = true;
            h.Alert(KeptOut(h, st, {out, namedOut}, {said, namedIn}));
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
        // A lock replaced while it is held, by one that lets in only those who may write: the
        // caller finds its name leading elsewhere and opens the new one.
        if (Result<bool> named = StillNamed(lock.Get(), h.dir.Get(), kLock); named.HasValue() && !named.Value())
            return lock;
        else if (!named.HasValue()) named.Failure().Drop();  // waited for as it is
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

// The lock file closed to this user: the folder's owner, whom another user's lock keeps out (a
// teammate's, made where no entry could name that owner), replaces it; one of its own, it may open
// up itself, and root's, root's next run gives it, as the refusal says.
Result<Fd> ReplacedOrRefused(HeldFolder& h, const struct stat& folder, const FolderWriters& w,
                             const std::function<bool()>& giveUp) {
    struct stat st {};
    if (Os().StatAt(h.dir.Get(), kLock, st, AT_SYMLINK_NOFOLLOW) == 0 && Os().UserId() == folder.st_uid &&
        st.st_uid != folder.st_uid && st.st_uid != 0 && MayReplace(h, st, folder, w)) {
        Result<Replacement> replaced = ReplaceTheLock(h, -1, st, folder, w, giveUp);
        if (!replaced.HasValue()) return replaced.Failure();
        if (replaced.Value().kind == Replacement::Held) return std::move(replaced.Value().lock);
    }
    return LockClosed(h, EACCES, w, folder);
}

// Another user's lock, open as `lock`, whose named entries no longer follow who may write (a
// folder's owner before a chown, who could hold it and keep every run out), replaced by any
// writer's run; LeftAsItIs where no replacement is tried.
Result<Replacement> ReplacedWhereItNamesOthers(HeldFolder& h, const OpenedLock& lock, const struct stat& folder,
                                               const FolderWriters& w, const std::function<bool()>& giveUp) {
    if (lock.st.st_uid == Os().UserId() || !NamesOthers(lock.fd.Get(), RightsOfLock(lock.st, folder, w)) ||
        !MayReplace(h, lock.st, folder, w))
        return Replacement{Replacement::LeftAsItIs};
    return ReplaceTheLock(h, lock.fd.Get(), lock.st, folder, w, giveUp);
}

}  // namespace

Result<Fd> LockFolder(HeldFolder& h, const std::function<bool()>& giveUp) {
    struct stat folder {};
    if (Os().Stat(h.dir.Get(), folder) != 0) return Error::Of("cannot lock the folder", h.folder, errno);
    FolderWriters w = WritersOf(h.dir.Get(), folder);
    Result<OpenedLock> opened = OpenOrRefuse(h, NewLockMode(folder, w), folder, w);
    if (!opened.HasValue()) return opened.Failure();
    OpenedLock& lock = opened.Value();
    if (lock.closed) return ReplacedOrRefused(h, folder, w, giveUp);
    Result<Replacement> replaced = ReplacedWhereItNamesOthers(h, lock, folder, w, giveUp);
    if (!replaced.HasValue()) return replaced.Failure();
    if (replaced.Value().kind == Replacement::Held) return std::move(replaced.Value().lock);
    // Its replacement may have learnt that the file system takes no ACL, whatever its looks show.
    if (replaced.Value().kind == Replacement::AclsRefused) w.aclsKept = false;
    if (Error e = GiveOwnLockItsRights(h, lock, lock.st, folder, w)) return e;
    return WaitForTheLock(h, std::move(lock.fd), lock.st, giveUp);
}

}  // namespace kelvane::files::detail
