// The head of every file of ours: its format and its version.
#pragma once

#include <simdjson.h>

#include <span>
#include <string>
#include <string_view>

#include "JsonReadObjects.h"
#include "JsonReadValues.h"

namespace kelvane::jsonread {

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

}  // namespace kelvane::jsonread
