// The collection writers: count flag, element order, the count limit and the empty element
// writer.
#include "collection_writers.h"

#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

using testkit::RecordingStream;

namespace {

// A collection that claims more elements than an int32 count can hold, to reach the limit
// without allocating them.
struct Huge {
    uint64_t claimed;
};

}  // namespace

template <>
struct QvBmCollectionWriterHelper<Huge> {
    using Element = int32_t;
    static uint64_t count(const Huge& h) { return h.claimed; }
    template <class F>
    static void forEach(const Huge&, F&& f) {
        f(1);
    }
};

namespace {

using HugeWriter = QvBmCollectionWriter<Huge, QvBmCollectionWriterHelper<Huge>>;

TEST(CollectionWriters, CountFlagAndElementOrder) {
    QvInt32Writer i32;
    doubleWriter dbl;
    boolWriter bw;
    struct Case {
        const char* what;
        std::function<void(RecordingStream&)> run;
        const char* trace;
    } cases[] = {
        {"empty QvArray, counted",
         [&](RecordingStream& s) {
             QvArrayWriter<int32_t>(qvbmElementContext<QvArray<int32_t>>(i32, true)).write({}, &s);
         },
         "int32 0"},
        {"empty QvArray, no count",
         [&](RecordingStream& s) {
             QvArrayWriter<int32_t>(qvbmElementContext<QvArray<int32_t>>(i32, false)).write({}, &s);
         },
         ""},
        {"std::array<double, 2>, no count",
         [&](RecordingStream& s) {
             QvStaticArrayWriter<double, 2>(qvbmElementContext<std::array<double, 2>>(dbl, false))
                 .write({1.5, 2.5}, &s);
         },
         "double 1.5, double 2.5"},
        {"std::array<bool, 3>, counted",
         [&](RecordingStream& s) {
             QvStaticArrayWriter<bool, 3>(qvbmElementContext<std::array<bool, 3>>(bw, true))
                 .write({true, false, true}, &s);
         },
         "int32 3, bool true, bool false, bool true"},
        {"map in key order, each entry as its pair",
         [&](RecordingStream& s) {
             QvBmMapWriter<int32_t, double>(qvbmEntryContext<std::map<int32_t, double>>(i32, dbl, true))
                 .write({{3, 0.3}, {-5, 0.5}, {1, 0.1}}, &s);
         },
         "int32 3, int32 -5, double 0.5, int32 1, double 0.1, int32 3, double 0.3"},
        {"set in ascending order",
         [&](RecordingStream& s) {
             QvBmSetWriter<int32_t>(qvbmElementContext<std::set<int32_t>>(i32, true)).write({9, -2, 4}, &s);
         },
         "int32 3, int32 -2, int32 4, int32 9"},
        {"array of arrays, both counted",
         [&](RecordingStream& s) {
             QvArrayWriter<int32_t> inner(qvbmElementContext<QvArray<int32_t>>(i32, true));
             QvArrayWriter<QvArray<int32_t>> outer(qvbmElementContext<QvArray<QvArray<int32_t>>>(inner, true));
             outer.write(QvArray<QvArray<int32_t>>{QvArray<int32_t>{7, 8, 9}, QvArray<int32_t>{}}, &s);
         },
         "int32 2, int32 3, int32 7, int32 8, int32 9, int32 0"},
        {"array of arrays, no count at either level",
         [&](RecordingStream& s) {
             QvArrayWriter<int32_t> inner(qvbmElementContext<QvArray<int32_t>>(i32, false));
             QvArrayWriter<QvArray<int32_t>> outer(qvbmElementContext<QvArray<QvArray<int32_t>>>(inner, false));
             outer.write(QvArray<QvArray<int32_t>>{QvArray<int32_t>{1, 2}, QvArray<int32_t>{3, 4}}, &s);
         },
         "int32 1, int32 2, int32 3, int32 4"},
    };
    for (auto& c : cases) {
        RecordingStream s;
        c.run(s);
        EXPECT_EQ(s.trace(), c.trace) << c.what;
    }
}

TEST(CollectionWriters, CountAboveTheInt32RangeRaises145BeforeAnythingIsWritten) {
    QvInt32Writer i32;
    RecordingStream s;
    HugeWriter at(
        QvBmCollectionWriterContext<int32_t>{[&](const int32_t& e, QvStreamBuf* st) { i32.write(e, st); }, true});
    at.write(Huge{0x7FFFFFFFu}, &s);  // the largest count that fits
    EXPECT_EQ(s.trace(), "int32 2147483647, int32 1");
    s.clearTokens();
    try {
        at.write(Huge{0x80000000u}, &s);
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 145);
    }
    EXPECT_EQ(s.trace(), "");
    // Without a count there is nothing to test.
    HugeWriter uncounted(
        QvBmCollectionWriterContext<int32_t>{[&](const int32_t& e, QvStreamBuf* st) { i32.write(e, st); }, false});
    uncounted.write(Huge{0x80000000u}, &s);
    EXPECT_EQ(s.trace(), "int32 1");
}

TEST(CollectionWriters, EmptyElementWriterRaisesAtTheFirstElementAfterTheCount) {
    RecordingStream s;
    QvArrayWriter<int32_t> w(QvBmCollectionWriterContext<int32_t>{{}, true});
    w.write({}, &s);  // nothing to write: no failure
    EXPECT_EQ(s.trace(), "int32 0");
    s.clearTokens();
    EXPECT_THROW(w.write(QvArray<int32_t>{1, 2}, &s), std::bad_function_call);
    EXPECT_EQ(s.trace(), "int32 2");
}

}  // namespace
