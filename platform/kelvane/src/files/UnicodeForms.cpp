#include "kelvane/files/UnicodeForms.h"

#include <utf8proc.h>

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

}  // namespace kelvane::files
