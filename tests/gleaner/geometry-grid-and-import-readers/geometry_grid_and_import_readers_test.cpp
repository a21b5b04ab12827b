// Class readers of the import settings, geometry node, tag, geometry reference and grid bank
// classes read from hand-written streams: a colour code read as a signed integer, unused-storage
// members after and between the class's own values, geometry references read by their own reader
// inside a fixed array of an earlier chunk's base part, and four composed levels that complete
// once. Each test checks what is consumed, what the setters got, what reached the queue and the
// listeners in which order, and that every shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/526.h>
#include <read2022/527.h>
#include <read2022/2038.h>
#include <read2022/2082.h>
#include <read2022/2113.h>
#include <read2022/2255.h>

#include <strake/qvbm/QvBmBank.h>
#include <strake/qvbm/QvBmBaseRefCurveData.h>
#include <strake/qvbm/QvBmBeamSystemTag.h>
#include <strake/qvbm/QvBmForeignElemRef.h>
#include <strake/qvbm/QvBmGNode.h>
#include <strake/qvbm/QvBmGPolyMesh.h>
#include <strake/qvbm/QvBmGeomRef.h>
#include <strake/qvbm/QvBmGeomRefCurveData.h>
#include <strake/qvbm/QvBmGridBank.h>
#include <strake/qvbm/QvBmGridConduitBank.h>
#include <strake/qvbm/QvBmIndependentTag.h>
#include <strake/qvbm/QvBmItfImportSettings.h>
#include <strake/qvbm/QvBmMultiplePoints.h>
#include <strake/qvbm/QvBmTaggedEntitiesCell.h>
#include <strake/qvbm/QvBmUserElemCurveData.h>
#include <testkit/recording_stream.h>

#include <set>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(h); }

// Stand-in of the common reader of a foreign element reference: one int32, dropped.
QvBmForeignElemRef foreignRef(const Ctx&, QvStreamBuf* s) {
    QvInt32Reader().read(s);
    return QvBmForeignElemRef{};
}

// The unused-storage classes of keys 2026 and 515 with the one member each class keeps there.
struct MeshStorageLayout {
    static constexpr const char16_t* kName = u"TestPolyMeshStorage";
    static constexpr StorageMember kMembers[] = {{u"m_allowSolidFillPatternOverride", QvVariant::kBool}};
};
using MeshStorage = TestStorage<MeshStorageLayout>;
struct TagStorageLayout {
    static constexpr const char16_t* kName = u"TestIndependentTagStorage";
    static constexpr StorageMember kMembers[] = {{u"m_leader", QvVariant::kBool}};
};
using TagStorage = TestStorage<TagStorageLayout>;

bool storedBool(const Env& env, QvLmClass* cls, const QvBmObject* o, const char16_t* member) {
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(cls, o);
    EXPECT_TRUE(storage);
    QvLmVariant v;
    if (!storage) return false;
    EXPECT_EQ(storage->getProperty(cls->findProperty(member), v), eOk);
    EXPECT_EQ(v.type(), QvVariant::kBool);
    return v.getBool();
}

class GeometryGridAndImportReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmGNode>>(IndexKind::kCommon, 5890, &elsewhereObject<QvBmGNode, 5890>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmUserElemCurveData>>(IndexKind::kCommon, 5331,
                                                                       &elsewhereObject<QvBmUserElemCurveData, 5331>);
        gleaner::setElsewhereReader<QvBmForeignElemRef>(IndexKind::kCommon, 6887, &foreignRef);
        qvbmAddUnusedStorage(2026, MeshStorage::desc());
        qvbmAddUnusedStorage(515, TagStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        for (int index : {5890, 5331, 6887})
            gleaner::setElsewhereReaderFunction(gleaner::IndexKind::kCommon, index, nullptr);
    }
};

// ---- ItfImportSettings: the layer colour is a signed int32 code ----------------------------------

std::vector<uint8_t> importSettings(int32_t colour) {
    StreamBuilder s;
    s.d(2.5).i32(colour).i32(3).i32(4);
    return s.b(true).b(false).b(true).b(false).b(true).bytes();
}

using ImportPtr = QvSmartPtr<QvBmItfImportSettings>;

TEST_F(GeometryGridAndImportReaders, ImportSettingsDecodesItsColourFromASignedCode) {
    // Bit 24 set: colour method 200 whatever the other bits hold; clear: red and blue swapped, the
    // top bits going to the swap too.
    for (auto [code, expected] : {std::pair{int32_t(0xFE123456u), QvBmCmColor(0, 0x56, 0x34, 0x12)},
                                  {int32_t(0x01000005u), QvBmCmColor(200, 0, 0, 0)},
                                  {int32_t(0xFF000000u), QvBmCmColor(200, 0, 0, 0)},
                                  {int32_t(0x00123456u), QvBmCmColor(0, 0x56, 0x34, 0x12)}}) {
        SCOPED_TRACE(code);
        Env env;
        testkit::RecordingStream s(importSettings(code));
        ImportPtr o = readWith<2255, ImportPtr>(env.ctx, s);
        EXPECT_EQ(s.tell(), s.length());
        auto* impl = QvBmItfImportSettingsInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getImportLayerColor(), expected);
        EXPECT_EQ(impl->getViewScale(), 2.5);
        EXPECT_EQ(impl->getPlacementModeAuto(), 3) << "the value after the colour";
        EXPECT_FALSE(impl->getIsAutomaticPlacement());
        EXPECT_TRUE(impl->getIsFixLines());
        ASSERT_GE(s.readTokens().size(), 2u);
        EXPECT_EQ(s.readTokens()[1], "int32 " + std::to_string(code)) << "read by the signed reader";
        EXPECT_EQ(events(), (Strings{"A created QvBmItfImportSettings", "B created QvBmItfImportSettings"}));
    }
}

// ---- GPolyMesh: the geometry node part from the common readers, a storage member last -------------

std::vector<uint8_t> polyMesh() { return StreamBuilder().i32(5890).handle(5).i32(9).id(11).id(12).b(true).bytes(); }

using MeshPtr = QvSmartPtr<QvBmGPolyMesh>;

TEST_F(GeometryGridAndImportReaders, PolyMeshKeepsItsLastValueInTheUnusedStorage) {
    Env env;
    MeshPtr o = readWhole<2038, MeshPtr>(env, polyMesh());
    auto* impl = QvBmGPolyMeshInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getPolyMeshFlags(), 9);
    EXPECT_EQ(impl->getInteriorGStyleID(), id(11));
    EXPECT_EQ(impl->getMaterialID(), id(12));
    EXPECT_TRUE(storedBool(env, MeshStorage::desc(), o.get(), u"m_allowSolidFillPatternOverride"));
    EXPECT_EQ(events(), (Strings{"A created QvBmGPolyMesh", "B created QvBmGPolyMesh",
                                 "elsewhere 5890 into QvBmGPolyMesh 5890", "handle FacetedTopology 5"}));
    for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, o.get());
}

// ---- IndependentTag: a storage member between its values; read alone and as a base part ----------

// The element part, the tagged entities cell (one handle), the tag's values with "m_leader" false
// between IsRelPosValid and HideTagIn3DView, "TagOrientationCell"; then `tail`.
std::vector<uint8_t> independentTag(const std::vector<uint8_t>& tail = {}) {
    StreamBuilder s;
    elementPart(s).i32(1).handle(30).id(21).id(22).i32(1).i32(2).b(true).b(false).b(true).handle(7);
    return joined({s.bytes(), tail});
}
const Strings kTagEvents = concat({elementPartEvents(),
                                   {"A created QvBmTaggedEntitiesCell", "B created QvBmTaggedEntitiesCell",
                                    "handle TaggedEntities 30", "handle TagOrientationCell 7"}});

using TagPtr = QvSmartPtr<QvBmIndependentTag>;

TEST_F(GeometryGridAndImportReaders, IndependentTagKeepsItsLeaderFlagInTheStorageBetweenItsValues) {
    Env env;
    TagPtr o = readWhole<527, TagPtr>(env, independentTag());
    auto* impl = QvBmIndependentTagInternalImpl::getInternalImpl(o);
    ASSERT_TRUE(impl->getTaggedEntitiesCell());
    EXPECT_EQ(impl->getTaggedEntitiesCell()->numRefs(), 1);
    EXPECT_EQ(impl->getSymbolId(), id(21));
    EXPECT_EQ(impl->getMultiReferenceAnnotationId(), id(22));
    EXPECT_EQ(impl->getTagRelOffsetCondition(), QvBm::TagRelOffsetCondition::Enum(2));
    EXPECT_TRUE(impl->getIsRelPosValid());
    EXPECT_FALSE(storedBool(env, TagStorage::desc(), o.get(), u"m_leader"));
    EXPECT_TRUE(impl->getHideTagIn3DView()) << "the value after the storage member";
    EXPECT_EQ(events(), concat({{"A created QvBmIndependentTag", "B created QvBmIndependentTag"},
                                kTagEvents,
                                {"A read QvBmIndependentTag", "B read QvBmIndependentTag"}}));
}

std::vector<uint8_t> beamSystemTag() { return independentTag(StreamBuilder().id(41).id(42).bytes()); }

using BeamTagPtr = QvSmartPtr<QvBmBeamSystemTag>;

TEST_F(GeometryGridAndImportReaders, BeamSystemTagReadsTheTagPartIntoItselfAndCompletesOnce) {
    Env env;
    BeamTagPtr o = readWhole<526, BeamTagPtr>(env, beamSystemTag());
    EXPECT_EQ(QvBmBeamSystemTagInternalImpl::getInternalImpl(o)->getInstanceId(), id(42));
    EXPECT_FALSE(storedBool(env, TagStorage::desc(), o.get(), u"m_leader")) << "stored under the derived object";
    EXPECT_EQ(events(), concat({{"A created QvBmBeamSystemTag", "B created QvBmBeamSystemTag"},
                                kTagEvents,
                                {"A read QvBmBeamSystemTag", "B read QvBmBeamSystemTag"}}));
}

// ---- GeomRefCurveData: an earlier chunk's base part whose fixed array holds geometry references ---

// One geometry reference: its tags (counted), "NextRef", the element id, the foreign reference (a
// stand-in int32), three integers, the view id and the lazy flag.
StreamBuilder& geomRef(StreamBuilder& s, const std::vector<int32_t>& tags, int16_t next, int32_t geomTag) {
    s.i32(int32_t(tags.size()));
    for (int32_t t : tags) s.i32(t);
    return s.handle(next)
        .id(uint64_t(100 + next))
        .i32(0)
        .i32(geomTag)
        .i32(geomTag + 1)
        .i32(geomTag + 2)
        .id(0)
        .b(next == 2);
}

std::vector<uint8_t> geomRefCurveData() {
    StreamBuilder s;
    s.i32(5331).d(0.25).d(0.75);
    geomRef(s, {40}, 1, 1);
    geomRef(s, {}, 2, 4);
    geomRef(s, {}, 3, 7);
    return s.bytes();
}

Strings geomRefEvents() {
    Strings e;
    for (int k = 1; k <= 3; ++k)
        e = concat({e, {"A created QvBmGeomRef", "B created QvBmGeomRef", "handle NextRef " + std::to_string(k)}});
    return e;
}

using CurveDataPtr = QvSmartPtr<QvBmGeomRefCurveData>;

TEST_F(GeometryGridAndImportReaders, GeomRefCurveDataReadsTheBaseArrayOfReferencesWithTheirOwnReader) {
    Env env;
    CurveDataPtr o = readWhole<2082, CurveDataPtr>(env, geomRefCurveData());
    auto* base = QvBmBaseRefCurveDataInternalImpl::getInternalImpl(o);
    EXPECT_EQ(base->getEndParamOffsets()[1], 0.75);
    const auto& ends = base->getEndRefs();
    const auto& own = QvBmGeomRefCurveDataInternalImpl::getInternalImpl(o)->getGeomRef();
    ASSERT_TRUE(ends[0] && ends[1] && own);
    EXPECT_EQ(std::set<const QvBmGeomRef*>({ends[0].get(), ends[1].get(), own.get()}).size(), 3u)
        << "three new objects";
    auto* first = QvBmGeomRefInternalImpl::getInternalImpl(ends[0]);
    EXPECT_EQ(first->getIntermediateTags().length(), 1);
    EXPECT_EQ(first->getIntermediateTags()[0], 40);
    EXPECT_EQ(first->getElemId(), id(101));
    EXPECT_EQ(first->getFlags(), 3);
    auto* second = QvBmGeomRefInternalImpl::getInternalImpl(ends[1]);
    EXPECT_EQ(second->getIntermediateTags().length(), 0);
    EXPECT_EQ(second->getGeomTag(), 4);
    EXPECT_TRUE(second->getIsLazyRef());
    EXPECT_EQ(QvBmGeomRefInternalImpl::getInternalImpl(own)->getSubTag(), 8);
    EXPECT_EQ(own->numRefs(), 1);
    EXPECT_EQ(events(), concat({{"A created QvBmGeomRefCurveData", "B created QvBmGeomRefCurveData",
                                 "elsewhere 5331 into QvBmGeomRefCurveData 5331"},
                                geomRefEvents()}));
    // Each reference's property is queued on that reference.
    const auto& entries = env.queue.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].disposition.object, ends[0].get());
    EXPECT_EQ(entries[1].disposition.object, ends[1].get());
    EXPECT_EQ(entries[2].disposition.object, own.get());
}

TEST_F(GeometryGridAndImportReaders, GeomRefCurveDataFillsAGivenObjectAndRefusesAnotherClass) {
    {
        Env env;
        CurveDataPtr target = QvBmGeomRefCurveData::createObject();
        QvMemoryStreamBuf s(geomRefCurveData());
        readWith<2082, CurveDataPtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
        EXPECT_EQ(s.tell(), s.length());
        EXPECT_EQ(events(), concat({{"elsewhere 5331 into QvBmGeomRefCurveData 5331"}, geomRefEvents()}));
    }
    Env env;
    MeshPtr other = QvBmGPolyMesh::createObject();
    QvMemoryStreamBuf s(geomRefCurveData());
    EXPECT_THROW((readWith<2082, CurveDataPtr>(env.withTarget(QvSmartPtr<QvBmObject>(other)), s)),
                 QvError_NotThatKindOfClass);
    EXPECT_EQ(s.tell(), 0u);
}

// ---- GridConduitBank: four composed levels, announced and completed once -----------------------

std::vector<uint8_t> gridConduitBank() {
    StreamBuilder s;
    elementPart(s).i32(1);
    const std::vector<uint8_t> head = s.bytes();
    return joined({head, named("XYZ201120230Reader", QvGePoint3d(1, 2, 3)),
                   StreamBuilder().i32(1).id(31).i32(1).d(0.5).bytes(),
                   named("XYZ201120230Reader", QvGePoint3d(0, 1, 0)),
                   StreamBuilder().d(2).d(3).i32(2).i32(4).id(55).b(true).d(0.75).bytes()});
}

using ConduitBankPtr = QvSmartPtr<QvBmGridConduitBank>;

TEST_F(GeometryGridAndImportReaders, GridConduitBankCompletesOnceFromItsOwnBody) {
    Env env;
    ConduitBankPtr o = readWhole<2113, ConduitBankPtr>(env, gridConduitBank());
    EXPECT_EQ(QvBmMultiplePointsInternalImpl::getInternalImpl(o)->getPoints()[0].z, 3.0);
    auto* bank = QvBmBankInternalImpl::getInternalImpl(o);
    EXPECT_EQ(bank->getRunIds()[0], id(31));
    EXPECT_EQ(bank->getInnerRadius()[0], 0.5);
    EXPECT_EQ(bank->getProfileYAxis().y, 1.0);
    auto* grid = QvBmGridBankInternalImpl::getInternalImpl(o);
    EXPECT_EQ(grid->getNCol(), 4);
    EXPECT_EQ(grid->getDefaultSegmentType(), id(55));
    EXPECT_TRUE(grid->getFlipX());
    EXPECT_EQ(QvBmGridConduitBankInternalImpl::getInternalImpl(o)->getDiameter(), 0.75);
    EXPECT_EQ(events(), concat({{"A created QvBmGridConduitBank", "B created QvBmGridConduitBank"},
                                elementPartEvents(),
                                {"A read QvBmGridConduitBank", "B read QvBmGridConduitBank"}}));
}

// ---- Every class above, cut short ----------------------------------------------------------------

TEST_F(GeometryGridAndImportReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    readExactlyAndTruncated({
        {"ItfImportSettings",
         importSettings(-5),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<2255, ImportPtr>(env.ctx, s); },
         {}},
        {"GPolyMesh", polyMesh(), [](Env& env, QvMemoryStreamBuf& s) { readWith<2038, MeshPtr>(env.ctx, s); }, {}},
        {"IndependentTag",
         independentTag(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<527, TagPtr>(env.ctx, s); },
         {elementPartChecked(), {94, 96}}},  // the cell's one handle
        {"BeamSystemTag",
         beamSystemTag(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<526, BeamTagPtr>(env.ctx, s); },
         {elementPartChecked(), {94, 96}}},
        {"GeomRefCurveData",
         geomRefCurveData(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<2082, CurveDataPtr>(env.ctx, s); },
         {{4, 90}}},  // the two offsets, then the two references, checked whole by their fewest bytes
        {"GridConduitBank",
         gridConduitBank(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<2113, ConduitBankPtr>(env.ctx, s); },
         {elementPartChecked(), {94, 118}, {122, 130}, {134, 142}}},  // the point, the run id, the radius
    });
}

}  // namespace
