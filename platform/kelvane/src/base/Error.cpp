#include "kelvane/Error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelvane/Utf8.h"

#if defined(KELVANE_CHECKED_ERRORS) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define KELVANE_STACK_TRACE() __sanitizer_print_stack_trace()
#else
#define KELVANE_STACK_TRACE()
#endif

namespace kelvane {

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

CutValue ValueCut(std::string_view value) {
    // Enough of a value to tell which it is, and how much more it holds, whatever gives it: a file,
    // a peer's reply, the environment. Most values are short: said as they are, nothing made.
    constexpr size_t kMost = 200;
    const size_t n = CutUtf8Length(value, kMost);
    if (n == value.size()) return {value, {}};
    return {value.substr(0, n), " (and " + std::to_string(value.size() - n) + " bytes more)"};
}

std::string QuotedValue(std::string_view value) {
    const CutValue cut = ValueCut(value);
    return Quoted(cut.head) + cut.more;
}

std::string NameSaid(std::string_view name) {
    const CutValue cut = ValueCut(name);
    std::string said(cut.head);
    return said += cut.more;
}

std::string Error::Text() const {
    Seen();
    std::string text = parts_.action;
    if (!parts_.object.empty()) text += " " + Quoted(parts_.object);
    if (!parts_.reason.empty()) text += ": " + parts_.reason;
    if (parts_.code != 0) text += std::string(": ") + std::strerror(parts_.code);
    return text;
}

Error Error::With(const std::string& more) const {
    Error e = *this;
    e.parts_.reason += (e.parts_.reason.empty() ? "" : "; ") + more;
    return e;
}

#ifdef KELVANE_CHECKED_ERRORS
void Error::NeverSeen() const {
    std::fprintf(stderr, "an error was dropped that no one looked at: %s\n", Text().c_str());
    KELVANE_STACK_TRACE();
    std::abort();
}
#endif

}  // namespace kelvane
