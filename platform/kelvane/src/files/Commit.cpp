// The commit of an output folder: its outputs put in place and its removals done all or none,
// in the steps and with the sync points that FORMAT.md numbers ("A commit and its sync points").
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <set>

#include "ContentDigest.h"
#include "FolderOps.h"
#include "HeldFolder.h"
#include "Identity.h"
#include "Names.h"
#include "Permissions.h"
#include "Undo.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/PendingFile.h"

namespace kelvane::files {

using namespace detail;

namespace {

// The errors by which link() says that the file system makes no hard links (FAT and exFAT,
// several network shares): the backup is then made by renaming the file.
bool NoHardLinks(int err) {
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// A target of the commit, with its path for messages and its name in the folder: an output (with
// its temporary's name, empty unless it is a finished file of the folder's, the digest of what
// was written into it and the rights it was given) or a file to remove.
struct Target {
    std::string path, name, temp;
    bool file = false;
    ContentDigest digest{};
    Given* given = nullptr;
};

class CommitRun {
public:
    explicit CommitRun(HeldFolder& h) : h_(h) {}

    // Step 3: an entry for each target, and for each target that exists its digest and a backup: a
    // hard link, or where the file system makes none, a name reserved for renaming the target in
    // step 5.
    Error BackUpTargets(const std::vector<Target>& targets) {
        // A new file gets what the output folder gives new files now: its default ACL, which its
        // staging folder took when it was made, may have changed since.
        Result<bool> changed = TakeTheFoldersDefaultAcl(h_.dir.Get(), h_.stagingDir.Get(), h_.folder);
        if (!changed.HasValue()) return changed.Failure();
        newFilesChanged_ = changed.Value();
        for (const Target& t : targets)
            if (Error e = Add(t)) return e;
        return {};
    }

    // Step 4: the journal written whole into a temporary, on the disk before it takes its name
    // (so that a journal that exists is complete); then the staging folder synced, so that the
    // journal and the hard-link backups last before anything moves.
    Error WriteJournal() {
        Fd journal;
        auto create = [&](const std::string& name) {
            journal.Reset(Os().OpenAt(h_.stagingDir.Get(), name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            return journal.Get();
        };
        Result<std::string> temp = WithNewName(kTempPrefix, create, "cannot write in", h_.staging);
        if (!temp.HasValue()) return temp.Failure();
        Error e = WriteAll(journal.Get(), EncodeJournal(entries_), "cannot write in", h_.staging);
        if (!e && Os().DataSync(journal.Get()) != 0) e = Error::Of("cannot write in", h_.staging, errno);
        if (!e && !journal.Close()) e = Error::Of("cannot write in", h_.staging, errno);
        if (!e && Os().RenameAt(h_.stagingDir.Get(), temp.Value().c_str(), h_.stagingDir.Get(), kJournal) != 0)
            e = Error::Of("cannot write in", h_.staging, errno);
        if (e) {
            journal.Reset();
            Os().UnlinkAt(h_.stagingDir.Get(), temp.Value().c_str(), 0);
            return e;
        }
        return SyncFolder(h_.stagingDir, h_.staging);
    }

    // Step 5: the backups made by renaming, each target moved into the staging folder, which is
    // then synced. What was moved must be the file backed up: a file saved under the name since
    // step 3 fails the commit, whose undo puts it back under its name.
    Error RenameBackups() {
        bool renamed = false;
        touched_.assign(entries_.size(), false);
        for (size_t i = 0; i < entries_.size(); ++i) {
            const JournalEntry& e = entries_[i];
            if (e.kind != BackupKind::Rename) continue;
            if (Os().RenameAt(h_.dir.Get(), e.target.c_str(), h_.stagingDir.Get(), e.backup.c_str()) != 0)
                return Error::Of("cannot back up", paths_[i], errno);
            renamed = touched_[i] = true;
            struct stat moved {};
            if (Os().StatAt(h_.stagingDir.Get(), e.backup.c_str(), moved, AT_SYMLINK_NOFOLLOW) != 0)
                return Error::Of("cannot back up", paths_[i], errno);
            Result<bool> same = IsWhatWasThere(i, h_.stagingDir.Get(), e.backup.c_str(), moved);
            if (!same.HasValue()) return same.Failure();
            if (!same.Value()) return SavedMeanwhile(i);
            was_[i].what = Was::Nothing;
        }
        return renamed ? SyncFolder(h_.stagingDir, h_.staging) : Error();
    }

    // Step 6: the temporaries put in place of their targets, the files to remove (those with a
    // hard-link backup) removed, and the output folder synced. Each target is checked to be what
    // the commit left there (nothing, the file backed up, or the commit's file of an earlier entry)
    // as it is replaced: a file saved under its name meanwhile fails the commit, and stays.
    Error PutInPlace() {
        for (size_t i = 0; i < entries_.size(); ++i) {
            const JournalEntry& e = entries_[i];
            touched_[i] = true;
            if (!e.temp.empty()) {
                if (Error put = PutOneInPlace(i)) return put;
            } else if (e.kind == BackupKind::Link) {
                if (Error removed = RemoveOne(i)) return removed;
            }
        }
        return SyncFolder(h_.dir, h_.folder);
    }

    // The end of step 6: the rights of each file put in place are those that its target, the very
    // file backed up, or for a new file the output folder, gives now that it is in place. A change
    // made since step 3 looked is mended before the commit is done. A target that was a link is
    // looked at through its name only, at step 3: the file it leads to cannot be reached from its
    // backup.
    Error MendRights() {
        std::optional<bool> folderChanged;  // looked at once, for the first new file
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!givens_[i] || !IsLastOf(i)) continue;
            const JournalEntry& first = FirstOf(i);
            Lent now;
            if (first.kind == BackupKind::None) {
                if (!folderChanged) {
                    Result<bool> changed = TakeTheFoldersDefaultAcl(h_.dir.Get(), h_.stagingDir.Get(), h_.folder);
                    if (!changed.HasValue()) return changed.Failure();
                    folderChanged = changed.Value();
                }
                if (!*folderChanged) continue;
            } else if (!first.backedUp.link) {
                Result<Replaced> looked = LookAtReplaced(h_.stagingDir.Get(), first.backup, paths_[i]);
                if (!looked.HasValue()) return looked.Failure();
                now = ReadLent(looked.Value(), paths_[i]);
                if (now == givens_[i]->from) continue;
            } else {
                continue;
            }
            if (Error e = Mend(i, std::move(now))) return e;
        }
        return {};
    }

    // Step 7, the commit point: the journal removed, and the staging folder synced before the
    // commit counts as done.
    Error RemoveJournal() {
        if (Os().UnlinkAt(h_.stagingDir.Get(), kJournal, 0) != 0)
            return Error::Of("cannot write in", h_.staging, errno);
        return SyncFolder(h_.stagingDir, h_.staging);
    }

    // After the commit point the backups are no longer needed.
    void DropBackups() { detail::DropBackups(h_, entries_); }

    // Once the commit is done, what the files put in place replaced and could not keep of it.
    void SayWhatWasReplaced() const {
        for (const Given* given : givens_)
            if (given)
                for (const std::string& line : given->said) h_.Say(line);
    }

    // A step failed: whatever was done is undone as a failed commit's is. Only the targets that
    // the commit moved are looked at: the others are as they were, and a backup reserved for
    // renaming one of them was never made.
    Error Fail(Error failure) {
        std::vector<JournalEntry> moved;
        for (size_t i = 0; i < touched_.size(); ++i)
            if (touched_[i]) moved.push_back(entries_[i]);
        return UndoFailedCommit(h_, moved, entries_, std::move(failure));
    }

private:
    // What a target's name is to hold right before its entry puts a file in place or removes it.
    struct Was {
        enum What { Nothing, Backup, Placed } what = Nothing;
        struct stat st {};  // the file backed up, or the commit's own of an earlier entry
        Identity id;        // the same, as the journal knows it
    };

    // Whether the file that `now` describes, `name` in the folder `dir`, is what the entry's
    // target is to hold: unchanged since it was looked at, or where inode numbers do not last (a
    // rename may show another), of the size and digest recorded.
    Result<bool> IsWhatWasThere(size_t i, int dir, const char* name, const struct stat& now) const {
        const Was& w = was_[i];
        if (h_.inodesLast) return SameFileNow(now, w.st);
        return IsRecorded(dir, name, now, w.id, false, paths_[i]);
    }

    Error SavedMeanwhile(size_t i) const {
        return Error::Because("cannot write", paths_[i],
                              "a file was saved under its name while the commit ran, and is left as it is");
    }

    // The entry's temporary put in place. Where nothing is to be under the name, it takes the name
    // only while that is free. Where a file is, the two swap their names and what came out must
    // be that file, which then goes from the staging folder (the backup keeps it); anything else
    // was saved meanwhile, and the names swap back. Where the file system swaps no names, the
    // name is looked at right before a plain rename takes it.
    Error PutOneInPlace(size_t i) {
        const JournalEntry& e = entries_[i];
        const int dir = h_.dir.Get(), staging = h_.stagingDir.Get();
        const char* temp = e.temp.c_str();
        const char* target = e.target.c_str();
        if (was_[i].what == Was::Nothing) {
            if (RenameUnlessTaken(staging, temp, dir, target) == 0) return {};
            if (errno == EEXIST) return SavedMeanwhile(i);
            return Error::Of("cannot write", paths_[i], errno);
        }
        if (Os().RenameAt2(staging, temp, dir, target, RENAME_EXCHANGE) != 0) {
            if (!RenameFlagsNotTaken(errno)) return Error::Of("cannot write", paths_[i], errno);
            struct stat there {};
            if (Os().StatAt(dir, target, there, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) return SavedMeanwhile(i);  // removed: the name stays free
                return Error::Of("cannot write", paths_[i], errno);
            }
            Result<bool> same = IsWhatWasThere(i, dir, target, there);
            if (!same.HasValue()) return same.Failure();
            if (!same.Value()) return SavedMeanwhile(i);
            if (Os().RenameAt(staging, temp, dir, target) != 0) return Error::Of("cannot write", paths_[i], errno);
            return {};
        }
        struct stat out {};
        if (Os().StatAt(staging, temp, out, AT_SYMLINK_NOFOLLOW) != 0)
            return Error::Of("cannot write", paths_[i], errno);
        Result<bool> same = IsWhatWasThere(i, staging, temp, out);
        if (!same.HasValue()) same.Failure().Drop();  // not known to be the file that was there: it goes back
        if (!same.HasValue() || !same.Value()) {
            if (Os().RenameAt2(staging, temp, dir, target, RENAME_EXCHANGE) != 0)
                return Error::Of("cannot write", paths_[i], errno);
            return SavedMeanwhile(i);
        }
        // The file that stood there keeps its backup's name, or was the commit's own of an earlier entry.
        if (Os().UnlinkAt(staging, temp, 0) != 0) return Error::Of("cannot write", paths_[i], errno);
        return {};
    }

    // A file to remove, which has a hard-link backup, removed while it is the file backed up.
    Error RemoveOne(size_t i) {
        const JournalEntry& e = entries_[i];
        struct stat there {};
        if (Os().StatAt(h_.dir.Get(), e.target.c_str(), there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return {};
            return Error::Of("cannot remove", paths_[i], errno);
        }
        Result<bool> same = IsWhatWasThere(i, h_.dir.Get(), e.target.c_str(), there);
        if (!same.HasValue()) return same.Failure();
        if (!same.Value()) return SavedMeanwhile(i);
        if (Os().UnlinkAt(h_.dir.Get(), e.target.c_str(), 0) != 0 && errno != ENOENT)
            return Error::Of("cannot remove", paths_[i], errno);
        return {};
    }

    // Adds the entry of a target.
    Error Add(const Target& t) {
        const std::string& target = t.path;
        JournalEntry e;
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
        struct stat placed {};
        if (file) {
            e.temp = t.temp;
            if (Os().StatAt(h_.stagingDir.Get(), e.temp.c_str(), placed, AT_SYMLINK_NOFOLLOW) != 0)
                return Error::Of("cannot write", target, errno);
            e.placed = IdentityOf(placed);
            e.placed.digest = t.digest;
        }
        Was was;
        if (!again) {
            struct stat st {};
            if (Os().StatAt(h_.dir.Get(), e.target.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return Error::Of("cannot write", target, errno);
                if (!file) return {};  // nothing to remove
            } else if (S_ISDIR(st.st_mode)) {
                if (!file) return {};  // not a file to remove
                return Error::Because("cannot write", target, "a folder stands in its place");
            } else if (Error b = BackUp(e, target, st)) {
                return b;
            } else {
                was = {Was::Backup, st, e.backedUp};
            }
        } else {
            // The commit's own file of the entry before, put in place by then.
            for (size_t j = 0; j < entries_.size(); ++j)
                if (entries_[j].target == e.target && !entries_[j].temp.empty())
                    was = {Was::Placed, placedSt_[j], entries_[j].placed};
        }
        if (file)
            if (Error r = GiveRights(e, t)) return r;
        givens_.push_back(file ? t.given : nullptr);
        if (!e.backup.empty()) backupNames_.insert(FoldedNewName(e.backup));
        entries_.push_back(std::move(e));
        paths_.push_back(target);
        was_.push_back(was);
        placedSt_.push_back(placed);
        return {};
    }

    Error BackUp(JournalEntry& e, const std::string& target, const struct stat& st) {
        e.backedUp = IdentityOf(st);
        // What it holds tells its backup later, on every file system: a folder copied to another
        // disk or moved to another file system keeps no inode number, and a touch changes no byte.
        // A symbolic link, kept as the link itself, is known by its text. A FIFO, a device or a
        // socket is never opened: it holds nothing to tell it by.
        e.backedUp.link = S_ISLNK(st.st_mode);
        if (S_ISREG(st.st_mode) || e.backedUp.link) {
            Result<ContentDigest> digest = DigestOfWhatItHolds(h_.dir.Get(), e.target, st, "cannot back up", target);
            if (!digest.HasValue()) return digest.Failure();
            e.backedUp.digest = digest.Value();
        }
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
        // Where there are no hard links, the file itself goes into the staging folder, once the
        // journal says so.
        if (!NoHardLinks(linked.Failure().Code())) return linked.Failure();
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
        for (const JournalEntry& earlier : entries_)
            if (earlier.target == e.target && first == &e) first = &earlier;
        Result<Replaced> now = Replaced{};
        if (first->kind == BackupKind::Link && !first->backedUp.link)
            now = LookAtReplaced(h_.stagingDir.Get(), first->backup, t.path);
        else if (first->kind != BackupKind::None) now = LookAtReplaced(h_.dir.Get(), e.target, t.path);
        if (!now.HasValue()) return now.Failure();
        return GiveAgain(now.Value(), h_.stagingDir.Get(), e.temp, t.path, *t.given, newFilesChanged_);
    }

    // The first entry of the entry `i`'s target, whose backup is the file that stood there.
    const JournalEntry& FirstOf(size_t i) const {
        for (const JournalEntry& e : entries_)
            if (e.target == entries_[i].target) return e;
        return entries_[i];
    }
    // Whether the entry is the last of its target's, whose file stays in place.
    bool IsLastOf(size_t i) const {
        for (size_t j = i + 1; j < entries_.size(); ++j)
            if (entries_[j].target == entries_[i].target) return false;
        return true;
    }

    // The file put in place for the entry `i`, now under its target's name, given the rights that
    // `now` lends; a file saved over it since is the user's, and left as it is.
    Error Mend(size_t i, Lent now) {
        const JournalEntry& e = entries_[i];
        Fd file(
            Os().OpenAt(h_.dir.Get(), e.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        if (!file) {
            if (errno == ENOENT || errno == ELOOP) return {};
            return Error::Because("cannot write", paths_[i], "its new file cannot be opened", errno);
        }
        struct stat st {};
        if (Os().Stat(file.Get(), st) != 0) return Error::Of("cannot write", paths_[i], errno);
        Result<bool> ours = h_.inodesLast ? Result<bool>(SameFileNow(st, placedSt_[i]))
                                          : IsRecordedOpen(file.Get(), st, e.placed, false, paths_[i]);
        if (!ours.HasValue()) return ours.Failure();
        if (!ours.Value()) return {};
        return GiveAgainTo(file.Get(), std::move(now), h_.stagingDir.Get(), paths_[i], *givens_[i]);
    }

    // Whether an entry's backup has the name already: where the file system folds case, in any
    // letter case.
    bool TakenByAnEntry(const std::string& name) const { return backupNames_.count(FoldedNewName(name)) > 0; }

    HeldFolder& h_;
    std::vector<JournalEntry> entries_;
    std::vector<std::string> paths_;     // of the entries' targets, for messages
    std::vector<Was> was_;               // what each entry's target is to hold before it changes
    std::vector<struct stat> placedSt_;  // of each entry's finished temporary
    std::vector<bool> touched_;          // of the entries whose targets the commit moved or may have
    std::set<std::string> backupNames_;  // of the entries' backups, in one letter case
    std::vector<Given*> givens_;         // of each entry's file: the rights it has, what it replaced
    bool newFilesChanged_ = false;       // what a new file of the folder gets, since the hold
};

}  // namespace

Error OutputFolder::Commit(const std::vector<PendingFile*>& files, const std::vector<std::string>& removed) {
    if (!held_ || !held_->stagingDir) return Error::Because("cannot write", "", "no output folder is held");
    HeldFolder& h = *held_;
    // Step 2 made the temporaries. Their folder must still be the staging folder under its name:
    // when it is not, what the run wrote into it goes before the error is told.
    if (Error e = h.StagingStillHeld()) {
        for (PendingFile* f : files)
            if (!f->StagedIn(*this, {}).empty()) f->Drop({});
        h.movedSaid = true;
        return e;
    }
    if (files.size() + removed.size() > kMaxJournalEntries)
        return Error::Because("cannot write in", h.folder,
                              "a commit of more than " + std::to_string(kMaxJournalEntries) + " files");
    std::vector<Target> targets;
    for (PendingFile* f : files)
        targets.push_back(
            {f->Target(), f->TargetName({}), f->StagedIn(*this, {}), true, f->Written({}), f->GivenRights({})});
    for (const auto& r : removed) targets.push_back({JoinPath(h.folder, r), r, "", false});
    CommitRun run(h);
    if (Error e = run.BackUpTargets(targets)) return run.Fail(e);
    if (Error e = run.WriteJournal()) return run.Fail(e);
    if (Error e = run.RenameBackups()) return run.Fail(e);
    if (Error e = run.PutInPlace()) return run.Fail(e);
    if (Error e = run.MendRights()) return run.Fail(e);
    if (Error e = run.RemoveJournal()) return run.Fail(e);
    run.SayWhatWasReplaced();
    for (PendingFile* f : files) f->Committed({});
    run.DropBackups();
    return {};
}

}  // namespace kelvane::files
