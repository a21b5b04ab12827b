// The text of an XML file as the front ends read it: the encoding that its bytes or its XML
// declaration (XmlDeclaration.h) give, and its characters as UTF-8, with the first of its bytes
// that is no character of that encoding.
#pragma once

#include <array>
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
// stays in the text as it is, so that a message shows it as the byte it is (\x81); such bytes, and a
// declaration that does not read as itself, are the fault `undecoded`, after which the encodings
// that the file reads whole in are said (XmlReadingNotices.h).
Decoded Decode(std::string_view bytes);

// Whether the name is one of UTF-8's.
bool IsUtf8Name(std::string_view name);

// The bytes read whole in the encoding that `name` names, as UTF-8; none where they are not.
std::optional<std::string> ReadIn(std::string_view bytes, const std::string& name);
// The bytes of a text in UTF-8 written in the encoding that `name` names; none where it cannot
// hold the text.
std::optional<std::string> Written(std::string_view utf8, const std::string& name);

// Whether the encoding that `name` names writes each character in one byte (windows-1252,
// ISO-8859-1, KOI8-R), not some in more (Shift_JIS, GB18030, UTF-8); false for a name that this
// system does not know.
bool OneByteACharacter(const std::string& name);

// How an encoding of a byte a character reads each byte alone, as UTF-8: empty for a byte that is
// no character of it. None for an encoding that this system does not know, UTF-8, or one in which
// a byte may begin a character of more.
std::optional<std::array<std::string, 256>> ByteReadings(const std::string& name);

// Whether a file is of 8-bit code units: none of UTF-16 or UTF-32.
bool OfEightBitUnits(std::string_view bytes);

// The encoding that the XML declaration of a file of 8-bit code units (no UTF-16 or UTF-32, no
// byte-order mark of UTF-8) names, where it names one other than UTF-8 and is as XML writes one;
// empty for any other file.
std::string EightBitDeclared(std::string_view bytes);

}  // namespace frontends::xmltext
