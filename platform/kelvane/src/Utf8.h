// The one test of strict UTF-8 that the stand-in's readers, writers and log share.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

// The length of the character of strict UTF-8 that starts at `at` of `text` (1 for ASCII), or 0
// when no whole one starts there: a byte that starts no character, an overlong form, a surrogate,
// a code point past U+10FFFF, a character cut short by the end of the text. It allocates nothing
// and raises nothing, so that a log line can be written with it when memory has run out; it is
// inline, as the link file's reading takes it for every character past ASCII of what it passes
// over.
inline size_t Utf8Length(std::string_view text, size_t at) noexcept {
    const auto byte = [&](size_t k) { return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u; };
    const unsigned c = byte(0);
    if (c < 0x80) return 1;
    size_t n;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace kelvane
