// The one strict reading of UTF-8, the one writing and the one cut of it, beneath the file layer
// and the rest of kelvane alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// The length of the UTF-8 character that `text` starts with (1 for one of ASCII), or 0 when it
// starts with no whole character of strict UTF-8: a byte that starts no character, an overlong
// form, a surrogate, a code point past U+10FFFF, a character cut short by the end of the text.
// The one test of UTF-8 of the stand-in and the front ends: the log's line writer, the database
// writer, the strict reading of JSON and the settings readers take it. It allocates nothing and
// raises nothing, so that a log line can be written when memory has run out; it is inline, as
// the link file's reading takes it for every character past ASCII of what it passes over.
inline size_t Utf8Length(std::string_view text) noexcept {
    const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    if (text.empty()) return 0;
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

// Whether the text is of ASCII alone, which reads alike in UTF-8 and every encoding a file is
// told of, and is its own Unicode normal form.
inline bool IsAscii(std::string_view text) noexcept {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The code point of the UTF-8 character of `n` bytes (Utf8Length's) that `text` starts with.
inline char32_t Utf8CodePoint(std::string_view text, size_t n) noexcept {
    char32_t u = n == 1 ? static_cast<unsigned char>(text[0]) : static_cast<unsigned char>(text[0]) & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) u = u << 6 | (static_cast<unsigned char>(text[k]) & 0x3f);
    return u;
}

// How many bytes UTF-8 writes the character in.
inline size_t Utf8Size(char32_t u) noexcept { return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4; }

// Appends the UTF-8 of the code point (one of U+10FFFF or below, no surrogate).
inline void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The length of the UTF-8 character that `text` holds the first bytes of, and no more, as a text
// cut inside a character ends; 0 where `text` holds a whole character, or bytes that begin none.
size_t Utf8CutLength(std::string_view text);

// The longest start of the text within `maxBytes` that does not cut a UTF-8 character: only that
// start is copied, however long the text.
std::string CutUtf8(std::string_view text, size_t maxBytes);
// The length of that start, nothing copied.
size_t CutUtf8Length(std::string_view text, size_t maxBytes);

}  // namespace kelvane
