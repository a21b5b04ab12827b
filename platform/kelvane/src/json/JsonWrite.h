// Writing the stand-in's JSON files as a stream of tokens, in the forms that files written
// before have: no spaces, escapes as the JSON library of the tests writes them, and numbers in
// its layout with the shortest digits that read back as the same number.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kelvane/Math.h"

namespace kelvane::jsonwrite {

// Raised for text that is not UTF-8: no file may hold it.
struct BadText : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Appends tokens to a string; commas go in by themselves between the values of an array or an
// object and between the fields of an object.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view key);

    void String(std::string_view text);
    void Int(int64_t v);
    void UInt(uint64_t v);
    void Double(double v);  // null when not finite, as the JSON library writes it
    void Bool(bool v) { Token(v ? "true" : "false"); }
    void Null() { Token("null"); }
    void Point(const math::Point& p);
    // A value already in JSON form.
    void Raw(std::string_view json) { Token(json); }

    std::string& Out() { return out_; }

private:
    void Separate() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    void Open(char c) {
        Separate();
        out_ += c;
        first_ = true;
    }
    void Close(char c) {
        out_ += c;
        first_ = false;
    }
    void Token(std::string_view t) {
        Separate();
        out_.append(t);
    }

    std::string& out_;
    bool first_ = true;  // no value yet in the open array or object, or a key was just written
};

// The JSON text without the spaces between its tokens; raises BadText when it is not valid
// JSON (the structure, every number, literal and escape checked).
std::string Compact(std::string_view json);

}  // namespace kelvane::jsonwrite
