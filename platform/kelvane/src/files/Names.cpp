/*
 * Makes new names from random bits and tells by spelling alone, without a look at the disk, what
 * kind of name a given one is. NewName and NewWorkingFolderName do not check whether their name is
 * taken, so the caller has to make the file or folder exclusively, as WithNewName's retry on
 * EEXIST expects. IsTargetName and WhyNotATargetName both rest on IsOwnName, which keeps the
 * folder's own prefix from targets.
 */
#include "Names.h"

#include <climits>
#include <cstdint>

#include "kelvane/GuidText.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {
bool IsLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
}  // namespace

bool IsTargetName(std::string_view name) {
    return IsPlainName(name) && name.size() <= kMaxNameBytes && !IsOwnName(name);
}

bool IsOwnName(std::string_view name) {
    return name.size() >= kOwnPrefix.size() && FoldedNewName(name.substr(0, kOwnPrefix.size())) == kOwnPrefix;
}

Error WhyNotATargetName(std::string_view name) {
    // Asked first, since IsTargetName refuses an own name too and the reason would be lost.
    if (IsOwnName(name)) return Error::Said("the name is one of the folder's own");
    if (IsTargetName(name)) return {};
    if (name.size() > kMaxNameBytes)
        return Error::Said("its name is longer than " + std::to_string(kMaxNameBytes) + " bytes");
    return Error::Said("it is not a plain name of a file in the folder");
}

std::string TempPrefixBeside(const std::string& targetName) {
    // "." + name + "." + six letters within NAME_MAX: 255 bytes, which every file system that users
    // save to takes, however long a name the target's own takes.
    return "." + CutUtf8(targetName, NAME_MAX - 2 - kNewNameLetters) + ".";
}

std::string NewName(std::string_view prefix) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(prefix);
    uint64_t bits = Os().Random();
    // Digits in base 62, lowest first: bits of 63 give "BBAAAA". One draw is enough, as 62^6 is
    // far below 2^64.
    for (size_t i = 0; i < kNewNameLetters; ++i, bits /= 62) name += kLetters[bits % 62];
    return name;
}

bool IsNewNameOf(std::string_view prefix, std::string_view name) {
    // Only the form is compared, so a file that someone else named "file.abc123" matches the
    // prefix "file." too.
    if (name.size() != prefix.size() + kNewNameLetters || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!IsLetterOrDigit(c)) return false;
    return true;
}

std::string FoldedNewName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::string NewWorkingFolderName() {
    // 128 random bits, drawn in order: the first 64 give the GUID's first eight bytes.
    const uint64_t bits[2] = {Os().Random(), Os().Random()};
    return GuidText(Version4GuidBytes(bits[0], bits[1]));
}

bool IsWorkingFolderName(std::string_view name) {
    // The length comes first, which keeps the indexes 14 (version) and 19 (variant) within the
    // name.
    if (name.size() != 36 || name[14] != '4' || std::string_view("89ab").find(name[19]) == std::string_view::npos)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A dash must stand at these four places and nowhere else; upper-case digits are refused.
        if (dash != (name[i] == '-') || (!dash && !IsLowerHexDigit(name[i]))) return false;
    }
    return true;
}

}  // namespace kelvane::files::detail
