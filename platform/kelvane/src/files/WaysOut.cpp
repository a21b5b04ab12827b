// Whether a way out lets this user in, and whom else it gives more.
#include "WaysOut.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "Named.h"
#include "kelvane/Joined.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

namespace {

// Whether a user is of a group: none where the system does not say.
using OfGroup = std::function<std::optional<bool>(gid_t)>;

bool OfTheGroupClass(unsigned tag) { return tag == kUserEntry || tag == kGroupEntry || tag == kNamedGroupEntry; }

// The entries that decide: the ACL's, or those that the mode stands for.
std::vector<AclEntry> EntriesStanding(const Standing& s) {
    if (s.acl) return *s.acl;
    return {{kOwnerEntry, s.mode >> 6 & 7, 0}, {kGroupEntry, s.mode >> 3 & 7, 0}, {kOtherEntry, s.mode & 7, 0}};
}

// The entry of `tag` (and of `id`, where given), or none.
template <typename Entries>
auto Find(Entries& entries, unsigned tag, uint32_t id = kNoId) -> decltype(&*entries.begin()) {
    for (auto& e : entries)
        if (e.tag == tag && (id == kNoId || e.id == id)) return &e;
    return nullptr;
}

// What the mask lets through of the group class: all where there is none.
mode_t MaskOf(const std::vector<AclEntry>& entries) {
    const AclEntry* mask = Find(entries, kMaskEntry);
    return mask ? mask->rights : 7;
}

bool All(mode_t rights, mode_t want) { return (rights & want) == want; }

// Lets, with `of` saying of which groups the user is. The owner's entry decides for the owner, a
// named user's (masked) for that user; else the group entries that name a group of the user's,
// any one of which that gives all of `want` lets them in, and where one names such a group and
// none gives it, nothing does; else the others' entry.
std::optional<bool> LetsBy(const Standing& s, uid_t uid, mode_t want, const OfGroup& of) {
    const std::vector<AclEntry> entries = EntriesStanding(s);
    const mode_t mask = MaskOf(entries);
    if (uid == s.owner) return All(Find(entries, kOwnerEntry)->rights, want);
    if (const AclEntry* named = Find(entries, kUserEntry, uid)) return All(named->rights & mask, want);
    bool member = false, grants = false;
    std::vector<bool> unknown;  // whether each group that may be the user's gives it
    for (const AclEntry& e : entries) {
        if (e.tag != kGroupEntry && e.tag != kNamedGroupEntry) continue;
        const std::optional<bool> in = e.tag == kNamedGroupEntry ? of(e.id)
                                       : s.groupOfThisUser       ? std::optional<bool>(uid == Os().UserId())
                                                                 : of(s.group);
        const bool gives = All(e.rights & mask, want);
        if (in == true) {
            member = true;
            grants = grants || gives;
        } else if (!in) {
            unknown.push_back(gives);
        }
    }
    if (grants) return true;
    const bool others = All(Find(entries, kOtherEntry)->rights, want);
    const bool anyGives = std::find(unknown.begin(), unknown.end(), true) != unknown.end();
    const bool anyNot = std::find(unknown.begin(), unknown.end(), false) != unknown.end();
    // What the groups that the system does not tell of could make of it, of them all.
    if (member) return anyGives ? std::nullopt : std::optional<bool>(false);
    if (unknown.empty()) return others;
    const bool canGet = others || anyGives, canMiss = !others || anyNot;
    if (canGet && canMiss) return std::nullopt;
    return canGet;
}

// The rights `s` after the change `c`.
Standing Applied(const Standing& s, const Change& c) {
    Standing after = s;
    if (c.chgrp) after.groupOfThisUser = true;
    if (!c.setfacl.empty()) {
        std::vector<AclEntry> entries = EntriesStanding(after);
        const AclEntry* had = Find(entries, kMaskEntry);
        const std::optional<mode_t> mask = had ? std::optional<mode_t>(had->rights) : std::nullopt;
        std::erase_if(entries, [](const AclEntry& e) { return e.tag == kMaskEntry; });
        for (const AclEntry& given : c.setfacl) {
            if (AclEntry* e = Find(entries, given.tag, given.id)) e->rights = given.rights;
            else entries.push_back(given);
        }
        mode_t all = 0;
        bool named = false;
        for (const AclEntry& e : entries) {
            if (OfTheGroupClass(e.tag)) all |= e.rights;
            named = named || e.tag == kUserEntry || e.tag == kNamedGroupEntry;
        }
        const mode_t groupBits = Find(entries, kGroupEntry)->rights;
        const mode_t made = !c.keepMask ? all : mask ? *mask : groupBits;
        if (named || mask) entries.push_back({kMaskEntry, made, 0});
        after.mode = (after.mode & ~mode_t{070}) | (named || mask ? made : groupBits) << 3;
        after.acl = std::move(entries);
    }
    if (c.chmod) {
        after.mode |= c.chmod;
        if (after.acl) {
            Find(*after.acl, kOwnerEntry)->rights |= c.chmod >> 6 & 7;
            AclEntry* mask = Find(*after.acl, kMaskEntry);
            (mask ? mask : Find(*after.acl, kGroupEntry))->rights |= c.chmod >> 3 & 7;
            Find(*after.acl, kOtherEntry)->rights |= c.chmod & 7;
        }
    }
    return after;
}

// What a class of users gets of the rights `s`: that of the entry of `tag` and `id` (the group's
// for kGroupEntry, masked), none where there is none.
std::optional<mode_t> ClassGets(const Standing& s, unsigned tag, uint32_t id) {
    const std::vector<AclEntry> entries = EntriesStanding(s);
    const AclEntry* e = Find(entries, tag, tag == kUserEntry || tag == kNamedGroupEntry ? id : kNoId);
    if (!e) return std::nullopt;
    return tag == kOtherEntry ? e->rights : e->rights & MaskOf(entries);
}

std::string EntryText(const AclEntry& e) {
    const std::string tag = e.tag == kUserEntry         ? "u:" + std::to_string(e.id)
                            : e.tag == kNamedGroupEntry ? "g:" + std::to_string(e.id)
                                                        : "g:";
    return tag + ":" + Letters(e.rights);
}

// The rights as getfacl writes them: "r-x".
std::string Rwx(mode_t rights) {
    return std::string(rights & 4 ? "r" : "-") + (rights & 2 ? "w" : "-") + (rights & 1 ? "x" : "-");
}

}  // namespace

Standing StandingAt(int at, const char* name, const struct stat& st) {
    Standing s;
    s.owner = st.st_uid;
    s.group = st.st_gid;
    s.mode = st.st_mode & 07777;
    auto [acl, err] = Sized([&](char* b, size_t n) { return Os().GetAttributeAt(at, name, kAcl, b, n); });
    s.aclsKept = !err || !KeepsNoAcls(err, at, name);
    if (err) return s;
    s.acl = EntriesOf(acl);
    if (s.acl && (!Find(*s.acl, kOwnerEntry) || !Find(*s.acl, kGroupEntry) || !Find(*s.acl, kOtherEntry)))
        s.acl.reset();
    return s;
}

std::optional<bool> Lets(const Standing& s, uid_t uid, mode_t want) {
    return LetsBy(s, uid, want, [&](gid_t g) { return Os().InGroup(uid, g); });
}

Verdict Check(const Standing& s, const Change& c, mode_t want) {
    const uid_t me = Os().UserId();
    const Standing after = Applied(s, c);
    const OfGroup of = [&](gid_t g) { return Os().InGroup(me, g); };
    const OfGroup joined = [&](gid_t g) { return c.joined && g == s.group ? std::optional<bool>(true) : of(g); };
    Verdict v;
    v.letsIn = LetsBy(s, me, want, of) != true && LetsBy(after, me, want, joined) == true;
    // The users that the entries name, this user aside, the group's members, the groups that the
    // entries name and the others, in the order of getfacl(1). Those whom a chgrp gives the group
    // were among the others until then.
    std::vector<Gainer> classes;
    const std::vector<AclEntry> entries = EntriesStanding(after);
    for (const AclEntry& e : entries)
        if (e.tag == kUserEntry && e.id != me) classes.push_back({e.tag, e.id});
    classes.push_back({kGroupEntry, c.chgrp ? kNoId : s.group});
    for (const AclEntry& e : entries)
        if (e.tag == kNamedGroupEntry) classes.push_back({e.tag, e.id});
    classes.push_back({kOtherEntry});
    for (const Gainer& g : classes) {
        const std::optional<mode_t> had =
            c.chgrp && g.tag == kGroupEntry ? ClassGets(s, kOtherEntry, kNoId) : ClassGets(s, g.tag, g.id);
        const std::optional<mode_t> has = ClassGets(after, g.tag, g.id);
        const bool letIn = has && All(*has, want) && !(had && All(*had, want));
        if (letIn) v.gainers.push_back(g);
        // Rights besides those that let it in: a mask raised for one entry lets every other
        // entry's through.
        const mode_t gained = (has ? *has : 0) & ~(had ? *had : 0) & ~(letIn ? want : 0);
        if (gained) v.othersGain.push_back({g, gained});
    }
    const mode_t maskBefore = MaskOf(EntriesStanding(s)), maskAfter = MaskOf(EntriesStanding(after));
    if (v.GivesOthersMore() && s.acl && maskAfter != maskBefore) v.maskRaisedTo = maskAfter;
    const auto lost = [&](std::optional<mode_t> had, std::optional<mode_t> has) {
        return had && All(*had, want) && !(has && All(*has, want));
    };
    for (const Gainer& g : classes)
        if (!(c.chgrp && g.tag == kGroupEntry) && lost(ClassGets(s, g.tag, g.id), ClassGets(after, g.tag, g.id)))
            v.losers.push_back(g);
    if (c.chgrp && lost(ClassGets(s, kGroupEntry, kNoId), ClassGets(after, kOtherEntry, kNoId)))
        v.losers.push_back({kGroupEntry, s.group});
    return v;
}

bool MayRemove(const Standing& folder, uid_t uid, uid_t fileOwner) {
    if (uid == 0) return true;
    const bool sticky = folder.mode & S_ISVTX;
    // The writing and the passing through that a removal needs.
    return Lets(folder, uid, 03) == true && (!sticky || uid == folder.owner || uid == fileOwner);
}

std::string Letters(mode_t rights) {
    const std::string letters = std::string(rights & 4 ? "r" : "") + (rights & 2 ? "w" : "") + (rights & 1 ? "x" : "");
    return letters.empty() ? "-" : letters;
}

std::string CommandOf(const Change& c, const std::string& path) {
    if (!c.setfacl.empty()) {
        std::vector<std::string> entries;
        for (const AclEntry& e : c.setfacl) entries.push_back(EntryText(e));
        return std::string("setfacl ") + (c.keepMask ? "-n " : "") + "-m " + Joined(entries, ",", ",") + " " +
               Quoted(path);
    }
    const char* of = c.chmod & 0700 ? "u" : c.chmod & 070 ? "g" : "o";
    const mode_t bits = (c.chmod | c.chmod >> 3 | c.chmod >> 6) & 7;
    return std::string(c.chgrp ? "chgrp to a group of this user's and " : "") + "chmod " + of + "+" + Letters(bits) +
           " " + Quoted(path);
}

namespace {
std::string GainerNamed(const Gainer& g) {
    return g.tag == kUserEntry         ? "the user " + UserNamed(g.id)
           : g.tag == kNamedGroupEntry ? "the group " + GroupNamed(g.id)
           : g.tag == kOtherEntry      ? std::string("the other users")
           : g.id == kNoId             ? std::string("that group")
                                       : "the group " + GroupNamed(g.id);
}
}  // namespace

std::vector<std::string> GainersNamed(const Verdict& v) {
    std::vector<std::string> named;
    for (const Gainer& g : v.gainers) named.push_back(GainerNamed(g));
    return named;
}

std::string GainsSaid(const Verdict& v, const std::string& does) {
    if (!v.GivesOthersMore()) return "";
    const std::string raises = v.maskRaisedTo ? "raises its mask to " + Rwx(*v.maskRaisedTo) + " and so " : "";
    std::vector<std::string> gives;
    for (const auto& [g, rights] : v.othersGain) gives.push_back(GainerNamed(g) + " the rights " + Letters(rights));
    const std::string lets = v.gainers.empty() ? "" : "lets " + Joined(GainersNamed(v)) + " " + does + " too";
    const std::string more = gives.empty() ? "" : "gives " + Joined(gives) + " too";
    return ", which " + raises + lets + (lets.empty() || more.empty() ? "" : " and ") + more;
}

namespace {
// The groups that the system's entries give this user and this run does not hold, whose entries at
// the rights `s` give it `want`, where a login that holds the groups of those entries (and no
// more) lets it do `want` there and this run's groups do not; none otherwise.
std::vector<gid_t> GroupsOfANewLogin(const Standing& s, mode_t want) {
    const uid_t me = Os().UserId();
    if (me == s.owner) return {};
    const std::vector<AclEntry> entries = EntriesStanding(s);
    const mode_t mask = MaskOf(entries);
    std::vector<gid_t> groups;
    for (const AclEntry& e : entries) {
        if (e.tag != kGroupEntry && e.tag != kNamedGroupEntry) continue;
        const gid_t g = e.tag == kGroupEntry ? s.group : e.id;
        if (All(e.rights & mask, want) && Os().InGroup(me, g) == false && Os().ListedInGroup(me, g) == true)
            groups.push_back(g);
    }
    if (groups.empty()) return {};
    const OfGroup held = [&](gid_t g) { return Os().InGroup(me, g); };
    const OfGroup atTheNextLogin = [&](gid_t g) {
        const std::optional<bool> listed = Os().ListedInGroup(me, g);
        return listed ? listed : held(g);
    };
    if (LetsBy(s, me, want, held) == true || LetsBy(s, me, want, atTheNextLogin) != true) return {};
    return groups;
}
}  // namespace

WaysIn WaysInto(int at, const char* name, const struct stat& st, mode_t want) {
    WaysIn in{StandingAt(at, name, st), {}};
    const Standing& s = in.rights;
    const uid_t me = Os().UserId();
    const auto add = [&](Way::Kind kind, const Change& c, const Verdict& v) {
        if (v.IsAWayOut()) in.ways.push_back({kind, c, v});
    };
    if (s.owner == me) {
        Change chmod;
        chmod.chmod = (want & ~(s.mode >> 6)) << 6;
        if (chmod.chmod) add(Way::OwnChmod, chmod, Check(s, chmod, want));
        return in;
    }
    // Where the system's entries make this user a member already, only a new login gives its runs
    // that group (NewLoginSaid): no one need make it one.
    Change join;
    join.joined = true;
    if (Os().InGroup(me, s.group) != true && Os().ListedInGroup(me, s.group) != true)
        add(Way::ByGroup, join, Check(s, join, want));
    if (s.aclsKept) {
        Change entry;
        entry.setfacl = {{kUserEntry, want, 0, me}};
        const Verdict v = Check(s, entry, want);
        if (!v.GivesOthersMore()) add(Way::Setfacl, entry, v);
        if (v.IsAWayOut() && v.GivesOthersMore()) {
            // The entries that the mask cuts, given what it lets through of them: the mask made
            // again then lets nobody more through.
            Change narrowed = entry;
            const mode_t mask = MaskOf(EntriesStanding(s));
            for (const AclEntry& e : EntriesStanding(s))
                if (OfTheGroupClass(e.tag) && !(e.tag == kUserEntry && e.id == me) && (e.rights & ~mask))
                    narrowed.setfacl.push_back({e.tag, e.rights & mask, 0, e.id});
            const Verdict n = Check(s, narrowed, want);
            if (!n.GivesOthersMore()) add(Way::Narrowed, narrowed, n);
            add(Way::OwnersChoice, entry, v);
        }
    }
    if (!in.ways.empty()) return in;
    // The group's bits: those of its own group where this user is of it, else of a group of this
    // user's that it is given.
    Change bits;
    bits.chmod = (want & ~(s.mode >> 3 & 7)) << 3;
    bits.chgrp = Os().InGroup(me, s.group) != true;
    if (bits.chmod) add(Way::GroupBits, bits, Check(s, bits, want));
    return in;
}

std::string NewLoginSaid(const Standing& s, mode_t want, const std::string& does) {
    std::vector<std::string> named;
    for (const gid_t g : GroupsOfANewLogin(s, want)) named.push_back(GroupNamed(g));
    if (named.empty()) return "";
    const bool one = named.size() == 1;
    return std::string("the system's entries make this user a member of the group") + (one ? " " : "s ") +
           Joined(named) + ", which this run does not hold: a new login of this user gives its runs " +
           (one ? "that group, which lets" : "those groups, which let") + " them " + does;
}

}  // namespace kelvane::files::detail
