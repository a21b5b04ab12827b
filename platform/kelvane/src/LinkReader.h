// Reading the link file's blocks into the link model.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "JsonRead.h"
#include "kelvane/LinkModel.h"

namespace kelvane::link {

// The members of a link file that its reading passes over, each name once for each kind of
// record that holds it, so that a misspelt member is told and not silently dropped.
class MembersPassedOver {
public:
    // Notes the member `key` of a record of `kind` ("an element") whose key stands at `at`,
    // the record reading the members `known`.
    void Note(const char* kind, std::string_view key, const char* at, std::span<const std::string_view> known);
    // One line for each name noted, in the order of the text, placed in the text (`file` the
    // name of its file).
    std::vector<std::string> Lines(std::string_view text, const std::string& file) const;

private:
    static constexpr size_t kMostNames = 100;
    struct Noted {
        const char* at;
        std::string text;
    };
    std::unordered_set<std::string> seen_;  // kind, a zero byte and the name
    std::vector<Noted> noted_;
    size_t more_ = 0;  // the names past kMostNames
};

// Builds one contents block from its JSON value; raises jsonread::Malformed on a malformed block.
// What it passes over goes to `ignored` when one is given.
class ContentsReader {
public:
    static std::unique_ptr<RevitContents> Read(jsonread::od::value block, MembersPassedOver* ignored = nullptr);
};

}  // namespace kelvane::link
