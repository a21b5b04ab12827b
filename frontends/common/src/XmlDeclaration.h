// The XML declaration at the head of a file: "<?xml version="1.0" encoding="NAME"
// standalone="yes"?>", read as XML writes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "XmlText.h"

namespace frontends::xmltext {

// The XML declaration at the head of a text: the encoding it names, where that name stands, and a
// fault of its form.
struct Declaration {
    std::string encoding;
    size_t encodingAt = 0;
    size_t end = 0;  // past its "?>"; 0 when there is no declaration
    bool standalone = false;
    bool ofBytes = true;  // the file's characters are of bytes, not of UTF-16's or UTF-32's code units
    std::optional<Fault> fault;
};

// The declaration at the head of the text, past a byte-order mark of UTF-8: "<?xml" in any letter
// case and a space or "?>" opens one ("<?xml-stylesheet" is another instruction), its pseudo-
// attributes in their order, the version first. Its fault where it is not as XML writes one; a
// declaration of no `end` where the text opens with none. `ofBytes`: the file's characters are of
// bytes, as read from it, not of UTF-16's or UTF-32's code units.
Declaration ReadDeclaration(std::string_view text, bool ofBytes = true);

// An encoding that the C library does not know: nothing after the declaration is read.
Fault UnknownEncoding(const Declaration& declaration);

}  // namespace frontends::xmltext
