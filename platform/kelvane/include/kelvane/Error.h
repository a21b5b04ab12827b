// How kelvane tells: the one way that every call which can fail says what went wrong, what it
// was doing ("cannot write"), on what (a path), and why (the system's error number, a reason of
// its own, or both). Beneath the file layer and the rest of kelvane, and in the front ends, the
// rule is one:
// - A call that can fail returns an Error, or a Result of what it gives.
// - A failure that is to end a run rises as a RaisedError, whose text the run's frame writes in
//   the log.
// - A call that must give a result of another form (true when a file opened, a load's code, a
//   run's result) gives it, and its object's Failure() is the reason of that call and of no
//   other: every such call keeps it in a LastFailure, through Keep around a call or a body that
//   gives the Error, so that it is no error when the call went well and never the reason of an
//   earlier call.
// A reason is never dropped unseen. In the sanitized build (KELVANE_CHECKED_ERRORS) an Error that
// holds a failure must be looked at, its text or code read, or handed on: copied or moved into
// another Error, a Result, a RaisedError, which then carries the duty. One destroyed or overwritten
// before that stops the program, saying it and where; Drop lets one go on purpose. The other
// builds keep no such mark.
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
// A value that a user's file, a peer or the environment gives, quoted as a message names it: one
// of more than 200 bytes cut at a character, with how many bytes more it holds, "Pivra_" (and 52
// bytes more), so that a value of a mebibyte makes no notice of one. A path is quoted whole.
std::string QuotedValue(std::string_view value);
// The same value cut, unquoted, for a message that names it otherwise (a step of a path): its
// first 200 bytes at the most, cut at a character, and " (and 52 bytes more)" where it holds more,
// else nothing.
struct CutValue {
    std::string_view head;
    std::string more;
};
CutValue ValueCut(std::string_view value);
// A name of such a file (an element's, an attribute's, a key) as a message says it unquoted
// ("element Pivra_ (and 52 bytes more) in Targets is ignored"): so cut, the head and what follows
// it. Only what is said is cut: a name is compared and looked up whole.
std::string NameSaid(std::string_view name);

class [[nodiscard]] Error {
public:
    // No error.
    Error() = default;
#ifdef KELVANE_CHECKED_ERRORS
    Error(const Error& other) : parts_(other.parts_), unseen_(other.HandOn()) {}
    Error(Error&& other) noexcept : parts_(std::move(other.parts_)), unseen_(other.HandOn()) {}
    Error& operator=(const Error& other) {
        if (this != &other) {
            Check();
            parts_ = other.parts_;
            unseen_ = other.HandOn();
        }
        return *this;
    }
    Error& operator=(Error&& other) noexcept {
        if (this != &other) {
            Check();
            parts_ = std::move(other.parts_);
            unseen_ = other.HandOn();
        }
        return *this;
    }
    ~Error() { Check(); }
#endif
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

    // True when there is an error: one made by Of, Because or Said, whatever it says. Asking
    // this is no look at it.
    explicit operator bool() const { return parts_.failed; }
    // The errno it was made with (0: none).
    int Code() const {
        Seen();
        return parts_.code;
    }
    // "<action> "<object>": <reason>: <the error number's text>", leaving out what is not given.
    std::string Text() const;
    // The same error with `more` said after its reason.
    Error With(const std::string& more) const;
    // Lets the error go unsaid, on purpose: for a caller that has a reason not to say it (a
    // fallback that made up for it, a reason said otherwise), which a comment beside the call
    // gives.
    void Drop() const { Seen(); }

private:
    Error(std::string action, std::string object, int code, std::string reason)
        : parts_{std::move(action), std::move(object), std::move(reason), code, true} {
#ifdef KELVANE_CHECKED_ERRORS
        unseen_ = true;
#endif
    }
    void Seen() const {
#ifdef KELVANE_CHECKED_ERRORS
        unseen_ = false;
#endif
    }
#ifdef KELVANE_CHECKED_ERRORS
    // The mark goes with the error to where it is handed on.
    bool HandOn() const { return std::exchange(unseen_, false); }
    void Check() const {
        if (unseen_) NeverSeen();
    }
    // Says the error, and where it is dropped, on the standard error, and aborts.
    [[noreturn]] void NeverSeen() const;
#endif
    struct Parts {
        std::string action, object, reason;
        int code = 0;
        bool failed = false;
    } parts_;
#ifdef KELVANE_CHECKED_ERRORS
    mutable bool unseen_ = false;
#endif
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

// The reason of an object's last call, for the calls of the rule above that give a result of
// another form: the object's Failure() gives Get(). Each such call ends through Keep, with the
// Error of that call (no error when it went well).
class LastFailure {
public:
    // A call that gives whether it went well: true when `why` is no error.
    bool Keep(Error why) {
        Set(std::move(why));
        return !error_;
    }
    // A call that gives a result of its own, such as a code.
    template <typename R>
    R Keep(R result, Error why) {
        Set(std::move(why));
        return result;
    }
    // A call that gives a value or fails: its value, or `failed` with the failure kept.
    template <typename R>
    R Keep(Result<R> result, R failed) {
        if (result.HasValue()) {
            Set({});
            return std::move(result).Value();
        }
        Set(result.Failure());
        return failed;
    }
    // Keep of what `call` gives, for a call whose failure may also rise: a RaisedError is kept
    // and rises on, and whatever else rises leaves no error, as it holds none.
    template <typename Call, typename... Failed>
    auto KeepRaised(Call&& call, Failed&&... failed) {
        try {
            return Keep(call(), std::forward<Failed>(failed)...);
        } catch (const RaisedError& raised) {
            Set(raised.Failure());
            throw;
        } catch (...) {
            Set({});
            throw;
        }
    }
    const Error& Get() const { return error_; }

private:
    // Most calls go well one after another: then nothing is assigned.
    void Set(Error why) {
        if (why || error_) error_ = std::move(why);
    }
    Error error_;
};

}  // namespace kelvane
