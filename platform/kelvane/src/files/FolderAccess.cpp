#include "FolderAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

#include "AclEntries.h"
#include "Named.h"
#include "Owners.h"
#include "WaysOut.h"

namespace kelvane::files::detail {

namespace {
// Whether this user may not write in the folder `name` below `at`, as its mode and ACL say (false
// where that cannot be told).
bool NotLetWriteIn(int at, const char* name) { return Os().AccessAt(at, name, W_OK | X_OK) != 0 && errno == EACCES; }

// What a run needs of a folder that it writes in: to list it, write in it and pass through it;
// and of a folder on its way.
constexpr mode_t kRun = 7, kPassThrough = 1;
// And of a file that it reads.
constexpr mode_t kRead = 4;

// The ACL entry of the file or folder of the rights `s` that names this user (`me`), which decides
// whether this user may do `want` there whatever its group: "user:1005:r-x", with the mask where
// that narrows it or keeps this user out as well; empty where it has no ACL or none names this
// user.
std::string EntryOfTheUser(const Standing& s, uid_t me, mode_t want) {
    if (!s.acl) return "";
    std::optional<AclEntry> mine, mask;
    for (const AclEntry& e : *s.acl) {
        if (e.tag == kUserEntry && e.id == me) mine = e;
        if (e.tag == kMaskEntry) mask = e;
    }
    if (!mine) return "";
    std::string said = AclText({*mine});
    if (mask && (mine->rights & ~mask->rights & want)) said += ", narrowed by its mask " + AclText({*mask}) + ",";
    else if (mask && (~mine->rights & want) && (~mask->rights & want))
        said += ", as its mask " + AclText({*mask}) + " does,";
    return said;
}

// The chmod of the owner's bits that lets this user, the owner of the file or folder of the ways
// `in`, at `path`, in: "chmod u+w \"…\"", empty where none does (the mode gives it already).
std::string OwnChmodSaid(const WaysIn& in, const std::string& path) {
    return in.ways.empty() ? "" : CommandOf(in.ways.front().change, path);
}

// The ways `in` by which the owner of another user's file or folder at `path` lets this user do
// what it wants there (`does`: "write there"), said as they follow "lets this user in", each with
// whom else it lets in: ", by its group or with setfacl -m u:1005:rwx \"…\"", " with chmod g+w \"…\",
// which lets the group 1002 (team) write there too"; empty where there is none.
std::string OwnersWaysSaid(const WaysIn& in, const std::string& path, const std::string& does) {
    std::string said;
    for (const Way& way : in.ways) {
        const std::string with = "with " + CommandOf(way.change, path);
        // The owner's choice by commas of its own.
        if (!said.empty()) said += way.kind == Way::OwnersChoice ? ", or, " : " or ";
        else said += way.kind == Way::ByGroup ? ", " : " ";
        switch (way.kind) {
        case Way::ByGroup:
            said += "by its group";
            break;
        case Way::Narrowed:
            said += with + ", which gives nobody else more";
            break;
        case Way::OwnersChoice:
            said += "as its owner chooses, " + with + GainsSaid(way.verdict, does);
            break;
        default:
            said += with + GainsSaid(way.verdict, does);
        }
    }
    return said;
}

// The owner's ways `ways` (OwnersWaysSaid) said after `lets` ("its owner (or root) lets this user
// in"), and before them a new login's (`login`, NewLoginSaid), which needs nobody else: "the
// system's entries make …; otherwise, its owner (or root) lets this user in with …".
std::string LoginOrOwnersWays(const std::string& login, const std::string& lets, const std::string& ways) {
    if (login.empty()) return lets + ways;
    return ways.empty() ? login : login + "; otherwise, " + lets + ways;
}

// What can be told of whether the folder `name` below `at`, which `st` shows, is on a file system
// that keeps owners (OwnersOf), looked at without opening it to read, which this user may not be
// let do. A run that may write nowhere there makes no probe: then a folder above it on the same
// file system that shows another owner or group tells that owners are kept, since one that keeps
// none shows every file as one user's.
Owners OwnersAt(int at, const char* name, const struct stat& st) {
    Fd opened;
    if (std::string_view(name) != ".") {
        opened.Reset(Os().OpenAt(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        if (!opened) return Owners::Kept;
    }
    const int folder = opened ? opened.Get() : at;
    const Owners owners = OwnersOf(folder);
    struct stat above {};
    if (owners == Owners::Unknown && Os().StatAt(folder, "..", above, 0) == 0 && above.st_dev == st.st_dev &&
        (above.st_uid != st.st_uid || above.st_gid != st.st_gid))
        return Owners::Kept;
    return owners;
}

// Whose the file or folder (`kind`: "a file") that `st` shows is, and its mode, as a refusal says
// it after the name: ", a folder of this user's own, of mode 0700", ", a file of the user 1005
// (dan) and the group 1005 (dan), of mode 0600".
std::string WhoseSaid(const char* kind, const struct stat& st) {
    if (st.st_uid == Os().UserId())
        return std::string(", ") + kind + " of this user's own, of mode " + Octal(st.st_mode);
    return std::string(", ") + kind + " of the user " + UserNamed(st.st_uid) + " and the group " +
           GroupNamed(st.st_gid) + ", of mode " + Octal(st.st_mode);
}

// What is said where the rights of a folder let this user do what it refuses them (something other
// than its mode and ACL refused: a FUSE daemon, a security module), in place of a way out that
// would change nothing.
const char* const kNotItsRights = ", whose mode and ACL let this user in: what keeps them out is not its rights";

// `why` said with this user's not being let write in the folder `name` below `at`, as `st` shows
// it, at `path`, and `instead`, the way that does without it.
Error NotLetWriteSaid(int at, const char* name, const struct stat& st, const std::string& path, const Error& why,
                      const std::string& instead) {
    const uid_t me = Os().UserId();
    const std::string said = why.Text() + "; this user, " + UserNamed(me) + ", may not write in " + Quoted(path);
    const std::string remount = "mounted again with options that let this user write (uid=, gid=, umask=), it lets "
                                "this user in";
    const Owners owners = OwnersAt(at, name, st);
    // There a chmod, a chgrp or an ACL changes nothing (or is refused): only the mount's options do.
    if (owners == Owners::NotKept)
        return Error::Said(said + ", a folder of mode " + Octal(st.st_mode) +
                           " on a file system that shows every file as the user " + UserNamed(st.st_uid) +
                           " and the group " + GroupNamed(st.st_gid) +
                           " and keeps no owners or modes of its own: " + remount + instead);
    // Every file that this user sees there shows one user, and the run could make nothing to
    // learn more: the ways out of either kind are said, each with what it needs.
    std::string where, orRemount;
    if (owners == Owners::Unknown) {
        const Fd folder(Os().OpenAt(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        const std::optional<std::string> type = folder ? MountTypeOf(folder.Get()) : std::nullopt;
        const std::string kind = type ? " (" + *type + ")" : "";
        where = "where its FUSE file system" + kind +
                ", whose owners no run of this user can learn without writing there, keeps owners and modes, ";
        orRemount = "; where it shows every file as the user it was mounted for, as exFAT and FAT do, " + remount;
    }
    // A run needs to list the folder, write in it and pass through it, and the owner may lack any.
    const WaysIn in = WaysInto(at, name, st, kRun);
    if (st.st_uid == me) {
        const std::string own = said + ", a folder of this user's own, of mode " + Octal(st.st_mode);
        const std::string chmod = OwnChmodSaid(in, path);
        if (chmod.empty()) return Error::Said(own + kNotItsRights + orRemount);
        return Error::Said(own + ": " + where + chmod + " lets its runs write there" + orRemount);
    }
    const std::string of = said + ", a folder of the user " + UserNamed(st.st_uid) + " and the group " +
                           GroupNamed(st.st_gid) + ", of mode " + Octal(st.st_mode);
    const std::string ways = OwnersWaysSaid(in, path, "write there");
    const std::string login = NewLoginSaid(in.rights, kRun, "write there");
    if (ways.empty() && login.empty()) return Error::Said(of + kNotItsRights + orRemount + instead);
    // An entry that names this user keeps them out whatever their group lets them do.
    if (const std::string entry = EntryOfTheUser(in.rights, me, 03); !entry.empty())
        return Error::Said(of + ", whose ACL entry " + entry +
                           " keeps this user from writing there: its owner (or root) lets this user in" + ways +
                           instead);
    return Error::Said(
        of + (login.empty() ? ", so no run of this user writes there: " : ", so this run does not write there: ") +
        where + LoginOrOwnersWays(login, "its owner (or root) lets this user in", ways) + orRemount + instead);
}

// NotLetWrite of the folder `name` below `at` (at `path`) itself, which this user may not have
// opened.
// `why` said with this user's being let write in the folder and pass through it, but not list it
// (as a mode of 0311 lets its owner), which a run needs as much: it opens the folder to read it.
Error NotLetListSaid(int at, const char* name, const struct stat& st, const std::string& path, const Error& why) {
    const uid_t me = Os().UserId();
    const std::string said = why.Text() + "; this user, " + UserNamed(me) + ", may write in " + Quoted(path) +
                             " and pass through it, but not list it, which a run needs as much";
    const WaysIn in = WaysInto(at, name, st, kRun);
    if (st.st_uid == me) {
        const std::string own = said + ": a folder of this user's own, of mode " + Octal(st.st_mode);
        const std::string chmod = OwnChmodSaid(in, path);
        return Error::Said(chmod.empty() ? own + kNotItsRights : own + ": " + chmod + " lets its runs in");
    }
    const std::string of = said + ": a folder of the user " + UserNamed(st.st_uid) + " and the group " +
                           GroupNamed(st.st_gid) + ", of mode " + Octal(st.st_mode);
    const std::string ways = OwnersWaysSaid(in, path, "list it");
    const std::string login = NewLoginSaid(in.rights, kRun, "list it");
    if (ways.empty() && login.empty()) return Error::Said(of + kNotItsRights);
    return Error::Said(of + ": " + LoginOrOwnersWays(login, "its owner (or root) lets this user list it", ways));
}

// The end of the first folder on the way of `name` below `at` (the whole of it too, where
// `whole`) that this user may not pass through, with its status in `st`; none where there is none.
std::optional<size_t> FirstNotPassed(int at, const std::string& name, bool whole, struct stat& st) {
    for (size_t end = name.find('/', name.starts_with('/') ? 1 : 0);; end = name.find('/', end + 1)) {
        if (end == std::string::npos && !whole) return std::nullopt;
        const std::string on = end == std::string::npos ? name : name.substr(0, end);
        if (Os().AccessAt(at, on.c_str(), X_OK) != 0 && errno == EACCES && Os().StatAt(at, on.c_str(), st, 0) == 0 &&
            S_ISDIR(st.st_mode))
            return end == std::string::npos ? name.size() : end;
        if (end == std::string::npos) return std::nullopt;
    }
}

// `why` said with this user's not being let pass through the folder `on` below `at` (at `shown`),
// which `st` shows, and the way out: `elsewhere` (a folder of this user's to use in its place)
// where it is given, else its owner's letting this user through, checked, then `then`, and after
// either, `instead`, the way that does without it.
Error NotLetPassSaid(int at, const std::string& on, const std::string& shown, const struct stat& st, const Error& why,
                     const std::string& elsewhere, const std::string& then = "", const std::string& instead = "") {
    const uid_t me = Os().UserId();
    const std::string said = why.Text() + "; this user, " + UserNamed(me) + ", may not pass through " + Quoted(shown) +
                             WhoseSaid("a folder", st);
    if (!elsewhere.empty()) return Error::Said(said + ": " + elsewhere + " lets its runs use a folder there");
    const WaysIn in = WaysInto(at, on.c_str(), st, kPassThrough);
    const std::string chmod = st.st_uid == me ? OwnChmodSaid(in, shown) : "";
    const std::string ways = st.st_uid == me ? "" : OwnersWaysSaid(in, shown, "pass through it");
    const std::string login = st.st_uid == me ? "" : NewLoginSaid(in.rights, kPassThrough, "pass through it");
    if (!chmod.empty()) return Error::Said(said + ": " + chmod + " lets its runs in" + then + instead);
    if (!ways.empty() || !login.empty())
        return Error::Said(said + ": " + LoginOrOwnersWays(login, "its owner (or root) lets this user through", ways) +
                           then + instead);
    return Error::Said(said + kNotItsRights + instead);
}

Error NotLetWriteAt(int at, const char* name, const std::string& path, Error why, const std::string& instead) {
    struct stat st {};
    if (why.Code() != EACCES || Os().StatAt(at, name, st, 0) != 0 || !S_ISDIR(st.st_mode)) return why;
    if (NotLetWriteIn(at, name)) return NotLetWriteSaid(at, name, st, path, why, instead);
    if (Os().AccessAt(at, name, R_OK) != 0 && errno == EACCES) return NotLetListSaid(at, name, st, path, why);
    return why;
}
}  // namespace

bool NotLetWriteIn(int dir) { return NotLetWriteIn(dir, "."); }

// The folder is looked at through its descriptor, which a folder that this user may not pass
// through (of mode 0666) lets be looked at too.
Error NotLetWrite(int dir, const std::string& path, Error why, const std::string& instead) {
    struct stat st {};
    if (why.Code() != EACCES || !NotLetWriteIn(dir) || Os().Stat(dir, st) != 0) return why;
    return NotLetWriteSaid(dir, ".", st, path, why, instead);
}

Error NotLetPass(const std::string& path, Error why, const std::string& elsewhere) {
    if (why.Code() != EACCES || !path.starts_with('/')) return why;
    struct stat st {};
    const std::optional<size_t> end = FirstNotPassed(AT_FDCWD, path, true, st);
    if (!end) return why;
    const std::string on = path.substr(0, *end);
    return NotLetPassSaid(AT_FDCWD, on, on, st, why, elsewhere);
}

Error NotLetRead(int dir, const std::string& name, const std::string& path, Error why) {
    if (why.Code() != EACCES) return why;
    const uid_t me = Os().UserId();
    // A copy by one who may read it, where the rights are another's to change: whoever that is, or
    // the owner that the way before it names.
    const std::string copy = " a copy of it that this user may read in a folder of this user's own";
    const std::string byWhoever = "; or whoever may read it puts" + copy, byTheOwner = ", or puts" + copy;
    struct stat st {};
    if (const std::optional<size_t> end = FirstNotPassed(dir, name, false, st)) {
        const std::string on = name.substr(0, *end);
        const std::string shown = path.ends_with(name) ? path.substr(0, path.size() - name.size() + *end) : on;
        // What lies past that folder this user cannot see: the way through is all that can be
        // checked.
        const std::string past = ", after which the file's own rights, which cannot be seen from here, decide "
                                 "whether this user may read it";
        return NotLetPassSaid(dir, on, shown, st, why, "", past, st.st_uid == me ? "" : byWhoever);
    }
    // A link is left to what its open said: its own rights are not those that keep this user out.
    if (Os().StatAt(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        Os().AccessAt(dir, name.c_str(), R_OK) == 0 || errno != EACCES)
        return why;
    const std::string of =
        why.Text() + "; this user, " + UserNamed(me) + ", may not read " + Quoted(path) + WhoseSaid("a file", st);
    const WaysIn in = WaysInto(dir, name.c_str(), st, kRead);
    if (st.st_uid == me) {
        const std::string chmod = OwnChmodSaid(in, path);
        return Error::Said(chmod.empty() ? of + kNotItsRights : of + ": " + chmod + " lets its runs read it");
    }
    const std::string ways = OwnersWaysSaid(in, path, "read it");
    const std::string login = NewLoginSaid(in.rights, kRead, "read it");
    if (ways.empty() && login.empty()) return Error::Said(of + kNotItsRights + byWhoever);
    if (const std::string entry = EntryOfTheUser(in.rights, me, kRead); !entry.empty())
        return Error::Said(of + ", whose ACL entry " + entry +
                           " keeps this user from reading it: its owner (or root) lets this user read it" + ways +
                           byTheOwner);
    if (ways.empty()) return Error::Said(of + ": " + login + byWhoever);
    return Error::Said(of + ": " + LoginOrOwnersWays(login, "its owner (or root) lets this user read it", ways) +
                       byTheOwner);
}

Result<Fd> OpenFolderToWriteIn(const std::string& path, const char* action) {
    Result<Fd> fd = OpenFolder(path, action);
    if (fd.HasValue()) return fd;
    return NotLetWriteAt(AT_FDCWD, path.empty() ? "." : path.c_str(), path, fd.Failure(), OnCopies());
}

std::string OnCopies() {
    return ", or a run on copies of its inputs in a folder of this user's own writes there instead";
}

std::string ByTheEnvironment(const std::string& elsewhere) {
    return elsewhere.empty() ? "" : ", or " + elsewhere + " lets its runs use a folder there instead";
}

}  // namespace kelvane::files::detail
