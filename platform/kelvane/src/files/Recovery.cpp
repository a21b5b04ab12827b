// Undoing what a failed or killed commit left: only the files the commit put there are taken
// away, only the backups that are still the files backed up are put back, nothing that was not
// put back is removed, and a journal that this program did not write is not acted on at all.
#include "Recovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "FolderOps.h"
#include "Markers.h"
#include "Names.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace kelvane::files::detail {

namespace {

// Whether the entry's backup stays in the staging folder and is no other name of the file now
// under its target: then removing it would lose a file. A backup that cannot be looked at stays.
bool BackupStays(const HeldFolder& h, const JournalEntry& e) {
    struct stat backup {};
    struct stat target {};
    if (Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), backup, AT_SYMLINK_NOFOLLOW) != 0) return errno != ENOENT;
    return !(Os().StatAt(h.dir.Get(), e.target.c_str(), target, AT_SYMLINK_NOFOLLOW) == 0 &&
             SameFileNow(target, backup));
}

// After an undo that left nothing to keep: the journal removed and the staging folder synced.
Error RemoveJournalAfterUndo(HeldFolder& h) {
    // What was put back lasts (Undo synced the folder) before the journal goes.
    if (Os().UnlinkAt(h.stagingDir.Get(), kJournal, 0) != 0 && errno != ENOENT)
        return Error::Of("cannot write in", h.staging, errno);
    return SyncFolder(h.stagingDir, h.staging);
}

// Removes the staging folder held with what it holds, and lets it go.
Error RemoveStagingFolder(HeldFolder& h) {
    Error e = RemoveContents(h.stagingDir, h.staging, &h.marker);
    if (!e && !h.StagingStillHeld()) {
        Error removed = RemoveEmptiedFolder(h.dir.Get(), kStaging, "cannot remove the folder", h.staging, true);
        if (removed.Code() != ENOENT) e = removed;
    }
    h.stagingDir.Reset();
    h.marker.Reset();
    return e;
}

// Moves what the staging folder holds into a new folder of `prefix`'s name, and removes the
// staging folder: what was in it is kept for the user. The files move one by one, not the folder
// (fusefat loses what a folder that it renames holds), into a folder whose entry lasts first, the
// journal last and only once the rest lasts, so that a staging folder whose journal is gone holds
// no backup. The name given; the output folder is then still to be synced.
Result<std::string> MoveStagingAside(HeldFolder& h, const char* prefix) {
    if (Error e = h.StagingStillHeld()) return e;
    const char* action = "cannot move aside the folder";
    auto make = [&](const std::string& name) { return Os().MkdirAt(h.dir.Get(), name.c_str(), 0700); };
    Result<std::string> aside = WithNewName(prefix, make, action, h.staging);
    if (!aside.HasValue()) return aside;
    const std::string path = JoinPath(h.folder, aside.Value());
    Result<Fd> to = OpenFolderAt(h.dir.Get(), aside.Value().c_str(), action, h.staging);
    if (!to.HasValue()) return to.Failure();
    if (Error e = SetOwnMode(to.Value().Get(), 0700, "the folder", path)) return e;
    // The new folder's entry lasts before anything moves into it.
    if (Error e = SyncFolder(h.dir, h.folder)) return e;
    std::vector<std::string> names;
    if (Os().List(h.stagingDir.Get(), names) != 0) return Error::Of(action, h.staging, errno);
    std::erase(names, std::string(kInUse));
    bool journal = std::erase(names, std::string(kJournal)) > 0;
    auto move = [&](const std::vector<std::string>& which) -> Error {
        for (const auto& name : which)
            if (Os().RenameAt(h.stagingDir.Get(), name.c_str(), to.Value().Get(), name.c_str()) != 0 && errno != ENOENT)
                return Error::Of(action, h.staging, errno);
        if (Error e = SyncFolder(to.Value(), path)) return e;
        return SyncFolder(h.stagingDir, h.staging);
    };
    if (Error e = move(names)) return e;
    if (journal)
        if (Error e = move({kJournal})) return e;
    if (Error e = RemoveStagingFolder(h)) h.Say(e.Text());  // only its marker is left, for the next run
    return aside;
}

// Keeps the backups an undo could not put back: the staging folder, with its journal, moved aside
// and each backup said as an alert. The error that says where they are.
Error KeepForTheUser(HeldFolder& h, const std::vector<UnrestoredBackup>& unrestored, const std::string& what) {
    Result<std::string> aside = MoveStagingAside(h, kKeptPrefix);
    if (!aside.HasValue()) return aside.Failure();  // it stays where it is, for the next run
    const std::string kept = JoinPath(h.folder, aside.Value());
    for (const auto& u : unrestored)
        h.Alert("the earlier file of " + Quoted(u.target) +
                ", which an unfinished commit could not put back, is kept as " + Quoted(JoinPath(kept, u.backup)));
    if (Error e = SyncFolder(h.dir, h.folder)) return e;
    return Error::Because(what, h.folder, "the earlier files it could not put back are kept in " + Quoted(kept));
}

// Why the journal of the staging folder is refused before its bytes are read, if it is.
Error RefusedUnread(const std::string& path, bool isFile, const struct stat& st) {
    if (!isFile || !S_ISREG(st.st_mode)) return Error::Because("refused the journal", path, "it is not a file");
    if (static_cast<uint64_t>(st.st_size) > MaxJournalBytes())
        return Error::Because("refused the journal", path, "it is larger than any journal of this program");
    return {};
}

// The entries of the staging folder's journal, or the error that refuses it (`refused` set), or
// the error that kept it from being read. A journal of version 1 knows files by inode number,
// size and time only: where inode numbers do not last, those do not tell its files from others,
// and it is refused, which the user must learn of (`alert` set).
Result<std::vector<JournalEntry>> ReadJournal(const HeldFolder& h, bool& refused, bool& alert) {
    const std::string path = JoinPath(h.staging, kJournal);
    refused = false;
    Fd fd(Os().OpenAt(h.stagingDir.Get(), kJournal, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    if (!fd && errno != ELOOP) return Error::Of("cannot read", path, errno);
    struct stat st {};
    if (fd && Os().Stat(fd.Get(), st) != 0) return Error::Of("cannot read", path, errno);
    if (Error e = RefusedUnread(path, bool(fd), st)) {
        refused = true;
        return e;
    }
    Result<FileBytes> read = ReadOpenFile(std::move(fd), path);
    if (!read.HasValue()) return read.Failure();
    uint32_t version = 0;
    Result<std::vector<JournalEntry>> entries = DecodeJournal(read.Value().bytes, path, &version);
    refused = !entries.HasValue();
    if (!refused && version == 1 && !h.inodesLast) {
        refused = alert = true;
        return Error::Because("refused the journal", path,
                              "it is of version 1, which knows files by inode number, size and time only, and the "
                              "file system of the folder does not keep inode numbers");
    }
    return entries;
}

// Reads the journal of the staging folder and undoes its commit; a journal that a commit of this
// program would not write is refused, and its folder moved aside for the user.
Error UndoJournal(HeldFolder& h, bool left) {
    bool refused = false, alert = false;
    Result<std::vector<JournalEntry>> entries = ReadJournal(h, refused, alert);
    if (refused) {
        const Error& why = entries.Failure();
        Result<std::string> aside = MoveStagingAside(h, kRefusedPrefix);
        if (!aside.HasValue()) return why.With(aside.Failure().Text());
        const std::string said = why.Text() + "; nothing of it is undone, and its folder is kept as " +
                                 Quoted(JoinPath(h.folder, aside.Value()));
        if (alert) h.Alert(said);
        else h.Say(said);
        return SyncFolder(h.dir, h.folder);
    }
    if (!entries.HasValue()) return entries.Failure();
    if (left) h.Say("undoing the commit that an ended run left unfinished in " + Quoted(h.folder));
    std::vector<UnrestoredBackup> unrestored;
    if (Error e = Undo(h, entries.Value(), unrestored)) return e;
    if (!unrestored.empty()) return KeepForTheUser(h, unrestored, "cannot undo the commit left unfinished in");
    return RemoveJournalAfterUndo(h);
}

Error RemoveStaging(HeldFolder& h, bool left) {
    std::vector<std::string> names;
    if (left && Os().List(h.stagingDir.Get(), names) == 0) {
        size_t files = 0;
        for (const auto& name : names) files += name != kInUse;
        if (files > 0)
            h.Say("removed from " + Quoted(h.staging) + " what an ended run left there: " + std::to_string(files) +
                  (files == 1 ? " file" : " files"));
    }
    return RemoveStagingFolder(h);
}

// Whether the entry's target is now the file that the commit put there (`now` gets its status,
// `present` whether anything has its name); an error when that cannot be looked at or read.
Result<bool> StillPlaced(const HeldFolder& h, const JournalEntry& e, struct stat& now, bool& present) {
    const std::string target = JoinPath(h.folder, e.target);
    present = Os().StatAt(h.dir.Get(), e.target.c_str(), now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present && errno != ENOENT) return Error::Of("cannot put back", target, errno);
    if (!present || e.temp.empty()) return false;
    Result<bool> found = IsRecorded(h.dir.Get(), e.target, now, e.placed, h.inodesLast, target);
    if (!found.HasValue())
        return Error::Because("cannot put back", target, "it cannot be read to tell it from a user's file",
                              found.Failure().Code());
    return found;
}

// Whether the entry's backup is the file that was backed up (`st` gets its status), having read
// all of it: an error, with its errno (ENOENT: it is gone), when it cannot be looked at or read.
Result<bool> BackupIsBackedUp(const HeldFolder& h, const JournalEntry& e, struct stat& st) {
    const std::string path = JoinPath(h.staging, e.backup);
    if (Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::Of("cannot read", path, errno);
    Result<bool> same = IsRecorded(h.stagingDir.Get(), e.backup, st, e.backedUp, h.inodesLast, path);
    if (same.HasValue() && !e.backedUp.digest && S_ISREG(st.st_mode)) {
        // Known without reading it: it is read through all the same, so that an undo never puts
        // back a file that the disk cannot give.
        Result<ContentDigest> read = DigestOfFileAt(h.stagingDir.Get(), e.backup, "cannot read", path);
        if (!read.HasValue()) return read.Failure();
    }
    return same;
}

// What the first look of an undo found of an entry, before anything changed.
struct FirstLook {
    bool placed = false;    // its target is the file it put in place
    bool needed = false;    // its backup goes back: the target is free, or is to be taken away
    bool backedUp = false;  // its backup is the file that was backed up
    struct stat backup {};  // as the backup was then
};

}  // namespace

Error Undo(HeldFolder& h, const std::vector<JournalEntry>& entries, std::vector<UnrestoredBackup>& unrestored) {
    // The first look, at every target and every backup that the undo needs, before anything
    // changes: a target that cannot be told from a user's file stops the undo, and the journal
    // stays for a later run; a backup that cannot be read stops it too, and is kept.
    std::vector<FirstLook> first(entries.size());
    std::vector<bool> free(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        struct stat now {};
        bool present = false;
        Result<bool> placed = StillPlaced(h, entries[i], now, present);
        if (!placed.HasValue()) return placed.Failure();
        first[i].placed = placed.Value();
        free[i] = !present;
    }
    bool unreadable = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        if (e.backup.empty()) continue;
        // A later entry of the same target that put its file there takes it away first.
        bool needed = free[i];
        for (size_t j = i; j < entries.size() && !needed; ++j)
            needed = entries[j].target == e.target && first[j].placed;
        if (!needed) continue;
        first[i].needed = true;
        Result<bool> backup = BackupIsBackedUp(h, e, first[i].backup);
        if (backup.HasValue()) {
            first[i].backedUp = backup.Value();
        } else if (int err = backup.Failure().Code(); err != ENOENT) {
            // Said as an alert: the files are kept for the user.
            h.Alert(Error::Because("cannot put back", JoinPath(h.folder, e.target), "its backup cannot be read", err)
                        .Text() +
                    (first[i].placed ? "; the file of the unfinished commit stays" : ""));
            unreadable = true;
        }
    }
    if (unreadable)
        h.Say("undid nothing of the unfinished commit in " + Quoted(h.folder) + ": a backup it needs cannot be read");
    bool changed = false;
    for (size_t i = entries.size(); i-- > 0 && !unreadable;) {
        const JournalEntry& e = entries[i];
        const std::string target = JoinPath(h.folder, e.target);
        // Looked at again right before it changes: the user may have saved into it while the
        // undo read another file.
        struct stat now {};
        bool present = false;
        Result<bool> still = StillPlaced(h, e, now, present);
        if (!still.HasValue()) return still.Failure();
        const bool placed = still.Value();
        // Whether the target is now the file that `id` records (not when it cannot be read).
        auto known = [&](const Identity& id) {
            Result<bool> found = IsRecorded(h.dir.Get(), e.target, now, id, h.inodesLast, target);
            return found.HasValue() && found.Value();
        };
        if (present && !placed) {
            // As it was, or the file of an older entry of the same target, which that entry undoes.
            bool as = !e.backup.empty() && known(e.backedUp);
            for (size_t j = 0; j < i && !as; ++j)
                as = entries[j].target == e.target && ((!entries[j].temp.empty() && known(entries[j].placed)) ||
                                                       (!entries[j].backup.empty() && known(entries[j].backedUp)));
            if (!as)
                h.Say("left " + Quoted(target) + " alone: it is not the file that the unfinished commit put there" +
                      (first[i].placed ? " (it changed while the undo ran)" : ""));
            continue;
        }
        if (!e.backup.empty()) {
            // Whatever the backup is, it goes back under a name that nothing else has: it is the
            // file that was there. In place of the commit's own file only the file backed up goes.
            struct stat backup {};
            if (Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), backup, AT_SYMLINK_NOFOLLOW) != 0) {
                int err = errno;
                const char* stays = placed ? "; the file of the unfinished commit stays" : "";
                h.Say(err == ENOENT
                          ? "cannot put back " + Quoted(target) + ": its backup is gone" + stays
                          : Error::Because("cannot put back", target, "its backup cannot be read", err).Text() + stays);
                continue;
            }
            if (placed && !(first[i].needed && first[i].backedUp && SameFileNow(backup, first[i].backup))) {
                h.Say("cannot put back " + Quoted(target) +
                      ": its backup is not the file that was backed up; the file of the "
                      "unfinished commit stays");
                continue;
            }
            if (Os().RenameAt(h.stagingDir.Get(), e.backup.c_str(), h.dir.Get(), e.target.c_str()) != 0)
                return Error::Of("cannot put back", target, errno);
            h.Say("put back " + Quoted(target));
        } else if (placed) {
            if (Os().UnlinkAt(h.dir.Get(), e.target.c_str(), 0) != 0 && errno != ENOENT)
                return Error::Of("cannot remove", target, errno);
            h.Say("removed " + Quoted(target) + ", which the unfinished commit had made");
        } else {
            continue;  // it did not exist before and does not now
        }
        changed = true;
    }
    if (changed)
        if (Error e = SyncFolder(h.dir, h.folder)) return e;
    for (const auto& e : entries)
        if (!e.backup.empty() && BackupStays(h, e)) unrestored.push_back({JoinPath(h.folder, e.target), e.backup});
    return {};
}

Error UndoFailedCommit(HeldFolder& h, const std::vector<JournalEntry>& moved, const std::vector<JournalEntry>& entries,
                       Error failure) {
    std::vector<UnrestoredBackup> unrestored;
    Error undo = Undo(h, moved, unrestored);
    if (!undo && !unrestored.empty()) {
        // Said as alerts; the commit's own failure is what the caller learns.
        (void)KeepForTheUser(h, unrestored, "cannot undo the failed commit in");
        return failure;
    }
    if (!undo) undo = RemoveJournalAfterUndo(h);
    if (undo) h.Say(undo.Text());
    else DropBackups(h, entries);
    return failure;
}

void DropBackups(const HeldFolder& h, const std::vector<JournalEntry>& entries) {
    for (const auto& e : entries)
        if (!e.backup.empty()) Os().UnlinkAt(h.stagingDir.Get(), e.backup.c_str(), 0);
}

bool HasJournal(const HeldFolder& h) {
    struct stat st {};
    return Os().StatAt(h.stagingDir.Get(), kJournal, st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

Error Recover(HeldFolder& h, bool left) {
    if (HasJournal(h)) {
        if (Error e = UndoJournal(h, left)) return e;
        if (!h.stagingDir) return {};  // moved aside
    }
    return RemoveStaging(h, left);
}

Result<bool> HoldLeftStaging(HeldFolder& h) {
    Result<Fd> staging = OpenOwnFolderAt(h.dir.Get(), kStaging, h.staging);
    if (staging.Failure().Code() == ENOENT) return false;
    if (!staging.HasValue()) return staging.Failure();
    Fd marker;
    Result<MarkerFound> found = ProbeMarker(staging.Value(), h.staging, marker);
    if (!found.HasValue()) return found.Failure();
    if (found.Value() == MarkerFound::Live) return true;
    h.stagingDir = std::move(staging).Value();
    h.marker = std::move(marker);
    if (Error e = Recover(h, true)) return e;
    return false;
}

}  // namespace kelvane::files::detail
