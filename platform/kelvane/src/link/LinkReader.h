// Reading the link file's blocks into the link model.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "json/JsonRead.h"
#include "kelvane/LinkModel.h"

namespace kelvane::link {

// The members of a link file that its reading passes over unread: each is checked, as the parser
// checks nothing that it skips, and told once for each kind of record that holds it, so that a
// misspelt member is told and not silently dropped.
class MembersPassedOver {
public:
    // Of the members of `text`, the text read, which must outlive this.
    explicit MembersPassedOver(std::string_view text) : text_(text) {}
    // Passes over the member `key` of a record of `kind` ("an element"), whose key stands at
    // `at`, the record reading the members `known`: its value is refused (jsonread::Malformed)
    // where it is no JSON, names a member twice in an object, or has anything but a comma or the
    // record's closing brace after it, and else noted.
    void Pass(const char* kind, std::string_view key, const char* at, jsonread::od::value& value,
              std::span<const std::string_view> known);
    // One line for each name noted, in the order of the text, placed in the text (`file` the
    // name of its file).
    std::vector<std::string> Lines(const std::string& file) const;

private:
    static constexpr size_t kMostNames = 100;
    struct Noted {
        const char* at;
        std::string text;
    };
    std::string_view text_;
    std::unordered_set<std::string> seen_;  // kind, a zero byte and the name
    std::vector<Noted> noted_;
    size_t more_ = 0;  // the names past kMostNames
};

// Builds one contents block from its JSON value; raises jsonread::Malformed on a malformed block.
// What it passes over goes to `passed`, of the text that the block stands in.
class ContentsReader {
public:
    static std::unique_ptr<RevitContents> Read(jsonread::od::value block, MembersPassedOver& passed);
};

}  // namespace kelvane::link
