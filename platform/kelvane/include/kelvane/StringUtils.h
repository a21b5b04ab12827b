// CAD export model stand-in: names made fit for a file and for the BIM model. The link model
// gives them to its callers, and the core's log names its file with them; they depend on neither.
#pragma once

#include <cstring>
#include <string>

namespace kelvane::link::StringUtils {

namespace detail {
// `name` with every control character and every character of `reserved` replaced by "_".
inline std::string Replaced(const std::string& name, const char* reserved) {
    std::string out = name;
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || std::strchr(reserved, c)) c = '_';
    return out;
}
}  // namespace detail

// Replaces every character that a file name cannot hold (path separators, the reserved
// characters \ / : * ? " < > | and control characters) by "_".
inline std::string NormalizationFileName(const std::string& name) { return detail::Replaced(name, "\\/:*?\"<>|"); }
// Replaces the characters that names of the BIM model reject ({ } [ ] | ; < > ? ` ~ and
// control characters) by "_".
inline std::string NormalizationRevitName(const std::string& name) { return detail::Replaced(name, "\\:{}[]|;<>?`~"); }

}  // namespace kelvane::link::StringUtils
