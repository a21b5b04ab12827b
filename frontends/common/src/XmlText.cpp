#include "XmlText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelvane/Error.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

std::string CodePoint(uint32_t value) {
    char s[16];
    std::snprintf(s, sizeof s, "U+%04X", static_cast<unsigned>(value));
    return s;
}

}  // namespace

std::string Hex(uint32_t value, int digits) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%0*x", digits, static_cast<unsigned>(value));
    return s;
}

Fault DeclaredOutside(const Fault& reference, std::string_view dtd) {
    // Declared outside the file, if anywhere: in a DTD that a settings file does not read.
    return Fault{.offset = reference.offset,
                 .text = "the entity " + reference.entity + " is declared outside the file, in the DTD " +
                         kelvane::Quoted(kelvane::CutUtf8(std::string(dtd), 200)) +
                         ", if anywhere, and declarations outside the file are not read (XML defines &lt; &gt; "
                         "&amp; &apos; &quot;; any other character is written by its number, as &#160;)"};
}

std::optional<Fault> FirstBadCharacter(std::string_view text, size_t limit, bool* ascii) {
    const size_t end = std::min(limit, text.size());
    if (ascii) *ascii = true;
    for (size_t i = 0; i < end;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (c != '\t' && c != '\n' && c != '\r')
                return Fault{.offset = i,
                             .text = "a control character (" + CodePoint(c) + "), which XML does not take",
                             .notXml = true};
            ++i;
            continue;
        }
        if (ascii) *ascii = false;
        const size_t n = kelvane::Utf8Length(text.substr(i));
        if (n == 0)
            return Fault{.offset = i, .text = "a byte that is not UTF-8 (" + Hex(c, 2) + ")", .undecoded = true};
        const char32_t u = kelvane::Utf8CodePoint(text.substr(i), n);
        if (!IsXmlChar(u))
            return Fault{.offset = i, .text = CodePoint(u) + " is no character that XML takes", .notXml = true};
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
        if (c == ']' && !attribute && text.substr(at, 3) == "]]>" && at + 3 <= to)
            return fault(at, "\"]]>\" in a text (its \">\" is written &gt;)");
        if (c != '&') continue;
        // The name or number up to its ";": no space, no markup, no quote.
        size_t end = at + 1;
        while (end < to && !IsXmlSpace(text[end]) && std::strchr(";&<>\"'", text[end]) == nullptr) ++end;
        const std::string_view name = text.substr(at + 1, end - at - 1);
        if (end == to || text[end] != ';' || name.empty())
            return fault(at, "a \"&\" that begins no reference (the character itself is written &amp;)");
        const std::string reference = "&" + kelvane::CutUtf8(std::string(name), 64) + ";";
        if (name.front() == '#') {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t value = 0;
            bool number = !digits.empty();
            for (char d : digits) {
                const int v = IsDigit(d)                                      ? d - '0'
                              : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10
                                                                              : -1;
                if (v < 0) number = false;
                // Past the last character it stays past it.
                value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(std::max(v, 0)), 0x110000);
            }
            if (!number) return fault(at, reference + " is no character reference (&#160; or &#xA0;)");
            if (!IsXmlChar(value)) return fault(at, reference + " refers to no character that XML takes");
            at = end;
            continue;
        }
        if (name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot") {
            Fault undefined = fault(at, "the entity " + reference +
                                            " is not one that XML defines (&lt; &gt; &amp; &apos; &quot;; any other "
                                            "character is written by its number, as &#160;)");
            undefined.entity = reference;
            return undefined;
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace frontends::xmltext
