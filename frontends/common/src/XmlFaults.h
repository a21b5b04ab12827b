// What stops an XML file from loading, said: a fault at its place in the text read, the parser's
// own fault told as what the file holds where it stopped, and a file that holds no root element.
// A file that is no XML at all is told by its kind (XmlFileKinds.h).
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "XmlText.h"
#include "frontends/FileText.h"
#include "kelvane/Error.h"

namespace frontends::xmltext {

// The error of a fault, as a reader gives it: its place, what it stands in, its text, the value
// it stands in (a long one cut) and its hint; after "not XML: " for a fault of XML's form.
kelvane::Error Said(const Fault& fault, const TextPlaces& places);

// Where the parser stopped (`parsed`, of `text`), said as what is there: an element that is not
// ended (where it opens), an end tag where none is open, a comment, a CDATA section or a
// processing instruction that is not closed (at its start), an instruction's target that XML
// keeps for its declaration or that runs into another character; else in the parser's words.
Fault ParserFault(const pugi::xml_parse_result& parsed, std::string_view text, const TextPlaces& places);

// An element open at a place of a text: its name, and where its "<" stands.
struct OpenElement {
    std::string_view name;
    size_t at;
};
// The elements open before `upTo`, the outermost first, found by their tags alone: past
// comments, CDATA sections, processing instructions, a DOCTYPE and its declarations, and the
// quotes of attributes, as a text that the parser has read up to there holds them. A tag that
// nothing ends before the text does names no element: the elements open are those before it.
std::vector<OpenElement> OpenElements(std::string_view text, size_t upTo);

// Why a file that the parser takes has no root element (`bytes` as read, `text` its characters):
// what it holds instead, where it holds nothing but a byte-order mark, or spaces.
Fault NoRoot(std::string_view bytes, std::string_view text);

}  // namespace frontends::xmltext
