// Golden traces of class writers of chunks 2 and 3, written by hand: the optional
// point, fixed arrays nested and plain, the packed colour and the double written as float, static
// integers of a base part, maps in key order, and base chains that run into chunks 0 and 1.
#include "writer_fixture.h"

#include <write2023/337.h>
#include <write2023/342.h>
#include <write2023/353.h>
#include <write2023/377.h>
#include <write2023/378.h>
#include <write2023/380.h>
#include <write2023/389.h>
#include <write2023/417.h>
#include <write2023/436.h>
#include <write2023/438.h>
#include <write2023/443.h>
#include <write2023/479.h>
#include <write2023/482.h>
#include <write2023/511.h>
#include <write2023/586.h>
#include <write2023/597.h>
#include <write2023/621.h>
#include <write2023/626.h>
#include <write2023/635.h>

#include <strake/qvbm/QvBmAProperties.h>
#include <strake/qvbm/QvBmAProperty.h>
#include <strake/qvbm/QvBmAnalyticalDistributionNodeFeederData.h>
#include <strake/qvbm/QvBmAnalyticalModelCell.h>
#include <strake/qvbm/QvBmAnalyticalSingleFeederData.h>
#include <strake/qvbm/QvBmAnalyticalSupportCurve.h>
#include <strake/qvbm/QvBmAnalyticalSupportInfo.h>
#include <strake/qvbm/QvBmAnalyticalSurfaceCell.h>
#include <strake/qvbm/QvBmAppInfoManager.h>
#include <strake/qvbm/QvBmAppInfoSystemFamiliesNames.h>
#include <strake/qvbm/QvBmAppearanceAsset.h>
#include <strake/qvbm/QvBmAppearanceAssetTableInterface.h>
#include <strake/qvbm/QvBmArcWitnessRefInfoLazy.h>
#include <strake/qvbm/QvBmAreaReportParameters.h>
#include <strake/qvbm/QvBmAreaReportSettingsTracking.h>
#include <strake/qvbm/QvBmArrMembHist.h>
#include <strake/qvbm/QvBmArrMembHistTable.h>
#include <strake/qvbm/QvBmAsset.h>
#include <strake/qvbm/QvBmAtomElementParamFSDO.h>
#include <strake/qvbm/QvBmAtomFSDO.h>
#include <strake/qvbm/QvBmAtomFinishFSDO.h>
#include <strake/qvbm/QvBmBarGeometry.h>
#include <strake/qvbm/QvBmBorrowRequest.h>
#include <strake/qvbm/QvBmBoundedSpace.h>
#include <strake/qvbm/QvBmByteData.h>
#include <strake/qvbm/QvBmCEdgeSeg.h>
#include <strake/qvbm/QvBmCEdgeSegSetWrapper.h>
#include <strake/qvbm/QvBmCGCellContents.h>
#include <strake/qvbm/QvBmCGCellCoords.h>

#include <cstring>
#include <functional>

using namespace QvBm::Format::version2023::Writers;
using namespace QvBm::Format::version2023::Internals;
using namespace writers_test;
using testkit::RecordingOutQueue;
using testkit::RecordingStream;
using testkit::RecordingWritingListener;

namespace {

using ValueFormWriters = ClassWriterTest;

// -- Optional point --------------------------------------------------------------------------------

// BarGeometry: "Curves" count and handles, the end normal, then the start normal, each one handle:
// the handle of an empty property at the origin (within tolerance), else of a 24-byte point blob.
TEST_F(ValueFormWriters, BarGeometryQueuesEachHookNormalAsAbsentAtTheOriginOrAsAPointBlob) {
    auto bar = QvBmBarGeometry::createObject();
    auto* impl = QvBmBarGeometryInternalImpl::getInternalImpl(bar);
    impl->setBarPositionTrf(QvGeMatrix3d::kIdentity);
    impl->setHookRotationAngleAtEnd(0.25);
    impl->setHookRotationAngleAtStart(0.5);
    impl->setBarShapeId(id(12));
    impl->setIsMatchedReversed(true);
    // The two elements take handles 1 and 2, which leaves 3 for the end normal and 4 for the start
    // normal in every case below.
    setProp(bar, u"Curves", arrayOf({1, 2}));

    struct Case {
        const char* what;
        QvGePoint3d end, start;
        bool endBlob, startBlob;
    } cases[] = {
        {"both at the origin", QvGePoint3d(0, 0, 0), QvGePoint3d(0, 0, 0), false, false},
        {"end set, start at the origin", QvGePoint3d(0, 0, 1), QvGePoint3d(0, 0, 0), true, false},
        {"end within the tolerance, start set", QvGePoint3d(1e-12, 0, 0), QvGePoint3d(-1, 2, 3), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new queue for each case starts the handles again at 1 and the recorded calls at index
        // 0, so one expected trace fits all three cases.
        RecordingOutQueue q;
        ctx.outQueue = &q;
        stream.clearTokens();
        impl->setHookPlaneNormalAtEnd(c.end);
        impl->setHookPlaneNormalAtStart(c.start);
        write<511>(bar);
        // The stream shows the same handle numbers whether a normal is absent or a blob. What
        // tells the cases apart is the value given to the queue, which is checked after the trace.
        EXPECT_EQ(
            stream.trace(),
            "int32 2, handle 1, handle 2, handle 3, handle 4, ParamVector0Writer 0, ParamVector0Writer 0, "
            "Trf0Writer 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1, double 0.25, double 0.5, ElementId0Writer 12, bool true");
        // Two calls for the curves and two for the normals. The assertion also keeps the index 2 +
        // k below in range.
        ASSERT_EQ(q.calls().size(), 4u);
        const QvGePoint3d points[] = {c.end, c.start};
        const bool blobs[] = {c.endBlob, c.startBlob};
        for (size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            // Calls 0 and 1 belong to the curves, so k = 0 looks at call 2, the end normal, and k
            // = 1 at call 3, the start normal. A null pointer stands for a normal expected to be
            // absent.
            expectOptionalPoint(q.calls()[2 + k], k == 0 ? "HookPlaneNormalAtEnd" : "HookPlaneNormalAtStart",
                                blobs[k] ? &points[k] : nullptr);
        }
        // The local queue ends with this iteration, so the context goes back to the fixture's
        // queue.
        ctx.outQueue = &queue;
    }
}

TEST_F(ValueFormWriters, PointBlobVariantHoldsTheOnlyReferenceToANewBlob) {
    const QvLmVariant v = point3dToBlobVariant(QvGePoint3d(1.5, -2, 4));
    // The query adds a reference of its own, so a count of 2 below means that nothing but the
    // variant held the blob before.
    auto blob = qvQueryX<QvBmBlobObject>(v.getRxObjectPtr());
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->numRefs(), 2);  // the variant's and ours
    EXPECT_EQ(blob->blobImpl()->isA(), QvBmClassForBlob<QvGePoint3d>::value());
    const QvGePoint3d p(1.5, -2, 4);
    // Three doubles of 8 bytes make 24. The size is asserted first so that the memcmp below can't
    // read past the end of the blob.
    ASSERT_EQ(blob->blobImpl()->size(), 24u);
    // A byte comparison fixes the layout as well as the values: the blob must hold the point
    // exactly as it lies in memory.
    EXPECT_EQ(std::memcmp(blob->blobImpl()->data(), &p, 24), 0);
}

// -- Colour, double as float, and a sub-object whose chain runs into chunk 0 ------------------------

// AppearanceAsset: transparency as float, the colour's code, the name, then the whole Asset body,
// whose base part AProperties (and its base AProperty) are classes of chunk 0.
TEST_F(ValueFormWriters, AppearanceAssetWritesFloatColourNameAndTheAssetChainThroughChunkZero) {
    auto asset = QvBmAsset::createObject();
    auto* a = QvBmAssetInternalImpl::getInternalImpl(asset);
    a->setLibrary(u"Lib");
    a->setScene(u"Sc");
    a->setAssetType(3);
    // The name is kept at the AProperty level, so the same object is reached through a pointer to
    // that base class. The two setProp calls below go through base pointers in the same way.
    QvBmAPropertyInternalImpl::getInternalImpl(QvSmartPtr<QvBmAProperty>(asset))->setName(u"N");
    setProp(QvSmartPtr<QvBmAProperty>(asset), u"AConnected", arrayOf({9}));
    setProp(QvSmartPtr<QvBmAProperties>(asset), u"AProperties", arrayOf({7, 8}));

    auto app = QvBmAppearanceAsset::createObject();
    auto* impl = QvBmAppearanceAssetInternalImpl::getInternalImpl(app);
    impl->setTransparency(0.5);
    // Colour method 200 gives 16777216, which is 2 to the power 24, and the three nines leave no
    // mark on it.
    impl->setColor(QvBmCmColor(200, 9, 9, 9));
    impl->setAsset(asset);
    auto l = listen("A");
    write<380>(app);
    // Handles are numbered in the order of writing: 1 for AChild, 2 for the one AConnected
    // element, 3 and 4 for the two AProperties elements, and 5 for Image. The empty string before
    // "N" is the appearance asset's own name, which was not set.
    EXPECT_EQ(stream.trace(), "float 0.5, uint32 16777216, string \"\", "
                              // AProperty: name, "AChild", "AConnected"; AProperties: "AProperties"; Asset's own four.
                              "string \"N\", handle 1, int32 1, handle 2, int32 2, handle 3, handle 4, "
                              "string \"Lib\", string \"Sc\", handle 5, int32 3");
    ASSERT_EQ(queue.calls().size(), 5u);
    EXPECT_EQ(queue.calls()[0].name, "AChild");
    EXPECT_EQ(queue.calls()[3].name, "AProperties");
    // Call 3 is the second AProperties element, so its value is 8; the element 7 went out in call
    // 2.
    EXPECT_EQ(queue.calls()[3].value, QvLmVariant(QvVariant(int32_t(8))));
    EXPECT_EQ(queue.calls()[4].name, "Image");
    // The outer object is reported once and the asset three times, once for each level of its
    // chain: AProperty, AProperties and Asset. Each report names the class of the whole object,
    // not that of the level.
    EXPECT_EQ(log.joined(),
              "A writing QvBmAppearanceAsset, A writing QvBmAsset, A writing QvBmAsset, A writing QvBmAsset");
}

// The channels are packed with red in the lowest byte: 1, 2, 3 give 1 + 2 * 256 + 3 * 65536 =
// 197121. Full channels give 16777215, one less than the code of method 200, so no packed colour
// can be mistaken for it. A transparency of 1e39 is above the largest float, about 3.4e38, and is
// expected as infinity.
TEST_F(ValueFormWriters, ColourCodeAndFloatConversionOfAppearanceAsset) {
    struct Case {
        const char* what;
        double transparency;
        QvBmCmColor colour;
        const char* lead;  // the first two tokens
    } cases[] = {
        {"method 200 whatever the channels", 0.5, QvBmCmColor(200, 1, 2, 3), "float 0.5, uint32 16777216"},
        {"channels packed red, green, blue", 0.5, QvBmCmColor(7, 1, 2, 3), "float 0.5, uint32 197121"},
        {"all channels full", 0, QvBmCmColor(0, 255, 255, 255), "float 0, uint32 16777215"},
        {"0.1 as the nearest float", 0.1, QvBmCmColor(0, 0, 0, 0), "float 0.1, uint32 0"},
        {"beyond the float range", 1e39, QvBmCmColor(0, 0, 0, 0), "float inf, uint32 0"},
    };
    for (const auto& c : cases) {
        auto app = QvBmAppearanceAsset::createObject();
        auto* impl = QvBmAppearanceAssetInternalImpl::getInternalImpl(app);
        impl->setTransparency(c.transparency);
        impl->setColor(c.colour);
        // All cases share the fixture's stream, and a body that fails leaves its tokens there, so
        // they are cleared before each write.
        stream.clearTokens();
        // No asset: the body fails after transparency, colour and name.
        EXPECT_THROW(write<380>(app), QvError) << c.what;
        EXPECT_EQ(stream.trace(), std::string(c.lead) + ", string \"\"") << c.what;
    }
}

// Transparency and colour keep their defaults here and appear as 0. The name is set to "x" so that
// the trace shows the third value was written before the null asset was reached.
TEST_F(ValueFormWriters, NullAssetRaises295AfterTheFirstThreeValues) {
    auto app = QvBmAppearanceAsset::createObject();
    QvBmAppearanceAssetInternalImpl::getInternalImpl(app)->setName(u"x");
    try {
        write<380>(app);
        FAIL() << "no exception";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 295);
    }
    // The exception takes nothing back: what was written before the null asset stays in the
    // stream.
    EXPECT_EQ(stream.trace(), "float 0, uint32 0, string \"x\"");
}

// -- Fixed arrays ----------------------------------------------------------------------------------

// BoundedSpace, a value class: a point, three vectors, three 2-D points, six bools row by row and a
// bool, with no count at any level and no listener.
TEST_F(ValueFormWriters, BoundedSpaceWritesItsNestedFixedArraysWithoutCountsAndTellsNoListener) {
    // A value class is held directly, with no createObject and no internal implementation object;
    // its setters are its own.
    QvBmBoundedSpace b;
    b.setOrigin(QvGePoint3d(1, 2, 3));
    b.setBasis({QvGeVector3d(1, 0, 0), QvGeVector3d(0, 1, 0), QvGeVector3d(0, 0, 1)});
    b.setBoundOffset({QvGePoint2d(1, 2), QvGePoint2d(3, 4), QvGePoint2d(5, 6)});
    // The rows are flattened in order, so the trace has true false, false false, false true. The
    // seventh bool is IsOn.
    b.setBoundActive(
        {std::array<bool, 2>{true, false}, std::array<bool, 2>{false, false}, std::array<bool, 2>{false, true}});
    b.setIsOn(true);
    auto l = listen("A");
    write<597>(b);
    EXPECT_EQ(stream.trace(),
              "point3d 1 2 3, vector3d 1 0 0, vector3d 0 1 0, vector3d 0 0 1, point2d 1 2, point2d 3 4, point2d 5 6, "
              "bool true, bool false, bool false, bool false, bool false, bool true, bool true");
    // The listener is registered as in the other tests, but writing a value class makes no call to
    // it.
    EXPECT_TRUE(l->objects().empty());
}

// AreaReportParameters: six fixed arrays, no counts, the colours as six plain int32; a null
// AngleFormat stops the body after its first seventeen values.
TEST_F(ValueFormWriters, AreaReportParametersWritesFixedArraysWithoutCountsAndStopsAtANullFormat) {
    auto p = QvBmAreaReportParameters::createObject();
    auto* impl = QvBmAreaReportParametersInternalImpl::getInternalImpl(p);
    impl->setFontSize({1.5, 2.5});
    impl->setFontColor({1, 2, 3, 4, 5, 6});
    impl->setIdFont({id(1), id(2)});
    impl->setIdCategory({id(11), id(12), id(13), id(14), id(15), id(16)});
    impl->setSizeTriangle(7);
    impl->setSizeBorder(8);
    impl->setSizeColumn(9);
    impl->setFontBold({true, false});
    impl->setFontItalic({false, true});
    impl->setFontUnderline({true, true});
    impl->setWithExclusions(true);
    // Five strings are written before the failure and just one is set, so "R" in third place fixes
    // the position of the name among them.
    impl->setName(u"R");
    try {
        write<436>(p);
        FAIL() << "no exception";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 295);
    }
    // The seven arrays give 22 tokens and the ten single values give 10, so the seventeen fields
    // appear as 32 tokens. The eighth bool is a field left at its default.
    EXPECT_EQ(stream.trace(),
              "double 1.5, double 2.5, int32 1, int32 2, int32 3, int32 4, int32 5, int32 6, "
              "ElementId0Writer 1, ElementId0Writer 2, ElementId0Writer 11, ElementId0Writer 12, ElementId0Writer 13, "
              "ElementId0Writer 14, ElementId0Writer 15, ElementId0Writer 16, int32 7, int32 8, int32 9, "
              "bool true, bool false, bool false, bool true, bool true, bool true, bool true, bool false, "
              "string \"\", string \"\", string \"R\", string \"\", string \"\"");
}

// -- Static integers, base parts and maps ----------------------------------------------------------

TEST_F(ValueFormWriters, AppInfoBasePartWritesTheStaticIntegerOfDatabaseFirst) {
    auto t = QvBmAreaReportSettingsTracking::createObject();
    QvBmAreaReportSettingsTrackingInternalImpl::getInternalImpl(t)->setSettingsElemId(id(5));
    // The value is written as uint32, so -2 appears as 4294967296 - 2 = 4294967294. The preset
    // also holds for the second write in this test.
    queue.presetStaticInteger(-2);
    auto l = listen("A");
    write<438>(t);
    EXPECT_EQ(stream.trace(), "uint32 4294967294, ElementId0Writer 5");
    ASSERT_EQ(queue.calls().size(), 1u);
    EXPECT_EQ(queue.calls()[0].op, "static");
    EXPECT_EQ(queue.calls()[0].name, "Database");
    // One call comes from the base part and one from the class itself, and both name the derived
    // class.
    EXPECT_EQ(log.joined(), "A writing QvBmAreaReportSettingsTracking, A writing QvBmAreaReportSettingsTracking");

    // AppInfoManager has no base part: its own "Database" static integer, then the counted handles.
    stream.clearTokens();
    auto m = QvBmAppInfoManager::createObject();
    setProp(m, u"AppInfoArr", arrayOf({4, 5, 6}));
    write<377>(m);
    // The queue is not reset between the two writes, yet the handles start at 1: fetching a static
    // integer uses up no handle number.
    EXPECT_EQ(stream.trace(), "uint32 4294967294, int32 3, handle 1, handle 2, handle 3");
}

// Both the map and its sets are filled out of order: keys 5, -2, 3 come out as -2, 3, 5, and ids
// 31, 30 as 30, 31. Each entry is its key, then the size of its set, then the ids. The empty set
// of key -2 still writes its size 0.
TEST_F(ValueFormWriters, MapOfSetsIsWrittenInAscendingKeyOrderAfterItsCount) {
    auto f = QvBmAppInfoSystemFamiliesNames::createObject();
    auto* impl = QvBmAppInfoSystemFamiliesNamesInternalImpl::getInternalImpl(f);
    impl->setNewKey(4);
    impl->setValid(true);
    impl->setMap({{5, {id(50)}}, {-2, {}}, {3, {id(31), id(30)}}});
    write<378>(f);
    EXPECT_EQ(stream.trace(), "uint32 0, int32 4, bool true, int32 3, "
                              "int32 -2, ElementIdSetWrapperClass0Writer 0, "
                              "int32 3, ElementIdSetWrapperClass0Writer 2, ElementIdSetWrapperClass0Writer 30, "
                              "ElementIdSetWrapperClass0Writer 31, "
                              "int32 5, ElementIdSetWrapperClass0Writer 1, ElementIdSetWrapperClass0Writer 50");
}

// AnalyticalSupportCurve: the five values of AnalyticalSupportInfo, each property looked up in the
// descriptor of the class whose table holds it, then its own "Curve".
TEST_F(ValueFormWriters, SupportCurveWritesItsBaseInfoFirstAndTellsListenersTwice) {
    auto c = QvBmAnalyticalSupportCurve::createObject();
    auto* info = QvBmAnalyticalSupportInfoInternalImpl::getInternalImpl(QvSmartPtr<QvBmAnalyticalSupportInfo>(c));
    info->setSupportPoint(QvGePoint3d(1, 2, 3));
    info->setSupportType(4);
    info->setSupportPriority(5);
    info->setSupportingElement(id(6));
    auto l = listen("A");
    write<342>(c);
    // The first five values belong to the base part, the last of them being handle 1 for
    // SupportCurve. Handle 2 is the derived class's own Curve. Neither property is set, and each
    // still takes a handle.
    EXPECT_EQ(stream.trace(), "point3d 1 2 3, int32 4, int32 5, ElementId0Writer 6, handle 1, handle 2");
    ASSERT_EQ(queue.calls().size(), 2u);
    EXPECT_EQ(queue.calls()[0].name, "SupportCurve");
    EXPECT_EQ(queue.calls()[1].name, "Curve");
    // SupportCurve is found in the base descriptor and Curve is not, so a single descriptor of the
    // base class could not serve both lookups.
    EXPECT_NE(QvBmAnalyticalSupportInfo::desc()->findProperty(QvString(u"SupportCurve")), nullptr);
    EXPECT_EQ(QvBmAnalyticalSupportInfo::desc()->findProperty(QvString(u"Curve")), nullptr);
    EXPECT_EQ(l->objects().size(), 2u);
}

// AnalyticalSurfaceCell over AnalyticalModelCell (chunk 1): the optional matrix of the base part,
// then its own fields, the map of points by the pair record of int32 and XYZ0Writer.
TEST_F(ValueFormWriters, SurfaceCellWritesItsChunkOneBasePartThenMapsInSignedKeyOrder) {
    auto c = QvBmAnalyticalSurfaceCell::createObject();
    // The matrix is stored at the AnalyticalModelCell level, so it is set through a pointer to
    // that base class.
    QvBmAnalyticalModelCellInternalImpl::getInternalImpl(QvSmartPtr<QvBmAnalyticalModelCell>(c))
        ->setTrf(QvGeMatrix3d::kIdentity);
    auto* impl = QvBmAnalyticalSurfaceCellInternalImpl::getInternalImpl(c);
    // Key -1 must come before key 2. If the keys were compared as unsigned numbers, -1 would be
    // the largest and come last.
    impl->setOffsetsMap({{2, QvGePoint3d(2, 0, 0)}, {-1, QvGePoint3d(0, 1, 0)}});
    // Unlike the map keys, these values keep the order given: count 2, then 7, then -1.
    impl->setEdgesManuallyAdjustedSet(QvArray<int32_t>{7, -1});
    impl->setTag2CurveElemIdMap({{9, id(90)}});
    // An empty array takes no handles, which is why the queue has just three calls: the matrix,
    // AnalyticalSurface and ProjectionPlane.
    setProp(c, u"AdjustedLoops", QvLmVariant(QvArray<QvLmVariant>()));
    auto l = listen("A");
    write<353>(c);
    EXPECT_EQ(stream.trace(), "handle 1, int32 0, int32 0, int32 0, int32 2, int32 7, int32 -1, int32 0, handle 2, "
                              "int32 2, int32 -1, XYZ0Writer 0 1 0, int32 2, XYZ0Writer 2 0 0, handle 3, "
                              "int32 1, int32 9, ElementId0Writer 90");
    ASSERT_EQ(queue.calls().size(), 3u);
    EXPECT_TRUE(queue.calls()[0].value.isEmpty());  // the identity matrix is the default
    EXPECT_EQ(queue.calls()[1].name, "AnalyticalSurface");
    EXPECT_EQ(queue.calls()[2].name, "ProjectionPlane");
    EXPECT_EQ(l->objects().size(), 2u);
}

// -- Base-only classes, value classes in pairs ------------------------------------------------------

TEST_F(ValueFormWriters, BaseOnlyClassesWriteExactlyTheirBasePartOncePerLevel) {
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* trace;
        // The number of listener calls expected: one for each class level that takes part, even if
        // that level writes no value.
        size_t told;
    } cases[] = {
        {"AtomFinishFSDO over AtomFSDO",
         [&] {
             auto o = QvBmAtomFinishFSDO::createObject();
             QvBmAtomFSDOInternalImpl::getInternalImpl(QvSmartPtr<QvBmAtomFSDO>(o))->setElemId(id(3));
             write<482>(o);
         },
         "ElementId0Writer 3", 2},
        {"AtomElementParamFSDO adds its id after the base",
         [&] {
             auto o = QvBmAtomElementParamFSDO::createObject();
             // The element id belongs to the base class and is set through it; the parameter id is
             // set on the derived class and follows it in the trace.
             QvBmAtomFSDOInternalImpl::getInternalImpl(QvSmartPtr<QvBmAtomFSDO>(o))->setElemId(id(3));
             QvBmAtomElementParamFSDOInternalImpl::getInternalImpl(o)->setParamId(id(4));
             write<479>(o);
         },
         "ElementId0Writer 3, ElementId0Writer 4", 2},
        {"AnalyticalSingleFeederData over a chunk-0 class",
         [&] {
             auto o = QvBmAnalyticalSingleFeederData::createObject();
             QvBmAnalyticalDistributionNodeFeederDataInternalImpl::getInternalImpl(
                 QvSmartPtr<QvBmAnalyticalDistributionNodeFeederData>(o))
                 ->setFeederIds(QvArray<QvBmObjectId>{id(8)});
             write<337>(o);
         },
         "int32 1, ElementId0Writer 8", 2},
        {"AppearanceAssetTableInterface writes nothing",
         [&] { write<389>(QvBmAppearanceAssetTableInterface::createObject()); }, "", 1},
        {"ArcWitnessRefInfoLazy writes only its three properties",
         [&] { write<417>(QvBmArcWitnessRefInfoLazy::createObject()); }, "handle 1, handle 2, uint32 0", 1},
    };
    for (const auto& c : cases) {
        // The case that writes two properties expects handles 1 and 2, so each case needs a queue
        // that has given out none yet.
        RecordingOutQueue q;
        ctx.outQueue = &q;
        stream.clearTokens();
        auto l = RecordingWritingListener::create("A");
        // The list is replaced, not extended, so each case counts the calls of its own listener
        // alone, starting from zero.
        ctx.listeners = QvArray<QvSmartPtr<WritingListener>>{l};
        c.run();
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
        EXPECT_EQ(l->objects().size(), c.told) << c.what;
        ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
        ctx.outQueue = &queue;
    }
}

// The pair of CGCellCoords (a value class) and CGCellContents: two int32 and no listener for the
// first member, then the object with its listener call.
TEST_F(ValueFormWriters, CellPairWritesTheValueClassThenTheObject) {
    // The coordinates -3 and 4 are written as two int32 straight from the value; the object of the
    // pair follows.
    QvBmCGCellCoords xy;
    xy.setU(-3);
    xy.setV(4);
    auto cell = QvBmCGCellContents::createObject();
    auto* impl = QvBmCGCellContentsInternalImpl::getInternalImpl(cell);
    impl->setEdgeTags(QvArray<int32_t>{5});
    impl->setFaceTag(6);
    impl->setPanelId(id(70));
    auto l = listen("A");
    write<635>(std::pair<QvBmCGCellCoords, QvSmartPtr<QvBmCGCellContents>>(xy, cell));
    // After the coordinates come the edge tags as count 1 and value 5, then the face tag 6. Four
    // ids that were not set appear as 0 before the panel id 70.
    EXPECT_EQ(stream.trace(), "int32 -3, int32 4, int32 1, int32 5, int32 6, ElementId0Writer 0, ElementId0Writer 0, "
                              "ElementId0Writer 0, ElementId0Writer 0, ElementId0Writer 70");
    EXPECT_EQ(log.joined(), "A writing QvBmCGCellContents");
}

// A null object where a table names a class writer: that writer raises 295 after everything in
// front of it, also as the key of a map entry or an array element.
TEST_F(ValueFormWriters, NullNestedObjectsRaise295AfterTheValuesInFrontOfThem) {
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* trace;
    } cases[] = {
        {"a null key of ArrMembHistTable's map",
         [&] {
             auto t = QvBmArrMembHistTable::createObject();
             auto* impl = QvBmArrMembHistTableInternalImpl::getInternalImpl(t);
             impl->setNextId(3);
             // The map has one entry with a null key and the value 1. The 1 in the expected trace
             // is the map's count, not this value: the key is written first and fails before the
             // value's turn.
             impl->setTable({{QvSmartPtr<QvBmArrMembHist>(), 1}});
             write<443>(t);
         },
         "int32 3, int32 1"},
        {"the second of two edge segments null",
         [&] {
             auto seg = QvBmCEdgeSeg::createObject();
             auto* s = QvBmCEdgeSegInternalImpl::getInternalImpl(seg);
             s->setStart(0.25);
             s->setEnd(0.75);
             s->setEdgeTag(4);
             auto w = QvBmCEdgeSegSetWrapper::createObject();
             // The count covers both elements and is written before either of them, so the trace
             // has 2 although just one segment follows.
             QvBmCEdgeSegSetWrapperInternalImpl::getInternalImpl(w)->setEdgeSegs(
                 QvArray<QvSmartPtr<QvBmCEdgeSeg>>{seg, nullptr});
             write<626>(w);
         },
         "int32 2, double 0.25, double 0.75, int32 4"},
        {"BorrowRequest without its request GUID, its first field",
         [&] {
             // No field is set, and the first one written is the one that fails, so the trace is
             // empty.
             auto g = QvBmBorrowRequest::createObject();
             write<586>(g);
         },
         ""},
    };
    for (const auto& c : cases) {
        stream.clearTokens();
        try {
            c.run();
            // ADD_FAILURE records the failure without leaving the test, so the trace check and the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), 295) << c.what;
        }
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
    }
}

// The bytes 128 and 255 show that the data is written unsigned; as signed bytes they would appear
// as -128 and -1.
TEST_F(ValueFormWriters, ByteDataWritesItsBytesAfterTheirCount) {
    auto d = QvBmByteData::createObject();
    auto* impl = QvBmByteDataInternalImpl::getInternalImpl(d);
    impl->setState(2);
    impl->setData(QvArray<uint8_t>{0, 128, 255});
    write<621>(d);
    const std::vector<std::string>& t = stream.tokens();
    // Seven tokens are two that are not compared here, the state, the count and three bytes. The
    // assertion comes first because the lines below index from 2 and 3.
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[2], "int32 2");
    EXPECT_EQ(RecordingStream::join({t.begin() + 3, t.end()}), "int32 3, uint8 0, uint8 128, uint8 255");
}

}  // namespace
