// How a reader of the stand-in's JSON files fails: the file is not of the form expected, or is no
// JSON at all; and the refusal of a text in words, with its place.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "JsonScan.h"
#include "kelvane/Error.h"
#include "kelvane/Place.h"

namespace kelvane::jsonread {

// Raised for a file that is not of the form expected: a value of the wrong kind, a number that
// its field cannot hold, a missing field. The readers map it to their "malformed" result. It
// says what was expected, and where: each object and array that it leaves on its way out adds
// its key or index to the member's path, and the innermost of them that knows it the place in
// the text. A fault found once the values are gone is placed by its path instead (AtMember).
class Malformed : public std::runtime_error {
public:
    explicit Malformed(std::string reason, const char* at = nullptr)
        : std::runtime_error(reason), reason_(std::move(reason)), text_(reason_), at_(at) {}
    // A value refused for what it is, at `at`: the refusal says what was found there.
    static Malformed OfValue(std::string reason, const char* at) {
        Malformed e(std::move(reason), at);
        e.sayFound_ = true;
        return e;
    }
    // A fault placed at the member its path names, when the text is read again to say it.
    static Malformed AtMember(std::string reason) {
        Malformed e(std::move(reason));
        e.byPath_ = true;
        return e;
    }
    // "member /PATH/TO/IT: REASON"
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& Reason() const { return reason_; }
    // The reason, and for a value refused for what it is ", found " and the value as `text`, the
    // text read, writes it.
    std::string ReasonIn(std::string_view text) const;
    // The member within a key of an object, or within an item of an array; `at`, the place of
    // that key or item, counts when no inner place is known.
    void Within(std::string_view key, const char* at);
    void Within(size_t index, const char* at);
    // A point of another number of numbers: the refusal says so when they are whole numbers that
    // a decimal comma would have made of three (1,5 is two numbers).
    void SayDecimalCommas() { decimalCommas_ = true; }
    // For a text that is no JSON: where the parser stopped counts over any other place.
    void StoppedAt(const char* at) { at_ = at; }
    // Where in `text`, the text read, the fault stands, without the file's name: without a
    // place of its own, that of the member its path names (the root for none).
    Place PlaceIn(std::string_view text) const;

private:
    void Prepend(std::string step, const char* at, std::string shown = {});

    // The path as the refusal says it (`shown_`): a long key cut, as a value is quoted, so that a
    // key of a mebibyte makes no refusal of one; the path whole finds the member.
    std::string reason_, path_, shown_, text_;
    const char* at_;
    bool byPath_ = false, sayFound_ = false, decimalCommas_ = false;
};

// What the parser found wrong with a text that is no JSON, in words of ours.
inline const char* SyntaxFault(simdjson::error_code e);

// Raised for a file that is no JSON text at all.
struct NotJson : Malformed {
    explicit NotJson(simdjson::error_code e, const char* at = nullptr) : Malformed(SyntaxFault(e), at), code(e) {}
    simdjson::error_code code;
};

inline void Malformed::Prepend(std::string step, const char* at, std::string shown) {
    shown_.insert(0, shown.empty() ? step : shown);
    path_.insert(0, step);
    text_ = Place{{}, 0, 0, "member " + shown_}.Say(reason_);
    if (!at_ && !byPath_) at_ = at;
}

// The path is a JSON pointer: "/contents/0/elements/3/category", with "~" and "/" of a key
// escaped as "~0" and "~1" so that it reads one way only.
inline void Malformed::Within(std::string_view key, const char* at) {
    auto escaped = [](std::string_view key) {
        std::string step = "/";
        for (char c : key) {
            if (c == '~') step += "~0";
            else if (c == '/') step += "~1";
            else step += c;
        }
        return step;
    };
    const CutValue cut = ValueCut(key);
    Prepend(escaped(key), at, cut.more.empty() ? std::string() : escaped(cut.head) + cut.more);
}

inline void Malformed::Within(size_t index, const char* at) { Prepend("/" + std::to_string(index), at); }

inline Place Malformed::PlaceIn(std::string_view text) const {
    std::string what = path_.empty() ? std::string() : "member " + shown_;
    size_t offset = at_ && at_ >= text.data() && at_ <= text.data() + text.size()
                        ? static_cast<size_t>(at_ - text.data())
                        : jsonscan::Find(text, path_);
    return LineIndex(text).At(offset, {}, std::move(what));
}

inline std::string Malformed::ReasonIn(std::string_view text) const {
    if (!sayFound_ || !at_ || at_ < text.data() || at_ >= text.data() + text.size()) return reason_;
    const size_t offset = static_cast<size_t>(at_ - text.data());
    std::string reason = reason_;
    if (const size_t n = decimalCommas_ ? jsonscan::WholeNumbers(text, offset) : 0; n > 3 && n <= 6)
        reason += " (the decimal sign is a point: 1,5 is two numbers)";
    return reason + ", found " + jsonscan::Excerpt(text, offset);
}

inline const char* SyntaxFault(simdjson::error_code e) {
    switch (e) {
    case simdjson::CAPACITY:
        return "the file is too large to read";
    case simdjson::DEPTH_ERROR:
        return "arrays and objects are nested too deeply";
    case simdjson::STRING_ERROR:
        return "a string holds a malformed escape";
    case simdjson::T_ATOM_ERROR:
        return "a value that begins with t is not true";
    case simdjson::F_ATOM_ERROR:
        return "a value that begins with f is not false";
    case simdjson::N_ATOM_ERROR:
        return "a value that begins with n is not null";
    case simdjson::NUMBER_ERROR:
        return "a number is malformed";
    case simdjson::UTF8_ERROR:
        return "the text is not UTF-8";
    case simdjson::EMPTY:
        return "the file holds no value";
    case simdjson::UNESCAPED_CHARS:
        return "a string holds a control character that is not escaped";
    case simdjson::UNCLOSED_STRING:
        return "a string is not closed";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
        return "an array or object is not closed";
    case simdjson::TRAILING_CONTENT:
        return "text after the end of the document";
    case simdjson::TAPE_ERROR:
        return "a comma, colon, key, bracket or brace is missing or out of place";
    default:
        return "the text is not JSON";
    }
}

// A refusal of `text` in words, with its place.
struct Refusal {
    bool notJson;      // the text is no JSON
    std::string said;  // "line L, column C: member PATH: REASON"
};
// A text that is no JSON is refused where a strict reading stops, and why, whatever the fast
// parser refused: it often finds out only further on, or takes a value broken in its syntax for
// one of the wrong kind. Its own word stands where the strict reading finds nothing amiss (a file
// too large for it).
[[gnu::cold]] inline Refusal Refused(const Malformed& e, std::string_view text) {
    if (auto fault = jsonscan::FirstFault(text)) {
        LineIndex lines(text);
        const Place at = lines.At(fault->offset);
        std::string reason = fault->reason;
        // A text cut off inside a string is placed at the string's quote, which may stand far from
        // the end: where the end is, too.
        if (fault->cutOff) {
            const Place end = lines.At(text.size());
            reason += ", at line " + std::to_string(end.line) + ", column " + std::to_string(end.column);
        }
        return {true, at.Say(reason)};
    }
    return {dynamic_cast<const NotJson*>(&e) != nullptr, e.PlaceIn(text).Say(e.ReasonIn(text))};
}

}  // namespace kelvane::jsonread
