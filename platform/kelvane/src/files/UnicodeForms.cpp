#include "kelvane/files/UnicodeForms.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>

namespace kelvane::files {

namespace {

// The text as utf8proc maps it, stably, with `options`; none where it is no UTF-8.
std::optional<std::string> Mapped(std::string_view text, int options) {
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | options));
    if (size < 0) return std::nullopt;
    std::string form(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size));
    std::free(mapped);
    return form;
}

}  // namespace

std::optional<std::string> InUnicodeForm(std::string_view text, UnicodeForm form) {
    switch (form) {
    case UnicodeForm::Composed:
        return Mapped(text, UTF8PROC_COMPOSE);
    case UnicodeForm::Decomposed:
        return Mapped(text, UTF8PROC_DECOMPOSE);
    case UnicodeForm::CompatibilityComposed:
        return Mapped(text, UTF8PROC_COMPOSE | UTF8PROC_COMPAT);
    case UnicodeForm::CaseFolded:
        return Mapped(text, UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
    }
    return std::nullopt;
}

size_t CaseFoldedInto(char32_t u, char32_t (&out)[3]) {
    // Turkish writes the capital of the dotless "ı" as "I", which Unicode folds to "i", and that of
    // "i" as "İ", which it folds to "i" and a dot above: both are folded to "i", so that "ISITICI"
    // is "Isıtıcı" and "İKLİMLENDİRİCİ" "İklimlendirici" in another case.
    if (u == 0x131 || u == 0x130) {
        out[0] = 'i';
        return 1;
    }
    // Most characters past ASCII in names (kana, ideographs, digits, signs) have no case: told by
    // their properties alone.
    if (utf8proc_get_property(static_cast<utf8proc_int32_t>(u))->casefold_seqindex == UINT16_MAX) {
        out[0] = u;
        return 1;
    }
    utf8proc_int32_t folded[3];
    int boundary = 0;
    const utf8proc_ssize_t n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(u), folded, 3, UTF8PROC_CASEFOLD, &boundary);
    // A character that folds to none, or to more than there is room for (Unicode has none), as it is.
    if (n < 1 || n > 3) {
        out[0] = u;
        return 1;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) out[i] = static_cast<char32_t>(folded[i]);
    return static_cast<size_t>(n);
}

}  // namespace kelvane::files
