/*
 * Cuts UTF-8 text between characters, and tells how long a character cut short would be if whole.
 */
#include "kelvane/Utf8.h"

namespace kelvane {

size_t Utf8CutLength(std::string_view text) {
    if (text.empty() || text.size() > 3 || Utf8Length(text) != 0) return 0;
    // Made whole with continuation bytes, the second the least that some first byte takes.
    for (char second : {'\x80', '\x90', '\xa0'}) {
        std::string whole(text);
        if (whole.size() == 1) whole += second;
        whole.append(3, '\x80');
        if (const size_t n = Utf8Length(whole); n > text.size()) return n;
    }
    return 0;
}

std::string CutUtf8(std::string_view text, size_t maxBytes) {
    return std::string(text.substr(0, CutUtf8Length(text, maxBytes)));
}

size_t CutUtf8Length(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // Steps back while the first byte left out continues a character: "aé" cut at 2 bytes gives 1,
    // as its third byte belongs to the é.
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace kelvane
