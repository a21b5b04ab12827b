#pragma once
// What the generated fillers of the write sweep share: they build, for the tests only, an object
// of each class with every field set to a value other than its default. Values are plain
// literals; these helpers make the ones C++ cannot spell as one (ids that name a real stub, GUIDs
// and opaque structs by their bytes, matrices, properties set by name) and bound how deep the
// fillers of classes that hold themselves nest.

#include "write_support.h"

#include <strake/ids.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace QvBm::Format::version2023::Internals {

// The records being filled, innermost first.
struct SweepPath {
    int32_t index;
    const SweepPath* up;
};

// Whether one of `classes` is already `times` times on the path: a collection whose elements can
// reach such a class is left empty there, so that recursive classes end.
inline bool sweepCut(const SweepPath* path, std::initializer_list<int32_t> classes, int times) {
    for (int32_t c : classes) {
        int n = 0;
        for (const SweepPath* p = path; p; p = p->up) n += p->index == c ? 1 : 0;
        if (n >= times) return true;
    }
    return false;
}

inline QvBmObjectId sweepId(uint64_t handle) { return QvBmObjectId::fromHandle(QvDbHandle(handle)); }

inline QvTimeStamp sweepTimeStamp(int64_t packed) {
    QvTimeStamp t;
    t.setPackedValue(packed);
    return t;
}

// An id the object model keeps as bytes, built from a real id as the converters build it: the
// bytes of its stub pointer.
template <class T>
T sweepStubBytes(uint64_t handle) {
    T v{};
    QvDbStub* stub = QvDbStub::forHandle(QvDbHandle(handle));
    std::memcpy(v.bytes, &stub, std::min(sizeof stub, sizeof v.bytes));
    return v;
}

// A value by its bytes in memory order.
template <class T>
T sweepBytes(std::initializer_list<uint8_t> bytes) {
    T v{};
    std::memcpy(&v, bytes.begin(), std::min(sizeof v, bytes.size()));
    return v;
}
inline QvGUID sweepGuid(std::initializer_list<uint8_t> bytes) { return sweepBytes<QvGUID>(bytes); }

// Rows first.
inline QvGeMatrix3d sweepMatrix(std::initializer_list<double> entries) {
    QvGeMatrix3d m;
    int k = 0;
    for (double e : entries) {
        m.entry[k / 4][k % 4] = e;
        ++k;
    }
    return m;
}

// A key after the given one and apart from it (see sweepNextKey).
template <class T>
T sweepAfter(const T& v) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<int32_t>(v) + 500);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<T>(v + 500);
    } else if constexpr (std::is_same_v<T, QvString>) {
        return v + QvString(u"b");
    } else if constexpr (std::is_same_v<T, QvBmVizudTypeId>) {
        return QvBmVizudTypeId(v.asString() + QvString(u"b"));
    } else if constexpr (std::is_same_v<T, QvGUID>) {
        QvGUID g = v;
        g.data1 += 500;
        return g;
    } else if constexpr (std::is_same_v<T, QvDbHandle>) {
        return QvDbHandle(v.value() + 500);
    } else if constexpr (std::is_base_of_v<QvBmObjectId, T>) {
        return T(sweepId(v.handle().value() + 500));
    } else {
        return T(typename T::Value(v.value() + 500));  // an id kept as a number
    }
}

// A map's second entry, where the filler of its pair record makes every entry alike: the same
// entry with its key moved up.
template <class A, class B>
std::pair<A, B> sweepNextKey(std::pair<A, B> entry) {
    entry.first = sweepAfter(entry.first);
    return entry;
}

// ---- the variants the entry functions are handed: each converts back to the value given --------

inline QvLmVariant sweepTuple(std::initializer_list<QvLmVariant> items) {
    return QvLmVariant(QvArray<QvLmVariant>(items));
}

// A value that an accessor reads as the number N: a number, an enumeration, an id kept as a
// number (value()) or as the bytes of one (the number in its first bytes).
template <class N, class T>
QvLmVariant sweepNumberVariant(const T& v) {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return QvLmVariant(QvVariant(static_cast<N>(v)));
    } else if constexpr (requires { v.bytes[0]; }) {
        N n{};
        std::memcpy(&n, v.bytes, std::min(sizeof n, sizeof v.bytes));
        return QvLmVariant(QvVariant(n));
    } else {
        return QvLmVariant(QvVariant(static_cast<N>(v.value())));
    }
}

// A weak pointer converts back only from null here: the stand-in has no document, and a class or
// property is no object a variant can point to.
template <class P>
QvLmVariant sweepNullVariant(P* /*null*/) {
    return QvLmVariant();
}

// The variant of an id's stub: an element id's own, or the one an id kept as bytes holds.
template <class T>
QvLmVariant sweepStubVariant(const T& id) {
    if constexpr (requires { id.stub(); }) {
        return QvLmVariant(id.stub());
    } else {
        QvDbStub* stub = nullptr;
        std::memcpy(&stub, id.bytes, std::min(sizeof stub, sizeof id.bytes));
        return QvLmVariant(stub);
    }
}

template <class T>
QvLmVariant sweepGuidVariant(const T& v) {
    if constexpr (std::is_same_v<T, QvGUID>) {
        return QvLmVariant(v);
    } else {
        QvGUID g{};
        std::memcpy(&g, v.bytes, std::min(sizeof g, sizeof v.bytes));
        return QvLmVariant(g);
    }
}

// An untyped array of one variant per element, in order.
template <class C, class F>
QvLmVariant sweepListVariant(const C& items, F each) {
    QvArray<QvLmVariant> out;
    for (const auto& x : items) out.append(each(x));
    return QvLmVariant(out);
}

// An untyped array of one [key, value] tuple per entry, in key order.
template <class M, class K, class V>
QvLmVariant sweepMapVariant(const M& map, K key, V value) {
    QvArray<QvLmVariant> out;
    for (const auto& [k, v] : map) out.append(sweepTuple({key(k), value(v)}));
    return QvLmVariant(out);
}

// A property's whole value, through the class's descriptor as the writers look it up.
template <class T>
void sweepSetProperty(const QvSmartPtr<T>& object, const QvLmClass* cls, const QvString& name,
                      const QvLmVariant& value) {
    const int32_t rc = object->setProperty(&lookupProperty(cls, name), value);
    if (rc != 0) throw QvError(rc);
}

}  // namespace QvBm::Format::version2023::Internals
