// ACLs in the form of their extended attributes (system.posix_acl_access and
// system.posix_acl_default), as the tests give them to files of the model and of the system.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fetest {

// The tags of an ACL's entries.
enum AclTag : uint32_t { kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kNamedGroup = 0x08, kMask = 0x10, kOther = 0x20 };

// An ACL's bytes: a version 2, then entries of a tag, its rights and an id (none: ~0u),
// little-endian.
inline std::string AclOf(const std::vector<std::array<uint32_t, 3>>& entries) {
    std::string bytes;
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes += char(v >> (8 * i));
    };
    put(2, 4);
    for (auto [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}

}  // namespace fetest
