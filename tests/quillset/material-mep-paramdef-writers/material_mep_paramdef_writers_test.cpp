// Golden traces of the class writers of materials, MEP schedules, secondary data, numbering and
// parameter definitions, written by hand: element ids written as material and colour ids, the
// optional parameter map, base parts written by the platform's table-data writer, the parameter
// definition base part, and chains into the app info and warning bases of earlier chunks.
#include "writer_fixture.h"

#include <write2023/45.h>
#include <write2023/323.h>
#include <write2023/622.h>
#include <write2023/2475.h>
#include <write2023/2521.h>
#include <write2023/2549.h>
#include <write2023/2555.h>
#include <write2023/2560.h>
#include <write2023/2566.h>
#include <write2023/2625.h>
#include <write2023/2704.h>
#include <write2023/2713.h>
#include <write2023/2727.h>
#include <write2023/2731.h>
#include <write2023/2749.h>

#include <strake/qvbm/QvBmAProperties.h>
#include <strake/qvbm/QvBmAProperty.h>
#include <strake/qvbm/QvBmAsset.h>
#include <strake/qvbm/QvBmBasicGStepFailedWarnings.h>
#include <strake/qvbm/QvBmMEPSystemScheduleData.h>
#include <strake/qvbm/QvBmMassGStepFailedWarnings.h>
#include <strake/qvbm/QvBmMatchCluster.h>
#include <strake/qvbm/QvBmMatchInfo.h>
#include <strake/qvbm/QvBmMaterial.h>
#include <strake/qvbm/QvBmMaterialAssetMap.h>
#include <strake/qvbm/QvBmMaterialAssetType.h>
#include <strake/qvbm/QvBmMaterialData.h>
#include <strake/qvbm/QvBmMaterialTable.h>
#include <strake/qvbm/QvBmNOBLE_AppInfo.h>
#include <strake/qvbm/QvBmNOBLE_DocumentId.h>
#include <strake/qvbm/QvBmNOBLE_PrimaryDataId.h>
#include <strake/qvbm/QvBmNOBLE_SecondaryDataStorage.h>
#include <strake/qvbm/QvBmPanelScheduleData.h>
#include <strake/qvbm/QvBmParamBindingTracking.h>
#include <strake/qvbm/QvBmParamBindingTrackingItem.h>
#include <strake/qvbm/QvBmParamDef.h>
#include <strake/qvbm/QvBmParamDefAnalyticalSpace.h>
#include <strake/qvbm/QvBmParamDefAngle.h>
#include <strake/qvbm/QvBmParamDefCombo.h>
#include <strake/qvbm/QvBmParamDefComboCategory.h>
#include <strake/qvbm/QvBmTableData.h>

#include <functional>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;

namespace {

using MaterialMepParamDefWriterTest = ClassWriterTest;

// -- Ids written as material and colour ids --------------------------------------------------------

QvSmartPtr<QvBmMaterialData> materialData() {
    auto d = QvBmMaterialData::createObject();
    auto* impl = QvBmMaterialDataInternalImpl::getInternalImpl(d);
    impl->setName(u"M");
    impl->setTransparency(0.1);
    impl->setSmoothness(1e39);
    impl->setMaterialId(id(7));
    impl->setColorId(id(8));
    impl->setShininess(3);
    impl->setIsGlow(true);
    return d;
}

TEST_F(MaterialMepParamDefWriterTest, MaterialTableWritesItsDataWithIdsAsMaterialAndColourIdsAndStopsAtANullOne) {
    const std::string data =
        "string \"M\", float 0.1, float inf, MaterialId0Writer 7, ColorId0Writer 8, int32 3, bool true";
    listen("A");
    write<2560>(materialData());
    EXPECT_EQ(stream.trace(), data);

    auto table = QvBmMaterialTable::createObject();
    QvBmMaterialTableInternalImpl::getInternalImpl(table)->setMaterialTableSet(
        QvArray<QvSmartPtr<QvBmMaterialData>>{materialData(), {}});
    stream.clearTokens();
    log.events.clear();
    EXPECT_EQ(errorOf([&] { write<2566>(table); }), 295);
    EXPECT_EQ(stream.trace(), "int32 2, " + data);
    EXPECT_EQ(log.joined(), "A writing QvBmMaterialTable, A writing QvBmMaterialData");
}

// -- The optional parameter map, with an owned asset whose chain runs into chunks 3 and 0 ----------

TEST_F(MaterialMepParamDefWriterTest, MaterialQueuesItsParameterMapAsAbsentWhenEmptyElseAsAType271Variant) {
    auto asset = QvBmAsset::createObject();
    auto* a = QvBmAssetInternalImpl::getInternalImpl(asset);
    a->setLibrary(u"Lib");
    a->setScene(u"Sc");
    a->setAssetType(3);
    QvBmAPropertyInternalImpl::getInternalImpl(QvSmartPtr<QvBmAProperty>(asset))->setName(u"N");
    setProp(QvSmartPtr<QvBmAProperty>(asset), u"AConnected", arrayOf({9}));
    setProp(QvSmartPtr<QvBmAProperties>(asset), u"AProperties", arrayOf({7, 8}));

    QvBmMaterialAssetType g1, g2;
    QvGUID guid;
    guid.data1 = 1;
    g1.setValue(guid);
    guid.data1 = 2;
    g2.setValue(guid);
    auto map = QvBmMaterialAssetMap::createObject();
    QvBmMaterialAssetMapInternalImpl::getInternalImpl(map)->setOwnedAssetIndexMap({{g2, 1}, {g1, 2}});
    setProp(map, u"OwnedAssets", arrayOf({6}));

    auto m = QvBmMaterial::createObject();
    auto* impl = QvBmMaterialInternalImpl::getInternalImpl(m);
    impl->setName(u"Mat");
    setProp(m, u"StructuralPropertySet", arrayOf({5}));
    impl->setTransparency(0.5);
    impl->setSmoothness(0.25);
    impl->setCutPatternId(id(1));
    impl->setCutPatternColor(QvBmCmColor(200, 1, 2, 3));
    impl->setCutBackgroundPatternId(id(2));
    impl->setCutBackgroundPatternColor(QvBmCmColor(7, 0x12, 0x34, 0x56));
    impl->setSurfacePatternId(id(3));
    impl->setSurfacePatternColor(QvBmCmColor(7, 1, 2, 3));
    impl->setSurfaceBackgroundPatternId(id(4));
    impl->setSurfaceBackgroundPatternColor(QvBmCmColor(200, 0, 0, 0));
    impl->setShininess(7);
    impl->setAppearanceAssetId(id(5));
    impl->setStructuralPropertySetId(id(6));
    impl->setUseRenderAppearance(true);
    impl->setAccuRenderLib(u"a");
    impl->setAccuRenderName(u"b");
    impl->setKeywords(u"c");
    impl->setMaterialClass(u"d");
    impl->setCategory(u"e");
    impl->setAsset(asset);
    impl->setAssetMap(map);
    const std::string g1Bytes = "GUIDvalue0Writer 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    const std::string g2Bytes = "GUIDvalue0Writer 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    const std::string trace = "string \"Mat\", handle 1, handle 2, float 0.5, float 0.25, "
                              "ElementId0Writer 1, uint32 16777216, ElementId0Writer 2, uint32 5649426, "
                              "ElementId0Writer 3, uint32 197121, ElementId0Writer 4, uint32 16777216, uint32 0, "
                              "int32 7, ElementId0Writer 5, ElementId0Writer 6, bool false, bool true, "
                              "string \"a\", string \"b\", string \"c\", string \"d\", string \"e\", "
                              "string \"N\", handle 3, int32 1, handle 4, int32 2, handle 5, handle 6, "
                              "string \"Lib\", string \"Sc\", handle 7, int32 3, "
                              "int32 2, " +
                              g1Bytes + ", int32 2, " + g2Bytes + ", int32 1, int32 1, handle 8, int32 0";
    listen("A");

    struct Case {
        const char* what;
        std::map<QvBmObjectId, QvLmVariant> parameters;
        const char* op;
        const char* name;
        const char* value;
    } cases[] = {
        {"empty: the empty value, queued without a class", {}, "class", "", "empty"},
        {"one entry",
         {{id(4), QvLmVariant(QvVariant(int32_t(9)))}},
         "property",
         "StructuralPropertySetNew",
         "t271[[id 4, [int 9]]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::RecordingOutQueue q;
        ctx.outQueue = &q;
        impl->setStructuralPropertySetNew(c.parameters);
        stream.clearTokens();
        log.events.clear();
        write<2555>(m);
        EXPECT_EQ(stream.trace(), trace);
        ASSERT_EQ(q.calls().size(), 8u);
        EXPECT_EQ(q.calls()[0].name, "StructuralPropertySet");
        EXPECT_EQ(q.calls()[1].op, c.op);
        EXPECT_EQ(q.calls()[1].name, c.name);
        EXPECT_EQ(shown(q.calls()[1].value), c.value);
        EXPECT_EQ(q.calls()[7].name, "OwnedAssets");
        EXPECT_EQ(log.joined(),
                  "A writing QvBmMaterial, A writing QvBmAsset, A writing QvBmAsset, A writing QvBmAsset, "
                  "A writing QvBmMaterialAssetMap");
        ctx.outQueue = &queue;
    }
}

// -- Base parts written by the platform's table-data writer ----------------------------------------

TEST_F(MaterialMepParamDefWriterTest, ScheduleDataWritesItsTablePartThroughThePlatformWriterAfterOneListenerCall) {
    listen("A");
    write<2475>(QvBmMEPSystemScheduleData::createObject());
    EXPECT_EQ(stream.trace(), "TableData0Writer 1");
    EXPECT_EQ(log.joined(), "A writing QvBmMEPSystemScheduleData");
    EXPECT_TRUE(QvBmMEPSystemScheduleData::createObject()->isKindOf(QvBmTableData::desc()));

    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<2475>(QvSmartPtr<QvBmMEPSystemScheduleData>()); }), 295);
    EXPECT_EQ(stream.trace(), "");

    auto p = QvBmPanelScheduleData::createObject();
    auto* impl = QvBmPanelScheduleDataInternalImpl::getInternalImpl(p);
    setProp(p, u"ActivePhaseloadStyle", arrayOf({1}));
    setProp(p, u"InactivePhaseloadStyle", arrayOf({3}));
    impl->setElemArrLoadClassifications(QvArray<QvBmObjectId>{id(2)});
    impl->setBorderAroundSchedule(id(4));
    impl->setBorderAroundSections(id(5));
    impl->setNumberOfSlots(42);
    impl->setPanelConfiguration(static_cast<QvBm::PanelScheduleConfiguration::Enum>(1));
    impl->setPhaseLoadType(static_cast<QvBm::PanelSchedulePhaseLoadType::Enum>(2));
    impl->setScheduleType(static_cast<QvBm::PanelScheduleType::Enum>(3));
    // The fourteen flags in table order, alternating from true.
    impl->setIsBodyShowsVerticalHeaders(true);
    impl->setIsFooterSectionHidden(true);
    impl->setIsPanelSinglePhase(true);
    impl->setIsThirdPhaseHidden(true);
    impl->setIsShowCircuitNumberOnOneRowForMultiphaseCircuits(true);
    impl->setIsShowSlotFromDeviceInsteadOfTemplate(true);
    impl->setIsSummaryShowsOnlyConnectedLoads(true);
    stream.clearTokens();
    write<2704>(p);
    EXPECT_EQ(stream.trace(),
              "TableData0Writer 1, handle 1, int32 1, ElementId0Writer 2, handle 2, ElementId0Writer 4, "
              "ElementId0Writer 5, int32 42, int32 1, int32 2, int32 3, "
              "bool true, bool false, bool true, bool false, bool true, bool false, bool true, "
              "bool false, bool true, bool false, bool true, bool false, bool true, bool false");
    ASSERT_EQ(queue.calls().size(), 2u);
    EXPECT_EQ(queue.calls()[0].name, "ActivePhaseloadStyle");
    EXPECT_EQ(queue.calls()[1].name, "InactivePhaseloadStyle");
}

// -- Chains into the app info (chunk 2) and the warning base (chunk 3) -----------------------------

TEST_F(MaterialMepParamDefWriterTest, ParamBindingTrackingWritesTheAppInfoThenEachItemWhole) {
    auto item = [](uint64_t category, QvArray<QvBmObjectId> ids) {
        auto i = QvBmParamBindingTrackingItem::createObject();
        QvBmParamBindingTrackingItemInternalImpl::getInternalImpl(i)->setCategoryId(id(category));
        QvBmParamBindingTrackingItemInternalImpl::getInternalImpl(i)->setBindingIds(ids);
        return i;
    };
    auto t = QvBmParamBindingTracking::createObject();
    auto* impl = QvBmParamBindingTrackingInternalImpl::getInternalImpl(t);
    impl->setItemSet(QvArray<QvSmartPtr<QvBmParamBindingTrackingItem>>{item(1, {id(2), id(3)}), item(4, {})});
    queue.presetStaticInteger(-2);
    listen("A");
    write<2713>(t);
    EXPECT_EQ(stream.trace(),
              "uint32 4294967294, int32 2, ElementId0Writer 1, int32 2, ElementId0Writer 2, ElementId0Writer 3, "
              "ElementId0Writer 4, int32 0");
    EXPECT_EQ(log.joined(), "A writing QvBmParamBindingTracking, A writing QvBmParamBindingTracking, "
                            "A writing QvBmParamBindingTrackingItem, A writing QvBmParamBindingTrackingItem");

    auto warnings = QvBmMassGStepFailedWarnings::createObject();
    auto* w =
        QvBmBasicGStepFailedWarningsInternalImpl::getInternalImpl(QvSmartPtr<QvBmBasicGStepFailedWarnings>(warnings));
    w->setElementId(id(9));
    w->setGStepFailedWarningType(2);
    stream.clearTokens();
    write<2521>(warnings);
    EXPECT_EQ(stream.trace(), "ElementId0Writer 9, int32 2");
}

// -- The parameter definition base part ------------------------------------------------------------

TEST_F(MaterialMepParamDefWriterTest, ParamDefSubclassesWriteTheEightBaseValuesThenTheirOwn) {
    auto setBase = [](const auto& object) {
        auto* b = QvBmParamDefInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDef>(object));
        b->setCaption(u"Angle");
        b->setGroupElemId(QvDbHandle(11));
        b->setParamElemId(QvDbHandle(12));
        b->setIsAllowVaryBetweenGroups(true);
        b->setIsUserVisible(true);
    };
    const std::string base = "string \"\", string \"Angle\", " + writtenBy<45>(QvBmVizudTypeId()) +
                             ", ElementId1Writer 11, ElementId1Writer 12, bool true, bool false, bool true";
    auto angle = QvBmParamDefAngle::createObject();
    setBase(angle);
    QvBmParamDefAngleInternalImpl::getInternalImpl(angle)->setLowBound(5);
    QvBmParamDefAngleInternalImpl::getInternalImpl(angle)->setUpBound(-5);
    QvBmParamDefAngleInternalImpl::getInternalImpl(angle)->setForceMinutes(true);
    auto combo = QvBmParamDefCombo::createObject();
    setBase(combo);
    auto category = QvBmParamDefComboCategory::createObject();
    setBase(category);
    QvBmParamDefComboCategoryInternalImpl::getInternalImpl(category)->setMaterial(true);
    auto space = QvBmParamDefAnalyticalSpace::createObject();
    setBase(space);
    QvBmParamDefAnalyticalSpaceInternalImpl::getInternalImpl(space)->setHasNoneChoice(true);
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string own;
    } cases[] = {
        {"angle: bounds as they are, the lower above the upper", [&] { write<2731>(angle); },
         ", int32 5, int32 -5, bool true"},
        {"combo: no own field", [&] { write<323>(combo); }, ""},
        {"combo category", [&] { write<2749>(category); }, ", bool true"},
        {"analytical space: an empty text, then the flag", [&] { write<2727>(space); }, ", string \"\", bool true"},
    };
    listen("A");
    for (const auto& c : cases) {
        stream.clearTokens();
        log.events.clear();
        c.write();
        EXPECT_EQ(stream.trace(), base + c.own) << c.what;
        EXPECT_EQ(log.events.size(), 2u) << c.what;
    }
}

// -- Map entries: queued by class, and through a nested body ---------------------------------------

TEST_F(MaterialMepParamDefWriterTest, MatchClusterWritesEachInfoWholeInKeyOrderAndStopsAtANullOne) {
    auto info = [](uint64_t key) {
        auto i = QvBmMatchInfo::createObject();
        QvBmMatchInfoInternalImpl::getInternalImpl(i)->setFirst({{id(key), 1}});
        QvBmMatchInfoInternalImpl::getInternalImpl(i)->setSecond(QvGeMatrix3d::kIdentity);
        return i;
    };
    auto cluster = QvBmMatchCluster::createObject();
    auto* impl = QvBmMatchClusterInternalImpl::getInternalImpl(cluster);
    impl->setMatchedToId(id(1));
    impl->setMatchInfo({{id(3), info(30)}, {id(2), info(20)}});
    const std::string trf = "Trf0Writer 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    listen("A");
    write<2549>(cluster);
    EXPECT_EQ(stream.trace(),
              "ElementId0Writer 1, int32 2, ElementId0Writer 2, ElementIdIndexPairSet0Writer 1, "
              "ElementIdIndexPairSet0Writer 20, ElementIdIndexPairSet0Writer 1, " +
                  trf +
                  ", ElementId0Writer 3, ElementIdIndexPairSet0Writer 1, ElementIdIndexPairSet0Writer 30, "
                  "ElementIdIndexPairSet0Writer 1, " +
                  trf);
    EXPECT_EQ(log.joined(), "A writing QvBmMatchCluster, A writing QvBmMatchInfo, A writing QvBmMatchInfo");

    impl->setMatchInfo({{id(2), {}}});
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<2549>(cluster); }), 295);
    EXPECT_EQ(stream.trace(), "ElementId0Writer 1, int32 1, ElementId0Writer 2");
}

TEST_F(MaterialMepParamDefWriterTest, SecondaryDataStorageQueuesAppInfosByClassAndWritesPrimaryIdsAsValues) {
    auto appInfo = QvBmNOBLE_AppInfo::createObject();
    auto s = QvBmNOBLE_SecondaryDataStorage::createObject();
    auto* impl = QvBmNOBLE_SecondaryDataStorageInternalImpl::getInternalImpl(s);
    impl->setAppInfoData({{QvString(u"b"), appInfo}, {QvString(u"a"), {}}});
    QvBmNOBLE_PrimaryDataId p;
    p.setAppInfoType(1);
    p.setDataType(2);
    p.setElementId(id(4));
    impl->setInvalidatedInTransaction(QvArray<QvBmNOBLE_PrimaryDataId>{p});
    queue.presetStaticInteger(-1);
    listen("A");
    write<2625>(s);
    EXPECT_EQ(stream.trace(),
              "int32 2, string \"a\", handle 1, string \"b\", handle 2, int32 0, uint32 4294967295, int32 0, "
              "int32 1, int32 1, int32 2, " +
                  writtenBy<622>(QvBmNOBLE_DocumentId()) +
                  ", ElementId0Writer 4, "
                  "GUIDvalue0Writer 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0, int32 0, int32 0");
    ASSERT_EQ(queue.calls().size(), 3u);
    EXPECT_EQ(queue.calls()[0].op, "class");
    EXPECT_EQ(queue.calls()[0].name, "") << "a null app info is looked up nowhere";
    EXPECT_EQ(queue.calls()[1].value.getRxObjectPtr().get(), appInfo.get());
    EXPECT_EQ(queue.calls()[2].name, "Doc");
    EXPECT_EQ(log.joined(), "A writing QvBmNOBLE_SecondaryDataStorage");
}

}  // namespace
