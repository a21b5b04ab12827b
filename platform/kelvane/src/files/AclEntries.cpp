#include "AclEntries.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "FolderOps.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

std::optional<std::vector<AclEntry>> EntriesOf(const std::string& acl) {
    auto u16 = [&](size_t at) { return unsigned(uint8_t(acl[at])) | unsigned(uint8_t(acl[at + 1])) << 8; };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || u16(0) != 2 || u16(2) != 0) return std::nullopt;
    std::vector<AclEntry> entries;
    for (size_t at = 4; at < acl.size(); at += 8)
        entries.push_back({u16(at), mode_t(u16(at + 2) & 7), at + 2, uint32_t(u16(at + 4) | u16(at + 6) << 16)});
    return entries;
}
void SetRights(std::string& acl, const AclEntry& e, mode_t rights) {
    acl[e.at] = char(rights & 7);
    acl[e.at + 1] = 0;
}

std::string BytesOf(std::vector<AclEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const AclEntry& a, const AclEntry& b) { return std::tie(a.tag, a.id) < std::tie(b.tag, b.id); });
    std::string acl;
    auto put = [&](uint32_t value, int bytes) {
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
    if (!entries) return false;
    std::optional<mode_t> group, mask;
    for (const AclEntry& e : *entries) {
        if (e.tag == kUserEntry || e.tag == kNamedGroupEntry) return false;
        if (e.tag == kGroupEntry) group = e.rights;
        if (e.tag == kMaskEntry) mask = e.rights;
    }
    return !group || !mask || (*group & *mask) == *mask;
}

AclRights RightsOf(const std::vector<AclEntry>& entries) {
    std::optional<mode_t> mask, group, other;
    mode_t named = 7, namedUsers = 7, anyNamed = 0;
    for (const AclEntry& e : entries) {
        if (e.tag == kMaskEntry) mask = e.rights;
        if (e.tag == kGroupEntry) group = e.rights;
        if (e.tag == kOtherEntry) other = e.rights;
    }
    AclRights r;
    const mode_t masked = mask.value_or(7);
    for (const AclEntry& e : entries) {
        if (e.tag == kOwnerEntry) r.owner = e.rights;
        if (e.tag == kUserEntry) namedUsers &= e.rights & masked;
        if (e.tag == kUserEntry || e.tag == kNamedGroupEntry) {
            named &= e.rights & masked;
            anyNamed |= e.rights & masked;
        }
    }
    r.groupClass = mask ? *mask : group.value_or(0);
    r.other = other.value_or(0);
    r.group = group.value_or(0) & masked;
    r.leastOfGroup = r.group & namedUsers;
    r.leastOfOthers = r.other & named;
    r.mostOfGroup = r.group | anyNamed;
    r.mostOfOthers = r.other | anyNamed;
    return r;
}

Copied CopiedOf(const Lent& lent, std::vector<std::string>& notKept) {
    Copied c;
    for (const auto& [name, err] : lent.unread) {
        notKept.push_back("its attribute " + name + " (" + Said(err) + ")");
        if (name == kAcl) c.aclKnown = false;
    }
    for (const auto& [name, value] : lent.attributes)
        if (name == kAcl) c.acl = value;
    if (lent.unlisted && !NoAttributes(lent.unlisted)) {
        notKept.push_back("its extended attributes (" + Said(lent.unlisted) + ")");
        c.aclKnown = false;  // it may have had an ACL
    }
    c.entries = c.acl ? EntriesOf(*c.acl) : std::nullopt;
    if (c.acl && !c.entries) {
        notKept.push_back("its ACL (of a form not known)");
        c.aclKnown = false;
    }
    return c;
}

AclGiven GiveAcl(const Copied& c, int fd, Classes& classes, std::vector<std::string>& notKept) {
    AclGiven given;
    bool set = false;
    if (c.entries) {
        const AclRights r = RightsOf(*c.entries);
        set = Os().SetAttribute(fd, kAcl, c.acl->data(), c.acl->size()) == 0;
        if (!set) given.refused = errno;
        classes.owner = r.owner;
        classes.group = set ? r.groupClass : r.leastOfGroup;
        classes.other = set ? r.other : r.leastOfOthers;
    }
    if (!set && Os().RemoveAttribute(fd, kAcl) != 0 && errno != ENODATA && !NoAttributes(errno)) {
        notKept.push_back("no ACL (the one its folder gave it cannot be taken away: " + Said(errno) + ")");
        given.inheritedStays = true;
        classes.group = 0;
    }
    return given;
}

}  // namespace kelvane::files::detail
