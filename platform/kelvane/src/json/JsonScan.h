// A strict, slow reading of a JSON text for the cold paths of the readers: where a text that the
// fast parser refused stops being JSON, whether a member's value that a reader passes over is
// JSON up to the comma or brace after it, and where a member that a reader names stands. Each
// reads the text once at most and keeps nothing of it but the nesting of its arrays and objects
// (and, for a value passed over, the names of its open objects).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::jsonscan {

struct Fault {
    size_t offset;              // of the byte where a strict reading stops
    std::string reason;         // in words of ours
    bool repeatedName = false;  // the text is JSON, but an object in it names a member twice
    bool cutOff = false;        // the text ends inside the string whose quote stands at offset
};

// The first place where `text` stops being one JSON text in UTF-8, and why: the offending byte,
// the start of the token that stands where it cannot, the opening quote of a string left open, or
// the end of the text when it ends too soon. A UTF-8 byte-order mark at its head is taken; a
// text in UTF-16 or UTF-32 is named as such at its head, where its first bytes show it (a mark,
// or the zero bytes around its first two characters, which are ASCII in any JSON text). Arrays
// and objects nest to any depth: nesting is no fault, and it costs a bit a level. None for a JSON
// text.
std::optional<Fault> FirstFault(std::string_view text);

// The first fault of the value of an object's member that starts at `offset` of `text` (after
// white space), as FirstFault says it, or else the second member of the same name in one of its
// objects, at its key (the earliest such second member); or else what stands after the value
// where the comma or the brace that ends the member belongs. For the values that a reader passes
// over unread, which the parser skips to read on at that comma or brace, checking nothing on the
// way: memory grows with the names of the open objects.
std::optional<Fault> MemberValueFault(std::string_view text, size_t offset);

// The value at `offset` of a text that is JSON as far as it goes, as the text writes it, for a
// message: white space outside its strings made one space, and cut short past `longest`
// characters.
std::string Excerpt(std::string_view text, size_t offset, size_t longest = 40);

// The offset of the value that the JSON pointer names ("" the root, "/contents/0/elements/3"),
// in a text that is JSON as far as it goes; where the text lacks a step of the way, the offset of
// the last value on the way that it has. A key named twice is found the first time.
size_t Find(std::string_view text, std::string_view pointer);

// The names of the members in `members`, the text of an object that is JSON as far as it goes
// from the opening quote of its first key to the key of a later member, unescaped and in order.
std::vector<std::string> MemberNames(std::string_view members);

// The number of items of the array at `offset` (after white space) when each is a whole number
// written without a fraction or an exponent; 0 for any other value.
size_t WholeNumbers(std::string_view text, size_t offset);

// Whether the text begins with a number as JSON writes one, followed by nothing that could go on
// with it.
bool IsNumber(std::string_view text);

}  // namespace kelvane::jsonscan
