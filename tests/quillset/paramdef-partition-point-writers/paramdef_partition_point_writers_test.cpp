// Golden traces of the class writers of parameter definitions and values, partitions, paths, plan
// views, point clouds, point loads and previews, written by hand: a parameter id written as the
// element id it holds, parameter-definition chains two and three levels deep, static integers
// around an array of objects, fixed arrays beside counted and queued ones, maps whose entries hold
// maps or are keyed by objects, and bases in chunks 1 and 2.
#include "writer_fixture.h"

#include <write2023/45.h>
#include <write2023/547.h>
#include <write2023/1018.h>
#include <write2023/1327.h>
#include <write2023/1482.h>
#include <write2023/2526.h>
#include <write2023/2822.h>
#include <write2023/2851.h>
#include <write2023/2875.h>
#include <write2023/2945.h>
#include <write2023/2985.h>
#include <write2023/3008.h>
#include <write2023/3031.h>
#include <write2023/3042.h>
#include <write2023/3065.h>
#include <write2023/3077.h>
#include <write2023/3088.h>
#include <write2023/3103.h>
#include <write2023/3132.h>

#include <strake/qvbm/QvBmAnalyticalDistributionNodePropertyData.h>
#include <strake/qvbm/QvBmEpisodeId.h>
#include <strake/qvbm/QvBmPCOvrSettings.h>
#include <strake/qvbm/QvBmParamDef.h>
#include <strake/qvbm/QvBmParamDefFamType.h>
#include <strake/qvbm/QvBmParamDefInt.h>
#include <strake/qvbm/QvBmParamDefLength.h>
#include <strake/qvbm/QvBmParamDefNoOfPoles.h>
#include <strake/qvbm/QvBmParamDefValue.h>
#include <strake/qvbm/QvBmParamDefValueInRange.h>
#include <strake/qvbm/QvBmParameterValueProvider.h>
#include <strake/qvbm/QvBmPartition.h>
#include <strake/qvbm/QvBmPartitionId.h>
#include <strake/qvbm/QvBmPartitionTable.h>
#include <strake/qvbm/QvBmPathReinforcementAssemblyComponentDescriptor.h>
#include <strake/qvbm/QvBmPenWidthTableInfo.h>
#include <strake/qvbm/QvBmPick.h>
#include <strake/qvbm/QvBmPickProxyDataCell.h>
#include <strake/qvbm/QvBmPlanViewRange.h>
#include <strake/qvbm/QvBmPlanViewRange2.h>
#include <strake/qvbm/QvBmPointCloudOverrides.h>
#include <strake/qvbm/QvBmPointLoadData.h>
#include <strake/qvbm/QvBmPolyFaceMeshFaces.h>
#include <strake/qvbm/QvBmPreviewDimRefPlane.h>

#include <functional>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;

namespace {

using ParamDefPartitionPointWriterTest = ClassWriterTest;

// -- A parameter id written as an element id -------------------------------------------------------

TEST_F(ParamDefPartitionPointWriterTest, ParameterValueProviderWritesItsParameterAsTheElementIdItHolds) {
    auto p = QvBmParameterValueProvider::createObject();
    auto* impl = QvBmParameterValueProviderInternalImpl::getInternalImpl(p);
    impl->setElemOrSymbol(-5);
    impl->setParameter(QvBmParameterId(id(7)));
    listen("A");
    write<2985>(p);
    EXPECT_EQ(stream.trace(), "int32 -5, ElementId0Writer 7");
    impl->setParameter(QvBmParameterId());
    stream.clearTokens();
    write<2985>(p);
    EXPECT_EQ(stream.trace(), "int32 -5, ElementId0Writer 0");
    EXPECT_EQ(log.joined(), "A writing QvBmParameterValueProvider, A writing QvBmParameterValueProvider");
    EXPECT_TRUE(queue.calls().empty());
}

// -- Parameter-definition chains onto the shared base part -----------------------------------------

template <class C>
QvSmartPtr<C> paramDef() {
    auto d = C::createObject();
    auto* b = QvBmParamDefInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDef>(d));
    b->setDynamicGroupName(u"g");
    b->setCaption(u"c");
    b->setGroupElemId(QvDbHandle(5));
    b->setParamElemId(QvDbHandle(6));
    b->setIsAllowVaryBetweenGroups(true);
    b->setIsUserVisible(true);
    return d;
}

TEST_F(ParamDefPartitionPointWriterTest, ParamDefChainsWriteTheBasePartFirstAfterOneListenerCallPerLevel) {
    const std::string base = "string \"g\", string \"c\", " + writtenBy<45>(QvBmVizudTypeId()) +
                             ", ElementId1Writer 5, ElementId1Writer 6, bool true, bool false, bool true";
    auto poles = paramDef<QvBmParamDefNoOfPoles>();
    QvBmParamDefIntInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDefInt>(poles))->setLowBound(10);
    QvBmParamDefIntInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDefInt>(poles))->setUpBound(-3);
    auto famType = paramDef<QvBmParamDefFamType>();
    QvBmParamDefFamTypeInternalImpl::getInternalImpl(famType)->setCategoryId(id(3));
    auto length = paramDef<QvBmParamDefLength>();
    auto* l = QvBmParamDefLengthInternalImpl::getInternalImpl(length);
    l->setRestriction(-1);
    l->setSheetSized(true);
    auto inRange = paramDef<QvBmParamDefValueInRange>();
    auto* v = QvBmParamDefValueInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDefValue>(inRange));
    v->setRestriction(-1);
    v->setBoundless(true);
    QvBmParamDefValueInRangeInternalImpl::getInternalImpl(inRange)->setLowBound(0.5);
    QvBmParamDefValueInRangeInternalImpl::getInternalImpl(inRange)->setUpBound(2.5);
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string own;
        size_t levels;
    } cases[] = {
        {"no-of-poles on the integer definition: bounds not compared", [&] { write<2875>(poles); },
         ", int32 10, int32 -3", 3},
        {"family type", [&] { write<2822>(famType); }, ", ElementId0Writer 3", 2},
        {"length", [&] { write<2851>(length); }, ", int32 -1, bool true, bool false", 2},
        {"value in range: the unit type id after the base part's", [&] { write<2945>(inRange); },
         ", " + writtenBy<45>(QvBmVizudTypeId()) + ", int32 -1, bool true, double 0.5, double 2.5", 3},
    };
    listen("A");
    listen("B");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stream.clearTokens();
        log.events.clear();
        c.write();
        EXPECT_EQ(stream.trace(), base + c.own);
        ASSERT_EQ(log.events.size(), 2 * c.levels);
        for (size_t k = 0; k < log.events.size(); ++k) EXPECT_EQ(log.events[k].substr(0, 2), k % 2 ? "B " : "A ");
    }
}

// -- Bases in chunks 1 and 2 -----------------------------------------------------------------------

TEST_F(ParamDefPartitionPointWriterTest, PenWidthTableInfoAndPointLoadDataWriteTheirEarlierChunksBasesFirst) {
    auto pen = QvBmPenWidthTableInfo::createObject();
    QvBmPenWidthTableInfoInternalImpl::getInternalImpl(pen)->setPenWidthTableElemId(id(12));
    queue.presetStaticInteger(-1);
    listen("A");
    write<3042>(pen);
    EXPECT_EQ(stream.trace(), "uint32 4294967295, ElementId0Writer 12");
    ASSERT_EQ(queue.calls().size(), 1u);
    EXPECT_EQ(queue.calls()[0].name, "Database");

    auto load = QvBmPointLoadData::createObject();
    QvBmAnalyticalDistributionNodePropertyDataInternalImpl::getInternalImpl(
        QvSmartPtr<QvBmAnalyticalDistributionNodePropertyData>(load))
        ->setNumberOfPhases(3);
    auto* impl = QvBmPointLoadDataInternalImpl::getInternalImpl(load);
    impl->setCurrent(1.5);
    impl->setPowerFactor(0.9);
    impl->setVoltage(230);
    impl->setTrueLoad(100);
    impl->setLoadType(2);
    impl->setLoadClassification(id(3));
    impl->setLoadSet(id(4));
    stream.clearTokens();
    write<3103>(load);
    EXPECT_EQ(
        stream.trace(),
        "int32 3, double 1.5, double 0.9, double 230, double 100, int32 2, ElementId0Writer 3, ElementId0Writer 4");
    EXPECT_EQ(log.joined(), "A writing QvBmPenWidthTableInfo, A writing QvBmPenWidthTableInfo, "
                            "A writing QvBmPointLoadData, A writing QvBmPointLoadData");
}

// -- Static integers around an array of objects ----------------------------------------------------

TEST_F(ParamDefPartitionPointWriterTest, PartitionTableWritesItsStaticIntegerFirstAndEachPartitionsLast) {
    auto partition = [](const char16_t* name) {
        auto p = QvBmPartition::createObject();
        auto* impl = QvBmPartitionInternalImpl::getInternalImpl(p);
        impl->setType(static_cast<QvBm::PartitionType::Enum>(1));
        impl->setName(name);
        return p;
    };
    auto table = QvBmPartitionTable::createObject();
    auto* impl = QvBmPartitionTableInternalImpl::getInternalImpl(table);
    impl->setNextPartitionId(5);
    impl->setKnownEpisodeSetImplementation(9);
    const std::string guid = writtenBy<1018>(QvGUID()), pid = writtenBy<1327>(QvBmPartitionId()),
                      episode = writtenBy<547>(QvBmEpisodeId());
    auto one = [&](const char* name) {
        return guid + ", " + pid + ", " + episode + ", " + episode + ", " + pid + ", int32 1, bool false, string \"" +
               name + "\", uint32 7";
    };
    const std::string tail = "uint32 5, " + pid + ", uint32 9";
    queue.presetStaticInteger(7);
    listen("A");
    struct Case {
        const char* what;
        QvArray<QvSmartPtr<QvBmPartition>> set;
        std::string trace;
        int32_t error;
    } cases[] = {
        {"two partitions",
         {partition(u"A"), partition(u"B")},
         "uint32 7, int32 2, " + one("A") + ", " + one("B") + ", " + tail,
         0},
        {"none", {}, "uint32 7, int32 0, " + tail, 0},
        {"a null one after the first", {partition(u"A"), {}}, "uint32 7, int32 2, " + one("A"), 295},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        impl->setSet(c.set);
        stream.clearTokens();
        EXPECT_EQ(errorOf([&] { write<3008>(table); }), c.error);
        EXPECT_EQ(stream.trace(), c.trace);
    }
    for (const auto& call : queue.calls()) {
        EXPECT_EQ(call.op, "static");
        EXPECT_EQ(call.name, "Database");
    }
}

// -- Fixed arrays beside counted and queued ones ---------------------------------------------------

TEST_F(ParamDefPartitionPointWriterTest, PathReinforcementDescriptorWritesFixedArraysWithoutCountsInTableOrder) {
    auto d = QvBmPathReinforcementAssemblyComponentDescriptor::createObject();
    auto* impl = QvBmPathReinforcementAssemblyComponentDescriptorInternalImpl::getInternalImpl(d);
    impl->setMargins(QvArray<double>{0.1, 0.2});
    setProp(d, u"SketchCurves", arrayOf({1, 2, 3}));
    impl->setAltOffset(1);
    impl->setBarLength({2, 3});
    impl->setMarginBottom(4);
    impl->setMarginTop(5);
    impl->setSpacing(6);
    impl->setBarType({id(1), id(2)});
    impl->setFace(7);
    impl->setHookOrientation({1, -1, 2, -2});
    impl->setHookType({id(3), id(4), id(5), id(6)});
    impl->setNumberOfBars(8);
    impl->setRuleType(9);
    impl->setAlternating(true);
    write<3031>(d);
    EXPECT_EQ(
        stream.trace(),
        "int32 2, double 0.1, double 0.2, int32 3, handle 1, handle 2, handle 3, double 1, double 2, double 3, "
        "double 4, double 5, double 6, ElementId0Writer 1, ElementId0Writer 2, int32 7, int32 1, int32 -1, int32 2, "
        "int32 -2, ElementId0Writer 3, ElementId0Writer 4, ElementId0Writer 5, ElementId0Writer 6, int32 8, int32 9, "
        "bool true");
    ASSERT_EQ(queue.calls().size(), 3u);
    for (const auto& call : queue.calls()) EXPECT_EQ(call.name, "SketchCurves");
}

TEST_F(ParamDefPartitionPointWriterTest, FixedArraysOfFiveAndOfFourAndOfTwoPointsHaveNoCount) {
    auto range2 = QvBmPlanViewRange2::createObject();
    QvBmPlanViewRange2InternalImpl::getInternalImpl(range2)->setViewDepthPlaneOffsets({0.1, 0.2, 0.3, 0.4, 0.5});
    QvBmPlanViewRange2InternalImpl::getInternalImpl(range2)->setViewDepthPlaneLevelIds(
        {id(1), id(2), id(3), id(4), id(5)});
    auto range = QvBmPlanViewRange::createObject();
    QvBmPlanViewRangeInternalImpl::getInternalImpl(range)->setOffsets({0.1, 0.2, 0.3, 0.4, 0.5});
    QvBmPlanViewRangeInternalImpl::getInternalImpl(range)->setLevelPos({1, 2, 3, 4, 5});
    auto plane = QvBmPreviewDimRefPlane::createObject();
    QvBmPreviewDimRefPlaneInternalImpl::getInternalImpl(plane)->setEnds({QvGePoint3d(1, 2, 3), QvGePoint3d(4, 5, 6)});
    QvBmPreviewDimRefPlaneInternalImpl::getInternalImpl(plane)->setNeedOutlineAdjustment(true);
    auto faces = QvBmPolyFaceMeshFaces::createObject();
    QvBmPolyFaceMeshFacesInternalImpl::getInternalImpl(faces)->setValidNum(3);
    QvBmPolyFaceMeshFacesInternalImpl::getInternalImpl(faces)->setVertices({0, 1, 2, -1});
    const char* const offsets = "double 0.1, double 0.2, double 0.3, double 0.4, double 0.5, ";
    struct Case {
        std::function<void()> write;
        std::string trace;
    } cases[] = {
        {[&] { write<3065>(range2); },
         std::string(offsets) +
             "ElementId0Writer 1, ElementId0Writer 2, ElementId0Writer 3, ElementId0Writer 4, ElementId0Writer 5"},
        {[&] { write<3077>(range); }, std::string(offsets) + "int32 1, int32 2, int32 3, int32 4, int32 5"},
        {[&] { write<3132>(plane); }, "XYZ0Writer 1 2 3, XYZ0Writer 4 5 6, bool true, bool false"},
        {[&] { write<1482>(faces); }, "int32 3, int32 0, int32 1, int32 2, int32 -1"},
    };
    for (const auto& c : cases) {
        stream.clearTokens();
        c.write();
        EXPECT_EQ(stream.trace(), c.trace);
    }
}

// -- Maps whose entries hold maps, and maps keyed by objects ---------------------------------------

TEST_F(ParamDefPartitionPointWriterTest, PointCloudOverridesWritesEachInnerMapWholeAndItsSettingsThroughTheirBody) {
    auto settings = QvBmPCOvrSettings::createObject();
    QvBmPCOvrSettingsInternalImpl::getInternalImpl(settings)->setColorMode(4);
    QvBmPCOvrSettingsInternalImpl::getInternalImpl(settings)->setVisible(true);
    auto o = QvBmPointCloudOverrides::createObject();
    auto* impl = QvBmPointCloudOverridesInternalImpl::getInternalImpl(o);
    impl->setSettingsMap({{id(5), {}}});
    impl->setRegionSettingsMap({{id(2), {}}, {id(1), {{3, settings}}}});
    listen("A");
    write<3088>(o);
    EXPECT_EQ(stream.trace(), "int32 1, ElementId0Writer 5, int32 0, int32 2, ElementId0Writer 1, int32 1, int32 3, "
                              "int32 0, int32 4, bool true, ElementId0Writer 2, int32 0");
    EXPECT_EQ(log.joined(), "A writing QvBmPointCloudOverrides, A writing QvBmPCOvrSettings");

    impl->setRegionSettingsMap({{id(1), {{3, {}}}}});
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<3088>(o); }), 295);
    EXPECT_EQ(stream.trace(), "int32 1, ElementId0Writer 5, int32 0, int32 1, ElementId0Writer 1, int32 1, int32 3");
}

TEST_F(ParamDefPartitionPointWriterTest, PickProxyDataCellWritesEachPickWholeThenItsProxyId) {
    auto pick = QvBmPick::createObject();
    QvBmPickInternalImpl::getInternalImpl(pick)->setOwnerDBViewId(id(8));
    const int32_t refs = pick->numRefs();
    auto cell = QvBmPickProxyDataCell::createObject();
    QvBmPickProxyDataCellInternalImpl::getInternalImpl(cell)->setPickToProxyIdMap({{pick, id(9)}});
    listen("A");
    write<2526>(cell);
    EXPECT_EQ(stream.trace(), "int32 1, int32 0, ElementId0Writer 8, ElementId0Writer 9");
    EXPECT_EQ(log.joined(), "A writing QvBmPickProxyDataCell, A writing QvBmPick");
    QvBmPickProxyDataCellInternalImpl::getInternalImpl(cell)->setPickToProxyIdMap({});
    EXPECT_EQ(pick->numRefs(), refs) << "the entry's copy gave its reference back";

    QvBmPickProxyDataCellInternalImpl::getInternalImpl(cell)->setPickToProxyIdMap({{QvSmartPtr<QvBmPick>(), id(9)}});
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<2526>(cell); }), 295);
    EXPECT_EQ(stream.trace(), "int32 1");
}

}  // namespace
