// A reading of a file's bytes in one of the common encodings, and what the file's declaration
// names: the records that the readings' rooms share, below each of them, and what each looks at in
// a reading's text alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace frontends::xmltext {

// How one of the common encodings reads bytes that it reads whole, and how odd it is.
struct Reading {
    size_t odd;
    std::string_view name;
    std::string text;
};

// How the readings of a file are weighed, by what its declaration names.
enum class Weighing {
    AsAnyFile,
    // A file declared GB2312 or GBK, which often holds characters of GBK or GB18030, or is UTF-8
    // that a modern editor saved under the old declaration: by the one weighing of XmlWeighing.h.
    AsChinese,
};

// The encoding that a file's XML declaration names (EightBitDeclared), and how its readings are
// weighed: read once for all that is said of the file.
struct Declared {
    std::string name;
    Weighing weighing = Weighing::AsAnyFile;
};
Declared DeclaredIn(std::string_view bytes);

// How many characters past ASCII a reading holds: the lead bytes of its UTF-8.
inline size_t CharactersPastAscii(std::string_view utf8) {
    size_t past = 0;
    for (const char c : utf8) past += static_cast<unsigned char>(c) >= 0xc0;
    return past;
}

// Whether a reading holds a code point kept for private use (U+E000 to U+F8FF: "\xee" and two
// bytes, or "\xef" before one of 0x80 to 0xa3), which shows nothing that a user wrote; found
// without reading each character.
inline bool HoldsPrivateUse(std::string_view utf8) {
    if (utf8.find('\xee') != std::string_view::npos) return true;
    for (size_t at = utf8.find('\xef'); at != std::string_view::npos; at = utf8.find('\xef', at + 1))
        if (at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) <= 0xa3) return true;
    return false;
}

}  // namespace frontends::xmltext
