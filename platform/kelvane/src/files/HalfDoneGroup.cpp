#include "HalfDoneGroup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "FolderOps.h"
#include "Named.h"
#include "UndoLooks.h"
#include "kelvane/Joined.h"
#include "kelvane/files/FileSystem.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {

// Where the user finds a file of the staging folder by its name there: the folder's path, or where
// it was moved away during the run, the folder that it was.
std::string StagedAs(const HeldFolder& h, bool movedAway, const std::string& name) {
    if (!movedAway) return Quoted(JoinPath(h.staging, name));
    return Quoted(name) + " in the staging folder, which was moved away from " + Quoted(h.staging) + " during the run";
}

// What the target of the entry `i` of a commit whose undo stopped holds now: the earlier file, or
// none as before the commit (empty, said with the others so); the commit's new file; or another;
// with where its earlier file and its new file are where the target does not hold them (a backup,
// or a temporary's name, where an undo that swaps no names moves the new file aside). It only
// looks, reading a file where that is what tells it.
std::string TargetStands(const HeldFolder& h, bool movedAway, const std::vector<JournalEntry>& entries, size_t i) {
    const JournalEntry& first = entries[i];
    const int dir = h.dir.Get(), staging = h.stagingDir.Get();
    const std::string target = Quoted(JoinPath(h.folder, first.target));
    auto ofThisTarget = [&](const std::function<bool(const JournalEntry&)>& holds) {
        for (size_t j = i; j < entries.size(); ++j)
            if (entries[j].target == first.target && !entries[j].temp.empty() && holds(entries[j])) return true;
        return false;
    };
    // Said kept under its backup's name only where a look finds it there: not where nothing has
    // the name, nor where the look fails, which tells neither way.
    struct stat backup {};
    const bool backupThere =
        !first.backup.empty() && Os().StatAt(staging, first.backup.c_str(), backup, AT_SYMLINK_NOFOLLOW) == 0;
    const int unseen = first.backup.empty() || backupThere ? 0 : errno;
    const std::string earlier =
        first.backup.empty() ? ""
        : backupThere        ? ", its earlier file kept as " + StagedAs(h, movedAway, first.backup)
        : unseen == ENOENT   ? ", its earlier file not under its backup's name " + StagedAs(h, movedAway, first.backup)
                             : ", its earlier file's backup " + StagedAs(h, movedAway, first.backup) +
                                 " cannot be looked at (" + Said(unseen) + ")";
    std::string aside;
    ofThisTarget([&](const JournalEntry& e) {
        struct stat temp {};
        if (Os().StatAt(staging, e.temp.c_str(), temp, AT_SYMLINK_NOFOLLOW) != 0 ||
            !IsKnownAs(h, staging, e.temp, temp, e.placed))
            return false;
        aside = ", its new file under " + StagedAs(h, movedAway, e.temp);
        return true;
    });
    struct stat st {};
    if (Os().StatAt(dir, first.target.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return target + " cannot be looked at (" + Said(errno) + ")" + earlier + aside;
        if (first.backup.empty()) return "";  // none before, none now: a temporary is no file of it
        return target + " is not there" + earlier + aside;
    }
    if (!first.backup.empty() &&
        ((backupThere && SameFileNow(st, backup)) || IsKnownAs(h, dir, first.target, st, first.backedUp)))
        return "";
    if (ofThisTarget([&](const JournalEntry& e) { return IsKnownAs(h, dir, first.target, st, e.placed); }))
        return target + " is the new file" + (first.backup.empty() ? ", where there was none" : earlier);
    return target + " holds neither the new file nor the earlier one" + earlier + aside;
}

}  // namespace

std::string WhereEachStands(const HeldFolder& h, const std::vector<JournalEntry>& entries) {
    Error moved = h.StagingStillHeld();
    const bool movedAway = static_cast<bool>(moved);
    moved.Drop();  // said of each file in it
    std::vector<std::string> said, asBefore;
    for (size_t i = 0; i < entries.size(); ++i) {
        bool again = false;
        for (size_t j = 0; j < i; ++j) again = again || entries[j].target == entries[i].target;
        if (again) continue;
        const std::string stands = TargetStands(h, movedAway, entries, i);
        if (stands.empty()) asBefore.push_back(Quoted(JoinPath(h.folder, entries[i].target)));
        else said.push_back(stands);
    }
    if (!asBefore.empty())
        said.push_back(Joined(asBefore) + (asBefore.size() == 1 ? " is" : " are") + " as before the commit");
    std::string all;
    for (const std::string& s : said) all += (all.empty() ? "" : "; ") + s;
    // A staging folder moved away is no run's to undo: its name no longer leads to it.
    return all + (movedAway ? "; the staging folder that was moved away keeps the journal and the earlier files, "
                              "and no run undoes it"
                            : "; the undo is tried again when the run lets the folder go, and else by the next run");
}

}  // namespace kelvane::files::detail
