/*
 * Turns a failed step of a commit into an error that tells the user whose file is in the way, what
 * keeps it there and who can move it. Unreadable and NotPermitted each take the system's failure,
 * look further at the file and its folder, and either add to the failure's text or hand it back
 * unchanged when nothing they know explains it. NotPermitted tries its explanations in a fixed
 * order, all drawn from the one look that LookAtTheKept takes.
 */
#include "CommitRefusals.h"

#include <fcntl.h>

#include <vector>

#include "AclEntries.h"
#include "Named.h"
#include "kelvane/Joined.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

namespace {

// Whose file `st` is, and of which mode, as a refusal says it: "a file of the user 0 (root), of
// mode 0600".
std::string OwnedFile(const struct stat& st) {
    return "a file of the user " + UserNamed(st.st_uid) + ", of mode " + Octal(st.st_mode);
}

// Who may rename or remove the file `file` of the sticky folder `folder`: its owner, the
// folder's and root ("the user 0 (root), whose file it is,").
std::string MayRenameInStickyFolder(const struct stat& file, const struct stat& folder) {
    // Each user is named once. A file of user 1000 in a folder of user 1001 gives three parts, the
    // two users and root; a file of user 0 in a folder of user 1000 gives two, since root is
    // already named as the owner.
    std::vector<std::string> who{"the user " + UserNamed(file.st_uid) + ", whose file it is,"};
    if (folder.st_uid != file.st_uid) who.push_back("the user " + UserNamed(folder.st_uid) + ", whose folder it is,");
    if (file.st_uid != 0 && folder.st_uid != 0) who.push_back("root");
    // The parts bring their own commas.
    return Joined(who, " and ", " ");
}

}  // namespace

Error SavedMeanwhile(const std::string& path) {
    return Error::Because("cannot write", path,
                          "a file was saved under its name while the commit ran, and is left as it is");
}

Error Unreadable(const HeldFolder& h, Error failure, const std::string& name, const std::string& path,
                 const struct stat& st, bool removal) {
    struct stat folder {};
    // The folder's owner and sticky bit decide who may move the file, so where the folder cannot
    // be looked at, the plain failure is returned rather than a guess.
    if (failure.Code() != EACCES || !S_ISREG(st.st_mode) || Os().Stat(h.dir.Get(), folder) != 0) return failure;
    const uid_t me = Os().UserId();
    const std::string left = "; it is left as it is, and nothing of this commit is done: ";
    // An owner may change the mode of a file whatever folder it stands in, so this case is settled
    // before the folder's rights matter.
    if (st.st_uid == me)
        return Error::Said(failure.Text() + "; it is of mode " + Octal(st.st_mode) +
                           ", which keeps this user from reading it" + left + "chmod u+r " + Quoted(path) +
                           " lets the runs " + (removal ? "remove" : "replace") + " it");
    const std::string in = Quoted(h.folder);
    // The order counts: a folder's owner may move any file in it even when it is sticky, so the
    // sticky bit is asked only for a folder of someone else's. Without that bit, the right to
    // write in the folder is enough.
    const std::string who = folder.st_uid == me ? "this user, whose folder " + in + " is, may"
                            : !(folder.st_mode & S_ISVTX)
                                ? "this user, who may write in " + in + ", may"
                                : "only " + MayRenameInStickyFolder(st, folder) + " may, " + in +
                                      " being sticky (mode " + Octal(folder.st_mode) + "),";
    // Where it has an ACL, its entries decide, of which the mode shows only the mask.
    const std::string acl = AclTextOf(h.dir.Get(), name);
    return Error::Said(failure.Text() + "; it is " + OwnedFile(st) + (acl.empty() ? "" : " and the ACL " + acl) +
                       ", which this user may not read" + left + who + " move it away or remove it" +
                       (removal ? "" : ", after which the runs write it anew"));
}

Error NotPermitted(const HeldFolder& h, Error failure, const std::string& name, const std::string& path,
                   bool removal, const char* outcome) {
    if (failure.Code() != EPERM) return failure;
    const LookedAt looked = LookAtTheKept(h.dir.Get(), name);
    // A keeping attribute stops the rename whoever owns the file, so it is asked about before any
    // owners are compared.
    if (Error kept = KeptByAnAttribute(failure, looked.kept, path, removal, outcome)) return kept;
    const struct stat& file = looked.st;
    struct stat folder {};
    const uid_t me = Os().UserId();
    // The sticky bit refuses only a user who owns neither the file nor the folder. In a folder of
    // user 0 with mode 1777, a file of user 1000 is explained here to user 1001, but not to user
    // 1000. Without `seen` the owner in `file` would mean nothing.
    if (looked.seen && Os().Stat(h.dir.Get(), folder) == 0 && (folder.st_mode & S_ISVTX) && folder.st_uid != me &&
        file.st_uid != me) {
        const std::string who = MayRenameInStickyFolder(file, folder);
        return Error::Said(failure.Text() + "; it is " + OwnedFile(file) + ", and " + Quoted(h.folder) +
                           " is sticky (mode " + Octal(folder.st_mode) + "): only " + who +
                           " may rename or remove it there; it is left as it is, for a run of " +
                           (file.st_uid == 0 ? "root" : "its owner") + (removal ? " to remove" : " to replace"));
    }
    // An error that only means that the file system keeps no flags explains nothing, and falls
    // through to the plain failure.
    if (looked.kept.err && !KeepsNoFlags(looked.kept.err))
        return Error::Said(failure.Text() + "; it cannot be renamed or removed, and " +
                           FlagsUnreadSaid(looked.kept.err, Quoted(path)) + "; it is left as it is" +
                           (outcome ? std::string(", and ") + outcome : ""));
    return failure;
}

LookedAt LookAtTheKept(int dir, const std::string& name) {
    LookedAt looked;
    // On failure `st` stays zeroed, which would read as a file of root's, so callers must check
    // `seen` before they use it.
    looked.seen = Os().StatAt(dir, name.c_str(), looked.st, AT_SYMLINK_NOFOLLOW) == 0;
    if (looked.seen && S_ISREG(looked.st.st_mode)) looked.kept = KeepingAttributeAt(dir, name.c_str(), &looked.st);
    return looked;
}

Error KeptByAnAttribute(const Error& failure, const KeepingAttribute& kept, const std::string& path, bool removal,
                        const char* outcome) {
    // The empty Error tests as false, which is how NotPermitted knows to go on to its next
    // explanation.
    if (!kept) return {};
    return Error::Said(failure.Text() + "; " + kept.Keeps("replacing or removing") + "; it is left as it is" +
                       (outcome ? std::string(", and ") + outcome : "") + ": " +
                       kept.WayOut(removal ? "remove" : "replace", Quoted(path)));
}

}  // namespace kelvane::files::detail
