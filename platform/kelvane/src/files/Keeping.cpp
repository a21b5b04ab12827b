// Keeping what a staging folder holds for the user, in a folder of its own beside it, and removing
// the staging folder.
#include "Keeping.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "FolderOps.h"
#include "Names.h"
#include "Removal.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

// Removes the staging folder held with what it holds, and lets it go.
RemovalFailure RemoveStagingFolder(HeldFolder& h) {
    RemovalFailure e = RemoveContents(h.stagingDir, h.staging, &h.marker);
    if (!e) {
        if (Error moved = h.StagingStillHeld()) {
            moved.Drop();  // its name leads elsewhere now: the emptied folder where it went is left
        } else {
            Error removed = RemoveEmptiedFolder(h.dir.Get(), kStaging, "cannot remove the folder", h.staging, true);
            if (removed.Code() != ENOENT) e.error = removed;
        }
    }
    h.stagingDir.Reset();
    h.marker.Reset();
    return e;
}

// Moves what the staging folder holds into a new folder of `prefix`'s name, and removes the
// staging folder: what was in it is kept for the user. The files move one by one, not the folder
// (fusefat loses what a folder that it renames holds), into a folder whose entry lasts first, the
// journal last and only once the rest lasts, so that a staging folder whose journal is gone holds
// no backup. `made` is told the new folder's path once its entry lasts, before anything moves. The
// name given; the output folder is then still to be synced.
Result<std::string> MoveStagingAside(HeldFolder& h, const char* prefix,
                                     const std::function<void(const std::string&)>& made) {
    if (Error e = h.StagingStillHeld()) return e;
    const char* action = "cannot move aside the folder";
    auto make = [&](const std::string& name) { return Os().MkdirAt(h.dir.Get(), name.c_str(), 0700); };
    Result<std::string> aside = WithNewName(prefix, make, action, h.staging);
    if (!aside.HasValue()) return aside;
    const std::string path = JoinPath(h.folder, aside.Value());
    Result<Fd> to = OpenFolderAt(h.dir.Get(), aside.Value().c_str(), action, h.staging);
    if (!to.HasValue()) return to.Failure();
    struct stat st {};
    if (Os().Stat(to.Value().Get(), st) != 0) return Error::Of(action, h.staging, errno);
    if (Error e = NotTheFolderMade(to.Value().Get(), st, path)) return e;
    if (Error e = SetOwnMode(to.Value().Get(), 0700, "the folder", path)) return e;
    // The new folder's entry lasts before anything moves into it.
    if (Error e = SyncFolder(h.dir, h.folder)) return e;
    if (made) made(path);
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
    if (RemovalFailure e = RemoveStagingFolder(h)) h.Say(e.error.Text());  // only its marker is left, for the next run
    return aside;
}

namespace {
// Says where each of the files that an undo could not put back is kept, in the folder `kept`.
void SayKept(const HeldFolder& h, const std::vector<UnrestoredBackup>& unrestored, const std::string& kept) {
    for (const auto& u : unrestored) {
        const std::string as = Quoted(JoinPath(kept, u.backup));
        if (u.placed)
            h.Alert("the file that an unfinished commit put in place of " + Quoted(u.target) +
                    ", taken away so that the earlier files go back whole, is kept as " + as);
        else if (!u.saved)
            h.Alert("the earlier file of " + Quoted(u.target) +
                    ", which an unfinished commit could not put back, is kept as " + as);
        else if (!u.target.empty())
            h.Alert("a file saved under " + Quoted(u.target) +
                    " while an unfinished commit was undone, which could not go back under that name, is kept as " +
                    as);
        else
            h.Alert("a file that an unfinished undo moved aside, which may be a file saved under one of its targets, "
                    "is kept as " +
                    as);
    }
}
}  // namespace

// Keeps the backups an undo could not put back: the staging folder, with its journal, moved aside
// and each backup said as an alert, as soon as the folder that keeps them is there (a run killed
// while the files move has said where they go). The error that says where they are.
Error KeepForTheUser(HeldFolder& h, const std::vector<UnrestoredBackup>& unrestored, const std::string& what) {
    Result<std::string> aside =
        MoveStagingAside(h, kKeptPrefix, [&](const std::string& kept) { SayKept(h, unrestored, kept); });
    if (!aside.HasValue()) return aside.Failure();  // it stays where it is, for the next run
    const std::string kept = JoinPath(h.folder, aside.Value());
    if (Error e = SyncFolder(h.dir, h.folder)) return e;
    // A user's save kept is no earlier file: it was taken from its name and could not go back.
    const bool earlierOnly = std::none_of(unrestored.begin(), unrestored.end(),
                                          [](const UnrestoredBackup& u) { return u.placed || u.saved; });
    // Only the commit's own files kept, which it took away for backups that were not the files
    // backed up: every earlier file is back, as its backup held it.
    const bool undone =
        std::all_of(unrestored.begin(), unrestored.end(), [](const UnrestoredBackup& u) { return u.placed; });
    if (undone)
        return Error::Because("undid " + what, h.folder,
                              "the earlier files are back, as their backups held them, and the files that it had put "
                              "in their place are kept in " +
                                  Quoted(kept) + "; the run goes no further");
    return Error::Because("cannot undo " + what, h.folder,
                          (earlierOnly ? "the earlier files it could not put back are kept in "
                                       : "the files it took away or could not put back are kept in ") +
                              Quoted(kept));
}

}  // namespace kelvane::files::detail
