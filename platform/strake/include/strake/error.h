#pragma once
// The SDK's exceptions. Their key functions (the destructors) live in libstrake.so, so a host
// catches them by type when a dlopen'ed module throws them.

#include <strake/export.h>

#include <cstdint>
#include <exception>
#include <string>

class QvRxClass;

// Result codes. The numbers are fixed: stored files, modules and tests rely on them.
enum QvResult : int32_t {
    eOk = 0,
    eOutOfMemory = 9,            // an array cannot grow, no memory for a buffer
    eInvalidIndex = 25,          // an element index past the end (QvError_InvalidIndex)
    eNotApplicable = 39,         // a property of another class, an element of a non-array value
    eNotThatKindOfClass = 41,    // QvError_NotThatKindOfClass
    eEndOfFile = 81,             // reading past the end of a stream
    eFileError = 82,             // a file cannot be opened, read or written
    eLoadModuleFailed = 110,     // a module file cannot be loaded or lacks its entry points
    eIncompatibleVersion = 111,  // a module built against another platform API version
    eOutOfRange = 145,           // a count that does not fit, a value out of range
    eNotRegistered = 255,        // a class has no descriptor, an object cannot be created
    eInvalidInput = 295,         // a null object to write, a blob of the wrong class
    eAlreadyRegistered = 314,    // a class registered twice
    ePropertyNotFound = 420,     // no such property
};

class STRAKE_API QvError : public std::exception {
public:
    explicit QvError(int32_t code);
    QvError(const QvError&) = default;
    QvError& operator=(const QvError&) = default;
    ~QvError() override;

    int32_t code() const { return m_code; }
    const char* what() const noexcept override;

protected:
    QvError(int32_t code, std::string message);

private:
    int32_t m_code;
    std::string m_message;
};

// An object is not of the expected class. Keeps both classes (either may be null).
class STRAKE_API QvError_NotThatKindOfClass : public QvError {
public:
    QvError_NotThatKindOfClass(const QvRxClass* actual, const QvRxClass* expected);
    ~QvError_NotThatKindOfClass() override;

    const QvRxClass* actualClass() const { return m_actual; }
    const QvRxClass* expectedClass() const { return m_expected; }

private:
    const QvRxClass* m_actual;
    const QvRxClass* m_expected;
};

// An element index at or past the end of an array or tuple.
class STRAKE_API QvError_InvalidIndex : public QvError {
public:
    QvError_InvalidIndex();
    ~QvError_InvalidIndex() override;
};
