// Unicode's normal forms and its case folding, as utf8proc writes them: by which a message tells a
// name that matches nothing the name that is there, where the two differ only in form or in letter
// case. The file layer's (the name of a file) and, above it, the rest of kelvane's
// (kelvane/OneForm.h), which the layer may not call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::files {

// The forms that InUnicodeForm writes a text in.
enum class UnicodeForm {
    Composed,               // NFC: a letter and its marks as one character where Unicode has one
    Decomposed,             // NFD: a letter and its marks apart
    CompatibilityComposed,  // NFKC: NFC, a full-width letter or a ligature written as its plain letters
    CaseFolded,             // NFC, its letters in one case (Unicode's case folding)
};

// The text in the form `form`; none where it is no UTF-8.
std::optional<std::string> InUnicodeForm(std::string_view text, UnicodeForm form);

// The characters that Unicode's case folding writes the character `u` as, into `out`: most often
// one, up to three ("ß" as "ss"), and Turkish's dotless "ı" and dotted "İ", the small letter of
// "I" and the capital of "i" there, as "i"; how many. Character by character, with no normal form, for a look at many names that costs no
// more than reading them.
size_t CaseFoldedInto(char32_t u, char32_t (&out)[3]);

}  // namespace kelvane::files
