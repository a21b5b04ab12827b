// Why the lock of an output folder keeps a run out, or is left as it is.
#include "LockRefusals.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "AclEntries.h"
#include "KeepingAttribute.h"
#include "LockMaking.h"
#include "Named.h"
#include "WaysOut.h"
#include "kelvane/Joined.h"

namespace kelvane::files::detail {

namespace {

// Why no run gives the lock file that `st` shows the rights that the folder's writers need: it is
// not the layer's own beyond doubt (IsPlainLock) for the run of `user`.
std::string WhyLeft(const struct stat& st, uid_t user) {
    if (st.st_uid != user) return "it is not this user's";
    if (st.st_nlink != 1) return "it has " + std::to_string(st.st_nlink) + " names, and may be another file";
    return "it holds " + std::to_string(st.st_size) + " bytes, and was not made by a run";
}

// The runs `runs` of a lock of the group `gid`: of its group's and the others' classes, and of
// the named users and groups.
std::string RunsSaid(const RunsOf& runs, gid_t gid) {
    std::vector<std::string> of;
    if (runs.classes & 070) of.push_back("of the group " + GroupNamed(gid));
    for (const auto& [tag, id] : runs.named)
        of.push_back(tag == kUserEntry ? "of the user " + UserNamed(id) : "of the group " + GroupNamed(id));
    if (runs.classes & 07) of.push_back("of the other users");
    return Joined(of);
}

// Whether the next run of the owner of the lock file that `st` shows, in the folder that `folder`
// shows, of the writers `w`, lets this user in: where that user may write in the folder and the
// lock is the layer's own beyond doubt for that run, it gives it the folder's group where the lock
// is to have it (and that user may give it), root's run the folder's owner, and then the rights
// of the folder's writers.
bool ItsOwnersRunLetsIn(const struct stat& st, const struct stat& folder, const FolderWriters& w) {
    if (!AsARunMakesIt(st) || !WritesIn(st.st_uid, folder, w)) return false;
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

}  // namespace

std::string KeptOut(const HeldFolder& h, const struct stat& st, const RunsOf& out, const RunsOf& in) {
    const std::string does = out.Any()
                                 ? "keeps out the runs " + RunsSaid(out, st.st_gid) + ","
                                 : "lets in the runs " + RunsSaid(in, st.st_gid) + ", who may not write in the folder,";
    return "the lock file " + Quoted(LockPath(h)) + " of the user " + UserNamed(st.st_uid) + ", of mode " +
           Octal(st.st_mode) + ", " + does + " and is left as it is: " + WhyLeft(st, Os().UserId()) +
           "; removed while no run holds the folder, it is made anew by the next run";
}

Error LockClosed(const HeldFolder& h, int code, const FolderWriters& w, const struct stat& folder) {
    Error why = Error::Of("cannot lock the folder", h.folder, code);
    struct stat st {};
    if (Os().StatAt(h.dir.Get(), kLock, st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return why;
    const std::string lock = Quoted(LockPath(h));
    const std::string is = why.Text() + "; its lock file " + lock + " is of mode " + Octal(st.st_mode) + " and ";
    const uid_t me = Os().UserId();
    // Each way out is checked on the lock's rights as they stand: a run opens it for reading at
    // least.
    const Standing rights = StandingAt(h.dir.Get(), kLock, st);
    constexpr mode_t kRead = 4;
    Change own;
    own.chmod = 0600;
    if (st.st_uid == me && Check(rights, own, kRead).IsAWayOut())
        return Error::Said(is + "this user's own, who cannot read it: " + CommandOf(own, LockPath(h)) +
                           " lets its runs in");
    if (st.st_uid == me)
        return Error::Said(is + "this user's own, whose mode lets them read it: what keeps them out is not its rights");
    // A login that holds the groups that the system's entries give this user may open it already.
    const std::string login = NewLoginSaid(rights, kRead, "open it");
    const std::string of = is + "of the user " + UserNamed(st.st_uid) + ", and " +
                           (login.empty() ? "lets no run of this user open it; "
                                          : "does not let this run open it: " + login + "; otherwise, ");
    Change entry;
    entry.setfacl = {{kUserEntry, kRead, 0, me}};
    const Verdict byEntry = Check(rights, entry, kRead);
    if (std::find(w.named.begin(), w.named.end(), NamedEntry{kUserEntry, me}) != w.named.end() && byEntry.IsAWayOut())
        return Error::Said(of + "that user (or root) lets this user's runs in with " + CommandOf(entry, LockPath(h)) +
                           GainsSaid(byEntry, "open it") +
                           ", as a run of that user does, since the folder's ACL lets this user write in it");
    // The group's reading lets in only its members, and only where the lock has none yet: said
    // with every class that it lets in.
    Change group;
    group.chmod = 040;
    const Verdict byGroup = Check(rights, group, kRead);
    if (Os().InGroup(me, st.st_gid) == true && byGroup.IsAWayOut())
        return Error::Said(of + "that user (or root) lets the runs of " + Joined(GainersNamed(byGroup)) + " in with " +
                           CommandOf(group, LockPath(h)) +
                           ", as a run of that user does where the folder gives that group writing");
    // Whoever may write in the folder may remove it, where it has the sticky bit only its owner,
    // the folder's and root; after that this user's next run makes it anew.
    const Standing in = StandingAt(h.dir.Get(), ".", folder);
    std::vector<std::string> removers;
    if (MayRemove(in, me, st.st_uid)) removers.push_back("this user");
    else {
        if (st.st_uid != 0 && MayRemove(in, st.st_uid, st.st_uid)) removers.push_back("that user");
        if (folder.st_uid != st.st_uid && folder.st_uid != 0 && MayRemove(in, folder.st_uid, st.st_uid))
            removers.push_back("the folder's owner (the user " + UserNamed(folder.st_uid) + ")");
        removers.push_back("root");
    }
    const std::string removal = Joined(removers, " or ") + " may remove it while no run holds the folder (rm " + lock +
                                "), after which the next run makes it anew";
    if (!AsARunMakesIt(st))
        return Error::Said(of + "no run gives it other rights: " + WhyLeft(st, st.st_uid) + "; " + removal);
    return Error::Said(of + removal +
                       (ItsOwnersRunLetsIn(st, folder, w) ? ", or a run of that user lets this user in" : ""));
}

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

Error NotAFile(const HeldFolder& h) {
    return Error::Because("cannot lock the folder", h.folder, std::string(kLock) + " is not a file");
}

std::string OthersLetIn(const HeldFolder& h, const struct stat& folder, const std::vector<NamedEntry>& writers) {
    // Each writer's way into the folder's group: a user's own, a group's members', and for the
    // folder's group, which the lock is not of, its maker's, this user's. A folder that hands
    // its group down gives the lock that group, where the writers are its owner (whose run then
    // puts a lock of its own in place of another user's) or its group.
    std::vector<std::string> joining;
    bool ofTheFolder = true;
    for (const auto& [tag, id] : writers) {
        const bool user = tag == kUserEntry;
        ofTheFolder = ofTheFolder && (user ? id == folder.st_uid : id == folder.st_gid);
        joining.push_back(user                  ? "the user " + UserNamed(id)
                          : id == folder.st_gid ? "the user " + UserNamed(Os().UserId())
                                                : "the members of the group " + GroupNamed(id));
    }
    const bool oneUser = writers.size() == 1 && (writers[0].first == kUserEntry || writers[0].second == folder.st_gid);
    const std::string joined = oneUser ? joining[0] + " a member" : Joined(joining, " and ") + " members";
    const std::string lock = Quoted(LockPath(h));
    // A user outside the folder's group cannot give the folder the set-group-id bit: the system
    // takes it off.
    const std::string handDown = ofTheFolder && !(folder.st_mode & S_ISGID)
                                     ? ", or with chmod g+s " + Quoted(h.folder) +
                                           ", by which the folder gives new files that group, after which the lock, "
                                           "removed while no run holds the folder (rm " +
                                           lock + "), is made anew by the next run"
                                     : "";
    return "the lock file " + lock + " lets in the runs " + RunsSaid({0, writers}, folder.st_gid) +
           ", who may write in the folder, by the others' reading, and so those of every other user too, who may "
           "not write there and may hold its writers up: its file system keeps no ACLs, by whose entries alone a "
           "lock lets in a user who is not of its group, or a group that it is not of, without every other user; "
           "root makes it let in only the folder's writers by making " +
           joined + " of the group " + GroupNamed(folder.st_gid) + handDown;
}

}  // namespace kelvane::files::detail
