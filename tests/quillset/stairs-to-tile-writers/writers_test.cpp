// Golden traces of the class writers from the stairs to the tile patterns, written by hand: maps
// of chunk 34 over a base part of chunk 2, enumerations written unsigned beside packed colours,
// the optional point's inline blob, nested arrays without counts, a base part of chunk 0, a map
// of parameter maps, and the value classes.
#include "writer_fixture.h"

#include <write2023/1130.h>
#include <write2023/1829.h>
#include <write2023/2157.h>
#include <write2023/2158.h>
#include <write2023/3855.h>
#include <write2023/3899.h>
#include <write2023/3973.h>
#include <write2023/4005.h>
#include <write2023/4028.h>
#include <write2023/4083.h>
#include <write2023/4084.h>

#include <strake/qvbm/QvBmAdaptiveOwnerFamBaseCell.h>
#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmFailureDefinitionId.h>
#include <strake/qvbm/QvBmSteelElementsLinksTracker.h>
#include <strake/qvbm/QvBmStretchRefKey.h>
#include <strake/qvbm/QvBmStructSetbackSymFamRef.h>
#include <strake/qvbm/QvBmSubelementId.h>
#include <strake/qvbm/QvBmSubelementParametersCell.h>
#include <strake/qvbm/QvBmTableCellStyle.h>
#include <strake/qvbm/QvBmTagEnd.h>
#include <strake/qvbm/QvBmTagPair.h>
#include <strake/qvbm/QvBmTilePatternMotif.h>
#include <strake/qvbm/QvBmTilePatternOwnerFamCell.h>

#include <array>
#include <cstring>
#include <functional>

using namespace writers_test;
using testkit::RecordingOutQueue;

namespace {

using StairsToTileWriters = ClassWriterTest;

QvGUID guidOfBytes(uint8_t first) {
    uint8_t b[16];
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(first + i);
    QvGUID g;
    std::memcpy(&g, b, sizeof g);
    return g;
}

// The listeners [A, null, B]: the null one is skipped at every level.
void listenTwice(QvBmGenericObjectWriterContext& ctx, testkit::EventLog& log) {
    ctx.listeners.append(testkit::RecordingWritingListener::create("A", &log));
    ctx.listeners.append(QvSmartPtr<WritingListener>());
    ctx.listeners.append(testkit::RecordingWritingListener::create("B", &log));
}

// SteelElementsLinksTracker over AppInfo (chunk 2): the base part's static integer, then five maps
// in ascending key order, each count first; a map of maps writes each inner map's count and entries
// after its key; an empty map is its count alone.
TEST_F(StairsToTileWriters, SteelLinksTrackerWritesItsAppInfoBaseThenFiveMapsInKeyOrder) {
    auto t = QvBmSteelElementsLinksTracker::createObject();
    auto* impl = QvBmSteelElementsLinksTrackerInternalImpl::getInternalImpl(t);
    impl->setExtMat2Ids({{QvString(u"b"), id(2)}, {QvString(u"a"), id(1)}});
    impl->setIds2ExtMat({{id(5), QvString(u"x")}});
    impl->setIds2ExtUid({{id(6), guidOfBytes(1)}});
    QvBmFailureDefinitionId f{};
    f.bytes[0] = 9;
    f.bytes[15] = 7;
    impl->setIds2Warns({{id(7), {{f, true}}}, {id(3), {}}});
    setProp(QvSmartPtr<QvBmAppInfo>(t), u"Database", QvLmVariant(QvVariant(int32_t(1))));
    queue.presetStaticInteger(4);
    listenTwice(ctx, log);
    write<3855>(t);
    EXPECT_EQ(stream.trace(), "uint32 4, "
                              "int32 2, string \"a\", ElementId0Writer 1, string \"b\", ElementId0Writer 2, "
                              "int32 0, "
                              "int32 1, ElementId0Writer 5, string \"x\", "
                              "int32 1, ElementId0Writer 6, GUIDvalue0Writer 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16, "
                              "int32 2, ElementId0Writer 3, int32 0, ElementId0Writer 7, int32 1, "
                              "FailureDefinitionId0Writer 9 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7, bool true");
    ASSERT_EQ(queue.calls().size(), 1u);
    EXPECT_EQ(queue.calls()[0].op, "static");
    EXPECT_EQ(log.joined(), "A writing QvBmSteelElementsLinksTracker, B writing QvBmSteelElementsLinksTracker, "
                            "A writing QvBmSteelElementsLinksTracker, B writing QvBmSteelElementsLinksTracker");

    // A null object: QvError 295, nothing written and nobody told.
    stream.clearTokens();
    log.events.clear();
    try {
        write<3855>(QvSmartPtr<QvBmSteelElementsLinksTracker>());
        FAIL() << "no exception";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 295);
    }
    EXPECT_EQ(stream.trace(), "");
    EXPECT_EQ(log.joined(), "");
}

// TableCellStyle: its two enumerations go through the unsigned writer (an enumerator of -1 is
// 4294967295, not int32 -1), its three colours packed (method 200 gives 0x01000000 whatever the
// channels; otherwise red is the lowest byte).
TEST_F(StairsToTileWriters, TableCellStyleWritesItsAlignmentsUnsignedAndPacksItsColours) {
    auto s = QvBmTableCellStyle::createObject();
    auto* impl = QvBmTableCellStyleInternalImpl::getInternalImpl(s);
    impl->setFontName(QvString(u"Arial"));
    impl->setTextSize(2.5);
    impl->setBackgroundColor(QvBmCmColor(200, 1, 2, 3));
    impl->setBorderBottomLineStyle(id(11));
    impl->setBorderLeftLineStyle(id(12));
    impl->setBorderRightLineStyle(id(13));
    impl->setBorderTopLineStyle(id(14));
    impl->setFlag(6);
    impl->setHorizontalAlignment(static_cast<QvBm::HorizontalAlignmentStyle::Enum>(-1));
    impl->setSheetBackgroundColor(QvBmCmColor(0, 1, 2, 3));
    impl->setTextColor(QvBmCmColor(200, 255, 255, 255));
    impl->setTextOrientation(90);
    impl->setVerticalAlignment(static_cast<QvBm::VerticalAlignmentStyle::Enum>(2));
    setProp(s, u"Helper", QvLmVariant(QvVariant(int32_t(5))));
    write<4028>(s);
    EXPECT_EQ(stream.trace(),
              "string \"Arial\", handle 1, double 2.5, uint32 16777216, ElementId0Writer 11, ElementId0Writer 12, "
              "ElementId0Writer 13, ElementId0Writer 14, int32 6, uint32 4294967295, uint32 197121, uint32 16777216, "
              "int32 90, uint32 2");
    ASSERT_EQ(queue.calls().size(), 1u);
    EXPECT_EQ(queue.calls()[0].name, "Helper");
    EXPECT_EQ(queue.calls()[0].value, QvLmVariant(QvVariant(int32_t(5))));
}

// StructSetbackSymFamRef: "BendDir" is the handle of an empty property at the origin (within the
// global tolerance), else of a new 24-byte point blob; every other value follows unchanged.
TEST_F(StairsToTileWriters, SetbackSymFamRefQueuesItsBendDirectionAsAbsentAtTheOriginOrAsAPointBlob) {
    auto r = QvBmStructSetbackSymFamRef::createObject();
    auto* impl = QvBmStructSetbackSymFamRefInternalImpl::getInternalImpl(r);
    impl->setSetBack(1);
    impl->setLength(2);
    impl->setStickSetBack(3);
    impl->setJoinCutback(4);
    impl->setExtension(5);
    impl->setEndIdx(6);
    impl->setVersion(7);
    impl->setUseJoinCutback(true);
    impl->setAddCutback(false);
    struct Case {
        const char* what;
        QvGePoint3d bend;
        bool blob;
    } cases[] = {
        {"at the origin", QvGePoint3d(0, 0, 0), false},
        {"within the tolerance", QvGePoint3d(1e-12, 0, 0), false},
        {"set", QvGePoint3d(0, 0, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOutQueue q;
        ctx.outQueue = &q;
        stream.clearTokens();
        impl->setBendDir(c.bend);
        write<3899>(r);
        EXPECT_EQ(stream.trace(),
                  "handle 1, handle 2, double 1, double 2, double 3, double 4, double 5, int32 6, int32 7, bool true, "
                  "bool false");
        ASSERT_EQ(q.calls().size(), 2u);
        EXPECT_EQ(q.calls()[0].name, "BendCurve");
        expectOptionalPoint(q.calls()[1], "BendDir", c.blob ? &c.bend : nullptr);
    }
    ctx.outQueue = &queue;
}

// TilePatternMotif: the seed without a count; NeighShift and Rotations with no count at either
// level; Boundary with its outer count only.
TEST_F(StairsToTileWriters, TilePatternMotifWritesItsNestedArraysWithoutInnerCounts) {
    using Nested = QvArray<QvArray<int32_t>>;
    struct Case {
        const char* what;
        std::array<int32_t, 2> seed;
        Nested shift, rotations;
        bool alt45;
        Nested boundary;
        const char* trace;
    } cases[] = {
        {"all empty", {0, 0}, {}, {}, false, {}, "int32 0, int32 0, bool false, int32 0"},
        {"filled",
         {4, 5},
         Nested{{1, 2}, {3, 4}},
         Nested{{}, {6}},
         true,
         Nested{{7, 8, 9}, {}},
         "int32 4, int32 5, int32 1, int32 2, int32 3, int32 4, int32 6, bool true, int32 2, int32 7, int32 8, int32 "
         "9"},
    };
    for (const auto& c : cases) {
        auto m = QvBmTilePatternMotif::createObject();
        auto* impl = QvBmTilePatternMotifInternalImpl::getInternalImpl(m);
        impl->setSeed(c.seed);
        impl->setNeighShift(c.shift);
        impl->setRotations(c.rotations);
        impl->setAlt45(c.alt45);
        impl->setBoundary(c.boundary);
        stream.clearTokens();
        write<4083>(m);
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
    }
}

// TilePatternOwnerFamCell over AdaptiveOwnerFamBaseCell (chunk 0): the base's ids, then its own.
TEST_F(StairsToTileWriters, TilePatternOwnerFamCellWritesItsChunkZeroBasePartFirst) {
    auto c = QvBmTilePatternOwnerFamCell::createObject();
    auto* base = QvBmAdaptiveOwnerFamBaseCellInternalImpl::getInternalImpl(QvSmartPtr<QvBmAdaptiveOwnerFamBaseCell>(c));
    base->setElementIds(QvArray<QvBmObjectId>{id(1), id(2)});
    base->setOriginPointId(id(3));
    auto* impl = QvBmTilePatternOwnerFamCellInternalImpl::getInternalImpl(c);
    impl->setTilePatternId(id(4));
    impl->setGridId(id(5));
    listenTwice(ctx, log);
    write<4084>(c);
    EXPECT_EQ(
        stream.trace(),
        "int32 2, ElementId0Writer 1, ElementId0Writer 2, ElementId0Writer 3, ElementId0Writer 4, ElementId0Writer 5");
    EXPECT_EQ(log.joined(), "A writing QvBmTilePatternOwnerFamCell, B writing QvBmTilePatternOwnerFamCell, "
                            "A writing QvBmTilePatternOwnerFamCell, B writing QvBmTilePatternOwnerFamCell");
}

// SubelementParametersCell: keys in signed order, each inner map whole by its named writer.
TEST_F(StairsToTileWriters, SubelementParametersCellWritesEachInnerMapByItsNamedWriter) {
    auto c = QvBmSubelementParametersCell::createObject();
    auto* impl = QvBmSubelementParametersCellInternalImpl::getInternalImpl(c);
    write<3973>(c);
    EXPECT_EQ(stream.trace(), "int32 0");
    stream.clearTokens();
    impl->setParams({{2, {{id(9), QvLmVariant(QvVariant(int32_t(5)))}}}, {-1, {}}});
    write<3973>(c);
    EXPECT_EQ(stream.trace(),
              "int32 2, int32 -1, ParamSet0Writer 0, int32 2, ParamSet0Writer 1, ParamSet0Writer 9, ParamSet0Writer 6");
}

// The value classes: no null test and no listener; the pair writes its value class member first.
TEST_F(StairsToTileWriters, ValueClassesWriteTheirFieldsAndTellNoListener) {
    listenTwice(ctx, log);
    QvBmStretchRefKey k;
    k.setTag(3);
    k.setFlags(-1);
    QvBmSubelementId s;
    s.setElementId(id(7));
    s.setSubelementKeyValue(4);
    QvBmTagPair p;
    p.setFirst(1);
    p.setSecond(2);
    QvBmTagEnd e;
    e.setTag(5);
    e.setEnd(0);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* trace;
    } cases[] = {
        {"StretchRefKey", [&] { write<1829>(k); }, "int32 3, int32 -1"},
        {"SubelementId", [&] { write<1130>(s); }, "ElementId0Writer 7, int32 4"},
        {"TagPair", [&] { write<2158>(p); }, "int32 1, int32 2"},
        {"TagEnd", [&] { write<4005>(e); }, "int32 5, int32 0"},
        {"pair of a TagPair and an id", [&] { write<2157>(std::pair<QvBmTagPair, QvBmObjectId>(p, id(8))); },
         "int32 1, int32 2, ElementId0Writer 8"},
        // A named writer of the platform writes a value class it holds member by member.
        {"map keyed by TagPair through its named writer",
         [&] {
             QvBm::Format::version2023::Writers::GeomToElemMapWrapper0Writer(ctx).write({{p, id(8)}}, &stream);
         },
         "GeomToElemMapWrapper0Writer 1, GeomToElemMapWrapper0Writer 1, GeomToElemMapWrapper0Writer 2, "
         "GeomToElemMapWrapper0Writer 8"},
    };
    for (const auto& c : cases) {
        stream.clearTokens();
        c.run();
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
    }
    EXPECT_EQ(log.joined(), "");
}

}  // namespace
