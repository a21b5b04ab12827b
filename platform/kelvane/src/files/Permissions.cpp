#include "Permissions.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "FolderOps.h"

namespace kelvane::files::detail {

namespace {

constexpr const char* kAcl = "system.posix_acl_access";

// The attributes that go with a file's content and rights; trusted.* is the system's own.
bool Kept(std::string_view name) { return name == kAcl || name.starts_with("user.") || name.starts_with("security."); }

// The errors by which a file system says it keeps no extended attributes at all.
bool NoAttributes(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

// A call that fills a buffer of a size it is asked for first: the bytes, or the errno.
template <typename Call>
std::pair<std::string, int> Sized(Call call) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = call(nullptr, 0);
        if (size < 0) return {{}, errno};
        std::string bytes(static_cast<size_t>(size), '\0');
        ssize_t n = size == 0 ? 0 : call(bytes.data(), bytes.size());
        if (n >= 0) return {bytes.substr(0, static_cast<size_t>(n)), 0};
        if (errno != ERANGE) return {{}, errno};  // else it grew in between
    }
    return {{}, ERANGE};
}

struct Attribute {
    std::string name, value;
};

// An ACL's entries, from the bytes of system.posix_acl_access: a 4-byte version 2, then 8-byte
// entries of a 16-bit tag, 16-bit permissions and a 32-bit id, little-endian.
constexpr unsigned kOwnerEntry = 0x01, kUserEntry = 0x02, kGroupEntry = 0x04, kNamedGroupEntry = 0x08,
                   kMaskEntry = 0x10, kOtherEntry = 0x20;
struct AclEntry {
    unsigned tag;
    mode_t rights;  // rwx as the three low bits
    size_t at;      // of its permissions in the bytes
};
std::optional<std::vector<AclEntry>> EntriesOf(const std::string& acl) {
    auto u16 = [&](size_t at) { return unsigned(uint8_t(acl[at])) | unsigned(uint8_t(acl[at + 1])) << 8; };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || u16(0) != 2 || u16(2) != 0) return std::nullopt;
    std::vector<AclEntry> entries;
    for (size_t at = 4; at < acl.size(); at += 8) entries.push_back({u16(at), mode_t(u16(at + 2) & 7), at + 2});
    return entries;
}
void SetRights(std::string& acl, const AclEntry& e, mode_t rights) {
    acl[e.at] = char(rights & 7);
    acl[e.at + 1] = 0;
}

// What an ACL gives, by the classes of the mode.
struct AclRights {
    // The bits of the mode while the file has the ACL: its owner entry, its mask (or its group
    // entry) and its other entry.
    mode_t owner = 0, groupClass = 0, other = 0;
    // The group entry's effective rights (masked).
    mode_t group = 0;
    // The least that the ACL gives any user who without it would be of the group, or among the
    // others: the group entry's and the named users' rights for the group, the other entry's,
    // the named users' and the named groups' for the others, all masked but the other entry. A
    // named user may be of the file's group or not; a member of a named group who is of the
    // file's group keeps the group entry's rights, so named groups narrow only the others.
    mode_t leastOfGroup = 0, leastOfOthers = 0;
};
AclRights RightsOf(const std::vector<AclEntry>& entries) {
    std::optional<mode_t> mask, group, other;
    mode_t named = 7, namedUsers = 7;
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
        if (e.tag == kUserEntry || e.tag == kNamedGroupEntry) named &= e.rights & masked;
    }
    r.groupClass = mask ? *mask : group.value_or(0);
    r.other = other.value_or(0);
    r.group = group.value_or(0) & masked;
    r.leastOfGroup = r.group & namedUsers;
    r.leastOfOthers = r.other & named;
    return r;
}

std::string Said(int err) { return std::strerror(err); }

std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

}  // namespace

Result<Replaced> LookAtReplaced(int dir, const std::string& name, const std::string& target) {
    Replaced r;
    auto cannotLook = [&](int err) {
        return Error::Because("cannot write", target, "the file it replaces cannot be looked at", err);
    };
    if (Os().StatAt(dir, name.c_str(), r.st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return r;
        return cannotLook(errno);
    }
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (S_ISLNK(r.st.st_mode)) {
        // The file that the link leads to is the user's to share or not: the new file lends its
        // rights, and where there is none, shares nothing.
        r.link = true;
        const std::optional<std::string> text = LinkTextAt(dir, name.c_str());
        r.leadsTo = text ? Quoted(*text) : "a place that cannot be read (" + Said(errno) + ")";
        r.kind = Replaced::Kind::Private;
        if (Os().StatAt(dir, name.c_str(), r.st, 0) != 0) {
            r.whyPrivate = "what it leads to cannot be looked at (" + Said(errno) + ")";
            return r;
        }
        if (!S_ISREG(r.st.st_mode)) {
            r.whyPrivate = "what it leads to is not a regular file";
            return r;
        }
    } else if (S_ISREG(r.st.st_mode)) {
        flags |= O_NOFOLLOW;
    } else {
        return Replaced{};
    }
    r.file.Reset(Os().OpenAt(dir, name.c_str(), flags, 0));
    if (!r.file) {
        r.openError = errno;
    } else if (Os().Stat(r.file.Get(), r.st) != 0) {
        return cannotLook(errno);
    } else if (!S_ISREG(r.st.st_mode)) {
        // Replaced by something else since the look: it lends nothing.
        r.kind = Replaced::Kind::Private;
        r.whyPrivate = "what it leads to is not a regular file";
        r.file.Reset();
        return r;
    }
    r.kind = Replaced::Kind::File;
    return r;
}

Result<std::string> GivePermissionsOf(const Replaced& old, int fd, const std::string& target) {
    if (old.kind != Replaced::Kind::File) {
        // No ACL of the folder's either; the mode's empty group bits would mask it anyway.
        (void)Os().RemoveAttribute(fd, kAcl);
        if (Error e = SetOwnMode(fd, 0600, "the file", target)) return e;
        return std::string();
    }
    std::vector<std::string> notKept;
    // The set-id bits would give the new content the owner's or the group's rights.
    mode_t mode = old.st.st_mode & 01777;
    mode_t owner = mode >> 6 & 7, group = mode >> 3 & 7, other = mode & 7;
    struct stat mine {};
    if (Os().Stat(fd, mine) != 0)
        return Error::Because("cannot write", target, "its new file cannot be looked at", errno);
    const bool groupKept = mine.st_gid == old.st.st_gid || Os().ChangeGroup(fd, old.st.st_gid) == 0;

    std::vector<Attribute> attributes;
    std::optional<std::string> acl;
    bool aclKnown = true;
    int listed = old.file ? 0 : old.openError;
    if (old.file) {
        auto [names, err] = Sized([&](char* b, size_t n) { return Os().ListAttributes(old.file.Get(), b, n); });
        listed = err;
        for (size_t at = 0; !err && at < names.size();) {
            std::string attribute = names.c_str() + at;
            at += attribute.size() + 1;
            if (!Kept(attribute)) continue;
            auto [value, got] =
                Sized([&](char* b, size_t n) { return Os().GetAttribute(old.file.Get(), attribute.c_str(), b, n); });
            if (got == ENODATA) continue;  // removed in between
            if (got) notKept.push_back("its attribute " + attribute + " (" + Said(got) + ")");
            if (got && attribute == kAcl) aclKnown = false;
            if (!got && attribute == kAcl) acl = std::move(value);
            else if (!got) attributes.push_back({attribute, std::move(value)});
        }
    }
    if (listed && !NoAttributes(listed)) {
        notKept.push_back("its extended attributes (" + Said(listed) + ")");
        aclKnown = false;  // it may have had an ACL
    }
    std::optional<std::vector<AclEntry>> entries = acl ? EntriesOf(*acl) : std::nullopt;
    if (acl && !entries) {
        notKept.push_back("its ACL (of a form not known)");
        aclKnown = false;
    }
    // An ACL that is not known may have kept anyone among the group or the others out.
    if (!aclKnown) group = other = 0;
    if (!groupKept) {
        // The old group's members are among the others now: they get no more than they had.
        if (entries) {
            const mode_t oldGroup = RightsOf(*entries).group;
            for (const AclEntry& e : *entries) {
                if (e.tag == kGroupEntry) SetRights(*acl, e, 0);
                if (e.tag == kOtherEntry) SetRights(*acl, e, e.rights & oldGroup);
            }
            entries = EntriesOf(*acl);
        }
        other &= group;
        group = 0;
    }

    // The group first, the ACL next and the mode last: the file, made 0600, lets nobody else in
    // until it has all its rights, and never gives the group the ACL's mask as its rights.
    for (Attribute& a : attributes) {
        if (Os().SetAttribute(fd, a.name.c_str(), a.value.data(), a.value.size()) == 0) continue;
        int err = errno;
        if (!(a.name.starts_with("security.") && (err == EPERM || err == EACCES)))
            notKept.push_back("its attribute " + a.name + " (" + Said(err) + ")");
    }
    bool aclSet = false;
    int aclRefused = 0;
    if (entries) {
        AclRights r = RightsOf(*entries);
        aclSet = Os().SetAttribute(fd, kAcl, acl->data(), acl->size()) == 0;
        if (!aclSet) aclRefused = errno;
        owner = r.owner;
        group = aclSet ? r.groupClass : r.leastOfGroup;
        other = aclSet ? r.other : r.leastOfOthers;
    }
    // One that the new file got of its folder's default ACL goes: a file that replaces one without
    // an ACL has none either. Where it stays, its mask (the group's bits) grants nothing.
    bool inheritedStays = false;
    if (!aclSet && Os().RemoveAttribute(fd, kAcl) != 0 && errno != ENODATA && !NoAttributes(errno)) {
        notKept.push_back("no ACL (the one its folder gave it cannot be taken away: " + Said(errno) + ")");
        inheritedStays = true;
        group = 0;
    }
    mode = (mode & ~mode_t{0777}) | owner << 6 | group << 3 | other;
    if (aclRefused)
        notKept.push_back("its ACL (" + Said(aclRefused) + "; it has mode " + Octal(mode) +
                          " instead, which gives no one more than the ACL did)");
    if (Error e = SetOwnMode(fd, mode, "the file", target)) return e;
    if (notKept.empty()) return std::string();
    std::string line = "the new " + Quoted(target) + " does not have all that the file it replaces had: ";
    for (size_t i = 0; i < notKept.size(); ++i) line += (i ? ", " : "") + notKept[i];
    // What it has in place of an ACL that could not be known or taken away.
    if (!aclKnown || inheritedStays) line += "; it has mode " + Octal(mode);
    return line;
}

std::string LinkReplaced(const Replaced& old, const std::string& target) {
    if (!old.link) return std::string();
    std::string line = "the symbolic link " + Quoted(target) + " to " + old.leadsTo + " is replaced by a file";
    if (old.kind == Replaced::Kind::File) return line + " with the rights of the file it leads to";
    return line + " of mode 0600, since " + old.whyPrivate;
}

}  // namespace kelvane::files::detail
