#include "Narrowing.h"

#include <sys/stat.h>

#include "AclEntries.h"
#include "DefaultAcl.h"
#include "FolderOps.h"
#include "Named.h"
#include "Names.h"
#include "Permissions.h"

namespace kelvane::files::detail {

namespace {

// What rights a file given what `lent` lends gives each class at least and at most: the owner, a
// member of its group, and anyone else (where its ACL is not known, its group and the others
// nothing, as they get then). Of a link or a special file: the user's alone.
struct Reach {
    mode_t owner = 6, leastOfGroup = 0, mostOfGroup = 0, leastOfOthers = 0, mostOfOthers = 0;
};
Reach ReachOf(const Lent& lent) {
    if (lent.kind != Replaced::Kind::File) return {};
    std::vector<std::string> unsaid;
    const Copied c = CopiedOf(lent, unsaid);
    const mode_t group = lent.mode >> 3 & 7, other = lent.mode & 7;
    Reach r{mode_t(lent.mode >> 6 & 7), group, group, other, other};
    if (!c.aclKnown) r.leastOfGroup = r.mostOfGroup = r.leastOfOthers = r.mostOfOthers = 0;
    if (!c.aclKnown || !c.entries) return r;
    const AclRights a = RightsOf(*c.entries);
    return {a.owner, a.leastOfGroup, a.mostOfGroup, a.leastOfOthers, a.mostOfOthers};
}

bool Within(mode_t rights, mode_t of) { return (rights & ~of) == 0; }

// Whether a file given what `now` lends gives no one more than the file that has the rights `has`.
bool GivesNoMore(const Lent& now, const Lent& has) {
    const Reach n = ReachOf(now), h = ReachOf(has);
    return (now.kind != Replaced::Kind::File || (now.owner == has.owner && now.group == has.group)) &&
           Within(now.mode & 01000, has.mode) &&
           Within(n.owner, h.owner) && Within(n.mostOfGroup, h.leastOfGroup) && Within(n.mostOfOthers, h.leastOfOthers);
}

// Whether two copied ACLs (or none) have the same entries, for the same users and groups.
bool SameEntries(const Copied& a, const Copied& b) {
    if (!a.acl || !b.acl) return !a.acl && !b.acl;
    if (!a.entries || !b.entries || a.entries->size() != b.entries->size()) return false;
    for (size_t i = 0; i < a.entries->size(); ++i) {
        const AclEntry &x = (*a.entries)[i], &y = (*b.entries)[i];
        if (x.tag != y.tag || a.acl->compare(x.at + 2, 4, *b.acl, y.at + 2, 4) != 0) return false;
    }
    return true;
}

// What gives no one more than both the file that has the rights `has` and what `now` lends: with
// the same group and ACL entries, each entry's and class's rights that both give; else, without
// an ACL, the least that each gave a member of each class, where the group changed the least of
// its group's and the others' (the members of each group are among the others of the other).
// The attributes but the ACL are those that `now` lends.
Lent Narrowed(const Lent& has, const Lent& now) {
    Lent n;
    n.kind = Replaced::Kind::File;
    n.replaced = now.replaced;
    const bool file = now.kind == Replaced::Kind::File;
    n.group = file ? now.group : has.group;
    // A file given to another owner after the look at it: the new one keeps its owner, whom the
    // rights below are of.
    n.owner = n.ownedBy = has.owner;
    if (file) {
        n.unread = now.unread;
        n.unlisted = now.unlisted;
        for (const auto& attribute : now.attributes)
            if (attribute.first != kAcl) n.attributes.push_back(attribute);
    }
    const mode_t sticky = has.mode & now.mode & 01000;
    std::vector<std::string> unsaid;
    const Copied h = CopiedOf(has, unsaid), w = CopiedOf(now, unsaid);
    if (file && now.group == has.group && h.aclKnown && w.aclKnown && SameEntries(h, w)) {
        n.mode = sticky | (has.mode & now.mode & 0777);
        if (!h.acl) return n;
        std::string acl = *h.acl;
        for (size_t i = 0; i < h.entries->size(); ++i)
            SetRights(acl, (*h.entries)[i], (*h.entries)[i].rights & (*w.entries)[i].rights);
        n.attributes.emplace_back(kAcl, std::move(acl));
        return n;
    }
    const Reach a = ReachOf(has), b = ReachOf(now);
    mode_t group = a.leastOfGroup & b.leastOfGroup, other = a.leastOfOthers & b.leastOfOthers;
    if (n.group != has.group) {
        group = a.leastOfGroup & a.leastOfOthers & b.leastOfGroup;
        other = a.leastOfGroup & a.leastOfOthers & b.leastOfOthers;
    }
    n.mode = sticky | (a.owner & b.owner) << 6 | group << 3 | other;
    return n;
}

}  // namespace

Error MendTo(int fd, Lent now, int staging, const std::string& target, Given& given) {
    Result<Lent> has = RightsOfOwn(fd, target);
    if (!has.HasValue()) return has.Failure();
    if (AllRead(has.Value()) && AllRead(given.has) && has.Value() != given.has) {
        // Changed by the user since the commit gave them, as it was put in place or right after.
        given.said.push_back("the rights of the new " + Quoted(target) +
                             " were changed while the commit put it in place, and are left as they were set (mode " +
                             Octal(has.Value().mode) + ")");
        return {};
    }
    Result<Lent> from =
        now.kind != Replaced::Kind::None ? Result<Lent>(std::move(now)) : WhatANewFileGets(staging, target);
    if (!from.HasValue()) return from.Failure();
    if (GivesNoMore(from.Value(), given.has)) return GiveAgainTo(fd, std::move(from).Value(), staging, target, given);
    // The change may have come after the rename into place, when it no longer concerned the new file:
    // it may narrow the rights, never widen them.
    if (Error e = GiveAgainTo(fd, Narrowed(given.has, from.Value()), staging, target, given)) return e;
    struct stat st {};
    if (Os().Stat(fd, st) != 0)
        return Error::Because("cannot write", target, "the rights of its new file cannot be read", errno);
    given.said.push_back("the rights for " + Quoted(target) +
                         " changed while the commit put it in place: the new file has only what both the earlier "
                         "and the later ones give (mode " +
                         Octal(st.st_mode) + ")");
    return {};
}

}  // namespace kelvane::files::detail
