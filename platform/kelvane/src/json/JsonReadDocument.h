// The framing of a document: its text without a byte-order mark, its root object, nothing after
// it, and the place where a text that is no JSON stops.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "JsonReadErrors.h"
#include "JsonReadValues.h"

namespace kelvane::jsonread {

// The text of `size` bytes at `bytes`, in a buffer of `capacity` bytes that leaves the parser
// the room it reads past the end, without the UTF-8 byte-order mark at its head: the places of
// what is read in it stay those of the whole text.
inline simdjson::padded_string_view Unmarked(const char* bytes, size_t size, size_t capacity) {
    size_t mark = std::string_view(bytes, size).starts_with("\xEF\xBB\xBF") ? 3 : 0;
    return simdjson::padded_string_view(bytes + mark, size - mark, capacity - mark);
}

// The root object of a document. The parser takes a second document after it for valid JSON,
// so a reader that has gone through the root calls End to refuse what follows.
inline od::object Root(od::document& doc) {
    od::object root;
    auto e = doc.get_object().get(root);
    if (e == simdjson::INCORRECT_TYPE || e == simdjson::SCALAR_DOCUMENT_AS_VALUE) {
        std::string_view token;
        if (doc.raw_json_token().get(token) != simdjson::SUCCESS) throw Malformed("expected an object");
        throw Malformed::OfValue("expected an object", token.data());
    }
    Check(e);
    return root;
}
inline void End(od::document& doc) {
    const char* at = nullptr;
    if (doc.current_location().get(at) != simdjson::OUT_OF_BOUNDS) throw NotJson(simdjson::TRAILING_CONTENT, at);
}

// Reads the document of `text` with read(doc); a text that turns out to be no JSON says where
// the parser stopped, or its end when it ends too soon.
template <typename F>
auto ReadDocument(od::document& doc, std::string_view text, F&& read) {
    try {
        return read(doc);
    } catch (NotJson& e) {
        const char* at = nullptr;
        if (e.code == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) e.StoppedAt(text.data() + text.size());
        else if (doc.current_location().get(at) == simdjson::SUCCESS) e.StoppedAt(at);
        throw;
    }
}

}  // namespace kelvane::jsonread
