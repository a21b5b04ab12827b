// What the next run to hold an output folder does with the staging folder that an ended run left:
// it reads its journal (and refuses one that this program did not write, keeping its folder for
// the user), undoes its commit, and removes the staging folder.
#include "Recovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "FolderOps.h"
#include "Keeping.h"
#include "Markers.h"
#include "Named.h"
#include "Names.h"
#include "Owners.h"
#include "Removal.h"
#include "Undo.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace kelvane::files::detail {

namespace {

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
// and it is refused.
Result<std::vector<JournalEntry>> ReadJournal(const HeldFolder& h, bool& refused) {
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
        refused = true;
        return Error::Because("refused the journal", path,
                              "it is of version 1, which knows files by inode number, size and time only, and the "
                              "file system of the folder does not keep inode numbers");
    }
    return entries;
}

// Reads the journal of the staging folder and undoes its commit; a journal that a commit of this
// program would not write is refused, and its folder moved aside for the user, who learns of it
// as of any file kept: the files of a commit left unfinished may be among those kept, while the
// run goes on.
Error UndoJournal(HeldFolder& h, bool left) {
    bool refused = false;
    Result<std::vector<JournalEntry>> entries = ReadJournal(h, refused);
    if (refused) {
        const Error& why = entries.Failure();
        Result<std::string> aside = MoveStagingAside(h, kRefusedPrefix);
        if (!aside.HasValue()) return why.With(aside.Failure().Text());
        h.Alert(why.Text() + "; nothing of it is undone, and its folder is kept as " +
                Quoted(JoinPath(h.folder, aside.Value())));
        return SyncFolder(h.dir, h.folder);
    }
    // Gone when opened: there was none, though a look at its name that failed took it for one.
    if (!entries.HasValue() && entries.Failure().Code() == ENOENT) return {};
    if (!entries.HasValue()) return entries.Failure();
    if (left) h.Say("undoing the commit that an ended run left unfinished in " + Quoted(h.folder));
    std::vector<UnrestoredBackup> unrestored;
    if (Error e = Undo(h, entries.Value(), unrestored)) return e;
    if (Error e = KeepUnnamedBackups(h, entries.Value(), unrestored)) return e;
    if (!unrestored.empty()) return KeepForTheUser(h, unrestored, "the commit left unfinished in");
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
    RemovalFailure e = RemoveStagingFolder(h);
    if (!e || left) return std::move(e.error);
    // The run's own, which it leaves behind: the user learns of it, and of what clears it.
    h.Alert(e.error.Text() + "; the staging folder " + Quoted(h.staging) +
            " of this run is left there with what it could not remove, and the next run removes it" +
            (e.byAttribute ? " once that attribute is taken off" : ""));
    return {};
}

// Why a staging folder of another user's, which a run of this user cannot take (`why`), stops the
// run: a run of that user that ended while it held the folder (this run holds its lock now) left
// it so, perhaps with a commit unfinished and the earlier files that it replaced or removed in
// it, which only a run of that user may undo: this user's cannot read a folder closed to others,
// and acts on no journal of another's. Who that user is, and the way out, are said. Where the file
// system keeps no owners, the owner shown is no run's, and `why` stands alone.
Error OthersStaging(const HeldFolder& h, const Error& why) {
    struct stat st {};
    if (Os().StatAt(h.dir.Get(), kStaging, st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        OwnedByThisUser(h.dir.Get(), st))
        return why;
    const std::string user = "the user " + UserNamed(st.st_uid);
    return Error::Said(why.Text() + "; it is the staging folder of a run of " + user + " that ended while it held " +
                       Quoted(h.folder) +
                       ", and may hold a commit that the run left unfinished, with the earlier files of the folder "
                       "that the commit replaced or removed; a run of " +
                       user + " in " + Quoted(h.folder) +
                       " puts them back, and until then no run of this user writes there");
}

}  // namespace

Result<bool> LookForJournal(const HeldFolder& h) {
    struct stat st {};
    if (Os().StatAt(h.stagingDir.Get(), kJournal, st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    return Error::Of("cannot look at", JoinPath(h.staging, kJournal), errno);
}

bool HasJournal(const HeldFolder& h) {
    Result<bool> found = LookForJournal(h);
    if (!found.HasValue()) found.Failure().Drop();  // taken for a journal: what acts on it says what fails
    return !found.HasValue() || found.Value();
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
    if (!staging.HasValue()) return OthersStaging(h, staging.Failure());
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
