/*
 * Words the outcomes of an undo, one sentence for each, without touching the files' contents or
 * names. Most functions hand their sentence to the held folder's Say at once, while PutBackLine
 * and BackupUnreadLine return it for the caller to use. Only SayLeftAlone looks at files first, to
 * decide whether there is anything to tell.
 */
#include "UndoSaid.h"

#include <cerrno>

#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

void SayChanged(const HeldFolder& h, const std::string& target) {
    h.Say("left " + Quoted(target) +
          " alone: it is not the file that the unfinished commit put there (it changed while the undo ran)");
}

void SayLeftAlone(const HeldFolder& h, const std::vector<JournalEntry>& entries, size_t i, const Looked& now,
                  bool wasPlaced) {
    const JournalEntry& e = entries[i];
    const std::string target = JoinPath(h.folder, e.target);
    // A file that cannot be read counts as not known, so doubt leads to a message, not to silence.
    auto known = [&](const Identity& id) { return IsKnownAs(h, h.dir.Get(), e.target, now.st, id); };
    bool as = !e.backup.empty() && known(e.backedUp);
    // Only older entries count, as the undo runs newest first and has yet to reach them. With
    // entries 0 and 1 on one target, entry 1 stays silent on finding the file that entry 0 put in
    // place.
    for (size_t j = 0; j < i && !as; ++j)
        as = entries[j].target == e.target && ((!entries[j].temp.empty() && known(entries[j].placed)) ||
                                               (!entries[j].backup.empty() && known(entries[j].backedUp)));
    if (as) return;
    if (wasPlaced) SayChanged(h, target);
    else h.Say("left " + Quoted(target) + " alone: it is not the file that the unfinished commit put there");
}

std::string PutBackLine(const std::string& target, bool asItIs) {
    return "put back " + Quoted(target) +
           (asItIs ? " as its backup holds it, which is not the file that was backed up" : "");
}

void SayPutBackSaved(const HeldFolder& h, const std::string& target) {
    h.Say("put back " + Quoted(target) + ", a file saved under its name while an unfinished commit was undone");
}

void SaySavedStuck(const HeldFolder& h, const std::string& target, int err) {
    // The Error is built for its text alone; no failure goes back to the caller.
    h.Say(Error::Because("cannot put back", target, "a file saved under its name while the undo ran", err).Text());
}

void SayRemoved(const HeldFolder& h, const std::string& target) {
    h.Say("removed " + Quoted(target) + ", which the unfinished commit had made");
}

std::string BackupUnreadLine(const std::string& target, int err, bool placed) {
    return Error::Because("cannot put back", target, "its backup cannot be read", err).Text() +
           (placed ? "; the file of the unfinished commit stays" : "");
}

void SayBackupNotThere(const HeldFolder& h, const std::string& target, int err, bool placed) {
    const char* stays = placed ? "; the file of the unfinished commit stays" : "";
    // BackupUnreadLine adds the ending about the staying file itself, so `stays` joins only the
    // ENOENT sentence.
    h.Say(err == ENOENT ? "cannot put back " + Quoted(target) + ": its backup is gone" + stays
                        : BackupUnreadLine(target, err, placed));
}

void SayUndidNothing(const HeldFolder& h, const std::string& why) {
    h.Say("undid nothing of the unfinished commit in " + Quoted(h.folder) + ": " + why);
}

}  // namespace kelvane::files::detail
