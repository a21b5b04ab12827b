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

// An ACL's bytes as getfacl(1) writes its entries on one line, ids as numbers
// ("user::rw-,user:61006:rw-,group::r--,mask::rw-,other::r--"), for a test's messages: "none" for
// no bytes, and bytes of no ACL's form as their count.
inline std::string AclAsText(const std::string& bytes) {
    if (bytes.empty()) return "none";
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0) return std::to_string(bytes.size()) + " bytes";
    auto at = [&](size_t i, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v |= uint32_t(uint8_t(bytes[i + size_t(k)])) << (8 * k);
        return v;
    };
    std::string text;
    for (size_t i = 4; i < bytes.size(); i += 8) {
        const uint32_t tag = at(i, 2), perm = at(i + 2, 2), id = at(i + 4, 4);
        const char* kind = tag == kOwner || tag == kUser         ? "user:"
                           : tag == kGroup || tag == kNamedGroup ? "group:"
                           : tag == kMask                        ? "mask:"
                                                                 : "other:";
        text += (text.empty() ? "" : ",") + std::string(kind) +
                (tag == kUser || tag == kNamedGroup ? std::to_string(id) : "") + ":" + (perm & 4 ? "r" : "-") +
                (perm & 2 ? "w" : "-") + (perm & 1 ? "x" : "-");
    }
    return text;
}

}  // namespace fetest
