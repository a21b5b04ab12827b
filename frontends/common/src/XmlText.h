// What XML does not take in the text of a file as the front ends read it (its characters as UTF-8,
// XmlEncoding.h), each fault at its offset in that text, so that a place counts the characters of
// the file as written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane/Error.h"

namespace frontends::xmltext {

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// White space as XML has it.
inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetterOrDigit(char c) { return IsAsciiLetter(c) || IsDigit(c); }
// Where a name that begins at `from` ends, before `end` at the latest: past the characters that a
// name may hold in ASCII and every byte past it, which BadName then looks at.
inline size_t NameEnd(std::string_view text, size_t from, size_t end) {
    while (from < end && (IsAsciiLetterOrDigit(text[from]) || std::strchr("_:.-", text[from]) || (text[from] & 0x80)))
        ++from;
    return from;
}
// The same but for the letter case of ASCII letters.
inline bool SameLetters(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
// Whether XML takes the character (its production Char).
inline bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}
// "0x81": the value in `digits` lower-case hexadecimal digits.
std::string Hex(uint32_t value, int digits);

// A value quoted for a message, one of more than 200 bytes cut: "...": "Pivra_" (and 52 bytes more).
using kelvane::QuotedValue;

// What stops a file from loading, at its offset in the text read.
struct Fault {
    size_t offset = 0;
    std::optional<size_t> byte{};        // where it stands among the file's bytes, where they are not its text
    std::string what{};                  // the part of the file it stands in, when the text alone does not say it
    std::string text{};                  // "the byte 0x81 starts no character of windows-1252"
    std::optional<std::string> value{};  // the value it stands in, quoted after the text
    size_t valueAt = 0;                  // where that value begins in the text
    std::string hint{};                  // said last
    bool notXml = false;                 // a fault of XML's form: said after "not XML: "
    bool head = false;                   // in the XML declaration: nothing after it is read
    bool undecoded = false;              // bytes that are no character of the file's encoding
    bool cut = false;                    // the file ends inside a character: the parser's fault follows from it
    std::string entity{};                // a reference to an entity that XML does not define ("&e;")
    // The hint, where it is said only once the value that the fault stands in is known (in place of
    // `hint`).
    std::function<std::string(const Fault&)> hinted{};
};

// The first character of a UTF-8 text that XML does not take: a byte that is no UTF-8, a control
// character, U+FFFE or U+FFFF; none before `limit`. `ascii`, where given, is set to whether the
// text before that holds ASCII alone.
std::optional<Fault> FirstBadCharacter(std::string_view text, size_t limit, bool* ascii = nullptr);
// A UTF-8 text that ends inside a character: at the first of its last bytes.
std::optional<Fault> EndsInsideACharacter(std::string_view text);

// Whether a character begins a name, and may stand in one, as XML 1.0 (its fifth edition) has it:
// its NameStartChar and NameChar.
bool IsNameStartChar(char32_t c);
bool IsNameChar(char32_t c);
// The first character of a name (at `at` of the text) that XML does not take there; the parser has
// seen to the names of ASCII alone.
std::optional<Fault> BadName(std::string_view name, size_t at);

// The first fault in a value as the file writes it (a text from its start to the "<" after it, or
// an attribute's value inside its quotes): a "&" that begins no reference, an entity that XML
// does not define, a reference to no character; a "<" in an attribute's value, "]]>" in a text.
std::optional<Fault> FirstBadReference(std::string_view text, size_t from, size_t to, bool attribute);

// Such a reference to an entity in a file whose DOCTYPE names a DTD (its uri `dtd`): XML, as the
// DTD may declare it, but not read.
Fault DeclaredOutside(const Fault& reference, std::string_view dtd);
// The same in a file whose declaration says standalone="yes": no XML, since such a file takes no
// declaration from outside it.
Fault NotDeclaredInAStandaloneFile(const Fault& reference, std::string_view dtd);

}  // namespace frontends::xmltext
