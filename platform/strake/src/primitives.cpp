#include <strake/primitives.h>

#include <limits>

void QvInt8Writer::anchor() const {}
void QvInt8Reader::anchor() const {}
void QvUInt8Writer::anchor() const {}
void QvUInt8Reader::anchor() const {}
void QvInt16Writer::anchor() const {}
void QvInt16Reader::anchor() const {}
void QvUInt16Writer::anchor() const {}
void QvUInt16Reader::anchor() const {}
void QvInt32Writer::anchor() const {}
void QvInt32Reader::anchor() const {}
void QvUInt32Writer::anchor() const {}
void QvUInt32Reader::anchor() const {}
void QvInt64Writer::anchor() const {}
void QvInt64Reader::anchor() const {}
void QvUInt64Writer::anchor() const {}
void QvUInt64Reader::anchor() const {}
void boolWriter::anchor() const {}
void boolReader::anchor() const {}
void floatWriter::anchor() const {}
void floatReader::anchor() const {}
void doubleWriter::anchor() const {}
void doubleReader::anchor() const {}
void QvStringWriter::anchor() const {}
void QvStringReader::anchor() const {}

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
    s->putValue(tag, QvStreamKind::kDouble, v, N);
}
template <size_t N>
void putFloats(QvStreamBuf* s, const char* tag, const double (&v)[N]) {
    float f[N];
    for (size_t i = 0; i < N; ++i) f[i] = qvDoubleToFloat(v[i]);
    s->putValue(tag, QvStreamKind::kFloat, f, N);
}
template <size_t N>
void getDoubles(QvStreamBuf* s, const char* tag, double (&v)[N]) {
    s->getValue(tag, QvStreamKind::kDouble, v, N);
}
template <size_t N>
void getFloats(QvStreamBuf* s, const char* tag, double (&v)[N]) {
    float f[N];
    s->getValue(tag, QvStreamKind::kFloat, f, N);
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
