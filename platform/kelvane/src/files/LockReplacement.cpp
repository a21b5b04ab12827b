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

}  // namespace

bool LetsEveryWriterIn(uid_t uid, const struct stat& folder, const FolderWriters& w) {
    return RightsOfLock(NewLockOf(uid, folder, w), folder, w).leftOut.empty();
}

bool MayReplace(const HeldFolder& h, const struct stat& st, const struct stat& folder, const FolderWriters& w) {
    const uid_t me = Os().UserId();
    if (!AsARunMakesIt(st)) return false;
    if (!WritesIn(me, folder, w) || Os().AccessAt(h.dir.Get(), ".", W_OK | X_OK) != 0) return false;
    if ((folder.st_mode & S_ISVTX) && me != 0 && me != folder.st_uid && me != st.st_uid) return false;
    return LetsEveryWriterIn(me, folder, w);
}

std::optional<Result<Fd>> ReplaceTheLock(HeldFolder& h, int old, const struct stat& st, const struct stat& folder,
                                         const FolderWriters& w, const std::function<bool()>& giveUp) {
    const int dir = h.dir.Get();
    const bool holdsOld = old >= 0 && Os().Lock(old, LOCK_EX | LOCK_NB) == 0;
    if (!holdsOld && WhoHolds(dir, st).unread) return std::nullopt;
    Fd made;
    Result<std::string> name = WithNewName(
        std::string(kLock) + ".",
        [&](const std::string& n) {
            made.Reset(Os().OpenAt(dir, n.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockFlags, NewLockMode(folder, w)));
            return made.Get();
        },
        "cannot lock the folder", h.folder);
    if (!name.HasValue()) return Result<Fd>(name.Failure());
    const std::string temp = name.Value();
    const auto removeTemp = [&] {
        if (Os().UnlinkAt(dir, temp.c_str(), 0) != 0)
            h.Say(Error::Of("cannot remove", JoinPath(h.folder, temp), errno).Text());
    };
    struct stat own {};
    bool othersRead = false;
    Error failed = Os().Stat(made.Get(), own) != 0
                       ? Error::Of("cannot lock the folder", h.folder, errno)
                       : TakeAsTheFoldersLock(made.Get(), own, folder, w, LockPath(h), othersRead);
    if (!failed && Os().Lock(made.Get(), LOCK_EX | LOCK_NB) != 0)
        failed = Error::Of("cannot lock the folder", h.folder, errno);
    if (failed) {
        removeTemp();
        return Result<Fd>(std::move(failed));
    }
    // A file system that passed for one that keeps ACLs and takes none: the new lock lets in by
    // the others' reading the writers whom its entries were to let in, and every other user, whom
    // the lock that it replaces may keep out.
    if (othersRead && w.aclsKept) {
        h.aclsRefused = true;
        removeTemp();
        return std::nullopt;
    }
    Result<Swap> swap = SwapNamesChecked(dir, temp.c_str(), dir, kLock, [&]() -> Result<bool> {
        struct stat out {};
        return Os().StatAt(dir, temp.c_str(), out, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(out, st);
    });
    if (!swap.HasValue()) return Result<Fd>(swap.Failure());
    struct stat now {};
    // The old lock, under the temporary's name once the swap stands, goes once no writer holds it:
    // while it has a name, its inode number is no other file's, whose locks /proc/locks would show
    // as its own.
    bool oldUnderTemp = false;
    switch (swap.Value().how) {
    case Swap::Stands:
        oldUnderTemp = true;
        break;
    case Swap::Back:
        removeTemp();
        break;
    case Swap::NoSwaps:
        // A plain rename, the name looked at right before it where the old lock is not held.
        if ((holdsOld || (Os().StatAt(dir, kLock, now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, st))) &&
            Os().RenameAt(dir, temp.c_str(), dir, kLock) == 0)
            break;
        [[fallthrough]];
    case Swap::Failed:
        removeTemp();
        return std::nullopt;
    case Swap::Stuck:
        return Result<Fd>(Error::Of("cannot lock the folder", h.folder, swap.Value().err));
    }
    const auto oldGone = [&] {
        if (oldUnderTemp) removeTemp();
    };
    if (holdsOld || swap.Value().how == Swap::Back) {
        oldGone();
        return made;
    }
    for (;;) {
        const LockHolders held = WritersHolding(dir, st, folder, w);
        if (!held.unread && held.holders.empty() && held.unsure.empty()) {
            oldGone();
            return made;
        }
        if (!h.waitSaid) {
            h.waitSaid = true;
            h.Alert(WaitLine(h.folder, "its earlier lock file, which this run replaced", held));
        }
        if (giveUp && giveUp()) {
            oldGone();
            return Result<Fd>(GaveUp(h.folder));
        }
        Os().Pause(std::chrono::milliseconds(50));
    }
}

}  // namespace kelvane::files::detail
