// Golden traces of the class writers from the project parameters to the rebar snaps, written by
// hand: a rebar join's optional 2-D hint point, maps keyed by id, by double and by id again whose
// values hold maps of objects, a static integer first and a fixed pair of owned objects, a base
// part of chunk 2 with sixteen id arrays, and classes that write only their base part or nothing.
#include "writer_fixture.h"

#include <write2023/3256.h>
#include <write2023/3300.h>
#include <write2023/3315.h>
#include <write2023/3342.h>
#include <write2023/3351.h>
#include <write2023/3397.h>
#include <write2023/3398.h>
#include <write2023/3413.h>
#include <write2023/3432.h>
#include <write2023/3433.h>
#include <write2023/3456.h>

#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmConnectorId.h>
#include <strake/qvbm/QvBmNetworkSegmentId.h>
#include <strake/qvbm/QvBmRbsPipeConnections.h>
#include <strake/qvbm/QvBmRbsPipeSchedules.h>
#include <strake/qvbm/QvBmRbsPipeSection.h>
#include <strake/qvbm/QvBmRbsPipeSizes.h>
#include <strake/qvbm/QvBmRbsSection.h>
#include <strake/qvbm/QvBmRbsSize.h>
#include <strake/qvbm/QvBmRbsSystemNavigatorTracking.h>
#include <strake/qvbm/QvBmRbsWireCorrectionFactorInfo.h>
#include <strake/qvbm/QvBmRbsWireCorrectionFactorsInfo.h>
#include <strake/qvbm/QvBmRbsWireMaterialInfo.h>
#include <strake/qvbm/QvBmRbsWireTemperatureRatingInfo.h>
#include <strake/qvbm/QvBmRebarHandle.h>
#include <strake/qvbm/QvBmRebarHandleEndOfBar.h>
#include <strake/qvbm/QvBmRebarHandleHintPoint.h>
#include <strake/qvbm/QvBmRebarJoin.h>
#include <strake/qvbm/QvBmRebarJoinToOtherRebar.h>
#include <strake/qvbm/QvBmRebarShapeConstraintDiameter.h>
#include <strake/qvbm/QvBmRebarShapeConstraintRadius.h>
#include <strake/qvbm/QvBmRebarSnap.h>

#include <functional>

using namespace writers_test;
using testkit::describe;

namespace {

using ProjectToRebarWriters = ClassWriterTest;

// RebarJoinToOtherRebar over RebarJoin: the hint point within the global tolerance of the origin
// queues the empty value of no class, any other point a blob of its 16 bytes (x, then y) under
// "HintPoint"; one handle either way, after the eight values before it.
TEST_F(ProjectToRebarWriters, RebarJoinQueuesItsHintPointOnlyAwayFromTheOrigin) {
    // The four points straddle the cut-off: a distance of 1e-10 still counts as the origin and
    // 3e-10 no longer does. A change to the comparison, such as making it strict or dropping the
    // tolerance, shows up in the two middle cases first.
    struct Case {
        const char* what;
        QvGePoint2d hint;
        bool blob;
    } cases[] = {
        {"at the origin", QvGePoint2d(0, 0), false},
        {"on the tolerance", QvGePoint2d(1e-10, 0), false},
        {"just outside it", QvGePoint2d(3e-10, 0), true},
        {"away", QvGePoint2d(0.25, -2), true},
    };
    // One registration serves the whole loop. The log expected in each pass holds that pass's two
    // events and no more, so the per-case reset clears what was recorded but leaves the listener
    // in place.
    listen("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own call state: the handle is expected to be numbered 1 every time
        // and the queue to hold exactly one entry, which could not hold if earlier cases were
        // still counted. From here on the queue to inspect is call.queue.
        FreshCall call(*this);
        auto j = QvBmRebarJoinToOtherRebar::createObject();
        // The handle tag belongs to the base part, so it is set through a pointer to the base
        // class. Its 7 leads the trace because the base part is written before the join's own
        // values.
        QvBmRebarJoinInternalImpl::getInternalImpl(QvSmartPtr<QvBmRebarJoin>(j))->setHandleTag(7);
        auto* impl = QvBmRebarJoinToOtherRebarInternalImpl::getInternalImpl(j);
        impl->setDistToOtherRebar(1.5);
        impl->setTargetId(id(21));
        impl->setTargetTag(3);
        impl->setRelativeTag(-1);
        impl->setOffsetPositive(true);
        impl->setDistanceBetweenCenterlines(true);
        impl->setHintPoint(c.hint);
        write<3413>(j);
        // The same trace is expected for all four points, so the stream alone cannot tell an empty
        // value from a blob; only the queue entry checked below does. The two false values are
        // flags left at their defaults.
        EXPECT_EQ(stream.trace(),
                  "int32 7, double 1.5, ElementId0Writer 21, int32 3, int32 -1, bool true, bool false, bool true, "
                  "bool false, handle 1");
        // One event comes from the join's own writer and one from the base part. Both name the
        // object's actual class, so the base never appears under its own name.
        EXPECT_EQ(log.joined(), "A writing QvBmRebarJoinToOtherRebar, A writing QvBmRebarJoinToOtherRebar");
        ASSERT_EQ(call.queue.calls().size(), 1u);
        if (c.blob) expectBlob(call.queue.calls()[0], "HintPoint", c.hint, 16);
        else expectEmptyProperty(call.queue.calls()[0]);
    }
    FreshCall call(*this);
    // A null object is refused before anything happens: the trace and the log both stay empty, so
    // the check has to come ahead of the listener call and the first value.
    EXPECT_EQ(errorOf([&] { write<3413>(QvSmartPtr<QvBmRebarJoinToOtherRebar>()); }), 295);
    EXPECT_EQ(stream.trace(), "");
    EXPECT_EQ(log.joined(), "");
}

// RbsWireMaterialInfo: three maps in ascending key order (ids by handle, doubles numerically),
// each key before its value, every value object told just before its own values; a null value
// stops the write after its key.
TEST_F(ProjectToRebarWriters, WireMaterialInfoWritesItsMapsInKeyOrderWithEachObjectAfterItsKey) {
    // Only the insulation ids are filled in, so each rating starts with a zero for what is left
    // unset, followed by the id count and the ids. rating({}) gives int32 0, int32 0, while the
    // one with 30 and 31 gives int32 0, int32 2 and the two ids.
    auto rating = [](std::initializer_list<QvBmObjectId> insulation) {
        auto r = QvBmRbsWireTemperatureRatingInfo::createObject();
        QvBmRbsWireTemperatureRatingInfoInternalImpl::getInternalImpl(r)->setSetInsulationIds(
            QvArray<QvBmObjectId>(insulation));
        return r;
    };
    auto factor = QvBmRbsWireCorrectionFactorInfo::createObject();
    auto* fimpl = QvBmRbsWireCorrectionFactorInfoInternalImpl::getInternalImpl(factor);
    fimpl->setMin(1);
    fimpl->setMax(2);
    fimpl->setFactor(0.8);
    auto factors = QvBmRbsWireCorrectionFactorsInfo::createObject();
    auto* fsimpl = QvBmRbsWireCorrectionFactorsInfoInternalImpl::getInternalImpl(factors);
    fsimpl->setMin(0.5);
    fsimpl->setMax(1.5);
    // The factor sits inside the array of the factors object, so its 1, 2, 0.8 follow that
    // object's 0.5, 1.5 and the array count of 1.
    fsimpl->setArrFactors(QvArray<QvSmartPtr<QvBmRbsWireCorrectionFactorInfo>>{factor});
    auto m = QvBmRbsWireMaterialInfo::createObject();
    auto* impl = QvBmRbsWireMaterialInfoInternalImpl::getInternalImpl(m);
    // The entries are listed out of order here, 9 before 4 and 2.5 before -1, so the ascending
    // trace cannot come from insertion order. Among the doubles, 10 must follow 2.5, which a
    // comparison of their text would reverse.
    impl->setMapTemperatureRatings({{id(9), rating({id(30), id(31)})}, {id(4), rating({})}});
    impl->setMapGroundSizes({{2.5, QvString(u"B")}, {-1.0, QvString(u"A")}, {10.0, QvString(u"C")}});
    impl->setMapCorrectionFactors({{id(5), factors}});
    listen("A");
    write<3351>(m);
    EXPECT_EQ(
        stream.trace(),
        "int32 2, ElementId0Writer 4, int32 0, int32 0, ElementId0Writer 9, int32 0, int32 2, ElementId0Writer 30, "
        "ElementId0Writer 31, "
        "int32 3, double -1, string \"A\", double 2.5, string \"B\", double 10, string \"C\", "
        "int32 1, ElementId0Writer 5, double 0.5, double 1.5, int32 1, double 1, double 2, double 0.8");
    // Five objects give five events, in the order their values are written. The material info
    // appears once, unlike a class with a base part, which is told again for that part.
    EXPECT_EQ(log.joined(), "A writing QvBmRbsWireMaterialInfo, A writing QvBmRbsWireTemperatureRatingInfo, "
                            "A writing QvBmRbsWireTemperatureRatingInfo, A writing QvBmRbsWireCorrectionFactorsInfo, "
                            "A writing QvBmRbsWireCorrectionFactorInfo");
    EXPECT_TRUE(queue.calls().empty());

    impl->setMapTemperatureRatings({});
    // With the ratings emptied and the ground sizes kept, the write runs through two complete maps
    // before it meets the null. The count of 1 and key 5 are already out by then, so a failed
    // write leaves a partial trace behind and undoes nothing.
    impl->setMapCorrectionFactors({{id(5), QvSmartPtr<QvBmRbsWireCorrectionFactorsInfo>()}});
    // This drops only the written tokens. The log still holds the events of the first write, which
    // is why it is not compared again after the failure.
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<3351>(m); }), 295);
    EXPECT_EQ(stream.trace(),
              "int32 0, int32 3, double -1, string \"A\", double 2.5, string \"B\", double 10, string \"C\", int32 1, "
              "ElementId0Writer 5");
}

// RbsPipeConnections: a map of schedules, each holding a map of sizes, each an array of size
// objects; every level writes its count, every object is told just before its values.
TEST_F(ProjectToRebarWriters, PipeConnectionsWriteMapsOfObjectsHoldingMapsOfObjects) {
    // The parameters follow the order in which a size is written, so each call can be read
    // directly against its three doubles and two flags in the trace.
    auto size = [](double s, double inner, double outer, bool inList, bool used) {
        auto z = QvBmRbsSize::createObject();
        auto* impl = QvBmRbsSizeInternalImpl::getInternalImpl(z);
        impl->setSize(s);
        impl->setInnerDiameter(inner);
        impl->setOuterDiameter(outer);
        impl->setInSizeList(inList);
        impl->setUsedBySizing(used);
        return z;
    };
    auto sizes = QvBmRbsPipeSizes::createObject();
    auto* pimpl = QvBmRbsPipeSizesInternalImpl::getInternalImpl(sizes);
    // The map below stores a pointer to this same object, so pimpl can still change what the
    // connections hold after everything is assembled. The null case at the end of the test relies
    // on that.
    pimpl->setSizeData(
        QvArray<QvSmartPtr<QvBmRbsSize>>{size(0.5, 0.4, 0.6, true, false), size(1, 0.9, 1.1, false, true)});
    auto s1 = QvBmRbsPipeSchedules::createObject();
    QvBmRbsPipeSchedulesInternalImpl::getInternalImpl(s1)->setScheduleMapSizes({{id(3), sizes}});
    // These schedules stay empty: under key 8 they write only a count of 0, yet the listener is
    // still told about them.
    auto s2 = QvBmRbsPipeSchedules::createObject();
    auto c = QvBmRbsPipeConnections::createObject();
    QvBmRbsPipeConnectionsInternalImpl::getInternalImpl(c)->setConnectionMapSchedules({{id(8), s2}, {id(2), s1}});
    listen("A");
    write<3300>(c);
    // The walk is depth first. Key 2 is followed by its one schedule entry, key 3, and that
    // entry's two sizes of five values each, before key 8 appears. For the same reason the empty
    // schedules come last in the log.
    EXPECT_EQ(
        stream.trace(),
        "int32 2, ElementId0Writer 2, int32 1, ElementId0Writer 3, int32 2, double 0.5, double 0.4, double 0.6, "
        "bool true, bool false, double 1, double 0.9, double 1.1, bool false, bool true, ElementId0Writer 8, int32 0");
    EXPECT_EQ(log.joined(),
              "A writing QvBmRbsPipeConnections, A writing QvBmRbsPipeSchedules, A writing QvBmRbsPipeSizes, "
              "A writing QvBmRbsSize, A writing QvBmRbsSize, A writing QvBmRbsPipeSchedules");

    // The count of 2 goes out before the elements are visited, so the trace promises two sizes but
    // holds one. Key 8 is not reached either, because the error ends the outer maps as well.
    pimpl->setSizeData(QvArray<QvSmartPtr<QvBmRbsSize>>{size(0.5, 0.4, 0.6, true, false), QvSmartPtr<QvBmRbsSize>()});
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<3300>(c); }), 295);
    EXPECT_EQ(stream.trace(),
              "int32 2, ElementId0Writer 2, int32 1, ElementId0Writer 3, int32 2, double 0.5, double 0.4, double 0.6, "
              "bool true, bool false");
}

// RbsSection: the static integer of "Owner" first, the counted connector ids, then the fixed pair
// of connector ids with no count; the pipe section over it adds its segment ids.
TEST_F(ProjectToRebarWriters, SectionWritesItsOwnerStaticFirstAndItsTwoConnectorEndsWithoutACount) {
    auto connector = [](uint64_t h, int32_t index, int32_t type) {
        auto c = QvBmConnectorId::createObject();
        auto* impl = QvBmConnectorIdInternalImpl::getInternalImpl(c);
        impl->setId(id(h));
        impl->setIndex(index);
        impl->setConnType(QvBm::ConnectorTypes::Enum(type));
        return c;
    };
    auto s = QvBmRbsPipeSection::createObject();
    // Nearly all the values set here belong to the base section, so they go through its impl and a
    // base pointer. Only the segment ids are set on the pipe section itself.
    auto* impl = QvBmRbsSectionInternalImpl::getInternalImpl(QvSmartPtr<QvBmRbsSection>(s));
    setProp(QvSmartPtr<QvBmRbsSection>(s), u"Owner", QvLmVariant(QvVariant(int32_t(2))));
    impl->setConnEnds({connector(11, 0, 1), connector(12, 1, 2)});
    impl->setFlowEnd(0.25);
    impl->setFixUnit(0.5);
    impl->setEquipmentWidthOrDiameter(0.75);
    impl->setEquipmentHeight(1.25);
    impl->setSection(3);
    impl->setEquipmentProfile(4);
    impl->setEquipmentHeightIsLocked(true);
    impl->setIsConnectedToEquipment(true);
    // A segment id is held by value, not through a smart pointer. It writes its element id and
    // then its number, and the log below has no event for it.
    QvBmNetworkSegmentId segment;
    segment.setElementId(id(20));
    segment.setSegmentId(6);
    QvBmRbsPipeSectionInternalImpl::getInternalImpl(s)->setRgNetworkSegmentIds(QvArray<QvBmNetworkSegmentId>{segment});
    // The integer that reaches the stream is this preset answer of the queue, 5, and not the
    // owner's value 2, which shows up only in the queue's record. It has to be set before the
    // write.
    queue.presetStaticInteger(5);
    listen("A");
    write<3315>(s);
    // The int32 0 after the static integer is the count of the unset connector ids. Id 11 follows
    // it directly, with no 2 announcing the pair. Near the end, int32 1 counts the single segment.
    EXPECT_EQ(stream.trace(),
              "uint32 5, int32 0, ElementId0Writer 11, int32 0, int32 1, ElementId0Writer 12, int32 1, int32 2, "
              "double 0.25, double 0.5, double 0.75, double 1.25, int32 3, int32 4, bool true, bool false, bool true, "
              "int32 1, ElementId0Writer 20, int32 6");
    EXPECT_EQ(describe(queue), "static Owner: int32 2");
    EXPECT_EQ(log.joined(), "A writing QvBmRbsPipeSection, A writing QvBmRbsPipeSection, A writing QvBmConnectorId, "
                            "A writing QvBmConnectorId");

    // The section is written through its base writer this time. The static integer and the empty
    // id array are already out when the null first end stops it, so the valid second connector is
    // never written.
    impl->setConnEnds({QvSmartPtr<QvBmConnectorId>(), connector(12, 1, 2)});
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<3256>(QvSmartPtr<QvBmRbsSection>(s)); }), 295);
    EXPECT_EQ(stream.trace(), "uint32 5, int32 0");
}

// RbsSystemNavigatorTracking over AppInfo (chunk 2): the static integer, sixteen id arrays in
// table order with duplicates kept and nothing sorted, then the five template ids.
TEST_F(ProjectToRebarWriters, NavigatorTrackingWritesItsAppInfoPartThenSixteenIdArraysAsTheyAre) {
    auto t = QvBmRbsSystemNavigatorTracking::createObject();
    auto* impl = QvBmRbsSystemNavigatorTrackingInternalImpl::getInternalImpl(t);
    // Setting only the first and the last of the arrays pins both ends of the order: 1 filled, 14
    // empty and 1 filled make sixteen. The repeated 7 counts twice, giving int32 3, and the 3
    // stays behind the 7s.
    impl->setDuctAccessoryIdSet(QvArray<QvBmObjectId>{id(7), id(7), id(3)});
    impl->setVoltageTypeIdSet(QvArray<QvBmObjectId>{id(8)});
    impl->setDefaultDataPanelTemplateId(id(40));
    impl->setDefaultSwitchboardTemplateId(id(41));
    impl->setDefaultBranchPanelTemplateId(id(42));
    impl->setDefaultBranchTwoColumnCircuitsDownTemplateId(id(43));
    impl->setDefaultBranchOneColumnCircuitsTemplateId(id(44));
    setProp(QvSmartPtr<QvBmAppInfo>(t), u"Database", QvLmVariant(QvVariant(int32_t(1))));
    // The static integer is written as an unsigned 32-bit value, so -2 appears as 4294967296 - 2 =
    // 4294967294.
    queue.presetStaticInteger(-2);
    listen("A");
    write<3342>(t);
    std::string empties;
    for (int k = 0; k < 14; ++k) empties += "int32 0, ";
    EXPECT_EQ(stream.trace(),
              "uint32 4294967294, int32 3, ElementId0Writer 7, ElementId0Writer 7, ElementId0Writer 3, " + empties +
                  "int32 1, ElementId0Writer 8, ElementId0Writer 40, ElementId0Writer 41, "
                  "ElementId0Writer 42, ElementId0Writer 43, ElementId0Writer 44");
    EXPECT_EQ(describe(queue), "static Database: int32 1");
    EXPECT_EQ(log.joined(), "A writing QvBmRbsSystemNavigatorTracking, A writing QvBmRbsSystemNavigatorTracking");
}

// A class that writes only its base part writes exactly what the base writes, told once more; a
// class with neither base nor field writes nothing and is told once; the rebar handles put their
// own values after the handle part.
TEST_F(ProjectToRebarWriters, BaseOnlyAndEmptyClassesWriteTheirBasePartOrNothing) {
    auto d = QvBmRebarShapeConstraintDiameter::createObject();
    auto* rimpl =
        QvBmRebarShapeConstraintRadiusInternalImpl::getInternalImpl(QvSmartPtr<QvBmRebarShapeConstraintRadius>(d));
    rimpl->setFixedAngle(0.5);
    rimpl->setParamId(id(6));
    rimpl->setRefType(1);
    rimpl->setType(2);
    auto end = QvBmRebarHandleEndOfBar::createObject();
    auto hint = QvBmRebarHandleHintPoint::createObject();
    // Both handle kinds share this base part, hence the common int32 4, bool true at the start of
    // their traces.
    for (const QvSmartPtr<QvBmRebarHandle>& h : {QvSmartPtr<QvBmRebarHandle>(end), QvSmartPtr<QvBmRebarHandle>(hint)}) {
        auto* himpl = QvBmRebarHandleInternalImpl::getInternalImpl(h);
        himpl->setHandleTag(4);
        himpl->setUseForRotTrf(true);
    }
    // The same name is handled in two ways: on the end-of-bar handle HintPoint is a property that
    // is queued and leaves a handle in the stream, while on the hint-point handle it is a point
    // whose coordinates are written in place.
    setProp(end, u"HintPoint", QvLmVariant(QvVariant(int32_t(1))));
    setProp(end, u"Surface", QvLmVariant(QvVariant(int32_t(2))));
    QvBmRebarHandleHintPointInternalImpl::getInternalImpl(hint)->setHintPoint(QvGePoint3d(1, 2, 3));
    struct Case {
        const char* what;
        // Each write is kept as a callable so that it runs inside the loop, after the case's own
        // reset. The lambdas capture by reference, so the objects built above must outlive the
        // loop.
        std::function<void()> write;
        const char* trace;
        const char* told;
        const char* queued;
    } cases[] = {
        {"a diameter constraint, its radius part alone", [&] { write<3433>(d); },
         "double 0.5, ElementId0Writer 6, int32 1, int32 2",
         "A writing QvBmRebarShapeConstraintDiameter, A writing QvBmRebarShapeConstraintDiameter", ""},
        {"the radius constraint itself", [&] { write<3432>(QvSmartPtr<QvBmRebarShapeConstraintRadius>(d)); },
         "double 0.5, ElementId0Writer 6, int32 1, int32 2", "A writing QvBmRebarShapeConstraintDiameter", ""},
        {"a snap", [&] { write<3456>(QvBmRebarSnap::createObject()); }, "", "A writing QvBmRebarSnap", ""},
        {"an end-of-bar handle's two properties", [&] { write<3397>(end); }, "int32 4, bool true, handle 1, handle 2",
         "A writing QvBmRebarHandleEndOfBar, A writing QvBmRebarHandleEndOfBar",
         "property HintPoint: int32 1; property Surface: int32 2"},
        {"a hint-point handle's named point", [&] { write<3398>(hint); }, "int32 4, bool true, XYZ0Writer 1 2 3",
         "A writing QvBmRebarHandleHintPoint, A writing QvBmRebarHandleHintPoint", ""},
    };
    listen("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        c.write();
        EXPECT_EQ(stream.trace(), c.trace);
        EXPECT_EQ(log.joined(), c.told);
        // The order matters for the end-of-bar handle: handle 1 stands for HintPoint and handle 2
        // for Surface, matching the order of the queued properties. An empty string means nothing
        // was queued.
        EXPECT_EQ(describe(call.queue), c.queued);
    }
    FreshCall call(*this);
    // Even a class with no values to write refuses a null object, and does so before telling the
    // listener.
    EXPECT_EQ(errorOf([&] { write<3456>(QvSmartPtr<QvBmRebarSnap>()); }), 295);
    EXPECT_EQ(log.joined(), "");
}

}  // namespace
