#pragma once
// The steps every 2023 write body shares, kept out of line so that the generated bodies stay
// short: the listener pass, base-part casts, properties read by name and queued, blobs,
// polymorphic pointers and ObjectPtrInitWriter.

#include "class_writer.h"
#include "collection_writers.h"

#include <strake/blob.h>
#include <strake/bmobject.h>
#include <strake/geometry.h>
#include <strake/lmclass.h>
#include <strake/objptrinit.h>
#include <strake/variant.h>
#include <strake/writing.h>

#include <limits>

namespace QvBm::Format::version2023::Internals {

using Ctx = QvBmGenericObjectWriterContext;

// The whole value of a property: 420 for a null property, 39 for one of another class, else the
// implementation's own read (index 0xFFFFFFFF: the whole value). Another index reads one element
// of an array value: 39 when the property's type is no array type, QvError_InvalidIndex past the
// end. `value` is left as it was on every failure.
inline constexpr uint32_t kWholeValue = 0xFFFFFFFFu;
int32_t getPropertyValue(const QvBmObjectImpl* impl, const QvLmProperty* property, QvLmVariant& value,
                         uint32_t index);

// A count as the int32 the stream carries; QvError 145 above 0x7FFFFFFF.
int32_t toInt32Count(uint32_t count);
int32_t toInt32Count(uint64_t count);

// Tells every listener of the context about the object (cast to QvBmObject), in array order.
void notifyListeners(const Ctx& ctx, const QvRxObject* object);

// The object cast to its base class P; QvError_NotThatKindOfClass when it is not one.
template <class P, class C>
QvSmartPtr<P> castToBase(const QvSmartPtr<C>& object) {
  QvSmartPtr<P> p = qvQueryX<P>(object);
  if (!p) throw QvError_NotThatKindOfClass(object->isA(), P::desc());
  return p;
}

// The property of that name in the class's descriptor; QvError 420 when the class has none, so
// that nothing of the field is written.
const QvLmProperty& lookupProperty(const QvLmClass* cls, const QvString& name);

// The property forms. Each looks the property up first, then reads its whole value.
void writeHandle(const Ctx& ctx, const QvLmClass* cls, const QvString& name, const QvBmObjectImpl* impl,
                 QvStreamBuf* stream);
void writeHandles(const Ctx& ctx, const QvLmClass* cls, const QvString& name, const QvBmObjectImpl* impl,
                  QvStreamBuf* stream);
void writeFixedHandles(const Ctx& ctx, const QvLmClass* cls, const QvString& name, const QvBmObjectImpl* impl,
                       uint32_t count, QvStreamBuf* stream);
void writeStaticInteger(const Ctx& ctx, const QvLmClass* cls, const QvString& name, const QvBmObjectImpl* impl,
                        QvStreamBuf* stream);
// The count of the property's array, then each element's static integer by QvUInt32Writer.
void writeStaticIntegers(const Ctx& ctx, const QvLmClass* cls, const QvString& name, const QvBmObjectImpl* impl,
                         QvStreamBuf* stream);

// Blobs.
QvSmartPtr<QvBmBlobObject> createBlobObject();
QvLmVariant extentsToBlobVariant(const QvGeExtents3d& extents);
// A point as a variant holding a new blob of its 24 bytes (x, y, z) under the point's tag.
QvLmVariant point3dToBlobVariant(const QvGePoint3d& point);
QvLmVariant blobVariant(QvLmClass* tag, const void* bytes, uint32_t size);

// Queues the handle of an empty property (isDefault) or of a blob of the value's bytes, and
// writes it.
void writeQueuedBlob(const Ctx& ctx, const QvLmProperty& property, const QvLmVariant* blob, QvStreamBuf* stream);

template <class T>
void writeOptionalBlob(const Ctx& ctx, const QvLmProperty& property, const T& value, bool isDefault, uint32_t size,
                       QvStreamBuf* stream) {
  if (isDefault) {
    writeQueuedBlob(ctx, property, nullptr, stream);
    return;
  }
  QvLmVariant v;
  if constexpr (std::is_same_v<T, QvGeExtents3d>)
    v = extentsToBlobVariant(value);
  else
    v = blobVariant(QvBmClassForBlob<T>::value(), &value, size);
  writeQueuedBlob(ctx, property, &v, stream);
}

template <class T>
void writeBlob(const Ctx& ctx, const QvLmProperty& property, const T& value, uint32_t size, QvStreamBuf* stream) {
  const QvLmVariant v = blobVariant(QvBmClassForBlob<T>::value(), &value, size);
  writeQueuedBlob(ctx, property, &v, stream);
}

// Polymorphic pointer: queued under the container's class of the object's run-time class (null
// for a null pointer), its handle written. Nothing of the object's fields is written.
void writePolymorphic(const Ctx& ctx, const QvRxObjectPtr& object, QvStreamBuf* stream);

// Every element queued first (cast to QvBmObject), then the count and the handles.
QvArray<QvBmCondInt16> queuePolymorphicArray(const Ctx& ctx, const QvRxObject* const* objects, int32_t count);
void writeHandleArray(const QvArray<QvBmCondInt16>& handles, QvStreamBuf* stream);
template <class T, class A>
void writePolymorphicArray(const Ctx& ctx, const QvArray<QvSmartPtr<T>, A>& objects, QvStreamBuf* stream) {
  std::vector<const QvRxObject*> raw;
  raw.reserve(static_cast<size_t>(objects.length()));
  for (int32_t i = 0; i < objects.length(); ++i) raw.push_back(objects[i].get());
  const QvArray<QvBmCondInt16> handles = queuePolymorphicArray(ctx, raw.data(), objects.length());
  writeHandleArray(handles, stream);
}

// The platform's ObjectPtrInitWriter with the expected class find(expectedIndex).
void writeObjectPtrInit(const Ctx& ctx, uint32_t expectedIndex, const QvSmartPtr<QvBmObject>& value,
                        QvStreamBuf* stream);

// The entry of a class that no record describes yet (a row of the stand-in table): the variant's
// object must be of the class (QvError_NotThatKindOfClass otherwise), a null one raises QvError
// 295 like every object body, and then the error that the class has no write body.
[[noreturn]] void writeStandIn(const QvLmVariant& value, QvLmClass* cls, uint32_t index);

// A QvArray that the format fixes to n elements must hold exactly n.
template <class E, class A>
void checkFixedLength(const QvArray<E, A>& a, uint32_t n) {
  if (static_cast<uint32_t>(a.length()) != n) throw QvError_InvalidIndex();
}

// IEEE conversion to the nearest float; magnitudes beyond float's range become infinities
// (a plain cast of such a value is undefined behaviour in C++).
inline float doubleToFloat(double d) {
  // Half an ulp above the largest float: from here on, rounding to nearest gives infinity.
  constexpr double kLimit = 0x1.ffffffp127;
  if (d >= kLimit) return std::numeric_limits<float>::infinity();
  if (d <= -kLimit) return -std::numeric_limits<float>::infinity();
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::max();
  if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

// The 32-bit code of a colour.
template <class C>
uint32_t colourCode(const C& colour) {
  if (colour.colorMethod() == 200) return 0x01000000u;
  return uint32_t(colour.red()) + uint32_t(colour.green()) * 0x100u + uint32_t(colour.blue()) * 0x10000u;
}

}  // namespace QvBm::Format::version2023::Internals
