// Output folders: held by one run at a time, their files put in place by journaled commits.
// The journal's form and the order of a commit's steps and syncs: FORMAT.md.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Journal.h"
#include "kelvane/Files.h"

namespace fs = std::filesystem;

namespace kelvane::files {

using namespace detail;

namespace {
// The errors by which link() says that the file system makes no hard links (FAT and exFAT,
// several network shares): the backup is then made by renaming the file.
bool NoHardLinks(int err) {
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// Writes the journal into the staging folder whole and on the disk before it takes its name, so
// that a journal that exists is complete.
bool WriteJournal(int staging, const std::string& path, const std::vector<JournalEntry>& entries, std::string& error) {
    std::string temp;
    Fd journal(WithNewName(std::string(kTempPrefix), temp, [&](const std::string& name) {
        return Os().OpenAt(staging, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }));
    bool created = bool(journal);
    if (created && WriteAll(journal.Get(), EncodeJournal(entries)) && Os().DataSync(journal.Get()) == 0 &&
        Os().Close(journal.Release()) == 0 && Os().RenameAt(staging, temp.c_str(), staging, kJournal) == 0)
        return true;
    error = "cannot write in " + path + ": " + ErrorText(errno);
    journal.Reset();
    if (created) Os().UnlinkAt(staging, temp.c_str(), 0);
    return false;
}
}  // namespace

OutputFolder::~OutputFolder() { Release(); }

void OutputFolder::Say(const std::string& line) const {
    if (log_) log_(line);
}

void OutputFolder::CloseStaging() {
    for (int* fd : {&marker_, &stagingDir_}) {
        if (*fd >= 0) Os().Close(*fd);
        *fd = -1;
    }
}

void OutputFolder::Close() {
    CloseStaging();
    for (int* fd : {&lock_, &dir_}) {
        if (*fd >= 0) Os().Close(*fd);
        *fd = -1;
    }
}

bool OutputFolder::Acquire(const std::string& folder, const std::function<bool()>& giveUp, std::string& error,
                           LogLine log) {
    Release();
    log_ = std::move(log);
    folder_ = folder;
    staging_ = folder + "/" + kStaging;
    auto fail = [&](const std::string& why) {
        error = why;
        Close();
        folder_.clear();
        staging_.clear();
        return false;
    };
    dir_ = OpenFolder(folder);
    if (dir_ < 0) return fail("cannot lock the folder " + folder + ": " + ErrorText(errno));
    for (int renamed = 0;;) {
        // Open for writing where it can be, which a file system that locks by byte ranges needs.
        Fd lock(Os().OpenAt(dir_, kLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
        if (!lock && errno == EACCES) lock.Reset(Os().OpenAt(dir_, kLock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
        struct stat st {};
        if (lock && (Os().Stat(lock.Get(), st) != 0 || !S_ISREG(st.st_mode))) {
            lock.Reset();
            errno = EINVAL;
        }
        if (!lock)
            return fail("cannot lock the folder " + folder + ": " +
                        (errno == EINVAL ? std::string(kLock) + " is not a file" : ErrorText(errno)));
        bool busy = false;
        for (;;) {
            if (Os().Lock(lock.Get(), LOCK_EX | LOCK_NB) == 0) break;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return fail("cannot lock the folder " + folder + ": " + ErrorText(errno));
            if (giveUp && giveUp()) return fail("stopped while another run held the folder " + folder);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A lock on a file that the name no longer leads to keeps nobody out: it was removed
        // or replaced while this run waited.
        if (!StillNamed(lock.Get(), dir_, kLock)) {
            if (++renamed == 100) return fail("cannot lock the folder " + folder + ": " + kLock + " keeps changing");
            continue;
        }
        lock_ = lock.Release();
        if (!HoldStaging(busy, error)) return fail(error);
        if (!busy) return MakeStaging(error) || fail(error);
        // A run that got its lock from a file since removed still works in the folder: its
        // staging folder's marker says so.
        Os().Close(lock_);
        lock_ = -1;
        if (giveUp && giveUp()) return fail("stopped while another run held the folder " + folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool OutputFolder::HoldStaging(bool& busy, std::string& error) {
    busy = false;
    Fd staging(OpenOwnFolderAt(dir_, kStaging, staging_, error));
    struct stat st {};
    if (!staging) {
        if (errno != ENOENT) return false;
        error.clear();
        return true;
    }
    Fd marker(Os().OpenAt(staging.Get(), kInUse, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    if (marker && Os().Stat(marker.Get(), st) == 0 && S_ISREG(st.st_mode) &&
        Os().Lock(marker.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        busy = true;
        return true;
    }
    stagingDir_ = staging.Release();
    marker_ = marker.Release();
    return Recover(true, error);
}

bool OutputFolder::MakeStaging(std::string& error) {
    if (Os().MkdirAt(dir_, kStaging, 0700) != 0) {
        error = "cannot make the folder " + staging_ + ": " + ErrorText(errno);
        return false;
    }
    Fd staging(OpenFolderAt(dir_, kStaging));
    if (!staging || Os().ChangeMode(staging.Get(), 0700) != 0) {
        error = "cannot make the folder " + staging_ + ": " + ErrorText(errno);
    } else {
        int marker = MakeLockedMarker(staging.Get(), staging_, error);
        if (marker == kRaced) error = "cannot make the folder " + staging_ + ": another run took it";
        // Its entry in the folder lasts before any commit renames a file out of it.
        if ((marker >= 0 || marker == kNoLock) && SyncFolder(dir_, folder_, error)) {
            stagingDir_ = staging.Release();
            marker_ = marker;
            return true;
        }
        if (marker >= 0) Os().Close(marker);
    }
    std::string ignored;
    RemoveTreeAt(dir_, kStaging, staging_, ignored);
    return false;
}

bool OutputFolder::IsHeldFolder(const std::string& path) const {
    struct stat held {}, named {};
    return dir_ >= 0 && Os().Stat(dir_, held) == 0 &&
           Os().StatAt(AT_FDCWD, path.empty() ? "." : path.c_str(), named, 0) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool OutputFolder::StagingStillHeld(std::string& error) const {
    if (StillNamed(stagingDir_, dir_, kStaging)) return true;
    error = "cannot write in " + folder_ + ": its folder " + kStaging + " was moved or removed during the run";
    return false;
}

void OutputFolder::Release() {
    if (dir_ < 0) return;
    try {
        std::string ignored;
        if (lock_ >= 0 && stagingDir_ >= 0 && StagingStillHeld(ignored))
            Recover(false, ignored);  // a commit that could not be undone is left to the next run
    } catch (...) {
        // Out of memory: what is left is the next run's to undo and remove.
    }
    Close();
    folder_.clear();
    staging_.clear();
}

bool OutputFolder::Commit(const std::vector<PendingFile*>& files, const std::vector<std::string>& removed,
                          std::string& error) {
    if (lock_ < 0 || stagingDir_ < 0) {
        error = "cannot write: no output folder is held";
        return false;
    }
    if (!StagingStillHeld(error)) return false;
    if (files.size() + removed.size() > kMaxJournalEntries) {
        error = "cannot write in " + folder_ + ": a commit of more than " + std::to_string(kMaxJournalEntries) +
                " files";
        return false;
    }
    std::vector<JournalEntry> entries;
    std::vector<std::string> paths;  // of the entries' targets, for messages
    auto dropBackups = [&] {
        for (const auto& e : entries)
            if (!e.backup.empty()) Os().UnlinkAt(stagingDir_, e.backup.c_str(), 0);
    };
    // Adds the entry of a target (without a file: one to remove); false when the commit cannot go on.
    auto add = [&](const std::string& target, const PendingFile* file) {
        JournalEntry e;
        e.target = fs::path(target).filename().string();
        struct stat st {};
        bool ours = file ? file->output_ == this && !file->tempName_.empty() && !file->committed_
                         : IsHeldFolder(fs::path(target).parent_path().string());
        if (!ours) {
            error = "cannot write " + target + ": it is not an output of " + folder_;
            return false;
        }
        if (!IsTargetName(e.target)) {
            error = "cannot write " + target + ": the name is one of the folder's own";
            return false;
        }
        // A target named again keeps no backup of its own: its first entry keeps the file as it was.
        bool again = false;
        for (const auto& earlier : entries) again = again || earlier.target == e.target;
        if (again && !file) return true;
        if (file) {
            e.temp = file->tempName_;
            if (!IdentityAt(stagingDir_, e.temp, e.placed)) {
                error = "cannot write " + target + ": " + ErrorText(errno);
                return false;
            }
        }
        if (!again && Os().StatAt(dir_, e.target.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                error = "cannot write " + target + ": " + ErrorText(errno);
                return false;
            }
            if (!file) return true;  // nothing to remove
        } else if (!again) {
            if (S_ISDIR(st.st_mode) && !file) return true;  // not a file to remove
            if (S_ISDIR(st.st_mode)) {
                error = "cannot write " + target + ": a folder stands in its place";
                return false;
            }
            e.backedUp = IdentityOf(st);
            e.kind = BackupKind::Link;
            auto link = [&](const std::string& b) { return Os().LinkAt(dir_, e.target.c_str(), stagingDir_, b.c_str()); };
            if (WithNewName(std::string(kBackupPrefix), e.backup, link) != 0) {
                // Where there are no hard links, the file itself goes into the staging folder,
                // once the journal says so.
                bool renamed = NoHardLinks(errno) && FreeName(stagingDir_, std::string(kBackupPrefix), e.backup);
                if (!renamed) {
                    error = "cannot back up " + target + ": " + ErrorText(errno);
                    return false;
                }
                e.kind = BackupKind::Rename;
            }
        }
        entries.push_back(std::move(e));
        paths.push_back(target);
        return true;
    };
    for (const PendingFile* f : files)
        if (!add(f->Target(), f)) return dropBackups(), false;
    for (const auto& r : removed)
        if (!add(r, nullptr)) return dropBackups(), false;

    if (!WriteJournal(stagingDir_, staging_, entries, error)) return dropBackups(), false;
    // The journal and the backups last before the first file moves.
    bool ok = SyncFolder(stagingDir_, staging_, error);
    bool renamedBackups = false;
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.kind != BackupKind::Rename) continue;
        renamedBackups = true;
        if (Os().RenameAt(dir_, e.target.c_str(), stagingDir_, e.backup.c_str()) != 0) {
            error = "cannot back up " + paths[i] + ": " + ErrorText(errno);
            ok = false;
        }
    }
    if (ok && renamedBackups) ok = SyncFolder(stagingDir_, staging_, error);
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (!e.temp.empty() && Os().RenameAt(stagingDir_, e.temp.c_str(), dir_, e.target.c_str()) != 0) {
            error = "cannot write " + paths[i] + ": " + ErrorText(errno);
            ok = false;
        } else if (e.temp.empty() && e.kind == BackupKind::Link && Os().UnlinkAt(dir_, e.target.c_str(), 0) != 0 &&
                   errno != ENOENT) {
            error = "cannot remove " + paths[i] + ": " + ErrorText(errno);
            ok = false;
        }
    }
    ok = ok && SyncFolder(dir_, folder_, error);
    // The commit point: the journal's removal, on the disk before the commit counts as done.
    if (ok && Os().UnlinkAt(stagingDir_, kJournal, 0) != 0) {
        error = "cannot write in " + staging_ + ": " + ErrorText(errno);
        ok = false;
    }
    ok = ok && SyncFolder(stagingDir_, staging_, error);
    if (ok) {
        for (PendingFile* f : files) f->committed_ = true;
        dropBackups();
        return true;
    }
    // Undone, the backups went back or are no longer needed; when not even that worked, they
    // stay for the next run's undo.
    std::string undoError;
    if (Undo(entries, undoError)) dropBackups();
    else Say(undoError);
    return false;
}

}  // namespace kelvane::files
