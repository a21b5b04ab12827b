// Class readers of the MEP system and rebar classes read from hand-written streams: base chains
// over three levels and into another chunk, a fixed array of owned layers, a fixed array of fixed
// arrays, an id array kept in unused storage, and a map property whose entries go to the queue and
// which is resolved at once. Each test checks what is consumed, what the setters got, what reached
// the queue and the listeners in which order, and that every shorter stream fails without leaving
// anything behind.
#include "reader_fixture.h"

#include <read2022/390.h>
#include <read2022/3241.h>
#include <read2022/3300.h>
#include <read2022/3357.h>
#include <read2022/3360.h>
#include <read2022/3366.h>
#include <read2022/3369.h>
#include <read2022/3382.h>
#include <read2022/3391.h>
#include <read2022/3435.h>

#include <strake/blob.h>
#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmAreaReinforcementAssemblyComponentDescriptor.h>
#include <strake/qvbm/QvBmConnectorId.h>
#include <strake/qvbm/QvBmNumberingPartitionDataCell.h>
#include <strake/qvbm/QvBmRbsSwitchSystem.h>
#include <strake/qvbm/QvBmRebarGStep.h>
#include <strake/qvbm/QvBmRebarShapeRecordAppInfo.h>
#include <strake/qvbm/QvBmRebarSketchCell.h>
#include <strake/qvbm/QvBmRebarSystem.h>
#include <strake/qvbm/QvBmRebarSystemDoubleBoundary.h>
#include <strake/qvbm/QvBmRebarSystemGStep.h>
#include <strake/qvbm/QvBmRebarSystemLayer.h>
#include <strake/qvbm/QvBmRebarVisibilityCell.h>
#include <strake/qvbm/QvBmRectOpeningData.h>
#include <strake/qvbm/QvBmRetouchTable.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// Builds an expected event list from parts. The left operand is taken by value, so the caller's
// list stays as it was while the copy grows, and the order of operands becomes the order of events
// that the tests compare exactly.
Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The unused-storage class of key 3370 with the id array a visibility cell keeps.
struct VisibilityCellStorageLayout {
    static constexpr const char16_t* kName = u"TestRebarVisibilityStorage";
    // The type named here is the one the visibility cell test reads back, and
    // LoggingQueue::describe prints it as type269. The member name has to match the string
    // storedViewIds looks up.
    static constexpr StorageMember kMembers[] = {{u"m_showSolidViewIds", QvVariant::kObjectIdArray}};
};
using VisibilityCellStorage = TestStorage<VisibilityCellStorageLayout>;

// The unused-storage class of key 3288 with the three members a rebar geometry step queues.
struct GStepStorageLayout {
    static constexpr const char16_t* kName = u"TestRebarGStepStorage";
    // The member names reappear in the expected events, such as "handle m_rebarCurves 11", because
    // the handles are queued with these storage properties and not with properties of the geometry
    // step itself. The curves are an array of objects, and the other two members hold one object
    // each.
    static constexpr StorageMember kMembers[] = {{u"m_rebarCurves", QvVariant::kObjectArray},
                                                 {u"m_refPoint", QvVariant::kRxObject},
                                                 {u"m_oGeometry", QvVariant::kRxObject}};
};
using GStepStorage = TestStorage<GStepStorageLayout>;

// The unused-storage class of key 3348 with the nine members a rebar sketch cell keeps.
struct SketchCellStorageLayout {
    static constexpr const char16_t* kName = u"TestRebarSketchCellStorage";
    // m_storedHostTrf is declared as an object although the stream holds a plain matrix: a variant
    // carries the matrix inside a QvBmBlobObject, which the sketch cell test unpacks again. The
    // other eight members are plain doubles, integers and booleans.
    static constexpr StorageMember kMembers[] = {
        {u"m_colHeight", QvVariant::kDouble},        {u"m_storedHostTrf", QvVariant::kRxObject},
        {u"m_orientTag0", QvVariant::kInt32},        {u"m_orientTag1", QvVariant::kInt32},
        {u"m_shiftTag", QvVariant::kInt32},          {u"m_swapTag", QvVariant::kInt32},
        {u"m_isInMirror", QvVariant::kBool},         {u"m_legacy", QvVariant::kBool},
        {u"m_oldLinearBarTagging", QvVariant::kBool}};
};
using SketchCellStorage = TestStorage<SketchCellStorageLayout>;

// Serializes a matrix whose sixteen doubles count up from the given value, so a swapped or shifted
// entry shows. With first = 1 the entries run from 1 in [0][0] to 16 in [3][3]. The result is 128
// bytes long, which the offsets in the truncation tables depend on.
std::vector<uint8_t> trf(double first) {
    QvGeMatrix3d m;
    for (int i = 0; i < 16; ++i) m.entry[i / 4][i % 4] = first + i;
    QvMemoryStreamBuf s;
    strake::standin::write("Trf201120230Reader", m, &s);
    return s.bytes();
}

class RebarAndSystemReaders : public ReaderTest {
protected:
    // Registers what the readers under test depend on before the base fixture's own set-up runs:
    // three readers for nested objects and the storage classes of keys 3370, 3288 and 3348.
    void SetUp() override {
        using gleaner::IndexKind;
        // Each of these readers stands for a nested object by a single four-byte integer in the
        // stream. That integer comes back as the last number of the logged event, so 501 in the
        // stream gives "elsewhere 5079 new QvBmConnectorId 501".
        gleaner::setElsewhereReader<QvSmartPtr<QvBmConnectorId>>(IndexKind::kCommon, 5079,
                                                                 &elsewhereObject<QvBmConnectorId, 5079>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmRebarSystemDoubleBoundary>>(
            IndexKind::kCommon, 4872, &elsewhereObject<QvBmRebarSystemDoubleBoundary, 4872>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmNumberingPartitionDataCell>>(
            IndexKind::kCommon, 5893, &elsewhereObject<QvBmNumberingPartitionDataCell, 5893>);
        qvbmAddUnusedStorage(3370, VisibilityCellStorage::desc());
        qvbmAddUnusedStorage(3288, GStepStorage::desc());
        qvbmAddUnusedStorage(3348, SketchCellStorage::desc());
        ReaderTest::SetUp();
    }
    // The base fixture tears down first, while the three nested readers are still registered. They
    // are then reset to null, so that a later fixture in the same process does not inherit them.
    void TearDown() override {
        ReaderTest::TearDown();
        using gleaner::IndexKind;
        // The first element spells out std::pair because the type of the list is deduced from it;
        // the two braced elements after it are converted to that type. An index registered in
        // SetUp has to be listed here too.
        for (auto [kind, index] :
             {std::pair{IndexKind::kCommon, 5079}, {IndexKind::kCommon, 5893}, {IndexKind::kCommon, 4872}})
            gleaner::setElsewhereReaderFunction(kind, index, nullptr);
    }
};

// ---- RebarShapeRecordAppInfo: a base part read by a class of another chunk ---------------------

// AppInfo's static "Database", PlaceUsingShapeId, IsRebarShapeBrowserVisible, ArrLastUsed.
std::vector<uint8_t> shapeRecordAppInfo() { return StreamBuilder().u32(5).id(41).b(true).i32(2).id(42).id(43).bytes(); }

using ShapeRecordPtr = QvSmartPtr<QvBmRebarShapeRecordAppInfo>;

// The value 5 belongs to the base class and is read before the derived class's own values. It
// never reaches a setter: it is queued, and shows up as the event "static Database 5". The
// remaining values go to the object directly.
TEST_F(RebarAndSystemReaders, RebarShapeRecordAppInfoReadsTheAppInfoPartFirst) {
    Env env;
    ShapeRecordPtr o = readWhole<3357, ShapeRecordPtr>(env, shapeRecordAppInfo());
    EXPECT_EQ(o->numRefs(), 1);
    auto* impl = QvBmRebarShapeRecordAppInfoInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getPlaceUsingShapeId().handle().value(), 41u);
    EXPECT_TRUE(impl->getIsRebarShapeBrowserVisible());
    ASSERT_EQ(impl->getArrLastUsed().length(), 2);
    EXPECT_EQ(impl->getArrLastUsed()[1].handle().value(), 43u);
    // Neither class has a compose-for-load callback: no completion notice.
    EXPECT_EQ(events(), (Strings{"A created QvBmRebarShapeRecordAppInfo", "B created QvBmRebarShapeRecordAppInfo",
                                 "static Database 5"}));
    // The base part must be read into the derived object. If it made an object of its own, the
    // queue would hold a different pointer here and the event list would show a second creation.
    EXPECT_EQ(env.queue.lastObject, o.get()) << "the base part's property is queued on the object read";
    ASSERT_EQ(env.queue.entries().size(), 1u);
    EXPECT_EQ(env.queue.entries()[0].disposition.property, QvBmAppInfo::desc()->findProperty(u"Database"));
}

// When the caller supplies the object to fill, the reader must return that same object. When the
// supplied object is of an unrelated class, the read has to fail before it has any effect.
TEST_F(RebarAndSystemReaders, RebarShapeRecordAppInfoFillsItsTargetAndRefusesAnother) {
    {
        Env env;
        ShapeRecordPtr target = QvBmRebarShapeRecordAppInfo::createObject();
        QvMemoryStreamBuf s(shapeRecordAppInfo());
        ShapeRecordPtr got = readWith<3357, ShapeRecordPtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
        EXPECT_EQ(got.get(), target.get());
        EXPECT_EQ(s.tell(), s.length());
        // The two "created" events of the previous test are absent here, because the object
        // already existed when the reader got it.
        EXPECT_EQ(events(), (Strings{"static Database 5"}));
    }
    {
        Env env;
        QvSmartPtr<QvBmObject> other(QvBmRectOpeningData::createObject());
        QvMemoryStreamBuf s(shapeRecordAppInfo());
        try {
            readWith<3357, ShapeRecordPtr>(env.withTarget(other), s);
            ADD_FAILURE() << "a target of another class was taken";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eNotThatKindOfClass);
        }
        // The class check comes before the first byte is read: the position is still zero, and no
        // creation or queue event was logged. A reader that checked the class later would leave
        // the stream moved on.
        EXPECT_EQ(s.tell(), 0u);
        EXPECT_TRUE(events().empty());
    }
}

// ---- RbsSwitchSystem: three levels, one notice of each kind --------------------------------------

// The element part, the RbsSystem part (two connector ids, "ConnectorMgr",
// one "RgSections" handle, the name, four integers, TypeId), then SystemType.
std::vector<uint8_t> switchSystem() {
    StreamBuilder s;
    // After the element part, offsets run as follows: connector count and two ids 0 to 12, one
    // handle to 14, count to 18, "RgSections" handle to 20, name length to 24, three two-byte
    // units to 30. The truncation table uses these numbers, so a longer name or a further
    // connector shifts them.
    elementPart(s).i32(2).i32(501).i32(502).handle(7).i32(1).handle(8).str(u"Sys");
    s.i32(1).i32(2).i32(3).i32(4).id(61).i32(9);
    return s.bytes();
}

using SwitchSystemPtr = QvSmartPtr<QvBmRbsSwitchSystem>;

// The object passes through three class levels, yet it is created once and its completion is
// announced once, at the very end. A base level that announced completion itself would add a
// second pair of "read" events.
TEST_F(RebarAndSystemReaders, RbsSwitchSystemReadsTheSystemPartIntoTheSameObjectAndCompletesOnce) {
    Env env;
    SwitchSystemPtr o = readWhole<3241, SwitchSystemPtr>(env, switchSystem());
    auto* impl = QvBmRbsSwitchSystemInternalImpl::getInternalImpl(o);
    ASSERT_EQ(impl->getBaseConnectorIdArray().length(), 2);
    EXPECT_EQ(impl->getBaseConnectorIdArray()[0]->numRefs(), 1);
    EXPECT_EQ(impl->getStrName(), QvString(u"Sys"));
    // The four integers in the stream are 1, 2, 3 and 4. Checking the first and the last catches a
    // reader that drops or reorders a value between them.
    EXPECT_EQ(impl->getNextFreeSectionId(), 1);
    EXPECT_EQ(impl->getSystemState(), 4);
    EXPECT_EQ(impl->getTypeId().handle().value(), 61u);
    EXPECT_EQ(impl->getSystemType(), 9);
    Strings expected{"A created QvBmRbsSwitchSystem", "B created QvBmRbsSwitchSystem"};
    for (const auto& e : elementPartEvents()) expected.push_back(e);
    EXPECT_EQ(events(), expected + (Strings{"A created QvBmConnectorId", "B created QvBmConnectorId",
                                            "elsewhere 5079 new QvBmConnectorId 501", "A created QvBmConnectorId",
                                            "B created QvBmConnectorId", "elsewhere 5079 new QvBmConnectorId 502",
                                            "handle ConnectorMgr 7", "handle RgSections 8",
                                            "A read QvBmRbsSwitchSystem", "B read QvBmRbsSwitchSystem"}));
    // Handles read by the base levels must be queued on the derived object, since that is the
    // object whose properties are filled in when the queue is resolved.
    for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, o.get());
}

// ---- RebarSystemLayer: four owned layers with no count, in two classes ---------------------------

// One layer: Spacing, BarType, HookType, four integers, two flags, one "UncutCurves" handle, one
// line transform, no "UncutRebarInstances", two included flags.
std::vector<uint8_t> layer(int k) {
    // One layer takes 190 bytes: fixed values up to 42, the handle count to 46, the handle to 48,
    // the transform count to 52, the transform to 180, an empty count to 184, the flag count to
    // 188 and two flags to 190. layerCuts repeats these offsets, so a change here must be made
    // there as well. The argument k makes spacing, ids, handle and matrix differ from layer to
    // layer.
    return joined({StreamBuilder()
                       .d(k)
                       .id(100 + k)
                       .id(200 + k)
                       .i32(1)
                       .i32(2)
                       .i32(3)
                       .i32(4)
                       .b(true)
                       .b(false)
                       .i32(1)
                       .handle(int16_t(10 + k))
                       .i32(1)
                       .bytes(),
                   trf(k), StreamBuilder().i32(0).i32(2).b(true).b(false).bytes()});
}

// "GeometryData", the four layers, the margins, SpanDir, RuleType.
std::vector<uint8_t> componentDescriptor() {
    // The vector is written by its own registered writer into a separate buffer, since it is not
    // one of the plain values the builder is used for here.
    QvMemoryStreamBuf span;
    strake::standin::write("XYZ201120231Reader", QvGeVector3d(0, 0, 1), &span);
    // The four layers follow one another with no count in front, because their number is fixed by
    // the class. The first starts at byte 2, right after the handle, and that is the offset the
    // truncation test passes to layerCuts.
    return joined({StreamBuilder().handle(9).bytes(), layer(1), layer(2), layer(3), layer(4),
                   StreamBuilder().d(0.1).d(0.2).bytes(), span.bytes(), StreamBuilder().i32(3).bytes()});
}

using DescriptorPtr = QvSmartPtr<QvBmAreaReinforcementAssemblyComponentDescriptor>;

// Expected events of layer(1) to layer(4), in stream order. Layer 1 gives two creation events and
// "handle UncutCurves 11", layer 4 ends with handle 14. There is no "read" event in the list, as
// the layers get no completion notice.
Strings layerEvents() {
    Strings out;
    for (int k = 1; k <= 4; ++k)
        for (std::string e : Strings{"A created QvBmRebarSystemLayer", "B created QvBmRebarSystemLayer",
                                     "handle UncutCurves " + std::to_string(10 + k)})
            out.push_back(e);
    return out;
}

// Shared by the descriptor and the rebar system, whose streams hold the same four layers. An
// ASSERT that fails here leaves only this function, so the calling test goes on with its remaining
// checks.
void expectLayers(const std::array<QvSmartPtr<QvBmRebarSystemLayer>, 4>& layers, const LoggingQueue& queue) {
    for (int k = 1; k <= 4; ++k) {
        const auto& l = layers[size_t(k - 1)];
        ASSERT_TRUE(l);
        // A count above one would mean that the reader kept a reference of its own, and the layer
        // would then outlive the object that owns it.
        EXPECT_EQ(l->numRefs(), 1) << "the array holds the only reference";
        auto* impl = QvBmRebarSystemLayerInternalImpl::getInternalImpl(l);
        EXPECT_EQ(impl->getSpacing(), double(k));
        EXPECT_EQ(impl->getHookType().handle().value(), uint64_t(200 + k));
        EXPECT_EQ(impl->getNumberOfLines(), 4);
        EXPECT_FALSE(impl->getUseFloorParameters());
        ASSERT_EQ(impl->getIndividualLineTrf().length(), 1);
        // The last entry of trf(k) is k + 15, so for layer 3 it is 18. Reaching it with the right
        // value shows that the whole matrix was read for this layer.
        EXPECT_EQ(impl->getIndividualLineTrf()[0].entry[3][3], k + 15.0);
        EXPECT_EQ(impl->getIncludedUncutBars().length(), 2);
    }
    // Each layer's handle is queued on that layer.
    std::vector<const QvBmObject*> owners;
    // The queue also holds handles of the owning object, such as "GeometryData" or "Tally", so
    // entries are picked by property name. The property pointer is tested first, before its name
    // is read.
    for (const auto& entry : queue.entries())
        if (entry.disposition.property && entry.disposition.property->name() == QvString(u"UncutCurves"))
            owners.push_back(entry.disposition.object);
    // Pointers are compared in order, which catches handles queued on the owning object as well as
    // handles queued on the wrong layer.
    EXPECT_EQ(owners,
              (std::vector<const QvBmObject*>{layers[0].get(), layers[1].get(), layers[2].get(), layers[3].get()}));
}

// The layers are objects of their own inside the descriptor: they are created after its first
// handle is queued, and before the margins are read.
TEST_F(RebarAndSystemReaders, ComponentDescriptorReadsFourRealLayersInStreamOrder) {
    Env env;
    DescriptorPtr o = readWhole<390, DescriptorPtr>(env, componentDescriptor());
    auto* impl = QvBmAreaReinforcementAssemblyComponentDescriptorInternalImpl::getInternalImpl(o);
    expectLayers(impl->getLayers(), env.queue);
    // The stream holds 0.1 and then 0.2, and the top margin is the second of them.
    EXPECT_EQ(impl->getMarginTop(), 0.2);
    EXPECT_EQ(impl->getSpanDir().z, 1.0);
    EXPECT_EQ(impl->getRuleType(), 3);
    Strings expected{"A created QvBmAreaReinforcementAssemblyComponentDescriptor",
                     "B created QvBmAreaReinforcementAssemblyComponentDescriptor", "handle GeometryData 9"};
    for (const std::string& e : layerEvents()) expected.push_back(e);
    EXPECT_EQ(events(), expected) << "no completion notice: neither class is composed";
}

// The RebarSystemBase part ("Tally", the numbering cell, eight values, three flags), the four
// layers, then the system's own five values.
std::vector<uint8_t> rebarSystem() {
    StreamBuilder head;
    // The part between the element part and the first layer is 49 bytes long: handle 2, nested
    // cell 4, double 8, integer 4, id 8, integer 4, two ids 16 and three flags 3. The truncation
    // test adds 49 to kElementPartBytes to find the first layer, so a value added here moves that
    // offset.
    return joined({elementPart(head)
                       .handle(6)
                       .i32(5893)
                       .d(2.5)
                       .i32(3)
                       .id(11)
                       .i32(0)
                       .id(12)
                       .id(13)
                       .b(true)
                       .b(false)
                       .b(false)
                       .bytes(),
                   layer(1), layer(2), layer(3), layer(4),
                   StreamBuilder().d(0.5).d(0.75).i32(2).i32(7).b(true).bytes()});
}

using RebarSystemPtr = QvSmartPtr<QvBmRebarSystem>;

// The same four layers are read here behind two base parts. The checks on TotalVolume and SymbolId
// cover the middle class, those on the offset, version and flag cover the values behind the
// layers, which come out right only if the layers consumed exactly their own bytes.
TEST_F(RebarAndSystemReaders, RebarSystemReadsItsLayersAfterTheBasePart) {
    Env env;
    RebarSystemPtr o = readWhole<3366, RebarSystemPtr>(env, rebarSystem());
    auto* impl = QvBmRebarSystemInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getTotalVolume(), 2.5);
    EXPECT_EQ(impl->getSymbolId().handle().value(), 13u);
    expectLayers(impl->getLayers(), env.queue);
    EXPECT_EQ(impl->getAdditionalTopCoverOffset(), 0.75);
    EXPECT_EQ(impl->getVersion(), 7);
    EXPECT_TRUE(impl->getHostStructuralRebar());
    Strings expected{"A created QvBmRebarSystem", "B created QvBmRebarSystem"};
    for (const auto& e : elementPartEvents()) expected.push_back(e);
    // The nested numbering cell is created while the base part is being read, so its events stand
    // between the "Tally" handle and the first layer. The trailing 5893 is the integer from the
    // stream, which happens to equal the reader's index.
    expected = expected + Strings{"handle Tally 6", "A created QvBmNumberingPartitionDataCell",
                                  "B created QvBmNumberingPartitionDataCell",
                                  "elsewhere 5893 new QvBmNumberingPartitionDataCell 5893"};
    for (const std::string& e : layerEvents()) expected.push_back(e);
    // One completion notice, from the derived class: the base part was given the object.
    expected.push_back("A read QvBmRebarSystem");
    expected.push_back("B read QvBmRebarSystem");
    EXPECT_EQ(events(), expected);
}

TEST_F(RebarAndSystemReaders, ALayerThatFailsReleasesTheLayersReadBefore) {
    // The third layer stops inside its line transform.
    std::vector<uint8_t> bytes = componentDescriptor();
    // The third layer starts at 2 + 2 * 190 = 382, and 70 more bytes end 18 bytes into its matrix,
    // which starts at offset 52 of the layer. By then two layers are complete and the third exists
    // in part, so the error has several objects to release.
    size_t cut = 2 + 2 * layer(1).size() + 70;
    Env env;
    QvMemoryStreamBuf s(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. The result is discarded, so no reference is held by the test itself.
    EXPECT_THROW((readWith<390, DescriptorPtr>(env.ctx, s)), QvError);
    // TearDown checks that the descriptor and the layers are gone.
}

// ---- RebarVisibilityCell: an id array kept as a type-269 variant ---------------------------------

QvLmVariant storedViewIds(const Env& env, const QvBmObject* owner) {
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(VisibilityCellStorage::desc(), owner);
    QvLmVariant v;
    // The ids are looked up in the storage object that belongs to this owner, not on the cell.
    // Without a storage object the variant stays default-constructed, and the type check in the
    // test is what reports it.
    if (storage) storage->getProperty(VisibilityCellStorage::desc()->findProperty(u"m_showSolidViewIds"), v);
    return v;
}

std::vector<uint8_t> visibilityCell(std::vector<uint64_t> ids) {
    StreamBuilder s;
    // One detail view id with its count comes first and takes 12 bytes, then the count of the
    // solid view ids at 12 and the ids from 16. With two ids the stream ends at 32.
    s.i32(1).id(5).i32(int32_t(ids.size()));
    for (uint64_t id : ids) s.id(id);
    return s.bytes();
}

// The two arrays of the cell take different ways: the detail view ids go to a setter, the solid
// view ids go to the storage object. Neither is queued, so the log holds nothing beyond the two
// creation events.
TEST_F(RebarAndSystemReaders, RebarVisibilityCellKeepsItsSolidViewIdsAsAnIdArrayVariant) {
    struct Case {
        std::vector<uint64_t> ids;
        // An empty array must still be stored, as a variant of the array type with no elements.
        // That differs from storing nothing, which would leave the variant without that type.
        std::string stored;
    } cases[] = {{{6, 7}, "type269[id:6,id:7]"}, {{}, "type269[]"}};
    for (const Case& c : cases) {
        Env env;
        auto o = readWhole<3382, QvSmartPtr<QvBmRebarVisibilityCell>>(env, visibilityCell(c.ids));
        auto* impl = QvBmRebarVisibilityCellInternalImpl::getInternalImpl(o);
        ASSERT_EQ(impl->getDetailViewIds().length(), 1);
        EXPECT_EQ(impl->getDetailViewIds()[0].handle().value(), 5u);
        QvLmVariant stored = storedViewIds(env, o.get());
        EXPECT_EQ(stored.type(), QvVariant::kObjectIdArray);
        EXPECT_EQ(LoggingQueue::describe(stored), c.stored);
        EXPECT_EQ(events(), (Strings{"A created QvBmRebarVisibilityCell", "B created QvBmRebarVisibilityCell"}));
    }
}

// ---- RetouchTable: a map whose entries go to the queue, resolved at once -------------------------

// "LineworkMap4" with `entries` entries (each a key: a pick with no element picks and its view id,
// and Part; a record: GStyleId and an empty table), InvisibleGStyleId, NotSilhouetteGStyleId, FaceRecsUpgraded.
std::vector<uint8_t> retouchTable(int32_t entries) {
    StreamBuilder s;
    s.i32(entries);
    // An entry takes 28 bytes: the empty pick count 4, the view id 8, the part 4, the style id 8
    // and the empty table's count 4. The part is 5 + i, so the keys of two entries differ although
    // their view id is the same.
    for (int32_t i = 0; i < entries; ++i) s.i32(0).id(90).i32(5 + i).id(70 + uint64_t(i)).i32(0);
    s.id(71).id(72).b(true);
    return s.bytes();
}

using RetouchTablePtr = QvSmartPtr<QvBmRetouchTable>;

// Keys and records are objects that go to the queue as data items instead of straight into the
// map. For every entry the key is queued as item0 before its record is created and queued as
// item1, and the pick is created inside the key.
TEST_F(RebarAndSystemReaders, RetouchTableQueuesEachEntryAndResolvesTheMapAtOnce) {
    for (int32_t entries : {0, 2}) {
        Env env;
        QvMemoryStreamBuf s(retouchTable(entries));
        RetouchTablePtr o = readWith<3435, RetouchTablePtr>(env.ctx, s);
        EXPECT_EQ(s.tell(), s.length()) << entries;
        auto* impl = QvBmRetouchTableInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getInvisibleGStyleId().handle().value(), 71u);
        EXPECT_EQ(impl->getNotSilhouetteGStyleId().handle().value(), 72u);
        EXPECT_TRUE(impl->getFaceRecsUpgraded());
        Strings expected{"A created QvBmRetouchTable", "B created QvBmRetouchTable"};
        for (int32_t i = 0; i < entries; ++i)
            for (const char* e :
                 {"A created QvBmRetouchTableKey", "B created QvBmRetouchTableKey", "A created QvBmPick",
                  "B created QvBmPick", "data - item0 kind-1 obj:QvBmRetouchTableKey", "A created QvBmRetouchTableRec",
                  "B created QvBmRetouchTableRec", "data - item1 kind-1 obj:QvBmRetouchTableRec"})
                expected.push_back(e);
        // The map is resolved once, after the last entry, and also when there are no entries. With
        // two entries the list is 2 creations, 16 entry events and this one.
        expected.push_back("resolve LineworkMap4");
        EXPECT_EQ(events(), expected) << entries << " entries";
    }
}

// ---- RectOpeningData: a fixed array of fixed arrays ---------------------------------------------

std::vector<uint8_t> rectOpening() {
    QvMemoryStreamBuf s;
    // The six doubles fill the two rows in order: 1, 2, 3 go to the first and 4, 5, 6 to the
    // second. No count is written for the rows or for the values within them.
    for (int k = 1; k <= 6; ++k) doubleWriter().write(k, &s);
    QvGePoint2dWriter<double>().write(QvGePoint2d(0, 0), &s);
    QvGePoint2dWriter<double>().write(QvGePoint2d(2, 3), &s);
    QvInt32Writer().write(4, &s);
    return s.bytes();
}

TEST_F(RebarAndSystemReaders, RectOpeningDataReadsTwoRowsOfThreeWithoutCounts) {
    Env env;
    QvMemoryStreamBuf s(rectOpening());
    auto o = readWith<3391, QvSmartPtr<QvBmRectOpeningData>>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    // The length is 48 + 32 + 4 = 84 bytes. A count in front of the outer or the inner array would
    // make it longer, so this pins the layout of the test stream itself.
    EXPECT_EQ(s.length(), 6 * 8 + 2 * 16 + 4u);
    auto* impl = QvBmRectOpeningDataInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getAPoint(), (std::array<std::array<double, 3>, 2>{{{1, 2, 3}, {4, 5, 6}}}));
    EXPECT_EQ(impl->getUpperRightCorner().y, 3.0);
    EXPECT_EQ(impl->getNUvFaceId(), 4);
}

// ---- RebarGStep: storage members queued and resolved one by one ----------------------------------

// The geometry step part (a stand-in marker), the curve handles with their count, two handles.
std::vector<uint8_t> rebarGStep(std::vector<int16_t> curves) {
    StreamBuilder s;
    // The marker 601 is consumed by the reader of the base part and appears in its event. The
    // curve count sits at byte 4, and with two curves their handles take bytes 8 to 12, two bytes
    // each.
    s.i32(601).i32(int32_t(curves.size()));
    for (int16_t h : curves) s.handle(h);
    s.handle(13).handle(14);
    return s.bytes();
}

using RebarGStepPtr = QvSmartPtr<QvBmRebarGStep>;

// Queueing and resolving alternate: a member's handles are queued and the member is resolved
// before the next one is read. Gathering the handles first and resolving them at the end would
// give the same entries in the wrong order.
TEST_F(RebarAndSystemReaders, RebarGStepResolvesEachStorageMemberBeforeTheNext) {
    for (auto curves : {std::vector<int16_t>{11, 12}, std::vector<int16_t>{}}) {
        Env env;
        RebarGStepPtr o = readWhole<3300, RebarGStepPtr>(env, rebarGStep(curves));
        Strings expected{"A created QvBmRebarGStep", "B created QvBmRebarGStep",
                         "elsewhere 6757 into QvBmRebarGStep 601"};
        // An empty curve list adds nothing here, but "resolve m_rebarCurves" is still expected
        // after it.
        for (int16_t h : curves) expected.push_back("handle m_rebarCurves " + std::to_string(h));
        for (const char* e : {"resolve m_rebarCurves", "handle m_refPoint 13", "resolve m_refPoint",
                              "handle m_oGeometry 14", "resolve m_oGeometry"})
            expected.push_back(e);
        EXPECT_EQ(events(), expected) << curves.size() << " curves";
        // Every handle is queued on the storage object, with the storage class's property.
        QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(GStepStorage::desc(), o.get());
        ASSERT_TRUE(storage);
        // The storage object must be the target, since the storage class owns the properties being
        // filled. Queueing on the geometry step would pair its object with a property of another
        // class.
        for (const auto& entry : env.queue.entries()) {
            EXPECT_EQ(entry.disposition.object, storage.get());
            EXPECT_EQ(entry.disposition.property->owner(), GStepStorage::desc());
        }
    }
}

// ---- RebarSketchCell: nine storage members, the matrix as a blob ---------------------------------

std::vector<uint8_t> sketchCell() {
    // Stored members are mixed with the cell's own values in the stream. The first double is the
    // stored column height, followed by the end angle and then the start angle. The matrix starts
    // at byte 36 and ends at 164, and the two hook orientations take the bytes up to 172. Of the
    // four closing flags the second is false, and that is m_legacy.
    return joined({StreamBuilder().handle(1).handle(2).i32(2).handle(3).handle(4).d(1.25).d(0.5).d(0.75).bytes(),
                   trf(1),
                   StreamBuilder()
                       .i32(7)
                       .i32(8)
                       .i32(9)
                       .i32(10)
                       .i32(21)
                       .i32(22)
                       .id(31)
                       .i32(23)
                       .id(32)
                       .i32(11)
                       .i32(24)
                       .b(true)
                       .b(false)
                       .b(true)
                       .b(true)
                       .bytes()});
}

using SketchCellPtr = QvSmartPtr<QvBmRebarSketchCell>;

// Reads one member back from the storage object of the given owner. A missing storage object is
// not reported here; the variant then comes back default-constructed and the caller's comparison
// has to catch it.
QvLmVariant storedIn(const Env& env, QvLmClass* cls, const QvBmObject* owner, const char16_t* member) {
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(cls, owner);
    QvLmVariant v;
    if (storage) {
        // EXPECT is used because a fatal ASSERT cannot return from a function that has a return
        // value. The member name is added to the message, as one test calls this for nine members.
        EXPECT_EQ(storage->getProperty(cls->findProperty(member), v), eOk) << QvString(member).toUtf8();
    }
    return v;
}

TEST_F(RebarAndSystemReaders, RebarSketchCellKeepsItsHostTransformAsABlobOfTheMatrix) {
    Env env;
    SketchCellPtr o = readWhole<3360, SketchCellPtr>(env, sketchCell());
    auto* impl = QvBmRebarSketchCellInternalImpl::getInternalImpl(o);
    // The angle at the end is stored before the angle at the start, so 0.5 belongs to the end.
    // Different values make a swap visible.
    EXPECT_EQ(impl->getOrientationAngleAtEnd(), 0.5);
    EXPECT_EQ(impl->getOrientationAngleAtStart(), 0.75);
    EXPECT_EQ(impl->getHookOri(), (std::array<int32_t, 2>{7, 8}));
    EXPECT_EQ(impl->getHooksPlacement(), 9);
    EXPECT_EQ(impl->getStirrupTieAttachmentType(), 10);
    EXPECT_EQ(impl->getShapeIdBeforeEditSketch().handle().value(), 31u);
    EXPECT_EQ(impl->getSketchId().handle().value(), 32u);
    EXPECT_EQ(impl->getStyle(), 11);
    EXPECT_TRUE(impl->getSwapped());

    QvLmClass* cls = SketchCellStorage::desc();
    // The integers 21 to 24 are not adjacent in the stream: id 31 stands before 23, and id 32 and
    // the style stand before 24. Distinct values show that every tag went to its own member.
    EXPECT_EQ(storedIn(env, cls, o.get(), u"m_colHeight").getDouble(), 1.25);
    EXPECT_EQ(storedIn(env, cls, o.get(), u"m_orientTag0").getInt32(), 21);
    EXPECT_EQ(storedIn(env, cls, o.get(), u"m_orientTag1").getInt32(), 22);
    EXPECT_EQ(storedIn(env, cls, o.get(), u"m_shiftTag").getInt32(), 23);
    EXPECT_EQ(storedIn(env, cls, o.get(), u"m_swapTag").getInt32(), 24);
    EXPECT_TRUE(storedIn(env, cls, o.get(), u"m_isInMirror").getBool());
    EXPECT_FALSE(storedIn(env, cls, o.get(), u"m_legacy").getBool());
    EXPECT_TRUE(storedIn(env, cls, o.get(), u"m_oldLinearBarTagging").getBool());

    // The matrix has to be wrapped before a variant can hold it. The checks follow the wrapping
    // inwards: the variant's type, the object's class, the class the blob names for its content,
    // and finally the bytes.
    QvLmVariant trfVariant = storedIn(env, cls, o.get(), u"m_storedHostTrf");
    ASSERT_EQ(trfVariant.type(), QvVariant::kRxObject);
    QvRxObjectPtr object = trfVariant.getRxObjectPtr();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->isA(), QvBmBlobObject::desc());
    auto* blob = static_cast<QvBmBlobObject*>(object.get())->blobImpl();
    EXPECT_EQ(blob->isA(), QvBmClassForBlob<QvGeMatrix3d>::value());
    // The size check is fatal because the copy below reads that many bytes from the blob. Sixteen
    // doubles of eight bytes give 128.
    ASSERT_EQ(blob->size(), 128u);
    QvGeMatrix3d m;
    std::memcpy(&m, blob->data(), sizeof m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.entry[i / 4][i % 4], 1.0 + i) << i;

    // Four handles are queued, the last two for one array property. None of the stored members
    // appears, since they are complete values and need no later resolving.
    EXPECT_EQ(events(), (Strings{"A created QvBmRebarSketchCell", "B created QvBmRebarSketchCell",
                                 "handle MultiplanarDefinition 1", "handle BendingPlaneNormalBeforeSketch 2",
                                 "handle OldDrivingCurvesBeforeSketch 3", "handle OldDrivingCurvesBeforeSketch 4"}));
}

// ---- RebarSystemGStep: held instances read by the loader's map reader ----------------------------

// The geometry step part (a stand-in marker), the queued arrays and boundaries, two held instances
// (the second key's instance absent), then the step's own values.
std::vector<uint8_t> rebarSystemGStep() {
    StreamBuilder s;
    // After the marker come one "Bars" handle at byte 8, an empty count, the first boundary as the
    // integer 4872, and another empty count. The two integers -1 and -2 take bytes 26 to 34, and a
    // second boundary follows between empty counts.
    s.i32(6757).i32(1).handle(1).i32(0).i32(4872).i32(0).i32(2).i32(-1).i32(-2).i32(0).i32(4872).i32(0);
    // An entry is two key integers and a presence byte, 9 bytes in total. Two entries therefore
    // take bytes 50 to 68. Key (3, 4) has an instance, key (1, 2) does not.
    s.i32(2).i32(3).i32(4).u8(1).i32(1).i32(2).u8(0);  // held instances: key bytes, then presence
    s.i32(0).i32(0);
    QvMemoryStreamBuf points;
    strake::standin::write("XYZ201120230Reader", QvGePoint3d(1, 0, 0), &points);
    std::vector<uint8_t> point = points.bytes();
    // The matrix runs from 76 to 204 and the first point to 228. Two doubles lead up to 244, where
    // the two values of SketchWidth begin; they end at 260. The same point is then written again,
    // followed by two integers.
    return joined({s.bytes(), trf(1), point, StreamBuilder().d(0.25).d(0.5).d(1).d(2).bytes(), point,
                   StreamBuilder().i32(3).i32(1).bytes()});
}

using SystemGStepPtr = QvSmartPtr<QvBmRebarSystemGStep>;

// Covers a map whose values may be absent. An absent instance still leaves its key in the map, so
// two entries are expected while a single QvBmHeldRebarInstance is created.
TEST_F(RebarAndSystemReaders, RebarSystemGStepReadsItsHeldInstancesWithTheLoadersMapReader) {
    Env env;
    SystemGStepPtr o = readWhole<3369, SystemGStepPtr>(env, rebarSystemGStep());
    auto* impl = QvBmRebarSystemGStepInternalImpl::getInternalImpl(o);
    const auto& held = impl->getHeldInstances();
    ASSERT_EQ(held.size(), 2u);
    // The two checks together require exactly one non-null instance without saying which entry
    // comes first, so the test does not depend on the order in which the map keeps its keys.
    EXPECT_TRUE(held.begin()->second || std::next(held.begin())->second);
    EXPECT_FALSE(held.begin()->second && std::next(held.begin())->second);
    EXPECT_EQ(impl->getCurvesNotOffset().length(), 2);
    EXPECT_EQ(impl->getSketchWidth(), (std::array<double, 2>{1, 2}));
    EXPECT_EQ(impl->getHostFaceIsBounded(), 1);
    EXPECT_EQ(events(), (Strings{"A created QvBmRebarSystemGStep", "B created QvBmRebarSystemGStep",
                                 "elsewhere 6757 into QvBmRebarSystemGStep 6757", "handle Bars 1",
                                 "A created QvBmRebarSystemDoubleBoundary", "B created QvBmRebarSystemDoubleBoundary",
                                 "elsewhere 4872 new QvBmRebarSystemDoubleBoundary 4872",
                                 "A created QvBmRebarSystemDoubleBoundary", "B created QvBmRebarSystemDoubleBoundary",
                                 "elsewhere 4872 new QvBmRebarSystemDoubleBoundary 4872",
                                 "A created QvBmHeldRebarInstance", "B created QvBmHeldRebarInstance"}));
}

// ---- Every class above, cut short ----------------------------------------------------------------

// Where the four layers that start at `at` are cut so that a count no longer fits: the four layers
// by their fewest bytes (58 each), then in every layer after the first its "UncutCurves" handle,
// its line transform and its two included flags.
std::vector<std::pair<size_t, size_t>> layerCuts(size_t at);
// The cuts of a class's own values after the element part's.
std::vector<std::pair<size_t, size_t>> withElementPart(std::vector<std::pair<size_t, size_t>> cuts) {
    // The element part's own range is put in front, since that part leads the stream. The given
    // ranges must already be counted from the start of the whole stream, as nothing is shifted
    // here.
    cuts.insert(cuts.begin(), elementPartChecked());
    return cuts;
}
std::vector<std::pair<size_t, size_t>> layerCuts(size_t at) {
    const size_t size = layer(1).size();
    // The fewest bytes of a layer are its 42 fixed bytes plus four empty counts, 58 in total, so
    // the four need 232. With at = 2 the first range is 2 to 234.
    std::vector<std::pair<size_t, size_t>> cuts{{at, at + 4 * 58}};
    // The first layer is left out because its 190 bytes lie wholly inside the 232 bytes of the
    // range above. The handle of the second one starts at 190 + 46 = 236 and so lies beyond it.
    for (size_t k = 1; k < 4; ++k) {
        size_t start = at + k * size;
        // A cut inside one of these ranges leaves the count readable but not the elements it
        // announces. For the second layer of the descriptor, which starts at 192, the ranges are
        // 238 to 240, 244 to 372 and 380 to 382.
        cuts.push_back({start + 46, start + 48});
        cuts.push_back({start + 52, start + 180});
        cuts.push_back({start + 188, start + 190});
    }
    return cuts;
}

// Runs every reader of these tests over its stream, whole and cut short. A case gives a name, the
// complete bytes, the call that reads them, and the byte ranges in which a cut leaves a count
// without room for its elements.
TEST_F(RebarAndSystemReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    // The ranges are absolute offsets into the streams built above, so a value added to one of
    // those builders moves them. For the retouch table, two entries of 28 bytes after the
    // four-byte count give 4 to 60.
    readExactlyAndTruncated({
        {"RebarShapeRecordAppInfo",
         shapeRecordAppInfo(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3357, ShapeRecordPtr>(env.ctx, s); },
         {{17, 33}}},  // the two ids of ArrLastUsed
        {"RbsSwitchSystem",
         switchSystem(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3241, SwitchSystemPtr>(env.ctx, s); },
         {elementPartChecked(),
          {kElementPartBytes + 18, kElementPartBytes + 20},
          {kElementPartBytes + 24, kElementPartBytes + 30}}},  // the "RgSections" handle, the name's units
        {"AreaReinforcementAssemblyComponentDescriptor", componentDescriptor(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<390, DescriptorPtr>(env.ctx, s); }, layerCuts(2)},
        {"RebarSystem", rebarSystem(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3366, RebarSystemPtr>(env.ctx, s); },
         withElementPart(layerCuts(kElementPartBytes + 49))},
        {"RebarVisibilityCell",
         visibilityCell({6, 7}),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3382, QvSmartPtr<QvBmRebarVisibilityCell>>(env.ctx, s); },
         {{4, 12}, {16, 32}}},  // the ids of each array
        {"RetouchTable",
         retouchTable(2),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3435, RetouchTablePtr>(env.ctx, s); },
         {{4, 60}}},  // two entries by their fewest bytes
        {"RebarGStep",
         rebarGStep({11, 12}),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3300, RebarGStepPtr>(env.ctx, s); },
         {{8, 12}}},  // the curve handles
        {"RebarSketchCell",
         sketchCell(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3360, SketchCellPtr>(env.ctx, s); },
         {{8, 12}, {164, 172}}},  // the driving-curve handles, the two hook orientations
        {"RebarSystemGStep",
         rebarSystemGStep(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3369, SystemGStepPtr>(env.ctx, s); },
         {{8, 10}, {26, 34}, {50, 68}, {244, 260}}},  // a handle, two integers, two held instances, SketchWidth
        {"RectOpeningData",
         rectOpening(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3391, QvSmartPtr<QvBmRectOpeningData>>(env.ctx, s); },
         {{0, 48}}},  // the six doubles of the fixed rows
    });
}

}  // namespace
