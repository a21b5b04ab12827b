// The members of an object, taken in file order: a member named a second time is refused, and a
// missing or refused member is placed where the file shows it.
#pragma once

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "JsonReadErrors.h"
#include "JsonReadValues.h"
#include "JsonScan.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/Error.h"

namespace kelvane::jsonread {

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
    throw Malformed(QuotedValue(name) + " is named a second time", at);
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
// The key of a member of an object gone through before, unescaped from the text, not by the
// parser: the parser unescapes into a buffer that holds each string of the document once, and a
// key unescaped there a second time is written past its end. The key's closing quote is there, as
// the parser found it.
inline std::string KeyAgain(od::field& entry) {
    const char* open = entry.key().raw() - 1;
    size_t close = 1;
    for (bool escaped = false; escaped || open[close] != '"'; ++close) escaped = !escaped && open[close] == '\\';
    std::vector<std::string> names = jsonscan::MemberNames({open, close + 1});
    return names.empty() ? std::string() : std::move(names.front());
}

// Refuses an object that lacks the member `name`, at the member of the object that looks like
// a misspelling of it when one does (and is none of the `known` members that it reads). `what`,
// when given, says first what the lack makes of the file. The object has been gone through.
[[noreturn, gnu::cold, gnu::noinline]] inline void RefuseMissing(od::object& object, std::string_view name,
                                                                 std::span<const std::string_view> known,
                                                                 const char* what = nullptr) {
    std::string why = (what ? std::string(what) + ": " : std::string()) + "missing \"" + std::string(name) + "\"";
    if (object.reset().error() == simdjson::SUCCESS)
        for (auto field : object) {
            od::field entry;
            if (std::move(field).get(entry) != simdjson::SUCCESS) break;
            const char* at = entry.key().raw() - 1;
            const std::string key = KeyAgain(entry);
            if (std::find(known.begin(), known.end(), key) == known.end() && LooksMisspelt(key, name))
                throw Malformed(why + " (a misspelt \"" + key + "\" stands here)", at);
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

}  // namespace kelvane::jsonread
