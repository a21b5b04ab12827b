// The text of an XML file as the front ends read it: the encoding that its bytes or its XML
// declaration give, and its characters as UTF-8, with the first of its bytes that is no character
// of that encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "XmlText.h"

namespace frontends::xmltext {

struct Decoded {
    std::string text;  // the UTF-8 text of the file's characters, when it is not the file's bytes
    bool converted = false;
    std::optional<Fault> fault;  // the first byte, or sequence of them, that is no character
    std::string encoding;        // the name that the XML declaration gives, when the bytes do not decide
    bool standalone = false;     // the declaration says standalone="yes"
};

// A file in UTF-16 or UTF-32 (a byte-order mark, or "<" in those code units at its head) is read
// as such, and so is one with the UTF-8 mark as UTF-8; the encoding that its declaration names
// must then only be one the C library knows. Any other file is read in the encoding that its
// declaration names, UTF-8 without one. A byte of an 8-bit encoding that is no character of it
// stays in the text as it is, so that a message shows it as the byte it is (\x81).
Decoded Decode(std::string_view bytes);

// What is said after bytes that are no character of the encoding a file declares: the common
// encodings in which all of them read, the most likely first, as the declaration would then name
// it. Empty when none does.
std::string OtherEncodings(std::string_view bytes);

// What is said after a byte that is not UTF-8 in a file that names no encoding: how its
// declaration would name the most likely encoding that the bytes read in (windows-1252, which
// reads nearly any, when none does).
std::string NameAnEncoding(std::string_view bytes);

}  // namespace frontends::xmltext
