#pragma once
// What every generated class writer of the 2023 format stands on: the class index tag, the
// CustomDirectWriter template whose specialisations are the class writers, and the error a class
// without a write body raises.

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

// Compile-time tag of a schema class: never written, never tested.
template <class E, E N>
struct QvBmSourceClassIdentifier {
  static constexpr E value = N;
};

namespace QvBm::Format::version2023::Writers {

template <uint32_t N>
using Id = QvBmSourceClassIdentifier<classes::Index::Enum, static_cast<classes::Index::Enum>(N)>;

// The class writer of class Tag for values of type T; each schema class has one specialisation.
template <class Tag, class T>
class CustomDirectWriter;

// Raised by the writer of a class whose write body is not generated yet; the message names it.
class QvError_NoWriteBody : public QvError {
 public:
  explicit QvError_NoWriteBody(const std::string& message);
  ~QvError_NoWriteBody() override;
};

}  // namespace QvBm::Format::version2023::Writers
