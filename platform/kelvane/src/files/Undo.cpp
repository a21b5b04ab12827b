// The undo of a commit: only the files the commit put there are taken away, only the backups that
// are still the files backed up are put back, and nothing that was not put back is removed. Each
// target is looked at, and read, before anything changes and again right before it changes.
#include "Undo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "FolderOps.h"
#include "HalfDoneGroup.h"
#include "KeepingAttribute.h"
#include "Keeping.h"
#include "Names.h"
#include "Removal.h"
#include "UndoLooks.h"
#include "UndoSaid.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {

// Reads whole every backup that the undo needs: that of a target that is free, or that this entry
// or a later one of the same target takes away first. Why the undo changes nothing, when it does
// not: a backup that cannot be read, which is said as an alert; the files are then kept for the
// user. A backup that is not the file backed up goes back all the same, as it is (UndoEntry).
std::string ReadNeededBackups(const HeldFolder& h, const std::vector<JournalEntry>& entries,
                              std::vector<FirstLook>& first) {
    std::string why;
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        if (e.backup.empty()) continue;
        bool needed = first[i].free;
        for (size_t j = i; j < entries.size() && !needed; ++j)
            needed = entries[j].target == e.target && first[j].placed;
        if (!needed) continue;
        first[i].needed = true;
        Result<bool> backup = BackupIsBackedUp(h, e, first[i].backup);
        if (backup.HasValue()) {
            first[i].backedUp = backup.Value();
            continue;
        }
        const int err = backup.Failure().Code();
        if (err == ENOENT) continue;  // gone: said when its turn comes
        h.Alert(BackupUnreadLine(JoinPath(h.folder, e.target), err, first[i].placed));
        why = "a backup it needs cannot be read";
    }
    return why;
}

// Moves the file under the target's name into the staging folder, under the name of the entry's
// temporary (which the journal holds, so that the next run finds what an undo cut short moved),
// when it is the one that `now` holds open: true. A file saved under the name since it was read
// goes back, or where the name was taken once more meanwhile, stays in the staging folder for the
// user (`unrestored`): false.
Result<bool> MoveAsideIfRead(const HeldFolder& h, const JournalEntry& e, const Looked& now,
                             std::vector<UnrestoredBackup>& unrestored) {
    const std::string target = JoinPath(h.folder, e.target);
    const int dir = h.dir.Get(), staging = h.stagingDir.Get();
    if (RenameUnlessTaken(dir, e.target.c_str(), staging, e.temp.c_str()) != 0) {
        if (errno != ENOENT) return Error::Of("cannot put back", target, errno);
        SayChanged(h, target);  // gone since it was read
        return false;
    }
    Result<bool> read = StillNamed(now.file.Get(), staging, e.temp.c_str());
    if (!read.HasValue())
        return Error::Because("cannot put back", target, "it cannot be looked at", read.Failure().Code());
    if (read.Value()) return true;
    if (RenameUnlessTaken(staging, e.temp.c_str(), dir, e.target.c_str()) != 0) {
        if (errno != EEXIST) return Error::Of("cannot put back", target, errno);
        unrestored.push_back({target, e.temp, true});
    }
    SayChanged(h, target);
    return false;
}

// The file put in place, that `now` held open, removed from the staging folder where it was
// moved to as `name`.
Error RemoveAsideFile(const HeldFolder& h, Looked& now, const std::string& name, const std::string& target) {
    now.file.Reset();
    if (Os().UnlinkAt(h.stagingDir.Get(), name.c_str(), 0) != 0 && errno != ENOENT)
        return Error::Of("cannot remove", target, errno);
    return {};
}

// The file put in place, moved aside as `name` for its backup to go back: removed, or where that
// backup is not the file backed up (`keep`), kept for the user.
Error DropPlaced(const HeldFolder& h, Looked& now, const std::string& name, const std::string& target, bool keep,
                 std::vector<UnrestoredBackup>& unrestored) {
    if (!keep) return RemoveAsideFile(h, now, name, target);
    now.file.Reset();
    unrestored.push_back({target, name, false, true});
    return {};
}

// The backup back under the target's name, free when the undo looked, unless a file took it since.
Result<bool> PutBackWhereFree(const HeldFolder& h, const JournalEntry& e, bool asItIs = false) {
    const std::string target = JoinPath(h.folder, e.target);
    if (RenameUnlessTaken(h.stagingDir.Get(), e.backup.c_str(), h.dir.Get(), e.target.c_str()) != 0) {
        if (errno != EEXIST) return Error::Of("cannot put back", target, errno);
        SayChanged(h, target);
        return false;
    }
    h.Say(PutBackLine(target, asItIs));
    return true;
}

// The backup back in place of the file put in place, which `now` holds open: the two names swap
// their files, and what came out must be the file read, else it is a file saved under the name
// meanwhile, and the names swap back. Where the file system swaps no names, the file there is
// moved aside first and checked, then the backup goes where it was. `keepPlaced`: the backup is
// not the file backed up (edited, cut short or emptied since), and goes back as it is, so that the
// commit's files go back whole rather than leave a mix of new and old; the file put in place,
// which then did not replace what the backup holds, is kept for the user rather than removed.
Result<bool> SwapBack(const HeldFolder& h, const JournalEntry& e, Looked& now,
                      std::vector<UnrestoredBackup>& unrestored, bool keepPlaced) {
    const std::string target = JoinPath(h.folder, e.target);
    const int dir = h.dir.Get(), staging = h.stagingDir.Get();
    Error lookFailed;  // of the look at what came out, which then goes back
    Result<Swap> swapped = SwapNamesChecked(staging, e.backup.c_str(), dir, e.target.c_str(), [&]() -> Result<bool> {
        Result<bool> read = StillNamed(now.file.Get(), staging, e.backup.c_str());
        if (read.HasValue()) return read.Value();
        lookFailed = read.Failure();
        return false;
    });
    if (!swapped.HasValue()) return swapped.Failure();
    switch (swapped.Value().how) {
    case Swap::NoSwaps: {
        Result<bool> moved = MoveAsideIfRead(h, e, now, unrestored);
        if (!moved.HasValue() || !moved.Value()) return moved;
        Result<bool> back = PutBackWhereFree(h, e, keepPlaced);
        Error removed = DropPlaced(h, now, e.temp, target, keepPlaced, unrestored);
        // Where both fail, the put back's failure is the undo's: what the undo then says of the
        // group names where the file left aside is, and the log why it stayed there.
        if (removed && !back.HasValue()) h.Say(removed.Text());
        else if (removed) return removed;
        return back;
    }
    case Swap::Failed:
        return Error::Of("cannot put back", target, swapped.Value().err);
    case Swap::Stuck:
        // The earlier file is under the target's name, and what came out, a file saved under it
        // meanwhile, under the backup's: it is kept for the user as what it is.
        if (lookFailed) lookFailed.Drop();  // the swap back that failed is what is said
        SaySavedStuck(h, target, swapped.Value().err);
        unrestored.push_back({target, e.backup, true});
        return true;
    case Swap::Back:
        if (lookFailed) return Error::Because("cannot put back", target, "it cannot be looked at", lookFailed.Code());
        SayChanged(h, target);
        return false;
    case Swap::Stands:
        break;
    }
    if (Error removed = DropPlaced(h, now, e.backup, target, keepPlaced, unrestored)) return removed;
    h.Say(PutBackLine(target, keepPlaced));
    return true;
}

// Takes away the file put in place where there was none before: moved aside as it was read, then
// removed.
Result<bool> TakeAway(const HeldFolder& h, const JournalEntry& e, Looked& now,
                      std::vector<UnrestoredBackup>& unrestored) {
    const std::string target = JoinPath(h.folder, e.target);
    Result<bool> moved = MoveAsideIfRead(h, e, now, unrestored);
    if (!moved.HasValue() || !moved.Value()) return moved;
    if (Error removed = RemoveAsideFile(h, now, e.temp, target)) return removed;
    SayRemoved(h, target);
    return true;
}

// A file saved under the target that an undo cut short left under the entry's temporary's name
// goes back under the target's name, which `now` found: where that is free, by a rename that takes
// no other file's name; in place of the file put in place (which `now` holds open) or of the
// earlier file, by swapping their names and checking what came out (where the file system swaps
// no names, the file put in place, still under the name, is renamed over). Where another file has
// the name, or the earlier file and no names swap, the saved file stays for the user. True when
// the folder changed.
Result<bool> PutBackSaved(const HeldFolder& h, const JournalEntry& e, Looked& now,
                          std::vector<UnrestoredBackup>& unrestored) {
    const std::string target = JoinPath(h.folder, e.target);
    const int dir = h.dir.Get(), staging = h.stagingDir.Get();
    const char* aside = e.temp.c_str();
    auto stays = [&] {
        unrestored.push_back({target, e.temp, true});
        SayChanged(h, target);
        return false;
    };
    if (!now.present) {
        if (RenameUnlessTaken(staging, aside, dir, e.target.c_str()) == 0) {
            SayPutBackSaved(h, target);
            return true;
        }
        if (errno != EEXIST) return Error::Of("cannot put back", target, errno);
        return stays();
    }
    const bool earlier = !now.placed && !e.backup.empty() && IsKnownAs(h, dir, e.target, now.st, e.backedUp);
    if (!now.placed && !earlier) return stays();
    // What came out must be the file that was there when the undo looked, else the names swap back.
    Result<Swap> swapped = SwapNamesChecked(staging, aside, dir, e.target.c_str(), [&]() -> Result<bool> {
        struct stat out {};
        if (Os().StatAt(staging, aside, out, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!now.placed) return IsKnownAs(h, staging, e.temp, out, e.backedUp);
        Result<bool> same = StillNamed(now.file.Get(), staging, aside);
        if (!same.HasValue()) same.Failure().Drop();  // not known to be the file read: it goes back
        return same.HasValue() && same.Value();
    });
    if (!swapped.HasValue()) return swapped.Failure();
    switch (swapped.Value().how) {
    case Swap::NoSwaps: {
        if (!now.placed) return stays();
        Result<bool> read = StillNamed(now.file.Get(), dir, e.target.c_str());
        if (!read.HasValue()) read.Failure().Drop();  // not known to be the file read: the saved file stays
        if (!read.HasValue() || !read.Value()) return stays();
        if (Os().RenameAt(staging, aside, dir, e.target.c_str()) != 0)
            return Error::Of("cannot put back", target, errno);
        SayPutBackSaved(h, target);
        return true;
    }
    case Swap::Failed:
    case Swap::Stuck:
        return Error::Of("cannot put back", target, swapped.Value().err);
    case Swap::Back:
        return stays();
    case Swap::Stands:
        break;
    }
    SayPutBackSaved(h, target);
    if (now.placed) {
        if (Error removed = RemoveAsideFile(h, now, e.temp, target)) return removed;
        return true;
    }
    unrestored.push_back({target, e.temp});  // the earlier file, which it replaced
    return true;
}

// Where an undo cut short had swapped a file saved under the target into the backup's name (the
// earlier file then under the target's, and the names not swapped back), the two swap again: the
// saved file under its name, the earlier file kept. Where the file system swaps no names, the
// saved file is kept for the user. False when the backup is no such file.
Result<bool> SwapBackASave(const HeldFolder& h, const JournalEntry& e, const Looked& now,
                           std::vector<UnrestoredBackup>& unrestored) {
    const std::string target = JoinPath(h.folder, e.target);
    const int dir = h.dir.Get(), staging = h.stagingDir.Get();
    struct stat backup {};
    if (e.backup.empty() || e.temp.empty() || !IsKnownAs(h, dir, e.target, now.st, e.backedUp)) return false;
    if (Os().StatAt(staging, e.backup.c_str(), backup, AT_SYMLINK_NOFOLLOW) != 0 || SameFileNow(now.st, backup) ||
        IsKnownAs(h, staging, e.backup, backup, e.backedUp) || IsKnownAs(h, staging, e.backup, backup, e.placed))
        return false;
    // What came out must be the earlier file, else the target changed since the look, and the
    // names swap back.
    Result<Swap> swapped = SwapNamesChecked(staging, e.backup.c_str(), dir, e.target.c_str(), [&]() -> Result<bool> {
        struct stat out {};
        return Os().StatAt(staging, e.backup.c_str(), out, AT_SYMLINK_NOFOLLOW) == 0 &&
               IsKnownAs(h, staging, e.backup, out, e.backedUp);
    });
    if (!swapped.HasValue()) return swapped.Failure();
    switch (swapped.Value().how) {
    case Swap::NoSwaps:
    case Swap::Back:
        unrestored.push_back({target, e.backup, true});
        return true;
    case Swap::Failed:
    case Swap::Stuck:
        return Error::Of("cannot put back", target, swapped.Value().err);
    case Swap::Stands:
        break;
    }
    SayPutBackSaved(h, target);
    return true;
}

// Undoes one entry, looking at its target again right before it changes (a user may have saved
// into it while the undo read another file): true when the folder changed.
Result<bool> UndoEntry(const HeldFolder& h, const std::vector<JournalEntry>& entries, size_t i, const FirstLook& first,
                       std::vector<UnrestoredBackup>& unrestored) {
    const JournalEntry& e = entries[i];
    const std::string target = JoinPath(h.folder, e.target);
    // The commit's own file under its temporary's name goes: the name is where the undo moves aside.
    if (first.aside == Aside::Ours && Os().UnlinkAt(h.stagingDir.Get(), e.temp.c_str(), 0) != 0 && errno != ENOENT)
        return Error::Of("cannot remove", target, errno);
    Result<Looked> looked = LookAtTarget(h, e);
    if (!looked.HasValue()) return looked.Failure();
    Looked& now = looked.Value();
    if (first.aside == Aside::Saved) return PutBackSaved(h, e, now, unrestored);
    if (now.present && !now.placed) {
        Result<bool> swapped = SwapBackASave(h, e, now, unrestored);
        if (!swapped.HasValue() || swapped.Value()) return swapped;
        SayLeftAlone(h, entries, i, now, first.placed);
        return false;
    }
    if (e.backup.empty()) {
        if (!now.placed) return false;  // it did not exist before and does not now
        return TakeAway(h, e, now, unrestored);
    }
    struct stat backup {};
    if (Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), backup, AT_SYMLINK_NOFOLLOW) != 0) {
        SayBackupNotThere(h, target, errno, now.placed);
        return false;
    }
    // Whatever the backup is, it goes back under a name that nothing else has: it is the file that
    // was there. In place of the commit's own file it goes once read whole (a backup changed since
    // the first look read it is read again), and where it is not the file backed up, the commit's
    // file is kept: the group goes back whole whatever the backup holds.
    if (!now.placed) return PutBackWhereFree(h, e);
    bool backedUp = first.backedUp;
    if (!(first.needed && SameFileNow(backup, first.backup))) {
        Result<bool> again = BackupIsBackedUp(h, e, backup);
        if (!again.HasValue()) {
            h.Say(BackupUnreadLine(target, again.Failure().Code(), true));
            return false;
        }
        backedUp = again.Value();
    }
    return SwapBack(h, e, now, unrestored, !backedUp);
}

}  // namespace

// After an undo that left nothing to keep: the journal removed and the staging folder synced.
Error RemoveJournalAfterUndo(HeldFolder& h) {
    // What was put back lasts (Undo synced the folder) before the journal goes.
    if (Os().UnlinkAt(h.stagingDir.Get(), kJournal, 0) != 0 && errno != ENOENT) {
        const Error failure = Error::Of("cannot write in", h.staging, errno);
        // An attribute that keeps the journal (or its folder) is said of the journal itself.
        const std::string journal = JoinPath(h.staging, kJournal);
        RemovalFailure kept = NotRemoved(Error::Of("cannot remove", journal, failure.Code()), h.stagingDir.Get(),
                                         kJournal, journal, h.staging);
        if (kept.byAttribute) return std::move(kept.error);
        kept.error.Drop();  // nothing explains it: said as before
        return failure;
    }
    return SyncFolder(h.stagingDir, h.staging);
}

namespace {
// A step of the undo refused (EPERM, `failure`) where the staging folder is kept as it is by an
// attribute, which keeps every file in it there: said with the attribute and the way out.
Error KeptStaging(const HeldFolder& h, Error failure) {
    if (failure.Code() != EPERM) return failure;
    const KeepingAttribute kept = KeepingAttributeOf(h.stagingDir.Get());
    if (!kept) return failure;
    return Error::Said(failure.Text() + "; the staging folder " + Quoted(h.staging) + " is " + kept.Said() +
                       ", which keeps every run, root's too, from moving or removing anything in it: root lets the "
                       "runs put the earlier files back with " +
                       kept.TakenOffBy(Quoted(h.staging)));
}
}  // namespace

Error Undo(HeldFolder& h, const std::vector<JournalEntry>& entries, std::vector<UnrestoredBackup>& unrestored) {
    std::vector<FirstLook> first(entries.size());
    if (Error e = LookAtTargets(h, entries, first)) return e;
    if (const std::string why = ReadNeededBackups(h, entries, first); !why.empty()) {
        SayUndidNothing(h, why);
    } else {
        // Newest first, so that a target named twice ends as it was before the first.
        bool changed = false;
        for (size_t i = entries.size(); i-- > 0;) {
            Result<bool> undone = UndoEntry(h, entries, i, first[i], unrestored);
            if (!undone.HasValue()) return KeptStaging(h, undone.Failure());
            changed = undone.Value() || changed;
        }
        // What was put back lasts, in both folders, before the journal goes.
        if (changed) {
            if (Error e = SyncFolder(h.dir, h.folder)) return e;
            if (Error e = SyncFolder(h.stagingDir, h.staging)) return e;
        }
    }
    auto kept = [&](const std::string& name) {
        for (const auto& u : unrestored)
            if (u.backup == name) return true;
        return false;
    };
    for (const auto& e : entries)
        if (!e.backup.empty() && !kept(e.backup) && BackupStays(h, e))
            unrestored.push_back({JoinPath(h.folder, e.target), e.backup});
    return {};
}

Error UndoFailedCommit(HeldFolder& h, const std::vector<JournalEntry>& moved, const std::vector<JournalEntry>& entries,
                       Error failure, const SaidAfterTheUndo& said) {
    std::vector<UnrestoredBackup> unrestored;
    Error undo = Undo(h, moved, unrestored);
    // The failure says what became of the commit only now that the undo has run.
    auto saidAfter = [&](const char* outcome) {
        if (!said) return std::move(failure);
        failure.Drop();  // said anew, with the outcome
        return said(outcome);
    };
    if (!undo && !unrestored.empty()) {
        // Said as alerts; the commit's own failure is what the caller learns.
        KeepForTheUser(h, unrestored, "the failed commit in").Drop();
        return saidAfter(kUndone);
    }
    if (undo) {
        // The undo stopped, its journal and the backups left for the undo when the folder is let
        // go: until then some targets may hold the new files beside others that hold the earlier
        // ones, and the user learns which are which, and where each earlier file is.
        return Error::Said(saidAfter(nullptr).Text() + "; " + undo.Text() +
                           ", and the undo stopped there: " + WhereEachStands(h, entries));
    }
    if (Error left = RemoveJournalAfterUndo(h)) h.Say(left.Text());
    else DropBackups(h, entries);
    return saidAfter(kUndone);
}

Error KeepUnnamedBackups(const HeldFolder& h, const std::vector<JournalEntry>& entries,
                         std::vector<UnrestoredBackup>& unrestored) {
    std::vector<std::string> names;
    if (Os().List(h.stagingDir.Get(), names) != 0) return Error::Of("cannot read", h.staging, errno);
    for (const auto& name : names) {
        if (!IsNewNameOf(kBackupPrefix, name)) continue;
        bool named = false;
        for (const auto& e : entries) named = named || e.backup == name;
        if (!named) unrestored.push_back({"", name, true});
    }
    return {};
}

void DropBackups(const HeldFolder& h, const std::vector<JournalEntry>& entries) {
    for (const auto& e : entries)
        if (!e.backup.empty()) Os().UnlinkAt(h.stagingDir.Get(), e.backup.c_str(), 0);
}

}  // namespace kelvane::files::detail
