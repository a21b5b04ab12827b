// Holding an output folder and letting it go.
#include "kelvane/files/OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <string_view>

#include "ContentDigest.h"
#include "FolderLock.h"
#include "FolderAccess.h"
#include "FolderOps.h"
#include "HeldFolder.h"
#include "Identity.h"
#include "KeepingAttribute.h"
#include "LockHolders.h"
#include "Markers.h"
#include "Names.h"
#include "Owners.h"
#include "ReadingAt.h"
#include "Recovery.h"
#include "Removal.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files {

using namespace detail;

namespace {

// Step 1 of a commit's format: the staging folder made, its marker locked, and the output folder
// synced, so that its entry lasts before any file moves out of it.
Error MakeStaging(HeldFolder& h) {
    if (Os().MkdirAt(h.dir.Get(), kStaging, 0700) != 0)
        return NotLetWrite(h.dir.Get(), h.folder, Error::Of("cannot make the folder", h.staging, errno));
    bool opened = false;
    Error failed = [&]() -> Error {
        Result<Fd> staging = OpenFolderAt(h.dir.Get(), kStaging, "cannot make the folder", h.staging);
        if (!staging.HasValue()) return NewFolderNotOpened(h.dir.Get(), kStaging, h.staging, staging.Failure());
        opened = true;
        struct stat st {};
        if (Os().Stat(staging.Value().Get(), st) != 0) return Error::Of("cannot make the folder", h.staging, errno);
        if (Error e = NotTheFolderMade(staging.Value().Get(), st, h.staging)) {
            opened = false;  // not the run's to remove
            return e;
        }
        h.stagingMadeWith = st.st_mode & 07777;
        // Private whatever the umask, keeping the set-group-id bit that a group's folder hands
        // down, so that new outputs get the group the folder gives. A user who is not of that
        // group loses the bit to any mode change, which the system makes without a word: where it
        // has the bit, its mode is set only where the umask left it another (the commit then finds
        // whether the bit stayed).
        const mode_t mode = 0700 | (st.st_mode & S_ISGID);
        if (!(st.st_mode & S_ISGID) || (st.st_mode & 07777) != mode)
            if (Error e = SetOwnMode(staging.Value().Get(), mode, "the folder", h.staging)) return e;
        Result<NewMarker> marker = MakeLockedMarker(staging.Value(), h.staging);
        if (!marker.HasValue()) return marker.Failure();
        if (marker.Value().raced) return Error::Because("cannot make the folder", h.staging, "another run took it");
        if (Error e = SyncFolder(h.dir, h.folder)) return e;
        h.stagingDir = std::move(staging).Value();
        h.marker = std::move(marker).Value().fd;
        return {};
    }();
    if (!failed) return {};
    // One that could not be opened was removed as it was said.
    if (opened)
        if (Error e = RemoveTreeAt(h.dir.Get(), kStaging, h.staging)) h.Say(e.Text());
    return failed;
}

}  // namespace

OutputFolder::OutputFolder() = default;

OutputFolder::~OutputFolder() { Release(); }

Error OutputFolder::Acquire(const std::string& folder, const std::function<bool()>& giveUp, LogLine log,
                            LogLine alert) {
    Release();
    // What this hold decides of the owners on the folder's file system, it learns anew.
    ForgetOwners();
    auto h = std::make_unique<HeldFolder>();
    h->folder = folder;
    h->staging = JoinPath(folder, kStaging);
    h->log = std::move(log);
    h->alert = std::move(alert);
    h->stop = giveUp;
    Result<Fd> dir = OpenFolderToWriteIn(folder, "cannot lock the folder");
    if (!dir.HasValue()) return dir.Failure();
    h->dir = std::move(dir).Value();
    if (Error kept = KeptFolder(h->dir.Get(), "cannot lock the folder", folder)) return kept;
    h->inodesLast = InodesLast(h->dir.Get());
    for (int renamed = 0;;) {
        Result<Fd> lock = LockFolder(*h, giveUp);
        if (!lock.HasValue()) return lock.Failure();
        // A lock on a file that the name no longer leads to keeps nobody out: it was removed or
        // replaced while this run waited.
        Result<bool> named = StillNamed(lock.Value().Get(), h->dir.Get(), kLock);
        if (!named.HasValue()) named.Failure().Drop();  // taken as changed: locked again, a hundred times at most
        if (named.HasValue() && !named.Value())
            if (std::optional<std::string> seen =
                    NewNumberAtEachLook(lock.Value().Get(), h->dir.Get(), kLock,
                                    "its lock file " + Quoted(JoinPath(folder, kLock))))
                return Error::Because("cannot lock the folder", folder,
                                      *seen + ", by which no run tells its lock from a file put under its name since");
        if (!named.HasValue() || !named.Value()) {
            if (++renamed == 100)
                return Error::Because("cannot lock the folder", folder, std::string(kLock) + " keeps changing");
            continue;
        }
        h->lock = std::move(lock).Value();
        Result<bool> busy = HoldLeftStaging(*h);
        if (!busy.HasValue()) return busy.Failure();
        if (!busy.Value()) {
            if (Error e = MakeStaging(*h)) return e;
            held_ = std::move(h);
            return {};
        }
        // A run that got its lock from a file since removed still works in the folder: its
        // staging folder's marker says so.
        h->lock.Reset();
        if (!h->waitSaid) {
            h->waitSaid = true;
            const std::string marker = JoinPath(kStaging, kInUse);
            const std::string what = "the marker of its staging folder, " + Quoted(JoinPath(folder, marker));
            struct stat st {};
            h->Alert(Os().StatAt(h->dir.Get(), marker.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0
                         ? WaitLine(folder, what, WhoHolds(h->dir.Get(), st))
                         : WaitLine(folder, what, errno));
        }
        if (giveUp && giveUp()) return GaveUp(folder);
        Os().Pause(std::chrono::milliseconds(50));
    }
}

void OutputFolder::Release() {
    if (!held_) return;
    try {
        HeldFolder& h = *held_;
        if (h.stagingDir) {
            if (Error moved = h.StagingStillHeld()) {
                // Not the run's folder under its name any more: what the run put in it goes, and
                // the folder where it was moved to stays.
                if (!h.movedSaid) h.Say(moved.Text());
                else moved.Drop();  // said when a commit found it
                Result<bool> journal = LookForJournal(h);
                if (!journal.HasValue())
                    h.Say("left the folder moved from " + Quoted(h.staging) +
                          " as it is: whether it holds a journal cannot be told (" + journal.Failure().Text() + ")");
                else if (journal.Value())
                    h.Say("left the folder moved from " + Quoted(h.staging) + " as it is: it holds a journal");
                else if (RemovalFailure e = RemoveContents(h.stagingDir, h.staging, &h.marker)) h.Say(e.error.Text());
            } else if (Error e = Recover(h, false)) {
                h.Say(e.Text());  // a commit that could not be undone is left to the next run
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: what is left is the next run's to undo and remove.
    }
    held_.reset();
}

Result<PendingFile> OutputFolder::Create(const std::string& name) const {
    const HeldFolder* h = held_.get();
    const std::string target = h ? JoinPath(h->folder, name) : name;
    if (!h || !h->stagingDir || !IsNameInFolder(name))
        return Error::Because("cannot write", target,
                              "it is not an output of " + (h ? Quoted(h->folder) : std::string("a held folder")));
    Fd staging(Os().OpenAt(h->stagingDir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!staging) return Error::Of("cannot write in", h->staging, errno);
    PendingFile file;
    if (Error e = file.Make(*this, std::move(staging), h->staging, h->dir.Get(), target, name)) return e;
    return file;
}

namespace {
// The held folder in which `name` is read, or why it is none: no folder is held, or the name is
// no file of it.
Result<const HeldFolder*> ReadIn(const HeldFolder* h, const std::string& name, const char* action) {
    if (h && IsNameInFolder(name)) return h;
    return Error::Because(action, h ? JoinPath(h->folder, name) : name,
                          "it is not a file of " + (h ? Quoted(h->folder) : std::string("a held folder")));
}
}  // namespace

Result<bool> OutputFolder::Exists(const std::string& name) const {
    Result<const HeldFolder*> h = ReadIn(held_.get(), name, "cannot look at");
    if (!h.HasValue()) return h.Failure();
    struct stat st {};
    if (Os().StatAt(h.Value()->dir.Get(), name.c_str(), st, 0) == 0) return true;
    if (NothingHasTheName(errno)) return false;
    return Error::Of("cannot look at", JoinPath(h.Value()->folder, name), errno);
}

Result<FileBytes> OutputFolder::Read(const std::string& name, size_t padding, std::string* digest) const {
    Result<const HeldFolder*> h = ReadIn(held_.get(), name, "cannot open");
    if (!h.HasValue()) return h.Failure();
    const std::string path = JoinPath(h.Value()->folder, name);
    Result<Fd> file = OpenRegularFileAt(h.Value()->dir.Get(), name, path);
    if (!file.HasValue()) return file.Failure();
    WasRead was;
    if (Os().Stat(file.Value().Get(), was.st) != 0) return Error::Of("cannot open", path, errno);
    // What a commit compares where nothing but the file's change time differs at its look: the
    // ACL, of the file opened, and the digest of the very bytes read, whatever the file holds later.
    // A file read again is known as it was read first.
    const bool first = !held_->read.count(name);
    if (first) {
        Result<std::optional<std::string>> acl = AccessAclOf(file.Value().Get(), "cannot read", path);
        if (!acl.HasValue()) return acl.Failure();
        was.acl = std::move(acl).Value();
    }
    Result<FileBytes> read = ReadOpenFile(std::move(file).Value(), path, padding, held_->stop);
    if (!read.HasValue()) return read;
    if (!first && !digest) return read;
    was.digest = DigestOf(std::string_view(read.Value().bytes).substr(0, read.Value().size));
    if (digest) *digest = HexOf(was.digest);
    if (first) held_->read.emplace(name, std::move(was));
    return read;
}

Result<std::string> OutputFolder::Digest(const std::string& name) const {
    Result<const HeldFolder*> h = ReadIn(held_.get(), name, "cannot open");
    if (!h.HasValue()) return h.Failure();
    const std::string path = JoinPath(h.Value()->folder, name);
    Result<Fd> file = OpenRegularFileAt(h.Value()->dir.Get(), name, path);
    if (!file.HasValue()) return file.Failure();
    Result<ContentDigest> digest = DigestOfOpenFile(file.Value().Get(), "cannot read", path, held_->stop);
    if (!digest.HasValue()) return digest.Failure();
    return HexOf(digest.Value());
}

}  // namespace kelvane::files
