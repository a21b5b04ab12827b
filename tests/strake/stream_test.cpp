#include <strake/strake.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// One primitive: writes its sample, must give these bytes and this token, and reads it back.
struct Primitive {
    const char* name;
    std::function<void(QvStreamBuf*)> write;
    Bytes bytes;
    const char* token;
    std::function<bool(QvStreamBuf*)> readsBack;
};

template <class W, class R, class T>
Primitive primitive(const char* name, T value, Bytes bytes, const char* token) {
    return {name, [value](QvStreamBuf* s) { W().write(value, s); }, std::move(bytes), token,
            [value](QvStreamBuf* s) { return R().read(s) == value; }};
}

std::vector<Primitive> primitives() {
    return {
        primitive<QvInt32Writer, QvInt32Reader, int32_t>("int32", -2, {0xFE, 0xFF, 0xFF, 0xFF}, "int32 -2"),
        primitive<QvUInt32Writer, QvUInt32Reader, uint32_t>("uint32", 0x01020304, {4, 3, 2, 1}, "uint32 16909060"),
        primitive<QvInt16Writer, QvInt16Reader, int16_t>("int16", -3, {0xFD, 0xFF}, "int16 -3"),
        primitive<QvUInt16Writer, QvUInt16Reader, uint16_t>("uint16", 0xBEEF, {0xEF, 0xBE}, "uint16 48879"),
        primitive<QvUInt8Writer, QvUInt8Reader, uint8_t>("uint8", 200, {200}, "uint8 200"),
        primitive<QvInt8Writer, QvInt8Reader, int8_t>("int8", -1, {0xFF}, "int8 -1"),
        primitive<QvInt64Writer, QvInt64Reader, int64_t>("int64", -2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                         "int64 -2"),
        primitive<QvUInt64Writer, QvUInt64Reader, uint64_t>("uint64", 0x0102030405060708ull, {8, 7, 6, 5, 4, 3, 2, 1},
                                                            "uint64 72623859790382856"),
        primitive<boolWriter, boolReader, bool>("bool", true, {1}, "bool true"),
        primitive<boolWriter, boolReader, bool>("bool false", false, {0}, "bool false"),
        primitive<doubleWriter, doubleReader, double>("double", 1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "double 1.5"),
        primitive<floatWriter, floatReader, float>("float", -2.0f, {0, 0, 0, 0xC0}, "float -2"),
        primitive<QvStringWriter, QvStringReader, QvString>("string", QvString(u"Ab"), {2, 0, 0, 0, 'A', 0, 'b', 0},
                                                            "string \"Ab\""),
        primitive<QvStringWriter, QvStringReader, QvString>("empty string", QvString(), {0, 0, 0, 0}, "string \"\""),
        primitive<QvGePoint2dWriter<double>, QvGePoint2dReader<double>, QvGePoint2d>(
            "point2d", QvGePoint2d(1, -1), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF},
            "point2d 1 -1"),
        primitive<QvGeVector2dWriter<double>, QvGeVector2dReader<double>, QvGeVector2d>(
            "vector2d", QvGeVector2d(0, 2), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}, "vector2d 0 2"),
        primitive<QvGePoint3dWriter<float>, QvGePoint3dReader<float>, QvGePoint3d>(
            "point3f", QvGePoint3d(1, 2, -2), {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xC0}, "point3f 1 2 -2"),
        primitive<QvGeVector3dWriter<float>, QvGeVector3dReader<float>, QvGeVector3d>(
            "vector3f", QvGeVector3d(0, 0, 1), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}, "vector3f 0 0 1"),
        {"handle",
         [](QvStreamBuf* s) { QvBmCondInt16Writer().write(QvBmCondInt16(7), s); },
         {7, 0},
         "handle 7",
         [](QvStreamBuf* s) { return QvInt16Reader().read(s) == 7; }},
    };
}

TEST(Primitives, WriteTheDocumentedBytesAndReadThemBack) {
    for (const Primitive& p : primitives()) {
        testkit::RecordingStream s;
        p.write(&s);
        EXPECT_EQ(s.bytes(), p.bytes) << p.name;
        EXPECT_EQ(s.trace(), p.token) << p.name;
        if (std::string(p.name) == "handle") continue;  // read through the queue reader (context tests)
        s.rewind();
        EXPECT_TRUE(p.readsBack(&s)) << p.name;
        EXPECT_TRUE(s.isEof()) << p.name << ": the reader consumes exactly what was written";
        EXPECT_EQ(s.readTrace(), p.token) << p.name;
    }
}

TEST(Primitives, AMemoryStreamReadsEachBackConsumingExactlyItsBytes) {
    for (const Primitive& p : primitives()) {
        if (std::string(p.name) == "handle") continue;
        Bytes twice = p.bytes;
        twice.insert(twice.end(), p.bytes.begin(), p.bytes.end());
        QvMemoryStreamBuf s(twice);
        EXPECT_TRUE(p.readsBack(&s)) << p.name;
        EXPECT_EQ(s.tell(), p.bytes.size()) << p.name;
        EXPECT_TRUE(p.readsBack(&s)) << p.name << ", again from where the first ended";
        EXPECT_TRUE(s.isEof()) << p.name;
    }
}

TEST(Primitives, WideGeometryRoundTrips) {
    testkit::RecordingStream s;
    QvGePoint3d p(1.25, -2.5, 1e300);
    QvGeVector3d v(0.1, 0.2, 0.3);
    QvGeExtents3d e(QvGePoint3d(-1, -2, -3), QvGePoint3d(4, 5, 6));
    QvGePoint3dWriter<double>().write(p, &s);
    QvGeVector3dWriter<double>().write(v, &s);
    QvGeExtents3dWriter<double>().write(e, &s);
    EXPECT_EQ(s.bytes().size(), 24u + 24u + 48u);
    EXPECT_EQ(s.tokens().back(), "extents3d -1 -2 -3 4 5 6");
    s.rewind();
    EXPECT_EQ(QvGePoint3dReader<double>().read(&s), p);
    EXPECT_EQ(QvGeVector3dReader<double>().read(&s), v);
    EXPECT_EQ(QvGeExtents3dReader<double>().read(&s), e);
}

TEST(Primitives, DoublesBeyondFloatRangeBecomeInfinities) {
    testkit::RecordingStream s;
    QvGePoint3dWriter<float>().write(QvGePoint3d(1e39, -1e39, 3.4028235e38), &s);
    EXPECT_EQ(s.trace(), "point3f inf -inf 3.4028235e+38");
    floatWriter().write(std::numeric_limits<float>::quiet_NaN(), &s);
    s.rewind();
    QvGePoint3d back = QvGePoint3dReader<float>().read(&s);
    EXPECT_TRUE(std::isinf(back.x) && back.x > 0);
    EXPECT_TRUE(std::isinf(back.y) && back.y < 0);
    EXPECT_TRUE(std::isnan(floatReader().read(&s)));
}

// The one narrowing of a double to a float: to the nearest, ties to even, at the largest float's
// half-ulp tie too (which rounds to the infinity, the largest float's last bit being odd).
TEST(Primitives, DoublesNarrowToTheNearestFloatTiesToEven) {
    const float inf = std::numeric_limits<float>::infinity();
    const float maxF = std::numeric_limits<float>::max();
    const double tie = 0x1.ffffffp127;  // halfway between the largest float and 2^128
    struct Case {
        double in;
        float out;
    } cases[] = {
        {0.5, 0.5f},
        {0.1, 0.1f},
        {0x1.000001p0, 1.0f},            // a tie between 1 and the next float: the even one, 1
        {0x1.000003p0, 0x1.000004p0f},   // a tie whose lower neighbour is odd: the upper one
        {0x1.0000008p0, 0x1.000000p0f},  // under a tie: down
        {maxF, maxF},
        {std::nextafter(tie, 0.0), maxF},  // just under the tie: the largest float
        {tie, inf},
        {std::nextafter(tie, 1e300), inf},
        {1e39, inf},
        {std::numeric_limits<double>::infinity(), inf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvDoubleToFloat(c.in), c.out) << std::hexfloat << c.in;
        EXPECT_EQ(qvDoubleToFloat(-c.in), -c.out) << std::hexfloat << -c.in;
    }
    EXPECT_TRUE(std::isnan(qvDoubleToFloat(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Primitives, ReadingPastTheEndRaisesWithoutConsuming) {
    for (const Primitive& p : primitives()) {
        if (std::string(p.name) == "handle" || p.bytes.size() < 2) continue;
        Bytes cut(p.bytes.begin(), p.bytes.end() - 1);
        QvMemoryStreamBuf s(cut);
        try {
            p.readsBack(&s);
            ADD_FAILURE() << p.name << " read a value from a short stream";
        } catch (const QvError& e) {
            // A string's count fits but its units do not: the count check speaks first.
            EXPECT_EQ(e.code(), std::string(p.name) == "string" ? eOutOfRange : eEndOfFile) << p.name;
        }
        if (std::string(p.name).find("string") == std::string::npos) {
            EXPECT_EQ(s.tell(), 0u) << p.name;
        }
    }
    QvMemoryStreamBuf empty;
    EXPECT_THROW(boolReader().read(&empty), QvError);
    EXPECT_THROW(QvUInt8Reader().read(&empty), QvError);
}

TEST(Primitives, BadStringCountsAreRejectedBeforeAllocating) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}},
        {"one unit short", {2, 0, 0, 0, 'a', 0}},
    };
    for (const Case& c : cases) {
        QvMemoryStreamBuf s(c.bytes);
        try {
            QvStringReader().read(&s);
            ADD_FAILURE() << c.name;
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eOutOfRange) << c.name;
        }
    }
}

TEST(Streams, CountsAreCheckedAgainstTheBytesLeft) {
    QvMemoryStreamBuf s(Bytes(12, 0));
    struct Case {
        int32_t count;
        uint64_t itemBytes;
        bool ok;
    };
    const Case cases[] = {{0, 4, true},  {3, 4, true},   {4, 4, false},   {-1, 4, false},
                          {12, 1, true}, {13, 1, false}, {1000, 0, true}, {0x7FFFFFFF, 8, false}};
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_EQ(qvCheckCount(&s, c.count, c.itemBytes), c.count) << c.count << " x " << c.itemBytes;
        } else {
            EXPECT_THROW(qvCheckCount(&s, c.count, c.itemBytes), QvError) << c.count << " x " << c.itemBytes;
        }
    }
}

TEST(Primitives, AnyNonZeroByteReadsAsTrue) {
    QvMemoryStreamBuf s(Bytes{0, 1, 2, 0xFF});
    boolReader r;
    EXPECT_FALSE(r.read(&s));
    EXPECT_TRUE(r.read(&s));
    EXPECT_TRUE(r.read(&s));
    EXPECT_TRUE(r.read(&s));
}

TEST(Streams, MemorySeekAndLength) {
    QvMemoryStreamBuf s;
    QvInt32Writer().write(1, &s);
    QvInt32Writer().write(2, &s);
    EXPECT_EQ(s.length(), 8u);
    s.seek(4);
    EXPECT_EQ(QvInt32Reader().read(&s), 2);
    EXPECT_THROW(s.seek(9), QvError);
    s.seek(0);
    QvInt32Writer().write(5, &s);  // overwrites in place
    EXPECT_EQ(s.length(), 8u);
    s.seek(0);
    EXPECT_EQ(QvInt32Reader().read(&s), 5);
    // A value that begins inside and runs past the end overwrites, then extends.
    s.seek(6);
    QvInt32Writer().write(0x04030201, &s);
    EXPECT_EQ(s.length(), 10u);
    EXPECT_EQ(s.bytes(), (Bytes{5, 0, 0, 0, 2, 0, 1, 2, 3, 4}));
    QvStringWriter().write(QvString(u"ab"), &s);
    boolWriter().write(true, &s);
    EXPECT_EQ(s.length(), 19u);
    s.seek(10);
    EXPECT_EQ(QvStringReader().read(&s), QvString(u"ab"));
    EXPECT_TRUE(boolReader().read(&s));
    EXPECT_TRUE(s.isEof());
}

// A copy of the bytes stays what it was when the stream goes on and is copied again.
TEST(Streams, AMemoryStreamsBytesAreACopyOfTheirOwn) {
    QvMemoryStreamBuf s;
    QvInt32Writer().write(1, &s);
    const std::vector<uint8_t>& first = s.bytes();
    QvInt32Writer().write(2, &s);
    EXPECT_EQ(s.bytes(), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(first, (Bytes{1, 0, 0, 0}));
}

// The memory stream keeps room past its end: that room is never content, not when the bytes are
// looked at between writes, not for reading, not for seeking.
TEST(Streams, AMemoryStreamsRoomIsNeverContent) {
    QvMemoryStreamBuf s;
    Bytes expected;
    for (uint32_t i = 0; i < 300; ++i) {  // past several growths of the buffer
        QvUInt32Writer().write(i, &s);
        for (int b = 0; b < 4; ++b) expected.push_back(static_cast<uint8_t>(i >> (8 * b)));
        if (i % 97 == 0) {
            EXPECT_EQ(s.bytes(), expected) << i;
        }
    }
    EXPECT_EQ(s.length(), 1200u);
    EXPECT_EQ(s.bytes(), expected);
    auto code = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const QvError& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { s.seek(1201); }), 81);
    s.seek(1198);
    EXPECT_EQ(code([&] { QvUInt32Reader().read(&s); }), 81);
    EXPECT_EQ(s.tell(), 1198u) << "nothing consumed";
    EXPECT_EQ(QvUInt16Reader().read(&s), 299 >> 16);
    EXPECT_EQ(code([&] { QvStringReader().read(&s); }), 81);
    s.seek(0);
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(QvUInt32Reader().read(&s), i);
    s.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_TRUE(s.bytes().empty());
    QvInt16Writer().write(7, &s);
    EXPECT_EQ(s.bytes(), (Bytes{7, 0}));
    // A stream over given bytes appends after them.
    QvMemoryStreamBuf given(Bytes{1, 2, 3});
    given.seek(3);
    QvUInt8Writer().write(4, &given);
    EXPECT_EQ(given.length(), 4u);
    EXPECT_EQ(given.bytes(), (Bytes{1, 2, 3, 4}));
}

// Past a megabyte the buffer is mapped memory that grows by remapping: the bytes written before
// each growth stay, whether the room came by doubling or by a reserve, and a stream over given
// bytes of that size reads them to the end.
TEST(Streams, AMemoryStreamKeepsItsBytesAsItGrowsIntoMappedMemory) {
    constexpr uint32_t kValues = 3u << 20;  // 12 MB of uint32s: the copy into mapped memory, then remaps
    QvMemoryStreamBuf s;
    for (uint32_t i = 0; i < kValues; ++i) {
        if (i == kValues / 2) s.reserve(uint64_t(kValues) * 4 + 3);
        QvUInt32Writer().write(i * 2654435761u, &s);
    }
    QvStringWriter().write(QvString(u"end"), &s);
    ASSERT_EQ(s.length(), uint64_t(kValues) * 4 + 10);
    const uint8_t* data = s.data();
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kValues; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, data + uint64_t(i) * 4, 4);
        wrong += v != i * 2654435761u;
    }
    EXPECT_EQ(wrong, 0u);
    QvMemoryStreamBuf again(s.bytes());
    for (uint32_t i = 0; i < kValues; ++i) wrong += QvUInt32Reader().read(&again) != i * 2654435761u;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(QvStringReader().read(&again), QvString(u"end"));
    EXPECT_TRUE(again.isEof());
}

// A value written across the end of the buffer's room lands whole: values of every width, from
// every offset to the growths, through the inline copies, the calls past them and raw bytes. A
// growth one byte short writes past the buffer (the address sanitizer stops there) or loses a byte.
TEST(Streams, AMemoryStreamMakesRoomForEveryByteOfAValueAcrossItsEnd) {
    struct Way {
        const char* name;
        uint32_t width;
        std::function<void(QvStreamBuf*, uint8_t)> write;
    };
    const uint8_t units[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const Way ways[] = {
        {"uint8", 1, [](QvStreamBuf* s, uint8_t b) { QvUInt8Writer().write(b, s); }},
        {"int16", 2, [](QvStreamBuf* s, uint8_t b) { QvInt16Writer().write(int16_t(b * 0x0101), s); }},
        {"uint32", 4, [](QvStreamBuf* s, uint8_t b) { QvUInt32Writer().write(b * 0x01010101u, s); }},
        {"uint64", 8, [](QvStreamBuf* s, uint8_t b) { QvUInt64Writer().write(b * 0x0101010101010101ull, s); }},
        {"string of one unit", 6,
         [](QvStreamBuf* s, uint8_t b) { QvStringWriter().write(QvString(std::u16string(1, b)), s); }},
        {"three bytes", 3, [&](QvStreamBuf* s, uint8_t) { s->putBytes(units, 3); }},
        {"thirteen bytes", 13, [&](QvStreamBuf* s, uint8_t) { s->putBytes(units, 13); }},
    };
    for (const Way& way : ways) {
        // What one value writes, from a recording of it.
        QvMemoryStreamBuf one;
        for (uint32_t lead = 0; lead < way.width; ++lead) {
            QvMemoryStreamBuf s;
            Bytes expected(lead, 0xA5);
            for (uint32_t i = 0; i < lead; ++i) QvUInt8Writer().write(0xA5, &s);
            for (uint8_t i = 1; expected.size() < 9000; ++i) {  // past the growths up to 8 KB
                one.clear();
                way.write(&one, i);
                const Bytes value = one.bytes();
                ASSERT_EQ(value.size(), way.width) << way.name;
                way.write(&s, i);
                expected.insert(expected.end(), value.begin(), value.end());
            }
            ASSERT_EQ(s.bytes(), expected) << way.name << " from offset " << lead;
        }
    }
}

// A need past what any buffer can hold is out of memory, and the stream stays as it was: no count
// wraps the size, or sets its doubling going round for ever.
TEST(Streams, AMemoryStreamRefusesARoomNoBufferCanHold) {
    QvMemoryStreamBuf s;
    QvUInt32Writer().write(7, &s);
    const uint8_t byte = 0;
    for (const uint64_t count : {uint64_t(1) << 63, (uint64_t(1) << 63) + 1, ~uint64_t(0) - 3, ~uint64_t(0)}) {
        try {
            s.putBytes(&byte, count);
            ADD_FAILURE() << count << " bytes written";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eOutOfMemory) << count;
        }
        EXPECT_EQ(s.bytes(), (Bytes{7, 0, 0, 0})) << count;
    }
}

TEST(Streams, FileRoundTripAndErrors) {
    std::string path = ::testing::TempDir() + "strake_stream_" + std::to_string(::getpid()) + ".bin";
    {
        QvFileStreamBuf out(path, QvFileStreamBuf::kWrite);
        QvStringWriter().write(QvString(u"R\u00e9seau"), &out);
        doubleWriter().write(0.25, &out);
        EXPECT_THROW(QvInt32Reader().read(&out), QvError) << "a write-only stream cannot be read";
        out.close();
    }
    {
        QvFileStreamBuf in(path, QvFileStreamBuf::kRead);
        EXPECT_EQ(in.length(), 4u + 12u + 8u);
        EXPECT_EQ(QvStringReader().read(&in), QvString(u"R\u00e9seau"));
        EXPECT_EQ(doubleReader().read(&in), 0.25);
        try {
            QvInt32Reader().read(&in);
            FAIL();
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eEndOfFile);
        }
        EXPECT_THROW(QvInt32Writer().write(1, &in), QvError) << "a read-only stream cannot be written";
    }
    std::remove(path.c_str());
    try {
        QvFileStreamBuf missing(path + ".none", QvFileStreamBuf::kRead);
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eFileError);
    }
}

TEST(RecordingStream, TracesParseBackIntoTokens) {
    EXPECT_EQ(testkit::RecordingStream::parse("int32 3, handle 1, id 7"),
              (std::vector<std::string>{"int32 3", "handle 1", "id 7"}));
    EXPECT_EQ(testkit::RecordingStream::parse("string \"a, b\", int32 1"),
              (std::vector<std::string>{"string \"a, b\"", "int32 1"}));
    EXPECT_TRUE(testkit::RecordingStream::parse("").empty());
}

}  // namespace
