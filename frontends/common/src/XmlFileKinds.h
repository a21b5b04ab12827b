// A file given where XML is wanted that is of another kind, told as what it is: by the bytes it
// begins with, a file of no text at all (an image, an archive, a program), or by its text, a file
// in another form (INI, JSON).
#pragma once

#include <optional>
#include <string_view>

#include "XmlText.h"

namespace frontends::xmltext {

// A file that is no XML, said as what it looks like: an INI file, by its first section line and
// the key=value lines after it, whatever comments (";", "#") stand before it, said at that line;
// JSON, as a link file and a project are, where a JSON parser reads its first value; else, one
// that begins with "{" or "[", no XML. None for a text that begins otherwise.
std::optional<Fault> OtherForm(std::string_view text);

// A file of no text at all, said as what it is by the bytes it begins with (an image, a PDF, an
// archive, as an Office document of today is, a program): no encoding would read it, nor a
// declaration make it XML. None for any other file.
std::optional<Fault> NoText(std::string_view bytes);

}  // namespace frontends::xmltext
