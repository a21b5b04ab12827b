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
#include "Names.h"

namespace kelvane::files::detail {

namespace {

constexpr const char* kAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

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
    // The most that it gives any such user: a named user or a member of a named group may be of
    // either.
    mode_t mostOfGroup = 0, mostOfOthers = 0;
};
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

std::string Said(int err) { return std::strerror(err); }

// The kind of a file that is neither a regular file, a folder nor a link, for the log.
std::string SpecialKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return std::string();
}

std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// The rights of the mode's classes, rwx each.
struct Classes {
    mode_t owner = 0, group = 0, other = 0;
};

// The ACL that the file that is replaced has for the new one (none: it had none) and its entries
// where their form is known; `aclKnown` is false where it may have had an ACL that could not be
// read.
struct Copied {
    std::optional<std::string> acl;
    std::optional<std::vector<AclEntry>> entries;
    bool aclKnown = true;
};

// A file that replaces what lends no rights: the user's alone.
Result<std::string> GiveTheUserAlone(int fd, const std::string& target) {
    // No ACL of the folder's either; the mode's empty group bits would mask it anyway.
    (void)Os().RemoveAttribute(fd, kAcl);
    if (Error e = SetOwnMode(fd, 0600, "the file", target)) return e;
    return std::string();
}

// Gives the new file the group `group` where the user may: whether it has it.
Result<bool> GiveGroup(gid_t group, int fd, const std::string& target) {
    struct stat mine {};
    if (Os().Stat(fd, mine) != 0)
        return Error::Because("cannot write", target, "its new file cannot be looked at", errno);
    return mine.st_gid == group || Os().ChangeGroup(fd, group) == 0;
}

// The ACL of what the replaced file lends, as far as it could be read; what could not be read of
// its attributes is said in `notKept`.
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

// Where the group could not be given, the old group's members are among the others now: they
// get no more than the group had, of the mode and of the ACL, and the group gets nothing.
void LeaveTheGroupOut(Copied& c, Classes& classes) {
    if (c.entries) {
        const mode_t oldGroup = RightsOf(*c.entries).group;
        for (const AclEntry& e : *c.entries) {
            if (e.tag == kGroupEntry) SetRights(*c.acl, e, 0);
            if (e.tag == kOtherEntry) SetRights(*c.acl, e, e.rights & oldGroup);
        }
        c.entries = EntriesOf(*c.acl);
    }
    classes.other &= classes.group;
    classes.group = 0;
}

// Sets the attributes but the ACL on the new file; one refused is said in `notKept`, but for a
// security attribute that only the system may set.
void GiveAttributes(const Lent& lent, int fd, std::vector<std::string>& notKept) {
    for (const auto& [name, value] : lent.attributes) {
        if (name == kAcl || Os().SetAttribute(fd, name.c_str(), value.data(), value.size()) == 0) continue;
        int err = errno;
        if (!(name.starts_with("security.") && (err == EPERM || err == EACCES)))
            notKept.push_back("its attribute " + name + " (" + Said(err) + ")");
    }
}

// Of the ACL given: why it was refused (0: it was not), and whether one that the new file got of
// its folder's default ACL stays.
struct AclGiven {
    int refused = 0;
    bool inheritedStays = false;
};

// Takes off the new file the attributes (but the ACL, which GiveAcl gives) that it was given of
// `before`, the file it replaces as it was when it was made, and that `lent`, the same file now,
// no longer has. One that cannot be taken off is said in `notKept`, but for a security attribute
// that only the system may change.
void TakeOffAttributesNoLongerLent(const Lent& before, const Lent& lent, int fd, std::vector<std::string>& notKept) {
    for (const auto& [attribute, value] : before.attributes) {
        bool still = attribute == kAcl;
        for (const auto& [name, v] : lent.attributes) still = still || name == attribute;
        if (still || Os().RemoveAttribute(fd, attribute.c_str()) == 0 || errno == ENODATA) continue;
        int err = errno;
        if (!(attribute.starts_with("security.") && (err == EPERM || err == EACCES)))
            notKept.push_back("no attribute " + attribute + " (" + Said(err) + ")");
    }
}

// Gives the new file the copied ACL, where there is one: the classes become the bits that the
// mode shows with it, or where it is refused, the least that it gave a member of each. Where no
// ACL is given, one that the new file got of its folder's default ACL goes: a file that replaces
// one without an ACL has none either. Where it stays, its mask (the group's bits) grants nothing.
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

// The one line for the log of what the new file could not keep (empty: it kept everything), with
// the mode it has where that stands in for an ACL.
std::string NotKeptLine(const std::string& target, const std::vector<std::string>& notKept,
                        std::optional<mode_t> mode) {
    if (notKept.empty()) return std::string();
    std::string line = "the new " + Quoted(target) + " does not have all that the file it replaces had: ";
    for (size_t i = 0; i < notKept.size(); ++i) line += (i ? ", " : "") + notKept[i];
    if (mode) line += "; it has mode " + Octal(*mode);
    return line;
}

// The lines for the log of a file given what `lent` lends, which could not keep `notKept`.
std::vector<std::string> SaidOf(const Lent& lent, const std::string& notKept) {
    std::vector<std::string> said;
    for (const std::string* line : {&lent.replaced, &notKept})
        if (!line->empty()) said.push_back(*line);
    return said;
}

// What a new file in the folder `staging` gets, as one made there for that with 0666 has it (the
// umask's part, or the folder's default ACL, and the group the folder gives), removed again.
Result<Lent> WhatANewFileGets(int staging, const std::string& target) {
    Fd made;
    auto create = [&](const std::string& name) {
        made.Reset(Os().OpenAt(staging, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        return made.Get();
    };
    Result<std::string> name = WithNewName(kTempPrefix, create, "cannot write", target);
    if (!name.HasValue()) return name.Failure();
    Result<Lent> lent = [&]() -> Result<Lent> {
        Result<Replaced> looked = LookAtReplaced(staging, name.Value(), target);
        if (!looked.HasValue()) return looked.Failure();
        return ReadLent(looked.Value(), target);
    }();
    // Closed first: a FUSE or NFS mount keeps a removed file that is open under a hidden name.
    made.Reset();
    Os().UnlinkAt(staging, name.Value().c_str(), 0);
    return lent;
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
            const std::string special = SpecialKind(r.st.st_mode);
            r.whyPrivate = "what it leads to is " + (special.empty() ? "not a regular file" : "a " + special);
            return r;
        }
    } else if (S_ISREG(r.st.st_mode)) {
        flags |= O_NOFOLLOW;
    } else if (S_ISDIR(r.st.st_mode)) {
        return Replaced{};  // which no commit replaces
    } else {
        // A FIFO, a device or a socket is never opened (a device that is opened acts), and no one
        // reads what stands under the name: it lends nothing.
        r.kind = Replaced::Kind::Private;
        r.special = SpecialKind(r.st.st_mode);
        return r;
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
        if (!r.link) r.special = SpecialKind(r.st.st_mode);
        r.file.Reset();
        return r;
    }
    r.kind = Replaced::Kind::File;
    return r;
}

namespace {
// The attributes of the file open as `fd` that go with its content and rights, into `lent`.
void ReadAttributes(int fd, Lent& lent) {
    auto [names, err] = Sized([&](char* b, size_t n) { return Os().ListAttributes(fd, b, n); });
    lent.unlisted = err;
    for (size_t at = 0; !err && at < names.size();) {
        std::string attribute = names.c_str() + at;
        at += attribute.size() + 1;
        if (!Kept(attribute)) continue;
        auto [value, got] = Sized([&](char* b, size_t n) { return Os().GetAttribute(fd, attribute.c_str(), b, n); });
        if (got == ENODATA) continue;  // removed in between
        if (got) lent.unread.emplace_back(attribute, got);
        else lent.attributes.emplace_back(attribute, std::move(value));
    }
}

// The rights of the commit's own file open as `fd`, in the form of what a file lends; where its
// ACL cannot be read, it counts as giving its group and the others nothing.
Result<Lent> RightsOfOwn(int fd, const std::string& target) {
    struct stat st {};
    if (Os().Stat(fd, st) != 0)
        return Error::Because("cannot write", target, "the rights of its new file cannot be read", errno);
    Lent lent;
    lent.kind = Replaced::Kind::File;
    lent.mode = st.st_mode & 07777;
    lent.group = st.st_gid;
    ReadAttributes(fd, lent);
    return lent;
}

// Whether all of a file's attributes were read.
bool AllRead(const Lent& lent) { return lent.unread.empty() && (!lent.unlisted || NoAttributes(lent.unlisted)); }

// Records in `given` the rights that the output open as `fd` has as they were just given.
Error ReadBack(int fd, const std::string& target, Given& given) {
    Result<Lent> has = RightsOfOwn(fd, target);
    if (!has.HasValue()) return has.Failure();
    given.has = std::move(has).Value();
    return {};
}
}  // namespace

Lent ReadLent(const Replaced& old, const std::string& target) {
    Lent lent;
    lent.kind = old.kind;
    lent.replaced = ReplacedLine(old, target);
    if (old.kind != Replaced::Kind::File) return lent;
    lent.mode = old.st.st_mode & 07777;
    lent.group = old.st.st_gid;
    lent.unlisted = old.file ? 0 : old.openError;
    if (old.file) ReadAttributes(old.file.Get(), lent);
    return lent;
}

Result<std::string> GiveLent(const Lent& lent, int fd, const std::string& target, const Lent* before) {
    if (lent.kind != Replaced::Kind::File) {
        std::vector<std::string> notKept;
        if (before) TakeOffAttributesNoLongerLent(*before, lent, fd, notKept);
        Result<std::string> alone = GiveTheUserAlone(fd, target);
        if (!alone.HasValue()) return alone;
        return NotKeptLine(target, notKept, std::nullopt);
    }
    Result<bool> groupKept = GiveGroup(lent.group, fd, target);
    if (!groupKept.HasValue()) return groupKept.Failure();
    std::vector<std::string> notKept;
    Copied copied = CopiedOf(lent, notKept);
    Classes classes{lent.mode >> 6 & 7, lent.mode >> 3 & 7, lent.mode & 7};
    // An ACL that is not known may have kept anyone among the group or the others out.
    if (!copied.aclKnown) classes.group = classes.other = 0;
    if (!groupKept.Value()) LeaveTheGroupOut(copied, classes);
    // The group first, the ACL next and the mode last: the file, made 0600, lets nobody else in
    // until it has all its rights, and never gives the group the ACL's mask as its rights.
    GiveAttributes(lent, fd, notKept);
    if (before) TakeOffAttributesNoLongerLent(*before, lent, fd, notKept);
    const AclGiven acl = GiveAcl(copied, fd, classes, notKept);
    // The set-id bits would give the new content the owner's or the group's rights.
    const mode_t mode = (lent.mode & 01000) | classes.owner << 6 | classes.group << 3 | classes.other;
    if (acl.refused)
        notKept.push_back("its ACL (" + Said(acl.refused) + "; it has mode " + Octal(mode) +
                          " instead, which gives no one more than the ACL did)");
    if (Error e = SetOwnMode(fd, mode, "the file", target)) return e;
    // What it has in place of an ACL that could not be known or taken away.
    const bool modeSaid = !copied.aclKnown || acl.inheritedStays;
    return NotKeptLine(target, notKept, modeSaid ? std::optional<mode_t>(mode) : std::nullopt);
}

Result<std::string> GivePermissionsOf(const Replaced& old, int fd, const std::string& target) {
    return GiveLent(ReadLent(old, target), fd, target);
}

Error Give(const Replaced& old, int fd, const std::string& target, Given& given) {
    given = {ReadLent(old, target), {}, {}};
    if (given.from.kind != Replaced::Kind::None) {
        Result<std::string> notKept = GiveLent(given.from, fd, target);
        if (!notKept.HasValue()) return notKept.Failure();
        given.said = SaidOf(given.from, notKept.Value());
    }
    // By which a change of them after the output is put in place is told.
    return ReadBack(fd, target, given);
}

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
    return (now.kind != Replaced::Kind::File || now.group == has.group) && Within(now.mode & 01000, has.mode) &&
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

Error GiveAgainTo(int fd, Lent lent, int staging, const std::string& target, Given& given) {
    // Gone since the file was made: it is a new file of the folder's.
    Result<Lent> from = lent.kind != Replaced::Kind::None ? Result<Lent>(lent) : WhatANewFileGets(staging, target);
    if (!from.HasValue()) return from.Failure();
    // The user's alone again until it has its rights, as when it was made.
    if (Error e = SetOwnMode(fd, 0600, "the file", target)) return e;
    Result<std::string> notKept = GiveLent(from.Value(), fd, target, &given.from);
    if (!notKept.HasValue()) return notKept.Failure();
    given.from = std::move(lent);
    given.said = SaidOf(from.Value(), notKept.Value());
    return {};
}

Error GiveAgain(const Replaced& now, int staging, const std::string& temp, const std::string& target, Given& given,
                bool newFilesChanged) {
    Lent lent = ReadLent(now, target);
    const bool asNew = lent.kind == Replaced::Kind::None && given.from.kind == Replaced::Kind::None;
    if (lent == given.from && !(asNew && newFilesChanged)) return {};  // it has them
    Fd file(Os().OpenAt(staging, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
    if (!file) return Error::Because("cannot write", target, "its new file cannot be opened", errno);
    if (Error e = GiveAgainTo(file.Get(), std::move(lent), staging, target, given)) return e;
    return ReadBack(file.Get(), target, given);
}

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

namespace {
// Gives the staging folder the output folder's set-group-id bit and, where it has it, its group, so
// that a new file made there gets the group that one made in the folder gets: true when it changed.
Result<bool> TakeTheFoldersGroup(int folder, int staging, const std::string& path) {
    struct stat given {};
    struct stat taken {};
    if (Os().Stat(folder, given) != 0) return Error::Of("cannot look at", path, errno);
    if (Os().Stat(staging, taken) != 0) return Error::Of("cannot write in", path, errno);
    const bool setgid = given.st_mode & S_ISGID;
    if (setgid == bool(taken.st_mode & S_ISGID) && (!setgid || given.st_gid == taken.st_gid)) return false;
    // Else the outputs would keep a group that the folder no longer gives: the commit stops first.
    if (setgid && given.st_gid != taken.st_gid && Os().ChangeGroup(staging, given.st_gid) != 0)
        return Error::Because("cannot write in", path, "the group it gives new files cannot be given to its outputs",
                              errno);
    if (Error e = SetOwnMode(staging, 0700 | (given.st_mode & S_ISGID), "the folder", path)) return e;
    return true;
}
}  // namespace

Result<bool> TakeWhatTheFolderGivesNewFiles(int folder, int staging, const std::string& path) {
    Result<bool> group = TakeTheFoldersGroup(folder, staging, path);
    if (!group.HasValue()) return group.Failure();
    Result<bool> acl = TakeTheFoldersDefaultAcl(folder, staging, path);
    if (!acl.HasValue()) return acl.Failure();
    return group.Value() || acl.Value();
}

Result<bool> TakeTheFoldersDefaultAcl(int folder, int staging, const std::string& path) {
    auto defaultOf = [&](int fd) -> Result<std::optional<std::string>> {
        auto [acl, err] = Sized([&](char* b, size_t n) { return Os().GetAttribute(fd, kDefaultAcl, b, n); });
        if (!err) return std::optional<std::string>(std::move(acl));
        if (err == ENODATA || NoAttributes(err)) return std::optional<std::string>();
        return Error::Because("cannot write in", path, "its default ACL cannot be read", err);
    };
    Result<std::optional<std::string>> given = defaultOf(folder);
    if (!given.HasValue()) return given.Failure();
    Result<std::optional<std::string>> taken = defaultOf(staging);
    if (!taken.HasValue()) return taken.Failure();
    if (given.Value() == taken.Value()) return false;
    const int set = given.Value()
                        ? Os().SetAttribute(staging, kDefaultAcl, given.Value()->data(), given.Value()->size())
                        : Os().RemoveAttribute(staging, kDefaultAcl);
    if (set != 0 && errno != ENODATA)
        return Error::Because("cannot write in", path, "its default ACL cannot be given to its new files", errno);
    return true;
}

std::string ReplacedLine(const Replaced& old, const std::string& target) {
    if (!old.special.empty())
        return "the " + old.special + " " + Quoted(target) +
               " is replaced by a file of mode 0600, since it is not a regular file";
    if (!old.link) return std::string();
    std::string line = "the symbolic link " + Quoted(target) + " to " + old.leadsTo + " is replaced by a file";
    if (old.kind == Replaced::Kind::File) return line + " with the rights of the file it leads to";
    return line + " of mode 0600, since " + old.whyPrivate;
}

}  // namespace kelvane::files::detail
