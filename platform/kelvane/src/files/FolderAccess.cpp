#include "FolderAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

#include "AclEntries.h"
#include "Named.h"
#include "Owners.h"

namespace kelvane::files::detail {

namespace {
// Whether this user may not write in the folder `name` below `at`, as its mode and ACL say (false
// where that cannot be told).
bool NotLetWriteIn(int at, const char* name) { return Os().AccessAt(at, name, W_OK | X_OK) != 0 && errno == EACCES; }

// The ACL entry of the folder `name` below `at` that names this user (`me`), which decides what
// this user may do there whatever its group: "user:1005:r-x", with the mask where that narrows
// it; empty where the folder has no ACL or none names this user.
std::string EntryOfTheUser(int at, const char* name, uid_t me) {
    auto [acl, err] = Sized([&](char* b, size_t n) { return Os().GetAttributeAt(at, name, kAcl, b, n); });
    const std::optional<std::vector<AclEntry>> entries = err ? std::nullopt : EntriesOf(acl);
    if (!entries) return "";
    std::optional<AclEntry> mine, mask;
    for (const AclEntry& e : *entries) {
        if (e.tag == kUserEntry && e.id == me) mine = e;
        if (e.tag == kMaskEntry) mask = e;
    }
    if (!mine) return "";
    std::string said = AclText({*mine});
    if (mask && (mine->rights & ~mask->rights & 03)) said += ", narrowed by its mask " + AclText({*mask}) + ",";
    return said;
}

// Whether the folder `name` below `at` is on a file system that keeps no owners (KeepsNoOwners),
// whose owner, group and mode the mount gives every file: looked at without opening it to read,
// which this user may not be let do.
bool KeepsNoOwnersAt(int at, const char* name) {
    if (std::string_view(name) == ".") return KeepsNoOwners(at);
    const Fd folder(Os().OpenAt(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    return folder && KeepsNoOwners(folder.Get());
}

// `why` said with this user's not being let write in the folder `name` below `at`, as `st` shows
// it, at `path`.
Error NotLetWriteSaid(int at, const char* name, const struct stat& st, const std::string& path, const Error& why) {
    const uid_t me = Os().UserId();
    const std::string said = why.Text() + "; this user, " + UserNamed(me) + ", may not write in " + Quoted(path);
    // A run needs both writing and passing through, and the owner may lack either; where it has
    // both, something other than the mode refused, and the writing is named.
    std::string lacks = std::string(st.st_mode & S_IWUSR ? "" : "w") + (st.st_mode & S_IXUSR ? "" : "x");
    if (lacks.empty()) lacks = "w";
    const std::string instead =
        ", or a run on copies of its inputs in a folder of this user's own writes there instead";
    // There a chmod, a chgrp or an ACL changes nothing (or is refused): only the mount's options do.
    if (KeepsNoOwnersAt(at, name))
        return Error::Said(said + ", a folder of mode " + Octal(st.st_mode) +
                           " on a file system that shows every file as the user " + UserNamed(st.st_uid) +
                           " and the group " + GroupNamed(st.st_gid) +
                           " and keeps no owners or modes of its own: mounted again with options that let this "
                           "user write (uid=, gid=, umask=), it lets this user in" +
                           instead);
    if (st.st_uid == me)
        return Error::Said(said + ", a folder of this user's own, of mode " + Octal(st.st_mode) + ": chmod u+" + lacks +
                           " " + Quoted(path) + " lets its runs write there");
    const std::string of = said + ", a folder of the user " + UserNamed(st.st_uid) + " and the group " +
                           GroupNamed(st.st_gid) + ", of mode " + Octal(st.st_mode);
    const std::string setfacl = "setfacl -m u:" + std::to_string(me) + ":rwx " + Quoted(path);
    // An entry that names this user keeps them out whatever their group lets them do.
    if (const std::string entry = EntryOfTheUser(at, name, me); !entry.empty())
        return Error::Said(of + ", whose ACL entry " + entry +
                           " keeps this user from writing there: its owner (or root) lets this user in with " +
                           setfacl + instead);
    return Error::Said(of + ", so no run of this user writes there: its owner (or root) lets this user in, by its group "
                            "or with " +
                       setfacl + instead);
}

// NotLetWrite of the folder `name` below `at` (at `path`) itself, which this user may not have
// opened.
// `why` said with this user's being let write in the folder and pass through it, but not list it
// (as a mode of 0311 lets its owner), which a run needs as much: it opens the folder to read it.
Error NotLetListSaid(const struct stat& st, const std::string& path, const Error& why) {
    const uid_t me = Os().UserId();
    const std::string said = why.Text() + "; this user, " + UserNamed(me) + ", may write in " + Quoted(path) +
                             " and pass through it, but not list it, which a run needs as much";
    if (st.st_uid == me)
        return Error::Said(said + ": a folder of this user's own, of mode " + Octal(st.st_mode) + ": chmod u+r " +
                           Quoted(path) + " lets its runs in");
    return Error::Said(said + ": a folder of the user " + UserNamed(st.st_uid) + " and the group " +
                       GroupNamed(st.st_gid) + ", of mode " + Octal(st.st_mode) +
                       ": its owner (or root) lets this user list it, by its group or with setfacl -m u:" +
                       std::to_string(me) + ":rwx " + Quoted(path));
}

Error NotLetWriteAt(int at, const char* name, const std::string& path, Error why) {
    struct stat st {};
    if (why.Code() != EACCES || Os().StatAt(at, name, st, 0) != 0 || !S_ISDIR(st.st_mode)) return why;
    if (NotLetWriteIn(at, name)) return NotLetWriteSaid(at, name, st, path, why);
    if (Os().AccessAt(at, name, R_OK) != 0 && errno == EACCES) return NotLetListSaid(st, path, why);
    return why;
}
}  // namespace

bool NotLetWriteIn(int dir) { return NotLetWriteIn(dir, "."); }

// The folder is looked at through its descriptor, which a folder that this user may not pass
// through (of mode 0666) lets be looked at too.
Error NotLetWrite(int dir, const std::string& path, Error why) {
    struct stat st {};
    if (why.Code() != EACCES || !NotLetWriteIn(dir) || Os().Stat(dir, st) != 0) return why;
    return NotLetWriteSaid(dir, ".", st, path, why);
}

Error NotLetPass(const std::string& path, Error why, const std::string& elsewhere) {
    if (why.Code() != EACCES || !path.starts_with('/')) return why;
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string on = end == std::string::npos ? path : path.substr(0, end);
        struct stat st {};
        if (Os().AccessAt(AT_FDCWD, on.c_str(), X_OK) != 0 && errno == EACCES &&
            Os().StatAt(AT_FDCWD, on.c_str(), st, 0) == 0 && S_ISDIR(st.st_mode)) {
            const uid_t me = Os().UserId();
            std::string said = why.Text() + "; this user, " + UserNamed(me) + ", may not pass through " + Quoted(on);
            said += st.st_uid == me ? ", a folder of this user's own, of mode " + Octal(st.st_mode)
                                    : ", a folder of the user " + UserNamed(st.st_uid) + " and the group " +
                                          GroupNamed(st.st_gid) + ", of mode " + Octal(st.st_mode);
            if (!elsewhere.empty()) return Error::Said(said + ": " + elsewhere + " lets its runs use a folder there");
            if (st.st_uid == me) return Error::Said(said + ": chmod u+x " + Quoted(on) + " lets its runs in");
            return Error::Said(said +
                               ": its owner (or root) lets this user through, by its group or with setfacl -m u:" +
                               std::to_string(me) + ":x " + Quoted(on));
        }
        if (end == std::string::npos) return why;
    }
}

Result<Fd> OpenFolderToWriteIn(const std::string& path, const char* action) {
    Result<Fd> fd = OpenFolder(path, action);
    if (fd.HasValue()) return fd;
    return NotLetWriteAt(AT_FDCWD, path.empty() ? "." : path.c_str(), path, fd.Failure());
}

}  // namespace kelvane::files::detail
