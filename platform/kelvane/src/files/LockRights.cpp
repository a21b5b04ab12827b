#include "LockRights.h"

#include <algorithm>
#include <optional>

#include "AclEntries.h"
#include "FolderOps.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

namespace {

constexpr mode_t kRead = 4, kWrite = 2, kPass = 1;

// The ACL of the open file `fd`: its bytes, or none where it has none (or its file system keeps
// none, which `kept` tells); `err` where it cannot be read.
struct AclRead {
    std::optional<std::string> bytes;
    int err = 0;
    bool kept = true;
};
AclRead AclOfFile(int fd) {
    auto [acl, err] = Sized([&](char* b, size_t n) { return Os().GetAttribute(fd, kAcl, b, n); });
    if (!err) return {std::move(acl), 0};
    if (KeepsNoAcls(err, fd)) return {std::nullopt, 0, false};
    if (err == ENODATA) return {};
    return {std::nullopt, err};
}

// The entries of the ACL that `read` holds, where it holds one of a form known.
std::optional<std::vector<AclEntry>> EntriesRead(const AclRead& read) {
    return read.bytes ? EntriesOf(*read.bytes) : std::nullopt;
}

// The rights of the owner, the group and the others at a file that `st` shows, whose ACL has the
// entries `entries`: its mode's, and where it has an ACL, the group's its group entry's, masked.
mode_t ClassRights(const std::optional<std::vector<AclEntry>>& entries, const struct stat& st) {
    const mode_t classes = st.st_mode & 0777;
    return entries ? (classes & 0707) | RightsOf(*entries).group << 3 : classes;
}

void AddNamed(std::vector<NamedEntry>& named, const NamedEntry& n) {
    if (std::find(named.begin(), named.end(), n) == named.end()) named.push_back(n);
}

// Whether the lock file that `lock` shows, of the rights `r` (its mode at least `r.least`), lets in
// the user or group `n` by the rights that the kernel applies, without an entry: root passes; a
// user of its group reads it by its group's bits, one of no group of its by the others'; a group's
// members by both, as some may be of its group; its own group by the group's bits. Where the
// system does not say whether a user is of its group, by both; and nobody who is, or may be, of a
// group that an entry of no rights keeps out (r.keptOut), which the kernel takes before those bits.
// Where the lock can have an ACL (`aclsKept`), the system's word on a user's groups is not taken:
// the kernel goes by the groups that a process holds, which that word may lead or lag (a member
// added while logged in holds the group from its next login), and an entry too many keeps nobody
// out where one too few shuts a writer out.
bool LetInByClasses(const NamedEntry& n, const struct stat& lock, const LockRights& r, bool aclsKept) {
    if (n == NamedEntry{kUserEntry, 0}) return true;
    const auto of = [&](gid_t g) { return aclsKept ? std::nullopt : Os().InGroup(n.second, g); };
    for (const auto& [tag, id] : r.keptOut)
        if (tag == kNamedGroupEntry && (n.first == kNamedGroupEntry || of(id) != false)) return false;
    const bool group = r.least & S_IRGRP, others = r.least & S_IROTH;
    if (n.first == kNamedGroupEntry) return n.second == lock.st_gid ? group : group && others;
    const std::optional<bool> ofItsGroup = of(lock.st_gid);
    return ofItsGroup ? (*ofItsGroup ? group : others) : group && others;
}

// Where the file system keeps no ACLs, the writers of `r.named`, whom no class of the lock reaches,
// let in by the others' reading (and the group's, whose members the others' bits do not reach), in
// the folder that `folder` shows, of the writers `w`: but the folder's owner alone, where that
// owner's own lock needs no entry (the folder hands its group down, or its group may not write
// there), whose run puts one of its own in its place.
void ReadByTheOthers(LockRights& r, const struct stat& folder, const FolderWriters& w) {
    const bool ownersRunMends =
        r.named == std::vector<NamedEntry>{{kUserEntry, folder.st_uid}} && ((folder.st_mode & S_ISGID) || !w.group);
    (ownersRunMends ? r.leftOut : r.byTheOthers) = std::move(r.named);
    r.named.clear();
    if (ownersRunMends) return;
    r.least |= S_IRGRP | S_IROTH;
    r.most |= S_IRGRP | S_IROTH;
}

}  // namespace

FolderWriters WritersOf(int fd, const struct stat& st) {
    FolderWriters w;
    w.owner = st.st_mode & S_IWUSR;
    w.group = st.st_mode & S_IWGRP;
    w.others = st.st_mode & S_IWOTH;
    const AclRead read = AclOfFile(fd);
    w.aclsKept = read.kept;
    const std::optional<std::vector<AclEntry>> entries = EntriesRead(read);
    if (!entries) return w;
    // The mode's group bits are the mask then, which the group entry may have less of.
    const AclRights r = RightsOf(*entries);
    w.acl = true;
    w.owner = r.owner & kWrite;
    w.group = r.group & kWrite;
    w.others = r.other & kWrite;
    for (const AclEntry& e : *entries)
        if (e.tag == kUserEntry || e.tag == kNamedGroupEntry)
            ((e.rights & r.groupClass & (kWrite | kPass)) == (kWrite | kPass) ? w.named : w.notWriters)
                .push_back({e.tag, e.id});
    return w;
}

bool WritesIn(uid_t uid, const struct stat& folder, const FolderWriters& w) {
    if (uid == 0) return true;
    if (uid == folder.st_uid) return w.owner;
    if (std::find(w.named.begin(), w.named.end(), NamedEntry{kUserEntry, uid}) != w.named.end()) return true;
    if (std::find(w.notWriters.begin(), w.notWriters.end(), NamedEntry{kUserEntry, uid}) != w.notWriters.end())
        return false;
    const std::optional<bool> of = Os().InGroup(uid, folder.st_gid);
    return of ? (*of ? w.group : w.others) : w.group && w.others;
}

LockRights RightsOfLock(const struct stat& lock, const struct stat& folder, const FolderWriters& w) {
    LockRights r;
    const bool ownersRuns = w.owner && lock.st_uid != folder.st_uid;
    const bool ofTheGroup = lock.st_gid == folder.st_gid;
    // The folder's owner reaches a lock of the folder's group by its group's bits only where it is
    // of that group: a lead's folder that root gave a team's group is not. Root reaches any.
    const bool ownerOutside =
        ownersRuns && !w.acl && ofTheGroup && folder.st_uid != 0 && Os().InGroup(folder.st_uid, lock.st_gid) != true;
    const bool groupWrites = w.group || (ownersRuns && !w.acl && !ownerOutside);
    // Where the others may write in the folder, so may the lock's group that is not the folder's
    // (its maker's own, "users" where every user has that group, as in /tmp), whose members the
    // others' bits do not reach.
    if ((groupWrites && ofTheGroup) || (w.others && (w.group || !ofTheGroup))) {
        r.least |= S_IRGRP;
        r.most |= S_IRGRP | S_IWGRP;
    }
    // The others' bits let in everyone: they stand for a writer only where the others may write,
    // or for the folder's owner at another user's lock of another group in a folder that names
    // nobody, which only that owner writes in (a lock left as it is, judged so).
    if ((ownersRuns && !w.group && !ofTheGroup && !w.acl) || w.others) {
        r.least |= S_IROTH;
        r.most |= S_IROTH | S_IWOTH;
    }
    r.named = w.named;
    // Where an entry can be given, the folder's owner gets one whatever the system says of its
    // groups, which its processes may not hold yet.
    if (ownersRuns && (w.acl || w.aclsKept || ownerOutside || (w.group && !ofTheGroup)))
        AddNamed(r.named, {kUserEntry, folder.st_uid});
    if (w.group && !ofTheGroup) AddNamed(r.named, {kNamedGroupEntry, folder.st_gid});
    std::erase(r.named, NamedEntry{kUserEntry, lock.st_uid});
    // The folder's group, where it may not write there and the lock cannot be of it (its maker is
    // not of it), is among the others at the lock too.
    std::vector<NamedEntry> notWriters = w.notWriters;
    if (w.acl && !w.group && !ofTheGroup) AddNamed(notWriters, {kNamedGroupEntry, folder.st_gid});
    if (r.least & S_IROTH)
        for (const NamedEntry& n : notWriters)
            if (n != NamedEntry{kUserEntry, lock.st_uid} &&
                std::find(r.named.begin(), r.named.end(), n) == r.named.end())
                r.keptOut.push_back(n);
    std::erase_if(r.named, [&](const NamedEntry& n) { return LetInByClasses(n, lock, r, w.aclsKept); });
    if (!w.aclsKept && !r.named.empty()) ReadByTheOthers(r, folder, w);
    return r;
}

mode_t LockModeOf(const LockRights& r, mode_t mode) { return r.least | (mode & r.most); }

mode_t NewLockMode(const struct stat& folder, const FolderWriters& w) {
    struct stat newLock = folder;
    newLock.st_uid = Os().UserId() == 0 ? folder.st_uid : Os().UserId();
    const LockRights rights = RightsOfLock(newLock, folder, w);
    mode_t mode = rights.least;
    if (!(folder.st_mode & S_ISGID)) mode &= w.group ? ~mode_t{S_IRGRP} : ~mode_t{S_IRGRP | S_IROTH};
    if (!rights.keptOut.empty()) mode &= ~mode_t{S_IROTH};
    return mode;
}

bool KeepsAcls(int fd) { return AclOfFile(fd).kept; }

std::vector<NamedEntry> NamedReaders(int fd) {
    const std::optional<std::vector<AclEntry>> entries = EntriesRead(AclOfFile(fd));
    std::vector<NamedEntry> readers;
    if (!entries) return readers;
    const mode_t mask = RightsOf(*entries).groupClass;
    for (const AclEntry& e : *entries)
        if ((e.tag == kUserEntry || e.tag == kNamedGroupEntry) && (e.rights & mask & kRead))
            readers.push_back({e.tag, e.id});
    return readers;
}

bool NamesOthers(int fd, const LockRights& r) {
    if (!KeepsAcls(fd)) return false;
    std::vector<NamedEntry> readers = NamedReaders(fd), named = r.named;
    std::sort(readers.begin(), readers.end());
    std::sort(named.begin(), named.end());
    return readers != named;
}

mode_t ClassRightsOf(int fd, const struct stat& st) { return ClassRights(EntriesRead(AclOfFile(fd)), st); }

Result<LockGiven> GiveLockRights(int fd, const struct stat& st, const LockRights& r, const std::string& path) {
    const AclRead has = AclOfFile(fd);
    const std::optional<std::vector<AclEntry>> entries = EntriesRead(has);
    const AclRights had = entries ? RightsOf(*entries) : AclRights{};
    const mode_t mode = LockModeOf(r, ClassRights(entries, st));
    std::vector<AclEntry> acl{
        {kOwnerEntry, mode >> 6 & 7, 0}, {kGroupEntry, mode >> 3 & 7, 0}, {kOtherEntry, mode & 7, 0}};
    mode_t mask = mode >> 3 & 7;
    for (const auto& [tag, id] : r.named) {
        mode_t rights = kRead;
        if (entries)
            for (const AclEntry& e : *entries)
                if (e.tag == tag && e.id == id) rights |= e.rights & had.groupClass & kWrite;
        acl.push_back({tag, rights, 0, id});
        mask |= rights;
    }
    for (const auto& [tag, id] : r.keptOut) acl.push_back({tag, 0, 0, id});
    // The system reads no ACL of a file whose mask is empty, and lets in by the others' bits those
    // whom it names: a mask of reading, which gives nobody more than their own entry has (the
    // group's entry stays as it is), lets the entries of no rights keep them out.
    if (!r.keptOut.empty() && mask == 0) mask = kRead;
    acl.push_back({kMaskEntry, mask, 0});
    const bool named = !r.named.empty() || !r.keptOut.empty();
    const std::string bytes = named ? BytesOf(acl) : std::string();
    const bool aclToGive = named && has.bytes != bytes;
    // With an ACL the mode's group bits are its mask, which a mode given later would set. Those
    // whom it keeps out would read it by the others' bits until the ACL names them, which gives
    // those bits then.
    const mode_t given = (mode & 0707) | mask << 3;
    // Until a lock without an ACL gets one, its group's bits are its group's own, not the mask,
    // which would let in a group of the lock's that is not the folder's (on one with an ACL they
    // are its mask already). A lock that the others read keeps that until then, lest those whom
    // the ACL names, who read it by those bits now, find it closed in between.
    mode_t first = aclToGive && !has.bytes ? (given & 0707) | (mode & 070) : given;
    if (aclToGive && !r.keptOut.empty()) first &= ~mode_t{S_IROTH};
    else if (aclToGive) first |= st.st_mode & S_IROTH;
    if ((st.st_mode & 07777) != first)
        if (Error e = SetOwnMode(fd, first, "the file", path)) return e;
    if (!named) {
        // One that it got of its folder's default ACL, or that a user gave it.
        if (!has.bytes && !has.err) return LockGiven::Asked;
        if (Os().RemoveAttribute(fd, kAcl) == 0 || errno == ENODATA || NoAttributes(errno)) return LockGiven::Asked;
        // Where it is its owner's alone, the mask that its mode gave lets none of the entries
        // through.
        if (!(given & 077)) return LockGiven::Asked;
        return Error::Of("cannot take the ACL off the file", path, errno);
    }
    if (!aclToGive || Os().SetAttribute(fd, kAcl, bytes.data(), bytes.size()) == 0) return LockGiven::Asked;
    // Where the file system takes no ACL after all, the mode alone, which lets none of the named in.
    if (!NoAttributes(errno)) return Error::Of("cannot set the ACL of the file", path, errno);
    if (Error e = first == mode ? Error() : SetOwnMode(fd, mode, "the file", path)) return e;
    return r.named.empty() ? LockGiven::Asked : LockGiven::ModeAlone;
}

Result<LockGiven> TakeAsTheFoldersLock(int fd, struct stat& st, const struct stat& folder, const FolderWriters& w,
                                       const std::string& path) {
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
    LockRights r = RightsOfLock(st, folder, w);
    Result<LockGiven> given = GiveLockRights(fd, st, r, path);
    if (given.HasValue() && given.Value() == LockGiven::ModeAlone) {
        // As the mode given without the ACL left it.
        if (Os().Stat(fd, st) != 0) return Error::Of("cannot look at", path, errno);
        r = RightsOfLock(st, folder, WithoutAcls(w));
        given = GiveLockRights(fd, st, r, path);
    }
    if (given.HasValue() && !r.byTheOthers.empty()) return LockGiven::OthersRead;
    return given;
}

}  // namespace kelvane::files::detail
