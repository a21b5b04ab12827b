// Undoing what a failed or killed commit left: only the files the commit put there are taken
// away, only the backups that are still the files backed up are put back, nothing that was not
// put back is removed, and a journal that this program did not write is not acted on at all.
#include <fcntl.h>
#include <sys/stat.h>

#include "FolderOps.h"
#include "Held.h"
#include "Names.h"
#include "kelvane/files/Reading.h"

namespace kelvane::files::detail {

namespace {

// Whether the entry's backup stays in the staging folder and is no other name of the file now
// under its target: then removing it would lose a file. A backup that cannot be looked at stays.
bool BackupStays(const HeldFolder& h, const JournalEntry& e) {
    Identity backup, target;
    if (!IdentityAt(h.stagingDir.Get(), e.backup, backup)) return errno != ENOENT;
    return !(IdentityAt(h.dir.Get(), e.target, target) && SameFile(target, backup));
}

Error RemoveStaging(HeldFolder& h, bool left) {
    std::vector<std::string> names;
    if (left && Os().List(h.stagingDir.Get(), names) == 0) {
        size_t files = 0;
        for (const auto& name : names) files += name != kInUse;
        if (files > 0)
            h.Say("removed from " + h.staging + " what an ended run left there: " + std::to_string(files) +
                  (files == 1 ? " file" : " files"));
    }
    Error e = RemoveContents(h.stagingDir, h.staging);
    if (!e && !h.StagingStillHeld()) {
        if (Os().UnlinkAt(h.dir.Get(), kStaging, AT_REMOVEDIR) != 0 && errno != ENOENT)
            e = Error::Of("cannot remove the folder", h.staging, errno);
    }
    h.stagingDir.Reset();
    h.marker.Reset();
    return e;
}

// Reads the journal of the staging folder and undoes its commit; a journal that a commit of this
// program would not write is refused, and its folder moved aside for the user.
Error UndoJournal(HeldFolder& h, bool left) {
    const std::string path = h.staging + "/" + kJournal;
    Fd fd(Os().OpenAt(h.stagingDir.Get(), kJournal, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    if (!fd && errno != ELOOP) return Error::Of("cannot read", path, errno);
    struct stat st {};
    std::string why;
    if (fd && Os().Stat(fd.Get(), st) != 0) return Error::Of("cannot read", path, errno);
    if (!fd || !S_ISREG(st.st_mode)) why = "it is not a file";
    else if (static_cast<uint64_t>(st.st_size) > MaxJournalBytes()) why = "it is larger than any journal of this program";
    std::vector<JournalEntry> entries;
    if (why.empty()) {
        Result<FileBytes> read = ReadOpenFile(std::move(fd), path);
        if (read.error) return read.error;
        DecodeJournal(read.value.bytes, entries, why);
    }
    if (!why.empty()) {
        Result<std::string> aside = MoveStagingAside(h, kRefusedPrefix);
        if (aside.value.empty()) return Error::Because("refused the journal", path, why + "; " + aside.error.Text());
        h.Say("refused the journal " + path + ": " + why + "; nothing of it is undone, and its folder is kept as " +
              h.folder + "/" + aside.value);
        return aside.error;
    }
    if (left) h.Say("undoing the commit that an ended run left unfinished in " + h.folder);
    std::vector<UnrestoredBackup> unrestored;
    if (Error e = Undo(h, entries, unrestored)) return e;
    if (!unrestored.empty()) return KeepForTheUser(h, unrestored, "cannot undo the commit left unfinished in");
    return RemoveJournalAfterUndo(h);
}

}  // namespace

Error Undo(HeldFolder& h, const std::vector<JournalEntry>& entries, std::vector<UnrestoredBackup>& unrestored) {
    bool changed = false;
    for (size_t i = entries.size(); i-- > 0;) {
        const JournalEntry& e = entries[i];
        const std::string target = h.folder + "/" + e.target;
        Identity now, backup;
        bool present = IdentityAt(h.dir.Get(), e.target, now);
        if (!present && errno != ENOENT) return Error::Of("cannot put back", target, errno);
        bool placed = present && !e.temp.empty() && SameFile(now, e.placed);
        const char* stays = placed ? "; the file of the unfinished commit stays" : "";
        if (present && !placed) {
            // As it was, or the file of an older entry of the same target, which that entry undoes.
            bool known = !e.backup.empty() && SameFile(now, e.backedUp);
            for (size_t j = 0; j < i && !known; ++j)
                known = entries[j].target == e.target &&
                        (SameFile(now, entries[j].placed) || SameFile(now, entries[j].backedUp));
            if (!known) h.Say("left " + target + " alone: it is not the file that the unfinished commit put there");
            continue;
        }
        if (!e.backup.empty()) {
            if (!IdentityAt(h.stagingDir.Get(), e.backup, backup)) {
                h.Say(errno == ENOENT ? "cannot put back " + target + ": its backup is gone" + stays
                                      : Error::Because("cannot put back", target, "its backup cannot be read", errno).Text() + stays);
                continue;
            }
            if (!SameFile(backup, e.backedUp)) {
                h.Say("cannot put back " + target + ": its backup is not the file that was backed up" + stays);
                continue;
            }
            if (Os().RenameAt(h.stagingDir.Get(), e.backup.c_str(), h.dir.Get(), e.target.c_str()) != 0)
                return Error::Of("cannot put back", target, errno);
            h.Say("put back " + target);
        } else if (placed) {
            if (Os().UnlinkAt(h.dir.Get(), e.target.c_str(), 0) != 0 && errno != ENOENT)
                return Error::Of("cannot remove", target, errno);
            h.Say("removed " + target + ", which the unfinished commit had made");
        } else {
            continue;  // it did not exist before and does not now
        }
        changed = true;
    }
    if (changed)
        if (Error e = SyncFolder(h.dir, h.folder)) return e;
    for (const auto& e : entries)
        if (!e.backup.empty() && BackupStays(h, e)) unrestored.push_back({h.folder + "/" + e.target, e.backup});
    return {};
}

Error RemoveJournalAfterUndo(HeldFolder& h) {
    // What was put back lasts (Undo synced the folder) before the journal goes.
    if (Os().UnlinkAt(h.stagingDir.Get(), kJournal, 0) != 0 && errno != ENOENT)
        return Error::Of("cannot write in", h.staging, errno);
    return SyncFolder(h.stagingDir, h.staging);
}

Result<std::string> MoveStagingAside(HeldFolder& h, const char* prefix) {
    if (Error e = h.StagingStillHeld()) return e;
    Result<std::string> aside = FreeName(h.dir.Get(), prefix, h.folder);
    if (aside.error) return aside.error;
    if (Os().RenameAt(h.dir.Get(), kStaging, h.dir.Get(), aside.value.c_str()) != 0)
        return Error::Of("cannot move aside the folder", h.staging, errno);
    h.stagingDir.Reset();
    h.marker.Reset();
    aside.error = SyncFolder(h.dir, h.folder);
    return aside;
}

Error KeepForTheUser(HeldFolder& h, const std::vector<UnrestoredBackup>& unrestored, const std::string& what) {
    Result<std::string> aside = MoveStagingAside(h, kKeptPrefix);
    if (aside.value.empty()) return aside.error;  // it stays where it is, for the next run
    const std::string kept = h.folder + "/" + aside.value;
    for (const auto& u : unrestored)
        h.Alert("the earlier file of " + u.target + ", which an unfinished commit could not put back, is kept as " + kept +
                "/" + u.backup);
    if (aside.error) return aside.error;
    return Error::Because(what, h.folder, "the earlier files it could not put back are kept in " + kept);
}

Error Recover(HeldFolder& h, bool left) {
    struct stat st {};
    if (Os().StatAt(h.stagingDir.Get(), kJournal, st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        if (Error e = UndoJournal(h, left)) return e;
        if (!h.stagingDir) return {};  // moved aside
    }
    return RemoveStaging(h, left);
}

}  // namespace kelvane::files::detail
