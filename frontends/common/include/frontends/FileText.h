// What the reading of a file's text shares, below the readers of XML files: the places in the
// text and how a message names what a place stands in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <pugixml.hpp>

#include "kelvane/Place.h"

namespace frontends {

// A UTF-8 text and the places of its bytes (kelvane::LineIndex: each byte counted once, however
// many places are asked).
class TextPlaces {
public:
    TextPlaces() : index_(text_) {}
    explicit TextPlaces(std::string text) : text_(std::move(text)), index_(text_) {}
    TextPlaces(const TextPlaces&) = delete;
    TextPlaces& operator=(const TextPlaces&) = delete;

    const std::string& Text() const { return text_; }
    // The place of the byte at `offset` (the end of the text for an offset past it).
    kelvane::Place At(size_t offset, std::string file = {}, std::string what = {}) const {
        return index_.At(offset, std::move(file), std::move(what));
    }
    // What the places asked have cost (kelvane::LineIndex::Counted).
    size_t Counted() const { return index_.Counted(); }
    // "line 2, column 3 ("word")": where the character of the byte `byte` of the file stands, the
    // text read from the bytes of an encoding of a byte a character (OffsetOfByte), and the word
    // there (WordAround), for a message that names a second place. The last one asked is kept: a
    // message said of each of many names of the file names the same place, found once.
    const std::string& WhereByteStands(size_t byte) const;

private:
    std::string text_;
    kelvane::LineIndex index_;
    mutable std::optional<std::pair<size_t, std::string>> byteStands_;
};

// The place of the byte at `offset` in `places`, with the file; the file alone where the offset or
// the text is not known.
inline kelvane::Place PlaceIn(const TextPlaces* places, std::optional<size_t> offset, const std::string& file) {
    if (!offset || !places) return {file, 0, 0, {}};
    return places->At(*offset, file);
}

// "line 2, column 3": where the byte at `offset` of the text stands, for a message that names a
// second place.
std::string LineAndColumn(const TextPlaces& places, size_t offset);
// The run of characters at `at` without a space, markup or a quote: what a message quotes of a
// name, a comment or the word that a place stands in.
std::string_view WordAround(std::string_view text, size_t at);
// Where in a text read from the bytes of an encoding of a byte a character (each byte one
// character of it, or kept as itself) the character of the byte at `byte` stands.
size_t OffsetOfByte(std::string_view text, size_t byte);
// The other way: at which byte the character at `offset` of such a text stands.
size_t ByteOfOffset(std::string_view text, size_t offset);

// What a message calls the text of an element ("key ParameterPrefix"); without, "element NAME".
using TextNames = std::function<std::string(const pugi::xml_node& element)>;

// What a message calls an element, "element Family", and an attribute of one, "attribute PartsGuid
// of Family": each name of the file said cut (kelvane::NameSaid).
std::string ElementText(const pugi::xml_node& element);
std::string AttributeText(const pugi::xml_node& element, std::string_view name);

}  // namespace frontends
