// Golden traces of the class writers from the reference tables to the stairs, written by hand: a
// schedule schema's colours packed before they are written, schedule field ids from an int32 and
// from an id, a schedule's table part by the platform's writer, arrays nested with and without
// counts, a value class nested twice, maps of objects through pair records over a base part of
// chunk 2, a three-level chain, a reference table's four parameter sets after its element part,
// a room's optional location item, a matrix blob queued whatever it holds, and display settings
// that hold themselves.
#include "writer_fixture.h"

#include <write2023/184.h>
#include <write2023/769.h>
#include <write2023/773.h>
#include <write2023/776.h>
#include <write2023/3486.h>
#include <write2023/3493.h>
#include <write2023/3494.h>
#include <write2023/3569.h>
#include <write2023/3591.h>
#include <write2023/3620.h>
#include <write2023/3623.h>
#include <write2023/3628.h>
#include <write2023/3630.h>
#include <write2023/3631.h>
#include <write2023/3636.h>
#include <write2023/3649.h>
#include <write2023/3693.h>
#include <write2023/3710.h>

#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmCircuitId.h>
#include <strake/qvbm/QvBmElement.h>
#include <strake/qvbm/QvBmForeignElemRef.h>
#include <strake/qvbm/QvBmRectOpeningData.h>
#include <strake/qvbm/QvBmRefTableData.h>
#include <strake/qvbm/QvBmRefTableElem.h>
#include <strake/qvbm/QvBmRefTableInfo.h>
#include <strake/qvbm/QvBmRefTableKey.h>
#include <strake/qvbm/QvBmRefTableKeyData.h>
#include <strake/qvbm/QvBmRepeaterBounds.h>
#include <strake/qvbm/QvBmRepeaterCoordinates.h>
#include <strake/qvbm/QvBmRepeaterDeltas.h>
#include <strake/qvbm/QvBmRepeaterPointRepeatRule.h>
#include <strake/qvbm/QvBmRoomBoundingItem.h>
#include <strake/qvbm/QvBmRoomElem.h>
#include <strake/qvbm/QvBmRvtLinkDisplaySettings.h>
#include <strake/qvbm/QvBmSSE_CornerVertex.h>
#include <strake/qvbm/QvBmSSE_ExplicitCrease.h>
#include <strake/qvbm/QvBmSSE_Vertex.h>
#include <strake/qvbm/QvBmScheduleData.h>
#include <strake/qvbm/QvBmScheduleFieldExpression.h>
#include <strake/qvbm/QvBmScheduleFieldId.h>
#include <strake/qvbm/QvBmScheduleFilter.h>
#include <strake/qvbm/QvBmScheduleSchema.h>
#include <strake/qvbm/QvBmSectionGraphicsViewData.h>
#include <strake/qvbm/QvBmSiteMgr.h>
#include <strake/qvbm/QvBmSiteMgrBase.h>
#include <strake/qvbm/QvBmSketchPlane.h>

#include <cstring>
#include <functional>

using namespace writers_test;
using testkit::describe;

namespace {

using ReferenceToStairsWriters = ClassWriterTest;

QvBmForeignElemRef ref(int32_t id) {
    QvBmForeignElemRef r;
    r.setId(id);
    return r;
}

QvBmScheduleFieldId fieldId(int32_t value) {
    QvBmScheduleFieldId f;
    std::memcpy(f.bytes, &value, sizeof value);
    return f;
}

// An element part whose values are all defaults, its four parameter sets empty.
void setDefaultElement(const QvSmartPtr<QvBmElement>& e) {
    setProp(e, u"GeomSteps", QvLmVariant(QvVariant(int32_t(100))));
    setProp(e, u"GeomTable", QvLmVariant(QvVariant(int32_t(101))));
    setProp(e, u"ConstrInfo", arrayOf({}));
    setProp(e, u"CellList", QvLmVariant(QvVariant(int32_t(102))));
}

// What that element part writes: seven handles (four parameter sets, three properties), the
// empty ConstrInfo array, the document access, the eight null ids and three flags.
const char* const kDefaultElementPart =
    "handle 1, handle 2, handle 3, handle 4, handle 5, handle 6, int32 0, handle 7, ControlledDocAccess0Writer 0, "
    "ElementId0Writer 0, ElementId0Writer 0, ElementId0Writer 0, ElementId0Writer 0, ElementId0Writer 0, "
    "ElementId0Writer 0, ElementId0Writer 0, ElementId0Writer 0, bool false, bool false, bool false";

// ScheduleSchema: three property arrays and a property around the schedule field ids; both
// striped-row colours packed into two uint32 values with no count (method 200 is 0x01000000
// whatever its channels, otherwise red is the lowest byte); then the ints, the 21 flags and the
// two titles.
TEST_F(ReferenceToStairsWriters, ScheduleSchemaPacksBothStripedRowColoursAndWritesThemWithoutACount) {
    auto s = QvBmScheduleSchema::createObject();
    auto* impl = QvBmScheduleSchemaInternalImpl::getInternalImpl(s);
    setProp(s, u"SortFieldArray", arrayOf({1}));
    setProp(s, u"Fields", arrayOf({}));
    setProp(s, u"FilterArray", arrayOf({2, 3}));
    setProp(s, u"EmbeddedSchema", QvLmVariant(QvVariant(int32_t(4))));
    impl->setFieldIds(QvArray<QvBmScheduleFieldId>{fieldId(3)});
    impl->setCategoryId(id(11));
    impl->setFamilyId(id(12));
    impl->setAreaSchemeId(id(13));
    impl->setTitleBlockInstId(id(14));
    impl->setKeynotingSystemId(id(15));
    impl->setScheduleInstanceId(id(16));
    impl->setBodyGridCategoryId(id(17));
    impl->setOutlineGridCategoryId(id(18));
    impl->setTitleUnderlineCategoryId(id(19));
    impl->setColumnHeaderUnderlineCategoryId(id(20));
    impl->setZoneSchemeId(id(21));
    impl->setStripedRowsColors({QvBmCmColor(200, 1, 2, 3), QvBmCmColor(0, 0x11, 0x22, 0x33)});
    impl->setNextFieldId(4);
    impl->setNextHeaderId(5);
    impl->setRoomScheduleFilter(6);
    // The first, third, ... of the 21 flags in table order are set.
    impl->setIsInstanceSchedule(true);
    impl->setIsMaterialSchedule(true);
    impl->setIsIncludeLinkedFiles(true);
    impl->setIsShowGrandTotalTitle(true);
    impl->setIsShowGridLines(true);
    impl->setStripedRows(true);
    impl->setIsUnderlineTitle(true);
    impl->setIsShowTitle(true);
    impl->setIsShowInitialSpacer(true);
    impl->setIsEmbedded(true);
    impl->setIsFixedHeight(true);
    impl->setAltScheduleTitle(QvString(u"T"));
    impl->setGrandTotalTitle(QvString(u"G"));
    listen("A");
    write<3636>(s);
    std::string flags;
    for (int k = 0; k < 21; ++k) flags += k % 2 ? ", bool false" : ", bool true";
    EXPECT_EQ(
        stream.trace(),
        "int32 1, handle 1, int32 0, int32 1, ScheduleFieldId0Writer 3 0 0 0, int32 2, handle 2, handle 3, handle 4, "
        "int32 0, ElementId0Writer 11, ElementId0Writer 12, ElementId0Writer 13, ElementId0Writer 14, "
        "ElementId0Writer 15, ElementId0Writer 16, ElementId0Writer 17, ElementId0Writer 18, ElementId0Writer 19, "
        "ElementId0Writer 20, ElementId0Writer 21, uint32 16777216, uint32 3351057, int32 4, int32 5, int32 6" +
            flags + ", string \"T\", string \"G\"");
    EXPECT_EQ(describe(queue),
              "property SortFieldArray: int32 1; property FilterArray: int32 2; property FilterArray: int32 3; "
              "property EmbeddedSchema: int32 4");
    EXPECT_EQ(log.joined(), "A writing QvBmScheduleSchema");
}

// An int32 field id goes through the schedule-field-id writer as the id holding it: the same bytes
// as a field id of its own. A schedule data's table part is the platform writer's, told once.
TEST_F(ReferenceToStairsWriters, ScheduleFieldIdsFromAnInt32AndFromAnIdWriteTheSameBytes) {
    auto e = QvBmScheduleFieldExpression::createObject();
    QvBmScheduleFieldExpressionInternalImpl::getInternalImpl(e)->setFieldId(7);
    auto f = QvBmScheduleFilter::createObject();
    auto* fimpl = QvBmScheduleFilterInternalImpl::getInternalImpl(f);
    fimpl->setFieldId(fieldId(7));
    fimpl->setFilterType(QvBm::ScheduleFilterType::Enum(2));
    EXPECT_EQ(writtenBy<3630>(e), "ScheduleFieldId0Writer 7 0 0 0");
    const std::string filter = writtenBy<3631>(f);
    EXPECT_EQ(filter.substr(0, filter.find(',')), "ScheduleFieldId0Writer 7 0 0 0");
    QvBmScheduleFieldExpressionInternalImpl::getInternalImpl(e)->setFieldId(-1);
    EXPECT_EQ(writtenBy<3630>(e), "ScheduleFieldId0Writer 255 255 255 255");

    listen("A");
    write<3628>(QvBmScheduleData::createObject());
    EXPECT_EQ(stream.trace(), "TableData0Writer 1");
    EXPECT_EQ(log.joined(), "A writing QvBmScheduleData");
    EXPECT_TRUE(queue.calls().empty());
}

// Fixed arrays nested in fixed arrays write no count at either level; an array of arrays counts
// the outer level only; an array the row writes without a count is as long as it is.
TEST_F(ReferenceToStairsWriters, NestedArraysWriteTheCountsTheirRowsStateAndNoOther) {
    struct Case {
        const char* what;
        std::function<std::string()> write;
        const char* trace;
    } cases[] = {
        {"an opening's two point triples, its corners and face id",
         [&] {
             auto o = QvBmRectOpeningData::createObject();
             auto* impl = QvBmRectOpeningDataInternalImpl::getInternalImpl(o);
             impl->setAPoint({{{1, 2, 3}, {4, 5, 6}}});
             impl->setLowerLeftCorner(QvGePoint2d(7, 8));
             impl->setUpperRightCorner(QvGePoint2d(9, 10));
             impl->setNUvFaceId(11);
             return writtenBy<3486>(o);
         },
         "double 1, double 2, double 3, double 4, double 5, double 6, point2d 7 8, point2d 9 10, int32 11"},
        {"section view lengths: an outer count, inner arrays without one",
         [&] {
             auto d = QvBmSectionGraphicsViewData::createObject();
             auto* impl = QvBmSectionGraphicsViewDataInternalImpl::getInternalImpl(d);
             impl->setEndVisLengths(QvArray<QvArray<double>>{{1.5, 2.5, 3.5}, {4.5, 5.5}});
             impl->setVisSegLengthStart(6);
             impl->setHorzExtents({7, 8});
             impl->setVertExtents({9, 10});
             impl->setCroppedHorzExtents({11, 12});
             impl->setEnd1Mark(1);
             impl->setEnd2Mark(2);
             impl->setIsHideLine(true);
             return writtenBy<3649>(d);
         },
         "int32 2, double 1.5, double 2.5, double 3.5, double 4.5, double 5.5, double 6, double 7, double 8, "
         "double 9, double 10, double 11, double 12, int32 1, int32 2, bool true"},
        {"section view lengths with an empty inner array",
         [&] {
             auto d = QvBmSectionGraphicsViewData::createObject();
             QvBmSectionGraphicsViewDataInternalImpl::getInternalImpl(d)->setEndVisLengths(
                 QvArray<QvArray<double>>{{}, {1}});
             return writtenBy<3649>(d);
         },
         "int32 2, double 1, double 0, double 0, double 0, double 0, double 0, double 0, double 0, int32 0, int32 0, "
         "bool false"},
        {"a crease's vertex tags without a count",
         [&] {
             auto c = QvBmSSE_ExplicitCrease::createObject();
             auto* impl = QvBmSSE_ExplicitCreaseInternalImpl::getInternalImpl(c);
             impl->setId(5);
             impl->setVertexTags(QvArray<int32_t>{7, 8, 9});
             return writtenBy<3623>(c);
         },
         "int32 5, int32 7, int32 8, int32 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.write(), c.trace) << c.what;
}

// SSE_CornerVertex: its vertex object in full (told to the listener after the corner), the tags
// without a count, then the loop; a null vertex stops the corner after nothing of its own.
TEST_F(ReferenceToStairsWriters, CornerVertexWritesItsVertexObjectInFullAndItsTagsWithoutACount) {
    auto v = QvBmSSE_Vertex::createObject();
    auto* vimpl = QvBmSSE_VertexInternalImpl::getInternalImpl(v);
    vimpl->setXYLocation(QvGePoint2d(1, 2));
    vimpl->setOffset(0.5);
    vimpl->setId(3);
    auto c = QvBmSSE_CornerVertex::createObject();
    auto* impl = QvBmSSE_CornerVertexInternalImpl::getInternalImpl(c);
    impl->setVertex(v);
    impl->setEdgeTags(QvArray<int32_t>{7, 8, 9});
    impl->setLoop(4);
    listen("A");
    write<3620>(c);
    EXPECT_EQ(stream.trace(), "point2d 1 2, double 0.5, int32 3, int32 7, int32 8, int32 9, int32 4");
    EXPECT_EQ(log.joined(), "A writing QvBmSSE_CornerVertex, A writing QvBmSSE_Vertex");

    impl->setEdgeTags({});
    EXPECT_EQ(writtenBy<3620>(c), "point2d 1 2, double 0.5, int32 3, int32 4");

    impl->setVertex(QvSmartPtr<QvBmSSE_Vertex>());
    stream.clearTokens();
    log.events.clear();
    EXPECT_EQ(errorOf([&] { write<3620>(c); }), 295);
    EXPECT_EQ(stream.trace(), "");
    EXPECT_EQ(log.joined(), "A writing QvBmSSE_CornerVertex");
}

// RepeaterBounds: the coordinates value class written twice in place, with no listener call of
// its own; the repeat rule's fixed pair of delta objects stops at a null second one.
TEST_F(ReferenceToStairsWriters, RepeaterBoundsWritesItsCoordinateValuesInPlace) {
    QvBmRepeaterCoordinates lower, upper;
    lower.setCoordinates({1, 2});
    lower.setNumDimensions(2);
    upper.setCoordinates({4, 5});
    upper.setNumDimensions(1);
    auto b = QvBmRepeaterBounds::createObject();
    auto* impl = QvBmRepeaterBoundsInternalImpl::getInternalImpl(b);
    impl->setLowerBounds(lower);
    impl->setNumDimensions(3);
    impl->setUpperBounds(upper);
    impl->setIsCyclical({true, false});
    listen("A");
    write<776>(b);
    EXPECT_EQ(stream.trace(), "int32 1, int32 2, int32 2, int32 3, int32 4, int32 5, int32 1, bool true, bool false");
    EXPECT_EQ(log.joined(), "A writing QvBmRepeaterBounds");
    EXPECT_EQ(writtenBy<769>(lower), "int32 1, int32 2, int32 2");

    auto delta = QvBmRepeaterDeltas::createObject();
    auto* dimpl = QvBmRepeaterDeltasInternalImpl::getInternalImpl(delta);
    dimpl->setDeltas({6, 7});
    dimpl->setNumDimensions(2);
    auto rule = QvBmRepeaterPointRepeatRule::createObject();
    auto* rimpl = QvBmRepeaterPointRepeatRuleInternalImpl::getInternalImpl(rule);
    rimpl->setNumDimensions(2);
    rimpl->setRepeatVectors({delta, QvSmartPtr<QvBmRepeaterDeltas>()});
    stream.clearTokens();
    log.events.clear();
    EXPECT_EQ(errorOf([&] { write<773>(rule); }), 295);
    EXPECT_EQ(stream.trace(), "int32 2, int32 6, int32 7, int32 2");
    EXPECT_EQ(log.joined(), "A writing QvBmRepeaterPointRepeatRule, A writing QvBmRepeaterDeltas");
}

// RefTableInfo over AppInfo (chunk 2): the static integer first, then two maps in ascending key
// order through their pair records, each key before its whole value object; the value-class key
// writes its category id alone and tells nobody. A null value object stops after its key.
TEST_F(ReferenceToStairsWriters, RefTableInfoWritesItsAppInfoPartThenTwoMapsOfObjectsInKeyOrder) {
    auto data = [](std::initializer_list<QvBmObjectId> entries, QvBmObjectId param) {
        auto d = QvBmRefTableData::createObject();
        auto* impl = QvBmRefTableDataInternalImpl::getInternalImpl(d);
        impl->setEntryIds(QvArray<QvBmObjectId>(entries));
        impl->setParamId(param);
        return d;
    };
    auto keyData = [](std::initializer_list<QvBmObjectId> ids) {
        auto k = QvBmRefTableKeyData::createObject();
        QvBmRefTableKeyDataInternalImpl::getInternalImpl(k)->setRefTableIds(QvArray<QvBmObjectId>(ids));
        return k;
    };
    auto key = [](QvBmObjectId category) {
        QvBmRefTableKey k;
        k.setCategoryId(category);
        return k;
    };
    auto info = QvBmRefTableInfo::createObject();
    auto* impl = QvBmRefTableInfoInternalImpl::getInternalImpl(info);
    impl->setRefTableData({{id(7), data({id(70)}, id(71))}, {id(3), data({}, id(31))}});
    impl->setRefTableKeyData({{key(id(9)), keyData({id(90), id(91)})}, {key(id(5)), keyData({})}});
    setProp(QvSmartPtr<QvBmAppInfo>(info), u"Database", QvLmVariant(QvVariant(int32_t(1))));
    queue.presetStaticInteger(-2);
    listen("A");
    write<3494>(info);
    EXPECT_EQ(
        stream.trace(),
        "uint32 4294967294, "
        "int32 2, ElementId0Writer 3, int32 0, ElementId0Writer 31, ElementId0Writer 7, int32 1, ElementId0Writer 70, "
        "ElementId0Writer 71, "
        "int32 2, ElementId0Writer 5, int32 0, ElementId0Writer 9, int32 2, ElementId0Writer 90, ElementId0Writer 91");
    EXPECT_EQ(describe(queue), "static Database: int32 1");
    EXPECT_EQ(log.joined(), "A writing QvBmRefTableInfo, A writing QvBmRefTableInfo, A writing QvBmRefTableData, "
                            "A writing QvBmRefTableData, A writing QvBmRefTableKeyData, A writing QvBmRefTableKeyData");

    impl->setRefTableData({{id(7), QvSmartPtr<QvBmRefTableData>()}});
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<3494>(info); }), 295);
    EXPECT_EQ(stream.trace(), "uint32 4294967294, int32 1, ElementId0Writer 7");
}

// SiteMgr writes nothing of its own: its base part over AppInfo, every listener told at each of
// the three levels, the most derived first, a null listener skipped each time.
TEST_F(ReferenceToStairsWriters, SiteMgrTellsEveryListenerAtEachOfItsThreeLevels) {
    auto m = QvBmSiteMgr::createObject();
    auto* base = QvBmSiteMgrBaseInternalImpl::getInternalImpl(QvSmartPtr<QvBmSiteMgrBase>(m));
    base->setTrueNorthId(id(1));
    base->setDefaultContourRangeId(id(2));
    setProp(QvSmartPtr<QvBmAppInfo>(m), u"Database", QvLmVariant(QvVariant(int32_t(1))));
    queue.presetStaticInteger(5);
    listen("A");
    ctx.listeners.append(QvSmartPtr<WritingListener>());
    listen("B");
    write<3693>(m);
    EXPECT_EQ(stream.trace(), "uint32 5, ElementId0Writer 1, ElementId0Writer 2");
    EXPECT_EQ(log.joined(),
              "A writing QvBmSiteMgr, B writing QvBmSiteMgr, A writing QvBmSiteMgr, B writing QvBmSiteMgr, "
              "A writing QvBmSiteMgr, B writing QvBmSiteMgr");
}

// RefTableElem after its element part: the schedule id, the name, then the whole parameter map
// converted afresh and queued under each of the four classes (an empty map as well), one handle
// each.
TEST_F(ReferenceToStairsWriters, RefTableElemQueuesItsParameterMapUnderFourClassesAfterItsElementPart) {
    struct Case {
        const char* what;
        std::map<QvBmObjectId, QvLmVariant> params;
        const char* map;
    } cases[] = {
        {"two parameters",
         {{id(5), QvVariant(int32_t(1))}, {id(2), QvVariant(u"x")}},
         "t271[[id 2, [string \"x\"]], [id 5, [int32 1]]]"},
        {"no parameter", {}, "t271[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        auto e = QvBmRefTableElem::createObject();
        setDefaultElement(QvSmartPtr<QvBmElement>(e));
        auto* impl = QvBmRefTableElemInternalImpl::getInternalImpl(e);
        impl->setScheduleId(id(9));
        impl->setName(QvString(u"R"));
        impl->setRefTableParams(c.params);
        write<3493>(e);
        EXPECT_EQ(stream.trace(), std::string(kDefaultElementPart) +
                                      ", ElementId0Writer 9, string \"R\", handle 8, handle 9, handle 10, handle 11");
        ASSERT_EQ(call.queue.calls().size(), 11u);
        const char* classes[] = {"ParamValueSetDouble", "ParamValueSetInt", "ParamValueSetAString",
                                 "ParamValueSetElementId"};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(call.queue.calls()[7 + k].op, "class");
            EXPECT_EQ(call.queue.calls()[7 + k].name, classes[k]);
            EXPECT_EQ(describe(call.queue.calls()[7 + k].value), c.map);
        }
    }
}

// RoomElem's location item: equal to a default item it queues the empty value of no class,
// otherwise a blob of the item's 16 bytes under "SpaceRoomLocationInfo"; one handle either way,
// between the placement handle and the bounding elements.
TEST_F(ReferenceToStairsWriters, RoomElemQueuesItsLocationItemOnlyWhenItDiffersFromTheDefault) {
    QvBmRoomBoundingItem set;
    set.setLinkInstOrHostId(id(4));
    set.setLinkRef(ref(6));
    struct Case {
        const char* what;
        QvBmRoomBoundingItem item;
        bool blob;
    } cases[] = {{"default", QvBmRoomBoundingItem(), false}, {"set", set, true}};
    const std::string circuit = writtenBy<184>(QvBmCircuitId());
    std::string values = "int32 0, point2d 0 0";
    for (int k = 0; k < 28; ++k) values += ", double 0";
    for (int k = 0; k < 5; ++k) values += ", int32 0";
    for (int k = 0; k < 8; ++k) values += ", ElementId0Writer 0";
    values += ", " + circuit + ", bool false, bool false, bool false, bool false";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        auto r = QvBmRoomElem::createObject();
        setDefaultElement(QvSmartPtr<QvBmElement>(r));
        setProp(r, u"Placement", QvLmVariant(QvVariant(int32_t(8))));
        setProp(r, u"ReferenceFaces", arrayOf({}));
        auto* impl = QvBmRoomElemInternalImpl::getInternalImpl(r);
        impl->setSpaceRoomLocationInfo(c.item);
        impl->setVolumeBoundingElems(QvArray<QvBmRoomBoundingItem>{set});
        write<3569>(r);
        EXPECT_EQ(stream.trace(), std::string(kDefaultElementPart) + ", " + values +
                                      ", handle 8, handle 9, int32 1, ElementId0Writer 4, int32 6, int32 0");
        ASSERT_EQ(call.queue.calls().size(), 9u);
        if (c.blob) expectBlob(call.queue.calls()[8], "SpaceRoomLocationInfo", c.item, 16);
        else expectEmptyProperty(call.queue.calls()[8]);
    }
}

// SketchPlane's transformation is a blob of its 128 bytes whatever it holds, the identity too.
TEST_F(ReferenceToStairsWriters, SketchPlaneQueuesItsTransformationAsABlobEvenWhenItIsTheIdentity) {
    QvGeMatrix3d moved = QvGeMatrix3d::kIdentity;
    moved.entry[0][3] = 5;
    for (const QvGeMatrix3d& m : {QvGeMatrix3d::kIdentity, moved}) {
        FreshCall call(*this);
        auto p = QvBmSketchPlane::createObject();
        setDefaultElement(QvSmartPtr<QvBmElement>(p));
        setProp(p, u"Plane", QvLmVariant(QvVariant(int32_t(3))));
        auto* impl = QvBmSketchPlaneInternalImpl::getInternalImpl(p);
        impl->setTransformation(m);
        impl->setUserId(id(2));
        impl->setIsFlipZ(true);
        write<3710>(p);
        EXPECT_EQ(stream.trace(),
                  std::string(kDefaultElementPart) + ", handle 8, handle 9, ElementId0Writer 2, bool true");
        ASSERT_EQ(call.queue.calls().size(), 9u);
        expectBlob(call.queue.calls()[8], "Transformation", m, 128);
    }
}

// Display settings nest further display settings by value; settings that hold themselves are
// refused with QvError 145 at the nesting bound instead of overflowing the stack.
TEST_F(ReferenceToStairsWriters, DisplaySettingsThatHoldThemselvesAreRefusedAtTheNestingBound) {
    auto inner = QvBmRvtLinkDisplaySettings::createObject();
    QvBmRvtLinkDisplaySettingsInternalImpl::getInternalImpl(inner)->setDetailLevel(3);
    auto outer = QvBmRvtLinkDisplaySettings::createObject();
    auto* impl = QvBmRvtLinkDisplaySettingsInternalImpl::getInternalImpl(outer);
    impl->setNestedLinksMap({{ref(2), inner}});
    impl->setDesignOptionsMap({{ref(5), ref(6)}});
    // The 24 int32 values (three of them foreign references) with the detail level ninth, then the
    // six flags.
    auto leading = [](int32_t detailLevel) {
        std::string t;
        for (int k = 0; k < 24; ++k) t += (k ? ", int32 " : "int32 ") + std::to_string(k == 8 ? detailLevel : 0);
        for (int k = 0; k < 6; ++k) t += ", bool false";
        return t;
    };
    EXPECT_EQ(writtenBy<3591>(outer), leading(0) + ", int32 0, int32 1, int32 5, int32 6, int32 1, int32 2, " +
                                          leading(3) + ", int32 0, int32 0, int32 0, int32 0, int32 0");

    impl->setNestedLinksMap({{ref(1), outer}});
    EXPECT_EQ(errorOf([&] { writtenBy<3591>(outer); }), 145);
    // The cycle of counted pointers is broken so that the audit sees every object gone.
    impl->setNestedLinksMap({});
}

}  // namespace
