#include "kelvane/Error.h"

#include <cstring>

namespace kelvane {

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

std::string Error::Text() const {
    std::string text = action_;
    if (!object_.empty()) text += " " + Quoted(object_);
    if (!reason_.empty()) text += ": " + reason_;
    if (code_ != 0) text += std::string(": ") + std::strerror(code_);
    return text;
}

Error Error::With(const std::string& more) const {
    Error e = *this;
    e.reason_ += (e.reason_.empty() ? "" : "; ") + more;
    return e;
}

}  // namespace kelvane
