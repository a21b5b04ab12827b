/*
 * Turns byte offsets of a text into lines and columns, and words such places for messages.
 * LineIndex counts forward from the furthest point it has reached and leaves marks on the way, so
 * that an earlier offset is counted from the nearest mark before it and not from the start. At is
 * const yet moves this shared state.
 */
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

LineIndex::LineIndex(std::string_view text) : text_(text), head_(text.starts_with("\xEF\xBB\xBF") ? 3 : 0) {}

void LineIndex::CountTo(Mark& at, size_t offset, bool leaveMarks) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const size_t size = text_.size();
    counted_ += offset - at.offset;
    for (; at.offset < offset; ++at.offset) {
        if (leaveMarks && at.offset % kMarkEvery == 0 && at.offset / kMarkEvery == marks_.size()) marks_.push_back(at);
        const unsigned char c = bytes[at.offset];
        // The carriage return of a CR LF ends nothing, nor is it a character of the line: its line
        // feed ends the line, in the column that the carriage return stands in.
        const bool crOfCrLf = c == '\r' && at.offset + 1 < size && bytes[at.offset + 1] == '\n';
        if (c == '\n' || (c == '\r' && !crOfCrLf)) {
            ++at.line;
            at.column = 1;
        } else if (at.offset >= head_ && (c & 0xC0) != 0x80 && !crOfCrLf) {
            // Only a character's first byte counts, so after a line feed and "é" the next
            // character is in column 2.
            ++at.column;
        }
    }
}

Place LineIndex::At(size_t offset, std::string file, std::string what) const {
    offset = std::min(offset, text_.size());
    Mark at;
    if (offset >= last_.offset) {
        CountTo(last_, offset, true);
        at = last_;
    } else {
        // This mark exists: last_ has passed offset, and so every multiple of kMarkEvery up to it.
        at = marks_[offset / kMarkEvery];
        CountTo(at, offset, false);
    }
    return {std::move(file), at.line, at.column, std::move(what)};
}

}  // namespace kelvane
