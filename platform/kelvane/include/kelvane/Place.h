// Where in a file a value, a fault or a part that is ignored stands, said the same way by every
// reader of the programs' files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct Place {
    std::string file;   // empty when the sentence around the text names the file already
    size_t line = 0;    // from 1; 0 when not known
    size_t column = 0;  // from 1, in characters
    std::string what;   // the element, attribute, key or member, e.g. "member /contents/2/elements/5/id"

    // "FILE, line L, column C: WHAT: TEXT", each part that is not known left out.
    std::string Say(std::string_view text) const;
};

// The line and column of byte offsets in one text, each byte counted once from the head however
// many places are asked: the count goes on from the last place asked, and a place before it is
// counted from the nearest of the marks that the count leaves every few kilobytes (a few bytes
// per 4 KiB counted: no index of the lines, so that one place takes next to no memory however many
// lines the text has). A line ends at a line feed, a carriage return and line feed, or a carriage
// return alone; a column counts characters (the bytes that continue a UTF-8 sequence do not count,
// nor does the byte-order mark at the head of the text, nor the carriage return of a CR LF: a
// place at the end of a line is the same whatever ends it). The text must outlive the index; one
// thread at a time.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    // The line and column of the byte at `offset` (the end of the text for an offset past it).
    Place At(size_t offset, std::string file = {}, std::string what = {}) const;
    // How many bytes have been counted so far, a byte counted again each time: what the places
    // asked have cost.
    size_t Counted() const { return counted_; }

private:
    struct Mark {
        size_t offset = 0, line = 1, column = 1;
    };
    static constexpr size_t kMarkEvery = 4096;
    void CountTo(Mark& at, size_t offset, bool leaveMarks) const;

    std::string_view text_;
    size_t head_;  // the bytes of the byte-order mark, which no column counts
    mutable Mark last_;
    mutable std::vector<Mark> marks_;  // of the bytes at 0, kMarkEvery, 2 kMarkEvery ... counted so far
    mutable size_t counted_ = 0;
};

}  // namespace kelvane
