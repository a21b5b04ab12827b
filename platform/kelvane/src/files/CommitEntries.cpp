// Step 3 of a commit: its entries, each target backed up.
#include "CommitEntries.h"

#include <fcntl.h>

#include <optional>
#include <set>

#include "ChangesSinceRead.h"
#include "CommitRefusals.h"
#include "DefaultAcl.h"
#include "FolderOps.h"
#include "Named.h"
#include "Names.h"
#include "Permissions.h"

namespace kelvane::files::detail {

namespace {

// The errors by which link() says that the file system makes no hard links (FAT and exFAT,
// several network shares): the backup is then made by renaming the file.
bool NoHardLinks(int err) {
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// The entries of a commit as step 3 adds them, one target after another.
class EntriesMade {
public:
    EntriesMade(HeldFolder& h, std::vector<Entry>& entries) : h_(h), entries_(entries) {}

    Error BackUpTargets(const std::vector<Target>& targets) {
        // A new file gets what the output folder gives new files now: its default ACL and group,
        // which its staging folder took when it was made, may have changed since.
        Result<HandedDown> taken = WhatTheFolderGivesNewFiles(h_);
        if (!taken.HasValue()) return taken.Failure();
        handedDown_ = std::move(taken).Value();
        for (const Target& t : targets)
            if (Error e = Add(t)) return e;
        return {};
    }

private:
    // Adds the entry of a target.
    Error Add(const Target& t) {
        const std::string& target = t.path;
        Entry e;
        const bool file = t.file;
        // An output is the folder's when the folder made it; a file to remove, when it is named in it.
        const bool ours = file ? !t.temp.empty() : IsNameInFolder(t.name);
        e.target = t.name;
        if (!ours) return Error::Because("cannot write", target, "it is not an output of " + Quoted(h_.folder));
        if (Error why = WhyNotATargetName(e.target)) return Error::Because("cannot write", target, why.Text());
        // A target named again keeps no backup of its own: its first entry keeps the file as it was.
        bool again = false;
        for (const auto& earlier : entries_) again = again || earlier.target == e.target;
        if (again && !file) return {};
        if (file) {
            e.temp = t.temp;
            if (Os().StatAt(h_.stagingDir.Get(), e.temp.c_str(), e.placedSt, AT_SYMLINK_NOFOLLOW) != 0)
                return Error::Of("cannot write", target, errno);
            e.placed = IdentityOf(e.placedSt);
            e.placed.digest = t.digest;
        }
        if (!again) {
            struct stat st {};
            std::optional<ContentDigest> held;  // what it holds, where a look at a file read read it
            const LookBeforeLink linkedBefore = [this](const struct stat& now) { return LinkedBefore(now); };
            if (Os().StatAt(h_.dir.Get(), e.target.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return Error::Of("cannot write", target, errno);
                if (!file) return {};  // nothing to remove
            } else if (S_ISDIR(st.st_mode)) {
                if (!file) return {};  // not a file to remove
                return Error::Because("cannot write", target, "a folder stands in its place");
            } else if (Error changed = ChangedSinceRead(h_, e.target, target, st, linkedBefore, held)) {
                return changed;
            } else if (Error b = BackUp(e, target, st, !file, held)) {
                return b;
            } else {
                e.was = {Was::Backup, st, e.backedUp};
            }
        } else {
            // The commit's own file of the entry before, put in place by then.
            for (const Entry& earlier : entries_)
                if (earlier.target == e.target && !earlier.temp.empty())
                    e.was = {Was::Placed, earlier.placedSt, earlier.placed};
        }
        if (file)
            if (Error r = GiveRights(e, t)) return r;
        e.given = file ? t.given : nullptr;
        e.path = target;
        if (!e.backup.empty()) backupNames_.insert(FoldedNewName(e.backup));
        entries_.push_back(std::move(e));
        return {};
    }

    // The look that an earlier entry took of the file `now` shows right before it backed that file
    // up by a hard link (another name of it); none where no entry did, or where inode numbers do
    // not last.
    const struct stat* LinkedBefore(const struct stat& now) const {
        if (!h_.inodesLast) return nullptr;
        for (const Entry& e : entries_)
            if (e.kind == BackupKind::Link && SameInode(e.was.st, now)) return &e.was.st;
        return nullptr;
    }

    // `held`: the digest of what the file holds, read already.
    Error BackUp(JournalEntry& e, const std::string& target, const struct stat& st, bool removal,
                 const std::optional<ContentDigest>& held) {
        e.backedUp = IdentityOf(st);
        // What it holds tells its backup later, on every file system: a folder copied to another
        // disk or moved to another file system keeps no inode number, and a touch changes no byte.
        // A symbolic link, kept as the link itself, is known by its text. A FIFO, a device or a
        // socket is never opened: it holds nothing to tell it by.
        e.backedUp.link = S_ISLNK(st.st_mode);
        if (held && S_ISREG(st.st_mode)) {
            e.backedUp.digest = held;
        } else if (S_ISREG(st.st_mode) || e.backedUp.link) {
            Result<ContentDigest> digest = DigestOfWhatItHolds(h_.dir.Get(), e.target, st, "cannot back up", target);
            if (!digest.HasValue()) return Unreadable(h_, digest.Failure(), e.target, target, st, removal);
            e.backedUp.digest = digest.Value();
        }
        // A file to remove is never linked: it goes into the staging folder itself, where it is
        // checked before it goes, since a removal by name would remove a file saved under the
        // name right before.
        if (removal) return ReserveRenamedBackup(e, target);
        e.kind = BackupKind::Link;
        // No two backups of the commit get one name, nor two names that a file system folding case
        // takes for one: the journal of such a commit would not be taken, and its second backup
        // would replace the first.
        auto link = [&](const std::string& b) {
            if (TakenByAnEntry(b)) return errno = EEXIST, -1;
            return Os().LinkAt(h_.dir.Get(), e.target.c_str(), h_.stagingDir.Get(), b.c_str());
        };
        Result<std::string> linked = WithNewName(kBackupPrefix, link, "cannot back up", target);
        if (linked.HasValue()) {
            e.backup = linked.Value();
            return {};
        }
        // A file kept as it is by an attribute cannot be renamed either: nothing is done.
        if (linked.Failure().Code() == EPERM)
            if (Error kept = KeptByAnAttribute(linked.Failure(), LookAtTheKept(h_.dir.Get(), e.target).kept, target,
                                               false, "nothing of this commit is done"))
                return kept;
        // Where there are no hard links, the file itself goes into the staging folder, once the
        // journal says so.
        if (!NoHardLinks(linked.Failure().Code())) return linked.Failure();
        return ReserveRenamedBackup(e, target);
    }

    // A name reserved for the target's backup, which step 5 renames it to.
    Error ReserveRenamedBackup(JournalEntry& e, const std::string& target) {
        Result<std::string> name = FreeName(h_.stagingDir.Get(), kBackupPrefix, h_.staging,
                                            [&](const std::string& b) { return TakenByAnEntry(b); });
        if (!name.HasValue()) return Error::Of("cannot back up", target, name.Failure().Code());
        e.backup = name.Value();
        e.kind = BackupKind::Rename;
        return {};
    }

    // The file put in place gets the rights that its target gives at this look, which backs it
    // up: seen through its hard-link backup where it has one (the very file backed up, which
    // nobody else renames in the staging folder), else under its name (a link followed from the
    // output folder, as it leads from there). A target named again is its first entry's.
    Error GiveRights(const JournalEntry& e, const Target& t) {
        if (!t.given) return {};
        const JournalEntry* first = &e;
        for (const Entry& earlier : entries_)
            if (earlier.target == e.target && first == &e) first = &earlier;
        Result<Replaced> now = Replaced{};
        if (first->kind == BackupKind::Link && !first->backedUp.link)
            now = LookAtReplaced(h_.stagingDir.Get(), first->backup, t.path);
        else if (first->kind != BackupKind::None) now = LookAtReplaced(h_.dir.Get(), e.target, t.path);
        if (!now.HasValue()) return now.Failure();
        if (Error given = GiveAgain(now.Value(), h_.stagingDir.Get(), e.temp, t.path, *t.given, handedDown_.changed))
            return given;
        // Where the folder gives new files a group that the staging folder cannot hand down, an
        // output new or in place of a file of that group would not be of it: refused.
        return NotOfTheFoldersGroup(handedDown_, now.Value(), t.given->has.group, t.path, h_.folder,
                                    "nothing of this commit is done");
    }

    // Whether an entry's backup has the name already: where the file system folds case, in any
    // letter case.
    bool TakenByAnEntry(const std::string& name) const { return backupNames_.count(FoldedNewName(name)) > 0; }

    HeldFolder& h_;
    std::vector<Entry>& entries_;
    std::set<std::string> backupNames_;  // of the entries' backups, in one letter case
    HandedDown handedDown_;              // of the folder's group, by the staging folder at step 3
};

}  // namespace

Result<HandedDown> WhatTheFolderGivesNewFiles(const HeldFolder& h) {
    Result<HandedDown> taken = TakeWhatTheFolderGivesNewFiles(h.dir.Get(), h.stagingDir.Get(), h.folder, h.staging);
    if (!taken.HasValue() || taken.Value().notHandedDown.empty() || !taken.Value().group ||
        (h.stagingMadeWith & 0700) == 0700)
        return taken;
    struct stat staging {};
    if (Os().Stat(h.stagingDir.Get(), staging) != 0 || staging.st_gid != *taken.Value().group ||
        (staging.st_mode & S_ISGID))
        return taken;
    HandedDown down = std::move(taken).Value();
    down.notHandedDown += " (its mode had to be set, because the umask left it " + Octal(h.stagingMadeWith) +
                          ", which keeps this user from writing in it: a umask that takes nothing of the "
                          "user's own rights, as 002 or 007, keeps the bit and lets the runs work)";
    return down;
}

Error BackUpTargets(HeldFolder& h, const std::vector<Target>& targets, std::vector<Entry>& entries) {
    return EntriesMade(h, entries).BackUpTargets(targets);
}

}  // namespace kelvane::files::detail
