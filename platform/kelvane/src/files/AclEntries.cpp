/*
 * Turns the bytes of an ACL attribute into entries and back, and works out what they give each
 * class of users. A replaced file's ACL comes from CopiedOf, or TheModesAcl builds one from a
 * mode; NameTheReplacedOwnerAndGroup can then rewrite it for a new owner or group, and GiveAcl
 * sets it on the new file and fits the mode's classes to the result. In a Copied the entries are
 * decoded from the bytes, so a change of one has to rebuild the other.
 */
#include "AclEntries.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <tuple>

#include "FolderOps.h"
#include "Named.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

std::optional<std::vector<AclEntry>> EntriesOf(const std::string& acl) {
    // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended where char is
    // signed.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(acl[at])) | unsigned(uint8_t(acl[at + 1])) << 8; };
    // The size is tested first, so that the header reads stay in bounds; three entries take 4 + 3
    // * 8 = 28 bytes.
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || u16(0) != 2 || u16(2) != 0) return std::nullopt;
    std::vector<AclEntry> entries;
    for (size_t at = 4; at < acl.size(); at += 8)
        entries.push_back({u16(at), mode_t(u16(at + 2) & 7), at + 2, uint32_t(u16(at + 4) | u16(at + 6) << 16)});
    return entries;
}
// Overwrites the two permission bytes in place. `e` must come from EntriesOf on these same bytes,
// as `e.at` is an offset into them; `e.rights` keeps its old value.
void SetRights(std::string& acl, const AclEntry& e, mode_t rights) {
    acl[e.at] = char(rights & 7);
    acl[e.at + 1] = 0;
}

std::string BytesOf(std::vector<AclEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const AclEntry& a, const AclEntry& b) { return std::tie(a.tag, a.id) < std::tie(b.tag, b.id); });
    std::string acl;
    auto put = [&](uint32_t value, int bytes) {
        // Low byte first: put(4, 2) appends 04 00.
        for (int i = 0; i < bytes; ++i) acl += char(value >> (8 * i));
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.rights & 7, 2);
        put(e.id, 4);
    }
    return acl;
}

bool SaysNoMoreThanTheMode(const std::optional<std::string>& acl) {
    if (!acl) return true;
    const std::optional<std::vector<AclEntry>> entries = EntriesOf(*acl);
    // An ACL that cannot be decoded counts as saying more, since nothing shows that it does not.
    if (!entries) return false;
    std::optional<mode_t> group, mask;
    for (const AclEntry& e : *entries) {
        if (e.tag == kUserEntry || e.tag == kNamedGroupEntry) return false;
        if (e.tag == kGroupEntry) group = e.rights;
        if (e.tag == kMaskEntry) mask = e.rights;
    }
    // Group rw- under mask r-- passes, 6 & 4 = 4; group r-- under mask rw- does not, 4 & 6 = 4
    // against 6, because the mode would show a write right that the group lacks.
    return !group || !mask || (*group & *mask) == *mask;
}

AclRights RightsOf(const std::vector<AclEntry>& entries) {
    std::optional<mode_t> mask, group, other;
    // The two minimums start at 7 and the maximum at 0, so that an ACL without named entries
    // leaves the group's and others' rights unchanged below.
    mode_t named = 7, namedUsers = 7, anyNamed = 0;
    for (const AclEntry& e : entries) {
        if (e.tag == kMaskEntry) mask = e.rights;
        if (e.tag == kGroupEntry) group = e.rights;
        if (e.tag == kOtherEntry) other = e.rights;
    }
    AclRights r;
    // The mask is found in a loop of its own, so the entries may come in any order; without one,
    // nothing is held back.
    const mode_t masked = mask.value_or(7);
    for (const AclEntry& e : entries) {
        if (e.tag == kOwnerEntry) r.owner = e.rights;
        if (e.tag == kUserEntry) namedUsers &= e.rights & masked;
        if (e.tag == kUserEntry || e.tag == kNamedGroupEntry) {
            named &= e.rights & masked;
            anyNamed |= e.rights & masked;
        }
    }
    // With group rw-, mask rw-, a named user r--, a named group --- and other r--, groupClass is
    // 6, leastOfGroup 6 & 4 = 4, leastOfOthers 4 & 4 & 0 = 0 and mostOfGroup 6 | 4 = 6.
    r.groupClass = mask ? *mask : group.value_or(0);
    r.other = other.value_or(0);
    r.group = group.value_or(0) & masked;
    r.leastOfGroup = r.group & namedUsers;
    r.leastOfOthers = r.other & named;
    r.mostOfGroup = r.group | anyNamed;
    r.mostOfOthers = r.other | anyNamed;
    return r;
}

namespace {
bool OfTheGroupClass(unsigned tag) { return tag == kUserEntry || tag == kGroupEntry || tag == kNamedGroupEntry; }
// The entry of the tag and the id, added without rights where there is none.
AclEntry& EntryFor(std::vector<AclEntry>& entries, unsigned tag, uint32_t id) {
    for (AclEntry& e : entries)
        if (e.tag == tag && e.id == id) return e;
    // Adding may move the vector's storage, so a reference got from here must not be used after
    // the next call that adds an entry.
    return entries.emplace_back(AclEntry{tag, 0, 0, id});
}
}  // namespace

Copied TheModesAcl(mode_t mode) {
    Copied c;
    c.acl = BytesOf({{kOwnerEntry, mode >> 6 & 7, 0}, {kGroupEntry, mode >> 3 & 7, 0}, {kOtherEntry, mode & 7, 0}});
    // Decoded again from the bytes, which gives each entry its real offset in place of the 0 it
    // was built with.
    c.entries = EntriesOf(*c.acl);
    c.ofTheMode = true;
    return c;
}

void NameTheReplacedOwnerAndGroup(Copied& c, std::optional<uid_t> owner, std::optional<gid_t> group) {
    if (!c.entries || (!owner && !group)) return;
    std::vector<AclEntry> entries = *c.entries;
    const AclRights r = RightsOf(entries);
    mode_t mask = 7;
    for (const AclEntry& e : entries)
        if (e.tag == kMaskEntry) mask = e.rights;
    std::erase_if(entries, [](const AclEntry& e) { return e.tag == kMaskEntry; });
    // The old mask is worked into each entry before a wider one is added: group rw- under mask r--
    // becomes r--, and would otherwise regain its write right.
    for (AclEntry& e : entries)
        if (OfTheGroupClass(e.tag)) e.rights &= mask;
    // The owner entry decided for the old owner, whatever an entry that named them gave.
    if (owner) EntryFor(entries, kUserEntry, *owner).rights = r.owner;
    if (group) {
        // A member of the old group got in by its group entry or by an entry that named the group
        // too, if there was one: the one entry gives what either did where one holds the other.
        AclEntry& named = EntryFor(entries, kNamedGroupEntry, *group);
        // Group rw- against a named r-- leaves 6 & ~4 = 2, so the entry becomes rw-; against a
        // named rwx nothing is left, and rwx stays.
        if ((r.group & ~named.rights) != 0) named.rights = r.group;
        // That entry, among the named groups, stands for the old group's members now.
        mode_t least = r.other;
        // With other r-x and named groups rw- and r--, the new group gets 5 & 6 & 4 = 4.
        for (const AclEntry& e : entries)
            if (e.tag == kNamedGroupEntry) least &= e.rights;
        EntryFor(entries, kGroupEntry, kNoId).rights = least;
    }
    mode_t all = 0;
    for (const AclEntry& e : entries)
        if (OfTheGroupClass(e.tag)) all |= e.rights;
    entries.push_back({kMaskEntry, all, 0, kNoId});
    c.acl = BytesOf(std::move(entries));
    c.entries = EntriesOf(*c.acl);
}

std::string AclText(const std::vector<AclEntry>& entries) {
    std::string text;
    for (const AclEntry& e : entries) {
        const char* tag = e.tag == kOwnerEntry || e.tag == kUserEntry         ? "user:"
                          : e.tag == kGroupEntry || e.tag == kNamedGroupEntry ? "group:"
                          : e.tag == kMaskEntry                               ? "mask:"
                                                                              : "other:";
        const bool named = e.tag == kUserEntry || e.tag == kNamedGroupEntry;
        text += (text.empty() ? "" : ",") + std::string(tag) + (named ? std::to_string(e.id) : "") + ":" +
                (e.rights & 4 ? "r" : "-") + (e.rights & 2 ? "w" : "-") + (e.rights & 1 ? "x" : "-");
    }
    return text;
}

bool KeepsNoAcls(int err, int fd, const char* name) {
    if (NoAttributes(err)) return true;
    if (err != ENODATA) return false;
    // Size 0 asks only for the length of the list; without a name, the open file itself is asked.
    const ssize_t listed = name ? Os().ListAttributesAt(fd, name, nullptr, 0) : Os().ListAttributes(fd, nullptr, 0);
    return listed < 0 && NoAttributes(errno);
}

std::string AclTextOf(int dir, const std::string& name) {
    auto [acl, err] = Sized([&](char* b, size_t n) { return Os().GetAttributeAt(dir, name.c_str(), kAcl, b, n); });
    const std::optional<std::vector<AclEntry>> entries = err ? std::nullopt : EntriesOf(acl);
    if (!entries || SaysNoMoreThanTheMode(acl)) return std::string();
    return AclText(*entries);
}

Copied CopiedOf(const Lent& lent, std::vector<std::string>& notKept) {
    Copied c;
    for (const auto& [name, err] : lent.unread) {
        notKept.push_back("its attribute " + name + " (" + Said(err) + ")");
        if (name == kAcl) c.aclKnown = false;
    }
    for (const auto& [name, value] : lent.attributes)
        if (name == kAcl) c.acl = value;
    // A file system without attributes can have held no ACL, so that error loses nothing and
    // aclKnown stays true.
    if (lent.unlisted && !NoAttributes(lent.unlisted)) {
        notKept.push_back("its extended attributes (" + Said(lent.unlisted) + ")");
        c.aclKnown = false;  // it may have had an ACL
    }
    // Bytes of an unknown form stay in `acl` without entries, and GiveAcl, which goes by the
    // entries, does not set them.
    c.entries = c.acl ? EntriesOf(*c.acl) : std::nullopt;
    if (c.acl && !c.entries) {
        notKept.push_back("its ACL (of a form not known)");
        c.aclKnown = false;
    }
    return c;
}

namespace {

// Whether the open file `fd` shows no ACL of its own. A removal refused before the file system is
// asked (the kernel's check that only the owner may change one, as on a FUSE mount that shows
// every file as the user it was mounted for) leaves nothing where there was nothing to take away.
bool HasNoAcl(int fd) {
    // With size 0 the call returns the length of the value, so any result from 0 up means that an
    // ACL is there.
    if (Os().GetAttribute(fd, kAcl, nullptr, 0) >= 0) return false;
    return errno == ENODATA || NoAttributes(errno);
}

}  // namespace

AclGiven GiveAcl(const Copied& c, int fd, Classes& classes, std::vector<std::string>& notKept) {
    AclGiven given;
    bool set = false;
    if (c.entries) {
        const AclRights r = RightsOf(*c.entries);
        set = Os().SetAttribute(fd, kAcl, c.acl->data(), c.acl->size()) == 0;
        if (!set) given.refused = errno;
        if (set || !c.ofTheMode) {
            classes.owner = r.owner;
            // With group and mask rw- and a named user r--, the class is 6 if the ACL was set,
            // else 6 & 4 = 4, so that this user does not gain writing through the group.
            classes.group = set ? r.groupClass : r.leastOfGroup;
            classes.other = set ? r.other : r.leastOfOthers;
        }
    }
    // An ACL just set has replaced the inherited one, so removal is tried only where none was set.
    // The errno is kept here because HasNoAcl makes a call that can change it.
    const int removal = set || Os().RemoveAttribute(fd, kAcl) == 0 ? 0 : errno;
    if (removal && removal != ENODATA && !NoAttributes(removal) && !HasNoAcl(fd)) {
        notKept.push_back("no ACL (the one its folder gave it cannot be taken away: " + Said(removal) + ")");
        given.inheritedStays = true;
        classes.group = 0;
    }
    return given;
}

}  // namespace kelvane::files::detail
