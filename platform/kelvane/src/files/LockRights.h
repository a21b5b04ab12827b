// Who may open the lock file of an output folder: those who may write in the folder, by its mode
// and its ACL, and nobody else, since whoever opens it may hold it and keep every run out; and the
// mode that a run makes its lock with, and the owner, group and rights that it gives it then.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// A named user's or group's entry of an ACL: its tag (kUserEntry, kNamedGroupEntry) and id.
using NamedEntry = std::pair<unsigned, uint32_t>;

// Who may write in a folder.
struct FolderWriters {
    // Its owner, its group and the others, by its mode, or where it has an ACL, by the owner's,
    // the group's (masked) and the other entry.
    bool owner = false, group = false, others = false;
    // The named users and groups of its ACL whose rights, masked, let them write in it and pass
    // through it.
    std::vector<NamedEntry> named;
    // The other named users and groups of its ACL, whom it lets not write there.
    std::vector<NamedEntry> notWriters;
    // It has an ACL that says more than its mode, as its file system keeps them: a lock there may
    // have one too.
    bool acl = false;
    // Its file system keeps ACLs, as a look at the folder tells (KeepsAcls), or a lock's ACL refused
    // where the looks showed them kept does not: a lock there can have named entries.
    bool aclsKept = true;
};
// Who may write in the folder open as `fd`, shown by `st`. Where its file system keeps no extended
// attributes, or its ACL cannot be read or is of a form not known, the mode says it, as it did
// before locks had ACLs.
FolderWriters WritersOf(int fd, const struct stat& st);
// The writers `w` on a file system that keeps no ACLs: no entry can name one.
inline FolderWriters WithoutAcls(FolderWriters w) {
    w.aclsKept = false;
    return w;
}

// Whether the user `uid` may write in the folder that `folder` shows, of the writers `w`, as far as
// this run can tell: not where the system does not say whether that user is of its group and the
// answer decides.
bool WritesIn(uid_t uid, const struct stat& folder, const FolderWriters& w);

// Whether the lock of a folder of the writers `w` is to be of the folder's group: where the folder
// gives its group writing, so that its members reach it by that group's bits (a folder without the
// set-group-id bit gives a new file its maker's group), and where it gives the others writing but
// not its group, so that the group's bits keep out its members, whom the others' would let in.
inline bool OfTheFoldersGroup(const FolderWriters& w) { return w.group || w.others; }

// Who may open the lock file.
struct LockRights {
    // The mode that it must have at least: its owner's reading and writing, and the reading of the
    // group where the folder gives its group writing (or where the folder is another user's than
    // the lock, whose runs are taken to reach it by its group where the lock can have no ACL), and
    // of the others where the folder gives them writing, and then of its own group too where that
    // is not the folder's or the folder's group may write; the others' too for the folder's owner
    // at another user's lock of another group where the folder names nobody and only its owner
    // writes there.
    mode_t least = S_IRUSR | S_IWUSR;
    // The classes that may keep more: those who may write in the folder.
    mode_t most = S_IRUSR | S_IWUSR;
    // Those who read it by named entries of its ACL: the folder's named writers, and the folder's
    // owner and group that the lock's own classes do not reach: its group where the lock is of
    // another, its owner where the lock is another's and the file system keeps ACLs, the lock is
    // of another group, or that owner is not of the lock's group (or the system does not know).
    // The lock's owner never, whose the owner's rights are, nor anyone whom the lock's classes let
    // in already, by the rights that the kernel applies, whatever groups a process holds (root,
    // who passes; anyone where both its group and the others read it); only where the file system
    // keeps no ACLs, a user by the bits of the class that the system's entries put them in. Where
    // it keeps none, none: byTheOthers.
    std::vector<NamedEntry> named;
    // Those whom named entries of no rights keep out: where the others read it, the users and
    // groups whom the folder's ACL names but lets not write there, who are not of the others there
    // and would be of them at the lock.
    std::vector<NamedEntry> keptOut;
    // Where the file system keeps no ACLs, those that `named` would name: the writers whom the
    // others' reading lets in, and every other user with them (and the group's, whose members the
    // others' bits do not reach), since a writer shut out is worse than a reader who may hold the
    // writers up; or, `leftOut`, the folder's owner, left out of a lock of another user's where
    // that owner's run puts one of its own in its place, which needs no entry (the folder hands
    // its group down).
    std::vector<NamedEntry> byTheOthers, leftOut;
};
// Who may open the lock file, as `lock` shows it, in the folder that `folder` shows, of the
// writers `w`.
LockRights RightsOfLock(const struct stat& lock, const struct stat& folder, const FolderWriters& w);

// The mode that a lock file of the rights `r` gets of the mode `mode` it has: the least it must
// have, and what more it has of the classes that may have it.
mode_t LockModeOf(const LockRights& r, mode_t mode);

// The mode that a new lock is made with in the folder that `folder` shows, of the writers `w`:
// what its mode is to have once it is of the owner and group it is given (TakeAsTheFoldersLock),
// but the group's reading where the folder hands down no group: until it has the folder's, its
// group is its maker's; nor the others' where the folder's group may not write there, whose members
// are among the others until then, or where the ACL that comes after keeps out some whom the
// folder's ACL names.
mode_t NewLockMode(const struct stat& folder, const FolderWriters& w);

// Whether the file system of the open file or folder `fd` keeps ACLs, as a look at its ACL tells.
bool KeepsAcls(int fd);

// The named users and groups whom the ACL of the open file `fd` lets read it, through its mask,
// in the order of the ACL; none where it has none.
std::vector<NamedEntry> NamedReaders(int fd);
// Whether the ACL of the lock file open as `fd` lets others read it by named entries than those
// that the rights `r` name, or leaves some of those out, where its file system keeps ACLs: a
// folder's owner before a chown, who may write there no longer, keeps an entry of the lock made
// then.
bool NamesOthers(int fd, const LockRights& r);

// The rights of the owner, the group and the others at the lock file open as `fd`, shown by `st`:
// its mode's, and where it has an ACL, the group's its group entry's, as its mask leaves them.
mode_t ClassRightsOf(int fd, const struct stat& st);

// Gives the lock file open as `fd` and shown by `st`, the run's own, the rights `r`: its mode, and
// an ACL that gives each of the named reading (and the writing that its entry has kept) through
// a mask that lets them through, and each of those it keeps out nothing, or none where none is
// named (one that it got of its folder's default ACL goes). The mode is given first, then the ACL, each as the other
// leaves it: the mode's group bits are the ACL's mask. A file system that keeps no ACLs leaves the mode alone, and so
// does one that keeps an ACL on a lock of its owner's alone, whose mask lets none of it through;
// where it takes none after all, the mode alone is given, which lets none of the named in. `path`
// names the lock in an error.
enum class LockGiven {
    Asked,       // the rights asked for
    ModeAlone,   // the mode alone: the file system took no ACL after all, and the named are not let in
    OthersRead,  // the others' reading, which lets in the writers whom no entry can (byTheOthers)
};
Result<LockGiven> GiveLockRights(int fd, const struct stat& st, const LockRights& r, const std::string& path);

// Gives the lock file of the run's own, open as `fd` and shown by `st`, what the lock of the folder
// that `folder` shows, of the writers `w`, has: the folder's group (OfTheFoldersGroup), and as root
// the folder's owner, whose runs must open it; then its mode and ACL (GiveLockRights, `path` as
// there). Where its file system takes no ACL after all, the rights of one that keeps none. Asked,
// or OthersRead.
Result<LockGiven> TakeAsTheFoldersLock(int fd, struct stat& st, const struct stat& folder, const FolderWriters& w,
                                       const std::string& path);

}  // namespace kelvane::files::detail
