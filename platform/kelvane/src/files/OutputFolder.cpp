// Holding an output folder and letting it go.
#include "kelvane/files/OutputFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "FolderOps.h"
#include "Held.h"
#include "Identity.h"
#include "Markers.h"
#include "Names.h"

namespace kelvane::files {

using namespace detail;

namespace detail {

void HeldFolder::Say(const std::string& line) const {
    if (log) log(line);
}

void HeldFolder::Alert(const std::string& line) const {
    Say(line);
    if (alert) alert(line);
}

bool HeldFolder::IsHeldFolder(const std::string& path) const {
    struct stat held {}, named {};
    return dir && Os().Stat(dir.Get(), held) == 0 &&
           Os().StatAt(AT_FDCWD, path.empty() ? "." : path.c_str(), named, 0) == 0 && SameInode(held, named);
}

Error HeldFolder::StagingStillHeld() const {
    if (stagingDir && StillNamed(stagingDir.Get(), dir.Get(), kStaging)) return {};
    int err = errno == ENOENT ? 0 : errno;  // gone is what the reason says; another failure is said too
    return Error::Because("cannot write in", folder,
                          std::string("its folder ") + kStaging + " was moved or removed during the run", err);
}

HeldFolder* HeldOf(const OutputFolder& folder) { return folder.held_.get(); }

}  // namespace detail

namespace {

// Waits for the lock on the folder's lock file; an error when the wait is given up.
Result<Fd> LockFolder(const HeldFolder& h, const std::function<bool()>& giveUp) {
    // Open for writing where it can be, which a file system that locks by byte ranges needs.
    Fd lock(Os().OpenAt(h.dir.Get(), kLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (!lock && errno == EISDIR) return Error::Because("cannot lock the folder", h.folder, std::string(kLock) + " is not a file");
    if (!lock && errno == EACCES) lock.Reset(Os().OpenAt(h.dir.Get(), kLock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
    if (!lock) return Error::Of("cannot lock the folder", h.folder, errno);
    struct stat st {};
    if (Os().Stat(lock.Get(), st) != 0) return Error::Of("cannot lock the folder", h.folder, errno);
    if (!S_ISREG(st.st_mode)) return Error::Because("cannot lock the folder", h.folder, std::string(kLock) + " is not a file");
    for (;;) {
        if (Os().Lock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Error::Of("cannot lock the folder", h.folder, errno);
        if (giveUp && giveUp()) return Error::Because("stopped while another run held the folder", h.folder, "");
        Os().Pause(std::chrono::milliseconds(50));
    }
}

// Takes the staging folder that an ended run left and deals with what it holds; true when a run
// that lives still uses it.
Result<bool> HoldStaging(HeldFolder& h) {
    Result<Fd> staging = OpenOwnFolderAt(h.dir.Get(), kStaging, h.staging);
    if (staging.error) {
        if (staging.error.Code() == ENOENT) return false;
        return staging.error;
    }
    Fd marker;
    Result<MarkerFound> found = ProbeMarker(staging.value, h.staging, marker);
    if (found.error) return found.error;
    if (found.value == MarkerFound::Live) return true;
    h.stagingDir = std::move(staging.value);
    h.marker = std::move(marker);
    if (Error e = Recover(h, true)) return e;
    return false;
}

// Step 1 of a commit's format: the staging folder made, its marker locked, and the output folder
// synced, so that its entry lasts before any file moves out of it.
Error MakeStaging(HeldFolder& h) {
    if (Os().MkdirAt(h.dir.Get(), kStaging, 0700) != 0) return Error::Of("cannot make the folder", h.staging, errno);
    Error failed = [&]() -> Error {
        Fd staging = OpenFolderAt(h.dir.Get(), kStaging);
        struct stat st {};
        if (!staging || Os().Stat(staging.Get(), st) != 0) return Error::Of("cannot make the folder", h.staging, errno);
        // Private whatever the umask, keeping the set-group-id bit that a group's folder hands
        // down, so that new outputs get the group the folder gives.
        if (Os().ChangeMode(staging.Get(), 0700 | (st.st_mode & S_ISGID)) != 0)
            return Error::Of("cannot make the folder", h.staging, errno);
        Result<NewMarker> marker = MakeLockedMarker(staging, h.staging);
        if (marker.error) return marker.error;
        if (marker.value.state == NewMarker::State::Raced)
            return Error::Because("cannot make the folder", h.staging, "another run took it");
        if (Error e = SyncFolder(h.dir, h.folder)) return e;
        h.stagingDir = std::move(staging);
        h.marker = std::move(marker.value.fd);
        return {};
    }();
    if (!failed) return {};
    if (Error e = RemoveTreeAt(h.dir.Get(), kStaging, h.staging)) h.Say(e.Text());
    return failed;
}

}  // namespace

OutputFolder::OutputFolder() = default;

OutputFolder::~OutputFolder() { Release(); }

Error OutputFolder::Acquire(const std::string& folder, const std::function<bool()>& giveUp, LogLine log,
                            LogLine alert) {
    Release();
    auto h = std::make_unique<HeldFolder>();
    h->folder = folder;
    h->staging = folder + "/" + kStaging;
    h->log = std::move(log);
    h->alert = std::move(alert);
    h->dir = OpenFolder(folder);
    if (!h->dir) return Error::Of("cannot lock the folder", folder, errno);
    for (int renamed = 0;;) {
        Result<Fd> lock = LockFolder(*h, giveUp);
        if (lock.error) return lock.error;
        // A lock on a file that the name no longer leads to keeps nobody out: it was removed or
        // replaced while this run waited.
        if (!StillNamed(lock.value.Get(), h->dir.Get(), kLock)) {
            if (++renamed == 100)
                return Error::Because("cannot lock the folder", folder, std::string(kLock) + " keeps changing");
            continue;
        }
        h->lock = std::move(lock.value);
        Result<bool> busy = HoldStaging(*h);
        if (busy.error) return busy.error;
        if (!busy.value) {
            if (Error e = MakeStaging(*h)) return e;
            held_ = std::move(h);
            return {};
        }
        // A run that got its lock from a file since removed still works in the folder: its
        // staging folder's marker says so.
        h->lock.Reset();
        if (giveUp && giveUp()) return Error::Because("stopped while another run held the folder", folder, "");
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
                struct stat st {};
                if (Os().StatAt(h.stagingDir.Get(), kJournal, st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
                    h.Say("left the folder moved from " + h.staging + " as it is: it holds a journal");
                else if (Error e = RemoveContents(h.stagingDir, h.staging))
                    h.Say(e.Text());
            } else if (Error e = Recover(h, false)) {
                h.Say(e.Text());  // a commit that could not be undone is left to the next run
            }
        }
    } catch (...) {
        // Out of memory: what is left is the next run's to undo and remove.
    }
    held_.reset();
}

}  // namespace kelvane::files
