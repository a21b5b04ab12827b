// Undoing what a failed or killed commit left: only the files the commit put there are taken
// away, only the backups that are still the files backed up are put back, and a journal that
// this program did not write is not acted on at all.
#include <fcntl.h>
#include <sys/stat.h>

#include "Journal.h"
#include "kelvane/Files.h"

namespace kelvane::files {

using namespace detail;

// Called with `left` true for what an ended run left, false when this run releases its own folder.
// The undo comes before the removal because the backups lie in the staging folder; if it fails,
// folder and journal stay for another try.
bool OutputFolder::Recover(bool left, std::string& error) {
    struct stat st {};
    // Any answer but ENOENT counts as a journal, so that one that cannot be looked at is not
    // deleted with the folder.
    if (Os().StatAt(stagingDir_, kJournal, st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        if (!UndoJournal(left, error)) return false;
        if (stagingDir_ < 0) return true;  // moved aside
    }
    return RemoveStaging(left, error);
}

bool OutputFolder::UndoJournal(bool left, std::string& error) {
    const std::string path = staging_ + "/" + kJournal;
    Fd fd(Os().OpenAt(stagingDir_, kJournal, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    // ELOOP is O_NOFOLLOW meeting a symbolic link: that is refused below as not a file, while
    // other errors end the recovery with everything left in place.
    if (!fd && errno != ELOOP) {
        error = "cannot read " + path + ": " + ErrorText(errno);
        return false;
    }
    struct stat st {};
    std::string why;
    if (!fd || Os().Stat(fd.Get(), st) != 0 || !S_ISREG(st.st_mode)) why = "it is not a file";
    else if (static_cast<uint64_t>(st.st_size) > MaxJournalBytes()) why = "it is larger than any journal of this program";
    std::vector<JournalEntry> entries;
    if (why.empty()) {
        std::string bytes;
        size_t size = 0;
        if (!ReadOpenFile(fd.Release(), bytes, size, 0, error)) {
            error = "cannot read " + path + ": " + error;
            return false;
        }
        DecodeJournal(bytes, entries, why);
    }
    if (!why.empty()) return MoveStagingAside(why, error);
    if (left) Say("undoing the commit that an ended run left unfinished in " + folder_);
    return Undo(entries, error);
}

// Newest first, so that a target named twice ends as it was before the first.
bool OutputFolder::Undo(const std::vector<JournalEntry>& entries, std::string& error) {
    // The commit may have stopped at any step, so what to do is judged from the files found, not
    // from how far it got. With X replaced by A and then by B under one target, the second entry
    // removes B, having no backup, and the first puts X back.
    bool changed = false;
    for (size_t i = entries.size(); i-- > 0;) {
        const JournalEntry& e = entries[i];
        const std::string target = folder_ + "/" + e.target;
        Identity now, backup;
        bool present = IdentityAt(dir_, e.target, now);
        if (!present && errno != ENOENT) {
            error = "cannot put back " + target + ": " + ErrorText(errno);
            return false;
        }
        // The identity recorded before the rename tells the commit's own file from one that
        // somebody else put there since.
        bool placed = present && !e.temp.empty() && now == e.placed;
        bool backupKept = !e.backup.empty() && IdentityAt(stagingDir_, e.backup, backup) && backup == e.backedUp;
        // This also makes an undo repeatable: a target already put back matches backedUp and is
        // passed over.
        if (present && !placed) {
            // As it was, or the file of an older entry of the same target, which that entry undoes.
            bool known = !e.backedUp.Empty() && now == e.backedUp;
            for (size_t j = 0; j < i && !known; ++j)
                known = entries[j].target == e.target && (now == entries[j].placed || now == entries[j].backedUp);
            if (!known) Say("left " + target + " alone: it is not the file that the unfinished commit put there");
            continue;
        }
        if (backupKept) {
            // The target is now absent or the commit's own file, which the rename replaces in one
            // step.
            if (Os().RenameAt(stagingDir_, e.backup.c_str(), dir_, e.target.c_str()) != 0) {
                error = "cannot put back " + target + ": " + ErrorText(errno);
                return false;
            }
            Say("put back " + target);
        } else if (!e.backup.empty()) {
            // The placed file is not removed here: without a usable backup the target would be
            // left with nothing.
            Say("cannot put back " + target + ": its backup is not the file that was backed up" +
                (placed ? "; the file of the unfinished commit stays" : ""));
            continue;
        } else if (placed) {
            if (Os().UnlinkAt(dir_, e.target.c_str(), 0) != 0 && errno != ENOENT) {
                error = "cannot remove " + target + ": " + ErrorText(errno);
                return false;
            }
            Say("removed " + target + ", which the unfinished commit had made");
        } else {
            continue;  // it did not exist before and does not now
        }
        changed = true;
    }
    // What was put back lasts before the journal goes.
    if (changed && !SyncFolder(dir_, folder_, error)) return false;
    // ENOENT is no failure: Commit also undoes when the sync after its removal of the journal
    // fails, and then the journal is already gone.
    if (Os().UnlinkAt(stagingDir_, kJournal, 0) != 0 && errno != ENOENT) {
        error = "cannot write in " + staging_ + ": " + ErrorText(errno);
        return false;
    }
    // Callers delete the backups after this, so the journal's removal must be on the disk first; a
    // journal that came back would name backups that no longer exist.
    return SyncFolder(stagingDir_, staging_, error);
}

bool OutputFolder::RemoveStaging(bool left, std::string& error) {
    std::vector<std::string> names;
    if (left && Os().List(stagingDir_, names) == 0) {
        size_t files = 0;
        // The marker is in the folder of every run that could make one, so it is not counted as
        // something left behind.
        for (const auto& name : names) files += name != kInUse;
        if (files > 0)
            Say("removed from " + staging_ + " what an ended run left there: " + std::to_string(files) +
                (files == 1 ? " file" : " files"));
    }
    bool ok = RemoveContents(stagingDir_, staging_, error);
    if (ok && Os().UnlinkAt(dir_, kStaging, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        error = "cannot remove the folder " + staging_ + ": " + ErrorText(errno);
        ok = false;
    }
    // Closed only now, since the lock on the marker tells other runs that the folder is in use
    // until it is gone.
    CloseStaging();
    return ok;
}

// Renaming the whole folder keeps the refused journal together with any backups beside it, and
// frees the name kStaging for the folder that Acquire makes next.
bool OutputFolder::MoveStagingAside(const std::string& why, std::string& error) {
    const std::string journal = staging_ + "/" + kJournal;
    std::string aside, ignored;
    if (!FreeName(dir_, kRefused, aside) || Os().RenameAt(dir_, kStaging, dir_, aside.c_str()) != 0) {
        error = "refused the journal " + journal + " (" + why + ") and cannot move its folder aside: " + ErrorText(errno);
        return false;
    }
    // The result is ignored: should the rename not last, the next run meets the same journal and
    // refuses it again.
    SyncFolder(dir_, folder_, ignored);
    Say("refused the journal " + journal + ": " + why + "; nothing of it is undone, and its folder is kept as " +
        folder_ + "/" + aside);
    // Sets stagingDir_ to -1, by which Recover knows that there is no staging folder left to
    // remove.
    CloseStaging();
    return true;
}

}  // namespace kelvane::files
