// The lock of an output folder.
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "AclEntries.h"
#include "FolderAccess.h"
#include "FolderOps.h"
#include "KeepingAttribute.h"
#include "LockHolders.h"
#include "LockRights.h"
#include "Named.h"
#include "Names.h"
#include "Owners.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {

// How the lock file is opened: never through a link, nor waiting for a FIFO's writer.
constexpr int kLockFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::string LockPath(const HeldFolder& h) { return JoinPath(h.folder, kLock); }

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

// Whether the lock of a folder of the writers `w` is to be of the folder's group: where the folder
// gives its group writing, so that its members reach it by that group's bits (a folder without the
// set-group-id bit gives a new file its maker's group), and where it gives the others writing but
// not its group, so that the group's bits keep out its members, whom the others' would let in.
bool OfTheFoldersGroup(const FolderWriters& w) { return w.group || w.others; }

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

// Why no run gives the lock file that `st` shows the rights that the folder's writers need: it is
// not the layer's own beyond doubt (IsPlainLock) for the run of `user`.
std::string WhyLeft(const struct stat& st, uid_t user) {
    if (st.st_uid != user) return "it is not this user's";
    if (st.st_nlink != 1) return "it has " + std::to_string(st.st_nlink) + " names, and may be another file";
    return "it holds " + std::to_string(st.st_size) + " bytes, and was not made by a run";
}

// The runs of the group's and the others' classes, of the bits `bits` of a lock of the group `gid`.
std::string RunsOf(mode_t bits, gid_t gid) {
    const std::string group = "of the group " + GroupNamed(gid);
    if ((bits & 070) && (bits & 07)) return group + " and of the other users";
    return bits & 070 ? group : "of the other users";
}

// What a lock file that is not the layer's own beyond doubt (IsPlainLock), as `st` shows it, and
// whose mode keeps out the runs that `out` (the group's and the others' reading) would let in,
// or lets in those of `in`, who may not write in the folder, is: left as it is, and said with why,
// whose it is and the way out.
std::string KeptOut(const HeldFolder& h, const struct stat& st, mode_t out, mode_t in) {
    const std::string does = out ? "keeps out the runs " + RunsOf(out, st.st_gid) + ","
                                 : "lets in the runs " + RunsOf(in, st.st_gid) + ", who may not write in the folder,";
    return "the lock file " + Quoted(LockPath(h)) + " of the user " + UserNamed(st.st_uid) + ", of mode " +
           Octal(st.st_mode) + ", " + does + " and is left as it is: " + WhyLeft(st, Os().UserId()) +
           "; removed while no run holds the folder, it is made anew by the next run";
}

// Whether the user `uid` may write in the folder that `folder` shows, of the writers `w`, as far as
// this run can tell: not where the system does not say whether that user is of its group and the
// answer decides.
bool WritesIn(uid_t uid, const struct stat& folder, const FolderWriters& w) {
    if (uid == 0) return true;
    if (uid == folder.st_uid) return w.owner;
    if (std::find(w.named.begin(), w.named.end(), NamedEntry{kUserEntry, uid}) != w.named.end()) return true;
    if (std::find(w.notWriters.begin(), w.notWriters.end(), NamedEntry{kUserEntry, uid}) != w.notWriters.end())
        return false;
    const std::optional<bool> of = Os().InGroup(uid, folder.st_gid);
    return of ? (*of ? w.group : w.others) : w.group && w.others;
}

// Whether the next run of the owner of the lock file that `st` shows, in the folder that `folder`
// shows, of the writers `w`, lets this user in: where that user may write in the folder and the
// lock is the layer's own beyond doubt for that run, it gives it the folder's group where the lock
// is to have it (and that user may give it), root's run the folder's owner, and then the rights
// of the folder's writers.
bool ItsOwnersRunLetsIn(const struct stat& st, const struct stat& folder, const FolderWriters& w) {
    if (st.st_size != 0 || st.st_nlink != 1 || !WritesIn(st.st_uid, folder, w)) return false;
    const uid_t me = Os().UserId();
    struct stat mended = st;
    if (st.st_uid == 0) mended.st_uid = folder.st_uid;
    if (mended.st_uid == me) return true;
    if (OfTheFoldersGroup(w) && st.st_gid != folder.st_gid &&
        (st.st_uid == 0 || Os().InGroup(st.st_uid, folder.st_gid) == true))
        mended.st_gid = folder.st_gid;
    const LockRights r = RightsOfLock(mended, folder, w);
    const NamedEntry mine{kUserEntry, me};
    if (std::find(r.named.begin(), r.named.end(), mine) != r.named.end()) return true;
    const mode_t mode = LockModeOf(r, st.st_mode);
    if (Os().InGroup(me, mended.st_gid) == true) return mode & S_IRGRP;
    return (mode & S_IROTH) && std::find(r.keptOut.begin(), r.keptOut.end(), mine) == r.keptOut.end();
}

// Why the lock file cannot be opened (EACCES): whose it is, and a way out that lets this user in,
// since it stays and keeps every run of this user out: its mode, or its ACL where the folder's
// (`w`) lets this user write, where that would do it; else its removal while no run holds the
// folder, by this user where the folder (that `folder` shows) lets them remove it, and its
// owner's next run where that gives it rights that let this user in.
Error LockClosed(const HeldFolder& h, int code, const FolderWriters& w, const struct stat& folder) {
    Error why = Error::Of("cannot lock the folder", h.folder, code);
    struct stat st {};
    if (Os().StatAt(h.dir.Get(), kLock, st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return why;
    const std::string lock = Quoted(LockPath(h));
    const std::string is = why.Text() + "; its lock file " + lock + " is of mode " + Octal(st.st_mode) + " and ";
    const uid_t me = Os().UserId();
    if (st.st_uid == me)
        return Error::Said(is + "this user's own, who cannot read it: chmod u+rw " + lock + " lets its runs in");
    const std::string of = is + "of the user " + UserNamed(st.st_uid) + ", and lets no run of this user open it; ";
    if (std::find(w.named.begin(), w.named.end(), NamedEntry{kUserEntry, me}) != w.named.end())
        return Error::Said(of + "that user (or root) lets this user's runs in with setfacl -m u:" + std::to_string(me) +
                           ":r " + lock +
                           ", as a run of that user does, since the folder's ACL lets this user write in it");
    // The group's reading lets in only its members, and only where the lock has none yet.
    if (!(st.st_mode & S_IRGRP) && Os().InGroup(me, st.st_gid) == true)
        return Error::Said(of + "that user (or root) lets the runs of the group " + GroupNamed(st.st_gid) +
                           " in with chmod g+r " + lock +
                           ", as a run of that user does where the folder gives that group writing");
    // A folder of the sticky bit lets only the lock's owner, its own owner and root remove it.
    std::string remover = "this user";
    if ((folder.st_mode & S_ISVTX) && folder.st_uid != me)
        remover = folder.st_uid == st.st_uid || folder.st_uid == 0
                      ? "that user or root"
                      : "that user, the folder's owner (the user " + UserNamed(folder.st_uid) + ") or root";
    const std::string removal = remover + " may remove it while no run holds the folder (rm " + lock +
                                "), after which the next run makes it anew";
    if (st.st_size != 0 || st.st_nlink != 1)
        return Error::Said(of + "no run gives it other rights: " + WhyLeft(st, st.st_uid) + "; " + removal);
    return Error::Said(of + removal +
                       (ItsOwnersRunLetsIn(st, folder, w) ? ", or a run of that user lets this user in" : ""));
}

// Why the lock file cannot be opened for writing (EPERM): an attribute that chattr(1) set, which
// only root may take off, read of the file opened for reading where it can be. Immutable, it keeps
// every run out; append-only, only the runs of those who may write it, as this user may (the
// system says EACCES to the others first, whose runs open it for reading and go on).
Error LockNotWritable(const HeldFolder& h, int code) {
    const std::string why = Error::Of("cannot lock the folder", h.folder, code).Text();
    const std::string lock = Quoted(LockPath(h));
    const KeepingAttribute kept = KeepingAttributeAt(h.dir.Get(), kLock);
    if (kept.err)
        return Error::Said(why + "; its lock file " + lock + " cannot be opened for writing, and " +
                           FlagsUnreadSaid(kept.err, lock));
    if (!kept) return Error::Said(why + "; its lock file " + lock + " cannot be opened for writing");
    const std::string is =
        why + "; its lock file " + lock + " is " + kept.Said() + ", which no run can open for writing: ";
    if (std::string_view(kept.letters) == "a")
        return Error::Said(is +
                           "it keeps out the runs of the users who may write it, this user's among them, while those "
                           "of the users who may only read it open it for reading and go on; root lets this user's "
                           "runs in with " +
                           kept.TakenOffBy(lock));
    return Error::Said(is + "root lets the runs in with " + kept.TakenOffBy(lock));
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

Error NotAFile(const HeldFolder& h) {
    return Error::Because("cannot lock the folder", h.folder, std::string(kLock) + " is not a file");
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
    } else if (!made && !h.keptOutSaid && !KeepsNoOwners(opened.fd.Get())) {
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
            const std::string line = WaitLine(h.dir.Get(), h.folder, "its lock file " + Quoted(LockPath(h)), st, &named);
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
