// Reading the stand-in's JSON files straight into structs, with the on-demand parser: values are
// taken in one pass, in the order the file gives them, and checked as they are taken.
#pragma once

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "JsonScan.h"
#include "kelvane/Math.h"
#include "kelvane/Place.h"

namespace kelvane::jsonread {

namespace od = simdjson::ondemand;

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
    // For a text that is no JSON: where the parser stopped counts over any other place.
    void StoppedAt(const char* at) { at_ = at; }
    // Where in `text`, the text read, the fault stands, without the file's name: without a
    // place of its own, that of the member its path names (the root for none).
    Place PlaceIn(std::string_view text) const;

private:
    void Prepend(std::string step, const char* at);

    std::string reason_, path_, text_;
    const char* at_;
    bool byPath_ = false, sayFound_ = false;
};

// What the parser found wrong with a text that is no JSON, in words of ours.
inline const char* SyntaxFault(simdjson::error_code e);

// Raised for a file that is no JSON text at all.
struct NotJson : Malformed {
    explicit NotJson(simdjson::error_code e, const char* at = nullptr) : Malformed(SyntaxFault(e), at), code(e) {}
    simdjson::error_code code;
};

inline void Malformed::Prepend(std::string step, const char* at) {
    path_.insert(0, step);
    text_ = Place{{}, 0, 0, "member " + path_}.Say(reason_);
    if (!at_ && !byPath_) at_ = at;
}

// The path is a JSON pointer: "/contents/0/elements/3/category", with "~" and "/" of a key
// escaped as "~0" and "~1" so that it reads one way only.
inline void Malformed::Within(std::string_view key, const char* at) {
    std::string step = "/";
    for (char c : key) {
        if (c == '~') step += "~0";
        else if (c == '/') step += "~1";
        else step += c;
    }
    Prepend(std::move(step), at);
}

inline void Malformed::Within(size_t index, const char* at) { Prepend("/" + std::to_string(index), at); }

inline Place Malformed::PlaceIn(std::string_view text) const {
    std::string what = path_.empty() ? std::string() : "member " + path_;
    size_t offset = at_ && at_ >= text.data() && at_ <= text.data() + text.size()
                        ? static_cast<size_t>(at_ - text.data())
                        : jsonscan::Find(text, path_);
    return LineIndex(text).At(offset, {}, std::move(what));
}

inline std::string Malformed::ReasonIn(std::string_view text) const {
    if (!sayFound_ || !at_ || at_ < text.data() || at_ >= text.data() + text.size()) return reason_;
    return reason_ + ", found " + jsonscan::Excerpt(text, static_cast<size_t>(at_ - text.data()));
}

inline const char* SyntaxFault(simdjson::error_code e) {
    switch (e) {
    case simdjson::CAPACITY: return "the file is too large to read";
    case simdjson::DEPTH_ERROR: return "arrays and objects are nested too deeply";
    case simdjson::STRING_ERROR: return "a string holds a malformed escape";
    case simdjson::T_ATOM_ERROR: return "a value that begins with t is not true";
    case simdjson::F_ATOM_ERROR: return "a value that begins with f is not false";
    case simdjson::N_ATOM_ERROR: return "a value that begins with n is not null";
    case simdjson::NUMBER_ERROR: return "a number is malformed";
    case simdjson::UTF8_ERROR: return "the text is not UTF-8";
    case simdjson::EMPTY: return "the file holds no value";
    case simdjson::UNESCAPED_CHARS: return "a string holds a control character that is not escaped";
    case simdjson::UNCLOSED_STRING: return "a string is not closed";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: return "an array or object is not closed";
    case simdjson::TRAILING_CONTENT: return "text after the end of the document";
    case simdjson::TAPE_ERROR: return "a comma, colon, key, bracket or brace is missing or out of place";
    default: return "the text is not JSON";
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
    if (auto fault = jsonscan::FirstFault(text)) return {true, LineIndex(text).At(fault->offset).Say(fault->reason)};
    return {dynamic_cast<const NotJson*>(&e) != nullptr, e.PlaceIn(text).Say(e.ReasonIn(text))};
}

// The text of `size` bytes at `bytes`, in a buffer of `capacity` bytes that leaves the parser
// the room it reads past the end, without the UTF-8 byte-order mark at its head: the places of
// what is read in it stay those of the whole text.
inline simdjson::padded_string_view Unmarked(const char* bytes, size_t size, size_t capacity) {
    size_t mark = std::string_view(bytes, size).starts_with("\xEF\xBB\xBF") ? 3 : 0;
    return simdjson::padded_string_view(bytes + mark, size - mark, capacity - mark);
}

// Raises the error: running out of memory is no fault of the file, and raises std::bad_alloc.
// The failures are out of line, here and below, so that the readers' loops stay small.
[[noreturn, gnu::cold, gnu::noinline]] inline void Raise(simdjson::error_code e) {
    switch (e) {
    case simdjson::MEMALLOC: throw std::bad_alloc();
    // JSON, but not of the form expected.
    case simdjson::INCORRECT_TYPE:
    case simdjson::NUMBER_OUT_OF_RANGE:
    case simdjson::INDEX_OUT_OF_BOUNDS:
    case simdjson::NO_SUCH_FIELD:
    case simdjson::SCALAR_DOCUMENT_AS_VALUE: throw Malformed("expected a value of another kind");
    default: throw NotJson(e);
    }
}

inline void Check(simdjson::error_code e) {
    if (e != simdjson::SUCCESS) Raise(e);
}

// Whether the error of taking a value as some kind says that the value is of another kind: a
// string where a number is expected is no malformed number.
inline bool OfAnotherKind(od::value& v, simdjson::error_code e, od::json_type expected) {
    if (e == simdjson::INCORRECT_TYPE || e == simdjson::NUMBER_OUT_OF_RANGE) return true;
    // A number beyond what the parser holds (past 64 bits, or 1e999) is a number all the same.
    if (e == simdjson::NUMBER_ERROR && jsonscan::IsNumber(v.raw_json_token())) return true;
    od::json_type type;
    return e != simdjson::MEMALLOC && v.type().get(type) == simdjson::SUCCESS && type != expected;
}

// The failure of taking `v` as a value of the kind: "expected " and `expected`, at the value,
// when it is of another kind; else the error itself.
[[noreturn, gnu::cold, gnu::noinline]] inline void Refuse(od::value& v, simdjson::error_code e, od::json_type kind,
                                                          const char* expected) {
    if (!OfAnotherKind(v, e, kind)) Raise(e);
    std::string why = std::string("expected ") + expected;
    if (e == simdjson::NUMBER_ERROR) why += " from -1.7976931348623157e308 to 1.7976931348623157e308";
    throw Malformed::OfValue(std::move(why), v.raw_json_token().data());
}

template <typename T>
T Take(simdjson::simdjson_result<T>&& r) {
    T v{};
    Check(std::move(r).get(v));
    return v;
}

// The kind of JSON value that gives a T.
template <typename T>
constexpr od::json_type KindOf() {
    if constexpr (std::is_same_v<T, od::object>) return od::json_type::object;
    else if constexpr (std::is_same_v<T, od::array>) return od::json_type::array;
    else if constexpr (std::is_same_v<T, std::string_view>) return od::json_type::string;
    else if constexpr (std::is_same_v<T, bool>) return od::json_type::boolean;
    else return od::json_type::number;
}

// The value that `v` gives as a T; a value of another kind, or a number that a T cannot hold,
// is malformed: "expected " and `expected`, at the value.
template <typename T>
T Expect(od::value& v, simdjson::simdjson_result<T>&& result, const char* expected) {
    T out{};
    auto e = std::move(result).get(out);
    if (e != simdjson::SUCCESS) Refuse(v, e, KindOf<T>(), expected);
    return out;
}

// A null value, consumed; anything else is left for the caller.
inline bool IsNull(od::value& v) { return Take(v.is_null()); }

// Refuses `v` as a T: "expected a whole number from MIN to MAX", or the error `e` of taking it
// as a number when it is a number that the parser refuses.
template <typename T>
[[noreturn, gnu::cold, gnu::noinline]] void RefuseInteger(od::value& v, simdjson::error_code e) {
    if (e != simdjson::SUCCESS && !OfAnotherKind(v, e, od::json_type::number)) Raise(e);
    using L = std::numeric_limits<T>;
    throw Malformed::OfValue(
        "expected a whole number from " + std::to_string(L::min()) + " to " + std::to_string(L::max()),
        v.raw_json_token().data());
}

// The value as a T: a whole number within T's range. A fraction, a number out of range and a
// value that is no number are malformed, instead of wrapping into another valid value; 1.0
// counts as the whole number 1.
template <typename T>
T Integer(od::value v) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using L = std::numeric_limits<T>;
    od::number n;
    auto e = v.get_number().get(n);
    if (e == simdjson::SUCCESS) {
        switch (n.get_number_type()) {
        case od::number_type::unsigned_integer:
            if (n.get_uint64() <= static_cast<uint64_t>(L::max())) return static_cast<T>(n.get_uint64());
            break;
        case od::number_type::signed_integer: {
            int64_t i = n.get_int64();
            if (i >= 0 ? static_cast<uint64_t>(i) <= static_cast<uint64_t>(L::max())
                       : L::is_signed && i >= static_cast<int64_t>(L::min()))
                return static_cast<T>(i);
            break;
        }
        default: {
            auto d = static_cast<long double>(n.get_double());
            if (d == std::floor(d) && d >= static_cast<long double>(L::min()) &&
                d <= static_cast<long double>(L::max()))
                return static_cast<T>(d);
        }
        }
    }
    RefuseInteger<T>(v, e);
}

// Null gives the fallback, as an absent field does.
template <typename T>
T OptionalInteger(od::value v, T fallback) {
    return IsNull(v) ? fallback : Integer<T>(v);
}

inline double Number(od::value v) { return Expect(v, v.get_double(), "a number"); }
inline double OptionalNumber(od::value v, double fallback) { return IsNull(v) ? fallback : Number(v); }
inline bool OptionalBoolean(od::value v, bool fallback) {
    return IsNull(v) ? fallback : Expect(v, v.get_bool(), "true or false");
}
inline std::string_view Text(od::value v) { return Expect(v, v.get_string(), "a string"); }
inline std::string OptionalText(od::value v) { return IsNull(v) ? std::string() : std::string(Text(v)); }

// The names of the members of an object read so far, so that a member named a second time is
// refused, not taken over the first in silence. Each name sets one of 64 bits, picked so that the
// members of no kind of record of ours share one: a name finds its bit set only when it is named
// again, is one that nothing reads, or is one of many (an object that maps names or ids to
// values). Only then are the names before it read again from the text, into a set that takes
// every later name of the object too; the members of a record cost a few instructions each.
class NamesSeen {
public:
    // Whether `name`, whose key's opening quote stands at `at`, is among the names seen; it is one
    // of them from now on.
    bool Again(std::string_view name, const char* at) {
        const unsigned first = name.empty() ? 0u : static_cast<unsigned char>(name[0]);
        const uint64_t bit = uint64_t{1} << ((first * 5 + name.size() * 2) & 63);
        if (bits_ & bit) return Among(name, at);
        if (bits_ == 0) first_ = at;
        bits_ |= bit;
        return false;
    }

private:
    [[gnu::noinline]] bool Among(std::string_view name, const char* at) {
        if (!set_) {
            set_ = std::make_unique<std::unordered_set<std::string>>();
            for (auto& n : jsonscan::MemberNames({first_, static_cast<size_t>(at - first_)}))
                set_->insert(std::move(n));
            bits_ = ~uint64_t{0};  // every later name goes to the set
        }
        return !set_->emplace(name).second;
    }

    uint64_t bits_ = 0;
    const char* first_ = nullptr;  // the opening quote of the first key
    std::unique_ptr<std::unordered_set<std::string>> set_;
};

[[noreturn, gnu::cold, gnu::noinline]] inline void RefuseNamedAgain(std::string_view name, const char* at) {
    throw Malformed("\"" + std::string(name) + "\" is named a second time", at);
}

// Calls f(key, value) for every field of an object, in file order, or f(key, value, at) with
// the place of the key's opening quote. A member named a second time is refused at its key.
template <typename F>
void ForEachField(od::object object, F&& f) {
    NamesSeen names;
    for (auto field : object) {
        od::field entry = Take(std::move(field));
        const char* at = entry.key().raw() - 1;  // its opening quote; the key is gone once unescaped
        std::string_view key = Take(entry.unescaped_key());
        if (names.Again(key, at)) RefuseNamedAgain(key, at);
        try {
            if constexpr (std::is_invocable_v<F, std::string_view, od::value, const char*>) f(key, entry.value(), at);
            else f(key, entry.value());
        } catch (Malformed& e) {
            e.Within(key, at);
            throw;
        }
    }
}
template <typename F>
void ForEachField(od::value v, F&& f) {
    ForEachField(Expect(v, v.get_object(), "an object"), std::forward<F>(f));
}
// Refuses an object that lacks the member `name`, at the member of the object that looks like
// a misspelling of it when one does (and is none of the `known` members that it reads). `what`,
// when given, says first what the lack makes of the file.
[[noreturn, gnu::cold, gnu::noinline]] inline void RefuseMissing(od::object& object, std::string_view name,
                                                                 std::span<const std::string_view> known,
                                                                 const char* what = nullptr) {
    std::string why = (what ? std::string(what) + ": " : std::string()) + "missing \"" + std::string(name) + "\"";
    if (object.reset().error() == simdjson::SUCCESS)
        for (auto field : object) {
            od::field entry;
            if (std::move(field).get(entry) != simdjson::SUCCESS) break;
            const char* at = entry.key().raw() - 1;
            std::string_view key;
            if (entry.unescaped_key().get(key) != simdjson::SUCCESS) break;
            if (std::find(known.begin(), known.end(), key) == known.end() && math::LooksMisspelt(key, name))
                throw Malformed(why + " (a misspelt \"" + std::string(key) + "\" stands here)", at);
        }
    throw Malformed(why);
}

// Refuses the value `v` of the member `member` of the object being read, at the value; with
// `sayFound`, the refusal says the value found.
[[noreturn, gnu::cold, gnu::noinline]] inline void RefuseMember(const char* member, od::value& v, std::string why,
                                                                bool sayFound = false) {
    const char* at = v.raw_json_token().data();
    Malformed fault = sayFound ? Malformed::OfValue(std::move(why), at) : Malformed(std::move(why), at);
    fault.Within(member, nullptr);
    throw fault;
}

// The "format" and "version" that head a file of ours, wherever they stand in its root: a head
// without the format expected and version 1 is refused at the value found, which it says, or at
// the member that stands for a missing one.
class FileHead {
public:
    // `notOne` says what a refused head makes of the file; `members` are those the root reads.
    FileHead(std::string_view format, const char* notOne, std::span<const std::string_view> members)
        : expected_(format), notOne_(notOne), members_(members) {}
    // Takes the root's member when it is the format or the version.
    bool Take(std::string_view key, od::value x) {
        if (key == "format") {
            formatValue_ = x;
            format_ = OptionalText(x);
            hasFormat_ = true;
        } else if (key == "version") {
            versionValue_ = x;
            version_ = OptionalInteger<int>(x, 0);
            hasVersion_ = true;
        } else {
            return false;
        }
        return true;
    }
    void Check(od::object& root) {
        if (!hasFormat_) RefuseMissing(root, "format", members_, notOne_);
        if (format_ != expected_) Refuse("format", formatValue_, "\"" + std::string(expected_) + "\"");
        if (!hasVersion_) RefuseMissing(root, "version", members_, notOne_);
        if (version_ != 1) Refuse("version", versionValue_, "1");
    }

private:
    [[noreturn]] void Refuse(const char* member, od::value& v, const std::string& expected) {
        RefuseMember(member, v, std::string(notOne_) + ": expected " + expected, true);
    }
    std::string_view expected_;
    const char* notOne_;
    std::span<const std::string_view> members_;
    std::string format_;
    int version_ = 0;
    bool hasFormat_ = false, hasVersion_ = false;
    od::value formatValue_, versionValue_;  // their places and texts are asked only of a refused head
};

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

// Calls f(index, item) for every item of an array, and says the index of the item that is
// malformed. F returns false to stop.
template <typename F>
void ForEachIndexed(od::array array, F&& f) {
    // One handler for the whole array, not one per item: the items of a mesh's faces are many.
    size_t index = 0;
    od::value v;
    bool taken = false;
    try {
        for (auto item : array) {
            taken = false;
            v = Take(std::move(item));
            taken = true;
            if (!f(index, v)) return;
            ++index;
        }
    } catch (Malformed& e) {
        e.Within(index, taken ? v.raw_json_token().data() : nullptr);
        throw;
    }
}

// Calls f(item) for every item of an array; null counts as an empty array.
template <typename F>
void ForEachItem(od::value v, F&& f) {
    if (IsNull(v)) return;
    ForEachIndexed(Expect(v, v.get_array(), "an array"), [&](size_t, od::value item) {
        f(item);
        return true;
    });
}

inline constexpr const char* kPoint = "a point: an array of three numbers";

// Refuses `v` as a point, for its coordinate `x` of error `e` when it has one: a coordinate that
// the parser refuses as a number gives that error.
[[noreturn, gnu::cold, gnu::noinline]] inline void RefusePoint(od::value& v, od::value* x = nullptr,
                                                               simdjson::error_code e = simdjson::SUCCESS) {
    if (x && !OfAnotherKind(*x, e, od::json_type::number)) Raise(e);
    throw Malformed::OfValue(std::string("expected ") + kPoint, v.raw_json_token().data());
}

// [x, y, z]
inline math::Point ReadPoint(od::value v) {
    double c[3];
    size_t n = 0;
    auto array = Expect(v, v.get_array(), kPoint);
    for (auto item : array) {
        od::value x = Take(std::move(item));
        if (n == 3) RefusePoint(v);
        auto e = x.get_double().get(c[n++]);
        if (e != simdjson::SUCCESS) RefusePoint(v, &x, e);
    }
    if (n != 3) RefusePoint(v);
    return {c[0], c[1], c[2]};
}

}  // namespace kelvane::jsonread
