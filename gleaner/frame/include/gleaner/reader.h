#pragma once
// What every class reader and reader entry function of the 2022 format stands on: the class index
// tag, the CustomDirectReader template whose read member each class defines, and the error a
// class without a read body raises.

#include <strake/error.h>
#include <strake/primitives.h>
#include <strake/reading.h>

#include <cstdint>
#include <string>

namespace QvBm::Format::version2022::classes::Index {
// The class indices of the 2022 format; the generated code names them by number.
enum Enum : uint32_t {};
}  // namespace QvBm::Format::version2022::classes::Index

// Compile-time tag of a schema class: never written, never tested.
template <class E, E N>
struct QvBmSourceClassIdentifier {
  static constexpr E value = N;
};

namespace QvBm::Format::version2022::Readers {

template <uint32_t N>
using Id = QvBmSourceClassIdentifier<classes::Index::Enum, static_cast<classes::Index::Enum>(N)>;

// The class reader of class Tag for values of type T. Its read is the class's read body: an
// explicit specialisation of the member per class (the class readers' chunks define them). The
// classes whose read is a platform reader's specialise the whole class instead.
template <class Tag, class T>
class CustomDirectReader : public QvBmContextualReader<T, QvBmExDynamicTypeReadingContext> {
 public:
  explicit CustomDirectReader(const QvBmExDynamicTypeReadingContext& context)
      : QvBmContextualReader<T, QvBmExDynamicTypeReadingContext>(context) {}
  T read(QvStreamBuf* stream) const override;
};

// Raised by the reader of a class whose read body is not generated yet; the message names it.
class QvError_NoReadBody : public QvError {
 public:
  QvError_NoReadBody(uint32_t index, const char* className);
  ~QvError_NoReadBody() override;
};

}  // namespace QvBm::Format::version2022::Readers
