/*
 * Checks a text against XML's rules for characters, names and references, and words what it finds
 * for the user. Each check walks its bytes from the front, stops at the first thing wrong and
 * returns it as a Fault with its offset, its wording and flags that tell the kinds apart, or
 * nothing when none is found. The check of references also records the entity it does not know,
 * and two functions here turn such a fault into one that names the DTD, keeping its offset.
 */
#include "XmlText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelvane/Characters.h"
#include "kelvane/Error.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

// `digits` is the least width, filled with zeros: Hex(0xa, 2) gives "0x0a", while a wider value
// keeps its further digits.
std::string Hex(uint32_t value, int digits) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%0*x", digits, static_cast<unsigned>(value));
    return s;
}

// `reference` must be a fault whose `entity` is filled, as FirstBadReference does for an undefined
// entity alone. `notXml` is left unset, since the DTD may well declare the entity.
Fault DeclaredOutside(const Fault& reference, std::string_view dtd) {
    // Declared outside the file, if anywhere: in a DTD that a settings file does not read.
    return Fault{.offset = reference.offset,
                 .text = "the entity " + reference.entity + " is declared outside the file, in the DTD " +
                         QuotedValue(dtd) +
                         ", if anywhere, and declarations outside the file are not read (XML defines &lt; &gt; "
                         "&amp; &apos; &quot;; any other character is written by its number, as &#160;)"};
}

// Unlike DeclaredOutside this sets `notXml`: standalone="yes" settles that no declaration in the
// DTD can count, so the reference is wrong whatever the DTD holds.
Fault NotDeclaredInAStandaloneFile(const Fault& reference, std::string_view dtd) {
    return Fault{.offset = reference.offset,
                 .text = "the entity " + reference.entity +
                         " is not declared: a standalone document (standalone=\"yes\") takes no declaration from the "
                         "DTD " +
                         QuotedValue(dtd) +
                         " (XML defines &lt; &gt; &amp; &apos; &quot;; any other character is written by its number, "
                         "as &#160;)",
                 .notXml = true};
}

// `limit` bounds where a character may begin, not where it ends: one that straddles it is still
// decoded whole from `text`. `ascii`, where given, speaks only for the part walked, so after a
// fault it says nothing of the rest.
std::optional<Fault> FirstBadCharacter(std::string_view text, size_t limit, bool* ascii) {
    const size_t end = std::min(limit, text.size());
    if (ascii) *ascii = true;
    for (size_t i = 0; i < end;) {
        const auto c = static_cast<unsigned char>(text[i]);
        // DEL (0x7f) passes here, as XML takes it, though Readable refuses it.
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (c != '\t' && c != '\n' && c != '\r')
                return Fault{.offset = i,
                             .text = "a control character (" + kelvane::CodePointName(c) + "), which XML does not take",
                             .notXml = true};
            ++i;
            continue;
        }
        if (ascii) *ascii = false;
        const size_t n = kelvane::Utf8Length(text.substr(i));
        if (n == 0) {
            // The cut is looked for at the end of the whole text, so it explains this byte only
            // where it begins at this very offset; otherwise the byte is wrong in itself.
            if (std::optional<Fault> cut = EndsInsideACharacter(text); cut && cut->offset == i) return cut;
            return Fault{.offset = i, .text = "a byte that is not UTF-8 (" + Hex(c, 2) + ")", .undecoded = true};
        }
        const char32_t u = kelvane::Utf8CodePoint(text.substr(i), n);
        // Well-formed UTF-8 can still encode what XML leaves out, such as U+FFFE.
        if (!IsXmlChar(u))
            return Fault{
                .offset = i, .text = kelvane::CodePointName(u) + " is no character that XML takes", .notXml = true};
        i += n;
    }
    return std::nullopt;
}

std::optional<Fault> EndsInsideACharacter(std::string_view text) {
    // A character of UTF-8 takes at most four bytes, so an unfinished one leaves at most three. An
    // empty text skips the loop.
    for (size_t k = 1; k <= std::min<size_t>(3, text.size()); ++k)
        if (std::string said = kelvane::EndsInsideUtf8(text.substr(text.size() - k)); !said.empty())
            return Fault{.offset = text.size() - k, .text = std::move(said), .cut = true};
    return std::nullopt;
}

bool IsNameStartChar(char32_t c) {
    // The gaps are meant: 0xd7 and 0xf7 are the signs × and ÷, 0x37e is the Greek question mark,
    // and the surrogates from 0xd800 are left out.
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xc0 && c <= 0xd6) ||
           (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff) || (c >= 0x370 && c <= 0x37d) ||
           (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d) || (c >= 0x2070 && c <= 0x218f) ||
           (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff) || (c >= 0xf900 && c <= 0xfdcf) ||
           (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xb7 ||
           (c >= 0x300 && c <= 0x36f) || c == 0x203f || c == 0x2040;
}

// `at` is where the name stands in the file, added to give the fault's offset. An empty name
// yields no fault, so a caller that needs a name must test for that itself.
std::optional<Fault> BadName(std::string_view name, size_t at) {
    for (size_t i = 0; i < name.size();) {
        // At least one byte is taken, so that a malformed one cannot stall the loop.
        const size_t n = std::max<size_t>(kelvane::Utf8Length(name.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(name.substr(i), n);
        // Tested before the wider set, so that "1a" is told that a name cannot begin with "1",
        // which IsNameChar alone would accept.
        if (i == 0 && !IsNameStartChar(c))
            return Fault{.offset = at,
                         .text = (c < 0x80 ? kelvane::Quoted(name.substr(0, 1)) : kelvane::CodePointName(c)) +
                                 " does not begin an XML name (one begins with a letter, \"_\" or \":\")",
                         .notXml = true};
        if (!IsNameChar(c))
            return Fault{.offset = at + i,
                         .text = kelvane::CodePointName(c) +
                                 " is no character of an XML name (it holds letters, digits, \".\", \"-\", \"_\", "
                                 "\":\" and the marks that go with letters)",
                         .notXml = true};
        i += n;
    }
    return std::nullopt;
}

std::optional<Fault> FirstBadReference(std::string_view text, size_t from, size_t to, bool attribute) {
    to = std::min(to, text.size());
    auto fault = [](size_t at, std::string why) { return Fault{.offset = at, .text = std::move(why), .notXml = true}; };
    for (size_t at = from; at < to; ++at) {
        const char c = text[at];
        if (c == '<' && attribute) return fault(at, "a \"<\" in the value of an attribute (it is written &lt;)");
        // A "]]>" that runs past `to` is not reported, as its end lies outside the range.
        if (c == ']' && !attribute && text.substr(at, 3) == "]]>" && at + 3 <= to)
            return fault(at, "\"]]>\" in a text (its \">\" is written &gt;)");
        if (c != '&') continue;
        // The name or number up to its ";": no space, no markup, no quote.
        size_t end = at + 1;
        while (end < to && !IsXmlSpace(text[end]) && std::strchr(";&<>\"'", text[end]) == nullptr) ++end;
        // A NUL ends the name too, since strchr also finds the terminator of its list, and is then
        // refused for not being ";".
        const std::string_view name = text.substr(at + 1, end - at - 1);
        if (end == to || text[end] != ';' || name.empty())
            return fault(at, "a \"&\" that begins no reference (the character itself is written &amp;)");
        // Its name cut as a name is said, the bytes more after the ";".
        const kelvane::CutValue cut = kelvane::ValueCut(name);
        const std::string reference = "&" + std::string(cut.head) + ";" + cut.more;
        if (name.front() == '#') {
            // Only a small "x" marks hexadecimal: in "&#X41;" the "X" is taken for a digit and
            // refused.
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            // Held at 0x110000 after each digit, the value times 16 still fits 32 bits. Without
            // that, "&#4294967361;" would wrap round to 65 and pass as "A".
            uint32_t value = 0;
            bool number = !digits.empty();
            for (char d : digits) {
                // Setting bit 0x20 folds capitals to small letters, so "A0" gives 10, then 10 * 16
                // + 0 = 160.
                const int v = IsDigit(d)                                      ? d - '0'
                              : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10
                                                                              : -1;
                if (v < 0) number = false;
                // Past the last character it stays past it.
                value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(std::max(v, 0)), 0x110000);
            }
            if (!number) return fault(at, reference + " is no character reference (&#160; or &#xA0;)");
            if (!IsXmlChar(value)) return fault(at, reference + " refers to no character that XML takes");
            // `at` is left on the ";", which the loop's own step then passes.
            at = end;
            continue;
        }
        if (name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot") {
            Fault undefined = fault(at, "the entity " + reference +
                                            " is not one that XML defines (&lt; &gt; &amp; &apos; &quot;; any other "
                                            "character is written by its number, as &#160;)");
            // Only this fault carries an entity, which tells it from the malformed references
            // above. It holds the reference as worded, perhaps cut short, not the bare name.
            undefined.entity = reference;
            return undefined;
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace frontends::xmltext
