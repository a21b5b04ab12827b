#pragma once
// The stand-in byte form of the named-type writers: each writes its value under the writer's own
// name as the stream tag, so that a recorded stream shows which named writer wrote what.
//   ids, handles: one uint64 (the handle); GUIDs: 16 uint8; strings: the string form;
//   points, vectors, extents, matrices: their doubles; integers and bools: one value;
//   opaque value structs: their bytes; value structs with members: each member in order;
//   QvLmVariant: its int32 type code;
//   classes and properties: their name as a string; object pointers: one uint8 (1 when set);
//   QvArray, std::set, std::map: an int32 count, then each element or entry (key, then value);
//   std::pair: first, then second.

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

namespace strake::standin {

inline void put(const char* tag, QvStreamKind kind, const void* p, uint32_t n, QvStreamBuf* s) {
  s->writeValue(tag, kind, p, n);
}
inline void write(const char* tag, const QvBmObjectId& v, QvStreamBuf* s) {
  uint64_t h = v.handle();
  put(tag, QvStreamKind::kUInt64, &h, 1, s);
}
inline void write(const char* tag, const QvDbHandle& v, QvStreamBuf* s) {
  uint64_t h = v.value();
  put(tag, QvStreamKind::kUInt64, &h, 1, s);
}
inline void write(const char* tag, const QvGUID& v, QvStreamBuf* s) { put(tag, QvStreamKind::kUInt8, &v, 16, s); }
inline void write(const char* tag, const QvString& v, QvStreamBuf* s) { s->writeString(tag, v); }
inline void write(const char* tag, const QvGePoint2d& v, QvStreamBuf* s) { put(tag, QvStreamKind::kDouble, &v, 2, s); }
inline void write(const char* tag, const QvGePoint3d& v, QvStreamBuf* s) { put(tag, QvStreamKind::kDouble, &v, 3, s); }
inline void write(const char* tag, const QvGeVector3d& v, QvStreamBuf* s) { put(tag, QvStreamKind::kDouble, &v, 3, s); }
inline void write(const char* tag, const QvGeExtents2d& v, QvStreamBuf* s) { put(tag, QvStreamKind::kDouble, &v, 4, s); }
inline void write(const char* tag, const QvGeExtents3d& v, QvStreamBuf* s) { put(tag, QvStreamKind::kDouble, &v, 6, s); }
inline void write(const char* tag, const QvGeMatrix3d& v, QvStreamBuf* s) { put(tag, QvStreamKind::kDouble, &v, 16, s); }
inline void write(const char* tag, const QvTimeStamp& v, QvStreamBuf* s) {
  int64_t p = v.packedValue();
  put(tag, QvStreamKind::kInt64, &p, 1, s);
}
inline void write(const char* tag, bool v, QvStreamBuf* s) { put(tag, QvStreamKind::kBool, &v, 1, s); }
inline void write(const char* tag, int16_t v, QvStreamBuf* s) { put(tag, QvStreamKind::kInt16, &v, 1, s); }
inline void write(const char* tag, int32_t v, QvStreamBuf* s) { put(tag, QvStreamKind::kInt32, &v, 1, s); }
inline void write(const char* tag, uint32_t v, QvStreamBuf* s) { put(tag, QvStreamKind::kUInt32, &v, 1, s); }
inline void write(const char* tag, int64_t v, QvStreamBuf* s) { put(tag, QvStreamKind::kInt64, &v, 1, s); }
inline void write(const char* tag, uint64_t v, QvStreamBuf* s) { put(tag, QvStreamKind::kUInt64, &v, 1, s); }
inline void write(const char* tag, const QvLmVariant& v, QvStreamBuf* s) { write(tag, int32_t(v.type()), s); }
inline void write(const char* tag, const QvRxClass* v, QvStreamBuf* s) { write(tag, v ? v->name() : QvString(), s); }
inline void write(const char* tag, const QvLmProperty* v, QvStreamBuf* s) { write(tag, v ? v->name() : QvString(), s); }

template <class E>
  requires std::is_enum_v<E>
void write(const char* tag, E v, QvStreamBuf* s) {
  write(tag, int32_t(v), s);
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

}  // namespace strake::standin
