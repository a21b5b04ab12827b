// Class readers of the contour, connector, view, assembly-view and network classes read from
// hand-written streams: an array handed to a new holder object, an integer stored as a bool, an
// array of ids reduced to its one id, an object made by its facade factory, a base chain into an
// earlier chunk and an id kept in the unused storage as its stub. Each test checks what is
// consumed, what the setters got, what reached the queue and the listeners in which order, and
// that every shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/108.h>
#include <read2022/784.h>
#include <read2022/787.h>
#include <read2022/846.h>
#include <read2022/881.h>
#include <read2022/995.h>
#include <read2022/1043.h>

#include <strake/qvbm/QvBmConnectorElemDomain.h>
#include <strake/qvbm/QvBmConnectorElemDomainCableTrayConduit.h>
#include <strake/qvbm/QvBmConnectorElemDomainPiping.h>
#include <strake/qvbm/QvBmContourData.h>
#include <strake/qvbm/QvBmContourPolylineWrapper.h>
#include <strake/qvbm/QvBmContourWrapper.h>
#include <strake/qvbm/QvBmCreateAssemblyViewsInfo.h>
#include <strake/qvbm/QvBmDBView.h>
#include <strake/qvbm/QvBmDBView3d.h>
#include <strake/qvbm/QvBmDBViewDrafting.h>
#include <strake/qvbm/QvBmDaltonNetwork.h>
#include <strake/qvbm/QvBmSurfaceContourData.h>

#include <climits>
#include <set>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// Lets the expectations compare whole object ids instead of unpacking a handle value each time.
QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(h); }

// Stand-ins of the common pair readers of [id, string] and [id, int32].
std::pair<QvBmObjectId, QvString> idStringPair(const Ctx& ctx, QvStreamBuf* s) {
    // The id stands first in the stream, so it is read before the string. The drafting view's pair
    // of 6 and "A" comes through here.
    QvBmObjectId key = ElementId201120230Reader(ctx).read(s);
    return {key, QvStringReader().read(s)};
}
std::pair<QvBmObjectId, int32_t> idIntPair(const Ctx& ctx, QvStreamBuf* s) {
    // Same order as for the string pair: id 7 and then the integer 3 become one entry of the
    // keynote map.
    QvBmObjectId key = ElementId201120230Reader(ctx).read(s);
    return {key, QvInt32Reader().read(s)};
}

// The unused-storage class of key 1031 with the member a network keeps its first source in.
struct NetworkStorageLayout {
    static constexpr const char16_t* kName = u"TestDaltonNetworkStorage";
    // The member is typed as a stub pointer and not as an id or handle, so the network's reader
    // has to turn the id it reads into a stub before storing it.
    static constexpr StorageMember kMembers[] = {{u"m_firstSourceEquipmentId", QvVariant::kDbStub}};
};
using NetworkStorage = TestStorage<NetworkStorageLayout>;

// Supplies the common readers that the classes of this group delegate to: 5210 for the connector
// base part, 6654 and 5544 for the map entries of the drafting view. The storage class under key
// 1031 serves the network.
class ViewContourAndConnectorReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmConnectorElemDomain>>(
            IndexKind::kCommon, 5210, &elsewhereObject<QvBmConnectorElemDomain, 5210>);
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, QvString>>(IndexKind::kCommon, 6654, &idStringPair);
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, int32_t>>(IndexKind::kCommon, 5544, &idIntPair);
        qvbmAddUnusedStorage(1031, NetworkStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        for (int index : {5210, 6654, 5544})
            gleaner::setElsewhereReaderFunction(gleaner::IndexKind::kCommon, index, nullptr);
    }
};

// ---- ContourWrapper: the polylines go into a new contour data object -----------------------------

// Data: the polylines (each a counted point array); Facets; IsPrimary.
std::vector<uint8_t> contourWrapper(const std::vector<std::vector<double>>& polylines) {
    // Each number given becomes one point (x, x + 1, x + 2), so {{1}, {}} means one polyline with
    // the point (1, 2, 3) and one without points. Those points sit in bytes 8 to 31, after the
    // polyline count and the first point count.
    StreamBuilder s;
    s.i32(int32_t(polylines.size()));
    for (const auto& xs : polylines) {
        s.i32(int32_t(xs.size()));
        for (double x : xs) s.pt3(x, x + 1, x + 2);
    }
    // A count of 2 with the facet values 4 and 5, then the primary flag.
    return s.i32(2).i32(4).i32(5).b(true).bytes();
}

using ContourPtr = QvSmartPtr<QvBmContourWrapper>;

TEST_F(ViewContourAndConnectorReaders, ContourWrapperHandsItsPolylinesToANewContourDataObject) {
    struct Case {
        std::vector<std::vector<double>> polylines;
        Strings polylineEvents;
    };
    // The notices for one polyline. The case with two polylines repeats them, and the second
    // polyline is announced although it has no points.
    const Strings two = {"A created QvBmContourPolylineWrapper", "B created QvBmContourPolylineWrapper"};
    // The second case has no polylines at all. It shows that the holder object is made regardless
    // of the count, while no polyline is announced.
    for (const Case& c : {Case{{{1}, {}}, concat({two, two})}, Case{{}, {}}}) {
        SCOPED_TRACE(c.polylines.size());
        Env env;
        ContourPtr o = readWhole<846, ContourPtr>(env, contourWrapper(c.polylines));
        auto* impl = QvBmContourWrapperInternalImpl::getInternalImpl(o);
        // Bound by reference on purpose: a smart pointer copied here would add a reference and
        // spoil the count checked below.
        const QvSmartPtr<QvBmContourData>& data = impl->getData();
        ASSERT_TRUE(data) << "an empty polyline array still gets its holder";
        EXPECT_EQ(data->isA(), QvBmSurfaceContourData::desc());
        EXPECT_EQ(data->numRefs(), 1) << "held by the wrapper alone";
        // Taken after the reference count was checked, because this pointer is a further owner of
        // the same object.
        QvSmartPtr<QvBmSurfaceContourData> holder = qvQueryX<QvBmSurfaceContourData>(data);
        ASSERT_TRUE(holder);
        const auto& arr = QvBmSurfaceContourDataInternalImpl::getInternalImpl(holder)->getArr();
        ASSERT_EQ(arr.length(), int32_t(c.polylines.size()));
        // The empty case has no elements to index, so the checks on single polylines are skipped
        // for it.
        if (!c.polylines.empty()) {
            const auto& points = QvBmContourPolylineWrapperInternalImpl::getInternalImpl(arr[0])->getArr();
            ASSERT_EQ(points.length(), 1);
            EXPECT_EQ(points[0].z, 3.0);
            EXPECT_EQ(QvBmContourPolylineWrapperInternalImpl::getInternalImpl(arr[1])->getArr().length(), 0);
            // The polyline array is the only owner left once the polylines have been handed over
            // to the holder.
            EXPECT_EQ(arr[1]->numRefs(), 1);
        }
        EXPECT_EQ(impl->getFacets().length(), 2);
        EXPECT_EQ(impl->getFacets()[1], 5);
        EXPECT_TRUE(impl->getIsPrimary());
        // No listener hears of the holder, and neither class completes.
        EXPECT_EQ(events(),
                  concat({{"A created QvBmContourWrapper", "B created QvBmContourWrapper"}, c.polylineEvents}));
    }
}

// ---- ConnectorElemDomainPiping: the utility flag is an int32, true for anything but 0 -------------

std::vector<uint8_t> pipingDomain(int32_t utility) {
    StreamBuilder s;
    s.i32(5210);
    // Eleven doubles after the 4-byte marker end at byte 92.
    for (int k = 1; k <= 11; ++k) s.d(k);
    // The utility value is the last of eight integers and occupies bytes 120 to 123. It stands
    // between the reference index 18 and the first of the two flags, so reading it with a wrong
    // width would shift what follows.
    s.i32(12).i32(13).i32(1).i32(2).i32(16).i32(17).i32(18).i32(utility);
    return s.b(true).b(false).str(u"Pipe").bytes();
}

std::vector<uint8_t> cableTrayDomain() {
    StreamBuilder s;
    // The two flags at the end of this line differ, false and then true, so taking the utility
    // flag from the wrong one would show. The description's characters start at byte 58.
    s.i32(5210).d(1).d(2).d(3).d(4).i32(1).i32(6).i32(7).i32(8).b(false).b(true);
    return s.str(u"Tray").bytes();
}

using PipingPtr = QvSmartPtr<QvBmConnectorElemDomainPiping>;

TEST_F(ViewContourAndConnectorReaders, PipingDomainStoresItsUtilityIntegerAsTrueUnlessZero) {
    // The values rule out shortcuts: 2 has its lowest bit clear, the low byte of INT32_MIN is
    // zero, and the negative ones would fail a test for greater than zero. Only a comparison with
    // 0 gives every expected result.
    for (auto [utility, expected] :
         {std::pair{2, true}, {0, false}, {1, true}, {-1, true}, {INT32_MAX, true}, {INT32_MIN, true}}) {
        SCOPED_TRACE(utility);
        Env env;
        PipingPtr o = readWhole<787, PipingPtr>(env, pipingDomain(utility));
        auto* impl = QvBmConnectorElemDomainPipingInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getConnectorUtility(), expected);
        EXPECT_EQ(impl->getConnectorReferenceIndex(), 18) << "the value before it";
        EXPECT_TRUE(impl->getAdjustableConnector()) << "the value after it";
        EXPECT_EQ(impl->getStrConnectorDescription(), QvString(u"Pipe"));
        // The event says "into" and not "new": the base part is read into the domain object
        // already made, so no second object is announced.
        EXPECT_EQ(events(),
                  (Strings{"A created QvBmConnectorElemDomainPiping", "B created QvBmConnectorElemDomainPiping",
                           "elsewhere 5210 into QvBmConnectorElemDomainPiping 5210"}));
    }
    // Its sibling reads the like flag as a bool.
    Env env;
    // Reading the whole stream to its end also shows that the flag takes one byte here, not the
    // four it takes in the piping domain.
    auto tray = readWhole<784, QvSmartPtr<QvBmConnectorElemDomainCableTrayConduit>>(env, cableTrayDomain());
    EXPECT_TRUE(QvBmConnectorElemDomainCableTrayConduitInternalImpl::getInternalImpl(tray)->getConnectorUtilityParam());
}

// ---- DBView: the view part, whose sheet viewport id is an array of ids reduced to one ------------

// The element part, then the 47 view fields; the sheet viewport array (its count `count`, then
// the ids of `sheet`) stands after "PointCloudOverrides".
StreamBuilder& viewPart(StreamBuilder& s, const std::vector<uint64_t>& sheet, int32_t count) {
    // The element part ends at byte 90, and the one dependent view id, 121, lies in bytes 100 to
    // 107. The count is a separate parameter so that a stream can state a number that does not
    // match the ids that follow.
    elementPart(s).u32(9).handle(11).i32(1).id(121).handle(12).handle(13).i32(0);
    // The 2 is the count of the draw filters 17 and 18, which is why that property appears twice
    // in the queue.
    s.handle(14).handle(15).handle(16).i32(2).handle(17).handle(18);
    s.handle(19).handle(20).handle(21).handle(22).handle(23).handle(24);
    // The sheet viewport count is in bytes 160 to 163 and its ids start at 164. Every later offset
    // in the stream depends on how many ids there are.
    s.str(u"1:50").i32(0).handle(25).i32(count);
    for (uint64_t h : sheet) s.id(h);
    s.str(u"d").str(u"Level 1").handle(26).vec3(1, 0, 0).pt3(0, 0, 0).d(50).vec3(0, 1, 0).vec3(0, 0, -1);
    s.id(301).u32(3);
    // Eight ids in a row; the last, 309, is the shop drawing assembly instance. Checking it shows
    // that none of the eight was skipped.
    for (uint64_t h = 302; h <= 309; ++h) s.id(h);
    // The 4 is the model display mode, and 312, the last id, is the viewer.
    s.i32(4).i32(1).id(310).id(311).id(312);
    return s.b(true).b(false).b(true).b(true);
}
// The usual form, where the stated count agrees with the ids written.
StreamBuilder& viewPart(StreamBuilder& s, const std::vector<uint64_t>& sheet) {
    return viewPart(s, sheet, int32_t(sheet.size()));
}
std::vector<uint8_t> dbView(const std::vector<uint64_t>& sheet) {
    StreamBuilder s;
    return viewPart(s, sheet).bytes();
}

// What the queue hears of the view part after the element part's own.
Strings viewPartEvents() {
    // Handles appear in the order in which they are read. Plain ids such as the dependent view's
    // or the sheet viewport's are set directly and leave no event, so the list is the same for any
    // number of sheet ids.
    return concat(
        {elementPartEvents(),
         {"static ViewDatabase 9", "handle AdHocOverrides 11", "handle BaseDesignOptionViewSettings 12",
          "handle DirectContext3DHandleOverrides 13", "handle FilterOverrides 14", "handle GraphicOverrides 15",
          "handle HiddenElementsViewSettings 16", "handle DrawFilters 17", "handle DrawFilters 18",
          "handle ColorFillSchemaSetting 19", "handle DetailDrawOrderMgr 20", "handle HideElementsMgr 21",
          "handle RetouchTable 22", "handle RvtLinkOverrides 23", "handle ViewDisplayMgr 24",
          "handle PointCloudOverrides 25", "handle WorksetVisibilityViewSettings 26"}});
}

using ViewPtr = QvSmartPtr<QvBmDBView>;

TEST_F(ViewContourAndConnectorReaders, ViewKeepsItsSheetViewportIdOnlyWhenTheArrayHoldsOne) {
    // With no id the property stays null, with one it is that id, and with two it is null again
    // instead of the first or the last.
    for (auto [sheet, expected] : {std::pair{std::vector<uint64_t>{}, QvBmObjectId()},
                                   {std::vector<uint64_t>{201}, id(201)},
                                   {std::vector<uint64_t>{202, 203}, QvBmObjectId()}}) {
        SCOPED_TRACE(sheet.size());
        Env env;
        // The stream is kept in a variable so that its end position can be compared with its
        // length after the read. Ids that are dropped still have to be consumed, or the
        // description would be read from their bytes.
        QvMemoryStreamBuf s(dbView(sheet));
        ViewPtr o = readWith<108, ViewPtr>(env.ctx, s);
        EXPECT_EQ(s.tell(), s.length()) << "every id of the array is consumed";
        auto* impl = QvBmDBViewInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getSheetViewportElemId(), expected);
        EXPECT_EQ(impl->getViewDescription(), QvString(u"d")) << "the value after the array";
        EXPECT_EQ(impl->getDependentViewIds().length(), 1);
        EXPECT_EQ(impl->getScale(), 50.0);
        EXPECT_EQ(impl->getBaseBackClipping(), 3u);
        EXPECT_EQ(impl->getShopDrawingAssemblyInstanceId(), id(309));
        EXPECT_EQ(impl->getModelDisplayMode(), QvBm::ModelDisplayMode::Enum(4));
        EXPECT_EQ(impl->getViewerId(), id(312));
        EXPECT_FALSE(impl->getIsTemplate());
        EXPECT_TRUE(impl->getNamed());
        EXPECT_EQ(events(), concat({{"A created QvBmDBView", "B created QvBmDBView"},
                                    viewPartEvents(),
                                    {"A read QvBmDBView", "B read QvBmDBView"}}));
        for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, o.get());
    }
}

TEST_F(ViewContourAndConnectorReaders, ViewRejectsANegativeSheetViewportCount) {
    StreamBuilder view;
    // No ids follow the count of -1. The error must therefore come from the count itself, not from
    // running out of data, since the rest of the view is present.
    const std::vector<uint8_t> bytes = viewPart(view, {}, -1).bytes();
    Env env;
    QvMemoryStreamBuf s(bytes);
    // The error is caught by hand because the code has to be checked, not just the type. Without
    // the explicit failure, a read that raises nothing would pass unnoticed.
    try {
        readWith<108, ViewPtr>(env.ctx, s);
        ADD_FAILURE() << "no error";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eOutOfRange) << "a negative count is no count of one";
    }
}

TEST_F(ViewContourAndConnectorReaders, ViewFillsAGivenViewWithoutNotices) {
    Env env;
    // The target is of a class derived from the view, and the reader of the plain view part fills
    // it. A derived class's reader relies on this to have its base part read into its own object.
    QvSmartPtr<QvBmDBView3d> target = QvBmDBView3d::createObject();
    QvMemoryStreamBuf s(dbView({201}));
    ViewPtr o = readWith<108, ViewPtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(o.get(), target.get());
    EXPECT_EQ(QvBmDBViewInternalImpl::getInternalImpl(o)->getSheetViewportElemId(), id(201));
    // Neither creation nor completion is announced here: that is left to whoever supplied the
    // object. The queue entries are still made.
    EXPECT_EQ(events(), viewPartEvents());
    for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, target.get());
}

// ---- DBViewDrafting: made by its facade factory, the view part first ----------------------------

std::vector<uint8_t> drafting() {
    StreamBuilder s;
    // The revision list holds 5, 4, 5, with a duplicate and out of order. Then come two maps with
    // one entry each, 6 to "A" and 7 to 3, and the keynote value is followed by the strings.
    viewPart(s, {201}).i32(3).id(5).id(4).id(5).i32(1).id(6).str(u"A").i32(1).id(7).i32(3);
    // Seven strings follow one another without a count, the sheet number first and the issue date
    // last. The two dates differ, so a swap would show.
    for (const char16_t* v : {u"A101", u"2024-01-02", u"DB", u"CB", u"DsB", u"AB", u"2024-02-03"}) s.str(v);
    return s.id(8).b(true).b(false).bytes();
}

using DraftingPtr = QvSmartPtr<QvBmDBViewDrafting>;

TEST_F(ViewContourAndConnectorReaders, DraftingViewIsMadeByItsFactoryAndCompletesOnce) {
    Env env;
    DraftingPtr o = readWhole<995, DraftingPtr>(env, drafting());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->isA(), QvBmDBViewDrafting::desc());
    // The object comes from a factory instead of a plain creation; a count of one shows that no
    // reference from that path is left over.
    EXPECT_EQ(o->numRefs(), 1);
    auto* impl = QvBmDBViewDraftingInternalImpl::getInternalImpl(o);
    // Three ids were read and two are kept, since the set drops the second 5.
    EXPECT_EQ(impl->getExplicitlyPresentRevisionIds(), (std::set<QvBmObjectId>{id(4), id(5)}));
    EXPECT_EQ(impl->getRevNumMap().at(id(6)), QvString(u"A"));
    EXPECT_EQ(impl->getKeynoteTagNumMap().at(id(7)), 3);
    EXPECT_EQ(impl->getSheetNumber(), QvString(u"A101"));
    EXPECT_EQ(impl->getIssueDate(), QvString(u"2024-02-03"));
    EXPECT_EQ(impl->getGuideGridId(), id(8));
    EXPECT_TRUE(impl->getIsScheduled());
    EXPECT_FALSE(impl->getIsUnused());
    // The base part wrote into the drafting view itself, so its value is found through the base
    // implementation of the same object.
    EXPECT_EQ(QvBmDBViewInternalImpl::getInternalImpl(o)->getSheetViewportElemId(), id(201));
    // Announced before the view part, completed once after the last field.
    EXPECT_EQ(events(), concat({{"A created QvBmDBViewDrafting", "B created QvBmDBViewDrafting"},
                                viewPartEvents(),
                                {"A read QvBmDBViewDrafting", "B read QvBmDBViewDrafting"}}));
    for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, o.get());
}

TEST_F(ViewContourAndConnectorReaders, DraftingViewTakesAGivenDraftingViewAndRefusesAnotherView) {
    {
        Env env;
        DraftingPtr target = QvBmDBViewDrafting::createObject();
        QvMemoryStreamBuf s(drafting());
        DraftingPtr o = readWith<995, DraftingPtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
        EXPECT_EQ(s.tell(), s.length());
        EXPECT_EQ(o.get(), target.get());
        EXPECT_EQ(events(), viewPartEvents()) << "no listener hears of a given object";
    }
    Env env;
    // A 3D view is a view too, and the plain view reader accepts it as a target. The drafting
    // reader needs its own class and must refuse it.
    QvSmartPtr<QvBmDBView3d> other = QvBmDBView3d::createObject();
    QvMemoryStreamBuf s(drafting());
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_THROW((readWith<995, DraftingPtr>(env.withTarget(QvSmartPtr<QvBmObject>(other)), s)),
                 QvError_NotThatKindOfClass);
    EXPECT_EQ(s.tell(), 0) << "refused before any byte";
    // The refusal comes before any announcement or queue entry, so the caller has nothing to undo.
    EXPECT_TRUE(events().empty());
}

// ---- CreateAssemblyViewsInfo: its base part is the application info of an earlier chunk ----------

std::vector<uint8_t> assemblyViewsInfo() {
    StreamBuilder s;
    // The 5 is the base part's static Database value. Next are two view flags, one schedule
    // category (21), two empty arrays, an array with one flag, and one view template (22). The
    // empty arrays take up just their 4-byte counts.
    s.u32(5).i32(2).b(true).b(false).i32(1).id(21).i32(0).i32(0).i32(1).b(true).i32(1).id(22);
    return s.i32(50).id(23).b(true).bytes();
}

using AssemblyViewsPtr = QvSmartPtr<QvBmCreateAssemblyViewsInfo>;

TEST_F(ViewContourAndConnectorReaders, AssemblyViewsInfoReadsTheApplicationInfoPartIntoItself) {
    Env env;
    AssemblyViewsPtr o = readWhole<881, AssemblyViewsPtr>(env, assemblyViewsInfo());
    auto* impl = QvBmCreateAssemblyViewsInfoInternalImpl::getInternalImpl(o);
    ASSERT_EQ(impl->getMakeViews().length(), 2);
    EXPECT_FALSE(impl->getMakeViews()[1]);
    EXPECT_EQ(impl->getScheduleCategories()[0], id(21));
    // An empty array between filled ones shows that a zero count consumes nothing more; the view
    // template id after it would be wrong otherwise.
    EXPECT_EQ(impl->getScheduleTemplateIds().length(), 0);
    EXPECT_EQ(impl->getViewTemplateIds()[0], id(22));
    EXPECT_EQ(impl->getScale(), 50);
    EXPECT_EQ(impl->getSelectedTitleblockId(), id(23));
    EXPECT_TRUE(impl->getMakeSheet());
    // One announcement from the class's own body; the base part's property is queued on the object.
    EXPECT_EQ(events(), (Strings{"A created QvBmCreateAssemblyViewsInfo", "B created QvBmCreateAssemblyViewsInfo",
                                 "static Database 5"}));
    ASSERT_EQ(env.queue.entries().size(), 1u);
    // The base part's reader must queue its property on the object being built, not on an object
    // of the base class.
    EXPECT_EQ(env.queue.entries()[0].disposition.object, o.get());

    // The same bytes are read into a given object. The list expected below holds just this second
    // read, and the two creation notices are gone while the base part's property is still queued.
    Env into;
    AssemblyViewsPtr target = QvBmCreateAssemblyViewsInfo::createObject();
    QvMemoryStreamBuf t(assemblyViewsInfo());
    readWith<881, AssemblyViewsPtr>(into.withTarget(QvSmartPtr<QvBmObject>(target)), t);
    EXPECT_EQ(events(), (Strings{"static Database 5"}));
}

// ---- DaltonNetwork: an id kept in the unused storage as its stub ---------------------------------

std::vector<uint8_t> daltonNetwork() {
    StreamBuilder s;
    // One edge handle (2) follows its count. Further on, 11 is the base element, the 1 after it
    // the domain type, and 12 the first source that goes to the storage.
    s.u32(1).i32(1).handle(2).i32(0).d(20).d(998).d(0.001).id(11).i32(1).id(12);
    // The first of these is the friction factor equation and the last the node count. They come
    // right after the storage member and would be off if it were not consumed.
    return s.i32(2).i32(3).i32(4).bytes();
}

using NetworkPtr = QvSmartPtr<QvBmDaltonNetwork>;

TEST_F(ViewContourAndConnectorReaders, DaltonNetworkKeepsItsFirstSourceInTheStorageAsAStub) {
    Env env;
    NetworkPtr o = readWhole<1043, NetworkPtr>(env, daltonNetwork());
    auto* impl = QvBmDaltonNetworkInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getFluidDensity(), 998.0);
    EXPECT_EQ(impl->getBaseElementId(), id(11));
    EXPECT_EQ(impl->getDomainType(), 1);
    EXPECT_EQ(impl->getFrictionFactorEquation(), 2) << "the value after the storage member";
    EXPECT_EQ(impl->getNumberOfNodes(), 4);
    // Looked up by the storage class and the network that owns it, which shows that the value was
    // filed under this network.
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(NetworkStorage::desc(), o.get());
    ASSERT_TRUE(storage);
    QvLmVariant source;
    ASSERT_EQ(storage->getProperty(NetworkStorage::desc()->findProperty(u"m_firstSourceEquipmentId"), source), eOk);
    // The type is asserted before the pointer is taken, and the pointer before its handle is asked
    // for, so a wrong storage type ends the test instead of being read as a stub.
    ASSERT_EQ(source.type(), QvVariant::kDbStub);
    ASSERT_TRUE(source.getDbStubPtr());
    EXPECT_EQ(uint64_t(QvDbStub::handleOf(source.getDbStubPtr())), 12u);
    // The first source id is converted at once and not queued, so handle 12 does not appear here.
    EXPECT_EQ(events(), (Strings{"A created QvBmDaltonNetwork", "B created QvBmDaltonNetwork", "static Document 1",
                                 "handle Edges 2"}));
}

// ---- Every class above, cut short ----------------------------------------------------------------

// Where a cut leaves a count read before it too few bytes (QvError 145): the view part's own
// arrays and strings after the element part's handles.
std::vector<std::pair<size_t, size_t>> viewPartChecked() {
    // The start of each pair is the first byte after a count, the end the first byte after its
    // items. Example: the element part ends at 90, then 4, 2 and 4 bytes bring the dependent view
    // id to 100, and its 8 bytes end at 108.
    return {elementPartChecked(), {100, 108}, {126, 130}, {146, 154}};  // DependentViewIds, DrawFilters, "1:50"
}

TEST_F(ViewContourAndConnectorReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    auto viewCuts = viewPartChecked();
    // With two sheet ids the array ends at 180. Four bytes of length put "d" at 184, and after the
    // next length "Level 1" has seven 2-byte characters from 190 to 204.
    viewCuts.insert(viewCuts.end(), {{164, 180}, {184, 186}, {190, 204}});  // the two sheet ids, "d", "Level 1"
    // Started afresh from the shared ranges, because the drafting stream has one sheet id:
    // everything behind the array lies 8 bytes earlier, so "d" is at 176 instead of 184.
    auto draftingCuts = viewPartChecked();
    // The view part ends at byte 414. A count of 4 bytes puts the three revision ids at 418 to
    // 442. Later pairs are the characters of each string, such as "A101" at 480 to 488, with 4
    // bytes of length between one string and the next.
    draftingCuts.insert(draftingCuts.end(), {{164, 172},
                                             {176, 178},
                                             {182, 196},  // one sheet id, "d", "Level 1"
                                             {418, 442},
                                             {458, 460},
                                             {480, 488},  // the three revision ids, "A"; "A101"
                                             {492, 512},
                                             {516, 520},
                                             {524, 528},
                                             {532, 538},
                                             {542, 546},
                                             {550, 570}});
    // The ranges are tied to the exact values passed to the builders here, such as two sheet ids
    // for the view and "Pipe" for the piping domain. Other arguments need other offsets. The
    // assembly info has four ranges although it has six arrays, because a zero count needs no
    // bytes after it.
    readExactlyAndTruncated({
        {"ContourWrapper",
         contourWrapper({{1}, {}}),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<846, ContourPtr>(env.ctx, s); },
         {{4, 32}, {40, 48}}},  // the polylines and the first one's point; the facets
        {"ConnectorElemDomainPiping",
         pipingDomain(2),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<787, PipingPtr>(env.ctx, s); },
         {{130, 138}}},  // "Pipe"
        {"ConnectorElemDomainCableTrayConduit",
         cableTrayDomain(),
         [](Env& env, QvMemoryStreamBuf& s) {
             // The shared "Edges" style of check applies to strings too: after 54 bytes of fixed
             // values and 4 of length, the description's four characters end at byte 66.
             readWith<784, QvSmartPtr<QvBmConnectorElemDomainCableTrayConduit>>(env.ctx, s);
         },
         {{58, 66}}},  // "Tray"
        {"DBView", dbView({202, 203}), [](Env& env, QvMemoryStreamBuf& s) { readWith<108, ViewPtr>(env.ctx, s); },
         viewCuts},
        {"DBViewDrafting", drafting(), [](Env& env, QvMemoryStreamBuf& s) { readWith<995, DraftingPtr>(env.ctx, s); },
         draftingCuts},
        {"CreateAssemblyViewsInfo",
         assemblyViewsInfo(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<881, AssemblyViewsPtr>(env.ctx, s); },
         {{8, 10}, {14, 22}, {34, 35}, {39, 47}}},  // the four arrays that hold items
        {"DaltonNetwork",
         daltonNetwork(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<1043, NetworkPtr>(env.ctx, s); },
         {{8, 10}}},  // "Edges"
    });
}

}  // namespace
