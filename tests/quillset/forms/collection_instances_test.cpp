// The collection writer instances that the classes of chunks 2 and 3 add, with the count flag the
// fields use and with the other setting: a fixed array's count is its template length, a nested
// fixed array counts each row, a map walks its keys in their own order.
#include "collection_writers.h"
#include "quillset_writers_write2023.h"

#include <strake/qvbm/QvBmIdUsedFlagPair.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <functional>

using testkit::RecordingStream;

namespace {

// Runs fixed-array and map writers against a recording stream and compares the text trace each one
// leaves. A writer is built from an element writer, or a callback that writes one map entry, and a
// flag that decides whether an int32 count goes in front of the elements. The cases capture the
// element writers by reference, so these must live until the loop has run. Each case gets its own
// stream, so no trace carries over into the next.
TEST(CollectionInstances, InstancesWriteTheirTemplateLengthAndKeyOrder) {
    QvInt32Writer i32;
    boolWriter bw;
    QvStringWriter str;
    struct Case {
        const char* what;
        std::function<void(RecordingStream&)> run;
        const char* trace;
    } cases[] = {
        {"six int32 as a field writes them (flag clear)",
         [&](RecordingStream& s) {
             QvStaticArrayWriter<int32_t, 6>(qvbmElementContext<std::array<int32_t, 6>>(i32, false))
                 .write({1, 2, 3, 4, 5, 6}, &s);
         },
         "int32 1, int32 2, int32 3, int32 4, int32 5, int32 6"},
        {"six int32 with the flag set: 6 first",
         [&](RecordingStream& s) {
             // The empty braces give an array of six zeros. The count is still 6, because it comes
             // from the template length and not from the values listed.
             QvStaticArrayWriter<int32_t, 6>(qvbmElementContext<std::array<int32_t, 6>>(i32, true)).write({}, &s);
         },
         "int32 6, int32 0, int32 0, int32 0, int32 0, int32 0, int32 0"},
        {"eight bools whatever their values",
         [&](RecordingStream& s) {
             QvStaticArrayWriter<bool, 8>(qvbmElementContext<std::array<bool, 8>>(bw, false))
                 .write({true, false, false, false, false, false, false, true}, &s);
         },
         "bool true, bool false, bool false, bool false, bool false, bool false, bool false, bool true"},
        {"rows of two bools, no count at either level",
         [&](RecordingStream& s) {
             // The row writer is the element writer of the outer array, and its own flag decides
             // whether a count precedes each row.
             QvStaticArrayWriter<bool, 2> row(qvbmElementContext<std::array<bool, 2>>(bw, false));
             QvStaticArrayWriter<std::array<bool, 2>, 3>(
                 qvbmElementContext<std::array<std::array<bool, 2>, 3>>(row, false))
                 .write({std::array<bool, 2>{true, false}, std::array<bool, 2>{false, true}, std::array<bool, 2>{}},
                        &s);
         },
         "bool true, bool false, bool false, bool true, bool false, bool false"},
        {"rows of two bools with both flags set: 3, then 2 before each row",
         [&](RecordingStream& s) {
             // With both flags set the trace has 1 + 3 * (1 + 2) = 10 tokens: the outer count,
             // then a count and two bools per row.
             QvStaticArrayWriter<bool, 2> row(qvbmElementContext<std::array<bool, 2>>(bw, true));
             QvStaticArrayWriter<std::array<bool, 2>, 3>(
                 qvbmElementContext<std::array<std::array<bool, 2>, 3>>(row, true))
                 .write({}, &s);
         },
         "int32 3, int32 2, bool false, bool false, int32 2, bool false, bool false, int32 2, bool false, "
         "bool false"},
        {"string keys inserted b then a are written a then b",
         [&](RecordingStream& s) {
             // The keys go in as b, a, so a writer that followed insertion order would fail the
             // trace.
             std::map<QvString, QvBmIdUsedFlagPair> m;
             m.emplace(QvString(u"b"), QvBmIdUsedFlagPair{});
             m.emplace(QvString(u"a"), QvBmIdUsedFlagPair{});
             // The callback writes just the key, so the trace shows the order of the entries
             // without their values.
             QvBmMapWriter<QvString, QvBmIdUsedFlagPair>(
                 QvBmCollectionWriterContext<std::pair<QvString, QvBmIdUsedFlagPair>>{
                     [&](const std::pair<QvString, QvBmIdUsedFlagPair>& e, QvStreamBuf* st) { str.write(e.first, st); },
                     true})
                 .write(m, &s);
         },
         "int32 2, string \"a\", string \"b\""},
        {"an empty map with the flag set is its count alone",
         [&](RecordingStream& s) {
             // With no entries the callback is never called, and the count 0 is all that reaches
             // the stream.
             QvBmMapWriter<int32_t, QvGePoint3d>(
                 QvBmCollectionWriterContext<std::pair<int32_t, QvGePoint3d>>{
                     [&](const std::pair<int32_t, QvGePoint3d>& e, QvStreamBuf* st) { i32.write(e.first, st); }, true})
                 .write({}, &s);
         },
         "int32 0"},
    };
    for (auto& c : cases) {
        RecordingStream s;
        c.run(s);
        EXPECT_EQ(s.trace(), c.trace) << c.what;
    }
}

}  // namespace
