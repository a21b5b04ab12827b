/*
 * Puts numbers into words for messages: user and group ids, error numbers and file modes. An id
 * keeps its number even where the system has no name for it.
 */
#include "Named.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "kelvane/files/FileSystem.h"

namespace kelvane::files {

std::string UserNamed(uid_t uid) {
    std::string text = std::to_string(uid);
    if (const std::optional<std::string> name = Os().UserName(uid)) text += " (" + *name + ")";
    return text;
}

std::string GroupNamed(gid_t gid) {
    std::string text = std::to_string(gid);
    if (const std::optional<std::string> name = Os().GroupName(gid)) text += " (" + *name + ")";
    return text;
}

}  // namespace kelvane::files

namespace kelvane::files::detail {

std::string Said(int err) { return std::strerror(err); }

std::string Octal(mode_t mode) {
    char text[16];
    // The mask drops the file type: 0100640 gives "0640", 041777 gives "1777".
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

}  // namespace kelvane::files::detail
