// The entries of an ACL, as its extended attribute holds them, and what they give each class of a
// file's mode: read of the file that a new one replaces, and given to the new one.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lent.h"

namespace kelvane::files::detail {

inline constexpr const char* kAcl = "system.posix_acl_access";
inline constexpr const char* kDefaultAcl = "system.posix_acl_default";

// The errors by which a file system says it keeps no extended attributes at all.
inline bool NoAttributes(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }
// Whether the look at the ACL of the open file `fd`, or of the file `name` below the folder `fd`,
// that failed with `err` shows a file system that keeps no ACLs: it says so, or says that the file
// has none and refuses to list its attributes as one that keeps none (a FUSE daemon that takes
// none has the kernel say that a file has no ACL, as one that keeps them says of a file without).
bool KeepsNoAcls(int err, int fd, const char* name = nullptr);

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
inline constexpr uint32_t kNoId = ~0u;
inline constexpr unsigned kOwnerEntry = 0x01, kUserEntry = 0x02, kGroupEntry = 0x04, kNamedGroupEntry = 0x08,
                          kMaskEntry = 0x10, kOtherEntry = 0x20;
struct AclEntry {
    unsigned tag;
    mode_t rights;        // rwx as the three low bits
    size_t at;            // of its permissions in the bytes
    uint32_t id = kNoId;  // of a named user or group
};
std::optional<std::vector<AclEntry>> EntriesOf(const std::string& acl);
void SetRights(std::string& acl, const AclEntry& e, mode_t rights);
// The bytes of an ACL of the entries `entries`, in the order that the system takes them: by their
// tags, and a named user's or group's by their ids.
std::string BytesOf(std::vector<AclEntry> entries);

// Whether the ACL of a file (none: it has none; else the bytes of system.posix_acl_access) gives
// nobody other rights than the file's mode does: it names no user or group, and its group entry
// has all that its mask, the mode's group bits, lets through. setfacl leaves such an ACL where it
// takes the last named entry out again.
bool SaysNoMoreThanTheMode(const std::optional<std::string>& acl);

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
AclRights RightsOf(const std::vector<AclEntry>& entries);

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
    // Of a file without an ACL: the ACL that its mode is, which names its owner and group (where
    // the new file is not of them) on a file system that keeps ACLs; where none can be given, the
    // mode stands for it, as for any file without one.
    bool ofTheMode = false;
};
// The ACL of what the replaced file lends, as far as it could be read; what could not be read of
// its attributes is said in `notKept`.
Copied CopiedOf(const Lent& lent, std::vector<std::string>& notKept);

// The ACL that a file of the mode `mode` without one has: its owner, group and other entries.
Copied TheModesAcl(mode_t mode);

// Where the new file is not of the owner or not of the group of the file that it replaces (another
// user's run gives it their own; a user outside that group cannot give it), those whom that owner
// or group let in would be others of the new file, or of its group: the copied ACL names them
// instead, `owner` (where given) by a named user entry of the owner entry's rights and `group`
// (where given) by a named group entry of the group entry's, so that everyone whom the old file let
// in still gets in. The new file's own group then gets no more than each of those whom it may hold
// had: the others, the old group and each named group. Every entry of the group class keeps what
// the mask let through of it, and the mask lets through all of them, so that nobody else gets more.
void NameTheReplacedOwnerAndGroup(Copied& c, std::optional<uid_t> owner, std::optional<gid_t> group);

// The entries as getfacl(1) writes them on one line, ids as numbers: "user::rw-,user:1005:r--,...".
std::string AclText(const std::vector<AclEntry>& entries);
// The ACL of the file `name` in the folder `dir`, read without opening it, as AclText writes it,
// where it says more than the file's mode: empty where it has none, says no more, or cannot be read.
std::string AclTextOf(int dir, const std::string& name);

// Of the ACL given: why it was refused (0: it was not), and whether one that the new file got of
// its folder's default ACL stays.
struct AclGiven {
    int refused = 0;
    bool inheritedStays = false;
};
// Gives the new file the copied ACL, where there is one: the classes become the bits that the
// mode shows with it, or where it is refused, the least that it gave a member of each (where it
// is the mode's own, they stay as they are). Where no ACL is given, one that the new file got of
// its folder's default ACL goes: a file that replaces one without an ACL has none either. Where
// it stays, its mask (the group's bits) grants nothing.
AclGiven GiveAcl(const Copied& c, int fd, Classes& classes, std::vector<std::string>& notKept);

}  // namespace kelvane::files::detail
