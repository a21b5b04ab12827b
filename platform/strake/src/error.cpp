#include <strake/error.h>
#include <strake/rxobject.h>

#include <utility>

QvError::QvError(int32_t code) : m_code(code), m_message("QvError " + std::to_string(code)) {}
QvError::QvError(int32_t code, std::string message) : m_code(code), m_message(std::move(message)) {}
QvError::~QvError() = default;
const char* QvError::what() const noexcept { return m_message.c_str(); }

namespace {
std::string className(const QvRxClass* cls) { return cls ? cls->name().toUtf8() : std::string("(null)"); }
}  // namespace

QvError_NotThatKindOfClass::QvError_NotThatKindOfClass(const QvRxClass* actual, const QvRxClass* expected)
    : QvError(eNotThatKindOfClass, "not that kind of class: " + className(actual) + " is not a " + className(expected)),
      m_actual(actual), m_expected(expected) {}
QvError_NotThatKindOfClass::~QvError_NotThatKindOfClass() = default;

QvError_InvalidIndex::QvError_InvalidIndex() : QvError(eInvalidIndex, "invalid index") {}
QvError_InvalidIndex::~QvError_InvalidIndex() = default;
