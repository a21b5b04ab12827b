// The look at a settings file that the parser takes, for what XML does not take though the
// parser does.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

#include "XmlText.h"
#include "frontends/FileText.h"

namespace frontends::xmltext {

// What the document that the parser read from `text` (in a copy of it from `base`, from which its
// nodes count) holds though XML does not, found in one walk through it in the order of the file,
// up to the first fault found before it (`found`, at `limit`), which the first such replaces: the
// XML declaration or a DOCTYPE out of place, a DOCTYPE not as XML writes one or with declarations
// of its own, a public identifier of characters that it cannot hold, a second root element or a
// text outside it (a reference to a space is none), "--" inside a comment, a name that XML does
// not take past ASCII, an attribute given twice, and a value that FirstBadReference refuses. On
// the way, a fault found before that stands in a value is given the value's name (`texts` names
// the text of an element) and text. `ascii`: the text holds ASCII alone, whose names the parser
// has seen to; `standalone`: its declaration says standalone="yes".
void CheckDocument(const pugi::xml_document& doc, std::string_view text, const char* base, const TextNames& texts,
                   std::optional<Fault>& found, size_t limit, bool ascii, bool standalone);

// The value that the character at `offset` of the text stands in (an attribute's, or an element's
// text, as the file writes it) and what names it, as CheckDocument gives them to a fault there, in
// a document that it found no fault in; without them where it stands in no value.
Fault StandingIn(const pugi::xml_document& doc, std::string_view text, const char* base, const TextNames& texts,
                 size_t offset);

}  // namespace frontends::xmltext
