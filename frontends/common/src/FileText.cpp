/*
 * Turns places in an XML text into wording for messages, mapping a byte position to a UTF-8 offset
 * by counting each character as one byte.
 */
#include "frontends/FileText.h"

#include <algorithm>

#include "XmlText.h"
#include "kelvane/Error.h"
#include "kelvane/Utf8.h"

namespace frontends {

std::string LineAndColumn(const TextPlaces& places, size_t offset) {
    const kelvane::Place place = places.At(offset);
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

std::string_view WordAround(std::string_view text, size_t at) {
    constexpr std::string_view kEnds = " \t\r\n<>\"'=/&;";
    const size_t before = text.find_last_of(kEnds, at);
    const size_t from = before == std::string_view::npos ? 0 : before + 1;
    return text.substr(from, text.find_first_of(kEnds, at) - from);
}

// Gives the text's size when `byte` lies past its end. In "é<a", byte 1 gives offset 2, as "é"
// takes two bytes in UTF-8.
size_t OffsetOfByte(std::string_view text, size_t byte) {
    size_t at = 0;
    // The least step of 1 keeps the walk moving where Utf8Length gives 0.
    for (size_t k = 0; k < byte && at < text.size(); ++k)
        at += std::max<size_t>(kelvane::Utf8Length(text.substr(at)), 1);
    return at;
}

// An offset inside a character counts that character as passed: offset 1 in "é" gives 1.
size_t ByteOfOffset(std::string_view text, size_t offset) {
    size_t byte = 0;
    for (size_t at = 0; at < offset && at < text.size(); ++byte)
        at += std::max<size_t>(kelvane::Utf8Length(text.substr(at)), 1);
    return byte;
}

// Only the last byte asked for is kept, so the returned reference is good until another byte is
// asked for.
const std::string& TextPlaces::WhereByteStands(size_t byte) const {
    if (!byteStands_ || byteStands_->first != byte) {
        const size_t at = OffsetOfByte(text_, byte);
        byteStands_.emplace(byte, LineAndColumn(*this, at) + " (" + xmltext::QuotedValue(WordAround(text_, at)) + ")");
    }
    return byteStands_->second;
}

std::string ElementText(const pugi::xml_node& element) { return "element " + kelvane::NameSaid(element.name()); }

std::string AttributeText(const pugi::xml_node& element, std::string_view name) {
    return "attribute " + kelvane::NameSaid(name) + " of " + kelvane::NameSaid(element.name());
}

}  // namespace frontends
