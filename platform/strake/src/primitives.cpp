#include <strake/primitives.h>

#include <limits>

#define STRAKE_SCALAR(WriterName, ReaderName, Type, Tag, Kind)                                           \
  void WriterName::write(const Type& value, QvStreamBuf* stream) const {                                \
    stream->writeValue(Tag, Kind, &value, 1);                                                           \
  }                                                                                                     \
  Type ReaderName::read(QvStreamBuf* stream) const {                                                    \
    Type value{};                                                                                       \
    stream->readValue(Tag, Kind, &value, 1);                                                            \
    return value;                                                                                       \
  }

STRAKE_SCALAR(QvInt8Writer, QvInt8Reader, int8_t, "int8", QvStreamKind::kInt8)
STRAKE_SCALAR(QvUInt8Writer, QvUInt8Reader, uint8_t, "uint8", QvStreamKind::kUInt8)
STRAKE_SCALAR(QvInt16Writer, QvInt16Reader, int16_t, "int16", QvStreamKind::kInt16)
STRAKE_SCALAR(QvUInt16Writer, QvUInt16Reader, uint16_t, "uint16", QvStreamKind::kUInt16)
STRAKE_SCALAR(QvInt32Writer, QvInt32Reader, int32_t, "int32", QvStreamKind::kInt32)
STRAKE_SCALAR(QvUInt32Writer, QvUInt32Reader, uint32_t, "uint32", QvStreamKind::kUInt32)
STRAKE_SCALAR(QvInt64Writer, QvInt64Reader, int64_t, "int64", QvStreamKind::kInt64)
STRAKE_SCALAR(QvUInt64Writer, QvUInt64Reader, uint64_t, "uint64", QvStreamKind::kUInt64)
STRAKE_SCALAR(boolWriter, boolReader, bool, "bool", QvStreamKind::kBool)
STRAKE_SCALAR(floatWriter, floatReader, float, "float", QvStreamKind::kFloat)
STRAKE_SCALAR(doubleWriter, doubleReader, double, "double", QvStreamKind::kDouble)
#undef STRAKE_SCALAR

void QvStringWriter::write(const QvString& value, QvStreamBuf* stream) const { stream->writeString("string", value); }
QvString QvStringReader::read(QvStreamBuf* stream) const { return stream->readString("string"); }

float qvDoubleToFloat(double d) {
  // Half an ulp above the largest float: rounding to nearest gives the infinity from here on.
  constexpr double kLimit = 0x1.ffffffp127;
  constexpr float kMax = std::numeric_limits<float>::max();
  if (d >= kLimit) return std::numeric_limits<float>::infinity();
  if (d <= -kLimit) return -std::numeric_limits<float>::infinity();
  if (d > kMax) return kMax;
  if (d < -kMax) return -kMax;
  return static_cast<float>(d);
}

namespace {

template <size_t N>
void putDoubles(QvStreamBuf* s, const char* tag, const double (&v)[N]) {
  s->writeValue(tag, QvStreamKind::kDouble, v, N);
}
template <size_t N>
void putFloats(QvStreamBuf* s, const char* tag, const double (&v)[N]) {
  float f[N];
  for (size_t i = 0; i < N; ++i) f[i] = qvDoubleToFloat(v[i]);
  s->writeValue(tag, QvStreamKind::kFloat, f, N);
}
template <size_t N>
void getDoubles(QvStreamBuf* s, const char* tag, double (&v)[N]) {
  s->readValue(tag, QvStreamKind::kDouble, v, N);
}
template <size_t N>
void getFloats(QvStreamBuf* s, const char* tag, double (&v)[N]) {
  float f[N];
  s->readValue(tag, QvStreamKind::kFloat, f, N);
  for (size_t i = 0; i < N; ++i) v[i] = f[i];
}
}  // namespace

void QvGePoint2dWriter<double>::write(const QvGePoint2d& p, QvStreamBuf* s) const {
  const double v[2] = {p.x, p.y};
  putDoubles(s, "point2d", v);
}
QvGePoint2d QvGePoint2dReader<double>::read(QvStreamBuf* s) const {
  double v[2];
  getDoubles(s, "point2d", v);
  return {v[0], v[1]};
}
void QvGeVector2dWriter<double>::write(const QvGeVector2d& p, QvStreamBuf* s) const {
  const double v[2] = {p.x, p.y};
  putDoubles(s, "vector2d", v);
}
QvGeVector2d QvGeVector2dReader<double>::read(QvStreamBuf* s) const {
  double v[2];
  getDoubles(s, "vector2d", v);
  return {v[0], v[1]};
}
void QvGePoint3dWriter<double>::write(const QvGePoint3d& p, QvStreamBuf* s) const {
  const double v[3] = {p.x, p.y, p.z};
  putDoubles(s, "point3d", v);
}
QvGePoint3d QvGePoint3dReader<double>::read(QvStreamBuf* s) const {
  double v[3];
  getDoubles(s, "point3d", v);
  return {v[0], v[1], v[2]};
}
void QvGePoint3dWriter<float>::write(const QvGePoint3d& p, QvStreamBuf* s) const {
  const double v[3] = {p.x, p.y, p.z};
  putFloats(s, "point3f", v);
}
QvGePoint3d QvGePoint3dReader<float>::read(QvStreamBuf* s) const {
  double v[3];
  getFloats(s, "point3f", v);
  return {v[0], v[1], v[2]};
}
void QvGeVector3dWriter<double>::write(const QvGeVector3d& p, QvStreamBuf* s) const {
  const double v[3] = {p.x, p.y, p.z};
  putDoubles(s, "vector3d", v);
}
QvGeVector3d QvGeVector3dReader<double>::read(QvStreamBuf* s) const {
  double v[3];
  getDoubles(s, "vector3d", v);
  return {v[0], v[1], v[2]};
}
void QvGeVector3dWriter<float>::write(const QvGeVector3d& p, QvStreamBuf* s) const {
  const double v[3] = {p.x, p.y, p.z};
  putFloats(s, "vector3f", v);
}
QvGeVector3d QvGeVector3dReader<float>::read(QvStreamBuf* s) const {
  double v[3];
  getFloats(s, "vector3f", v);
  return {v[0], v[1], v[2]};
}
void QvGeExtents3dWriter<double>::write(const QvGeExtents3d& e, QvStreamBuf* s) const {
  const double v[6] = {e.minPoint.x, e.minPoint.y, e.minPoint.z, e.maxPoint.x, e.maxPoint.y, e.maxPoint.z};
  putDoubles(s, "extents3d", v);
}
QvGeExtents3d QvGeExtents3dReader<double>::read(QvStreamBuf* s) const {
  double v[6];
  getDoubles(s, "extents3d", v);
  return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
}
