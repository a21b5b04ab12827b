#pragma once
// The result variants of the reader entry functions: how a value read becomes the QvLmVariant
// handed back to the loader. Objects become object variants, ids id variants, value structs new
// blob objects holding the struct's bytes, pairs two-element arrays, arrays of objects, GUIDs and
// ids typed arrays 265, 266 and 269, maps typed arrays 271 of [key, value] arrays in key order, and
// a QvLmVariant map value a one-element array.
//
// The composite converters take the encoder of each part, so that one function serves every
// element kind; they read the value by reference and never change it.

#include <strake/blob.h>
#include <strake/geometry.h>
#include <strake/ids.h>
#include <strake/lmclass.h>
#include <strake/qvarray.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <cstdint>
#include <map>
#include <utility>

namespace QvBm::Format::version2022::Readers {

// A new blob object made through the blob class's descriptor. QvError 255 when the class has no
// descriptor or creates no object; QvError_NotThatKindOfClass when what it creates is no blob.
QvSmartPtr<QvBmBlobObject> createBlobObject();

// An object variant: the variant holds its own reference; a null pointer gives the variant of a
// null object pointer.
template <class X>
QvLmVariant objectToVariant(const QvSmartPtr<X>& object) {
    const QvRxObjectPtr ptr(object.get());
    const QvVariant v(ptr);
    return QvLmVariant(v);
}

// A weak variant of a descriptor: no reference is taken, and the variant says which kind of
// descriptor it points to.
inline QvLmVariant weakToVariant(const QvLmProperty* p) {
    QvLmVariant v;
    v.setLmPropertyWeakPtr(p);
    return v;
}
inline QvLmVariant weakToVariant(const QvLmClass* c) {
    QvLmVariant v;
    v.setRxClassWeakPtr(c);
    return v;
}

// The handle's unsigned 64-bit value, whatever its top bit.
inline QvLmVariant handleToVariant(const QvDbHandle& h) {
    return QvLmVariant(QvVariant(static_cast<uint64_t>(h.value())));
}
inline QvLmVariant idToVariant(const QvBmObjectId& id) { return QvLmVariant(static_cast<QvDbStub*>(id)); }
inline QvLmVariant int32ToVariant(int32_t v) { return QvLmVariant(QvVariant(v)); }
inline QvLmVariant doubleToVariant(double v) { return QvLmVariant(QvVariant(v)); }
inline QvLmVariant stringToVariant(const QvString& v) { return QvLmVariant(QvVariant(v)); }
inline QvLmVariant guidToVariant(const QvGUID& v) { return QvLmVariant(v); }

// A type id travels as its text. A stand-in type id that carries no text gives the empty string.
template <class V>
QvLmVariant typeIdToVariant(const V& v) {
    if constexpr (requires { v.asString(); }) {
        return QvLmVariant(QvVariant(QvString(v.asString())));
    } else {
        return QvLmVariant(QvVariant(QvString()));
    }
}

// A new blob object holding the N bytes of the struct under the struct's blob tag; the variant
// holds the only reference.
template <class S, uint32_t N>
QvLmVariant blobValueToVariant(const S& value) {
    static_assert(sizeof(S) == N, "a value struct travels with exactly its byte count");
    QvSmartPtr<QvBmBlobObject> blob = createBlobObject();
    blob->blobImpl()->setData(QvBmClassForBlob<S>::value(), &value, N);
    return objectToVariant(blob);
}

// A one-element array holding a copy of the value (a QvLmVariant map value).
inline QvLmVariant variantToTupleVariant(const QvLmVariant& value) {
    QvArray<QvLmVariant> items;
    items.append(value);
    return QvLmVariant(items);
}

// [first, second]: first is always encoded before second.
template <class A, class B, class EA, class EB>
QvLmVariant pairToVariant(const std::pair<A, B>& pair, EA encodeFirst, EB encodeSecond) {
    QvArray<QvLmVariant> items;
    items.append(encodeFirst(pair.first));
    items.append(encodeSecond(pair.second));
    return QvLmVariant(items);
}

// A typed array (265, 266, 269): one element per array element, in array order, the element
// array reserved to the source's length first.
template <class E, class A, class Enc>
QvLmVariant arrayToVariant(QvLmVariant::Type code, const QvArray<E, A>& array, Enc encode) {
    QvArray<QvLmVariant> items;
    if (items.physicalLength() < array.length()) items.reserve(array.length());
    for (int32_t i = 0; i < array.length(); ++i) items.append(encode(array[i]));
    return QvLmVariant(code, items);
}

template <class X, class A>
QvLmVariant objectArrayToVariant(const QvArray<QvSmartPtr<X>, A>& array) {
    return arrayToVariant(QvVariant::kObjectArray, array, [](const QvSmartPtr<X>& o) { return objectToVariant(o); });
}

// Appends [key, value] per entry, in the map's order.
template <class K, class V, class C, class EK, class EV>
void mapEntriesToVariants(const std::map<K, V, C>& map, QvArray<QvLmVariant>& out, EK encodeKey, EV encodeValue) {
    for (const auto& [key, value] : map) {
        QvArray<QvLmVariant> entry;
        entry.append(encodeKey(key));
        entry.append(encodeValue(value));
        out.append(QvLmVariant(entry));
    }
}

// Type 271: one [key, value] array per entry in key order; an empty map gives no elements.
template <class K, class V, class C, class EK, class EV>
QvLmVariant mapToVariant(const std::map<K, V, C>& map, EK encodeKey, EV encodeValue) {
    QvArray<QvLmVariant> items;
    if (items.physicalLength() < static_cast<int32_t>(map.size())) items.reserve(static_cast<int32_t>(map.size()));
    mapEntriesToVariants(map, items, encodeKey, encodeValue);
    return QvLmVariant(QvVariant::kMap, items);
}

}  // namespace QvBm::Format::version2022::Readers
