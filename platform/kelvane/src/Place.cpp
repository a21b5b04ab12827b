#include "kelvane/Place.h"

#include <algorithm>

namespace kelvane {

std::string Place::Say(std::string_view text) const {
    std::string out = file;
    if (line > 0) {
        if (!out.empty()) out += ", ";
        out += "line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    if (!what.empty()) {
        if (!out.empty()) out += ": ";
        out += what;
    }
    if (!out.empty() && !text.empty()) out += ": ";
    out += text;
    return out;
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        starts_.push_back(at + 1);
}

Place LineIndex::At(size_t offset, std::string file, std::string what) const {
    offset = std::min(offset, text_.size());
    auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    size_t start = *(next - 1);
    // A column counts characters: the bytes that continue a UTF-8 sequence do not count, nor
    // does the byte-order mark at the head of the file.
    size_t column = 1;
    for (size_t i = start; i < offset; ++i)
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    if (start == 0 && offset >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") --column;
    return {std::move(file), static_cast<size_t>(next - starts_.begin()), column, std::move(what)};
}

}  // namespace kelvane
