// Whether a way out, followed as written, lets this user in, and whom else it gives more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include <optional>
#include <string>
#include <vector>

#include "ModelFileSystem.h"
#include "WaysOut.h"
#include "kelvane/files/Named.h"

using namespace fetest;
using kelvane::files::detail::AclEntry;
using kelvane::files::detail::Change;
using kelvane::files::detail::Check;
using kelvane::files::detail::Gainer;
using kelvane::files::detail::kGroupEntry;
using kelvane::files::detail::kMaskEntry;
using kelvane::files::detail::kNamedGroupEntry;
using kelvane::files::detail::kNoId;
using kelvane::files::detail::kOtherEntry;
using kelvane::files::detail::kOwnerEntry;
using kelvane::files::detail::kUserEntry;
using kelvane::files::detail::MayRemove;
using kelvane::files::detail::NewLoginSaid;
using kelvane::files::detail::Standing;
using kelvane::files::detail::Way;
using kelvane::files::detail::WaysInto;

namespace {

constexpr uid_t kUser = 61000, kOwner = 61001, kWriter = 61004;
constexpr gid_t kTeam = 61002, kReaders = 61005;

// A folder of kOwner's and the team's group of the mode `mode` and, where given, an ACL of these
// entries, whose mask the mode's group bits are.
Standing Folder(mode_t mode, std::vector<AclEntry> acl = {}) {
    Standing s;
    s.owner = kOwner;
    s.group = kTeam;
    s.mode = mode;
    if (!acl.empty()) s.acl = acl;
    return s;
}
AclEntry Entry(unsigned tag, mode_t rights, uint32_t id = kNoId) { return {tag, rights, 0, id}; }
// setfacl -m of the entries; -n where `keepMask`.
Change Setfacl(std::vector<AclEntry> entries, bool keepMask = false) {
    Change c;
    c.setfacl = std::move(entries);
    c.keepMask = keepMask;
    return c;
}
Change Chmod(mode_t bits, bool chgrp = false) {
    Change c;
    c.chmod = bits;
    c.chgrp = chgrp;
    return c;
}
Change Joined() {
    Change c;
    c.joined = true;
    return c;
}

// Each change of the rights as they stand, for a user who wants to list, write and pass through
// (or, of a lock, to read): whether it lets them in, and whom else it gives that. The owner's
// masking of the team's writing off (its group and a named writer keep their entries, the mask
// takes the writing): setfacl -m raises the mask, and so the writing of both; -n keeps it, and
// lets nobody in; the entries that the mask cuts, narrowed to what it lets through, let this
// user in alone. Beside it the cases that keep their verdict: a mask that lets the writing
// through, a folder of a group that this user is not of, the group's writing off by the mode alone
// (given back by chmod g+w to the whole group), a folder of a group that may not write, of which
// this user is not, and the folder of this user's own. A way that changes nothing that keeps this
// user out is none, and so is one that leaves out those who were in (a chgrp that takes a team's
// writing, beside one whose team could not write there).
TEST(WaysOut, EachChangeSaysWhetherItLetsThisUserInAndWhomElse) {
    const std::vector<AclEntry> masked{Entry(kOwnerEntry, 7),         Entry(kUserEntry, 5, kUser),
                                       Entry(kUserEntry, 7, kWriter), Entry(kGroupEntry, 7),
                                       Entry(kMaskEntry, 5),          Entry(kOtherEntry, 5)};
    const std::vector<AclEntry> unmasked{Entry(kOwnerEntry, 7), Entry(kUserEntry, 5, kUser), Entry(kGroupEntry, 7),
                                         Entry(kMaskEntry, 7), Entry(kOtherEntry, 5)};
    const Gainer writer{kUserEntry, kWriter}, team{kGroupEntry, kTeam}, given{kGroupEntry, kNoId};
    struct Case {
        const char* name;
        Standing rights;
        bool member;  // this user of the team's group
        Change change;
        mode_t want;
        bool letsIn;
        std::vector<Gainer> gainers;
        std::optional<mode_t> maskRaisedTo;
        uid_t user = kUser;
        // Rights other than those wanted that it gives, by class.
        std::vector<std::pair<Gainer, mode_t>> othersGain = {};
        // Those who had what is wanted and have it no more.
        std::vector<Gainer> losers = {};
    };
    for (const Case& c : std::vector<Case>{
             {"the team's writing masked off: setfacl -m",
              Folder(02755, masked),
              true,
              Setfacl({Entry(kUserEntry, 7, kUser)}),
              7,
              true,
              {writer, team},
              7},
             {"the same: setfacl -n -m",
              Folder(02755, masked),
              true,
              Setfacl({Entry(kUserEntry, 7, kUser)}, true),
              7,
              false,
              {},
              std::nullopt},
             {"the same: the entries that the mask cuts narrowed",
              Folder(02755, masked),
              true,
              Setfacl({Entry(kUserEntry, 7, kUser), Entry(kUserEntry, 5, kWriter), Entry(kGroupEntry, 5)}),
              7,
              true,
              {},
              std::nullopt},
             {"the same: by its group, which this user is of already",
              Folder(02755, masked),
              true,
              Joined(),
              7,
              false,
              {},
              std::nullopt},
             {"the same: chmod g+w, which raises the mask",
              Folder(02755, masked),
              true,
              Chmod(020),
              7,
              false,
              {writer, team},
              7},
             {"a mask that lets the writing through: setfacl -m",
              Folder(02775, unmasked),
              true,
              Setfacl({Entry(kUserEntry, 7, kUser)}),
              7,
              true,
              {},
              std::nullopt},
             {"a folder of a group that this user is not of: by its group",
              Folder(02775),
              false,
              Joined(),
              7,
              true,
              {},
              std::nullopt},
             {"the same: setfacl -m, on a folder without an ACL",
              Folder(02775),
              false,
              Setfacl({Entry(kUserEntry, 7, kUser)}),
              7,
              true,
              {},
              std::nullopt},
             {"the group's writing off by the mode: by its group",
              Folder(02755),
              true,
              Joined(),
              7,
              false,
              {},
              std::nullopt},
             {"the same: setfacl -m",
              Folder(02755),
              true,
              Setfacl({Entry(kUserEntry, 7, kUser)}),
              7,
              true,
              {},
              std::nullopt},
             {"the same: chmod g+w", Folder(02755), true, Chmod(020), 7, true, {team}, std::nullopt},
             {"a group that may not write, which this user is not of: by its group",
              Folder(0755),
              false,
              Joined(),
              7,
              false,
              {},
              std::nullopt},
             {"the same: chgrp to a group of this user's and chmod g+w",
              Folder(0755),
              false,
              Chmod(020, true),
              7,
              true,
              {given},
              std::nullopt},
             // No way out: the team, among the others then, may not write there any more.
             {"a folder its group may write in, of which this user is not: chgrp to a group of this user's",
              Folder(0775),
              false,
              Chmod(020, true),
              7,
              true,
              {given},
              std::nullopt,
              kUser,
              {},
              {team}},
             {"a folder of this user's own, of mode 0555: chmod u+w",
              Folder(0555),
              false,
              Chmod(0200),
              7,
              true,
              {},
              std::nullopt,
              kOwner},
             {"one whose mode lets this user in already: chmod u+w",
              Folder(0755),
              false,
              Chmod(0200),
              7,
              false,
              {},
              std::nullopt,
              kOwner},
             // A lock of the team's writer, whose ACL names a reader that its mask cuts: reading.
             {"a lock whose mask cuts a named reader: setfacl -m u:...:r",
              Folder(0600, {Entry(kOwnerEntry, 6), Entry(kNamedGroupEntry, 4, kReaders), Entry(kGroupEntry, 0),
                            Entry(kMaskEntry, 0), Entry(kOtherEntry, 0)}),
              true,
              Setfacl({Entry(kUserEntry, 4, kUser)}),
              4,
              true,
              {{kNamedGroupEntry, kReaders}},
              4},
             {"a lock whose group entry gives nothing: chmod g+r, which raises its mask alone",
              Folder(0600, {Entry(kOwnerEntry, 6), Entry(kUserEntry, 4, kWriter), Entry(kGroupEntry, 0),
                            Entry(kMaskEntry, 0), Entry(kOtherEntry, 0)}),
              true,
              Chmod(040),
              4,
              false,
              {writer},
              4},
             // A mask that cuts what the group's entry gives: one that this user's entry makes again
             // gives the group what it cut, though the group had what this user wants already.
             {"a folder whose mask lets the team pass alone: setfacl -m u:...:x",
              Folder(0710, {Entry(kOwnerEntry, 7), Entry(kGroupEntry, 7), Entry(kMaskEntry, 1), Entry(kOtherEntry, 0)}),
              false,
              Setfacl({Entry(kUserEntry, 1, kUser)}),
              1,
              true,
              {},
              7,
              kUser,
              {{team, 6}}},
             {"a file whose mask cuts the team's writing: setfacl -m u:...:r",
              Folder(0640, {Entry(kOwnerEntry, 6), Entry(kGroupEntry, 6), Entry(kMaskEntry, 4), Entry(kOtherEntry, 0)}),
              false,
              Setfacl({Entry(kUserEntry, 4, kUser)}),
              4,
              true,
              {},
              6,
              kUser,
              {{team, 2}}},
             {"the same: the group's entry narrowed to what the mask lets through",
              Folder(0640, {Entry(kOwnerEntry, 6), Entry(kGroupEntry, 6), Entry(kMaskEntry, 4), Entry(kOtherEntry, 0)}),
              false,
              Setfacl({Entry(kUserEntry, 4, kUser), Entry(kGroupEntry, 4)}),
              4,
              true,
              {},
              std::nullopt}}) {
        ModelFileSystem m;
        m.user = c.user;
        if (!c.member) m.groupsNotOf = {kTeam};
        UsingFileSystem use(m);
        const auto v = Check(c.rights, c.change, c.want);
        EXPECT_EQ(v.letsIn, c.letsIn) << c.name;
        EXPECT_EQ(v.gainers, c.gainers) << c.name;
        EXPECT_EQ(v.maskRaisedTo, c.maskRaisedTo) << c.name;
        EXPECT_EQ(v.othersGain, c.othersGain) << c.name;
        EXPECT_EQ(v.losers, c.losers) << c.name;
        EXPECT_EQ(v.IsAWayOut(), c.letsIn && c.losers.empty()) << c.name;
    }
}

// Who may remove a file from a folder: one who may write in it and pass through it, where it has
// the sticky bit only the file's owner and the folder's, and root; one whose groups the system does
// not tell, where they decide, is not said to.
TEST(WaysOut, WhoMayRemoveAFileIsWhoMayWriteThereAndWhomTheStickyBitLetsRemoveIt) {
    constexpr uid_t kFileOwner = 61006, kUnknown = 61007, kOutsider = 61008;
    ModelFileSystem m;
    m.groupsOfUsers = {{kFileOwner, {kTeam}}, {kOutsider, {kReaders}}, {kOwner, {kTeam}}};
    UsingFileSystem use(m);
    struct Case {
        const char* name;
        mode_t mode;
        uid_t by;
        bool may;
    };
    for (const Case& c : std::vector<Case>{{"a member, in a team's folder", 02770, kFileOwner, true},
                                           {"one outside its group", 02770, kOutsider, false},
                                           {"one whose groups the system does not tell", 02770, kUnknown, false},
                                           {"the same, where everyone may write", 02777, kUnknown, true},
                                           {"the file's owner, in a sticky folder", 03770, kFileOwner, true},
                                           {"the folder's owner, in a sticky folder", 03770, kOwner, true},
                                           {"another user, in a sticky folder", 03777, kUnknown, false},
                                           {"root, in a sticky folder that it may not write in", 03000, 0, true}}) {
        EXPECT_EQ(MayRemove(Folder(c.mode), c.by, kFileOwner), c.may) << c.name;
    }
}

// A user whom the system's entries make a member of a group that its run does not hold (added
// while logged in: its processes hold the groups of their login) is told that a new login lets its
// runs in, where a login that holds the groups of those entries does, and is offered no "by its
// group" (no one need make it a member). Beside it, the cases that keep their verdict: a run that
// holds the group, a user whom the entries do not list or do not tell of, a group that gives too
// little, an entry of the user's own that decides whatever its groups, a named group's entry, and
// two groups at once (both listed, one listed, one held).
TEST(WaysOut, ANewLoginIsSaidWhereTheSystemsEntriesGiveAGroupThatTheRunLacks) {
    using kelvane::files::GroupNamed;
    const std::string team = GroupNamed(kTeam), readers = GroupNamed(kReaders);
    const std::vector<AclEntry> readersWrite{Entry(kOwnerEntry, 7), Entry(kGroupEntry, 5),
                                             Entry(kNamedGroupEntry, 7, kReaders), Entry(kMaskEntry, 7),
                                             Entry(kOtherEntry, 5)};
    const std::vector<AclEntry> bothWrite{Entry(kOwnerEntry, 7), Entry(kGroupEntry, 7),
                                          Entry(kNamedGroupEntry, 7, kReaders), Entry(kMaskEntry, 7),
                                          Entry(kOtherEntry, 5)};
    const std::vector<AclEntry> ownEntryReads{Entry(kOwnerEntry, 7), Entry(kUserEntry, 5, kUser), Entry(kGroupEntry, 7),
                                              Entry(kMaskEntry, 7), Entry(kOtherEntry, 5)};
    const std::string oneGroup = ", which this run does not hold: a new login of this user gives its runs that "
                                 "group, which lets them write there";
    struct Case {
        const char* name;
        Standing rights;
        std::optional<std::set<gid_t>> listed;  // the user's groups by the system's entries (none: not told)
        std::set<gid_t> notHeld;                // the groups that the run does not hold
        std::string said;                       // NewLoginSaid's (none: empty)
        bool byGroup;                           // WaysInto offers "by its group"
    };
    for (const Case& c : std::vector<Case>{
             {"listed in the folder's group, which the run lacks",
              Folder(02775),
              std::set<gid_t>{kTeam},
              {kTeam},
              "the system's entries make this user a member of the group " + team + oneGroup,
              false},
             {"listed in it, and the run holds it", Folder(02775), std::set<gid_t>{kTeam}, {}, "", false},
             {"not listed in it", Folder(02775), std::set<gid_t>{}, {kTeam}, "", true},
             {"not told of", Folder(02775), std::nullopt, {kTeam}, "", true},
             {"listed in a group that may not write there", Folder(02755), std::set<gid_t>{kTeam}, {kTeam}, "", false},
             {"listed, but an entry of its own decides",
              Folder(02775, ownEntryReads),
              std::set<gid_t>{kTeam},
              {kTeam},
              "",
              false},
             {"listed in a named group that the run lacks",
              Folder(02775, readersWrite),
              std::set<gid_t>{kReaders},
              {kTeam, kReaders},
              "the system's entries make this user a member of the group " + readers + oneGroup,
              false},
             // Only the groups that a new login gives and that let it in are named: not one that the
             // entries do not list, nor any where the run holds a group that lets it in already.
             {"listed in the named group alone, both groups writing",
              Folder(02775, bothWrite),
              std::set<gid_t>{kReaders},
              {kTeam, kReaders},
              "the system's entries make this user a member of the group " + readers + oneGroup,
              true},
             {"listed in both, the run holding the folder's group",
              Folder(02775, bothWrite),
              std::set<gid_t>{kTeam, kReaders},
              {kReaders},
              "",
              false},
             {"listed in both, which the run lacks",
              Folder(02775, bothWrite),
              std::set<gid_t>{kTeam, kReaders},
              {kTeam, kReaders},
              "the system's entries make this user a member of the groups " + team + " and " + readers +
                  ", which this run does not hold: a new login of this user gives its runs those groups, which let "
                  "them write there",
              false}}) {
        ModelFileSystem m;
        m.user = kUser;
        m.groupsNotOf = c.notHeld;
        if (c.listed) m.groupsOfUsers[kUser] = *c.listed;
        m.MakeFolder("/out");
        m.Chown("/out", kOwner);
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", c.rights.mode);
        if (c.rights.acl) m.SetAcl("/out", kelvane::files::detail::BytesOf(*c.rights.acl));
        UsingFileSystem use(m);
        EXPECT_EQ(NewLoginSaid(c.rights, 7, "write there"), c.said) << c.name;
        const struct stat st = m.StatOf("/out");
        bool byGroup = false;
        for (const Way& way : WaysInto(AT_FDCWD, "/out", st, 7).ways) byGroup = byGroup || way.kind == Way::ByGroup;
        EXPECT_EQ(byGroup, c.byGroup) << c.name;
    }
}

}  // namespace
