// A strict, slow reading of a JSON text for the cold paths of the readers: where a text that the
// fast parser refused stops being JSON, and where a member that a reader names stands. Both read
// the text once at most and keep nothing of it but the nesting of its arrays and objects.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kelvane::jsonscan {

struct Fault {
    size_t offset;       // of the byte where a strict reading stops
    const char* reason;  // in words of ours
};

// The first place where `text` stops being one JSON text in UTF-8, and why: the offending byte,
// the start of the token that stands where it cannot, the opening quote of a string left open, or
// the end of the text when it ends too soon. A UTF-8 byte-order mark at its head is taken; a
// text in UTF-16 or UTF-32 is named as such at its head. Arrays and objects nest at most
// `maxDepth` deep. None for a JSON text.
std::optional<Fault> FirstFault(std::string_view text, size_t maxDepth);

// The offset of the value that the JSON pointer names ("" the root, "/contents/0/elements/3"),
// in a text that is JSON as far as it goes; where the text lacks a step of the way, the offset of
// the last value on the way that it has. A key named twice is found the first time.
size_t Find(std::string_view text, std::string_view pointer);

// Whether the text begins with a number as JSON writes one, followed by nothing that could go on
// with it.
bool IsNumber(std::string_view text);

}  // namespace kelvane::jsonscan
