/*
 * Turns a failed pugixml parse into a fault that names the construct at issue, and a fault into
 * the error a user reads. The parse result carries little but a status and an offset, so the
 * helpers search the raw text again around that offset. A helper that finds no better explanation
 * gives nothing, and ParserFault then falls back on pugixml's own description. Offsets count bytes
 * of `text`, so the parse result has to belong to that same text.
 */
#include "XmlFaults.h"

#include <algorithm>
#include <string>

#include "kelvane/Error.h"

namespace frontends::xmltext {

// The wording is put together as text, then quoted value, then hint, and only then given its
// place. A `hinted` function wins over a fixed `hint`, and is called only here, with the finished
// fault.
kelvane::Error Said(const Fault& fault, const TextPlaces& places) {
    std::string text = fault.text;
    if (fault.value) text += ": " + QuotedValue(*fault.value);
    text += fault.hinted ? fault.hinted(fault) : fault.hint;
    const std::string placed = places.At(fault.offset, {}, fault.what).Say(text);
    return fault.notXml ? kelvane::Error::Because("not XML", "", placed) : kelvane::Error::Said(placed);
}

namespace {
// A part of the file that begins with `open` before `at` and that no `close` follows: at its start.
std::optional<Fault> Unclosed(std::string_view text, size_t at, std::string_view open, std::string_view close,
                              const char* what) {
    const size_t start = text.rfind(open, at);
    // The search for the close starts after the whole opener, so its characters are not used
    // twice: in "<!-->" the dashes of "<!--" do not count towards "-->".
    if (start == std::string_view::npos || text.find(close, start + open.size()) != std::string_view::npos)
        return std::nullopt;
    return Fault{.offset = start,
                 .text = std::string(what) + " that is not closed: no \"" + std::string(close) + "\" follows its \"" +
                         std::string(open) + "\"",
                 .notXml = true};
}

// A processing instruction that stops the parser at `at`: its target kept for the XML
// declaration, or not followed by a space or by "?>", or the instruction not closed.
std::optional<Fault> InstructionFault(std::string_view text, size_t at) {
    const size_t start = text.rfind("<?", at);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t after = NameEnd(text, start + 2, text.size());
    const std::string_view target = text.substr(start + 2, after - start - 2);
    const std::string what = "the target of a processing instruction, " + QuotedValue(target);
    auto xml = [&](std::string_view name) {
        // Setting bit 0x20 folds ASCII case ('X' 0x58 becomes 'x' 0x78), so "XML" and "Xml" match
        // too. Only the first three letters are tested; a longer target matches as well.
        return name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
    };
    if (target.size() == 3 && xml(target))
        return Fault{.offset = start + 2,
                     .what = what,
                     .text = "it is kept for the XML declaration, at the head of the file",
                     .notXml = true};
    // An empty target, or one that runs to the end of the text, is left to the check for a missing
    // "?>" below.
    if (after < text.size() && !target.empty() && !IsXmlSpace(text[after]) && text.substr(after, 2) != "?>")
        return Fault{.offset = after,
                     .text = what + ", is followed by " + kelvane::Quoted(text.substr(after, 1)) +
                             " where a space or \"?>\" is expected" +
                             (xml(target) ? " (the XML declaration is written <?xml version=\"1.0\"?>)" : ""),
                     .notXml = true};
    return Unclosed(text, at, "<?", "?>", "a processing instruction");
}

// An end tag at `at` that ends no element open, or the end of the file with one open: the
// element open there, where it opens, or that none is open.
std::optional<Fault> ElementFault(std::string_view text, size_t at, const TextPlaces& places) {
    const bool endTag = at >= 2 && text.substr(at - 2, 2) == "</";
    // The scan stops before the end tag itself, which would otherwise take the element it should
    // be compared with off the stack. In "<a><b></a>" with `at` 8, upTo is 6 and the innermost
    // open element is b, at 3.
    const size_t upTo = endTag ? at - 2 : at;
    const std::vector<OpenElement> open = OpenElements(text, upTo);
    // Without a ">" npos + 1 wraps to 0, and for upTo above 0 the count becomes huge, so substr
    // takes the rest of the text.
    const std::string tag = endTag ? std::string(text.substr(upTo, text.find('>', upTo) + 1 - upTo)) : std::string();
    if (open.empty()) {
        if (!endTag) return std::nullopt;
        return Fault{.offset = upTo, .text = QuotedValue(tag) + " where no element is open", .notXml = true};
    }
    const std::string name = kelvane::NameSaid(open.back().name);
    const std::string where = "element " + name + ", opened at " + LineAndColumn(places, open.back().at);
    const std::string ends = " (an element ends with its end tag, </" + name + ">, or is written <" + name + "/>)";
    if (endTag)
        return Fault{
            .offset = upTo, .text = where + ", is not ended before " + QuotedValue(tag) + ends, .notXml = true};
    return Fault{.offset = at, .text = "the file ends inside " + where + ends, .notXml = true};
}
}  // namespace

Fault ParserFault(const pugi::xml_parse_result& parsed, std::string_view text, const TextPlaces& places) {
    // Held to the length of the text, since substr throws for a start past the end.
    const size_t at = std::min(static_cast<size_t>(parsed.offset), text.size());
    std::optional<Fault> told;
    switch (parsed.status) {
    case pugi::status_bad_pi:
        told = InstructionFault(text, at);
        break;
    case pugi::status_bad_comment:
        told = Unclosed(text, at, "<!--", "-->", "a comment");
        break;
    case pugi::status_bad_cdata:
        told = Unclosed(text, at, "<![CDATA[", "]]>", "a CDATA section");
        break;
    case pugi::status_end_element_mismatch:
        told = ElementFault(text, at, places);
        break;
    default:
        break;
    }
    if (told) return std::move(*told);
    return Fault{.offset = at, .text = parsed.description(), .notXml = true};
}

// A stack of the elements whose start tag begins before `upTo`, outermost first. Each branch moves
// `i` past one whole piece of markup, so a "<" inside a comment, CDATA section or instruction
// opens nothing.
std::vector<OpenElement> OpenElements(std::string_view text, size_t upTo) {
    std::vector<OpenElement> open;
    for (size_t i = text.find('<'); i < upTo; i = text.find('<', i)) {
        auto past = [&](std::string_view end) {
            const size_t e = text.find(end, i);
            return e == std::string_view::npos ? text.size() : e + end.size();
        };
        // Comments and CDATA sections are tested before the plain "<!", which both also begin
        // with.
        if (text.substr(i, 4) == "<!--") i = past("-->");
        else if (text.substr(i, 9) == "<![CDATA[") i = past("]]>");
        else if (text.substr(i, 2) == "<?") i = past("?>");
        else if (text.substr(i, 2) == "<!") {
            // Its "[" looked for up to its ">" alone, however many such stand before the end.
            const std::string_view tag = text.substr(i, text.find('>', i) - i);
            i = past(tag.find('[') != std::string_view::npos ? "]>" : ">");
        } else if (text.substr(i, 2) == "</") {
            // The name is not compared: the innermost element goes, which is right as long as the
            // end tags before `upTo` match.
            if (!open.empty()) open.pop_back();
            i = past(">");
        } else {
            const size_t name = i + 1, end = text.find_first_of(" \t\r\n/>", name);
            // A tag that nothing ends before the text does names no element: the elements open
            // are those before it.
            if (end == std::string_view::npos) break;
            open.push_back({text.substr(name, end - name), i});
            char quote = 0;
            // A ">" inside a quoted value does not end the tag, as in <a b="x>y">; `quote` holds
            // the mark that must close the value, so the other kind may stand within it.
            for (i = end; i < text.size() && (quote || text[i] != '>'); ++i)
                if (quote ? text[i] == quote : text[i] == '"' || text[i] == '\'') quote = quote ? 0 : text[i];
            // An element written <a/> holds nothing and leaves the stack at once. In <a b="/"> the
            // character before ">" is the quote, so a stays open.
            if (i > 0 && text[i - 1] == '/') open.pop_back();
            ++i;
        }
    }
    return open;
}

// `bytes` is compared with the marks, `text` is searched for spaces. A file with other content,
// such as a lone comment, keeps the plain message.
Fault NoRoot(std::string_view bytes, std::string_view text) {
    Fault fault{.offset = text.size(), .text = "no root element", .notXml = true};
    struct Mark {
        std::string_view bytes, encoding;
    };
    // The UTF-32 marks need their length given: read as C strings they would stop at the first
    // zero byte, making the first equal to the UTF-16 mark and the second empty.
    static constexpr Mark kMarks[] = {{"\xef\xbb\xbf", "UTF-8"},
                                      {"\xff\xfe", "UTF-16"},
                                      {"\xfe\xff", "UTF-16"},
                                      {std::string_view("\xff\xfe\0\0", 4), "UTF-32"},
                                      {std::string_view("\0\0\xfe\xff", 4), "UTF-32"}};
    if (bytes.empty()) {
        fault.text += ": the file is empty";
    } else if (const auto* mark =
                   std::find_if(std::begin(kMarks), std::end(kMarks), [&](const Mark& m) { return m.bytes == bytes; });
               mark != std::end(kMarks)) {
        fault.offset = 0;
        fault.text += ": the file holds only a byte-order mark, of " + std::string(mark->encoding);
    } else if (const std::string_view rest = text.substr(text.starts_with(kUtf8Mark) ? 3 : 0);
               std::all_of(rest.begin(), rest.end(), IsXmlSpace)) {
        fault.text += ": the file holds only spaces and line breaks";
    }
    return fault;
}

}  // namespace frontends::xmltext
