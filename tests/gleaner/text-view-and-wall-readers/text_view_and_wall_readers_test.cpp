// Class readers of the text, topography, view, wall, witness and zoning classes read from
// hand-written streams: unused-storage members between the class's own values, fixed arrays at two
// levels, handles without a count, a wall type read alone and as a base part, and base chains into
// earlier chunks. Each test checks what is consumed, what the setters got, what reached the queue
// and the listeners in which order, and that every shorter stream fails without leaving anything
// behind.
#include "reader_fixture.h"

#include <read2022/513.h>
#include <read2022/3992.h>
#include <read2022/4003.h>
#include <read2022/4039.h>
#include <read2022/4134.h>
#include <read2022/4191.h>
#include <read2022/4221.h>

#include <strake/qvbm/QvBmLinkType.h>
#include <strake/qvbm/QvBmTopographyLinkType.h>
#include <strake/qvbm/QvBmToposurfaceData.h>
#include <strake/qvbm/QvBmTriangulationDriverIndexSetWrapper.h>
#include <strake/qvbm/QvBmTriangulationDriverMemento.h>
#include <strake/qvbm/QvBmTriangulationFixedEdge.h>
#include <strake/qvbm/QvBmVWallAnalyticalGeometryGStep.h>
#include <strake/qvbm/QvBmWallAttributes.h>
#include <strake/qvbm/QvBmWallType.h>
#include <strake/qvbm/QvBmWitnessRefInfoBase.h>
#include <strake/qvbm/QvBmWitnessRefInfoModel.h>
#include <strake/qvbm/QvBmZoningAppInfo.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// The unused-storage class of key 3980 with the two members a topography link type keeps.
struct TopographyStorageLayout {
    static constexpr const char16_t* kName = u"TestTopographyLinkStorage";
    // Both members are int32, the type of the two integers that stand between GeoTrf and Placement
    // in the stream. The test fetches them back by these names, so a renamed member must be
    // renamed there too.
    static constexpr StorageMember kMembers[] = {{u"m_loadedStatus", QvVariant::kInt32},
                                                 {u"m_pathType", QvVariant::kInt32}};
};
using TopographyStorage = TestStorage<TopographyStorageLayout>;

// Fills the sixteen entries row by row with consecutive numbers, so that swapped rows and columns
// would show: matrix(1) has 2 in entry[0][1], 5 in entry[1][0] and 16 in entry[3][3].
QvGeMatrix3d matrix(double first) {
    QvGeMatrix3d m;
    for (int i = 0; i < 16; ++i) m.entry[i / 4][i % 4] = first + i;
    return m;
}

// Stand-in of the common pair reader of [id, index set]: the key, then a new wrapper (a marker).
std::pair<QvBmObjectId, QvSmartPtr<QvBmTriangulationDriverIndexSetWrapper>> idIndexSetPair(const Ctx& ctx,
                                                                                           QvStreamBuf* s) {
    // The key stands before the marker in the stream, so it is read in a statement of its own
    // first. Id 9 followed by marker 61 gives key 9 with a fresh wrapper, and the 61 turns up in
    // the event list.
    QvBmObjectId key = ElementId201120230Reader(ctx).read(s);
    return {key, elsewhereObject<QvBmTriangulationDriverIndexSetWrapper, 6868>(ctx, s)};
}

// Gives the class readers under test something to call for the members they delegate to common
// readers 4761, 5055 and 6868. The registrations go through free functions and not through the
// fixture object, so they would outlive it if TearDown did not clear them.
class TextViewAndWallReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmToposurfaceData>>(IndexKind::kCommon, 4761,
                                                                     &elsewhereObject<QvBmToposurfaceData, 4761>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmTriangulationFixedEdge>>(
            IndexKind::kCommon, 5055, &elsewhereObject<QvBmTriangulationFixedEdge, 5055>);
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, QvSmartPtr<QvBmTriangulationDriverIndexSetWrapper>>>(
            IndexKind::kCommon, 6868, &idIndexSetPair);
        // A topography link type has no field of its own for the two integers. They are kept in an
        // object of the class registered here under key 3980, and the test looks them up through
        // the same descriptor.
        qvbmAddUnusedStorage(3980, TopographyStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        using gleaner::IndexKind;
        for (auto [kind, index] :
             {std::pair{IndexKind::kCommon, 4761}, {IndexKind::kCommon, 5055}, {IndexKind::kCommon, 6868}})
            gleaner::setElsewhereReaderFunction(kind, index, nullptr);
    }
};

// ---- TopographyLinkType: storage members between the class's own values --------------------------

// The link type part (the element and symbol parts, ExternalTrans, GeoSiteId), one surface (a
// marker), GeoTrf, the two storage members, Placement, Size.
std::vector<uint8_t> topographyLinkType() {
    StreamBuilder linkType;
    // Handle 20 is the symbol's and comes back in the event list as SymbolInfo; the closing id 23
    // is GeoSiteId. Distinct numbers make a value that lands in the wrong field visible.
    elementPart(linkType).handle(20).id(21).id(22).vec3(1, 2, 3).id(23);
    // After the surface count of 1 and its marker come the matrix and four integers: 5 and 6 go to
    // the storage object, 7 is Placement and 8 is Size. If the reader skipped the storage members,
    // Placement would become 5.
    return joined({linkType.bytes(), StreamBuilder().i32(1).i32(4761).bytes(), named("Trf201120230Reader", matrix(1)),
                   StreamBuilder().i32(5).i32(6).i32(7).u32(8).bytes()});
}

using TopographyPtr = QvSmartPtr<QvBmTopographyLinkType>;

TEST_F(TextViewAndWallReaders, TopographyLinkTypeKeepsTwoValuesInItsStorageAndTheRestInItself) {
    Env env;
    TopographyPtr o = readWhole<3992, TopographyPtr>(env, topographyLinkType());
    auto* impl = QvBmTopographyLinkTypeInternalImpl::getInternalImpl(o);
    ASSERT_EQ(impl->getSurfacesData().length(), 1);
    // A count of one means that the array is the sole owner of the surface and the reader kept no
    // reference of its own.
    EXPECT_EQ(impl->getSurfacesData()[0]->numRefs(), 1);
    EXPECT_EQ(impl->getGeoTrf().entry[3][3], 16.0);
    EXPECT_EQ(impl->getPlacement(), 7) << "the value after the storage members";
    EXPECT_EQ(impl->getSize(), 8u);
    // The storage object is found by its class together with the object it belongs to, so this
    // also proves that the values were filed under the link type just read.
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(TopographyStorage::desc(), o.get());
    ASSERT_TRUE(storage);
    QvLmVariant status, path;
    ASSERT_EQ(storage->getProperty(TopographyStorage::desc()->findProperty(u"m_loadedStatus"), status), eOk);
    ASSERT_EQ(storage->getProperty(TopographyStorage::desc()->findProperty(u"m_pathType"), path), eOk);
    EXPECT_EQ(status.getInt32(), 5);
    EXPECT_EQ(path.getInt32(), 6);
    // GeoSiteId belongs to the base class, so it is reached through the base's implementation
    // object. It shows that the base part was read into this same object.
    EXPECT_EQ(QvBmLinkTypeInternalImpl::getInternalImpl(o)->getGeoSiteId().handle().value(), 23u);
    // The order matters: the link type is announced before its base part is read, the surface is
    // created in the middle, and the completion notices come after the last field. The two storage
    // values leave no event.
    EXPECT_EQ(events(),
              readers_test::concat({{"A created QvBmTopographyLinkType", "B created QvBmTopographyLinkType"},
                                    elementPartEvents(),
                                    {"handle SymbolInfo 20", "A created QvBmToposurfaceData",
                                     "B created QvBmToposurfaceData", "elsewhere 4761 new QvBmToposurfaceData 4761",
                                     "A read QvBmTopographyLinkType", "B read QvBmTopographyLinkType"}}));
}

// ---- VWallAnalyticalGeometryGStep: fixed vectors, integers and handles -----------------------------

std::vector<uint8_t> wallGStep() {
    // The two vectors take 24 bytes each and carry no count. With the marker in front they fill
    // bytes 4 to 51, the first of the three fixed pairs that the truncation test lists.
    QvMemoryStreamBuf vectors;
    QvGeVector3dWriter<double>().write(QvGeVector3d(1, 0, 0), &vectors);
    QvGeVector3dWriter<double>().write(QvGeVector3d(0, 1, 0), &vectors);
    // Tags 3 and 4 and pick handles 1 and 2 are fixed pairs as well, ending at byte 64. The
    // integer 1 after them is a real count, for the single loop handle 3 in bytes 68 and 69.
    return joined({StreamBuilder().i32(6757).bytes(), vectors.bytes(),
                   StreamBuilder().i32(3).i32(4).handle(1).handle(2).i32(1).handle(3).bytes()});
}

using WallGStepPtr = QvSmartPtr<QvBmVWallAnalyticalGeometryGStep>;

TEST_F(TextViewAndWallReaders, WallGeometryStepReadsTwoPickHandlesBeforeItsCountedLoops) {
    Env env;
    WallGStepPtr o = readWhole<4039, WallGStepPtr>(env, wallGStep());
    auto* impl = QvBmVWallAnalyticalGeometryGStepInternalImpl::getInternalImpl(o);
    // The second vector is (0, 1, 0), so a 1 in y at index 1 shows that the pair was stored in
    // stream order.
    EXPECT_EQ(impl->getAnalyticalOffset()[1].y, 1.0);
    EXPECT_EQ(impl->getAnalyticalTag(), (std::array<int32_t, 2>{3, 4}));
    // Handles 1 and 2 are queued under the same property, one entry per element of the fixed pair,
    // before the counted loop. No "read" notice follows, unlike for the link type and the wall
    // types.
    EXPECT_EQ(events(),
              (Strings{"A created QvBmVWallAnalyticalGeometryGStep", "B created QvBmVWallAnalyticalGeometryGStep",
                       "elsewhere 6757 into QvBmVWallAnalyticalGeometryGStep 6757", "handle AnalyticalPick 1",
                       "handle AnalyticalPick 2", "handle ProjectedLoops 3"}));
    // Queue entries have to name the object under construction, because the handles are resolved
    // into it later.
    for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, o.get());
}

// ---- WallType: six ids without a count, alone and as the base part of WallAttributes -------------

// What the queue hears of the host type part: the element part's, the symbol's and its own.
std::vector<std::string> hostObjAttrPartEvents() {
    // This part is shared by both wall tests. The ids 17 and 18, which stand between the two
    // handles in the stream, add nothing to the list.
    return concat({elementPartEvents(), {"handle SymbolInfo 30", "handle CompoundStructure 31"}});
}
// After the element part come a 2-byte handle (30), two 8-byte ids (17 and 18) and another 2-byte
// handle (31). The truncation ranges of both wall classes are counted from here, so a field added
// to this part must be added to the sum.
constexpr size_t kHostObjAttrPartBytes = kElementPartBytes + 2 + 16 + 2;

// One stream serves both wall classes, since WallAttributes adds no bytes of its own. Ids 10 to 16
// are the panel, the two inner mullions and the two by two border mullions, with no count in
// between.
std::vector<uint8_t> wallType() {
    StreamBuilder s;
    elementPart(s)
        .handle(30)
        .id(17)
        .id(18)
        .handle(31)
        .i32(1)
        .i32(2)
        .id(10)
        .id(11)
        .id(12)
        .id(13)
        .id(14)
        .id(15)
        .id(16)
        .i32(3)
        .i32(4)
        .b(true)
        .b(false);
    // The two line specs close the stream. They are what the queue hears of the wall type's own
    // fields, which is why the tests find them as the last entries.
    s.handle(5).handle(6);
    return s.bytes();
}

// Takes the wall type's implementation object, so that the same checks serve a plain wall type and
// one that is the base of WallAttributes. A failed ASSERT leaves this helper but not the calling
// test, which goes on with its event checks.
void expectWallType(QvBmWallTypeInternalImpl* impl) {
    EXPECT_EQ(impl->getAutoJoinCond(), 1);
    EXPECT_EQ(impl->getStructHiddenViewDisplayType(), 2);
    EXPECT_EQ(impl->getPanel().handle().value(), 10u);
    EXPECT_EQ(impl->getIntMullions()[0].handle().value(), 11u);
    EXPECT_EQ(impl->getIntMullions()[1].handle().value(), 12u);
    const auto& bord = impl->getBordMullions();
    // The stream holds no lengths for these arrays, so the reader itself must size them to two
    // rows of two. The lengths are asserted before indexing to keep a short array from being read
    // past its end.
    ASSERT_EQ(bord.length(), 2);
    std::vector<uint64_t> ids;
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(bord[i].length(), 2);
        for (int32_t j = 0; j < 2; ++j) ids.push_back(bord[i][j].handle().value());
    }
    // Ids 13 and 14 form row 0, and 15 and 16 form row 1. A reader that filled column by column
    // would yield 13, 15, 14, 16 here.
    EXPECT_EQ(ids, (std::vector<uint64_t>{13, 14, 15, 16})) << "row 0 first";
    EXPECT_EQ(impl->getDefHeightConstraint(), 3);
    EXPECT_EQ(impl->getFunction(), 4);
    EXPECT_TRUE(impl->getFixed());
    EXPECT_FALSE(impl->getAllowAutoEmbed());
}

TEST_F(TextViewAndWallReaders, WallTypeReadsItsMullionsWithoutCountsThenTwoHandles) {
    Env env;
    auto o = readWhole<513, QvSmartPtr<QvBmWallType>>(env, wallType());
    expectWallType(QvBmWallTypeInternalImpl::getInternalImpl(o));
    EXPECT_EQ(events(),
              concat({{"A created QvBmWallType", "B created QvBmWallType"},
                      hostObjAttrPartEvents(),
                      {"handle ULineSpec 5", "handle VLineSpec 6", "A read QvBmWallType", "B read QvBmWallType"}}));
}

TEST_F(TextViewAndWallReaders, WallAttributesReadsTheWallTypePartAndCompletesOnce) {
    Env env;
    auto o = readWhole<4134, QvSmartPtr<QvBmWallAttributes>>(env, wallType());
    expectWallType(QvBmWallTypeInternalImpl::getInternalImpl(o));
    // Each listener hears one creation and one completion, both under the derived class's name.
    // The wall type part read in between must stay silent, or the object would be announced twice.
    EXPECT_EQ(events(), concat({{"A created QvBmWallAttributes", "B created QvBmWallAttributes"},
                                hostObjAttrPartEvents(),
                                {"handle ULineSpec 5", "handle VLineSpec 6", "A read QvBmWallAttributes",
                                 "B read QvBmWallAttributes"}}));
    const auto& entries = env.queue.entries();
    for (const auto& entry : entries) EXPECT_EQ(entry.disposition.object, o.get());
    // The size is unsigned, so with fewer than two entries the subtraction below would wrap to a
    // huge index. This assertion stops the test first.
    ASSERT_GE(entries.size(), 2u);
    for (size_t k = entries.size() - 2; k < entries.size(); ++k)
        EXPECT_EQ(entries[k].disposition.property->owner(), QvBmWallType::desc())
            << "looked up in the wall type's descriptor";
}

// ---- ZoningAppInfo and WitnessRefInfoModel: base parts that begin with a static integer ---------

std::vector<uint8_t> zoningAppInfo() { return StreamBuilder().u32(9).d(12.5).id(21).b(true).bytes(); }

TEST_F(TextViewAndWallReaders, ZoningAppInfoReadsTheAppInfoPartOfAnotherChunkFirst) {
    Env env;
    // The leading 9 belongs to the base part and is queued as the static Database property. The
    // own fields follow it directly: 12.5, level id 21 and the flag.
    auto o = readWhole<4221, QvSmartPtr<QvBmZoningAppInfo>>(env, zoningAppInfo());
    auto* impl = QvBmZoningAppInfoInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getMaxRidgeHeight(), 12.5);
    EXPECT_EQ(impl->getLevelId().handle().value(), 21u);
    EXPECT_TRUE(impl->getIsUseMaxRidgeHeight());
    EXPECT_EQ(events(), (Strings{"A created QvBmZoningAppInfo", "B created QvBmZoningAppInfo", "static Database 9"}));
}

// "OwningDimension", "WitnessRef", six doubles, three doubles, four points, the rest.
std::vector<uint8_t> witnessRefInfoModel() {
    StreamBuilder s;
    // The static integer and the handle take 4 and 2 bytes, so the six doubles of the fixed rows
    // start at byte 6 and end at byte 54.
    s.u32(3).handle(1);
    // Doubles 1 to 6 fill the two rows of three, 7 is the gap, and 9 is the reference length.
    for (int k = 1; k <= 9; ++k) s.d(k);
    std::vector<uint8_t> points;
    for (int k = 0; k < 4; ++k) {
        // The point's x is its position in the sequence, so the getter that returns x = 3 must be
        // fed by the fourth point.
        std::vector<uint8_t> p = named("XYZ201120230Reader", QvGePoint3d(k, 0, 1));
        points.insert(points.end(), p.begin(), p.end());
    }
    return joined({s.bytes(), points, StreamBuilder().i32(2).b(true).b(false).u8(5).b(true).bytes()});
}

using WitnessModelPtr = QvSmartPtr<QvBmWitnessRefInfoModel>;

TEST_F(TextViewAndWallReaders, WitnessRefInfoModelReadsSixDoublesAsTwoRows) {
    Env env;
    WitnessModelPtr o = readWhole<4191, WitnessModelPtr>(env, witnessRefInfoModel());
    auto* impl = QvBmWitnessRefInfoModelInternalImpl::getInternalImpl(o);
    // The six doubles carry no count and are split after the third, so 4 has to open the second
    // row.
    EXPECT_EQ(impl->getOldRefSegEnds(), (std::array<std::array<double, 3>, 2>{{{1, 2, 3}, {4, 5, 6}}}));
    EXPECT_EQ(impl->getGapToElt(), 7.0);
    EXPECT_EQ(impl->getRefLength(), 9.0);
    EXPECT_EQ(impl->getRefBendDir().x, 3.0);
    EXPECT_EQ(impl->getOldRefSegEndIdx(), 2);
    EXPECT_EQ(impl->getConstrFlags(), 5);
    EXPECT_TRUE(impl->getFlipDirForAngle());
    EXPECT_EQ(events(), (Strings{"A created QvBmWitnessRefInfoModel", "B created QvBmWitnessRefInfoModel",
                                 "static OwningDimension 3", "handle WitnessRef 1"}));
    ASSERT_EQ(env.queue.entries().size(), 2u);
    // The property must come from the base class's descriptor, since the base part queued it, even
    // though the entry's object is of the derived class.
    EXPECT_EQ(env.queue.entries()[0].disposition.property,
              QvBmWitnessRefInfoBase::desc()->findProperty(u"OwningDimension"));
}

// ---- TriangulationDriverMemento: points by the loader's reader, a map, facets of three ------------

std::vector<uint8_t> triangulationMemento() {
    StreamBuilder s;
    // After the boundary flag comes one fixed vertex (1, 2, 3), then a zero count for the hole
    // vertices, then one fixed edge given by its marker 5055. The vertex's coordinates lie in
    // bytes 5 to 28.
    s.b(true).i32(1).d(1).d(2).d(3).i32(0).i32(1).i32(5055);
    s.i32(2).id(9).i32(61).id(9).i32(62);  // the second entry of key 9 is read and dropped
    // Mesh handle 4 comes first, then the count 2 of facets, though not the length of either.
    // Their six indices fill bytes 75 to 98, and the last 0 is the count of the empty boundary.
    s.handle(4).i32(2).i32(0).i32(1).i32(2).i32(2).i32(3).i32(0).i32(0);
    return s.bytes();
}

using MementoPtr = QvSmartPtr<QvBmTriangulationDriverMemento>;

TEST_F(TextViewAndWallReaders, TriangulationDriverMementoReadsFacetsOfThreeWithoutCounts) {
    Env env;
    MementoPtr o = readWhole<4003, MementoPtr>(env, triangulationMemento());
    auto* impl = QvBmTriangulationDriverMementoInternalImpl::getInternalImpl(o);
    EXPECT_TRUE(impl->getHasBoundary());
    ASSERT_EQ(impl->getFixedVerts().length(), 1);
    EXPECT_EQ(impl->getFixedVerts()[0].z, 3.0);
    EXPECT_EQ(impl->getHoleVerts().length(), 0);
    ASSERT_EQ(impl->getFixedEdges().length(), 1);
    // Two pairs were read but both have key 9, so the map holds one.
    ASSERT_EQ(impl->getCurveVerts().size(), 1u);
    EXPECT_EQ(impl->getCurveVerts().begin()->second->numRefs(), 1) << "the dropped entry's wrapper is released";
    const auto& facets = impl->getFacets();
    ASSERT_EQ(facets.length(), 2);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(facets[i].length(), 3);
        for (int32_t j = 0; j < 3; ++j) values.push_back(facets[i][j]);
    }
    // The six integers are cut into (0, 1, 2) and (2, 3, 0). Taking the first index of a facet for
    // a length would shift everything after it.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(impl->getBoundary().length(), 0);
    // Both wrappers are announced, 61 and 62, since the duplicate key shows only after the whole
    // pair has been read. The Mesh handle is queued after the map, in stream order.
    EXPECT_EQ(
        events(),
        (Strings{"A created QvBmTriangulationDriverMemento", "B created QvBmTriangulationDriverMemento",
                 "A created QvBmTriangulationFixedEdge", "B created QvBmTriangulationFixedEdge",
                 "elsewhere 5055 new QvBmTriangulationFixedEdge 5055",
                 "A created QvBmTriangulationDriverIndexSetWrapper", "B created QvBmTriangulationDriverIndexSetWrapper",
                 "elsewhere 6868 new QvBmTriangulationDriverIndexSetWrapper 61",
                 "A created QvBmTriangulationDriverIndexSetWrapper", "B created QvBmTriangulationDriverIndexSetWrapper",
                 "elsewhere 6868 new QvBmTriangulationDriverIndexSetWrapper 62", "handle Mesh 4"}));
}

// ---- Every class above, cut short ----------------------------------------------------------------

TEST_F(TextViewAndWallReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    // Each case gives a name, the full stream, the read call and the byte ranges where a cut is
    // met by a size check rather than by the read of a single value. The ranges are literal
    // offsets, so they must be worked out again when a builder above changes. Fixed arrays have
    // ranges even without a count in the stream. Both wall classes share theirs because they share
    // the bytes, and ZoningAppInfo, made of single values alone, has none.
    readExactlyAndTruncated({
        {"TopographyLinkType",
         topographyLinkType(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3992, TopographyPtr>(env.ctx, s); },
         {elementPartChecked()}},
        {"VWallAnalyticalGeometryGStep",
         wallGStep(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<4039, WallGStepPtr>(env.ctx, s); },
         {{4, 64}, {68, 70}}},  // the three fixed pairs, then the counted handle
        {"WallType",
         wallType(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<513, QvSmartPtr<QvBmWallType>>(env.ctx, s); },
         {elementPartChecked(),
          {kHostObjAttrPartBytes + 16, kHostObjAttrPartBytes + 64}}},  // the six mullion ids of the fixed arrays
        {"WallAttributes",
         wallType(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<4134, QvSmartPtr<QvBmWallAttributes>>(env.ctx, s); },
         {elementPartChecked(), {kHostObjAttrPartBytes + 16, kHostObjAttrPartBytes + 64}}},
        {"TriangulationDriverMemento",
         triangulationMemento(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<4003, MementoPtr>(env.ctx, s); },
         {{5, 29}, {75, 99}}},  // the fixed vertex, the two facets
        {"ZoningAppInfo",
         zoningAppInfo(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<4221, QvSmartPtr<QvBmZoningAppInfo>>(env.ctx, s); },
         {}},
        {"WitnessRefInfoModel",
         witnessRefInfoModel(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<4191, WitnessModelPtr>(env.ctx, s); },
         {{6, 54}}},  // the six doubles of the fixed rows
    });
}

}  // namespace
