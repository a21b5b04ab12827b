// How the file layer tells: the one way it says what went wrong, what it was doing ("cannot
// write"), on what (a path), and why (the system's error number, a reason of its own, or both);
// and where it says what it did on its own.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace kelvane::files {

// Where the file layer says what it did on its own: what it undid, removed, kept or left alone of
// what an earlier run left. Empty: nowhere.
using LogLine = std::function<void(const std::string&)>;

class [[nodiscard]] Error {
public:
    // No error.
    Error() = default;
    // `code` is the errno of the call that failed.
    static Error Of(std::string action, std::string object, int code) {
        return Error(std::move(action), std::move(object), code, {});
    }
    static Error Because(std::string action, std::string object, std::string reason, int code = 0) {
        return Error(std::move(action), std::move(object), code, std::move(reason));
    }

    // True when there is an error: one made by Of or Because, whatever it says.
    explicit operator bool() const { return failed_; }
    const std::string& Action() const { return action_; }
    const std::string& Object() const { return object_; }
    int Code() const { return code_; }
    const std::string& Reason() const { return reason_; }
    // "<action> <object>: <reason>: <the error number's text>", leaving out what is not given.
    std::string Text() const;

private:
    Error(std::string action, std::string object, int code, std::string reason)
        : action_(std::move(action)), object_(std::move(object)), reason_(std::move(reason)), code_(code),
          failed_(true) {}
    std::string action_, object_, reason_;
    int code_ = 0;
    bool failed_ = false;
};

// A value, or the error that kept it from being had (then `value` is its default).
template <typename T>
struct [[nodiscard]] Result {
    Result() = default;
    Result(T v) : value(std::move(v)) {}
    Result(Error e) : error(std::move(e)) {}
    T value{};
    Error error;
};

}  // namespace kelvane::files
