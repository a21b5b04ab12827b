// Golden traces of the class writers of geometry nodes, cutters, groups and host objects, written
// by hand: pairs of static integers from array-valued properties, the optional bounded space, the
// optional parameter map, an id built from an int32, a signed byte, and the shared base parts
// (geometry step, group helper, app info) that end the chains of other chunks.
#include "writer_fixture.h"

#include <write2023/96.h>
#include <write2023/386.h>
#include <write2023/1044.h>
#include <write2023/1301.h>
#include <write2023/1327.h>
#include <write2023/2023.h>
#include <write2023/2050.h>
#include <write2023/2154.h>
#include <write2023/2191.h>
#include <write2023/2209.h>
#include <write2023/2248.h>

#include <strake/qvbm/QvBmAbsCurveGStep.h>
#include <strake/qvbm/QvBmAppearanceAssetElemGroupHelper.h>
#include <strake/qvbm/QvBmBoundedSpace.h>
#include <strake/qvbm/QvBmFormulaTokenScheduleField.h>
#include <strake/qvbm/QvBmGCSElemTracking.h>
#include <strake/qvbm/QvBmGEdge.h>
#include <strake/qvbm/QvBmGInfo.h>
#include <strake/qvbm/QvBmGNode.h>
#include <strake/qvbm/QvBmGenericBoundedSpaceCutter.h>
#include <strake/qvbm/QvBmGenericGeomCutter.h>
#include <strake/qvbm/QvBmGeomGenerator.h>
#include <strake/qvbm/QvBmGeomStep.h>
#include <strake/qvbm/QvBmGeomStepList.h>
#include <strake/qvbm/QvBmGroupHelper.h>
#include <strake/qvbm/QvBmGroupInstToPlaceData.h>
#include <strake/qvbm/QvBmGroupMemberPath.h>
#include <strake/qvbm/QvBmGroupMemberUniqueData.h>
#include <strake/qvbm/QvBmHalftoneUnderlaySettingsAppInfo.h>
#include <strake/qvbm/QvBmHtmlViewElementTracker.h>
#include <strake/qvbm/QvBmPartitionId.h>

#include <cstring>
#include <functional>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;

namespace {

using GeometryNodeHostWriterTest = ClassWriterTest;

// Runs a write that may stop at a class that has no write body in this module;
// what was written up to there is what the test compares.
void writeUpToPending(const std::function<void()>& write) {
    // Only QvError_NoWriteBody is swallowed. Any other error passes through and fails the test
    // that made the call.
    try {
        write();
    } catch (const QvError_NoWriteBody&) {
    }
}

// -- Two static integers per array-valued property -------------------------------------------------

QvSmartPtr<QvBmGEdge> edge() {
    // The info fills the first four tokens of the edge's trace: tag 7, control command 8, style id
    // 9 and flags 16, which is 0x10. The pair properties are left for the tests to set.
    auto e = QvBmGEdge::createObject();
    QvBmGInfo info;
    info.setTag(7);
    info.setControlCommand(8);
    info.setGStyleElemId(id(9));
    info.setFlags(0x10);
    QvBmGNodeInternalImpl::getInternalImpl(QvSmartPtr<QvBmGNode>(e))->setGInfo(info);
    return e;
}

TEST_F(GeometryNodeHostWriterTest, GEdgeWritesTheFirstTwoElementsOfEachPropertyAsStaticIntegers) {
    auto e = edge();
    setProp(e, u"Faces", arrayOf({1, 2, 9}));  // only the first two are written
    setProp(e, u"Next", arrayOf({3, 4}));
    setProp(e, u"Prev", arrayOf({5, 6}));
    listen("A");
    // The edge points are records of another chunk: the trace runs up to the empty interior points.
    writeUpToPending([&] { write<1301>(e); });
    std::string first;
    // Eleven tokens are compared: four from the info, six static integers and the zero count of
    // interior points. The size test keeps a shorter trace from being read past its end, and the
    // comparison then reports it.
    for (size_t k = 0; k < 11 && k < stream.tokens().size(); ++k) first += (k ? ", " : "") + stream.tokens()[k];
    EXPECT_EQ(first, "int32 7, int32 8, ElementId0Writer 9, uint32 16, "
                     "uint32 1, uint32 2, uint32 3, uint32 4, uint32 5, uint32 6, int32 0");
    ASSERT_EQ(queue.calls().size(), 6u) << "each element through getStaticInteger, nothing queued";
    const char* const names[] = {"Faces", "Faces", "Next", "Next", "Prev", "Prev"};
    // The values were set as 1 to 6 in property order, so call k must carry k + 1. Call 2, for
    // example, is the first element of Next and carries 3. The 9 in Faces never reaches the queue.
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(queue.calls()[k].op, "static");
        EXPECT_EQ(queue.calls()[k].name, names[k]);
        EXPECT_EQ(queue.calls()[k].value, QvLmVariant(QvVariant(int32_t(k + 1))));
    }
    // One write tells the listener of the edge twice, both times under the object's own class and
    // not under that of its base.
    EXPECT_EQ(log.joined(), "A writing QvBmGEdge, A writing QvBmGEdge");
}

// The pairs are read element by element with no length test beforehand, so the tokens before the
// missing element are already in the stream when the error is raised. With Next holding only 3,
// the values 1, 2 and 3 are out; with Faces empty, only the four info tokens are. Prev is complete
// in both cases but is never reached.
TEST_F(GeometryNodeHostWriterTest, GEdgeWithAShortPairFailsAtItsMissingElement) {
    struct Case {
        const char* what;
        std::initializer_list<int32_t> faces, next;
        const char* statics;
    } cases[] = {
        {"Next holds one element", {1, 2}, {3}, "uint32 1, uint32 2, uint32 3"},
        {"Faces holds none", {}, {3, 4}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = edge();
        setProp(e, u"Faces", arrayOf(c.faces));
        setProp(e, u"Next", arrayOf(c.next));
        setProp(e, u"Prev", arrayOf({5, 6}));
        // The stream gathers tokens across writes, so each case has to start from an empty one.
        stream.clearTokens();
        EXPECT_THROW(write<1301>(e), QvError_InvalidIndex);
        const std::string statics = c.statics;
        EXPECT_EQ(stream.trace(),
                  "int32 7, int32 8, ElementId0Writer 9, uint32 16" + (statics.empty() ? "" : ", " + statics));
    }
}

// -- The optional bounded space --------------------------------------------------------------------

TEST_F(GeometryNodeHostWriterTest, GenericGeomCutterQueuesTheBoundedSpaceAsAbsentOrAsIts152Bytes) {
    auto cutter = QvBmGenericGeomCutter::createObject();
    // The trace has -1 before 2: the tags go out in ascending signed order, not in the order given
    // here.
    QvBmGenericGeomCutterInternalImpl::getInternalImpl(cutter)->setCutFaceTagMap({{2, 20}, {-1, 10}});
    setProp(cutter, u"Cutter", arrayOf({4}));
    QvBmBoundedSpace set;
    set.setIsOn(true);
    set.setOrigin(QvGePoint3d(1, 2, 3));
    // The bounded space is a member of the base class, so it is set through the base's internal
    // impl, while the tag map above belongs to the derived one.
    auto* base =
        QvBmGenericBoundedSpaceCutterInternalImpl::getInternalImpl(QvSmartPtr<QvBmGenericBoundedSpaceCutter>(cutter));
    listen("A");
    // A default-constructed space counts as absent and is queued as an empty value with no name; a
    // set one is queued as a blob under BoundedSpace. The stream is the same either way, two
    // handles and the map, so only the queue tells the two forms apart.
    for (const bool isDefault : {true, false}) {
        SCOPED_TRACE(isDefault ? "default-constructed" : "set");
        // Each round has its own queue, so the handles start at 1 again and calls()[0] is the
        // space both times. The context holds the address of this local, which is why the
        // fixture's queue is put back before the scope ends.
        testkit::RecordingOutQueue q;
        ctx.outQueue = &q;
        base->setBoundedSpace(isDefault ? QvBmBoundedSpace() : set);
        stream.clearTokens();
        write<1044>(cutter);
        EXPECT_EQ(stream.trace(), "handle 1, handle 2, int32 2, int32 -1, int32 10, int32 2, int32 20");
        ASSERT_EQ(q.calls().size(), 2u);
        if (isDefault) {
            EXPECT_EQ(q.calls()[0].op, "class");
            EXPECT_EQ(q.calls()[0].name, "");
            EXPECT_TRUE(q.calls()[0].value.isEmpty());
        } else {
            EXPECT_EQ(q.calls()[0].name, "BoundedSpace");
            auto blob = qvQueryX<QvBmBlobObject>(q.calls()[0].value.getRxObjectPtr());
            ASSERT_TRUE(blob);
            EXPECT_EQ(blob->blobImpl()->isA(), QvBmClassForBlob<QvBmBoundedSpace>::value());
            ASSERT_EQ(blob->blobImpl()->size(), 152u);
            // The comparison runs over the object as it lies in memory, including any padding, so
            // the blob has to be a byte copy of the whole space.
            EXPECT_EQ(std::memcmp(blob->blobImpl()->data(), &set, 152), 0);
        }
        EXPECT_EQ(q.calls()[1].name, "Cutter");
        ctx.outQueue = &queue;
    }
    // The log is not cleared between rounds, so it holds two entries for each of the two writes.
    EXPECT_EQ(log.joined(), "A writing QvBmGenericGeomCutter, A writing QvBmGenericGeomCutter, "
                            "A writing QvBmGenericGeomCutter, A writing QvBmGenericGeomCutter");
}

// -- Shared base parts that end other chunks' chains -----------------------------------------------

TEST_F(GeometryNodeHostWriterTest, AGeometryStepChainWritesTheGeneratorThenTheStepAfterThreeListenerCalls) {
    auto step = QvBmAbsCurveGStep::createObject();
    // The generator's id is 11 and the step's version and flags are 12 and 13, so the order of
    // these numbers in the trace shows which part of the chain is written first.
    QvBmGeomGeneratorInternalImpl::getInternalImpl(QvSmartPtr<QvBmGeomGenerator>(step))->setId(11);
    auto* s = QvBmGeomStepInternalImpl::getInternalImpl(QvSmartPtr<QvBmGeomStep>(step));
    s->setVersion(12);
    s->setFlags(13);
    // The queue hands the static integer back as a signed value and the writer puts it out as
    // uint32 with the same bits, so -1 ends the trace as 4294967295.
    queue.presetStaticInteger(-1);
    listen("A");
    write<96>(step);
    // The four zeros before the id come from values this test leaves at their defaults.
    EXPECT_EQ(stream.trace(), "int32 0, int32 0, int32 0, int32 0, int32 11, int32 12, int32 13, uint32 4294967295");
    ASSERT_EQ(queue.calls().size(), 1u);
    EXPECT_EQ(queue.calls()[0].name, "Elem");
    EXPECT_EQ(log.joined(), "A writing QvBmAbsCurveGStep, A writing QvBmAbsCurveGStep, A writing QvBmAbsCurveGStep");
}

TEST_F(GeometryNodeHostWriterTest, AGroupHelperChainQueuesItsPairSetOnTheHelpersDescriptor) {
    auto helper = QvBmAppearanceAssetElemGroupHelper::createObject();
    QvBmGroupHelperInternalImpl::getInternalImpl(QvSmartPtr<QvBmGroupHelper>(helper))->setNextIndex(4);
    // The property is set through a pointer to QvBmGroupHelper because it belongs to that class's
    // descriptor, not to the derived one.
    setProp(QvSmartPtr<QvBmGroupHelper>(helper), u"ElemIdsPairSet", arrayOf({3}));
    listen("A");
    write<386>(helper);
    // The pair set is one queue entry and so one handle, with no count before it. The next index
    // follows it.
    EXPECT_EQ(stream.trace(), "handle 1, int32 4");
    ASSERT_EQ(queue.calls().size(), 1u);
    EXPECT_EQ(queue.calls()[0].name, "ElemIdsPairSet");
    EXPECT_EQ(log.joined(),
              "A writing QvBmAppearanceAssetElemGroupHelper, A writing QvBmAppearanceAssetElemGroupHelper");
}

TEST_F(GeometryNodeHostWriterTest, AppInfoChainsWriteTheStaticIntegerThenTheirOwnFields) {
    auto tracker = QvBmHtmlViewElementTracker::createObject();
    QvBmHtmlViewElementTrackerInternalImpl::getInternalImpl(tracker)->setHtmlElemIdMap({{5, id(50)}, {-3, id(30)}});
    auto halftone = QvBmHalftoneUnderlaySettingsAppInfo::createObject();
    QvBmHalftoneUnderlaySettingsAppInfoInternalImpl::getInternalImpl(halftone)->setHalftoneUnderlaySettingsElementId(
        id(6));
    // As uint32, -2 is 4294967294. It opens each trace below because it comes from the app info
    // base that the three classes share.
    queue.presetStaticInteger(-2);
    // The chunk number is a template argument and must be known at compile time, so each row
    // carries its call in a lambda.
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* trace;
    } cases[] = {
        {"ids by ascending signed key", [&] { write<2248>(tracker); },
         "uint32 4294967294, int32 2, int32 -3, ElementId0Writer 30, int32 5, ElementId0Writer 50"},
        {"no field of its own", [&] { write<2050>(QvBmGCSElemTracking::createObject()); }, "uint32 4294967294"},
        {"one id", [&] { write<2209>(halftone); }, "uint32 4294967294, ElementId0Writer 6"},
    };
    listen("A");
    for (const auto& c : cases) {
        stream.clearTokens();
        log.events.clear();
        c.write();
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
        // The base part and the class's own part each tell the listener once, even for
        // QvBmGCSElemTracking, which adds no field.
        EXPECT_EQ(log.events.size(), 2u) << c.what;
    }
    // The queue is shared by all rows, so this covers the static integer of each class: the name
    // is the base's, whatever the derived class is.
    for (const auto& call : queue.calls()) EXPECT_EQ(call.name, "Database");
}

// -- The optional parameter map --------------------------------------------------------------------

TEST_F(GeometryNodeHostWriterTest, GroupInstToPlaceDataWritesItsMapsThenQueuesItsParameterMapOnceInEitherForm) {
    auto path = QvBmGroupMemberPath::createObject();
    QvBmGroupMemberPathInternalImpl::getInternalImpl(path)->setMemberPath(QvArray<int32_t>{4, 5});
    auto unique = QvBmGroupMemberUniqueData::createObject();
    QvBmGroupMemberUniqueDataInternalImpl::getInternalImpl(unique)->setPhaseCreatedId(id(6));
    QvBmGroupMemberUniqueDataInternalImpl::getInternalImpl(unique)->setPhaseDemolishedId(id(7));
    auto d = QvBmGroupInstToPlaceData::createObject();
    auto* impl = QvBmGroupInstToPlaceDataInternalImpl::getInternalImpl(d);
    impl->setTrf(QvGeMatrix3d::kIdentity);
    impl->setNewLevelId(id(1));
    impl->setOptionId(id(2));
    impl->setPhaseId(id(3));
    // Key and value are both objects, yet both are written in place: the path as its count and
    // integers, then the two ids. Neither takes a handle.
    impl->setMemberPhaseMap({{path, unique}});
    // The partition id keeps its default, and its tokens come from its own writer, so this test
    // does not fix their layout. After it come a zero count and a count of 1 for the single map
    // entry, whose path is int32 2, 4, 5 and whose ids are 6 and 7. The handle at the end is the
    // parameter map.
    const std::string trace =
        "Trf0Writer 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1, ElementId0Writer 1, ElementId0Writer 2, "
        "ElementId0Writer 3, " +
        writtenBy<1327>(QvBmPartitionId()) +
        ", int32 0, int32 1, int32 2, int32 4, int32 5, ElementId0Writer 6, ElementId0Writer 7, handle 1";
    listen("A");
    // The parameter map leaves one handle in the stream whether it is empty or filled, so both
    // rows share one trace and differ only in the queue call. The filled row gives key 20 before
    // 10, and the queued array has them as 10, 20.
    struct Case {
        const char* what;
        std::map<QvBmObjectId, QvLmVariant> parameters;
        const char* op;
        const char* value;
    } cases[] = {
        {"empty: the empty value without a class", {}, "class", "empty"},
        {"keys ascending, each value in an array of one, the empty one too",
         {{id(20), QvLmVariant(QvVariant(int32_t(3)))}, {id(10), QvLmVariant()}},
         "property",
         "t271[[id 10, [empty]], [id 20, [int 3]]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new queue restarts the handles at 1. With a shared one the second row would end in
        // handle 2 and no longer match the common trace.
        testkit::RecordingOutQueue q;
        ctx.outQueue = &q;
        impl->setParamSet(c.parameters);
        stream.clearTokens();
        log.events.clear();
        write<2191>(d);
        EXPECT_EQ(stream.trace(), trace);
        ASSERT_EQ(q.calls().size(), 1u);
        EXPECT_EQ(q.calls()[0].op, c.op);
        EXPECT_EQ(shown(q.calls()[0].value), c.value);
        EXPECT_EQ(
            log.joined(),
            "A writing QvBmGroupInstToPlaceData, A writing QvBmGroupMemberPath, A writing QvBmGroupMemberUniqueData");
        ctx.outQueue = &queue;
    }
}

// -- A schedule field id built from an int32, and a signed byte ------------------------------------

TEST_F(GeometryNodeHostWriterTest, AScheduleFieldIdFromAnInt32AndASignedByteAreWrittenAsTheyAre) {
    auto token = QvBmFormulaTokenScheduleField::createObject();
    // As an int32, -1 has all four bytes at 0xFF, so the token shows 255 four times: the id goes
    // out as raw bytes and a negative value is not refused.
    QvBmFormulaTokenScheduleFieldInternalImpl::getInternalImpl(token)->setFieldId(-1);
    write<2023>(token);
    EXPECT_EQ(stream.trace(), "ScheduleFieldId0Writer 255 255 255 255");

    auto list = QvBmGeomStepList::createObject();
    setProp(list, u"NonBRepGList", arrayOf({}));
    setProp(list, u"BRepFormGList", arrayOf({1}));
    setProp(list, u"BRepTweakGList", arrayOf({}));
    setProp(list, u"BRepPostCutOutGList", arrayOf({2, 3}));
    auto* impl = QvBmGeomStepListInternalImpl::getInternalImpl(list);
    // These five go out without a count, unlike the lists above, because their number is fixed.
    impl->setLatestGStepTypeInPrevRegenCycle({1, 2, 3, 4, 5});
    impl->setIdCounter(9);
    // The flags are a signed byte written through the uint8 writer, which keeps the bits: -1 comes
    // out as 255.
    impl->setFlags(-1);
    queue.presetStaticInteger(6);
    stream.clearTokens();
    write<2154>(list);
    EXPECT_EQ(stream.trace(),
              "int32 0, int32 1, handle 1, int32 0, int32 0, int32 2, handle 2, handle 3, int32 0, "
              "handle 4, handle 5, handle 6, handle 7, uint32 6, int32 1, int32 2, int32 3, int32 4, int32 5, "
              "int32 9, uint8 255");
    // The stream shows seven handles, but the static integer also goes through the queue, as the
    // eighth and last call. An empty list leaves a zero count and no call. The first three calls
    // are therefore the one element of BRepFormGList and the two of BRepPostCutOutGList, which
    // puts BRepFormSnapshot at index 3.
    ASSERT_EQ(queue.calls().size(), 8u);
    EXPECT_EQ(queue.calls()[0].name, "BRepFormGList");
    EXPECT_EQ(queue.calls()[3].name, "BRepFormSnapshot");
    EXPECT_EQ(queue.calls()[7].name, "Elem");
}

}  // namespace
