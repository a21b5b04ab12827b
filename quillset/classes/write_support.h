#pragma once
// The steps every 2023 write body shares, kept out of line so that the generated bodies stay
// short: the listener pass, base-part casts, properties read by name and queued, blobs, values
// converted into variants, polymorphic pointers and ObjectPtrInitWriter.

#include "class_writer.h"
#include "collection_writers.h"

#include <strake/blob.h>
#include <strake/bmobject.h>
#include <strake/common_classes.h>
#include <strake/element_values.h>
#include <strake/geometry.h>
#include <strake/lmclass.h>
#include <strake/objptrinit.h>
#include <strake/variant.h>
#include <strake/writing.h>

#include <cstring>
#include <iterator>
#include <map>
#include <type_traits>

// The tag pair of a geometry map's keys, a value struct of the object model.
struct QvBmTagPair;

namespace QvBm::Format::version2023::Internals {

using Ctx = QvBmGenericObjectWriterContext;

// The whole value of a property: 420 for a null property, 39 for one of another class, else the
// implementation's own read (index 0xFFFFFFFF: the whole value). Another index reads one element
// of an array value: 39 when the property's type is no array type, QvError_InvalidIndex past the
// end. `value` is left as it was on every failure.
inline constexpr uint32_t kWholeValue = 0xFFFFFFFFu;
int32_t getPropertyValue(const QvBmObjectImpl* impl, const QvLmProperty* property, QvLmVariant& value, uint32_t index);

// A count as the int32 the stream carries; QvError 145 above 0x7FFFFFFF.
int32_t toInt32Count(uint32_t count);
int32_t toInt32Count(uint64_t count);

// Tells every listener of the context about the object (cast to QvBmObject), in array order.
void notifyListeners(const Ctx& ctx, const QvRxObject* object);

// Nesting of the bodies that can reach their own class through owned objects and pair records is
// bounded: an object graph that nests deeper (or holds itself) raises QvError 145 before anything
// of the level that would exceed the bound is written, instead of overflowing the stack.
constexpr int kMaxWriteDepth = 256;
class WriteDepthGuard {
public:
    WriteDepthGuard();
    ~WriteDepthGuard();
    WriteDepthGuard(const WriteDepthGuard&) = delete;
    WriteDepthGuard& operator=(const WriteDepthGuard&) = delete;
};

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

// The property `Name` of the class Desc() for a write site, looked up by name until it is found
// and then kept: descriptors and their properties live as long as the process, so a found
// property never changes. A miss raises 420 at every call, as lookupProperty does.
template <QvLmClass* (*Desc)(), const QvString& Name>
const QvLmProperty& siteProperty() {
    static const QvLmProperty& property = lookupProperty(Desc(), Name);
    return property;
}

// The property forms, given the property looked up first; each reads its whole value.
void writeHandle(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, QvStreamBuf* stream);
void writeHandles(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, QvStreamBuf* stream);
void writeFixedHandles(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, uint32_t count,
                       QvStreamBuf* stream);
void writeStaticInteger(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, QvStreamBuf* stream);
void writeFixedStaticIntegers(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, uint32_t count,
                              QvStreamBuf* stream);
// The count of the property's array, then each element's static integer by QvUInt32Writer.
void writeStaticIntegers(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, QvStreamBuf* stream);

// Blobs.
QvSmartPtr<QvBmBlobObject> createBlobObject();
QvLmVariant extentsToBlobVariant(const QvGeExtents3d& extents);
// A point as a variant holding a new blob of its 24 bytes (x, y, z) under the point's tag.
QvLmVariant point3dToBlobVariant(const QvGePoint3d& point);
QvLmVariant blobVariant(QvLmClass* tag, const void* bytes, uint32_t size);

// Queues the handle of an empty property (no value given: a null class and the empty variant) or
// of the value under the property, and writes it.
void writeQueuedBlob(const Ctx& ctx, const QvLmProperty& property, const QvLmVariant* blob, QvStreamBuf* stream);

// Queues the value under a class (the class overload of the queue) and writes the handle.
inline void writeQueuedClass(const Ctx& ctx, QvLmClass* cls, const QvLmVariant& value, QvStreamBuf* stream) {
    QvBmCondInt16Writer().write(ctx.outQueue->addDynamicProperty(cls, value), stream);
}

// ---- values converted into one variant (the converters of the optional and class-queued forms)

inline QvLmVariant guidToVariant(const QvGUID& guid) { return QvLmVariant(guid); }

// Type 269: one QvDbStub* variant per id, in array order; the item array is reserved to the count.
template <class A>
QvLmVariant objectIdsToVariant(const QvArray<QvBmObjectId, A>& ids) {
    QvArray<QvLmVariant> items;
    if (ids.length() > 0) items.reserve(ids.length());
    for (int32_t i = 0; i < ids.length(); ++i) items.append(QvLmVariant(ids[i].stub()));
    return QvLmVariant(QvLmVariant::kObjectIdArray, items);
}

// One parameter value as an untyped array variant of one element, a copy of the value.
QvLmVariant paramValueToVariant(const QvLmVariant& value);
// Type 271: for each entry in key order, the untyped pair [id, [value]]; an empty map gives an
// empty type-271 array. Most maps are empty: theirs is a copy of one kept empty array variant,
// which holds nothing and so is copied inline without touching a counted buffer.
QvLmVariant paramEntriesToVariant(const std::map<QvBmObjectId, QvLmVariant>& map);
inline QvLmVariant paramMapToVariant(const std::map<QvBmObjectId, QvLmVariant>& map) {
    if (map.empty()) {
        static const QvLmVariant kNoEntries(QvLmVariant::kMap, QvArray<QvLmVariant>());
        return kNoEntries;
    }
    return paramEntriesToVariant(map);
}

// Appends one entry variant per map entry of [first, last) to out: the untyped pair of a blob
// holding the tag pair's 8 bytes under the tag pair's blob class, and the id's QvDbStub* variant.
template <class It, class Out>
Out tagPairMapToVariants(It first, It last, Out out) {
    for (; first != last; ++first) {
        static_assert(sizeof(first->first) == 8, "a tag pair is 8 bytes");
        QvArray<QvLmVariant> pair;
        pair.append(
            blobVariant(QvBmClassForBlob<std::remove_cvref_t<decltype(first->first)>>::value(), &first->first, 8));
        pair.append(QvLmVariant(first->second.stub()));
        *out++ = QvLmVariant(pair);
    }
    return out;
}
// clang-format 14 runs a requires-clause into the declaration it constrains: kept as written.
// clang-format off
// Type 271 over the entries of tagPairMapToVariants; the array is reserved to the entry count.
template <class Map>
    requires std::is_same_v<typename Map::key_type, QvBmTagPair>
QvLmVariant tagPairMapToVariant(const Map& map) {
    QvArray<QvLmVariant> entries;
    if (!map.empty()) entries.reserve(toInt32Count(uint64_t(map.size())));
    tagPairMapToVariants(map.begin(), map.end(), std::back_inserter(entries));
    return QvLmVariant(QvLmVariant::kMap, entries);
}

// ---- values handed to a writer of another type (as:X) -----------------------------------------

inline int32_t writeAs(bool v, const int32_t*) { return v ? 1 : 0; }
// A colour or material id holding the element id unchanged.
template <class Id>
    requires std::is_base_of_v<QvBmObjectId, Id> && (!std::is_same_v<Id, QvBmObjectId>)
Id writeAs(const QvBmObjectId& id, const Id*) {
    return Id(id);
}
inline QvBmObjectId writeAs(const QvBmParameterId& id, const QvBmObjectId*) { return id.elementId(); }
// The schedule field id holding the int32: its first four bytes, the rest zero (the layout the
// readers take it apart by).
template <class S>
    requires requires(S& s) { s.bytes[0]; }
S writeAs(int32_t v, const S*) {
    static_assert(sizeof(S::bytes) >= sizeof(int32_t), "a schedule field id holds an int32");
    S out{};
    std::memcpy(out.bytes, &v, sizeof v);
    return out;
}
// clang-format on
template <class To, class From>
To writeAs(const From& v) {
    return writeAs(v, static_cast<const To*>(nullptr));
}

// A value as a new blob of its bytes under its type's blob class, in a variant holding the blob.
template <class T>
QvLmVariant blobValueToVariant(const T& value, uint32_t size = sizeof(T)) {
    return blobVariant(QvBmClassForBlob<T>::value(), &value, size);
}

template <class T>
void writeOptionalBlob(const Ctx& ctx, const QvLmProperty& property, const T& value, bool isDefault, uint32_t size,
                       QvStreamBuf* stream) {
    if (isDefault) {
        writeQueuedBlob(ctx, property, nullptr, stream);
        return;
    }
    QvLmVariant v;
    if constexpr (std::is_same_v<T, QvGeExtents3d>) v = extentsToBlobVariant(value);
    else v = blobValueToVariant(value, size);
    writeQueuedBlob(ctx, property, &v, stream);
}

template <class T>
void writeBlob(const Ctx& ctx, const QvLmProperty& property, const T& value, uint32_t size, QvStreamBuf* stream) {
    const QvLmVariant v = blobValueToVariant(value, size);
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

// The 32-bit code of a colour.
template <class C>
uint32_t colourCode(const C& colour) {
    if (colour.colorMethod() == 200) return 0x01000000u;
    return uint32_t(colour.red()) + uint32_t(colour.green()) * 0x100u + uint32_t(colour.blue()) * 0x10000u;
}

}  // namespace QvBm::Format::version2023::Internals
