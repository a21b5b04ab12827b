/*
 * Finds the commands that a refusal's text gives for a path and carries them out with direct
 * system calls, without running a shell. Follow takes a string as WaysIn returned it, picks the
 * action by its beginning and reads the rights from its last word. A setfacl reads the whole ACL,
 * edits the entries and writes them all back, while a chmod only adds bits to the mode.
 */
#include "WaysFollowed.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <regex>

#include "AclBytes.h"
#include "kelvane/Error.h"

namespace fetest {

namespace {

using Entries = std::vector<std::array<uint32_t, 3>>;

// The ACL of the file at `path` as its entries, those that its mode stands for where it has none.
Entries AclAt(const std::string& path) {
    std::string bytes(4096, '\0');
    const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
    Entries entries;
    if (n < 0) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        // Without an ACL, mode 0640 becomes owner 6, group 4 and other 0; ~0u stands as the id of
        // entries that name nobody.
        return {{kOwner, st.st_mode >> 6 & 7, ~0u}, {kGroup, st.st_mode >> 3 & 7, ~0u}, {kOther, st.st_mode & 7, ~0u}};
    }
    auto at = [&](size_t i, int width) {
        uint32_t v = 0;
        for (int b = width - 1; b >= 0; --b) v = v << 8 | uint8_t(bytes[i + size_t(b)]);
        return v;
    };
    // After a 4-byte header, each entry takes 8 bytes, low byte first: tag, rights, id. A value of
    // 44 bytes thus gives five entries.
    for (size_t i = 4; i + 8 <= size_t(n); i += 8) entries.push_back({at(i, 2), at(i + 2, 2), at(i + 4, 4)});
    return entries;
}

uint32_t Rights(const std::string& letters) {
    return (letters.find('r') != std::string::npos ? 4 : 0) | (letters.find('w') != std::string::npos ? 2 : 0) |
           (letters.find('x') != std::string::npos ? 1 : 0);
}

// setfacl -m of `given` ("u:1005:rwx,g::rx"), the mask made again unless `keepMask`.
std::string Setfacl(const std::string& given, bool keepMask, const std::string& path) {
    Entries entries = AclAt(path);
    std::optional<uint32_t> mask;
    for (const auto& e : entries)
        if (e[0] == kMask) mask = e[1];
    // The old mask is remembered but taken out, so that a single mask is added again below.
    std::erase_if(entries, [](const auto& e) { return e[0] == kMask; });
    const std::regex item("([ug]):([0-9]*):([rwx-]+)");
    for (auto it = std::sregex_iterator(given.begin(), given.end(), item); it != std::sregex_iterator(); ++it) {
        const bool user = (*it)[1] == "u", named = (*it)[2].length() > 0;
        const uint32_t tag = user ? (named ? kUser : kOwner) : (named ? kNamedGroup : kGroup);
        const uint32_t id = named ? uint32_t(std::stoul((*it)[2])) : ~0u;
        bool found = false;
        // An entry already there has its rights replaced, not added to: "g::rx" over rw- leaves
        // r-x.
        for (auto& e : entries)
            if (e[0] == tag && e[2] == id) e[1] = Rights((*it)[3]), found = true;
        if (!found) entries.push_back({tag, Rights((*it)[3]), id});
    }
    uint32_t all = 0, group = 0;
    bool namedAny = false;
    for (const auto& e : entries) {
        if (e[0] == kUser || e[0] == kGroup || e[0] == kNamedGroup) all |= e[1];
        if (e[0] == kGroup) group = e[1];
        namedAny = namedAny || e[0] == kUser || e[0] == kNamedGroup;
    }
    // Giving u:1005:rwx to a file of mode 0640 makes the mask 7 | 4 = 7. With keepMask and no
    // earlier mask, it is the group's 4, so user 1005 can still only read.
    if (namedAny || mask) entries.push_back({kMask, !keepMask ? all : mask ? *mask : group, ~0u});
    // In the order that the system takes them: by tag, and a named entry by its id.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a[0] != b[0] ? a[0] < b[0] : a[2] < b[2]; });
    const std::string bytes = AclOf(entries);
    if (::setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) != 0)
        return std::string("setfacl: ") + std::strerror(errno);
    return "";
}

// chmod of `given` ("g+w").
std::string Chmod(const std::string& given, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::string("chmod: ") + std::strerror(errno);
    const int shift = given[0] == 'u' ? 6 : given[0] == 'g' ? 3 : 0;
    // For "g+w" on 0640, 2 << 3 is 020 and the mode becomes 0660; bits already set stay.
    const mode_t mode = (st.st_mode & 07777) | Rights(given.substr(2)) << shift;
    return ::chmod(path.c_str(), mode) == 0 ? "" : std::string("chmod: ") + std::strerror(errno);
}

}  // namespace

std::vector<std::string> WaysIn(const std::string& said, const std::string& path) {
    std::vector<std::string> ways;
    if (said.find("lets this user in, by its group") != std::string::npos ||
        said.find("lets this user through, by its group") != std::string::npos)
        ways.push_back("by its group");
    const std::string quoted = " " + kelvane::Quoted(path);
    // The match must end right where the quoted path begins, so a mention of the path without a
    // command before it adds nothing. A chgrp is captured whole with its chmod, because the search
    // takes the leftmost match.
    const std::regex way("(setfacl (-n )?-m [^ ]+|chgrp to a group of this user's and chmod [ugo]\\+[rwx]+|chmod "
                         "[ugo]\\+[rwx]+)$");
    for (size_t at = said.find(quoted); at != std::string::npos; at = said.find(quoted, at + 1)) {
        std::smatch found;
        const std::string before = said.substr(0, at);
        if (std::regex_search(before, found, way)) ways.push_back(found[1]);
    }
    return ways;
}

std::string Follow(const std::string& way, const std::string& path, gid_t group) {
    if (way == "by its group") return "";
    if (way.starts_with("setfacl ")) {
        const bool keepMask = way.starts_with("setfacl -n ");
        return Setfacl(way.substr(way.rfind(' ') + 1), keepMask, path);
    }
    const std::string chgrp = "chgrp to a group of this user's and ";
    // The owner stays, as uid -1 changes none. The group changes before the chmod, so a failed
    // chgrp returns with the rights untouched.
    if (way.starts_with(chgrp) && ::chown(path.c_str(), uid_t(-1), group) != 0)
        return std::string("chgrp: ") + std::strerror(errno);
    return Chmod(way.substr(way.rfind(' ') + 1), path);
}

}  // namespace fetest
