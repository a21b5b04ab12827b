// The replacement of an output folder's lock file by a lock of the run's own.
#include "LockReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "FolderOps.h"
#include "Identity.h"
#include "LockHolders.h"
#include "LockMaking.h"
#include "LockRefusals.h"
#include "Names.h"
#include "kelvane/files/FileSystem.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {

// What a lock made now by a run of the user `uid` would be, in the folder that `folder` shows, of
// the writers `w`: that user's (root's run gives it the folder's owner), and of the folder's group
// where the folder hands it down or that run gives it, else of another group.
struct stat NewLockOf(uid_t uid, const struct stat& folder, const FolderWriters& w) {
    struct stat lock = folder;
    lock.st_uid = uid == 0 ? folder.st_uid : uid;
    if (!(folder.st_mode & S_ISGID) && uid != 0 && !(OfTheFoldersGroup(w) && Os().InGroup(uid, folder.st_gid) == true))
        lock.st_gid = gid_t(-1);
    return lock;
}

// Who holds the lock file that `st` shows, and may be a writer's run: every holder but a process
// seen to be of a user who may not write in the folder that `folder` shows, of the writers `w`.
LockHolders WritersHolding(int dir, const struct stat& st, const struct stat& folder, const FolderWriters& w) {
    LockHolders held = WhoHolds(dir, st);
    std::erase_if(held.holders, [&](const LockHolders::Holder& holder) {
        const ProcessSeen& p = holder.process;
        return p.pid > 0 && !p.unseen && !WritesIn(p.user, folder, w);
    });
    return held;
}

// A lock of this run's made beside the lock file under a name of its own, given the folder's lock's
// rights and locked, to take the lock's name (as git's lock_file: made, then committed under the
// name, or rolled back): while it has its own name, that name goes with it, whatever file it holds
// by then (the old lock, once the names swap).
class NewLock {
public:
    explicit NewLock(HeldFolder& h) : h_(h) {}
    ~NewLock() {
        if (!name_.empty() && Os().UnlinkAt(h_.dir.Get(), name_.c_str(), 0) != 0)
            h_.Say(Error::Of("cannot remove", JoinPath(h_.folder, name_), errno).Text());
    }
    NewLock(NewLock&& other) noexcept : h_(other.h_), fd_(std::move(other.fd_)), name_(std::move(other.name_)) {
        other.name_.clear();
    }
    NewLock& operator=(NewLock&&) = delete;

    // Made, given its rights and locked; what it was given, or why it could not be.
    Result<LockGiven> Make(const struct stat& folder, const FolderWriters& w) {
        const int dir = h_.dir.Get();
        Result<std::string> name = WithNewName(
            std::string(kLock) + ".",
            [&](const std::string& n) {
                fd_.Reset(Os().OpenAt(dir, n.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockFlags, NewLockMode(folder, w)));
                return fd_.Get();
            },
            "cannot lock the folder", h_.folder);
        if (!name.HasValue()) return name.Failure();
        name_ = name.Value();
        struct stat own {};
        if (Os().Stat(fd_.Get(), own) != 0) return Error::Of("cannot lock the folder", h_.folder, errno);
        Result<LockGiven> given = TakeAsTheFoldersLock(fd_.Get(), own, folder, w, LockPath(h_));
        if (given.HasValue() && Os().Lock(fd_.Get(), LOCK_EX | LOCK_NB) != 0)
            return Error::Of("cannot lock the folder", h_.folder, errno);
        return given;
    }
    const std::string& Name() const { return name_; }
    // Its name is no longer its own to remove: taken by the lock's, or left to the user.
    void KeepName() { name_.clear(); }
    Fd Lock() { return std::move(fd_); }

private:
    HeldFolder& h_;
    Fd fd_;
    std::string name_;
};

// Where the new lock's name and the lock's swapped: whether the new lock holds the lock's name
// (Stands, or a plain rename where the file system swaps none), or, no longer named, gave way to
// another run's that took it first (Back), or not (Failed: the name no longer leads to the lock
// that `st` shows, or the swap failed); an error where the names are left swapped. The old lock,
// under the new lock's name once the swap stands, goes with that name.
Result<Swap::How> SwapIn(HeldFolder& h, NewLock& made, const struct stat& st, bool holdsOld) {
    const int dir = h.dir.Get();
    const char* temp = made.Name().c_str();
    Result<Swap> swap = SwapNamesChecked(dir, temp, dir, kLock, [&]() -> Result<bool> {
        struct stat out {};
        return Os().StatAt(dir, temp, out, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(out, st);
    });
    if (!swap.HasValue()) {
        made.KeepName();
        return swap.Failure();
    }
    if (swap.Value().how == Swap::Stuck) {
        made.KeepName();
        return Error::Of("cannot lock the folder", h.folder, swap.Value().err);
    }
    if (swap.Value().how != Swap::NoSwaps) return swap.Value().how;
    // A plain rename, the name looked at right before it where the old lock is not held.
    struct stat now {};
    if ((holdsOld || (Os().StatAt(dir, kLock, now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, st))) &&
        Os().RenameAt(dir, temp, dir, kLock) == 0) {
        made.KeepName();
        return Swap::Stands;
    }
    return Swap::Failed;
}

// The new lock, the run's own once no process that may be a writer's holds the old one that `st`
// shows, as /proc/locks shows it; the wait said once. The old lock, under the new lock's name once
// the swap stands, keeps that name until then: while it has one, its inode number is no other
// file's, whose locks /proc/locks would show as its own.
Result<Fd> OnceNoWriterHoldsTheOld(HeldFolder& h, NewLock made, const struct stat& st, const struct stat& folder,
                                   const FolderWriters& w, const std::function<bool()>& giveUp) {
    for (;;) {
        const LockHolders held = WritersHolding(h.dir.Get(), st, folder, w);
        if (!held.unread && held.holders.empty() && held.unsure.empty()) return made.Lock();
        if (!h.waitSaid) {
            h.waitSaid = true;
            h.Alert(WaitLine(h.folder, "its earlier lock file, which this run replaced", held));
        }
        if (giveUp && giveUp()) return GaveUp(h.folder);
        Os().Pause(std::chrono::milliseconds(50));
    }
}

// Whether a lock of the user `uid`'s run would let in every writer of the folder that `folder`
// shows, of the writers `w`: by named entries where the file system keeps ACLs, else by its
// classes, the others' reading too where no class reaches some (LockRights::leftOut).
bool LetsEveryWriterIn(uid_t uid, const struct stat& folder, const FolderWriters& w) {
    return RightsOfLock(NewLockOf(uid, folder, w), folder, w).leftOut.empty();
}

}  // namespace

bool MayReplace(const HeldFolder& h, const struct stat& st, const struct stat& folder, const FolderWriters& w) {
    const uid_t me = Os().UserId();
    if (!AsARunMakesIt(st)) return false;
    if (!WritesIn(me, folder, w) || Os().AccessAt(h.dir.Get(), ".", W_OK | X_OK) != 0) return false;
    if ((folder.st_mode & S_ISVTX) && me != 0 && me != folder.st_uid && me != st.st_uid) return false;
    return LetsEveryWriterIn(me, folder, w);
}

Result<Replacement> ReplaceTheLock(HeldFolder& h, int old, const struct stat& st, const struct stat& folder,
                                   const FolderWriters& w, const std::function<bool()>& giveUp) {
    const bool holdsOld = old >= 0 && Os().Lock(old, LOCK_EX | LOCK_NB) == 0;
    if (!holdsOld && WhoHolds(h.dir.Get(), st).unread) return Replacement{Replacement::LeftAsItIs};
    NewLock made(h);
    Result<LockGiven> given = made.Make(folder, w);
    if (!given.HasValue()) return given.Failure();
    // A file system that passed for one that keeps ACLs and takes none: the new lock lets in by
    // the others' reading the writers whom its entries were to let in, and every other user, whom
    // the lock that it replaces may keep out.
    if (given.Value() == LockGiven::OthersRead && w.aclsKept) return Replacement{Replacement::AclsRefused};
    Result<Swap::How> swapped = SwapIn(h, made, st, holdsOld);
    if (!swapped.HasValue()) return swapped.Failure();
    if (swapped.Value() == Swap::Failed) return Replacement{Replacement::LeftAsItIs};
    if (holdsOld || swapped.Value() == Swap::Back) return Replacement{Replacement::Held, made.Lock()};
    Result<Fd> lock = OnceNoWriterHoldsTheOld(h, std::move(made), st, folder, w, giveUp);
    if (!lock.HasValue()) return lock.Failure();
    return Replacement{Replacement::Held, std::move(lock).Value()};
}

}  // namespace kelvane::files::detail
