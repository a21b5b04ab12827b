// The text of an XML file as the front ends read it: the encoding that its bytes or its XML
// declaration give, its characters as UTF-8, and what in either XML does not take, each at its
// offset in that text (so that a place counts the characters of the file as written).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace frontends::xmltext {

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// White space as XML has it.
inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What stops a file from loading, at its offset in the text read.
struct Fault {
    size_t offset = 0;
    std::string what{};                  // the part of the file it stands in, when the text alone does not say it
    std::string text{};                  // "the byte 0x81 starts no character of windows-1252"
    std::optional<std::string> value{};  // the value it stands in, quoted after the text
    std::string hint{};                  // said last
    bool notXml = false;                 // a fault of XML's form: said after "not XML: "
    bool head = false;                   // in the XML declaration: nothing after it is read
    bool undecoded = false;              // bytes that are no character of the file's encoding
    std::string entity{};                // a reference to an entity that XML does not define ("&e;")
};

struct Decoded {
    std::string text;  // the UTF-8 text of the file's characters, when it is not the file's bytes
    bool converted = false;
    std::optional<Fault> fault;  // the first byte, or sequence of them, that is no character
    std::string hint;            // for bytes that are not UTF-8: how a file names another encoding
    std::string encoding;        // the name that the XML declaration gives, when the bytes do not decide
};

// A file in UTF-16 or UTF-32 (a byte-order mark, or "<" in those code units at its head) is read
// as such, and so is one with the UTF-8 mark as UTF-8; the encoding that its declaration names
// must then only be one the C library knows. Any other file is read in the encoding that its
// declaration names, UTF-8 without one. A byte of an 8-bit encoding that is no character of it
// stays in the text as it is, so that a message shows it as the byte it is (\x81).
Decoded Decode(std::string_view bytes);

// What is said after bytes that are no character of the encoding a file declares: the common
// encodings in which all of them read, as the declaration would then name them. Empty when none
// does.
std::string OtherEncodings(std::string_view bytes);

// The first character of a UTF-8 text that XML does not take: a byte that is no UTF-8, a control
// character, U+FFFE or U+FFFF; none before `limit`. `hint` is said after a byte that is no UTF-8.
std::optional<Fault> FirstBadCharacter(std::string_view text, size_t limit, const std::string& hint);

// The first fault in a value as the file writes it (a text from its start to the "<" after it, or
// an attribute's value inside its quotes): a "&" that begins no reference, an entity that XML
// does not define, a reference to no character; a "<" in an attribute's value, "]]>" in a text.
std::optional<Fault> FirstBadReference(std::string_view text, size_t from, size_t to, bool attribute);

// Such a reference to an entity in a file whose DOCTYPE names a DTD (its uri `dtd`): XML, as the
// DTD may declare it, but not read.
Fault DeclaredOutside(const Fault& reference, std::string_view dtd);

}  // namespace frontends::xmltext
