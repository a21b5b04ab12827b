// Where in a file a value, a fault or a part that is ignored stands, said the same way by every
// reader of the programs' files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

struct Place {
    std::string file;    // empty when the sentence around the text names the file already
    size_t line = 0;     // from 1; 0 when not known
    size_t column = 0;   // from 1, in characters
    std::string what;    // the element, attribute, key or member, e.g. "member /contents/2/elements/5/id"

    // "FILE, line L, column C: WHAT: TEXT", each part that is not known left out.
    std::string Say(std::string_view text) const;
};

// The line and column of byte offsets in one text. Nothing is indexed, so that one place takes
// no memory however many lines the text has: the index walks from the last place it found to
// the next, and places asked in the order of the text cost one reading of it in all.
// A line ends at a line feed, a carriage return and line feed, or a carriage return alone; a
// column counts characters (the bytes that continue a UTF-8 sequence do not count, nor does the
// byte-order mark at the head of the text). The text must outlive the index.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    // The line and column of the byte at `offset` (the end of the text for an offset past it).
    Place At(size_t offset, std::string file = {}, std::string what = {}) const;

private:
    bool EndsLine(size_t i) const;  // whether the byte at i ends its line
    bool Counts(size_t i) const;    // whether the byte at i begins a character that a column counts
    std::string_view text_;
    size_t head_;  // the bytes of the byte-order mark, which no column counts
    // The walk's last stop: its offset, line and column.
    mutable size_t offset_ = 0, line_ = 1, column_ = 1;
};

}  // namespace kelvane
