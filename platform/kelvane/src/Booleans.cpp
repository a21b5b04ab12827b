// The reading of a boolean, and what its refusal says of one written with characters that look
// like its letters.
#include "kelvane/Booleans.h"

#include <cctype>

#include "kelvane/Error.h"
#include "kelvane/LookAlike.h"
#include "kelvane/Math.h"
#include "kelvane/Shown.h"
#include "kelvane/Utf8.h"

namespace kelvane::math {
namespace StringConvert {

// Whether `t` is the word `w`, of lower-case letters, in any letter case.
static bool IsWord(std::string_view t, std::string_view w) {
    if (t.size() != w.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(t[i])) != w[i]) return false;
    return true;
}

// Of a boolean written with characters outside ASCII that look like its letters (U+0435, a
// Cyrillic letter, for the "e" of "true"; full-width letters): those characters, each with the one
// it looks like; else of one that holds what does not show (a byte-order mark, a soft hyphen), what
// that is; empty for any other text. A text of ASCII never opens ICU.
[[gnu::cold]] static std::string LooksLikeABoolean(std::string_view t) {
    if (IsAscii(t)) return {};
    auto boolean = [](std::string_view word) { return IsWord(word, "true") || IsWord(word, "false"); };
    const AsAscii looks = AsAsciiLooks(t);
    if (!looks.taken.empty() && boolean(Trim(looks.text))) return "it holds " + LookAlikesNamed(looks.taken);
    std::string plain;
    if (const std::string unseen = UnseenIn(t, &plain); !unseen.empty() && boolean(plain)) return "it " + unseen;
    return {};
}

Result<bool> ToBoolean(std::string_view text) {
    auto t = Trim(text);
    if (IsWord(t, "true")) return true;
    if (IsWord(t, "false")) return false;
    // What makes it look like one, where something does, and the words taken.
    const std::string looks = LooksLikeABoolean(t);
    return Error::Said("not a boolean: " + QuotedValue(text) + " (" + (looks.empty() ? "" : looks + "; ") +
                       "the words taken are true and false, in any letter case)");
}

}  // namespace StringConvert
}  // namespace kelvane::math
