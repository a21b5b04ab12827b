// Golden traces of the element base part and the classes of its neighbourhood, written by hand:
// the parameter map queued under four common classes, the optional parameter set, an element
// group's optional transform and optional draw-order ids, a signed byte
// written as its eight bits, value-class elements with and without a count, and base chains into
// earlier chunks (an element through two levels, an edit-mode manager through the application
// information, the database with its sub-object).
#include "writer_fixture.h"

#include <write2023/28.h>
#include <write2023/37.h>
#include <write2023/103.h>
#include <write2023/260.h>
#include <write2023/269.h>
#include <write2023/1111.h>
#include <write2023/1239.h>
#include <write2023/1272.h>
#include <write2023/1305.h>
#include <write2023/1308.h>
#include <write2023/1380.h>

#include <strake/qvbm/QvBmAnalyticalElement.h>
#include <strake/qvbm/QvBmAnalyticalMember.h>
#include <strake/qvbm/QvBmDatabase.h>
#include <strake/qvbm/QvBmDatumPlaneRec.h>
#include <strake/qvbm/QvBmDevBranchInfo.h>
#include <strake/qvbm/QvBmDivisionEditModeMgr.h>
#include <strake/qvbm/QvBmDragCtrlElem.h>
#include <strake/qvbm/QvBmEdgeGeometry.h>
#include <strake/qvbm/QvBmEdgeHist.h>
#include <strake/qvbm/QvBmEdgeHistEntry.h>
#include <strake/qvbm/QvBmEdgePnt.h>
#include <strake/qvbm/QvBmEditModeMgr.h>
#include <strake/qvbm/QvBmElemTypeInfo.h>
#include <strake/qvbm/QvBmElement.h>
#include <strake/qvbm/QvBmElementGroup.h>

#include <cstring>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;
using testkit::describe;

namespace {

using ElementWriterTest = ClassWriterTest;

// The element part's values: its properties and getters (the parameters and ConstrInfo vary).
void setElement(const QvSmartPtr<QvBmElement>& e, const std::map<QvBmObjectId, QvLmVariant>& params,
                std::initializer_list<int32_t> constrInfo, bool flags) {
    auto* impl = QvBmElementInternalImpl::getInternalImpl(e);
    impl->setParameters(params);
    setProp(e, u"GeomSteps", QvLmVariant(QvVariant(int32_t(100))));
    setProp(e, u"GeomTable", QvLmVariant(QvVariant(int32_t(101))));
    setProp(e, u"ConstrInfo", arrayOf(constrInfo));
    setProp(e, u"CellList", QvLmVariant(QvVariant(int32_t(102))));
    impl->setDatabase(nullptr);
    impl->setObjectId(id(11));
    impl->setAssocLevelId(id(12));
    impl->setFamId(id(13));
    impl->setUnplacedOwnerId(id(14));
    impl->setOwnerDBViewId(id(15));
    impl->setCreatedPhaseId(id(16));
    impl->setDemolishedPhaseId(id(17));
    impl->setBaseDesignOptionId(id(18));
    impl->setLocked(flags);
    impl->setMoribund(false);
    impl->setDummy(flags);
}

const char* const kElementIds =
    "ControlledDocAccess0Writer 0, ElementId0Writer 11, ElementId0Writer 12, ElementId0Writer 13, ElementId0Writer 14, "
    "ElementId0Writer 15, ElementId0Writer 16, ElementId0Writer 17, ElementId0Writer 18";

std::string fourClasses(const std::string& map) {
    std::string out;
    for (const char* c : {"ParamValueSetDouble", "ParamValueSetInt", "ParamValueSetAString", "ParamValueSetElementId"})
        out += std::string("class ") + c + ": " + map + "; ";
    return out;
}

// DragCtrlElem writes nothing but the element part: each listener hears it twice, the whole
// parameter map goes to the queue under each of the four classes (an empty map too, converted),
// then the properties, the document access, the eight ids and the three flags.
TEST_F(ElementWriterTest, DragCtrlElemWritesTheElementPartWithItsParameterMapQueuedUnderFourClasses) {
    struct Case {
        const char* what;
        std::map<QvBmObjectId, QvLmVariant> params;
        std::initializer_list<int32_t> constrInfo;
        const char* handles;  // the stream before the document access
        std::string queue;
    } cases[] = {
        {"two parameters and two ConstrInfo elements",
         {{id(5), QvVariant(1.5)}, {id(3), QvVariant(int32_t(7))}},
         {1, 2},
         "handle 1, handle 2, handle 3, handle 4, handle 5, handle 6, int32 2, handle 7, handle 8, handle 9, ",
         fourClasses("t271[[id 3, [int32 7]], [id 5, [double 1.5]]]") +
             "property GeomSteps: int32 100; property GeomTable: int32 101; property ConstrInfo: int32 1; "
             "property ConstrInfo: int32 2; property CellList: int32 102"},
        {"no parameter and no ConstrInfo element",
         {},
         {},
         "handle 1, handle 2, handle 3, handle 4, handle 5, handle 6, int32 0, handle 7, ",
         fourClasses("t271[]") +
             "property GeomSteps: int32 100; property GeomTable: int32 101; property CellList: int32 102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
        listen("A");
        ctx.listeners.append(QvSmartPtr<WritingListener>());
        listen("B");
        auto drag = QvBmDragCtrlElem::createObject();
        setElement(QvSmartPtr<QvBmElement>(drag), c.params, c.constrInfo, true);
        write<1272>(drag);
        EXPECT_EQ(stream.trace(), std::string(c.handles) + kElementIds + ", bool true, bool false, bool true");
        EXPECT_EQ(describe(call.queue), c.queue);
        EXPECT_EQ(log.joined(), "A writing QvBmDragCtrlElem, B writing QvBmDragCtrlElem, A writing QvBmDragCtrlElem, B "
                                "writing QvBmDragCtrlElem");
    }
}

TEST_F(ElementWriterTest, ElementWriterRefusesANullElementAndTellsOnceForAnElementOfItsOwn) {
    listen("A");
    EXPECT_THROW(write<37>(QvSmartPtr<QvBmElement>()), QvError);
    EXPECT_EQ(stream.trace(), "");
    EXPECT_TRUE(queue.calls().empty());
    EXPECT_EQ(log.joined(), "");
    auto e = QvBmElement::createObject();
    setElement(e, {}, {}, false);
    write<37>(e);
    EXPECT_EQ(log.joined(), "A writing QvBmElement");
    EXPECT_EQ(queue.calls().size(), 7u);
}

// ElemTypeInfo's parameter set is optional: an empty set queues the empty property and is not
// converted, any other set is converted and queued under "ParamSet"; one handle either way.
TEST_F(ElementWriterTest, ElemTypeInfoQueuesItsParameterSetOnlyWhenItHoldsEntries) {
    struct Case {
        const char* what;
        std::map<QvBmObjectId, QvLmVariant> set;
        const char* queue;
    } cases[] = {
        {"empty", {}, "class : empty"},
        {"one entry", {{id(2), QvVariant(u"x")}}, "property ParamSet: t271[[id 2, [string \"x\"]]]"},
    };
    listen("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        auto info = QvBmElemTypeInfo::createObject();
        auto* impl = QvBmElemTypeInfoInternalImpl::getInternalImpl(info);
        impl->setType(4);
        impl->setSymbolId(id(9));
        impl->setParamSet(c.set);
        write<260>(info);
        EXPECT_EQ(stream.trace(), "int32 4, ElementId0Writer 9, handle 1");
        EXPECT_EQ(describe(call.queue), c.queue);
        EXPECT_EQ(log.joined(), "A writing QvBmElemTypeInfo");
    }
}

// ElementGroup over the element part: an identity transform and no draw-order ids queue the empty
// property each; otherwise the transform as a blob of its 16 doubles and all the ids as one
// type-269 variant, one handle for the whole array.
TEST_F(ElementWriterTest, ElementGroupQueuesItsTransformAndDrawOrderIdsOnlyWhenTheyDifferFromTheirDefaults) {
    QvGeMatrix3d moved = QvGeMatrix3d::kIdentity;
    moved.entry[0][3] = 1;
    moved.entry[1][3] = 2;
    moved.entry[2][3] = 3;
    struct Case {
        const char* what;
        QvGeMatrix3d trf;
        QvArray<QvBmObjectId> drawOrder;
        std::string queue;
    } cases[] = {
        {"both defaults", QvGeMatrix3d::kIdentity, {}, "class : empty; class : empty; "},
        {"a translation and three ids", moved, QvArray<QvBmObjectId>{id(5), id(6), id(7)},
         "property LastUpdatedAttachedParentTrf: blob; property DrawOrderIds: t269[id 5, id 6, id 7]; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        auto group = QvBmElementGroup::createObject();
        setElement(QvSmartPtr<QvBmElement>(group), {}, {}, false);
        auto* impl = QvBmElementGroupInternalImpl::getInternalImpl(group);
        impl->setOffsetFromLevel(1.5);
        impl->setInitialDBViewId(id(2));
        impl->setAttachedParentId(id(3));
        impl->setIsUserChangedElev(true);
        impl->setIsDetailPresentationType(false);
        impl->setLastUpdatedAttachedParentTrf(c.trf);
        impl->setDrawOrderIds(c.drawOrder);
        setProp(group, u"PlacementHelper", QvLmVariant(QvVariant(int32_t(20))));
        setProp(group, u"RefFaces", arrayOf({21, 22}));
        setProp(group, u"GroupViewSpecificData", QvLmVariant(QvVariant(int32_t(23))));
        write<1380>(group);
        EXPECT_EQ(stream.trace(),
                  std::string("handle 1, handle 2, handle 3, handle 4, handle 5, handle 6, int32 0, handle 7, ") +
                      kElementIds +
                      ", bool false, bool false, bool false, double 1.5, ElementId0Writer 2, ElementId0Writer 3, "
                      "bool true, bool false, handle 8, handle 9, handle 10, int32 2, handle 11, handle 12, "
                      "handle 13, int32 0, int32 0, int32 0, int32 0, int32 0");
        std::string queue = describe(call.queue);
        // The transform's blob: its 16 doubles' bytes, checked apart.
        if (call.queue.calls().size() > 7 && call.queue.calls()[7].op == "property") {
            const auto blob = qvQueryX<QvBmBlobObject>(call.queue.calls()[7].value.getRxObjectPtr());
            ASSERT_TRUE(blob);
            EXPECT_EQ(blob->blobImpl()->size(), 128u);
            EXPECT_EQ(std::memcmp(blob->blobImpl()->data(), &c.trf, 128), 0);
            queue.replace(queue.find("blob"), queue.find(";", queue.find("blob")) - queue.find("blob"), "blob");
        }
        EXPECT_EQ(queue,
                  fourClasses("t271[]") +
                      "property GeomSteps: int32 100; property GeomTable: int32 101; "
                      "property CellList: int32 102; " +
                      c.queue +
                      "property PlacementHelper: int32 20; property RefFaces: int32 21; property RefFaces: int32 22; "
                      "property GroupViewSpecificData: int32 23");
    }
}

// DatumPlaneRec: a fixed pair of doubles without a count, and EndBubbleOverrides, a signed byte,
// handed to the unsigned 8-bit writer as the same bits.
TEST_F(ElementWriterTest, DatumPlaneRecWritesItsSignedByteAsTheSameEightBits) {
    auto rec = QvBmDatumPlaneRec::createObject();
    auto* impl = QvBmDatumPlaneRecInternalImpl::getInternalImpl(rec);
    impl->setFreeEnd(1);
    impl->setBubbleEnd(2);
    impl->setFreeEnd3d(3);
    impl->setBubbleEnd3d(4);
    impl->setEndSegmentlengths({0.5, 0.25});
    impl->setDbViewId(id(7));
    impl->setEndBubbleOverrides(-1);
    setProp(rec, u"Leader", QvLmVariant(QvVariant(int32_t(1))));
    setProp(rec, u"FreeEndLeader", QvLmVariant(QvVariant(int32_t(2))));
    listen("A");
    write<1111>(rec);
    EXPECT_EQ(stream.trace(), "double 1, double 2, double 3, double 4, double 0.5, double 0.25, ElementId0Writer 7, "
                              "uint8 255, handle 1, handle 2");
    EXPECT_EQ(describe(queue), "property Leader: int32 1; property FreeEndLeader: int32 2");
    EXPECT_EQ(log.joined(), "A writing QvBmDatumPlaneRec");
}

QvBmEdgePnt edgePnt(double a, double b, double c, double d) {
    QvBmEdgePnt p;
    p.setUV({QvGePoint2d(a, b), QvGePoint2d(c, d)});
    return p;
}

// EdgeGeometry: a counted array of value-class elements, then one without a count holding every
// element it has; value bodies tell no listener.
TEST_F(ElementWriterTest, EdgeGeometryWritesValueElementsWithAndWithoutACount) {
    const QvBmEdgePnt e1 = edgePnt(1, 2, 3, 4), e2 = edgePnt(5, 6, 7, 8), e3 = edgePnt(9, 10, 11, 12);
    struct Case {
        QvArray<QvBmEdgePnt> lastPnts;
        const char* between;  // the tokens of the uncounted array
    } cases[] = {
        {QvArray<QvBmEdgePnt>{e2, e3}, "point2d 5 6, point2d 7 8, point2d 9 10, point2d 11 12, "},
        {QvArray<QvBmEdgePnt>{}, ""},
        {QvArray<QvBmEdgePnt>{e2}, "point2d 5 6, point2d 7 8, "},
    };
    listen("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between);
        stream.clearTokens();
        log.events.clear();
        auto geom = QvBmEdgeGeometry::createObject();
        auto* impl = QvBmEdgeGeometryInternalImpl::getInternalImpl(geom);
        impl->setInteriorEdgePnts(QvArray<QvBmEdgePnt>{e1});
        impl->setFirstAndLastEdgePnts(c.lastPnts);
        impl->setFlags(5);
        write<1308>(geom);
        EXPECT_EQ(stream.trace(), std::string("int32 1, point2d 1 2, point2d 3 4, ") + c.between + "uint8 5");
        EXPECT_EQ(log.joined(), "A writing QvBmEdgeGeometry");
    }
    stream.clearTokens();
    log.events.clear();
    write<1305>(e2);
    QvBmEdgeHistEntry entry;
    entry.setId(9);
    QvBmEdgeHist hist;
    hist.setKeys({1, 2, 3, 4});
    entry.setHist(hist);
    write<103>(entry);
    EXPECT_EQ(stream.trace(), "point2d 5 6, point2d 7 8, int32 9, int32 1, int32 2, int32 3, int32 4");
    EXPECT_EQ(log.joined(), "");
    EXPECT_TRUE(queue.calls().empty());
}

// DivisionEditModeMgr → EditModeMgr → AppInfo (chunk 2): every listener hears each level before
// the first value, the static integer of the application information comes first.
TEST_F(ElementWriterTest, DivisionEditModeMgrTellsEveryLevelThenWritesTheApplicationInformationFirst) {
    listen("A");
    ctx.listeners.append(QvSmartPtr<WritingListener>());
    listen("B");
    queue.presetStaticInteger(5);
    auto mgr = QvBmDivisionEditModeMgr::createObject();
    auto* edit = QvBmEditModeMgrInternalImpl::getInternalImpl(QvSmartPtr<QvBmEditModeMgr>(mgr));
    edit->setBaseEditedElemId(id(21));
    edit->setInEditMode(1);
    write<1239>(mgr);
    EXPECT_EQ(stream.trace(), "uint32 5, ElementId0Writer 21, int32 1");
    EXPECT_EQ(describe(queue), "static Database: empty");
    std::string expected;
    for (int level = 0; level < 3; ++level)
        expected +=
            std::string(level ? ", " : "") + "A writing QvBmDivisionEditModeMgr, B writing QvBmDivisionEditModeMgr";
    EXPECT_EQ(log.joined(), expected);
}

// AnalyticalMember (chunk 1) → AnalyticalElement (chunk 1) → Element: three notices, then the
// element part, the analytical element's values and the member's own.
TEST_F(ElementWriterTest, AnalyticalMemberWritesThreeLevelsThroughTheElementPart) {
    listen("A");
    auto member = QvBmAnalyticalMember::createObject();
    setElement(QvSmartPtr<QvBmElement>(member), {}, {}, false);
    const QvSmartPtr<QvBmAnalyticalElement> element(member);
    setProp(element, u"BaseConnectorManager", QvLmVariant(QvVariant(int32_t(40))));
    auto* e = QvBmAnalyticalElementInternalImpl::getInternalImpl(element);
    e->setAnalyzeAs(2);
    e->setMaterialId(id(31));
    e->setStructuralRole(3);
    setProp(member, u"CrossSectionProfile", QvLmVariant(QvVariant(int32_t(50))));
    setProp(member, u"Curve", QvLmVariant(QvVariant(int32_t(51))));
    auto* m = QvBmAnalyticalMemberInternalImpl::getInternalImpl(member);
    m->setCrossSectionRotation(0.5);
    m->setHighestAssocLevel(id(32));
    m->setLowestAssocLevel(id(33));
    m->setSectionType(id(34));
    write<269>(member);
    EXPECT_EQ(stream.trace(),
              std::string("handle 1, handle 2, handle 3, handle 4, handle 5, handle 6, int32 0, handle 7, ") +
                  kElementIds +
                  ", bool false, bool false, bool false, handle 8, int32 2, ElementId0Writer 31, int32 3, "
                  "handle 9, handle 10, double 0.5, ElementId0Writer 32, ElementId0Writer 33, ElementId0Writer 34");
    EXPECT_EQ(describe(queue),
              fourClasses("t271[]") +
                  "property GeomSteps: int32 100; property GeomTable: int32 101; property CellList: int32 102; "
                  "property BaseConnectorManager: int32 40; property CrossSectionProfile: int32 50; "
                  "property Curve: int32 51");
    EXPECT_EQ(log.joined(),
              "A writing QvBmAnalyticalMember, A writing QvBmAnalyticalMember, A writing QvBmAnalyticalMember");
}

// Database (chunk 0) with its sub-object DevBranchInfo: the sub-object is told after the values
// before it are written; a null one fails there, the values before it staying in the stream.
TEST_F(ElementWriterTest, DatabaseWritesItsDevBranchInfoInPlaceAndFailsOnANullOne) {
    for (const bool withBranch : {true, false}) {
        SCOPED_TRACE(withBranch ? "with a branch" : "without");
        FreshCall call(*this);
        call.queue.presetStaticInteger(9);
        ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
        listen("A");
        auto db = QvBmDatabase::createObject();
        setProp(db, u"ElementTable", QvLmVariant(QvVariant(int32_t(1))));
        setProp(db, u"AppInfoArr", arrayOf({2, 3}));
        setProp(db, u"ContentTable", QvLmVariant(QvVariant(int32_t(4))));
        int32_t n = 5;
        for (const char16_t* p : {u"AppInfoManager", u"StyleSettings", u"History", u"SteelModelInfo", u"PartitionTable",
                                  u"NobleSecondaryData"})
            setProp(db, p, QvLmVariant(QvVariant(n++)));
        auto* impl = QvBmDatabaseInternalImpl::getInternalImpl(db);
        impl->setOwnerFamilyId(id(41));
        impl->setOwnerFamilyContainingGroupId(id(42));
        if (withBranch) {
            auto branch = QvBmDevBranchInfo::createObject();
            auto* b = QvBmDevBranchInfoInternalImpl::getInternalImpl(branch);
            b->setDevBranchId(3);
            b->setSyncVersion(4);
            impl->setDevBranchInfo(branch);
        }
        impl->setIsGroupFile(true);
        impl->setCorruptDocument(false);
        impl->setIsCoreDocument(true);
        const std::string before = "handle 1, int32 2, handle 2, handle 3, handle 4, uint32 9, handle 5, handle 6, "
                                   "handle 7, handle 8, handle 9, "
                                   "handle 10, ElementId0Writer 41, ElementId0Writer 42";
        if (withBranch) {
            write<28>(db);
            // The empty upgrade and build arrays, then the last handle.
            EXPECT_EQ(stream.trace(),
                      before + ", int32 3, int32 4, bool true, bool false, bool true, int32 0, int32 0, handle 11");
            EXPECT_EQ(log.joined(), "A writing QvBmDatabase, A writing QvBmDevBranchInfo");
        } else {
            try {
                write<28>(db);
                ADD_FAILURE() << "a null sub-object is refused";
            } catch (const QvError& e) {
                EXPECT_EQ(e.code(), 295);
            }
            EXPECT_EQ(stream.trace(), before);
            EXPECT_EQ(log.joined(), "A writing QvBmDatabase");
        }
        EXPECT_EQ(call.queue.calls().size(), withBranch ? 12u : 11u);
    }
}

}  // namespace
