// Class readers of the energy analysis, export, fabric, fabrication and face classes read from
// hand-written streams: base chains into classes read elsewhere, queued handles and a static
// integer inside an element class, maps with their own key orders, a common base part with owned
// common objects, a class read here inside a pair record, classes that read nothing and one
// field list shared by three classes. Each test checks
// what is consumed, what the setters got, what reached the queue and the listeners in which order,
// and that every shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/1387.h>
#include <read2022/1395.h>
#include <read2022/1407.h>
#include <read2022/1445.h>
#include <read2022/1458.h>
#include <read2022/1461.h>
#include <read2022/1466.h>
#include <read2022/1478.h>
#include <read2022/1483.h>
#include <read2022/1486.h>
#include <read2022/1498.h>
#include <read2022/1526.h>
#include <read2022/1543.h>
#include <read2022/1559.h>
#include <read2022/1560.h>
#include <read2022/1561.h>
#include <read2022/1580.h>
#include <read2022/1584.h>
#include <read2022/1612.h>
#include <read2022/1615.h>
#include <read2022/1629.h>

#include <strake/qvbm/QvBmElemSetTracking.h>
#include <strake/qvbm/QvBmEnergyAnalysisDetailModel.h>
#include <strake/qvbm/QvBmEnergyAnalysisModelTracker.h>
#include <strake/qvbm/QvBmEnergyAnalysisSpaceElem.h>
#include <strake/qvbm/QvBmExportDGNSettingsTracking.h>
#include <strake/qvbm/QvBmExportLayerInfo.h>
#include <strake/qvbm/QvBmExportLayerKey.h>
#include <strake/qvbm/QvBmExportLayerTable.h>
#include <strake/qvbm/QvBmExportPDFSettings.h>
#include <strake/qvbm/QvBmExtendedPartitionInterface.h>
#include <strake/qvbm/QvBmExternalParamLock.h>
#include <strake/qvbm/QvBmExternalResourceLoadContent.h>
#include <strake/qvbm/QvBmExternalResourceRef.h>
#include <strake/qvbm/QvBmExternalResourceReferenceCell.h>
#include <strake/qvbm/QvBmExternalResourceTypeId.h>
#include <strake/qvbm/QvBmExtrusionBase.h>
#include <strake/qvbm/QvBmFabricSheetGStep.h>
#include <strake/qvbm/QvBmFabricationConfigurationLoadContent.h>
#include <strake/qvbm/QvBmFabricationEndExtensionControl.h>
#include <strake/qvbm/QvBmFabricationHangerBearerControl.h>
#include <strake/qvbm/QvBmFabricationHangerShapeControl.h>
#include <strake/qvbm/QvBmFabricationPartType.h>
#include <strake/qvbm/QvBmFabricationPartUsageDefinition.h>
#include <strake/qvbm/QvBmFabricationRodInfo.h>
#include <strake/qvbm/QvBmFaceSculptCellBase.h>
#include <strake/qvbm/QvBmFaceSculptEditCell.h>
#include <strake/qvbm/QvBmFaceXFaceRefCurveData.h>
#include <strake/qvbm/QvBmForeignElemRef.h>
#include <strake/qvbm/QvBmGeomRef.h>
#include <strake/qvbm/QvBmLayerModifier.h>
#include <strake/qvbm/QvBmRebarSystemDoubleBoundary.h>
#include <strake/qvbm/QvBmRoomBoundingItem.h>
#include <strake/qvbm/QvBmSymbol.h>
#include <strake/qvbm/QvBmUserElemCurveData.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// A room-bounding item that holds the int32 as its foreign reference, and back.
QvBmRoomBoundingItem itemOf(int32_t x) {
    QvBmForeignElemRef ref;
    ref.setId(x);
    QvBmRoomBoundingItem item;
    item.setLinkRef(ref);
    return item;
}
int32_t int32Of(const QvBmRoomBoundingItem& item) { return item.getLinkRef().getId(); }

// Stand-ins of the common pair readers these maps use: the int32 key or an int32 copied into a
// room-bounding item, then the value.
std::pair<QvBmRoomBoundingItem, QvString> itemAndName(const Ctx&, QvStreamBuf* s) {
    QvBmRoomBoundingItem key = itemOf(QvInt32Reader().read(s));
    return {key, QvStringReader().read(s)};
}
std::pair<int32_t, double> intAndDouble(const Ctx&, QvStreamBuf* s) {
    int32_t key = QvInt32Reader().read(s);
    return {key, doubleReader().read(s)};
}
std::pair<int32_t, QvBmRoomBoundingItem> intAndItem(const Ctx&, QvStreamBuf* s) {
    int32_t key = QvInt32Reader().read(s);
    return {key, itemOf(QvInt32Reader().read(s))};
}
// The key's 16 bytes, then a new reference object and its int32 marker.
using ResourceEntry = std::pair<QvBmExternalResourceTypeId, QvSmartPtr<QvBmExternalResourceRef>>;
ResourceEntry resourceEntry(const Ctx& ctx, QvStreamBuf* s) {
    QvBmExternalResourceTypeId key;
    s->readValue("uint8", QvStreamKind::kUInt8, key.bytes, 16);
    bool created = false;
    QvSmartPtr<QvBmExternalResourceRef> ref =
        gleaner::takeOrCreate<QvBmExternalResourceRef>(gleaner::noTarget(ctx), created);
    events().push_back("ref " + std::to_string(QvInt32Reader().read(s)));
    return {key, ref};
}

Strings createdBoth(const std::string& cls) { return {"A created " + cls, "B created " + cls}; }
Strings readBoth(const std::string& cls) { return {"A read " + cls, "B read " + cls}; }
Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Stand-in of the common reader of a foreign element reference: one int32, its Id.
QvBmForeignElemRef foreignRef(const Ctx&, QvStreamBuf* s) {
    QvBmForeignElemRef v;
    v.setId(QvInt32Reader().read(s));
    return v;
}

// One geometry reference as its own reader reads it: no intermediate tags, "NextRef" `k`, its
// element id, the foreign reference (a stand-in int32), GeomTag `k`, SubTag, Flags, the view id,
// the lazy flag.
StreamBuilder& geomRef(StreamBuilder& s, int16_t k) {
    return s.i32(0).handle(k).id(uint64_t(100 + k)).i32(0).i32(k).i32(0).i32(0).id(0).b(false);
}

class EnergyExportFabricationReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmUserElemCurveData>>(IndexKind::kCommon, 5331,
                                                                       &elsewhereObject<QvBmUserElemCurveData, 5331>);
        gleaner::setElsewhereReader<QvBmForeignElemRef>(IndexKind::kCommon, 6887, &foreignRef);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmRebarSystemDoubleBoundary>>(
            IndexKind::kCommon, 4872, &elsewhereObject<QvBmRebarSystemDoubleBoundary, 4872>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmExportLayerKey>>(IndexKind::kCommon, 6004,
                                                                    &elsewhereObject<QvBmExportLayerKey, 6004>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmSymbol>>(IndexKind::k2022, 106, &elsewhereObject<QvBmSymbol, 106>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmFabricationPartUsageDefinition>>(
            IndexKind::kCommon, 6103, &elsewhereObject<QvBmFabricationPartUsageDefinition, 6103>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmElemSetTracking>>(IndexKind::k2022, 40,
                                                                     &elsewhereObject<QvBmElemSetTracking, 40>);
        gleaner::setElsewhereReader<std::pair<QvBmRoomBoundingItem, QvString>>(IndexKind::kCommon, 6147, &itemAndName);
        gleaner::setElsewhereReader<std::pair<int32_t, double>>(IndexKind::kCommon, 6379, &intAndDouble);
        gleaner::setElsewhereReader<std::pair<int32_t, QvBmRoomBoundingItem>>(IndexKind::kCommon, 6012, &intAndItem);
        gleaner::setElsewhereReader<ResourceEntry>(IndexKind::kCommon, 6602, &resourceEntry);
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        using gleaner::IndexKind;
        for (auto [kind, index] : {std::pair{IndexKind::kCommon, 5331},
                                   {IndexKind::kCommon, 6887},
                                   {IndexKind::kCommon, 4872},
                                   {IndexKind::kCommon, 6004},
                                   {IndexKind::k2022, 40},
                                   {IndexKind::kCommon, 6147},
                                   {IndexKind::kCommon, 6379},
                                   {IndexKind::kCommon, 6012},
                                   {IndexKind::kCommon, 6602},
                                   {IndexKind::k2022, 106},
                                   {IndexKind::kCommon, 6103}})
            gleaner::setElsewhereReaderFunction(kind, index, nullptr);
    }
};

// ---- EnergyAnalysisModelTracker: the application-info base part first ---------------------------

std::vector<uint8_t> modelTracker(uint32_t database, std::vector<uint64_t> temps) {
    StreamBuilder s;
    s.u32(database).id(21).i32(int32_t(temps.size()));
    for (uint64_t t : temps) s.id(t);
    return s.bytes();
}

TEST_F(EnergyExportFabricationReaders, ModelTrackerReadsItsApplicationPartFirst) {
    using Ptr = QvSmartPtr<QvBmEnergyAnalysisModelTracker>;
    readExactlyAndTruncated(modelTracker(9, {31, 32}),
                            [](Env& env, QvMemoryStreamBuf& s) {
                                Ptr o = readWith<1395, Ptr>(env.ctx, s);
                                auto* impl = QvBmEnergyAnalysisModelTrackerInternalImpl::getInternalImpl(o);
                                EXPECT_EQ(impl->getMainModelId().handle().value(), 21u);
                                ASSERT_EQ(impl->getTempModelIds().length(), 2);
                                EXPECT_EQ(impl->getTempModelIds()[1].handle().value(), 32u);
                                EXPECT_EQ(events(),
                                          createdBoth("QvBmEnergyAnalysisModelTracker") + Strings{"static Database 9"});
                                EXPECT_EQ(env.queue.lastObject, o.get());
                            },
                            {{16, 32}});

    // With a target: its values, and no notice of the object.
    Env env;
    Ptr target = QvBmEnergyAnalysisModelTracker::createObject();
    QvMemoryStreamBuf s(modelTracker(0, {}));
    Ptr got = readWith<1395, Ptr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
    EXPECT_EQ(got.get(), target.get());
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(QvBmEnergyAnalysisModelTrackerInternalImpl::getInternalImpl(target)->getTempModelIds().length(), 0);
    EXPECT_EQ(events(), (Strings{"static Database 0"}));
}

// ---- FaceXFaceRefCurveData: 1629 -> 499 -> common 5331 -----------------------------------------

// The base part's fixed pair of references and the class's own two, each read by the geometry
// reference's own body.
TEST_F(EnergyExportFabricationReaders, FaceRefCurveDataReadsItsBaseChainThenTwoNewGeomRefs) {
    StreamBuilder b;
    b.i32(5331).d(0.25).d(0.75);
    for (int16_t k = 1; k <= 4; ++k) geomRef(b, k);
    const std::vector<uint8_t> bytes = b.b(true).bytes();
    using Ptr = QvSmartPtr<QvBmFaceXFaceRefCurveData>;
    Strings refs;
    for (int k = 1; k <= 4; ++k)
        refs = refs + createdBoth("QvBmGeomRef") + Strings{"handle NextRef " + std::to_string(k)};
    readExactlyAndTruncated(
        bytes,
        [&](Env& env, QvMemoryStreamBuf& s) {
            Ptr o = readWith<1629, Ptr>(env.ctx, s);
            auto* impl = QvBmFaceXFaceRefCurveDataInternalImpl::getInternalImpl(o);
            EXPECT_EQ(impl->getEndParamOffsets()[0], 0.25);
            EXPECT_EQ(impl->getEndParamOffsets()[1], 0.75);
            const QvBmGeomRef* all[] = {impl->getEndRefs()[0].get(), impl->getEndRefs()[1].get(),
                                        impl->getGeomRef0().get(), impl->getGeomRef1().get()};
            EXPECT_EQ(std::set<const QvBmGeomRef*>(std::begin(all), std::end(all)).size(), 4u)
                << "four distinct objects";
            EXPECT_EQ(impl->getGeomRef1()->numRefs(), 1) << "the setter holds the only reference";
            EXPECT_EQ(QvBmGeomRefInternalImpl::getInternalImpl(impl->getEndRefs()[1])->getGeomTag(), 2);
            EXPECT_EQ(QvBmGeomRefInternalImpl::getInternalImpl(impl->getGeomRef1())->getElemId(),
                      QvBmObjectId::fromHandle(104));
            EXPECT_TRUE(impl->getUseSurfaces());
            // The outer object is announced once; onObjectRead never comes (no compose callback).
            EXPECT_EQ(events(), createdBoth("QvBmFaceXFaceRefCurveData") +
                                    Strings{"elsewhere 5331 into QvBmFaceXFaceRefCurveData 5331"} + refs);
        },
        // the two offsets, then the base part's two references, no longer fit
        {{4, 90}});

    Env env;
    Ptr target = QvBmFaceXFaceRefCurveData::createObject();
    QvMemoryStreamBuf s(bytes);
    readWith<1629, Ptr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
    EXPECT_EQ(events(), Strings{"elsewhere 5331 into QvBmFaceXFaceRefCurveData 5331"} + refs);
}

// ---- EnergyAnalysisDetailModel: element base, seven handles, a static integer, two maps --------

std::vector<uint8_t> detailModel() {
    StreamBuilder s;
    elementPart(s);
    for (int16_t h = 1; h <= 7; ++h) s.handle(h);
    s.id(8).u32(9);
    s.i32(3).i32(2).str(u"B").i32(1).str(u"A").i32(2).str(u"dup");  // AssemblyTypes
    s.i32(0);                                                       // ComponentTypes
    s.str(u"Loc").i32(1).id(40).str(u"PC").str(u"Addr").str(u"Proj").i32(0).i32(0).i32(0).i32(2).id(41).id(42);
    s.d(100.5);
    for (int i = 0; i < 16; ++i) s.d(i % 5 == 0 ? 1.0 : 0.0);  // the identity, row by row
    s.d(1.5).d(45).d(-73);
    s.i32(2).id(50).i32(3).id(51).id(52).i32(4).i32(5);
    for (bool b : {true, false, true, false, true, false, true}) s.b(b);
    return s.bytes();
}

TEST_F(EnergyExportFabricationReaders, DetailModelQueuesItsHandlesAndStaticBeforeItsValues) {
    using Ptr = QvSmartPtr<QvBmEnergyAnalysisDetailModel>;
    const std::string cls = "QvBmEnergyAnalysisDetailModel";
    Env env;
    Ptr o = readWhole<1387, Ptr>(env, detailModel());
    EXPECT_EQ(events(), (createdBoth(cls) + elementPartEvents() +
                         Strings{"handle AirLoopData 1", "handle EnergyAnalysisConstructionData 2",
                                 "handle LightFixtureData 3", "handle ScheduleData 4", "handle StoreyData 5",
                                 "handle WaterLoopData 6", "handle ZoneEquipmentData 7", "static Database1 9"} +
                         readBoth(cls)));
    auto* impl = QvBmEnergyAnalysisDetailModelInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getDefaultZoneId().handle().value(), 8u);
    // Keys in their order; of the two entries of key 2 the first stays.
    Strings types;
    for (const auto& [k, v] : impl->getAssemblyTypes()) types.push_back(std::to_string(int32Of(k)) + ":" + v.toUtf8());
    EXPECT_EQ(types, (Strings{"1:A", "2:B"}));
    EXPECT_TRUE(impl->getComponentTypes().empty());
    EXPECT_EQ(impl->getLocationName(), QvString(u"Loc"));
    ASSERT_EQ(impl->getOpeningIds().length(), 1);
    EXPECT_EQ(impl->getProjectName(), QvString(u"Proj"));
    EXPECT_EQ(impl->getSurfaceIds().length(), 0);
    ASSERT_EQ(impl->getZoneIds().length(), 2);
    EXPECT_EQ(impl->getZoneIds()[0].handle().value(), 41u);
    EXPECT_EQ(impl->getBuildingArea(), 100.5);
    EXPECT_EQ(impl->getLatitude(), 45);
    EXPECT_EQ(impl->getLongitude(), -73);
    EXPECT_EQ(impl->getBuildingEnvelopeDeterminationMethod(), 2);
    EXPECT_EQ(impl->getBuildingTypeId().handle().value(), 50u);
    EXPECT_EQ(impl->getConstructionClass(), 3);
    EXPECT_EQ(impl->getProjectPhaseId().handle().value(), 52u);
    EXPECT_EQ(impl->getTier(), 5);
    EXPECT_TRUE(impl->getAreSpacesAssignedToZoneEquipment());
    EXPECT_FALSE(impl->getExportMullions());
    EXPECT_TRUE(impl->getUseThermalProperties());
}

TEST_F(EnergyExportFabricationReaders, DetailModelFailsOnEveryShorterStreamAndOnATargetOfAnotherClass) {
    using Ptr = QvSmartPtr<QvBmEnergyAnalysisDetailModel>;
    readExactlyAndTruncated(detailModel(), [](Env& env, QvMemoryStreamBuf& s) { readWith<1387, Ptr>(env.ctx, s); },
                            // the units of the strings, the ids after their counts
                            {elementPartChecked(),
                             {128, 130},
                             {138, 140},
                             {148, 154},
                             {162, 168},
                             {172, 180},
                             {184, 188},
                             {192, 200},
                             {204, 212},
                             {228, 244}});
    Env env;
    QvMemoryStreamBuf s(detailModel());
    QvSmartPtr<QvBmEnergyAnalysisModelTracker> other = QvBmEnergyAnalysisModelTracker::createObject();
    const Ctx wrong = env.withTarget(QvSmartPtr<QvBmObject>(other));
    EXPECT_THROW((readWith<1387, Ptr>(wrong, s)), QvError_NotThatKindOfClass);
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_TRUE(events().empty());
}

// ---- FabricSheetGStep: the geometry-step base part, owned common objects, queued arrays --------

TEST_F(EnergyExportFabricationReaders, FabricSheetStepQueuesExactlyItsTwoHandleArrays) {
    using Ptr = QvSmartPtr<QvBmFabricSheetGStep>;
    const std::vector<uint8_t> bytes = StreamBuilder()
                                           .i32(6757)
                                           .i32(1)
                                           .i32(2)
                                           .i32(3)
                                           .i32(2)
                                           .handle(11)
                                           .handle(12)
                                           .i32(1)
                                           .handle(13)
                                           .i32(2)
                                           .i32(7)
                                           .i32(8)
                                           .i32(0)
                                           .bytes();
    Strings boundaries;
    for (int k = 1; k <= 3; ++k)
        boundaries = boundaries + createdBoth("QvBmRebarSystemDoubleBoundary") +
                     Strings{"elsewhere 4872 new QvBmRebarSystemDoubleBoundary " + std::to_string(k)};
    readExactlyAndTruncated(
        bytes,
        [&](Env& env, QvMemoryStreamBuf& s) {
            Ptr o = readWith<1526, Ptr>(env.ctx, s);
            auto* impl = QvBmFabricSheetGStepInternalImpl::getInternalImpl(o);
            EXPECT_NE(impl->getSheetFactoryDoubleBoundary().get(), impl->getSheetFinalDoubleBoundary().get());
            EXPECT_TRUE(impl->getSheetSnapRefDoubleBoundary());
            ASSERT_EQ(impl->getMajorSubCurvesNumberForBaseCurves().length(), 2);
            EXPECT_EQ(impl->getMajorSubCurvesNumberForBaseCurves()[1], 8);
            EXPECT_EQ(impl->getMinorSubCurvesNumberForBaseCurves().length(), 0);
            // No onObjectRead, even for a new object.
            const Strings handles = {"handle TrimmedMajorWireCurves 11", "handle TrimmedMajorWireCurves 12",
                                     "handle TrimmedMinorWireCurves 13"};
            EXPECT_EQ(events(), createdBoth("QvBmFabricSheetGStep") +
                                    Strings{"elsewhere 6757 into QvBmFabricSheetGStep 6757"} + boundaries + handles);
        },
        {{20, 24}, {28, 30}, {34, 42}});
}

// ---- FabricationRodInfo: maps from int32, signed order, the first of equal keys ---------------

TEST_F(EnergyExportFabricationReaders, RodInfoOrdersItsMapsBySignedKeyAndKeepsTheFirst) {
    using Ptr = QvSmartPtr<QvBmFabricationRodInfo>;
    const std::vector<uint8_t> bytes = StreamBuilder()
                                           .i32(3)
                                           .i32(0)
                                           .d(1.0)
                                           .i32(-1)
                                           .d(2.0)
                                           .i32(0)
                                           .d(3.0)
                                           .i32(2)
                                           .i32(5)
                                           .i32(50)
                                           .i32(-5)
                                           .i32(55)
                                           .b(true)
                                           .bytes();
    readExactlyAndTruncated(bytes, [](Env& env, QvMemoryStreamBuf& s) {
        Ptr o = readWith<1584, Ptr>(env.ctx, s);
        auto* impl = QvBmFabricationRodInfoInternalImpl::getInternalImpl(o);
        Strings ext, hosts;
        for (const auto& [k, v] : impl->getRodExtensions())
            ext.push_back(std::to_string(k) + ":" + std::to_string(int(v)));
        for (const auto& [k, v] : impl->getStructuralHostIds())
            hosts.push_back(std::to_string(k) + ":" + std::to_string(int32Of(v)));
        EXPECT_EQ(ext, (Strings{"-1:2", "0:1"}));
        EXPECT_EQ(hosts, (Strings{"-5:55", "5:50"}));
        EXPECT_TRUE(impl->getCanRodsBeHosted());
        EXPECT_EQ(events(), createdBoth("QvBmFabricationRodInfo"));
    });
}

// ---- ExternalResourceReferenceCell: keys ordered as 16 unsigned bytes --------------------------

TEST_F(EnergyExportFabricationReaders, ResourceReferencesAreOrderedByTheKeysBytes) {
    using Ptr = QvSmartPtr<QvBmExternalResourceReferenceCell>;
    auto key = [](size_t at, uint8_t value) {
        std::vector<uint8_t> k(16, 0);
        k[at] = value;
        return k;
    };
    const std::vector<uint8_t> k1 = key(0, 1), k2 = key(1, 1), k3 = key(15, 0x7F), k4 = key(15, 0x80);
    StreamBuilder b;
    b.i32(5);
    for (const auto& [k, marker] : {std::pair{k1, 1}, {k4, 4}, {k2, 2}, {k3, 3}, {k3, 5}}) {
        for (uint8_t byte : k) b.u8(byte);
        b.i32(marker);
    }
    Strings created;
    for (int m : {1, 4, 2, 3, 5})
        created = created + createdBoth("QvBmExternalResourceRef") + Strings{"ref " + std::to_string(m)};
    readExactlyAndTruncated(b.bytes(), [&](Env& env, QvMemoryStreamBuf& s) {
        Ptr o = readWith<1486, Ptr>(env.ctx, s);
        const auto& refs =
            QvBmExternalResourceReferenceCellInternalImpl::getInternalImpl(o)->getExternalResourceReferences();
        std::vector<std::vector<uint8_t>> keys;
        for (const auto& [k, ref] : refs) {
            keys.emplace_back(k.bytes, k.bytes + 16);
            EXPECT_EQ(ref->numRefs(), 1);
        }
        // Byte order: k3 < k4 < k2 < k1 (field order would put k1 before k2); k3 keeps its first object.
        EXPECT_EQ(keys, (std::vector<std::vector<uint8_t>>{k3, k4, k2, k1}));
        EXPECT_EQ(events(), createdBoth("QvBmExternalResourceReferenceCell") + created);
    });
}

// ---- ExportLayerTable: a class read here as the value of a pair record -------------------------

TEST_F(EnergyExportFabricationReaders, LayerTableReadsItsInfosThroughThePairRecord) {
    using Ptr = QvSmartPtr<QvBmExportLayerTable>;
    const std::vector<uint8_t> bytes = StreamBuilder()
                                           .i32(1)
                                           .i32(6004)
                                           .str(u"Red")
                                           .i32(1)
                                           .str(u"")
                                           .id(9)
                                           .i32(2)
                                           .str(u"Cut")
                                           .str(u"")
                                           .i32(0)
                                           .str(u"L1")
                                           .i32(3)
                                           .i32(4)
                                           .i32(5)
                                           .b(true)
                                           .bytes();
    readExactlyAndTruncated(
        bytes,
        [](Env& env, QvMemoryStreamBuf& s) {
            Ptr o = readWith<1445, Ptr>(env.ctx, s);
            auto* impl = QvBmExportLayerTableInternalImpl::getInternalImpl(o);
            ASSERT_EQ(impl->getMap().size(), 1u);
            const auto& [key, info] = *impl->getMap().begin();
            ASSERT_TRUE(key && info);
            auto* i = QvBmExportLayerInfoInternalImpl::getInternalImpl(info);
            EXPECT_EQ(i->getColorName(), QvString(u"Red"));
            ASSERT_EQ(i->getCutLayerModifiers().length(), 1);
            EXPECT_TRUE(i->getCutLayerModifiers()[0]);
            EXPECT_EQ(i->getCutLayerName(), QvString(u"Cut"));
            EXPECT_TRUE(i->getExtraCategoryName().isEmpty());
            EXPECT_EQ(i->getLayerModifiers().length(), 0);
            EXPECT_EQ(i->getLayerName(), QvString(u"L1"));
            EXPECT_EQ(i->getColorNumber(), 3);
            EXPECT_EQ(i->getCutColorNumber(), 4);
            EXPECT_EQ(i->getInfoType(), 5);
            EXPECT_TRUE(impl->getInitialized());
            EXPECT_EQ(events(), createdBoth("QvBmExportLayerTable") + createdBoth("QvBmExportLayerKey") +
                                    Strings{"elsewhere 6004 new QvBmExportLayerKey 6004"} +
                                    createdBoth("QvBmExportLayerInfo") + createdBoth("QvBmLayerModifier"));
            auto* modifier = QvBmLayerModifierInternalImpl::getInternalImpl(i->getCutLayerModifiers()[0]);
            EXPECT_EQ(modifier->getModifierParamId().handle().value(), 9u);
            EXPECT_EQ(modifier->getModifierType(), 2);
        },
        // the one entry takes at least 36 bytes (the info's counts and strings); the strings "Cut" and
        // "L1" after the layer modifier
        {{4, 40}, {42, 48}, {60, 64}});

    // No entry: an empty map, and the flag still read.
    Env env;
    Ptr o = readWhole<1445, Ptr>(env, StreamBuilder().i32(0).b(false).bytes());
    EXPECT_TRUE(QvBmExportLayerTableInternalImpl::getInternalImpl(o)->getMap().empty());
    EXPECT_FALSE(QvBmExportLayerTableInternalImpl::getInternalImpl(o)->getInitialized());
}

// ---- Classes that read nothing or only their base part; one field list for three classes ------

template <int N, class T>
QvSmartPtr<QvBmObject> readAsObject(const Ctx& ctx, QvStreamBuf& s) {
    return QvSmartPtr<QvBmObject>(readWith<N, QvSmartPtr<T>>(ctx, s));
}

TEST_F(EnergyExportFabricationReaders, BodiesWithLittleOrNothingToReadStopAtTheirEnd) {
    struct Case {
        const char* cls;
        QvSmartPtr<QvBmObject> (*read)(const Ctx&, QvStreamBuf&);
        std::vector<uint8_t> bytes;
        Strings events;
    };
    const auto element = [](const char* c) { return createdBoth(c) + elementPartEvents() + readBoth(c); };
    StreamBuilder elementBytes, controlBytes;
    const std::vector<uint8_t> elementOnly = elementPart(elementBytes).bytes();
    const std::vector<uint8_t> control = elementPart(controlBytes).id(5).i32(1).bytes();
    const Case cases[] = {
        {"QvBmExtendedPartitionInterface",
         &readAsObject<1466, QvBmExtendedPartitionInterface>,
         {},
         createdBoth("QvBmExtendedPartitionInterface")},
        {"QvBmExternalResourceLoadContent",
         &readAsObject<1483, QvBmExternalResourceLoadContent>,
         {},
         createdBoth("QvBmExternalResourceLoadContent")},
        {"QvBmFabricationConfigurationLoadContent",
         &readAsObject<1543, QvBmFabricationConfigurationLoadContent>,
         {},
         createdBoth("QvBmFabricationConfigurationLoadContent")},
        {"QvBmFaceSculptCellBase",
         &readAsObject<1612, QvBmFaceSculptCellBase>,
         {},
         createdBoth("QvBmFaceSculptCellBase")},
        {"QvBmFaceSculptEditCell",
         &readAsObject<1615, QvBmFaceSculptEditCell>,
         {},
         createdBoth("QvBmFaceSculptEditCell")},
        {"QvBmEnergyAnalysisSpaceElem", &readAsObject<1407, QvBmEnergyAnalysisSpaceElem>, elementOnly,
         element("QvBmEnergyAnalysisSpaceElem")},
        {"QvBmExternalParamLock", &readAsObject<1478, QvBmExternalParamLock>, elementOnly,
         element("QvBmExternalParamLock")},
        {"QvBmExtrusionBase", &readAsObject<1498, QvBmExtrusionBase>, elementOnly, element("QvBmExtrusionBase")},
        {"QvBmExportDGNSettingsTracking", &readAsObject<1458, QvBmExportDGNSettingsTracking>,
         StreamBuilder().u32(7).i32(0).id(13).bytes(),  // the element-set part: "Database", no ids, MRU
         createdBoth("QvBmExportDGNSettingsTracking") + Strings{"static Database 7"}},
        {"QvBmFabricationEndExtensionControl", &readAsObject<1559, QvBmFabricationEndExtensionControl>, control,
         element("QvBmFabricationEndExtensionControl")},
        {"QvBmFabricationHangerBearerControl", &readAsObject<1560, QvBmFabricationHangerBearerControl>, control,
         element("QvBmFabricationHangerBearerControl")},
        {"QvBmFabricationHangerShapeControl", &readAsObject<1561, QvBmFabricationHangerShapeControl>, control,
         element("QvBmFabricationHangerShapeControl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        // The next object's int32 follows and stays unread.
        std::vector<uint8_t> bytes = c.bytes;
        for (uint8_t byte : StreamBuilder().i32(99).bytes()) bytes.push_back(byte);
        Env env;
        QvMemoryStreamBuf s(bytes);
        QvSmartPtr<QvBmObject> o = c.read(env.ctx, s);
        ASSERT_TRUE(o);
        EXPECT_EQ(s.tell(), c.bytes.size());
        EXPECT_EQ(events(), c.events);
        // The streams of element classes begin with the element part.
        const std::vector<std::pair<size_t, size_t>> checked =
            c.bytes.size() >= kElementPartBytes ? std::vector<std::pair<size_t, size_t>>{elementPartChecked()}
                                                : std::vector<std::pair<size_t, size_t>>{};
        if (!c.bytes.empty())
            readExactlyAndTruncated(
                c.bytes, [&](Env& e, QvMemoryStreamBuf& in) { c.read(e.ctx, in); }, checked);
    }
    // The three controls store the same two values.
    Env env;
    QvMemoryStreamBuf s(control);
    auto o = readWith<1560, QvSmartPtr<QvBmFabricationHangerBearerControl>>(env.ctx, s);
    auto* impl = QvBmFabricationHangerBearerControlInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getPartId().handle().value(), 5u);
    EXPECT_EQ(impl->getEndIndex(), 1);
}

// ---- ExportPDFSettings: a time stamp among its values ---------------------------------------

TEST_F(EnergyExportFabricationReaders, PdfSettingsReadsItsTimeStampInPlace) {
    using Ptr = QvSmartPtr<QvBmExportPDFSettings>;
    const std::string cls = "QvBmExportPDFSettings";
    StreamBuilder b;
    elementPart(b).str(u"Sheet").i32(0);
    QvTimeStamp stamp;
    stamp.setPackedValue(0x0123456789ABCDEFll);
    const std::vector<uint8_t> head = b.bytes();
    QvMemoryStreamBuf tail;
    strake::standin::write("ATime0Writer", stamp, &tail);
    StreamBuilder rest;
    rest.d(1.25).d(-2.5);
    for (int32_t v = 1; v <= 7; ++v) rest.i32(v);
    for (int i = 0; i < 10; ++i) rest.b(i % 3 == 0);
    std::vector<uint8_t> bytes = head;
    for (auto part : {tail.bytes(), rest.bytes()}) bytes.insert(bytes.end(), part.begin(), part.end());
    readExactlyAndTruncated(bytes,
                            [&](Env& env, QvMemoryStreamBuf& s) {
                                Ptr o = readWith<1461, Ptr>(env.ctx, s);
                                auto* impl = QvBmExportPDFSettingsInternalImpl::getInternalImpl(o);
                                EXPECT_EQ(impl->getName(), QvString(u"Sheet"));
                                EXPECT_EQ(impl->getTimeStamp().packedValue(), 0x0123456789ABCDEFll);
                                EXPECT_EQ(impl->getOriginOffsetY(), -2.5);
                                EXPECT_EQ(impl->getColorDepth(), 1);
                                EXPECT_EQ(impl->getZoomType(), 7);
                                EXPECT_TRUE(impl->getAlwaysUseRaster());
                                EXPECT_TRUE(impl->getViewLinksInBlue());
                                EXPECT_FALSE(impl->getStopOnError());
                                EXPECT_EQ(events(), createdBoth(cls) + elementPartEvents() + readBoth(cls));
                            },
                            {elementPartChecked(), {kElementPartBytes + 4, kElementPartBytes + 14}});
}

// ---- FabricationPartType: a type id in place -------------------------------------------------

TEST_F(EnergyExportFabricationReaders, PartTypeReadsItsSpecTypeIdWhole) {
    using Ptr = QvSmartPtr<QvBmFabricationPartType>;
    const std::string cls = "QvBmFabricationPartType";
    StreamBuilder b;
    symbolPart(b).str(u"F").str(u"N").str(u"I").str(u"P");
    std::vector<uint8_t> bytes = b.bytes();
    QvMemoryStreamBuf typeId;
    strake::standin::write("VizudTypeId0Writer", QvBmVizudTypeId(QvString(u"unit.fab:pipe-1.0")), &typeId);
    StreamBuilder rest;
    rest.i32(6103).i32(2).i32(4).i32(-1).d(2.5).i32(1).i32(2).i32(3).i32(4).b(true).b(false);
    for (auto part : {typeId.bytes(), rest.bytes()}) bytes.insert(bytes.end(), part.begin(), part.end());
    readExactlyAndTruncated(
        bytes,
        [&](Env& env, QvMemoryStreamBuf& s) {
            Ptr o = readWith<1580, Ptr>(env.ctx, s);
            auto* impl = QvBmFabricationPartTypeInternalImpl::getInternalImpl(o);
            EXPECT_EQ(impl->getItmPath(), QvString(u"P"));
            EXPECT_EQ(impl->getSpecTypeId().asString(), QvString(u"unit.fab:pipe-1.0"));
            ASSERT_EQ(impl->getUsedByServices().length(), 2);
            EXPECT_EQ(impl->getUsedByServices()[1], -1);
            EXPECT_EQ(impl->getUserDefinedItemLength(), 2.5);
            EXPECT_EQ(impl->getBehaviorType(), static_cast<QvBm::BehaviorType::Enum>(1));
            EXPECT_EQ(impl->getPatternNumber(), 4);
            EXPECT_TRUE(impl->getIsBlocked());
            EXPECT_FALSE(impl->getIsLoadedOutOfService());
            EXPECT_EQ(events(),
                      createdBoth(cls) + symbolPartEvents() + createdBoth("QvBmFabricationPartUsageDefinition") +
                          Strings{"elsewhere 6103 new QvBmFabricationPartUsageDefinition 6103"} + readBoth(cls));
        },
        // the units of the four strings and of the type id, the two services after their count
        {elementPartChecked(),
         {kSymbolPartBytes + 4, kSymbolPartBytes + 6},
         {kSymbolPartBytes + 10, kSymbolPartBytes + 12},
         {kSymbolPartBytes + 16, kSymbolPartBytes + 18},
         {kSymbolPartBytes + 22, kSymbolPartBytes + 24},
         {kSymbolPartBytes + 28, kSymbolPartBytes + 62},
         {kSymbolPartBytes + 70, kSymbolPartBytes + 78}});
}

}  // namespace
