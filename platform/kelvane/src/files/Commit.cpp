// The commit of an output folder: its outputs put in place and its removals done all or none,
// in the steps and with the sync points that FORMAT.md numbers ("A commit and its sync points").
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "CommitEntries.h"
#include "CommitRefusals.h"
#include "FolderOps.h"
#include "HeldFolder.h"
#include "Identity.h"
#include "Names.h"
#include "Narrowing.h"
#include "Recovery.h"
#include "Undo.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/PendingFile.h"

namespace kelvane::files {

using namespace detail;

namespace {

class CommitRun {
public:
    explicit CommitRun(HeldFolder& h) : h_(h) {}

    // Step 3 (CommitEntries.h).
    Error BackUpTargets(const std::vector<Target>& targets) { return detail::BackUpTargets(h_, targets, entries_); }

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
        Error e = WriteAll(journal.Get(), EncodeJournal(Journal()), "cannot write in", h_.staging);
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

    // Step 5: the backups made by renaming (the files to remove, and every backup where the file
    // system makes no hard links), each target moved into the staging folder, which is then
    // synced. What was moved must be the file backed up: a file saved under the name since step 3
    // fails the commit, whose undo puts it back under its name. A file to remove is gone from the
    // folder once moved: its backup goes after the commit point.
    Error RenameBackups() {
        bool renamed = false;
        for (Entry& e : entries_) {
            if (e.kind != BackupKind::Rename) continue;
            if (Os().RenameAt(h_.dir.Get(), e.target.c_str(), h_.stagingDir.Get(), e.backup.c_str()) != 0)
                return Refused("cannot back up", e, errno);
            renamed = e.touched = true;
            struct stat moved {};
            if (Os().StatAt(h_.stagingDir.Get(), e.backup.c_str(), moved, AT_SYMLINK_NOFOLLOW) != 0)
                return Error::Of("cannot back up", e.path, errno);
            Result<bool> same = IsWhatWasThere(e, h_.stagingDir.Get(), e.backup.c_str(), moved);
            if (!same.HasValue()) return same.Failure();
            if (!same.Value()) return SavedMeanwhile(e.path);
            e.was.what = Was::Nothing;
        }
        return renamed ? SyncFolder(h_.stagingDir, h_.staging) : Error();
    }

    // Step 6: the temporaries put in place of their targets (the files to remove went in step 5),
    // and the output folder synced. Each target is checked to be what the commit left there
    // (nothing, the file backed up, or the commit's file of an earlier entry) as it is replaced: a
    // file saved under its name meanwhile fails the commit, and stays.
    Error PutInPlace() {
        for (Entry& e : entries_) {
            if (e.temp.empty()) continue;
            e.touched = true;
            if (Error put = PutOneInPlace(e)) return put;
            if (Error taken = StillInPlace(e)) return taken;
        }
        return SyncFolder(h_.dir, h_.folder);
    }

    // The end of step 6: the rights of each file put in place are those that its target, the very
    // file backed up, or for a new file the output folder, gives now that it is in place. A change
    // made since step 3 looked is mended before the commit is done, as far as it narrows them (it
    // may have come after the rename, when it no longer concerned the file). A target that was a link is
    // looked at through its name only, at step 3: the file it leads to cannot be reached from its
    // backup.
    Error MendRights() {
        std::optional<HandedDown> folderNow;  // looked at once, for the first new file
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (!e.given || !IsLastOf(i)) continue;
            const Entry& first = FirstOf(i);
            Lent now;
            if (first.kind == BackupKind::None) {
                if (!folderNow) {
                    Result<HandedDown> taken = WhatTheFolderGivesNewFiles(h_);
                    if (!taken.HasValue()) return taken.Failure();
                    folderNow = std::move(taken).Value();
                }
                sayAgain_ = [this, down = *folderNow, group = e.given->has.group, path = e.path](const char* outcome) {
                    return NotOfTheFoldersGroup(down, Replaced{}, group, path, h_.folder,
                                                outcome ? outcome : "the commit is refused");
                };
                if (Error refused = sayAgain_(kUndone)) return refused;
                sayAgain_ = nullptr;
                if (!folderNow->changed) continue;
            } else if (!first.backedUp.link) {
                Result<Replaced> looked = LookAtReplaced(h_.stagingDir.Get(), first.backup, e.path);
                if (!looked.HasValue()) return looked.Failure();
                now = ReadLent(looked.Value(), e.path);
                if (now == e.given->from) continue;
            } else {
                continue;
            }
            if (Error mended = Mend(e, std::move(now))) return mended;
        }
        return {};
    }

    // Step 7, the commit point: the journal removed, and the staging folder synced before the
    // commit counts as done.
    Error RemoveJournal() {
        if (Os().UnlinkAt(h_.stagingDir.Get(), kJournal, 0) != 0)
            return Error::Of("cannot write in", h_.staging, errno);
        journalGone_ = true;
        return SyncFolder(h_.stagingDir, h_.staging);
    }

    // Step 7 failed. Once the journal's name is gone, its removal may last or not: the commit is
    // undone only under a journal written again, so that an undo cut short leaves a journal that
    // tells it. Where none can be written (a file system turned read-only), nothing can be undone
    // either: the commit's files stand whole, and the error says them saved (`standing`).
    Error FailAtTheCommitPoint(Error failure, bool& standing) {
        if (!journalGone_) return Fail(std::move(failure));
        Error again = WriteJournal();
        if (!again) return Fail(std::move(failure));
        if (HasJournal(h_)) {
            again.Drop();  // in place, only not synced: the undo runs under it, and says the first failure
            return Fail(std::move(failure));
        }
        standing = true;
        std::string saved, removed;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (!IsLastOf(i)) continue;
            std::string& list = e.temp.empty() ? removed : saved;
            list += (list.empty() ? "" : ", ") + Quoted(e.path);
        }
        const std::string done = saved.empty()     ? removed + " removed"
                                 : removed.empty() ? saved + " saved"
                                                   : saved + " saved and " + removed + " removed";
        const std::string why = failure.Text(), rewrite = again.Text();
        return Error::Said(done + ", but the end of the commit could not be written (" +
                           (why == rewrite ? why : why + "; " + rewrite) + "): the earlier files stay in " +
                           Quoted(h_.staging) + " until it can be removed, and where the disk kept the journal, " +
                           "the next run puts them back");
    }

    // After the commit point the backups are no longer needed.
    void DropBackups() {
        detail::DropBackups(h_, Journal());
        KnowAgainWhatWasRead(true);
    }

    // Once the commit is done, what the files put in place replaced and could not keep of it.
    void SayWhatWasReplaced() const {
        for (const Entry& e : entries_)
            if (e.given)
                for (const std::string& line : e.given->said) h_.Say(line);
    }

    // A step failed: whatever was done is undone as a failed commit's is. Only the targets that
    // the commit moved are looked at: the others are as they were, and a backup reserved for
    // renaming one of them was never made.
    Error Fail(Error failure) {
        std::vector<JournalEntry> moved;
        for (const Entry& e : entries_)
            if (e.touched) moved.push_back(e);
        Error undone = UndoFailedCommit(h_, moved, Journal(), std::move(failure), sayAgain_);
        KnowAgainWhatWasRead(false);
        return undone;
    }

private:
    // The refusal (`err`, as `action` says it) of a rename of the entry's target, which NotPermitted
    // says again once the undo that follows has run, with what became of the commit.
    Error Refused(const char* action, const Entry& e, int err) {
        sayAgain_ = [this, action, err, target = e.target, path = e.path, removal = e.temp.empty()](const char* outcome) {
            return NotPermitted(h_, Error::Of(action, path, err), target, path, removal, outcome);
        };
        return sayAgain_(kUndone);
    }

    // The entries as the journal holds them.
    std::vector<JournalEntry> Journal() const { return std::vector<JournalEntry>(entries_.begin(), entries_.end()); }

    // Whether the file that `now` describes, `name` in the folder `dir`, is what the entry's
    // target is to hold: unchanged since it was looked at, or where inode numbers do not last (a
    // rename may show another), of the size and digest recorded.
    Result<bool> IsWhatWasThere(const Entry& e, int dir, const char* name, const struct stat& now) const {
        if (h_.inodesLast) return SameFileNow(now, e.was.st);
        return IsRecorded(dir, name, now, e.was.id, false, e.path);
    }

    // The entry's temporary put in place. Where nothing is to be under the name, it takes the name
    // only while that is free. Where a file is, the two swap their names and what came out must
    // be that file, which then goes from the staging folder (the backup keeps it); anything else
    // was saved meanwhile, and the names swap back.
    Error PutOneInPlace(const Entry& e) {
        const int dir = h_.dir.Get(), staging = h_.stagingDir.Get();
        const char* temp = e.temp.c_str();
        const char* target = e.target.c_str();
        if (e.was.what == Was::Nothing) {
            if (RenameUnlessTaken(staging, temp, dir, target) == 0) return {};
            if (errno == EEXIST) return SavedMeanwhile(e.path);
            return Error::Of("cannot write", e.path, errno);
        }
        Error unread;  // why what came out could not be read: it goes back, and that failure is said
        Result<Swap> swapped = SwapNamesChecked(staging, temp, dir, target, [&]() -> Result<bool> {
            struct stat out {};
            if (Os().StatAt(staging, temp, out, AT_SYMLINK_NOFOLLOW) != 0)
                return Error::Of("cannot write", e.path, errno);
            Result<bool> same = IsWhatWasThere(e, staging, temp, out);
            if (!same.HasValue()) unread = same.Failure();
            return same.HasValue() && same.Value();
        });
        if (!swapped.HasValue()) return swapped.Failure();
        switch (swapped.Value().how) {
        case Swap::NoSwaps:
            return RenameOverWhatWasThere(e);
        case Swap::Failed:
            return Refused("cannot write", e, swapped.Value().err);
        case Swap::Stuck:
            if (unread)
                return Error::Because("cannot write", e.path, unread.Text() + ", and the names could not swap back",
                                      swapped.Value().err);
            return Error::Of("cannot write", e.path, swapped.Value().err);
        case Swap::Back:
            if (unread) return unread;
            return SavedMeanwhile(e.path);
        case Swap::Stands:
            break;
        }
        // The file that stood there keeps its backup's name, or was the commit's own of an earlier entry.
        if (Os().UnlinkAt(staging, temp, 0) != 0) return Error::Of("cannot write", e.path, errno);
        return {};
    }

    // The entry's file, once in place, is looked at again under its name: a save that took the
    // name right after the file did (after the swap of names, before the check of what came out,
    // which finds the file meant) stands there instead, and fails the commit as any save found.
    Error StillInPlace(const Entry& e) const {
        const int dir = h_.dir.Get();
        struct stat now {};
        if (Os().StatAt(dir, e.target.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return Error::Because("cannot write", e.path,
                                      "its new file was moved away or removed while the commit ran");
            return Error::Of("cannot write", e.path, errno);
        }
        Result<bool> ours = h_.inodesLast ? Result<bool>(SameFileNow(now, e.placedSt))
                                          : IsRecorded(dir, e.target, now, e.placed, false, e.path);
        if (!ours.HasValue()) return ours.Failure();
        if (!ours.Value()) return SavedMeanwhile(e.path);
        return {};
    }

    // Where the file system swaps no names, the target is looked at right before a plain rename
    // puts the entry's temporary in its place.
    Error RenameOverWhatWasThere(const Entry& e) {
        const int dir = h_.dir.Get(), staging = h_.stagingDir.Get();
        const char* target = e.target.c_str();
        struct stat there {};
        if (Os().StatAt(dir, target, there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return SavedMeanwhile(e.path);  // removed: the name stays free
            return Error::Of("cannot write", e.path, errno);
        }
        Result<bool> same = IsWhatWasThere(e, dir, target, there);
        if (!same.HasValue()) return same.Failure();
        if (!same.Value()) return SavedMeanwhile(e.path);
        if (Os().RenameAt(staging, e.temp.c_str(), dir, target) != 0)
            return Refused("cannot write", e, errno);
        return {};
    }

    // Once the commit is over, whatever its end: a file that the run read and that the commit
    // linked or moved has a change time of the commit's own making (its hard link made and
    // removed, its renames into the staging folder and back). Where it still stands under its
    // name, of the same inode, size and modification time, that change time becomes the one it is
    // known by, so that a later commit of the hold takes it for the file read. A name whose file
    // the commit (`done`) replaced is not looked at.
    void KnowAgainWhatWasRead(bool done) {
        if (!h_.inodesLast) return;
        for (auto& [name, read] : h_.read) {
            struct stat& was = read.st;
            bool changed = false, replaced = false;
            for (const Entry& e : entries_) {
                const bool moved = e.kind == BackupKind::Link || (e.kind == BackupKind::Rename && e.touched);
                if (!moved || !SameInode(e.was.st, was)) continue;
                changed = true;
                replaced = replaced || e.target == name;
            }
            struct stat now {};
            if (!changed || (done && replaced) || Os().StatAt(h_.dir.Get(), name.c_str(), now, 0) != 0) continue;
            if (SameFileNow(now, was)) was.st_ctim = now.st_ctim;
        }
    }

    // The first entry of the entry `i`'s target, whose backup is the file that stood there.
    const Entry& FirstOf(size_t i) const {
        for (const Entry& e : entries_)
            if (e.target == entries_[i].target) return e;
        return entries_[i];
    }
    // Whether the entry is the last of its target's, whose file stays in place.
    bool IsLastOf(size_t i) const {
        for (size_t j = i + 1; j < entries_.size(); ++j)
            if (entries_[j].target == entries_[i].target) return false;
        return true;
    }

    // The entry's file put in place, now under its target's name, given the rights that `now`
    // lends; a file saved over it since is the user's, and left as it is.
    Error Mend(const Entry& e, Lent now) {
        Fd file(
            Os().OpenAt(h_.dir.Get(), e.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        if (!file) {
            if (errno == ENOENT || errno == ELOOP) return {};
            return Error::Because("cannot write", e.path, "its new file cannot be opened", errno);
        }
        struct stat st {};
        if (Os().Stat(file.Get(), st) != 0) return Error::Of("cannot write", e.path, errno);
        Result<bool> ours = h_.inodesLast ? Result<bool>(SameFileNow(st, e.placedSt))
                                          : IsRecordedOpen(file.Get(), st, e.placed, false, e.path);
        if (!ours.HasValue()) return ours.Failure();
        if (!ours.Value()) return {};
        return MendTo(file.Get(), std::move(now), h_.stagingDir.Get(), e.path, *e.given);
    }

    HeldFolder& h_;
    std::vector<Entry> entries_;
    bool journalGone_ = false;   // its name removed at the commit point
    SaidAfterTheUndo sayAgain_;  // the failure said once its undo has run, where it tells the outcome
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
    // A journal still there is an earlier commit's whose undo stopped: its backups hold the files
    // that commit replaced, which a journal written over it would no longer name. A look that
    // fails tells neither way, and is said as what it is.
    Result<bool> journal = LookForJournal(h);
    if (!journal.HasValue())
        return Error::Because("cannot write in", h.folder,
                              "whether an earlier commit left its journal in " + Quoted(h.staging) +
                                  " cannot be told (" + journal.Failure().Text() + "); nothing of this commit is done");
    if (journal.Value())
        return Error::Because(
            "cannot write in", h.folder,
            "an earlier commit that could not be undone left its journal and the earlier files in " +
                Quoted(h.staging) +
                ", to be put back when the folder is let go (or by the next run); nothing of this commit is done");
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
    Error failed = run.RemoveJournal();
    bool standing = !failed;
    if (failed) failed = run.FailAtTheCommitPoint(std::move(failed), standing);
    if (!standing) return failed;
    run.SayWhatWasReplaced();
    for (PendingFile* f : files) f->Committed({});
    if (failed) return failed;  // the backups stay, as it says
    run.DropBackups();
    return {};
}

}  // namespace kelvane::files
