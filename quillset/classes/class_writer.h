#pragma once
// What every generated class writer of the 2023 format stands on: the class index tag, the
// CustomDirectWriter template whose specialisations are the class writers, and the error a class
// without a write body raises.

#include <strake/class_identifier.h>
#include <strake/error.h>
#include <strake/export.h>
#include <strake/primitives.h>
#include <strake/writing.h>

#include <cstdint>
#include <string>

namespace QvBm::Format::version2023::classes::Index {
// The class indices of the 2023 format; the generated code names them by number.
enum Enum : uint32_t {};
}  // namespace QvBm::Format::version2023::classes::Index

namespace QvBm::Format::version2023::Writers {

template <uint32_t N>
using Id = QvBmSourceClassIdentifier<classes::Index::Enum, static_cast<classes::Index::Enum>(N)>;

// The class writer of class Tag for values of type T; each schema class has one specialisation.
template <class Tag, class T>
class CustomDirectWriter;

// Raised by the writer of a class that this module holds no write body for; the message names
// the class.
class QvError_NoWriteBody : public QvError {
public:
    explicit QvError_NoWriteBody(const std::string& message);
    ~QvError_NoWriteBody() override;
};

}  // namespace QvBm::Format::version2023::Writers
