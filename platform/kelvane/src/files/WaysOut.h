// Whether a way out that a refusal says, followed as written, lets this user in, and whom else it
// gives more: every way out of a folder or a lock file is checked by Check before it is said.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "AclEntries.h"

namespace kelvane::files::detail {

// The rights of a file or a folder as they stand: its owner, its group and its mode (the sticky
// bit too), and where it has an ACL, its entries, whose mask the mode's group bits are then.
struct Standing {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::optional<std::vector<AclEntry>> acl;
    // Whether its file system keeps ACLs, so that setfacl can give it one.
    bool aclsKept = true;
    // Its group is one of this user's that a way out gives it (chgrp), not `group`.
    bool groupOfThisUser = false;
};
// The rights of the file `name` below `at`, which `st` shows, its ACL read without opening it
// (which the system shows whoever may pass through its folder); the mode alone where the ACL
// cannot be read or is of a form not known.
Standing StandingAt(int at, const char* name, const struct stat& st);

// A change of those rights that a way out says, made in this order.
struct Change {
    // chgrp to a group of this user's (named by none: which one is this user's to choose).
    bool chgrp = false;
    // setfacl -m of these entries (named users and groups, the group entry), after which the
    // mask is made again of the group class's entries, unless `keepMask` (setfacl -n), which
    // keeps the mask there is, or where there is none, makes it of the group's bits.
    std::vector<AclEntry> setfacl;
    bool keepMask = false;
    // chmod's bits given (u+, g+, o+, as 0700, 070, 07), with an ACL into its owner entry, its
    // mask and its other entry.
    mode_t chmod = 0;
    // This user made a member of its group, as root makes one.
    bool joined = false;
};

// A class of users that a change gives more: a named user or group (kUserEntry, kNamedGroupEntry
// and the id), the file's group (kGroupEntry), or the others (kOtherEntry).
struct Gainer {
    unsigned tag;
    uint32_t id = kNoId;
    bool operator==(const Gainer&) const = default;
};

// What a change does.
struct Verdict {
    // This user has all that it wants after it, and had not before: a refusal that the rights as
    // they stand do not explain (a FUSE daemon's own, a security module's) has no way out here.
    bool letsIn = false;
    // The classes of users other than this user who have all that this user wants after it, and
    // had not before, as Lets decides for the file's group and each entry (a member of a named
    // group aside).
    std::vector<Gainer> gainers;
    // The classes that it gives other rights than those, with the rights: a mask made again gives
    // each entry of the group class what the mask cut of it (the rw of a group entry rwx that a
    // mask --x cut), wanted by this user or not.
    std::vector<std::pair<Gainer, mode_t>> othersGain;
    // Where it gives them that by raising the mask: the mask then.
    std::optional<mode_t> maskRaisedTo;
    // The classes of users other than this user who had all that this user wants before it, and
    // have not after: the members of a group that a chgrp takes off the file, who are among the
    // others then.
    std::vector<Gainer> losers;
    bool GivesOthersMore() const { return !gainers.empty() || !othersGain.empty(); }
    // A way out: it lets this user in and leaves out nobody who was in.
    bool IsAWayOut() const { return letsIn && losers.empty(); }
};
// What the change `c` of the rights `s` does for this user, who wants `want` (rwx as the three low
// bits), and for the others. This user is taken where its classes put it, root too: the system has
// refused this user already, which it does not do to a root that it lets pass every check.
Verdict Check(const Standing& s, const Change& c, mode_t want);

// Whether the user `uid` may do all of `want` there, as the system decides it by the owner, the
// named users, the groups and the others; none where the system does not say of which groups that
// user is, and that decides it.
std::optional<bool> Lets(const Standing& s, uid_t uid, mode_t want);

// Whether the user `uid` may remove a file of the user `fileOwner` from the folder `folder`:
// root, and one who may write in it and pass through it, where it has the sticky bit only the
// file's owner and the folder's. False where that cannot be told.
bool MayRemove(const Standing& folder, uid_t uid, uid_t fileOwner);

// The rights as rwx letters, as chmod and setfacl take them: "rwx", "rx", "-" for none.
std::string Letters(mode_t rights);

// The command that makes the change `c` of the file at `path` (of chmod's bits, those of one
// class): "setfacl -m u:1005:rwx \"…\"", "chmod g+w \"…\"", "chgrp to a group of this
// user's and chmod g+w \"…\"".
std::string CommandOf(const Change& c, const std::string& path);

// What the verdict `v` of a change gives others more, said after the way: ", which raises
// its mask to rwx and so lets the user 1006 (nina) and the group 1002 (team) write there too",
// with `does` ("write there"), and of other rights ", and gives the group 1002 (team) the rights
// rw too"; empty where it gives nobody more.
std::string GainsSaid(const Verdict& v, const std::string& does);

// Whom a verdict lets in beside this user, as a message names them: "the group 1002 (team)", "the
// user 1006 (nina)", "that group" (one that a chgrp gives), "the other users".
std::vector<std::string> GainersNamed(const Verdict& v);

// A way out of a file's or folder's rights, checked: the change, and what it does (a way out:
// Verdict::IsAWayOut).
struct Way {
    enum Kind {
        OwnChmod,      // of this user's own: the owner's bits that it lacks, by chmod
        ByGroup,       // of another user's: this user made a member of its group
        Setfacl,       // setfacl -m of this user's entry, which gives nobody else more
        Narrowed,      // the same with the entries that the mask cuts narrowed to what it lets through
        OwnersChoice,  // setfacl -m of this user's entry alone, which raises the mask for others too
        GroupBits,     // the group's bits, of its own group where this user is of it, else of one of
                       // this user's given it: where no other way is
    } kind;
    Change change;
    Verdict verdict;
};
// The rights of a file or folder (StandingAt) and the ways by which its owner lets this user do
// what it wants there, each checked, in the order that a refusal says them.
struct WaysIn {
    Standing rights;
    std::vector<Way> ways;
};
// The ways into the file `name` below `at`, which `st` shows, for this user, who wants `want`: of
// this user's own, the chmod of the owner's bits; of another user's, by its group where this user
// is not of it, nor made a member by the system's entries already (NewLoginSaid); with setfacl
// where its file system keeps ACLs, and where that raises the mask, first with the entries that the mask cuts narrowed
// to what it lets through, which gives nobody else more, then as the owner's choice; where none of these is, by the
// group's bits. Only those that let this user in and leave out nobody who was in; none where no change of these does.
WaysIn WaysInto(int at, const char* name, const struct stat& st, mode_t want);

// Where the system's entries make this user a member of groups that this run does not hold (added
// while logged in), and a login that holds them lets it do `want` at the rights `s` where this run
// may not: "the system's entries make this user a member of the group 1002 (team), which this run
// does not hold: a new login of this user gives its runs that group, which lets them write there",
// with `does` ("write there"); empty otherwise.
std::string NewLoginSaid(const Standing& s, mode_t want, const std::string& does);

}  // namespace kelvane::files::detail
