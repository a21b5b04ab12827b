// Golden traces of class writers of faces, faceted topologies, family managers, family instance
// accessories and filter rules, written by hand: value bodies in place, a four-level chain with
// float geometry and arrays of uncounted arrays, maps through pair records and named pair writers,
// static integers of a base level, and a base chain into the application information.
#include "writer_fixture.h"

#include <write2023/99.h>
#include <write2023/100.h>
#include <write2023/1651.h>
#include <write2023/1713.h>
#include <write2023/1757.h>
#include <write2023/1766.h>
#include <write2023/1864.h>
#include <write2023/1935.h>

#include <strake/qvbm/QvBmFaceBackupMgr.h>
#include <strake/qvbm/QvBmFaceGeometry.h>
#include <strake/qvbm/QvBmFaceHist.h>
#include <strake/qvbm/QvBmFaceHistEntry.h>
#include <strake/qvbm/QvBmFacetedTopology0.h>
#include <strake/qvbm/QvBmFacetedTopology16.h>
#include <strake/qvbm/QvBmFamDimConstrMgrImplem.h>
#include <strake/qvbm/QvBmFamInstAccessory.h>
#include <strake/qvbm/QvBmFamInstDuctFitting.h>
#include <strake/qvbm/QvBmFamilyMgr.h>
#include <strake/qvbm/QvBmFamilyMgrBase.h>
#include <strake/qvbm/QvBmFilterDoubleRule.h>
#include <strake/qvbm/QvBmFilterNumericValueRule.h>
#include <strake/qvbm/QvBmFilterValueRule.h>
#include <strake/qvbm/QvBmFloatFacetedTopology.h>
#include <strake/qvbm/QvBmFloatNormalsFacetedTopology.h>
#include <strake/qvbm/QvBmFloatUVStorage.h>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;
using testkit::describe;

namespace {

using FamilyWriterTest = ClassWriterTest;

// FaceHistEntry holds FaceHist in place: three keys without a count; value bodies tell nobody.
TEST_F(FamilyWriterTest, FaceHistValuesAreWrittenInPlaceWithoutListeners) {
    listen("A");
    QvBmFaceHist hist;
    hist.setKeys({1, 2, 3});
    QvBmFaceHistEntry entry;
    entry.setId(7);
    entry.setHist(hist);
    write<99>(entry);
    write<100>(hist);
    EXPECT_EQ(stream.trace(), "int32 7, int32 1, int32 2, int32 3, int32 1, int32 2, int32 3");
    EXPECT_EQ(log.joined(), "");
    EXPECT_TRUE(queue.calls().empty());
}

// FacetedTopology16 → FacetedTopology0 → FloatFacetedTopology → FloatNormalsFacetedTopology: the
// innermost level first, vectors and points as floats, facets as counted arrays of uncounted
// uint16 arrays, then the nested UV storage.
TEST_F(FamilyWriterTest, FacetedTopology16WritesFourLevelsThenItsUvStorage) {
    struct Case {
        const char* what;
        QvArray<QvArray<uint16_t>> facets;
        bool uv;
        const char* facetTokens;
    } cases[] = {
        {"three facets",
         {QvArray<uint16_t>{5, 6, 7}, QvArray<uint16_t>{}, QvArray<uint16_t>{8}},
         true,
         "int32 3, uint16 5, uint16 6, uint16 7, uint16 8"},
        {"one facet of the same points",
         {QvArray<uint16_t>{5, 6, 7, 8}},
         true,
         "int32 1, uint16 5, uint16 6, uint16 7, uint16 8"},
        {"no UV storage",
         {QvArray<uint16_t>{5, 6, 7}, QvArray<uint16_t>{}, QvArray<uint16_t>{8}},
         false,
         "int32 3, uint16 5, uint16 6, uint16 7, uint16 8"},
    };
    listen("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stream.clearTokens();
        log.events.clear();
        auto topo = QvBmFacetedTopology16::createObject();
        auto* normals = QvBmFloatNormalsFacetedTopologyInternalImpl::getInternalImpl(
            QvSmartPtr<QvBmFloatNormalsFacetedTopology>(topo));
        normals->setNormalsFlag(QvBm::DistributionOfNormals::Enum(2));
        normals->setCommonNormal(QvGeVector3d(0, 0, 1));
        normals->setNormalsArr(QvArray<QvGeVector3d>{QvGeVector3d(1, 0, 0)});
        QvBmFloatFacetedTopologyInternalImpl::getInternalImpl(QvSmartPtr<QvBmFloatFacetedTopology>(topo))
            ->setPoints(QvArray<QvGePoint3d>{QvGePoint3d(1, 2, 3), QvGePoint3d(4.5, 5, 6)});
        QvBmFacetedTopology0InternalImpl::getInternalImpl(QvSmartPtr<QvBmFacetedTopology0>(topo))->setFacets(c.facets);
        std::string expected = std::string("int32 2, vector3f 0 0 1, int32 1, vector3f 1 0 0, int32 2, point3f 1 2 3, "
                                           "point3f 4.5 5 6, ") +
                               c.facetTokens;
        const std::string fourTimes = "A writing QvBmFacetedTopology16, A writing QvBmFacetedTopology16, "
                                      "A writing QvBmFacetedTopology16, A writing QvBmFacetedTopology16";
        if (c.uv) {
            auto uv = QvBmFloatUVStorage::createObject();
            QvBmFloatUVStorageInternalImpl::getInternalImpl(uv)->setUvArr(QvArray<std::array<float, 2>>{{0.5f, 0.25f}});
            QvBmFacetedTopology16InternalImpl::getInternalImpl(topo)->setUVStorage(uv);
            write<1713>(topo);
            EXPECT_EQ(stream.trace(), expected + ", int32 1, float 0.5, float 0.25");
            EXPECT_EQ(log.joined(), fourTimes + ", A writing QvBmFloatUVStorage");
        } else {
            EXPECT_THROW(write<1713>(topo), QvError);
            EXPECT_EQ(stream.trace(), expected);
            EXPECT_EQ(log.joined(), fourTimes);
        }
    }
}

QvSmartPtr<QvBmFaceGeometry> faceGeometry(bool flip, int32_t surf) {
    auto g = QvBmFaceGeometry::createObject();
    QvBmFaceGeometryInternalImpl::getInternalImpl(g)->setFlipOrient(flip);
    setProp(g, u"Surf", QvLmVariant(QvVariant(surf)));
    return g;
}

// FaceBackupMgr: its map in key order through the pair record, each geometry a whole record.
TEST_F(FamilyWriterTest, FaceBackupMgrWritesItsGeometriesInKeyOrder) {
    listen("A");
    auto mgr = QvBmFaceBackupMgr::createObject();
    QvBmFaceBackupMgrInternalImpl::getInternalImpl(mgr)->setFaceBackup(
        {{5, faceGeometry(true, 51)}, {2, faceGeometry(false, 52)}});
    write<1651>(mgr);
    EXPECT_EQ(stream.trace(), "int32 2, int32 2, bool false, handle 1, int32 5, bool true, handle 2");
    EXPECT_EQ(describe(queue), "property Surf: int32 52; property Surf: int32 51");
    EXPECT_EQ(log.joined(), "A writing QvBmFaceBackupMgr, A writing QvBmFaceGeometry, A writing QvBmFaceGeometry");
}

// FamDimConstrMgrImplem → FamDimConstrMgr: the base level's static integer, then ten maps, one of
// them through the named pair writer of id and int32.
TEST_F(FamilyWriterTest, FamDimConstrMgrImplemWritesTheBaseStaticThenTenMaps) {
    listen("A");
    queue.presetStaticInteger(9);
    auto mgr = QvBmFamDimConstrMgrImplem::createObject();
    QvBmFamDimConstrMgrImplemInternalImpl::getInternalImpl(mgr)->setPropagatedDrivers({{id(30), 1}, {id(10), 2}});
    write<1757>(mgr);
    EXPECT_EQ(
        stream.trace(),
        "uint32 9, int32 0, int32 0, int32 0, int32 0, int32 0, int32 0, int32 2, ElementIdIntPair0Writer 10, "
        "ElementIdIntPair0Writer 2, ElementIdIntPair0Writer 30, ElementIdIntPair0Writer 1, int32 0, int32 0, int32 0");
    EXPECT_EQ(describe(queue), "static Fam: empty");
    EXPECT_EQ(log.joined(), "A writing QvBmFamDimConstrMgrImplem, A writing QvBmFamDimConstrMgrImplem");
}

// FamilyMgr → FamilyMgrBase → AppInfo (chunk 2): three notices, the application information's
// static integer, then the loaded families through their named pair writer.
TEST_F(FamilyWriterTest, FamilyMgrWritesThroughTheApplicationInformation) {
    listen("A");
    queue.presetStaticInteger(4);
    QvGUID g;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&g);
    for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i + 1);
    auto mgr = QvBmFamilyMgr::createObject();
    QvBmFamilyMgrBaseInternalImpl::getInternalImpl(QvSmartPtr<QvBmFamilyMgrBase>(mgr))
        ->setLoadedFamilies({{id(7), QvArray<QvGUID>{g}}});
    write<1864>(mgr);
    EXPECT_EQ(stream.trace(), "uint32 4, int32 1, LoadedFamilyInfo0Writer 7, LoadedFamilyInfo0Writer 1, "
                              "LoadedFamilyInfo0Writer 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    EXPECT_EQ(describe(queue), "static Database: empty");
    EXPECT_EQ(log.joined(), "A writing QvBmFamilyMgr, A writing QvBmFamilyMgr, A writing QvBmFamilyMgr");
}

// Three-level chains whose innermost level holds a static integer or the handles: FamInstAccessory
// and the filter rules.
TEST_F(FamilyWriterTest, AccessoryAndRuleChainsWriteTheInnermostLevelFirst) {
    listen("A");
    queue.presetStaticInteger(3);
    auto accessory = QvBmFamInstAccessory::createObject();
    QvBmFamInstDuctFittingInternalImpl::getInternalImpl(QvSmartPtr<QvBmFamInstDuctFitting>(accessory))->setFlow(0.75);
    write<1766>(accessory);
    EXPECT_EQ(stream.trace(), "uint32 3, double 0.75");
    EXPECT_EQ(describe(queue), "static Inst: empty");

    FreshCall call(*this);
    auto rule = QvBmFilterDoubleRule::createObject();
    setProp(QvSmartPtr<QvBmFilterValueRule>(rule), u"ValueProvider", QvLmVariant(QvVariant(int32_t(1))));
    setProp(QvSmartPtr<QvBmFilterNumericValueRule>(rule), u"Evaluator", QvLmVariant(QvVariant(int32_t(2))));
    auto* r = QvBmFilterDoubleRuleInternalImpl::getInternalImpl(rule);
    r->setEpsilon(0.001);
    r->setRuleValue(5);
    write<1935>(rule);
    EXPECT_EQ(stream.trace(), "handle 1, handle 2, double 0.001, double 5");
    EXPECT_EQ(describe(call.queue), "property ValueProvider: int32 1; property Evaluator: int32 2");
    EXPECT_EQ(log.joined(),
              "A writing QvBmFilterDoubleRule, A writing QvBmFilterDoubleRule, A writing QvBmFilterDoubleRule");
}

}  // namespace
