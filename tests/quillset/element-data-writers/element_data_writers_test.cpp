// Golden traces of class writers of element tracking, extrusion helpers, end information,
// regeneration history and warnings, written by hand: static integers of two levels side by side,
// a three-level chain across files, owned objects in a fixed array, a value class as a map key,
// an array without a count, and map values queued by their classes.
#include "writer_fixture.h"

#include <write2023/90.h>
#include <write2023/624.h>
#include <write2023/1399.h>
#include <write2023/1415.h>
#include <write2023/1422.h>
#include <write2023/1560.h>

#include <strake/qvbm/QvBmCDJoin.h>
#include <strake/qvbm/QvBmCDJoinInfo.h>
#include <strake/qvbm/QvBmElementExtrusionHelper.h>
#include <strake/qvbm/QvBmElementRegenHistory.h>
#include <strake/qvbm/QvBmElementRegenerationInfo.h>
#include <strake/qvbm/QvBmElementTracking.h>
#include <strake/qvbm/QvBmElementTrackingItem.h>
#include <strake/qvbm/QvBmElemsOverlapWarning.h>
#include <strake/qvbm/QvBmEndInfo.h>
#include <strake/qvbm/QvBmEpisodeId.h>
#include <strake/qvbm/QvBmExtrusionElemExtrusionHelper.h>
#include <strake/qvbm/QvBmExtrusionHelper.h>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;
using testkit::describe;

namespace {

using ElementDataWriterTest = ClassWriterTest;

QvSmartPtr<QvBmElementTrackingItem> trackingItem(uint64_t category, bool initUnique) {
    auto item = QvBmElementTrackingItem::createObject();
    auto* impl = QvBmElementTrackingItemInternalImpl::getInternalImpl(item);
    impl->setCategoryId(id(category));
    impl->setInitUniqueValues(initUnique);
    return item;
}

// ElementTracking → AppInfo: the base level's static integer, then its own, then the items, each
// told once; a null item fails after the items before it.
TEST_F(ElementDataWriterTest, ElementTrackingWritesBothStaticIntegersThenItsItems) {
    struct Case {
        const char* what;
        QvArray<QvSmartPtr<QvBmElementTrackingItem>> symbols;
        const char* trace;
        const char* told;
    } cases[] = {
        {"two items",
         {trackingItem(11, true), trackingItem(12, false)},
         "uint32 6, uint32 6, int32 2, ElementId0Writer 11, bool true, ElementId0Writer 12, bool false, int32 0",
         "A writing QvBmElementTracking, A writing QvBmElementTracking, A writing QvBmElementTrackingItem, "
         "A writing QvBmElementTrackingItem"},
        {"an item and a null one",
         {trackingItem(11, true), QvSmartPtr<QvBmElementTrackingItem>()},
         "uint32 6, uint32 6, int32 2, ElementId0Writer 11, bool true",
         "A writing QvBmElementTracking, A writing QvBmElementTracking, A writing QvBmElementTrackingItem"},
    };
    listen("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        call.queue.presetStaticInteger(6);
        auto tracking = QvBmElementTracking::createObject();
        QvBmElementTrackingInternalImpl::getInternalImpl(tracking)->setSymbols(c.symbols);
        if (c.symbols[1]) {
            write<1415>(tracking);
        } else {
            EXPECT_THROW(write<1415>(tracking), QvError);
        }
        EXPECT_EQ(stream.trace(), c.trace);
        EXPECT_EQ(describe(call.queue), "static Database: empty; static Database1: empty");
        EXPECT_EQ(log.joined(), c.told);
    }
}

// ExtrusionElemExtrusionHelper → ElementExtrusionHelper → ExtrusionHelper: three notices, then the
// innermost level's values first.
TEST_F(ElementDataWriterTest, ExtrusionHelperChainWritesTheInnermostLevelFirst) {
    listen("A");
    auto helper = QvBmExtrusionElemExtrusionHelper::createObject();
    auto* base = QvBmExtrusionHelperInternalImpl::getInternalImpl(QvSmartPtr<QvBmExtrusionHelper>(helper));
    base->setSketchId(id(9));
    base->setIsComplete(true);
    setProp(QvSmartPtr<QvBmElementExtrusionHelper>(helper), u"CurveLoops", arrayOf({1, 2}));
    write<1560>(helper);
    EXPECT_EQ(stream.trace(), "ElementId0Writer 9, bool true, int32 2, handle 1, handle 2");
    EXPECT_EQ(describe(queue), "property CurveLoops: int32 1; property CurveLoops: int32 2");
    EXPECT_EQ(log.joined(), "A writing QvBmExtrusionElemExtrusionHelper, A writing QvBmExtrusionElemExtrusionHelper, "
                            "A writing QvBmExtrusionElemExtrusionHelper");
}

QvSmartPtr<QvBmEndInfo> endInfo(uint64_t elem, int32_t end, bool tangent) {
    auto e = QvBmEndInfo::createObject();
    auto* impl = QvBmEndInfoInternalImpl::getInternalImpl(e);
    impl->setElemId(id(elem));
    impl->setJoinedEnd(end);
    impl->setIsTangent(tangent);
    return e;
}

// CDJoin (chunk 3) holds two end information objects, no count, each a whole record told on its
// own; a null second one fails after the first is written.
TEST_F(ElementDataWriterTest, CDJoinWritesBothEndInformationRecordsInPlace) {
    listen("A");
    auto join = QvBmCDJoin::createObject();
    auto* impl = QvBmCDJoinInternalImpl::getInternalImpl(join);
    setProp(join, u"CleanData", QvLmVariant(QvVariant(int32_t(4))));
    impl->setFirst(true);
    impl->setSquareOff(false);
    impl->setInfo({endInfo(21, 0, true), endInfo(22, 1, false)});
    write<624>(join);
    EXPECT_EQ(stream.trace(), "handle 1, ElementId0Writer 21, int32 0, bool true, ElementId0Writer 22, int32 1, bool "
                              "false, bool true, bool false");
    EXPECT_EQ(log.joined(), "A writing QvBmCDJoin, A writing QvBmEndInfo, A writing QvBmEndInfo");
    stream.clearTokens();
    impl->setInfo({endInfo(21, 0, true), QvSmartPtr<QvBmEndInfo>()});
    EXPECT_THROW(write<624>(join), QvError);
    EXPECT_EQ(stream.trace(), "handle 2, ElementId0Writer 21, int32 0, bool true");

    // CDJoinInfo: the id-to-index map by its named writer (its count, then each key and value), then
    // a counted array of end informations.
    stream.clearTokens();
    auto info = QvBmCDJoinInfo::createObject();
    auto* i = QvBmCDJoinInfoInternalImpl::getInternalImpl(info);
    i->setCleanData({{id(4), 1}});
    i->setInfo(QvArray<QvSmartPtr<QvBmEndInfo>>{endInfo(21, 0, true)});
    i->setWallJoinType(3);
    write<90>(info);
    EXPECT_EQ(
        stream.trace(),
        "ElementIdIndexPairSet0Writer 1, ElementIdIndexPairSet0Writer 4, ElementIdIndexPairSet0Writer 1, int32 1, "
        "ElementId0Writer 21, int32 0, bool true, int32 3");
}

QvBmElementRegenerationInfo regenInfo(int32_t other, uint64_t elem, int16_t atom) {
    QvBmElementRegenerationInfo k;
    k.setOtherInt(other);
    k.setOtherElementId(id(elem));
    k.setAtomType(atom);
    return k;
}

// ElementRegenHistory: a map keyed by a value class, in the key's member-wise order, each key
// written by its value body (no listener), then the episode id.
TEST_F(ElementDataWriterTest, RegenHistoryWritesItsValueKeysInTheirOrder) {
    listen("A");
    const QvBmEpisodeId e1(1), e2(2);
    auto history = QvBmElementRegenHistory::createObject();
    QvBmElementRegenHistoryInternalImpl::getInternalImpl(history)->setHistoryMap(
        {{regenInfo(7, 3, 1), e1}, {regenInfo(2, 8, 4), e2}});
    write<1399>(history);
    EXPECT_EQ(
        stream.trace(),
        "int32 2, int32 2, ElementId0Writer 8, int16 4, EpisodeId0Writer 2, int32 7, ElementId0Writer 3, int16 1, "
        "EpisodeId0Writer 1");
    EXPECT_EQ(log.joined(), "A writing QvBmElementRegenHistory");
    static_assert(sizeof(QvBmElementRegenerationInfo) == 16, "the bytes a blob of it holds");
}

// ElemsOverlapWarning: its ids without a count, then the message type.
TEST_F(ElementDataWriterTest, OverlapWarningWritesItsIdsWithoutACount) {
    auto warning = QvBmElemsOverlapWarning::createObject();
    auto* impl = QvBmElemsOverlapWarningInternalImpl::getInternalImpl(warning);
    impl->setMsgType(2);
    impl->setOverlappingElems(QvArray<QvBmObjectId>{id(4), id(5)});
    write<1422>(warning);
    impl->setOverlappingElems({});
    write<1422>(warning);
    EXPECT_EQ(stream.trace(), "ElementId0Writer 4, ElementId0Writer 5, int32 2, int32 2");
}

}  // namespace
