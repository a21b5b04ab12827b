#include "Permissions.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "FolderOps.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

namespace {

constexpr const char* kAcl = "system.posix_acl_access";

// The attributes that go with a file's content and rights; trusted.* is the system's own.
bool Kept(std::string_view name) {
    return name == kAcl || name.starts_with("user.") || name.starts_with("security.");
}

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

// The ACL's group entry, its effective rights (masked) and where it is, from the bytes of
// system.posix_acl_access: a 4-byte version 2, then 8-byte entries of a 16-bit tag, 16-bit
// permissions and a 32-bit id, little-endian.
struct AclGroup {
    mode_t rights = 0;       // rwx as the three low bits
    size_t permAt = 0;       // of the group entry's permissions in the bytes
};
std::optional<AclGroup> GroupOfAcl(const std::string& acl) {
    auto u16 = [&](size_t at) { return unsigned(uint8_t(acl[at])) | unsigned(uint8_t(acl[at + 1])) << 8; };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || u16(0) != 2 || u16(2) != 0) return std::nullopt;
    constexpr unsigned kGroupObj = 0x04, kMask = 0x10;
    std::optional<AclGroup> group;
    std::optional<mode_t> mask;
    for (size_t at = 4; at < acl.size(); at += 8) {
        unsigned tag = u16(at);
        mode_t perm = u16(at + 2) & 7;
        if (tag == kGroupObj) group = AclGroup{perm, at + 2};
        if (tag == kMask) mask = perm;
    }
    if (group && mask) group->rights &= *mask;
    return group;
}

std::string Said(int err) { return std::strerror(err); }

}  // namespace

Result<std::string> GivePermissionsOf(int dir, const std::string& name, const struct stat& old, int fd,
                                      const std::string& target) {
    std::vector<std::string> notKept;
    // The set-id bits would give the new content the owner's or the group's rights; a group that
    // the file cannot be given must not let the file's own group in.
    mode_t mode = old.st_mode & 01777;
    struct stat mine {};
    bool groupKept = Os().Stat(fd, mine) == 0 && (mine.st_gid == old.st_gid || Os().ChangeGroup(fd, old.st_gid) == 0);
    if (!groupKept) mode &= ~mode_t{070};

    std::vector<Attribute> attributes;
    Fd from(Os().OpenAt(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
    int listed = from ? 0 : errno;
    if (from) {
        auto [names, err] = Sized([&](char* b, size_t n) { return Os().ListAttributes(from.Get(), b, n); });
        listed = err;
        for (size_t at = 0; !err && at < names.size();) {
            std::string attribute = names.c_str() + at;
            at += attribute.size() + 1;
            if (!Kept(attribute)) continue;
            auto [value, got] = Sized([&](char* b, size_t n) { return Os().GetAttribute(from.Get(), attribute.c_str(), b, n); });
            if (got == ENODATA) continue;  // removed in between
            if (got) notKept.push_back("its attribute " + attribute + " (" + Said(got) + ")");
            // An ACL that cannot be read may widen the group's bits (its mask): they go.
            if (got && attribute == kAcl) mode &= ~mode_t{070};
            if (!got) attributes.push_back({attribute, std::move(value)});
        }
    }
    if (listed && !NoAttributes(listed)) {
        notKept.push_back("its extended attributes (" + Said(listed) + ")");
        mode &= ~mode_t{070};  // it may have had an ACL
    }

    // The ACL goes last: setting it gives the group's bits of the mode its mask.
    std::stable_partition(attributes.begin(), attributes.end(), [](const Attribute& a) { return a.name != kAcl; });
    if (Error e = SetOwnMode(fd, mode, "the file " + target)) return e;
    for (Attribute& a : attributes) {
        std::optional<AclGroup> group;
        if (a.name == kAcl) {
            group = GroupOfAcl(a.value);
            // Given to another group, the file's group entry grants nothing.
            if (group && !groupKept) a.value[group->permAt] = 0, a.value[group->permAt + 1] = 0;
        }
        if (Os().SetAttribute(fd, a.name.c_str(), a.value.data(), a.value.size()) == 0) continue;
        int err = errno;
        if (a.name == kAcl) {
            mode_t rights = group && groupKept ? group->rights : 0;
            if (Error e = SetOwnMode(fd, (mode & ~mode_t{070}) | rights << 3, "the file " + target)) return e;
            notKept.push_back("its ACL (" + Said(err) + "; the group has the rights of the ACL's group entry)");
        } else if (!(a.name.starts_with("security.") && (err == EPERM || err == EACCES))) {
            notKept.push_back("its attribute " + a.name + " (" + Said(err) + ")");
        }
    }
    if (notKept.empty()) return std::string();
    std::string line = "the new " + target + " does not have all that the file it replaces had: ";
    for (size_t i = 0; i < notKept.size(); ++i) line += (i ? ", " : "") + notKept[i];
    return line;
}

}  // namespace kelvane::files::detail
