// Golden traces of the class writers of imports, links, levels, layers and lines, written by hand:
// a colour packed for the signed writer, static integers beside fixed arrays, map entries queued
// by class, base chains into the app info of an earlier chunk, arrays of value-class elements,
// array-valued properties, the 20-byte invariant element id, and nested link load results with
// their depth bound.
#include "writer_fixture.h"

#include <write2023/18.h>
#include <write2023/45.h>
#include <write2023/73.h>
#include <write2023/589.h>
#include <write2023/1359.h>
#include <write2023/2149.h>
#include <write2023/2264.h>
#include <write2023/2267.h>
#include <write2023/2296.h>
#include <write2023/2312.h>
#include <write2023/2313.h>
#include <write2023/2323.h>
#include <write2023/2331.h>
#include <write2023/2339.h>
#include <write2023/2365.h>
#include <write2023/2381.h>
#include <write2023/2396.h>
#include <write2023/2397.h>
#include <write2023/2402.h>
#include <write2023/2418.h>
#include <write2023/2438.h>

#include <strake/qvbm/QvBmDatabase.h>
#include <strake/qvbm/QvBmExternalResourceTypeId.h>
#include <strake/qvbm/QvBmImageInfo.h>
#include <strake/qvbm/QvBmImageInfoBase.h>
#include <strake/qvbm/QvBmImageInfoBaseImplem.h>
#include <strake/qvbm/QvBmImageInfoScaled.h>
#include <strake/qvbm/QvBmImportVocabulary.h>
#include <strake/qvbm/QvBmIndexElementIdPairSet.h>
#include <strake/qvbm/QvBmIndexPlusElementId.h>
#include <strake/qvbm/QvBmInterferencePair.h>
#include <strake/qvbm/QvBmInterferenceReportAppInfo.h>
#include <strake/qvbm/QvBmInvariantElementId.h>
#include <strake/qvbm/QvBmItfImportSettings.h>
#include <strake/qvbm/QvBmJoinTrackerAppInfo.h>
#include <strake/qvbm/QvBmKeyBasedTreeEntriesLoadResults.h>
#include <strake/qvbm/QvBmKeyBasedTreeEntryError.h>
#include <strake/qvbm/QvBmLayerGeomData.h>
#include <strake/qvbm/QvBmLayerMakerCell.h>
#include <strake/qvbm/QvBmLevelPlanViewTracking.h>
#include <strake/qvbm/QvBmLineInPattern.h>
#include <strake/qvbm/QvBmLinePattern.h>
#include <strake/qvbm/QvBmLineSeg.h>
#include <strake/qvbm/QvBmLinkLoadResult.h>
#include <strake/qvbm/QvBmLocationLineOffsetData.h>
#include <strake/qvbm/QvBmLongPair.h>
#include <strake/qvbm/QvBmLoopRegion.h>
#include <strake/qvbm/QvBmModelPath.h>
#include <strake/qvbm/QvBmOriginalElementId.h>

#include <cstring>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;

namespace {

using LinkLevelLineWriterTest = ClassWriterTest;

// -- Colour through the signed writer --------------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, ItfImportSettingsPacksItsColourForTheSignedInt32Writer) {
    // The packed value is red + 256 * green + 65536 * blue, so the channels 1, 2, 3 give 1 + 512 +
    // 196608 = 197121. White gives 16777215, the largest value the channels can reach. Method 200
    // gives 16777216, one above it, so it cannot be mistaken for a packed colour. The first and
    // last rows differ only in their channels and must give the same token.
    struct Case {
        QvBmCmColor colour;
        const char* token;
    } cases[] = {
        {QvBmCmColor(200, 1, 2, 3), "int32 16777216"},  // method 200: the channels are not read
        {QvBmCmColor(7, 1, 2, 3), "int32 197121"},      // red lowest, then green, then blue
        {QvBmCmColor(0, 255, 255, 255), "int32 16777215"},
        {QvBmCmColor(200, 0, 0, 0), "int32 16777216"},
    };
    auto s = QvBmItfImportSettings::createObject();
    auto* impl = QvBmItfImportSettingsInternalImpl::getInternalImpl(s);
    impl->setViewScale(2.5);
    impl->setPlacementModeAuto(1);
    impl->setPlacementModeManual(2);
    // Only three of the five flags are set, so that true and false alternate in the trace and two
    // swapped neighbours would show.
    impl->setIsLink(true);
    impl->setIsOrientToView(true);
    impl->setIsFixLines(true);
    listen("A");
    for (const auto& c : cases) {
        impl->setImportLayerColor(c.colour);
        stream.clearTokens();
        write<2323>(s);
        // The type id keeps its default and its tokens are taken from its own writer, so a change
        // to that layout does not break this test.
        EXPECT_EQ(stream.trace(), std::string("double 2.5, ") + c.token +
                                      ", int32 1, int32 2, bool true, bool false, bool true, bool false, bool true, " +
                                      writtenBy<45>(QvBmVizudTypeId()));
    }
    EXPECT_EQ(log.events.size(), 4u);
    EXPECT_TRUE(queue.calls().empty());

    stream.clearTokens();
    // A null object raises 295 before the first token and before the listener is told, so the log
    // still has just the four entries of the loop.
    EXPECT_EQ(errorOf([&] { write<2323>(QvSmartPtr<QvBmItfImportSettings>()); }), 295);
    EXPECT_EQ(stream.trace(), "");
    EXPECT_EQ(log.events.size(), 4u) << "a null object is told to no listener";
}

// -- Static integers and fixed arrays --------------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, LocationLineOffsetDataWritesAStaticIntegerThenSixPairsWithoutCounts) {
    auto d = QvBmLocationLineOffsetData::createObject();
    auto* impl = QvBmLocationLineOffsetDataInternalImpl::getInternalImpl(d);
    // Each member is a pair of fixed length, so its two values go out with no count before them.
    // The numbers differ within the type members and within the ids, which makes both the order of
    // the pairs and the order inside each visible.
    impl->setOffset({QvGePoint3d(1, 2, 3), QvGePoint3d(4, 5, 6)});
    impl->setOffsetType({1, 2});
    impl->setOffsetYRefType({3, 4});
    impl->setOffsetZRefType({5, 6});
    impl->setRefElemId({id(10), id(11)});
    impl->setIsOffsettingEnabled({true, false});
    const char* const rest =
        ", XYZ0Writer 1 2 3, XYZ0Writer 4 5 6, int32 1, int32 2, int32 3, int32 4, int32 5, int32 6, "
        "ElementId0Writer 10, ElementId0Writer 11, bool true, bool false";
    // The static integer is signed in the queue and unsigned in the stream: 7 stays 7, while -1
    // becomes 4294967295. The rest of the trace must not change with it.
    for (const auto& [preset, first] : {std::pair{7, "uint32 7"}, std::pair{-1, "uint32 4294967295"}}) {
        testkit::RecordingOutQueue q;
        // The context points at this local queue for one round only and is set back to the
        // fixture's queue before the local is destroyed.
        ctx.outQueue = &q;
        q.presetStaticInteger(preset);
        stream.clearTokens();
        write<2149>(d);
        EXPECT_EQ(stream.trace(), std::string(first) + rest);
        ASSERT_EQ(q.calls().size(), 1u);
        EXPECT_EQ(q.calls()[0].op, "static");
        EXPECT_EQ(q.calls()[0].name, "OwnerCell");
        ctx.outQueue = &queue;
    }
}

// -- Map entries queued by class -------------------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, LayerMakerCellQueuesEachGeometryByItsClassInKeyOrderAndRunsNoWriterOfIt) {
    auto g1 = QvBmLayerGeomData::createObject();
    auto g2 = QvBmLayerGeomData::createObject();
    auto cell = QvBmLayerMakerCell::createObject();
    auto* impl = QvBmLayerMakerCellInternalImpl::getInternalImpl(cell);
    // Given as 3 and then -2, the entries go out in ascending signed order, so g2 takes handle 1
    // and g1 handle 2.
    impl->setAllLayersGeomData({{3, g1}, {-2, g2}});
    listen("A");
    write<2365>(cell);
    EXPECT_EQ(stream.trace(), "int32 2, int32 -2, handle 1, int32 3, handle 2");
    ASSERT_EQ(queue.calls().size(), 2u);
    // The expected name is the one the container has registered for the class. If the container
    // does not know the class, the queue call is expected to carry an empty name.
    const QvLmClass* registered = container->find(QvBmLayerGeomData::desc());
    const std::string cls = registered ? registered->name().toUtf8() : "";
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(queue.calls()[k].op, "class");
        EXPECT_EQ(queue.calls()[k].name, cls);
    }
    // Compares addresses, not contents: the queue must hold the very objects of the map, and two
    // default geometries would look alike otherwise.
    EXPECT_EQ(queue.calls()[0].value.getRxObjectPtr().get(), g2.get());
    EXPECT_EQ(queue.calls()[1].value.getRxObjectPtr().get(), g1.get());
    EXPECT_EQ(log.joined(), "A writing QvBmLayerMakerCell") << "the geometry data's own writer does not run";

    // A null geometry is looked up nowhere and queued without a class.
    impl->setAllLayersGeomData({{5, QvSmartPtr<QvBmLayerGeomData>()}});
    stream.clearTokens();
    write<2365>(cell);
    // A null geometry still takes its key, a handle and a queue entry. The handle is 3 because the
    // fixture's queue goes on counting from the two calls above.
    EXPECT_EQ(stream.trace(), "int32 1, int32 5, handle 3");
    ASSERT_EQ(queue.calls().size(), 3u);
    EXPECT_EQ(queue.calls()[2].name, "");
    EXPECT_FALSE(queue.calls()[2].value.getRxObjectPtr());
}

// -- Base chains into the app info of chunk 2 ------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, JoinTrackerAppInfoWritesTheBaseStaticIntegerThenItsOwn) {
    // The one preset serves both static integers of the chain, so the two tokens are equal, and
    // only the queue names below tell the base's from the class's own.
    queue.presetStaticInteger(-1);
    listen("A");
    listen("B");
    write<2331>(QvBmJoinTrackerAppInfo::createObject());
    EXPECT_EQ(stream.trace(), "uint32 4294967295, uint32 4294967295");
    ASSERT_EQ(queue.calls().size(), 2u);
    EXPECT_EQ(queue.calls()[0].name, "Database");
    EXPECT_EQ(queue.calls()[1].name, "Database1");
    // Both listeners are told, in the order they were added, for one part of the chain before
    // either is told for the next: A, B, A, B and not A, A, B, B.
    EXPECT_EQ(log.joined(), "A writing QvBmJoinTrackerAppInfo, B writing QvBmJoinTrackerAppInfo, "
                            "A writing QvBmJoinTrackerAppInfo, B writing QvBmJoinTrackerAppInfo");
}

TEST_F(LinkLevelLineWriterTest, LevelPlanViewTrackingWritesEachIdSetWholeInKeyOrder) {
    queue.presetStaticInteger(5);
    auto t = QvBmLevelPlanViewTracking::createObject();
    auto* impl = QvBmLevelPlanViewTrackingInternalImpl::getInternalImpl(t);
    // Neither the keys nor the ids are given in order. The trace has level 10 before 20 and,
    // inside the second set, 3 before 5. An empty set is not skipped: level 10 still writes its
    // key and a size of 0.
    impl->setLevelIdToPlanViewIds({{id(20), {id(5), id(3)}}, {id(10), {}}});
    listen("A");
    write<2381>(t);
    EXPECT_EQ(
        stream.trace(),
        "uint32 5, int32 2, ElementId0Writer 10, ElementIdSetWrapperClass0Writer 0, ElementId0Writer 20, "
        "ElementIdSetWrapperClass0Writer 2, ElementIdSetWrapperClass0Writer 3, ElementIdSetWrapperClass0Writer 5");
    EXPECT_EQ(log.events.size(), 2u);
}

// -- A three-level chain inside the chunk ----------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, ImageInfoAndItsScaledSiblingShareTheTwoBaseLevelsAndWriteOnlyTheirOwnPair) {
    // A generic lambda, because it is called with pointers to two different classes, each of which
    // converts to a pointer to the shared base.
    auto setBase = [](const auto& object) {
        auto* b = QvBmImageInfoBaseInternalImpl::getInternalImpl(QvSmartPtr<QvBmImageInfoBase>(object));
        b->setBaseDirection(QvGeVector3d(1, 0, 0));
        b->setUpDirection(QvGeVector3d(0, 1, 0));
        b->setTransformation(QvGeMatrix3d::kIdentity);
        b->setSymbolId(id(7));
    };
    const std::string base =
        "vector3d 1 0 0, vector3d 0 1 0, Trf0Writer 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1, ElementId0Writer 7, ";
    listen("A");

    auto info = QvBmImageInfo::createObject();
    setBase(info);
    QvBmImageInfoInternalImpl::getInternalImpl(info)->setWidth(2);
    QvBmImageInfoInternalImpl::getInternalImpl(info)->setHeight(3);
    write<2264>(info);
    // The accessor token stands between the base part and the class's own pair. It is 0 here,
    // where no database is set, and 1 for the scaled sibling below, which has one.
    EXPECT_EQ(stream.trace(), base + "ControlledConstDocAccess0Writer 0, double 2, double 3");
    // Three entries for one object, one for each level of its chain, and all under its most
    // derived class.
    EXPECT_EQ(log.joined(), "A writing QvBmImageInfo, A writing QvBmImageInfo, A writing QvBmImageInfo");

    // The database goes over as a plain pointer: no reference of its own, during or after.
    auto db = QvBmDatabase::createObject();
    // Taken before the pointer is handed over, so an equal count at the end shows that neither
    // setDatabase nor the write kept a reference. Since db is declared before scaled, it is
    // destroyed after it, and the plain pointer stays valid for as long as scaled exists.
    const int32_t refs = db->numRefs();
    auto scaled = QvBmImageInfoScaled::createObject();
    setBase(scaled);
    auto* s = QvBmImageInfoScaledInternalImpl::getInternalImpl(scaled);
    s->setWidthScale(0.5);
    s->setHeightScale(4);
    QvBmImageInfoBaseImplemInternalImpl::getInternalImpl(QvSmartPtr<QvBmImageInfoBaseImplem>(scaled))
        ->setDatabase(db.get());
    stream.clearTokens();
    write<2267>(scaled);
    EXPECT_EQ(stream.trace(), base + "ControlledConstDocAccess0Writer 1, double 0.5, double 4");
    EXPECT_EQ(db->numRefs(), refs);
}

// -- Arrays of value-class elements ----------------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, ArraysOfValueClassElementsWriteEachElementWithoutAListenerCall) {
    listen("A");
    auto line = QvBmLineInPattern::createObject();
    auto* impl = QvBmLineInPatternInternalImpl::getInternalImpl(line);
    impl->setAngle(0.5);
    impl->setSpacing(1);
    impl->setStartx(2);
    impl->setStarty(3);
    impl->setOffset(4);
    QvBmLineSeg a, b;
    a.setData(0.25);
    // The type is an enum and is cast from a plain number here, so that the int32 in the trace can
    // be matched at sight.
    a.setType(static_cast<QvBm::LineSegType::Enum>(1));
    b.setData(0.75);
    b.setType(static_cast<QvBm::LineSegType::Enum>(2));
    // The count goes out first and then each segment as its data and its type: 2, then 0.25 and 1,
    // then 0.75 and 2.
    impl->setSegs(QvArray<QvBmLineSeg>{a, b});
    write<2396>(line);
    EXPECT_EQ(
        stream.trace(),
        "double 0.5, double 1, double 2, double 3, double 4, int32 2, double 0.25, int32 1, double 0.75, int32 2");

    auto set = QvBmIndexElementIdPairSet::createObject();
    QvBmIndexPlusElementId x, y;
    x.setIndex(3);
    x.setElementId(id(8));
    y.setIndex(4);
    y.setElementId(id(9));
    QvBmIndexElementIdPairSetInternalImpl::getInternalImpl(set)->setData(QvArray<QvBmIndexPlusElementId>{x, y});
    stream.clearTokens();
    write<2296>(set);
    EXPECT_EQ(stream.trace(), "int32 2, int32 3, ElementId0Writer 8, int32 4, ElementId0Writer 9");

    // A segment alone: a value body, no null test and no listener even with one in the context.
    stream.clearTokens();
    write<2397>(a);
    EXPECT_EQ(stream.trace(), "double 0.25, int32 1");
    // Three writes leave two entries. The line and the set are told, while their array elements
    // and the segment written alone are not.
    EXPECT_EQ(log.joined(), "A writing QvBmLineInPattern, A writing QvBmIndexElementIdPairSet");
}

// -- Array-valued property before a null owned object ----------------------------------------------

TEST_F(LinkLevelLineWriterTest, LoopRegionQueuesEachLoopThenFailsAtItsNullPlane) {
    // The region's plane is never set, so the write raises 295 when it gets there. The loops come
    // earlier, so their count and handles are already in the stream. The empty list shows that the
    // error does not depend on there being loops: only int32 0 is out by then.
    for (const auto& loops : {std::vector<int32_t>{4, 5, 6}, std::vector<int32_t>{}}) {
        testkit::RecordingOutQueue q;
        ctx.outQueue = &q;
        auto region = QvBmLoopRegion::createObject();
        QvArray<QvLmVariant> items;
        for (int32_t v : loops) items.append(QvLmVariant(QvVariant(v)));
        setProp(region, u"Loops", QvLmVariant(items));
        stream.clearTokens();
        EXPECT_EQ(errorOf([&] { write<2438>(region); }), 295);
        std::string expect = "int32 " + std::to_string(loops.size());
        // The handles count from 1 in this round's own queue, so loop k has handle k + 1.
        for (size_t k = 0; k < loops.size(); ++k) expect += ", handle " + std::to_string(k + 1);
        EXPECT_EQ(stream.trace(), expect);
        ASSERT_EQ(q.calls().size(), loops.size());
        for (size_t k = 0; k < loops.size(); ++k) {
            EXPECT_EQ(q.calls()[k].name, "Loops");
            // Each loop is queued as an element of its own, not as part of the whole array, so
            // call k holds the plain integer.
            EXPECT_EQ(q.calls()[k].value, QvLmVariant(QvVariant(loops[k])));
        }
        ctx.outQueue = &queue;
    }
}

// -- String arrays and owned elements --------------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, KeyBasedTreeEntriesLoadResultsWritesItsErrorsAndStopsAtANullOne) {
    // These tokens end a complete trace. The failing write at the end of the test stops before
    // them, so its expected trace goes without.
    const std::string resource = writtenBy<1359>(QvBmExternalResourceTypeId());
    auto results = QvBmKeyBasedTreeEntriesLoadResults::createObject();
    auto* impl = QvBmKeyBasedTreeEntriesLoadResultsInternalImpl::getInternalImpl(results);
    listen("A");
    write<2339>(results);
    // Three empty arrays leave a zero count each.
    EXPECT_EQ(stream.trace(), "int32 0, int32 0, int32 0, " + resource);

    auto e1 = QvBmKeyBasedTreeEntryError::createObject();
    QvBmKeyBasedTreeEntryErrorInternalImpl::getInternalImpl(e1)->setErrorType(2);
    auto e2 = QvBmKeyBasedTreeEntryError::createObject();
    QvBmKeyBasedTreeEntryErrorInternalImpl::getInternalImpl(e2)->setErrorType(3);
    impl->setFileReadErrors(QvArray<QvString>{QvString(u"x")});
    impl->setKeyBasedTreeEntryErrors(QvArray<QvSmartPtr<QvBmKeyBasedTreeEntryError>>{e1, e2});
    stream.clearTokens();
    log.events.clear();
    write<2339>(results);
    // Each error gives a handle and then its type, here handle 1 with type 2 and handle 2 with
    // type 3. The listener hears of the results first and then of each error as it is reached.
    EXPECT_EQ(
        stream.trace(),
        "int32 1, AStringWrapper0Writer \"x\", int32 0, int32 2, handle 1, int32 2, handle 2, int32 3, " + resource);
    EXPECT_EQ(log.joined(), "A writing QvBmKeyBasedTreeEntriesLoadResults, A writing QvBmKeyBasedTreeEntryError, "
                            "A writing QvBmKeyBasedTreeEntryError");

    impl->setKeyBasedTreeEntryErrors(QvArray<QvSmartPtr<QvBmKeyBasedTreeEntryError>>{e1, {}});
    stream.clearTokens();
    EXPECT_EQ(errorOf([&] { write<2339>(results); }), 295);
    // The count of 2 is written before the elements are looked at, and each is tested for null
    // only when its turn comes. So e1 is out whole, with handle 3 because the queue has gone on
    // counting, and the null element leaves no token.
    EXPECT_EQ(stream.trace(), "int32 1, AStringWrapper0Writer \"x\", int32 0, int32 2, handle 3, int32 2");
}

// -- Rows pinned one by one ------------------------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, SmallClassesWriteTheirRowsInTableOrder) {
    auto pair = QvBmInterferencePair::createObject();
    QvBmInterferencePairInternalImpl::getInternalImpl(pair)->setElem({id(1), id(2)});
    QvBmInterferencePairInternalImpl::getInternalImpl(pair)->setLink({id(3), id(4)});
    // Used for the pair alone and again for the pair inside the report, where it is written in
    // place with the same four tokens and no handle.
    const char* const pairTrace = "ElementId0Writer 1, ElementId0Writer 2, ElementId0Writer 3, ElementId0Writer 4";

    auto longPair = QvBmLongPair::createObject();
    QvBmLongPairInternalImpl::getInternalImpl(longPair)->setLeastSignificantBits(2);
    QvBmLongPairInternalImpl::getInternalImpl(longPair)->setMostSignificantBits(1);

    auto report = QvBmInterferenceReportAppInfo::createObject();
    auto* r = QvBmInterferenceReportAppInfoInternalImpl::getInternalImpl(report);
    QvTimeStamp created, updated;
    created.setPackedValue(5);
    updated.setPackedValue(6);
    r->setCreationTime(created);
    r->setUpdateTime(updated);
    r->setInterfPairsSet(QvArray<QvSmartPtr<QvBmInterferencePair>>{pair});

    auto vocabulary = QvBmImportVocabulary::createObject();
    auto* v = QvBmImportVocabularyInternalImpl::getInternalImpl(vocabulary);
    v->setParamtersType(4);
    // The ids are given as 9 and then 2, and the trace has 2 first, each followed by its signed
    // value, so -1 stays -1.
    v->setMapIntValues({{id(9), -1}, {id(2), 5}});

    auto pattern = QvBmLinePattern::createObject();
    QvBmLinePatternInternalImpl::getInternalImpl(pattern)->setName(u"P");
    // All sixteen bits are set, so the unsigned writer has to show 65535; read as a signed 16-bit
    // value it would be -1.
    QvBmLinePatternInternalImpl::getInternalImpl(pattern)->setPixelPattern(0xFFFF);

    // Seen only in the report's row, as the uint32 0 from its app info base.
    queue.presetStaticInteger(0);
    // The expected trace is a std::string, because the report's row joins its own tokens to those
    // of the pair.
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string trace;
    } cases[] = {
        {"LongPair: least, then most", [&] { write<73>(longPair); }, "uint32 2, uint32 1"},
        {"InterferencePair: two fixed pairs", [&] { write<2312>(pair); }, pairTrace},
        {"InterferenceReportAppInfo: app info, times, an empty map, the pairs", [&] { write<2313>(report); },
         std::string("uint32 0, ATime0Writer 5, ATime0Writer 6, int32 0, int32 1, ") + pairTrace},
        {"ImportVocabulary: ids ascending, three empty maps, the type", [&] { write<18>(vocabulary); },
         "int32 2, ElementId0Writer 2, int32 5, ElementId0Writer 9, int32 -1, int32 0, int32 0, int32 0, int32 4"},
        {"LinePattern: the pixel pattern as uint16", [&] { write<2402>(pattern); },
         "string \"P\", int32 0, uint16 65535"},
    };
    for (const auto& c : cases) {
        stream.clearTokens();
        c.write();
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
    }
}

// -- The invariant element id ----------------------------------------------------------------------

TEST_F(LinkLevelLineWriterTest, InvariantElementIdIsTwentyBytesAndWritesItsFourByteIdThenItsGuid) {
    // Four bytes of original id and sixteen of GUID add up to exactly 20, which leaves no room for
    // padding or for another field.
    static_assert(sizeof(QvBmInvariantElementId) == 20);
    static_assert(sizeof(QvBmOriginalElementId) == 4);
    QvBmInvariantElementId v;
    QvBmOriginalElementId original;
    // On a little-endian machine this number lies in memory as the bytes 1, 2, 3, 4, and the trace
    // shows them in that order. The GUID is not set and comes out as sixteen zeros.
    const uint32_t n = 0x04030201u;
    std::memcpy(original.bytes, &n, 4);
    v.setOriginalElementId(original);
    listen("A");
    write<589>(v);
    EXPECT_EQ(stream.trace(), "OriginalElementId0Writer 1 2 3 4, EpisodeGUID0Writer 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    // The id is a value class, so its write tells no listener although A is registered.
    EXPECT_TRUE(log.events.empty());
}

// -- Nested link load results ----------------------------------------------------------------------

QvSmartPtr<QvBmModelPath> modelPath() {
    // Each call makes a new object with the same contents, so one expected string fits all paths
    // in a trace while no two results share a path.
    auto p = QvBmModelPath::createObject();
    auto* impl = QvBmModelPathInternalImpl::getInternalImpl(p);
    impl->setCentralServerPath(u"c");
    impl->setPath(u"p");
    impl->setRegion(u"r");
    impl->setPathType(1);
    return p;
}

QvSmartPtr<QvBmLinkLoadResult> linkResult(uint64_t element) {
    auto r = QvBmLinkLoadResult::createObject();
    auto* impl = QvBmLinkLoadResultInternalImpl::getInternalImpl(r);
    impl->setCentralModelName(modelPath());
    impl->setModelName(modelPath());
    impl->setParentModelName(modelPath());
    // The paths are the same in all results, so in a trace only this id and the handle tell one
    // result from another.
    impl->setElementId(id(element));
    return r;
}

TEST_F(LinkLevelLineWriterTest, LinkLoadResultWritesItsNestedResultsDepthFirstInKeyOrder) {
    // Key b is given first, but the trace has a first, so the result with element 2 takes handle 2
    // and the one with element 3 takes handle 3.
    auto root = linkResult(1);
    QvBmLinkLoadResultInternalImpl::getInternalImpl(root)->setNestedLinkLoadResults(
        {{QvString(u"b"), linkResult(3)}, {QvString(u"a"), linkResult(2)}});
    listen("L");
    write<2418>(root);
    const std::string mp = "string \"c\", string \"p\", string \"r\", int32 1";
    // A result with nothing nested in it: int32 0 stands where the root has the count 2. The
    // nested results go out between a result's second and third path, so the root's last path and
    // its element id come only after both leaves.
    auto leaf = [&](const char* key, int handle, int element) {
        return std::string("string \"") + key + "\", " + mp + ", handle " + std::to_string(handle) + ", " + mp +
               ", int32 0, " + mp + ", ElementId0Writer " + std::to_string(element) +
               ", int32 0, bool false, bool false, bool false";
    };
    EXPECT_EQ(stream.trace(), mp + ", handle 1, " + mp + ", int32 2, " + leaf("a", 2, 2) + ", " + leaf("b", 3, 3) +
                                  ", " + mp + ", ElementId0Writer 1, int32 0, bool false, bool false, bool false");
    // One external resource reference is queued for each of the three results, which accounts for
    // handles 1 to 3.
    ASSERT_EQ(queue.calls().size(), 3u);
    for (const auto& call : queue.calls()) EXPECT_EQ(call.name, "ExternalResourceReference");
    // Each result is told before its own values, each model path before its strings.
    ASSERT_EQ(log.events.size(), 12u);
    // Three results with three paths each make twelve entries. The root is entry 0 and its first
    // two paths are 1 and 2. Result a is 3 with its paths at 4 to 6, and b is 7 with its paths at
    // 8 to 10. The root's third path comes last, as entry 11.
    EXPECT_EQ(log.events[0], "L writing QvBmLinkLoadResult");
    EXPECT_EQ(log.events[3], "L writing QvBmLinkLoadResult");
    EXPECT_EQ(log.events[7], "L writing QvBmLinkLoadResult");
}

TEST_F(LinkLevelLineWriterTest, LinkLoadResultsNestedBeyondTheBoundOrHoldingThemselvesAreRefused) {
    // Builds the chain from the inside out: the first round makes the innermost result, and each
    // later round wraps the one before. Thus chain(1) is a single result with nothing nested, and
    // chain(0) would be a null pointer.
    auto chain = [](int levels) {
        QvSmartPtr<QvBmLinkLoadResult> inner;
        for (int k = 0; k < levels; ++k) {
            auto outer = linkResult(1);
            if (inner)
                QvBmLinkLoadResultInternalImpl::getInternalImpl(outer)->setNestedLinkLoadResults(
                    {{QvString(u"n"), inner}});
            inner = outer;
        }
        return inner;
    };
    listen("L");
    // With the outermost result counted, 256 levels are still written and 257 are refused with
    // 145. An error thrown by the first write would fail the test.
    write<2418>(chain(256));
    EXPECT_EQ(errorOf([&] { write<2418>(chain(257)); }), 145);

    // A result that holds itself has no innermost level. It has to end in the same error 145
    // rather than recurse until the stack runs out.
    auto loop = linkResult(1);
    QvBmLinkLoadResultInternalImpl::getInternalImpl(loop)->setNestedLinkLoadResults({{QvString(u"self"), loop}});
    EXPECT_EQ(errorOf([&] { write<2418>(loop); }), 145);
    // The cycle of counted pointers is broken so that the audit sees every object gone.
    QvBmLinkLoadResultInternalImpl::getInternalImpl(loop)->setNestedLinkLoadResults({});
}

}  // namespace
