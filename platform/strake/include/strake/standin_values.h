#pragma once
// The stand-in byte form of the named-type values (platform/strake/FORMAT.md): the named-type
// writers write it and the named readers read it back, each under its own name as the stream
// tag, so that a recorded stream shows which named writer or reader handled what.
//   ids, handles: one uint64 (the handle); GUIDs: 16 uint8; strings and type ids: the string form;
//   points, vectors, extents, matrices: their doubles; time stamps: the packed int64;
//   integers and bools: one value; opaque value structs: their bytes; value structs with members:
//   each member in order (written); ids kept as a number: the number;
//   QvLmVariant: written as its int32 type code, read as a type code and the value;
//   classes and properties: their name as a string; object pointers: one uint8 (1 when set);
//   QvArray, std::set, std::map: an int32 count, then each element or entry (key, then value);
//   std::pair: first, then second.

#include <strake/element_values.h>
#include <strake/error.h>
#include <strake/geometry.h>
#include <strake/ids.h>
#include <strake/lmclass.h>
#include <strake/qvarray.h>
#include <strake/qvstring.h>
#include <strake/rxobject.h>
#include <strake/stream.h>
#include <strake/variant.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

class QvBmDatabase;

namespace strake::standin {

inline void put(const char* tag, QvStreamKind kind, const void* p, uint32_t n, QvStreamBuf* s) {
    s->putValue(tag, kind, p, n);
}
inline void get(const char* tag, QvStreamKind kind, void* p, uint32_t n, QvStreamBuf* s) {
    s->getValue(tag, kind, p, n);
}

// Values kept as a run of elements of one kind, written and read in place.
#define STRAKE_STANDIN_RUN(T, Kind, N)                                                                         \
    inline void write(const char* tag, const T& v, QvStreamBuf* s) { put(tag, QvStreamKind::Kind, &v, N, s); } \
    inline void read(const char* tag, T& v, QvStreamBuf* s) { get(tag, QvStreamKind::Kind, &v, N, s); }
STRAKE_STANDIN_RUN(QvGUID, kUInt8, 16)
STRAKE_STANDIN_RUN(QvGePoint2d, kDouble, 2)
STRAKE_STANDIN_RUN(QvGePoint3d, kDouble, 3)
STRAKE_STANDIN_RUN(QvGeVector3d, kDouble, 3)
STRAKE_STANDIN_RUN(QvGeExtents2d, kDouble, 4)
STRAKE_STANDIN_RUN(QvGeExtents3d, kDouble, 6)
STRAKE_STANDIN_RUN(QvGeMatrix3d, kDouble, 16)
STRAKE_STANDIN_RUN(bool, kBool, 1)
STRAKE_STANDIN_RUN(uint8_t, kUInt8, 1)
STRAKE_STANDIN_RUN(int16_t, kInt16, 1)
STRAKE_STANDIN_RUN(int32_t, kInt32, 1)
STRAKE_STANDIN_RUN(uint32_t, kUInt32, 1)
STRAKE_STANDIN_RUN(int64_t, kInt64, 1)
STRAKE_STANDIN_RUN(uint64_t, kUInt64, 1)
STRAKE_STANDIN_RUN(double, kDouble, 1)
#undef STRAKE_STANDIN_RUN
inline void write(const char* tag, const QvBmObjectId& v, QvStreamBuf* s) {
    uint64_t h = v.handle();
    put(tag, QvStreamKind::kUInt64, &h, 1, s);
}
inline void write(const char* tag, const QvDbHandle& v, QvStreamBuf* s) {
    uint64_t h = v.value();
    put(tag, QvStreamKind::kUInt64, &h, 1, s);
}
inline void write(const char* tag, const QvString& v, QvStreamBuf* s) { s->putString(tag, v); }
inline void write(const char* tag, const QvBmVizudTypeId& v, QvStreamBuf* s) { s->putString(tag, v.asString()); }
inline void write(const char* tag, const QvTimeStamp& v, QvStreamBuf* s) {
    int64_t p = v.packedValue();
    put(tag, QvStreamKind::kInt64, &p, 1, s);
}
inline void write(const char* tag, const QvLmVariant& v, QvStreamBuf* s) { write(tag, int32_t(v.type()), s); }
inline void write(const char* tag, const QvRxClass* v, QvStreamBuf* s) { write(tag, v ? v->name() : QvString(), s); }
inline void write(const char* tag, const QvLmProperty* v, QvStreamBuf* s) { write(tag, v ? v->name() : QvString(), s); }

// clang-format 14 runs a requires-clause into the declaration it constrains: kept as written.
// clang-format off
template <class E>
    requires std::is_enum_v<E>
void write(const char* tag, E v, QvStreamBuf* s) {
    write(tag, int32_t(v), s);
}
// Ids kept as a number: the number.
template <class T>
    requires requires(const T& t) { typename T::Value; t.value(); }
void write(const char* tag, const T& v, QvStreamBuf* s) {
    write(tag, typename T::Value(v.value()), s);
}
// Opaque value structs of the object model.
template <class T>
    requires requires(const T& t) { t.bytes[0]; }
void write(const char* tag, const T& v, QvStreamBuf* s) {
    put(tag, QvStreamKind::kUInt8, v.bytes, uint32_t(sizeof v.bytes), s);
}
template <class T>
    requires std::is_base_of_v<QvRxObject, T>
void write(const char* tag, const T* v, QvStreamBuf* s) {
    uint8_t set = v ? 1 : 0;
    put(tag, QvStreamKind::kUInt8, &set, 1, s);
}
template <class T>
void write(const char* tag, const QvSmartPtr<T>& v, QvStreamBuf* s) {
    uint8_t set = v ? 1 : 0;
    put(tag, QvStreamKind::kUInt8, &set, 1, s);
}
// Value structs of the object model with members (the ordered ones give them as key()).
template <class T>
    requires requires(const T& t) { t.key(); }
void write(const char* tag, const T& v, QvStreamBuf* s);
template <class A, class B>
void write(const char* tag, const std::pair<A, B>& v, QvStreamBuf* s);
template <class E, class A>
void write(const char* tag, const QvArray<E, A>& v, QvStreamBuf* s) {
    write(tag, int32_t(v.length()), s);
    for (int32_t i = 0; i < v.length(); ++i) write(tag, v[i], s);
}
template <class E, class L, class A>
void write(const char* tag, const std::set<E, L, A>& v, QvStreamBuf* s) {
    write(tag, int32_t(v.size()), s);
    for (const E& e : v) write(tag, e, s);
}
template <class K, class V, class L, class A>
void write(const char* tag, const std::map<K, V, L, A>& v, QvStreamBuf* s) {
    write(tag, int32_t(v.size()), s);
    for (const auto& [k, x] : v) {
        write(tag, k, s);
        write(tag, x, s);
    }
}
template <class A, class B>
void write(const char* tag, const std::pair<A, B>& v, QvStreamBuf* s) {
    write(tag, v.first, s);
    write(tag, v.second, s);
}
template <class T>
    requires requires(const T& t) { t.key(); }
void write(const char* tag, const T& v, QvStreamBuf* s) {
    std::apply([&](const auto&... member) { (write(tag, member, s), ...); }, v.key());
}
// clang-format on

// ---- reading the same forms back ----------------------------------------------------------

// The fewest bytes the form of a T takes: the bound of a count read before its items.
template <class T>
struct FormBytes {
    static constexpr uint32_t value = [] {
        if constexpr (std::is_same_v<T, bool> || std::is_pointer_v<T>) return 1u;
        else if constexpr (std::is_enum_v<T>) return 4u;
        else if constexpr (std::is_arithmetic_v<T>) return uint32_t(sizeof(T));
        else if constexpr (requires(const T& t) { t.bytes[0]; }) return uint32_t(sizeof(T::bytes));
        else if constexpr (std::is_base_of_v<QvBmObjectId, T> || std::is_same_v<T, QvDbHandle> ||
                           std::is_same_v<T, QvTimeStamp>)
            return 8u;
        else if constexpr (std::is_same_v<T, QvGUID>) return 16u;
        else if constexpr (requires { typename T::Value; }) return uint32_t(sizeof(typename T::Value));
        else if constexpr (std::is_same_v<T, QvGePoint2d>) return 16u;
        else if constexpr (std::is_same_v<T, QvGePoint3d> || std::is_same_v<T, QvGeVector3d>) return 24u;
        else if constexpr (std::is_same_v<T, QvGeExtents2d>) return 32u;
        else if constexpr (std::is_same_v<T, QvGeExtents3d>) return 48u;
        else if constexpr (std::is_same_v<T, QvGeMatrix3d>) return 128u;
        else return 4u;  // strings, type ids, variants and collections: their int32 count or code
    }();
};
template <class T>
struct FormBytes<QvSmartPtr<T>> {
    static constexpr uint32_t value = 1;
};
template <class A, class B>
struct FormBytes<std::pair<A, B>> {
    static constexpr uint32_t value = FormBytes<A>::value + FormBytes<B>::value;
};

inline void read(const char* tag, QvBmObjectId& v, QvStreamBuf* s) {
    uint64_t h = 0;
    get(tag, QvStreamKind::kUInt64, &h, 1, s);
    v = QvBmObjectId::fromHandle(h);
}
inline void read(const char* tag, QvDbHandle& v, QvStreamBuf* s) {
    uint64_t h = 0;
    get(tag, QvStreamKind::kUInt64, &h, 1, s);
    v = QvDbHandle(h);
}
inline void read(const char* tag, QvString& v, QvStreamBuf* s) { v = s->getString(tag); }
inline void read(const char* tag, QvBmVizudTypeId& v, QvStreamBuf* s) { v = QvBmVizudTypeId(s->getString(tag)); }
inline void read(const char* tag, QvTimeStamp& v, QvStreamBuf* s) {
    int64_t p = 0;
    get(tag, QvStreamKind::kInt64, &p, 1, s);
    v.setPackedValue(p);
}
// A variant carries its type code and then its value, so that it survives the trip: empty (0),
// int32 (6), double (7), element id (13, the handle) or string (14). Another code is refused
// (QvError 295).
template <class X, class Make>
void readAs(const char* tag, QvStreamBuf* s, Make make) {
    X x{};
    read(tag, x, s);
    make(x);
}
inline void read(const char* tag, QvLmVariant& v, QvStreamBuf* s) {
    int32_t type = 0;
    read(tag, type, s);
    const auto plain = [&v](const auto& x) { v = QvLmVariant(QvVariant(x)); };
    switch (type) {
    case QvVariant::kEmpty:
        v = QvLmVariant();
        return;
    case QvVariant::kInt32:
        return readAs<int32_t>(tag, s, plain);
    case QvVariant::kDouble:
        return readAs<double>(tag, s, plain);
    case QvVariant::kString:
        return readAs<QvString>(tag, s, plain);
    case QvVariant::kDbStub:
        return readAs<QvBmObjectId>(tag, s, [&v](const QvBmObjectId& id) { v = QvLmVariant(id.stub()); });
    default:
        throw QvError(eInvalidInput);
    }
}
// A document access: its presence byte; the stand-in has no document to hand out.
inline void read(const char* tag, QvBmDatabase*& v, QvStreamBuf* s) {
    uint8_t set = 0;
    get(tag, QvStreamKind::kUInt8, &set, 1, s);
    v = nullptr;
}

// clang-format 14 runs a requires-clause into the declaration it constrains: kept as written.
// clang-format off
template <class E>
    requires std::is_enum_v<E>
void read(const char* tag, E& v, QvStreamBuf* s) {
    int32_t x = 0;
    read(tag, x, s);
    v = static_cast<E>(x);
}
template <class T>
    requires requires(const T& t) { typename T::Value; t.value(); }
void read(const char* tag, T& v, QvStreamBuf* s) {
    typename T::Value x{};
    read(tag, x, s);
    v = T(x);
}
template <class T>
    requires requires(T& t) { t.bytes[0]; }
void read(const char* tag, T& v, QvStreamBuf* s) {
    get(tag, QvStreamKind::kUInt8, v.bytes, uint32_t(sizeof v.bytes), s);
}
// clang-format on

// A count: negative, or more items than the bytes left can hold, raises QvError 145 before
// anything is reserved.
template <class E>
int32_t readCount(const char* tag, QvStreamBuf* s) {
    int32_t n = 0;
    read(tag, n, s);
    return qvCheckCount(s, n, FormBytes<E>::value);
}
template <class A, class B>
void read(const char* tag, std::pair<A, B>& v, QvStreamBuf* s);
template <class E, class A>
void read(const char* tag, QvArray<E, A>& v, QvStreamBuf* s) {
    const int32_t n = readCount<E>(tag, s);
    v = QvArray<E, A>();
    if (n > 0) v.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        E e{};
        read(tag, e, s);
        v.append(e);
    }
}
// Of equal items or keys the first read stays.
template <class E, class L, class A>
void read(const char* tag, std::set<E, L, A>& v, QvStreamBuf* s) {
    const int32_t n = readCount<E>(tag, s);
    v.clear();
    for (int32_t i = 0; i < n; ++i) {
        E e{};
        read(tag, e, s);
        v.insert(std::move(e));
    }
}
template <class K, class V, class L, class A>
void read(const char* tag, std::map<K, V, L, A>& v, QvStreamBuf* s) {
    const int32_t n = readCount<std::pair<K, V>>(tag, s);
    v.clear();
    for (int32_t i = 0; i < n; ++i) {
        std::pair<K, V> e{};
        read(tag, e.first, s);
        read(tag, e.second, s);
        v.insert(std::move(e));
    }
}
template <class A, class B>
void read(const char* tag, std::pair<A, B>& v, QvStreamBuf* s) {
    read(tag, v.first, s);
    read(tag, v.second, s);
}

// The value of a T read back in its form.
template <class T>
T readValue(const char* tag, QvStreamBuf* s) {
    T v{};
    read(tag, v, s);
    return v;
}

}  // namespace strake::standin
