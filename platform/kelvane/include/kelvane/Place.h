// Where in a file a value, a fault or a part that is ignored stands, said the same way by every
// reader of the programs' files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct Place {
    std::string file;    // empty when the sentence around the text names the file already
    size_t line = 0;     // from 1; 0 when not known
    size_t column = 0;   // from 1, in characters
    std::string what;    // the element, attribute, key or member, e.g. "member /contents/2/elements/5/id"

    // "FILE, line L, column C: WHAT: TEXT", each part that is not known left out.
    std::string Say(std::string_view text) const;
};

// The lines of one text, so that the line and column of many byte offsets are found without
// reading the text again for each. The text must outlive the index.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    // The line and column of the byte at `offset` (the end of the text for an offset past it).
    Place At(size_t offset, std::string file = {}, std::string what = {}) const;

private:
    std::string_view text_;
    std::vector<size_t> starts_;  // the offset of each line's first byte
};

}  // namespace kelvane
