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

bool LineIndex::EndsLine(size_t i) const {
    // The carriage return of a CRLF ends nothing: its line feed does.
    char c = text_[i];
    return c == '\n' || (c == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'));
}

bool LineIndex::Counts(size_t i) const { return i >= head_ && (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80; }

Place LineIndex::At(size_t offset, std::string file, std::string what) const {
    offset = std::min(offset, text_.size());
    // The walk goes either way from its last stop, so that places asked in any order cost what
    // lies between them, and a column what lies before it on its line.
    bool lineLeft = false;
    for (; offset_ > offset; --offset_) {
        if (EndsLine(offset_ - 1)) --line_, lineLeft = true;
        else if (Counts(offset_ - 1)) --column_;
    }
    if (lineLeft) {
        column_ = 1;
        for (size_t i = offset; i > 0 && !EndsLine(i - 1); --i)
            if (Counts(i - 1)) ++column_;
    }
    for (; offset_ < offset; ++offset_) {
        if (EndsLine(offset_)) ++line_, column_ = 1;
        else if (Counts(offset_)) ++column_;
    }
    return {std::move(file), line_, column_, std::move(what)};
}

}  // namespace kelvane
