// How kelvane tells: the one way that every call which can fail says what went wrong, what it
// was doing ("cannot write"), on what (a path), and why (the system's error number, a reason of
// its own, or both). Beneath the file layer and the rest of kelvane alike. Above the file layer
// an object whose calls can fail gives the result its call is to give (true when a file opened,
// a load's code) and keeps the Error of the last call that failed, read by its Failure(); the
// helpers beneath such calls return an Error or a Result; a failure that is to end a run rises
// as a RaisedError.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kelvane {

// A path, an argument or a value as a message names it: in double quotes, so that a name of
// spaces, or one with spaces at its ends, shows (the line writer escapes what else would not
// show). The one way that a message names a path, in an Error's object and in its reason alike.
std::string Quoted(std::string_view path);

class [[nodiscard]] Error {
public:
    // No error.
    Error() = default;
    // `object` is the path acted on, said quoted; empty, none. `code` is the errno of the call that
    // failed.
    static Error Of(std::string action, std::string object, int code) {
        return Error(std::move(action), std::move(object), code, {});
    }
    static Error Because(std::string action, std::string object, std::string reason, int code = 0) {
        return Error(std::move(action), std::move(object), code, std::move(reason));
    }
    // An error said whole, for a fault that is no action on an object: what a database refuses
    // ("a level needs a name"), a reader's fault at its place ("line 3, column 7: ...").
    static Error Said(std::string text) { return Error(std::move(text), {}, 0, {}); }

    // True when there is an error: one made by Of, Because or Said, whatever it says.
    explicit operator bool() const { return failed_; }
    // The errno it was made with (0: none).
    int Code() const { return code_; }
    // "<action> "<object>": <reason>: <the error number's text>", leaving out what is not given.
    std::string Text() const;
    // The same error with `more` said after its reason.
    Error With(const std::string& more) const;

private:
    Error(std::string action, std::string object, int code, std::string reason)
        : action_(std::move(action)), object_(std::move(object)), reason_(std::move(reason)), code_(code),
          failed_(true) {}
    std::string action_, object_, reason_;
    int code_ = 0;
    bool failed_ = false;
};

// An error raised, where a failure is to rise to the run's frame rather than be returned: what the
// core library raises, a working folder that cannot be made, a family file that does not open.
// The frame writes its text, what(), to the log.
class RaisedError : public std::runtime_error {
public:
    explicit RaisedError(Error error) : std::runtime_error(error.Text()), error_(std::move(error)) {}
    const Error& Failure() const { return error_; }

private:
    Error error_;
};

// A value, or the error that kept it from being had: never both, never neither. The value of a
// result that holds an error is not to be had: Value() throws std::logic_error.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    // `error` must be one: a result of no error and no value is a fault of its maker's.
    Result(Error error) : error_(std::move(error)) {
        if (!error_) throw std::logic_error("a result was made of no error and no value");
    }

    bool HasValue() const { return value_.has_value(); }
    // The error; no error when there is a value.
    const Error& Failure() const { return error_; }
    T& Value() & { return Checked(); }
    const T& Value() const& { return const_cast<Result*>(this)->Checked(); }
    T&& Value() && { return std::move(Checked()); }

private:
    T& Checked() {
        if (!value_) throw std::logic_error("the value of a failed result was used: " + error_.Text());
        return *value_;
    }
    std::optional<T> value_;
    Error error_;
};

}  // namespace kelvane
