// The undo's looks at the files, which change nothing.
#include "UndoLooks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "ContentDigest.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {

// Looks at what stands under the entry's temporary's name, reading it where it may be the file
// put in place: an error when it cannot be told from a user's file.
Result<Aside> LookAtAside(const HeldFolder& h, const JournalEntry& e) {
    if (e.temp.empty()) return Aside::None;
    struct stat st {};
    auto cannotTell = [&](int err) {
        return Error::Because("cannot put back", JoinPath(h.folder, e.target),
                              "a file moved aside from it cannot be read to tell it from a user's file", err);
    };
    if (Os().StatAt(h.stagingDir.Get(), e.temp.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result<Aside>(Aside::None) : cannotTell(errno);
    // Another name of the backup, or of the file now under the target (the backup put back since).
    struct stat other {};
    if (!e.backup.empty() && Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), other, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFileNow(st, other))
        return Aside::Ours;
    if (Os().StatAt(h.dir.Get(), e.target.c_str(), other, AT_SYMLINK_NOFOLLOW) == 0 && SameFileNow(st, other))
        return Aside::Ours;
    Result<bool> placed =
        IsRecorded(h.stagingDir.Get(), e.temp, st, e.placed, h.inodesLast, JoinPath(h.staging, e.temp));
    if (!placed.HasValue()) return cannotTell(placed.Failure().Code());
    return placed.Value() ? Aside::Ours : Aside::Saved;
}

}  // namespace

bool BackupStays(const HeldFolder& h, const JournalEntry& e) {
    struct stat backup {};
    struct stat target {};
    if (Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), backup, AT_SYMLINK_NOFOLLOW) != 0) return errno != ENOENT;
    if (Os().StatAt(h.dir.Get(), e.target.c_str(), target, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (SameFileNow(target, backup)) return false;
    if (e.temp.empty()) return true;
    return !(IsKnownAs(h, h.dir.Get(), e.target, target, e.backedUp) &&
             IsKnownAs(h, h.stagingDir.Get(), e.backup, backup, e.placed));
}

Result<Looked> LookAtTarget(const HeldFolder& h, const JournalEntry& e) {
    const std::string target = JoinPath(h.folder, e.target);
    Looked now;
    if (Os().StatAt(h.dir.Get(), e.target.c_str(), now.st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Error::Of("cannot put back", target, errno);
        return now;
    }
    now.present = true;
    // Only a regular file is ever put in place; nothing else is opened.
    if (e.temp.empty() || !S_ISREG(now.st.st_mode)) return now;
    auto cannotTell = [&](int err) {
        return Error::Because("cannot put back", target, "it cannot be read to tell it from a user's file", err);
    };
    now.file.Reset(
        Os().OpenAt(h.dir.Get(), e.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!now.file) {
        if (errno == ENOENT) now.present = false;  // gone since the look
        if (errno == ENOENT || errno == ELOOP) return now;
        return cannotTell(errno);
    }
    if (Os().Stat(now.file.Get(), now.st) != 0) return cannotTell(errno);
    if (!S_ISREG(now.st.st_mode)) return now;
    // The very file of its hard-link backup is the earlier file, whatever it holds: a new file of
    // the same bytes, never put in place, would else be taken for the one under the name.
    struct stat backup {};
    if (h.inodesLast && !e.backup.empty() &&
        Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), backup, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFileNow(backup, now.st)) {
        now.file.Reset();
        return now;
    }
    Result<bool> placed = IsRecordedOpen(now.file.Get(), now.st, e.placed, h.inodesLast, target);
    if (!placed.HasValue()) return cannotTell(placed.Failure().Code());
    now.placed = placed.Value();
    if (!now.placed) now.file.Reset();
    return now;
}

Result<bool> BackupIsBackedUp(const HeldFolder& h, const JournalEntry& e, struct stat& st) {
    const std::string path = JoinPath(h.staging, e.backup);
    if (Os().StatAt(h.stagingDir.Get(), e.backup.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::Of("cannot read", path, errno);
    Result<bool> same = IsRecorded(h.stagingDir.Get(), e.backup, st, e.backedUp, h.inodesLast, path);
    if (same.HasValue() && (!e.backedUp.digest || !same.Value()) && S_ISREG(st.st_mode)) {
        // Known without reading it (by its numbers, or as another file by its size): it is read
        // through all the same, so that an undo never puts back a file that the disk cannot give.
        Result<ContentDigest> read = DigestOfFileAt(h.stagingDir.Get(), e.backup, "cannot read", path);
        if (!read.HasValue()) return read.Failure();
    }
    return same;
}

Error LookAtTargets(const HeldFolder& h, const std::vector<JournalEntry>& entries, std::vector<FirstLook>& first) {
    for (size_t i = 0; i < entries.size(); ++i) {
        Result<Looked> now = LookAtTarget(h, entries[i]);
        if (!now.HasValue()) return now.Failure();
        Result<Aside> aside = LookAtAside(h, entries[i]);
        if (!aside.HasValue()) return aside.Failure();
        first[i].aside = aside.Value();
        first[i].placed = now.Value().placed;
        first[i].free = !now.Value().present;
    }
    return {};
}

}  // namespace kelvane::files::detail
