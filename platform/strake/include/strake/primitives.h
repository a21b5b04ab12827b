#pragma once
// Writer and reader interfaces and the primitive writers and readers. The primitive ones hold
// nothing but their table; build them on the stack where a value is written or read.

#include <strake/export.h>
#include <strake/geometry.h>
#include <strake/qvstring.h>
#include <strake/stream.h>

#include <concepts>
#include <cstdint>
#include <utility>

template <class T>
class QvBmWriter {
public:
    virtual ~QvBmWriter() = default;
    virtual void write(const T& value, QvStreamBuf* stream) const = 0;
};

template <class T>
class QvBmReader {
public:
    virtual ~QvBmReader() = default;
    virtual T read(QvStreamBuf* stream) const = 0;
};

// A writer that carries a copy of its context.
template <class T, class Ctx>
class QvBmContextualWriter : public QvBmWriter<T> {
public:
    explicit QvBmContextualWriter(const Ctx& context) : m_context(context) {}
    const Ctx& context() const { return m_context; }

protected:
    Ctx m_context;
};

template <class T, class Ctx>
class QvBmContextualReader : public QvBmReader<T> {
public:
    explicit QvBmContextualReader(const Ctx& context) : m_context(context) {}
    // A context made for this reader alone (a retargeted copy) moves in rather than being copied
    // a second time.
    explicit QvBmContextualReader(Ctx&& context) : m_context(std::move(context)) {}
    // clang-format 14 runs a requires-clause into the declaration it constrains: kept as written.
    // clang-format off
    // A maker of the context: the context it makes is made in place, neither copied nor moved.
    template <class Maker>
        requires requires(const Maker& maker) {
            { maker.makeContext() } -> std::same_as<Ctx>;
        }
    explicit QvBmContextualReader(const Maker& maker) : m_context(maker.makeContext()) {}
    // clang-format on
    const Ctx& context() const { return m_context; }

protected:
    Ctx m_context;
};

// Each value goes to the stream inline (QvStreamBuf::putValue / getValue), so that a value in
// a memory stream's room costs no call. anchor() is defined in libstrake only, so that the
// virtual tables and type information of these classes live there and nowhere else.
#define STRAKE_PRIMITIVE(WriterName, ReaderName, Type, Tag, Kind)                                                     \
    class STRAKE_API WriterName : public QvBmWriter<Type> {                                                           \
    public:                                                                                                           \
        void write(const Type& value, QvStreamBuf* stream) const override { stream->putValue(Tag, Kind, &value, 1); } \
                                                                                                                      \
    private:                                                                                                          \
        virtual void anchor() const;                                                                                  \
    };                                                                                                                \
    class STRAKE_API ReaderName : public QvBmReader<Type> {                                                           \
    public:                                                                                                           \
        Type read(QvStreamBuf* stream) const override {                                                               \
            Type value{};                                                                                             \
            stream->getValue(Tag, Kind, &value, 1);                                                                   \
            return value;                                                                                             \
        }                                                                                                             \
                                                                                                                      \
    private:                                                                                                          \
        virtual void anchor() const;                                                                                  \
    };

STRAKE_PRIMITIVE(QvInt8Writer, QvInt8Reader, int8_t, "int8", QvStreamKind::kInt8)
STRAKE_PRIMITIVE(QvUInt8Writer, QvUInt8Reader, uint8_t, "uint8", QvStreamKind::kUInt8)
STRAKE_PRIMITIVE(QvInt16Writer, QvInt16Reader, int16_t, "int16", QvStreamKind::kInt16)
STRAKE_PRIMITIVE(QvUInt16Writer, QvUInt16Reader, uint16_t, "uint16", QvStreamKind::kUInt16)
STRAKE_PRIMITIVE(QvInt32Writer, QvInt32Reader, int32_t, "int32", QvStreamKind::kInt32)
STRAKE_PRIMITIVE(QvUInt32Writer, QvUInt32Reader, uint32_t, "uint32", QvStreamKind::kUInt32)
STRAKE_PRIMITIVE(QvInt64Writer, QvInt64Reader, int64_t, "int64", QvStreamKind::kInt64)
STRAKE_PRIMITIVE(QvUInt64Writer, QvUInt64Reader, uint64_t, "uint64", QvStreamKind::kUInt64)
STRAKE_PRIMITIVE(boolWriter, boolReader, bool, "bool", QvStreamKind::kBool)
STRAKE_PRIMITIVE(floatWriter, floatReader, float, "float", QvStreamKind::kFloat)
STRAKE_PRIMITIVE(doubleWriter, doubleReader, double, "double", QvStreamKind::kDouble)
#undef STRAKE_PRIMITIVE

class STRAKE_API QvStringWriter : public QvBmWriter<QvString> {
public:
    void write(const QvString& value, QvStreamBuf* stream) const override { stream->putString("string", value); }

private:
    virtual void anchor() const;
};
class STRAKE_API QvStringReader : public QvBmReader<QvString> {
public:
    QvString read(QvStreamBuf* stream) const override { return stream->getString("string"); }

private:
    virtual void anchor() const;
};

// A double narrowed to a float: the nearest float, ties to even. From half an ulp above the
// largest float on (the tie included) that is an infinity; a NaN stays a NaN. (Converting a double
// beyond float's range by a plain cast is undefined behaviour in C++.)
STRAKE_API float qvDoubleToFloat(double d);

// Geometry writers and readers. The template argument is the precision of the stream form:
// double writes 8-byte elements, float converts each element to a 4-byte float (values beyond
// float's range become infinities, no error).
template <class P>
class QvGePoint2dWriter;
template <class P>
class QvGePoint3dWriter;
template <class P>
class QvGeVector2dWriter;
template <class P>
class QvGeVector3dWriter;
template <class P>
class QvGeExtents3dWriter;
template <class P>
class QvGePoint2dReader;
template <class P>
class QvGePoint3dReader;
template <class P>
class QvGeVector2dReader;
template <class P>
class QvGeVector3dReader;
template <class P>
class QvGeExtents3dReader;

#define STRAKE_GEOMETRY(WriterName, ReaderName, Type, P)                   \
    template <>                                                            \
    class STRAKE_API WriterName<P> : public QvBmWriter<Type> {             \
    public:                                                                \
        void write(const Type& value, QvStreamBuf* stream) const override; \
    };                                                                     \
    template <>                                                            \
    class STRAKE_API ReaderName<P> : public QvBmReader<Type> {             \
    public:                                                                \
        Type read(QvStreamBuf* stream) const override;                     \
    };

STRAKE_GEOMETRY(QvGePoint2dWriter, QvGePoint2dReader, QvGePoint2d, double)
STRAKE_GEOMETRY(QvGePoint3dWriter, QvGePoint3dReader, QvGePoint3d, double)
STRAKE_GEOMETRY(QvGePoint3dWriter, QvGePoint3dReader, QvGePoint3d, float)
STRAKE_GEOMETRY(QvGeVector2dWriter, QvGeVector2dReader, QvGeVector2d, double)
STRAKE_GEOMETRY(QvGeVector3dWriter, QvGeVector3dReader, QvGeVector3d, double)
STRAKE_GEOMETRY(QvGeVector3dWriter, QvGeVector3dReader, QvGeVector3d, float)
STRAKE_GEOMETRY(QvGeExtents3dWriter, QvGeExtents3dReader, QvGeExtents3d, double)
#undef STRAKE_GEOMETRY
