// Places in a text: the lines and columns of its offsets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kelvane/Place.h"

using namespace kelvane;

namespace {

// Places are counted in characters, over the line ends of any editor, in one walk for places
// asked in order and without an index of the lines.
TEST(Places, LinesAndColumnsOfEveryLineEnd) {
    const std::string text = "\xEF\xBB\xBF"
                             "ab\ncd\r\nef\rg\xC3\xBCh\r\n\r";
    LineIndex lines(text);
    struct Case {
        size_t offset, line, column;
    };
    // The line feed of a CR LF stands in the column of its carriage return, as a lone line feed would.
    const std::vector<Case> cases{{0, 1, 1},  {3, 1, 1},  {4, 1, 2},  {5, 1, 3},  {6, 2, 1},  {8, 2, 3},
                                  {9, 2, 3},  {10, 3, 1}, {12, 3, 3}, {13, 4, 1}, {14, 4, 2}, {16, 4, 3},
                                  {17, 4, 4}, {19, 5, 1}, {20, 6, 1}, {99, 6, 1}};
    for (const auto& c : cases) {
        Place p = lines.At(c.offset);
        EXPECT_EQ(p.line, c.line) << c.offset;
        EXPECT_EQ(p.column, c.column) << c.offset;
    }
    // Asked backwards, and out of order, the places are the same.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
        Place p = lines.At(it->offset);
        EXPECT_EQ(std::make_pair(p.line, p.column), std::make_pair(it->line, it->column)) << it->offset;
        Place q = LineIndex(text).At(it->offset);
        EXPECT_EQ(std::make_pair(q.line, q.column), std::make_pair(it->line, it->column)) << it->offset;
    }
}

// A place asked before one asked already is counted from the mark left before it, every 4 KiB:
// just before a mark, at it and just after it, the place is where it is, neither a column nor a
// line late.
TEST(Places, APlaceAskedBeforeALaterOneAtTheMarks) {
    // Lines of 63 characters and a line feed: the byte at offset k is on line k / 64 + 1, column
    // k % 64 + 1, and a mark falls on the first byte of a line, just after a line feed.
    std::string text;
    for (int line = 0; line < 4 * 64 + 1; ++line) text += std::string(63, 'a' + line % 26) + "\n";
    LineIndex lines(text);
    lines.At(text.size() - 1);
    for (size_t offset : {4095, 4094, 4096, 4097, 8191, 0, 8192, 12287, 63, 12288, 64, 4033, 4032, 4031, 16383}) {
        Place p = lines.At(offset);
        EXPECT_EQ(std::make_pair(p.line, p.column), std::make_pair(offset / 64 + 1, offset % 64 + 1)) << offset;
    }
}

}  // namespace
