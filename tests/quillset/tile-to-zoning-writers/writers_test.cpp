// Golden traces of the class writers from the tile-pattern trackers to the zoning data, written
// by hand: counted static integers through three levels of sketch constraints, a map over a base
// part of chunk 2, colours and seven sub-objects of the view display, nested arrays without inner
// counts, a map keyed by a value class, a map keyed by GUID, and three-level expressions.
#include "writer_fixture.h"

#include <write2023/4111.h>
#include <write2023/4143.h>
#include <write2023/4171.h>
#include <write2023/4172.h>
#include <write2023/4185.h>
#include <write2023/4197.h>
#include <write2023/4215.h>
#include <write2023/4282.h>
#include <write2023/4283.h>
#include <write2023/4307.h>
#include <write2023/4308.h>

#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmTriangulationDriverBoundaryWrapper.h>
#include <strake/qvbm/QvBmTriangulationDriverIndexSetWrapper.h>
#include <strake/qvbm/QvBmTriangulationDriverMemento.h>
#include <strake/qvbm/QvBmTriangulationFixedEdge.h>
#include <strake/qvbm/QvBmUserSpecificSettingsTracker.h>
#include <strake/qvbm/QvBmVarExpr.h>
#include <strake/qvbm/QvBmVarFnTimes.h>
#include <strake/qvbm/QvBmVarFunction.h>
#include <strake/qvbm/QvBmVarParam.h>
#include <strake/qvbm/QvBmVarSketchConstrObj.h>
#include <strake/qvbm/QvBmVarSketchDistConstrObj.h>
#include <strake/qvbm/QvBmVarSketchObj.h>
#include <strake/qvbm/QvBmVarSketchPointObj.h>
#include <strake/qvbm/QvBmViewDisplayBackground.h>
#include <strake/qvbm/QvBmViewDisplayExposure.h>
#include <strake/qvbm/QvBmViewDisplayFog.h>
#include <strake/qvbm/QvBmViewDisplayLighting.h>
#include <strake/qvbm/QvBmViewDisplayMgr.h>
#include <strake/qvbm/QvBmViewDisplayModel.h>
#include <strake/qvbm/QvBmViewDisplayShadows.h>
#include <strake/qvbm/QvBmViewDisplaySketchyLines.h>
#include <strake/qvbm/QvBmWarpVertex.h>
#include <strake/qvbm/QvBmWarpVertexKey.h>
#include <strake/qvbm/QvBmWorksetVisibilityViewSettings.h>
#include <strake/qvbm/QvBmWorksharingDisplaySettingsTracking.h>

#include <cstring>
#include <functional>

using namespace writers_test;
using testkit::RecordingOutQueue;
using testkit::RecordingWritingListener;

namespace {

using TileToZoningWriters = ClassWriterTest;

// The listeners [A, null, B]: the null one is skipped at every level.
void listenTwice(QvBmGenericObjectWriterContext& ctx, testkit::EventLog& log) {
    // Both listeners write to the one log, so the order of its entries shows who was told first.
    // The calls append, so a test that writes several cases must empty the list first, or each
    // case would be told to the earlier listeners too.
    ctx.listeners.append(RecordingWritingListener::create("A", &log));
    ctx.listeners.append(QvSmartPtr<WritingListener>());
    ctx.listeners.append(RecordingWritingListener::create("B", &log));
}

// Builds the log expected after listenTwice, one "A, B" pair per level, joined as log.joined()
// joins its events. With levels = 2 it gives "A writing X, B writing X, A writing X, B writing X".
// The name is the same at every level because a base part reports the class of the object written,
// not its own.
std::string toldTimes(const char* cls, int levels) {
    std::string out;
    for (int i = 0; i < levels; ++i) out += std::string(i ? ", " : "") + "A writing " + cls + ", B writing " + cls;
    return out;
}

// VarSketchDistConstrObj over VarSketchConstrObj over VarSketchObj: "ConstrElems" writes its count,
// then each element's static integer unsigned, and queues nothing.
TEST_F(TileToZoningWriters, SketchConstraintWritesItsConstrainedElementsAsCountedStaticIntegers) {
    auto c = QvBmVarSketchDistConstrObj::createObject();
    // setProp searches the descriptor of the class its pointer is typed with, so the conversion to
    // the base pointer makes it look up "Params" on QvBmVarSketchObj. The values 10 and 11 never
    // show in a trace: they are queued, and the stream gets the count 2 and the handles 1 and 2.
    setProp(QvSmartPtr<QvBmVarSketchObj>(c), u"Params", arrayOf({10, 11}));
    setProp(QvSmartPtr<QvBmVarSketchObj>(c), u"Sketch", QvLmVariant(QvVariant(int32_t(5))));
    QvBmVarSketchObjInternalImpl::getInternalImpl(QvSmartPtr<QvBmVarSketchObj>(c))->setObjId(id(7));
    auto* constr = QvBmVarSketchConstrObjInternalImpl::getInternalImpl(QvSmartPtr<QvBmVarSketchConstrObj>(c));
    // These close every trace below: the count 2 with 4 and -1, the priority level 3, and last the
    // 2.5 of the most derived class. The negative item shows that this array is written signed,
    // unlike the static integers.
    constr->setConstrSubTypes(QvArray<int32_t>{4, -1});
    constr->setPriorityLevel(3);
    QvBmVarSketchDistConstrObjInternalImpl::getInternalImpl(c)->setDist(2.5);

    // `statics` is one request for "Sketch" plus one per element, so 3 + 1 = 4, and 1 when the
    // array is empty. With `preset` the queue answers -2 to each request, whatever the property
    // holds, and the unsigned writer shows it as 4294967296 - 2 = 4294967294.
    struct Case {
        const char* what;
        QvLmVariant elems;
        bool preset;
        const char* trace;
        size_t statics;
    } cases[] = {
        {"three elements", arrayOf({20, 21, 22}), false,
         "int32 2, handle 1, handle 2, uint32 5, ElementId0Writer 7, int32 3, uint32 20, uint32 21, uint32 22, int32 "
         "2, "
         "int32 4, int32 -1, int32 3, double 2.5",
         4},
        {"no element", arrayOf({}), false,
         "int32 2, handle 1, handle 2, uint32 5, ElementId0Writer 7, int32 0, int32 2, int32 4, int32 -1, int32 3, "
         "double 2.5",
         1},
        {"negative static integers", arrayOf({20, 21, 22}), true,
         "int32 2, handle 1, handle 2, uint32 4294967294, ElementId0Writer 7, int32 3, uint32 4294967294, "
         "uint32 4294967294, uint32 4294967294, int32 2, int32 4, int32 -1, int32 3, double 2.5",
         4},
    };
    // The object is shared by all cases and only "ConstrElems" is set anew, so the part of the
    // trace before its count changes only where the preset replaces the 5 of "Sketch".
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A queue of its own for each case lets the handles start at 1 again and keeps the calls
        // of earlier cases out of the count below.
        RecordingOutQueue q;
        if (k.preset) q.presetStaticInteger(-2);
        ctx.outQueue = &q;
        stream.clearTokens();
        log.events.clear();
        // listenTwice appends, so without this reset the second case would have six listeners and
        // log twice the expected entries.
        ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
        listenTwice(ctx, log);
        setProp(QvSmartPtr<QvBmVarSketchConstrObj>(c), u"ConstrElems", k.elems);
        write<4185>(c);
        EXPECT_EQ(stream.trace(), k.trace);
        size_t statics = 0;
        for (const auto& call : q.calls()) {
            // The static integers are asked for "Sketch" and for each element of "ConstrElems"; the
            // one property queued is "Params".
            if (call.op == "static") {
                ++statics;
                continue;
            }
            EXPECT_EQ(call.name, "Params");
        }
        EXPECT_EQ(statics, k.statics);
        EXPECT_EQ(log.joined(), toldTimes("QvBmVarSketchDistConstrObj", 3));
    }
    // The context holds only a pointer, and the last case's queue is destroyed with its loop pass.
    // Pointing back to the fixture's queue keeps the context from ending the test with a dangling
    // pointer.
    ctx.outQueue = &queue;
}

// A class of no field of its own writes exactly its base part, and tells the listeners per level.
TEST_F(TileToZoningWriters, SketchPointWritesItsSketchObjectPartOnly) {
    // The values are those of the constraint test, so the expected trace is exactly the start of
    // the traces there, cut off before the count of "ConstrElems".
    auto p = QvBmVarSketchPointObj::createObject();
    setProp(QvSmartPtr<QvBmVarSketchObj>(p), u"Params", arrayOf({10, 11}));
    setProp(QvSmartPtr<QvBmVarSketchObj>(p), u"Sketch", QvLmVariant(QvVariant(int32_t(5))));
    QvBmVarSketchObjInternalImpl::getInternalImpl(QvSmartPtr<QvBmVarSketchObj>(p))->setObjId(id(7));
    listenTwice(ctx, log);
    write<4197>(p);
    EXPECT_EQ(stream.trace(), "int32 2, handle 1, handle 2, uint32 5, ElementId0Writer 7");
    EXPECT_EQ(log.joined(), toldTimes("QvBmVarSketchPointObj", 2));
}

// UserSpecificSettingsTracker and WorksharingDisplaySettingsTracking over AppInfo (chunk 2): the
// static integer of the base part, then the map in string order.
TEST_F(TileToZoningWriters, SettingsTrackersWriteTheirAppInfoBaseThenTheMapInStringOrder) {
    // The keys are given in an order that is not the expected one, so a writer going by insertion
    // would fail. Capitals sort before small letters, which puts "Al" before "al" before "bob";
    // the two spellings stay separate keys, hence the count 3.
    const std::map<QvString, QvBmObjectId> users = {
        {QvString(u"bob"), id(12)}, {QvString(u"Al"), id(11)}, {QvString(u"al"), id(13)}};
    // Both trackers are expected to give this text: the 9 is "Database" of the base part, the 3 is
    // the map's count, and the entries follow as key, then id.
    const char* const mapTrace =
        "uint32 9, int32 3, string \"Al\", ElementId0Writer 11, string \"al\", ElementId0Writer 13, string \"bob\", "
        "ElementId0Writer 12";
    auto u = QvBmUserSpecificSettingsTracker::createObject();
    setProp(QvSmartPtr<QvBmAppInfo>(u), u"Database", QvLmVariant(QvVariant(int32_t(9))));
    listenTwice(ctx, log);
    write<4143>(u);
    // The map is not set yet, and an empty map still writes its count, 0.
    EXPECT_EQ(stream.trace(), "uint32 9, int32 0");
    stream.clearTokens();
    QvBmUserSpecificSettingsTrackerInternalImpl::getInternalImpl(u)->setUserSettingsElementIdMap(users);
    write<4143>(u);
    EXPECT_EQ(stream.trace(), mapTrace);
    // Clearing the stream leaves the queue's calls alone, so this counts both writes so far: one
    // static integer each for "Database". The three map entries of the second write queued
    // nothing.
    ASSERT_EQ(queue.calls().size(), 2u);
    EXPECT_EQ(queue.calls()[0].op, "static");

    stream.clearTokens();
    auto w = QvBmWorksharingDisplaySettingsTracking::createObject();
    setProp(QvSmartPtr<QvBmAppInfo>(w), u"Database", QvLmVariant(QvVariant(int32_t(9))));
    auto* impl = QvBmWorksharingDisplaySettingsTrackingInternalImpl::getInternalImpl(w);
    impl->setUserToSettingsMap(users);
    impl->setSharedDisplaySettingsId(id(5));
    write<4308>(w);
    // The id of the shared settings is the class's own last field, so it follows the whole map.
    EXPECT_EQ(stream.trace(), std::string(mapTrace) + ", ElementId0Writer 5");
}

// ViewDisplayMgr: seven sub-objects written in place, each telling the listener when its writer
// runs; colours packed; two properties queued; a null sub-object raises 295 where it stands.
TEST_F(TileToZoningWriters, ViewDisplayWritesItsSubObjectsInPlaceAndPacksTheirColours) {
    // The numbers differ within each sub-object, and the setters are called in stream order, so a
    // swapped pair of numeric fields shows in the trace.
    auto bg = QvBmViewDisplayBackground::createObject();
    auto* b = QvBmViewDisplayBackgroundInternalImpl::getInternalImpl(bg);
    b->setImagePath(QvString(u"p"));
    b->setImageOffsets(QvGeVector2d(1, 2));
    // Neither the offsets nor the two scales have a count in front: the trace goes straight from
    // the vector to "double 1.5, double 2".
    b->setImageScales({1.5, 2.0});
    // Expected as 16777216, which is 1 in the top byte (1 x 2^24) and zero below it; the 2 and 3
    // leave no mark. The colours below, whose first argument is 0 or 7, pack their other three
    // arguments instead.
    b->setBackgroundColor(QvBmCmColor(200, 1, 2, 3));
    // Packed with the first of the three parts lowest: 0x12 + 0x34 x 256 + 0x56 x 65536 = 0x563412
    // = 5649426. By the same rule the sky colour 255, 0, 0 gives 255 and the fog colour 1, 2, 3
    // gives 197121.
    b->setGroundColor(QvBmCmColor(0, 0x12, 0x34, 0x56));
    b->setImageFlags(4);
    b->setSkyColor(QvBmCmColor(7, 255, 0, 0));
    b->setType(static_cast<QvBm::ViewDisplayBackgroundType::Enum>(2));
    auto fog = QvBmViewDisplayFog::createObject();
    auto* f = QvBmViewDisplayFogInternalImpl::getInternalImpl(fog);
    f->setColor(QvBmCmColor(0, 1, 2, 3));
    f->setDensity(5);
    // The end goes out before the start, so the trace has 6 before 7.
    f->setEnd(6);
    f->setStart(7);
    f->setEnable(true);
    auto model = QvBmViewDisplayModel::createObject();
    auto* m = QvBmViewDisplayModelInternalImpl::getInternalImpl(model);
    m->setEdges(1);
    m->setShowHiddenLinesVal(2);
    m->setSilhouetteEdgesGStyleId(id(30));
    m->setDisplayStyle(static_cast<QvBm::ViewDisplayStyle::Enum>(3));
    m->setTransparency(4);
    m->setEnableSilhouettes(true);
    m->setShowSurfacePatterns(false);
    m->setSmoothEdges(true);
    auto sketchy = QvBmViewDisplaySketchyLines::createObject();
    auto* k = QvBmViewDisplaySketchyLinesInternalImpl::getInternalImpl(sketchy);
    k->setExtension(8);
    k->setJitter(9);
    k->setEnableSketchyLines(true);
    auto exposure = QvBmViewDisplayExposure::createObject();
    auto* e = QvBmViewDisplayExposureInternalImpl::getInternalImpl(exposure);
    e->setBurnHighlights(0.5);
    e->setCrushBlacks(1);
    e->setGamma(1.5);
    e->setExposureDouble(2);
    e->setPhysicalScale(2.5);
    e->setSaturation(3);
    e->setVignetting(3.5);
    e->setWhitePoint(4);
    e->setRPCAppearance(14);
    e->setType(15);
    auto lights = QvBmViewDisplayLighting::createObject();
    auto* l = QvBmViewDisplayLightingInternalImpl::getInternalImpl(lights);
    l->setAmbientLightIntensity(10);
    l->setShadowIntensity(11);
    l->setSunAndShadowSettingsId(id(31));
    l->setSunlightIntensity(12);
    auto shadows = QvBmViewDisplayShadows::createObject();
    auto* s = QvBmViewDisplayShadowsInternalImpl::getInternalImpl(shadows);
    s->setAmbientShadows(true);
    s->setCastShadows(false);

    auto mgr = QvBmViewDisplayMgr::createObject();
    auto* impl = QvBmViewDisplayMgrInternalImpl::getInternalImpl(mgr);
    impl->setBackground(bg);
    impl->setFog(fog);
    impl->setModel(model);
    impl->setSketchyLines(sketchy);
    impl->setExposure(exposure);
    impl->setLights(lights);
    impl->setWaterColorType(13);
    // The five booleans that end the trace are this one, the lighting flag, the two of the shadows
    // sub-object (true, false) and the GDI flag.
    impl->setHlr(true);
    impl->setLighting(false);
    impl->setShadows(shadows);
    impl->setUseGDI(true);
    // Only handles reach the stream for the two properties, never 40 or 41. They stand between
    // sub-objects: handle 1 after the model and handle 2 after the sketchy lines.
    setProp(mgr, u"RaytraceSettings", QvLmVariant(QvVariant(int32_t(40))));
    setProp(mgr, u"StaticRRTRenderSettings", QvLmVariant(QvVariant(int32_t(41))));
    listen("A");
    write<4215>(mgr);
    EXPECT_EQ(stream.trace(),
              "string \"p\", vector2d 1 2, double 1.5, double 2, uint32 16777216, uint32 5649426, int32 4, uint32 255, "
              "int32 2, uint32 197121, int32 5, int32 6, int32 7, bool true, int32 1, int32 2, ElementId0Writer 30, "
              "int32 3, int32 4, bool true, bool false, bool true, handle 1, int32 8, int32 9, bool true, handle 2, "
              "double 0.5, double 1, double 1.5, double 2, double 2.5, double 3, double 3.5, double 4, int32 14, "
              "int32 15, int32 10, int32 11, ElementId0Writer 31, int32 12, int32 13, bool true, bool false, "
              "bool true, bool false, bool true");
    // The manager reports before its first sub-object, and the rest follow in stream order, one
    // entry each, since one listener is attached.
    EXPECT_EQ(
        log.joined(),
        "A writing QvBmViewDisplayMgr, A writing QvBmViewDisplayBackground, A writing QvBmViewDisplayFog, "
        "A writing QvBmViewDisplayModel, A writing QvBmViewDisplaySketchyLines, A writing QvBmViewDisplayExposure, "
        "A writing QvBmViewDisplayLighting, A writing QvBmViewDisplayShadows");
    ASSERT_EQ(queue.calls().size(), 2u);
    EXPECT_EQ(queue.calls()[0].name, "RaytraceSettings");
    EXPECT_EQ(queue.calls()[1].name, "StaticRRTRenderSettings");

    stream.clearTokens();
    impl->setFog(QvSmartPtr<QvBmViewDisplayFog>());
    try {
        write<4215>(mgr);
        // Reached only if the write returns. FAIL records the failure and leaves the test; it
        // throws nothing that the handler below could take for the expected error.
        FAIL() << "no exception";
    } catch (const QvError& x) {
        EXPECT_EQ(x.code(), 295);
    }
    // Nothing is rolled back when a write raises: the whole background, down to its type 2, stays
    // on the stream, and nothing of the fog or of what follows it does.
    EXPECT_EQ(stream.trace(),
              "string \"p\", vector2d 1 2, double 1.5, double 2, uint32 16777216, uint32 5649426, int32 4, uint32 255, "
              "int32 2");
}

// TriangulationDriverMemento: facets with no length of their own, the map of wrappers in id
// order through its pair record, a null wrapper raising 295 after the ids before it.
TEST_F(TileToZoningWriters, TriangulationMementoWritesFacetsWithoutInnerCountsAndItsWrapperMap) {
    auto wrapper = [](QvArray<int32_t> set) {
        auto w = QvBmTriangulationDriverIndexSetWrapper::createObject();
        QvBmTriangulationDriverIndexSetWrapperInternalImpl::getInternalImpl(w)->setIndexSet(set);
        return w;
    };
    auto edge = QvBmTriangulationFixedEdge::createObject();
    QvBmTriangulationFixedEdgeInternalImpl::getInternalImpl(edge)->setStart(4);
    QvBmTriangulationFixedEdgeInternalImpl::getInternalImpl(edge)->setEnd(5);
    auto boundary = QvBmTriangulationDriverBoundaryWrapper::createObject();
    QvBmTriangulationDriverBoundaryWrapperInternalImpl::getInternalImpl(boundary)->setBoundary(QvArray<int32_t>{7});
    auto memento = QvBmTriangulationDriverMemento::createObject();
    auto* impl = QvBmTriangulationDriverMementoInternalImpl::getInternalImpl(memento);
    impl->setHasBoundary(true);
    impl->setFixedVerts(QvArray<QvGePoint3d>{QvGePoint3d(1, 2, 3)});
    impl->setFixedEdges(QvArray<QvSmartPtr<QvBmTriangulationFixedEdge>>{edge});
    // Id 9 is given first but 8 comes out first. The empty set under 8 writes just its count 0,
    // while 9 writes its count 2 and then 1 and 2.
    impl->setCurveVerts({{id(9), wrapper({1, 2})}, {id(8), wrapper({})}});
    // Facets of different length show that the inner counts are absent: the stream has the outer
    // count 2 and then seven integers in a row, with no mark where the first facet ends. The
    // boundary wrappers after them do carry a count each.
    impl->setFacets(QvArray<QvArray<int32_t>>{{0, 1, 2}, {2, 3, 0, 1}});
    impl->setBoundary(QvArray<QvSmartPtr<QvBmTriangulationDriverBoundaryWrapper>>{boundary});
    setProp(memento, u"Mesh", QvLmVariant(QvVariant(int32_t(50))));
    write<4111>(memento);
    EXPECT_EQ(stream.trace(),
              "bool true, int32 1, TriangulationFixedVert0Writer 1 2 3, int32 0, int32 1, int32 4, int32 5, int32 2, "
              "ElementId0Writer 8, int32 0, ElementId0Writer 9, int32 2, int32 1, int32 2, handle 1, int32 2, int32 0, "
              "int32 1, int32 2, int32 2, int32 3, int32 0, int32 1, int32 1, int32 1, int32 7");

    stream.clearTokens();
    // The null wrapper is under the higher id on purpose, so the entry of 8 is complete before the
    // error. The map's count 2 and the id 9 are already out by then, and the trace ends there.
    impl->setCurveVerts({{id(9), QvSmartPtr<QvBmTriangulationDriverIndexSetWrapper>()}, {id(8), wrapper({})}});
    EXPECT_THROW(write<4111>(memento), QvError);
    EXPECT_EQ(stream.trace(),
              "bool true, int32 1, TriangulationFixedVert0Writer 1 2 3, int32 0, int32 1, int32 4, int32 5, int32 2, "
              "ElementId0Writer 8, int32 0, ElementId0Writer 9");
}

// WarpVertex: its keys are a value class (no listener, no null test); a map keyed by them goes in
// key order.
TEST_F(TileToZoningWriters, WarpVertexKeysAreValuesAndOrderTheirMap) {
    auto key = [](int32_t tag, int32_t end) {
        QvBmWarpVertexKey k;
        k.setEdgeTag(tag);
        k.setEdgeEnd(end);
        return k;
    };
    auto v = QvBmWarpVertex::createObject();
    // An array keeps the order it is given, so (3, 1) stays ahead of (2, 0); only the map further
    // down sorts its keys.
    QvBmWarpVertexInternalImpl::getInternalImpl(v)->setEdgeEnds(QvArray<QvBmWarpVertexKey>{key(3, 1), key(2, 0)});
    QvBmWarpVertexInternalImpl::getInternalImpl(v)->setFixed(true);
    listen("A");
    write<4283>(v);
    EXPECT_EQ(stream.trace(), "int32 2, int32 3, int32 1, int32 2, int32 0, bool true");
    EXPECT_EQ(log.joined(), "A writing QvBmWarpVertex");

    stream.clearTokens();
    // Given in reverse of the expected order. Keys compare by tag first and by end within a tag:
    // (1, 0), (1, 5), (2, 1).
    const std::map<QvBmWarpVertexKey, QvGePoint3d> offsets = {
        {key(2, 1), QvGePoint3d(0, 0, 1)}, {key(1, 5), QvGePoint3d(1, 2, 3)}, {key(1, 0), QvGePoint3d(4, 5, 6)}};
    // The loop takes the order from the map and writes one pair record per entry, so no count
    // appears. The pair is rebuilt because a map's own entries have a const key, and write would
    // then deduce another type than the one the class writer is made for.
    for (const auto& [k, p] : offsets) write<4282>(std::pair<QvBmWarpVertexKey, QvGePoint3d>(k, p));
    EXPECT_EQ(
        stream.trace(),
        "int32 1, int32 0, XYZ0Writer 4 5 6, int32 1, int32 5, XYZ0Writer 1 2 3, int32 2, int32 1, XYZ0Writer 0 0 1");
    // The log was not cleared after the first write, so the unchanged single entry proves that the
    // three pair records told no listener.
    EXPECT_EQ(log.joined(), "A writing QvBmWarpVertex");
}

// WorksetVisibilityViewSettings: a map keyed by GUID, in GUID order, each GUID whole.
TEST_F(TileToZoningWriters, WorksetVisibilityWritesItsGuidMapInKeyOrder) {
    // The braces zero every field, so only data1 tells the two GUIDs apart, and the rest of each
    // prints as zeros.
    QvGUID g1{}, g2{};
    g1.data1 = 1;
    g2.data1 = 2;
    auto s = QvBmWorksetVisibilityViewSettings::createObject();
    QvBmWorksetVisibilityViewSettingsInternalImpl::getInternalImpl(s)->setWorksetVisibilityPGUIDMap(
        {{g2, true}, {g1, false}});
    write<4307>(s);
    // Each GUID shows as sixteen numbers, with the 1 or 2 of data1 first. The false of g1 leads
    // although g2 was given first.
    EXPECT_EQ(stream.trace(), "int32 2, PartitionGUID0Writer 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0, bool false, "
                              "PartitionGUID0Writer 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0, bool true");
}

// Expressions three and two levels deep: each level tells the listeners; "Args" is looked up on
// the function's own descriptor.
TEST_F(TileToZoningWriters, ExpressionsWriteEveryLevelOfTheirChain) {
    listenTwice(ctx, log);
    auto times = QvBmVarFnTimes::createObject();
    QvBmVarExprInternalImpl::getInternalImpl(QvSmartPtr<QvBmVarExpr>(times))->setRefCt(4);
    // "Args" belongs to the middle level: its count 2 and two handles follow the 4 that the
    // expression level writes first.
    setProp(QvSmartPtr<QvBmVarFunction>(times), u"Args", arrayOf({1, 2}));
    write<4171>(times);
    EXPECT_EQ(stream.trace(), "int32 4, int32 2, handle 1, handle 2");
    EXPECT_EQ(log.joined(), toldTimes("QvBmVarFnTimes", 3));

    // The log is emptied as well as the stream, but the listeners stay attached, so the next write
    // logs two levels of A and B, four entries against the six above.
    stream.clearTokens();
    log.events.clear();
    auto param = QvBmVarParam::createObject();
    QvBmVarExprInternalImpl::getInternalImpl(QvSmartPtr<QvBmVarExpr>(param))->setRefCt(4);
    QvBmVarParamInternalImpl::getInternalImpl(param)->setVal(0.25);
    write<4172>(param);
    EXPECT_EQ(stream.trace(), "int32 4, double 0.25");
    EXPECT_EQ(log.joined(), toldTimes("QvBmVarParam", 2));
}

}  // namespace
