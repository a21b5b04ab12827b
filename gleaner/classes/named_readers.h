#pragma once
// The platform's named readers that the 2022 class readers use, and the class readers of the
// common readers module. The named readers read the stand-in byte form of their value type (the
// form the named-type writers write): ids as one uint64 handle, GUIDs as 16 bytes, strings in the
// string form, points and transforms as their doubles, arrays as an int32 count and the elements.
// The common class readers' bodies live in the common readers module; a host installs each one
// it provides with setCommonReader.

#include "framework.h"

#include <strake/geometry.h>
#include <strake/ids.h>

#define GLEANER_NAMED_READER(Name, T)                                          \
  class Name : public QvBmContextualReader<T, QvBmExDynamicTypeReadingContext> { \
   public:                                                                     \
    using QvBmContextualReader::QvBmContextualReader;                          \
    T read(QvStreamBuf* stream) const override;                                \
  };

GLEANER_NAMED_READER(ElementId201120230Reader, QvBmObjectId)
GLEANER_NAMED_READER(GUIDvalue201120230Reader, QvGUID)
GLEANER_NAMED_READER(AStringWrapper201120230Reader, QvString)
GLEANER_NAMED_READER(XYZ201120230Reader, QvGePoint3d)
GLEANER_NAMED_READER(Trf201120230Reader, QvGeMatrix3d)
GLEANER_NAMED_READER(ElementIdArrWrapper201120230Reader, QvArray<QvBmObjectId>)

using ElementIdIntPair = std::pair<QvBmObjectId, int32_t>;
GLEANER_NAMED_READER(ElementIdIntPair201120230Reader, ElementIdIntPair)
#undef GLEANER_NAMED_READER

namespace gleaner {

// The readers whose byte form this stand-in does not know: they raise readerNotAvailable.
template <class T>
class UnavailableNamedReader : public QvBmContextualReader<T, QvBmExDynamicTypeReadingContext> {
 public:
  using QvBmContextualReader<T, QvBmExDynamicTypeReadingContext>::QvBmContextualReader;
  T read(QvStreamBuf*) const override { readerNotAvailable(m_name); }

 protected:
  const char* m_name = "named reader";
};

// A common class reader: reads one value of type T with the context given.
template <class T>
using CommonReadFunction = T (*)(const Ctx& context, QvStreamBuf* stream);

void setCommonReaderFunction(int32_t index, void (*function)());
void (*commonReaderFunction(int32_t index))();

template <class T>
void setCommonReader(int32_t index, CommonReadFunction<T> function) {
  setCommonReaderFunction(index, reinterpret_cast<void (*)()>(function));
}

template <class T>
T commonRead(int32_t index, const char* what, const Ctx& context, QvStreamBuf* stream) {
  auto function = reinterpret_cast<CommonReadFunction<T>>(commonReaderFunction(index));
  if (!function) readerNotAvailable(what);
  return function(context, stream);
}

}  // namespace gleaner
