// Class readers of the roof, room, linked-model and schedule classes read from hand-written
// streams: base chains into earlier chunks, display settings nested through their own map, and
// bounded. Each test checks what is consumed, what the setters got, what reached the queue and the
// listeners in which order, and that every shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/3458.h>
#include <read2022/3478.h>
#include <read2022/3493.h>
#include <read2022/3535.h>
#include <read2022/3587.h>

#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmForeignElemRef.h>
#include <strake/qvbm/QvBmRoofSoffit.h>
#include <strake/qvbm/QvBmRoomTracking.h>
#include <strake/qvbm/QvBmRvtLinkDisplaySettings.h>
#include <strake/qvbm/QvBmScheduleHeader.h>
#include <strake/qvbm/QvBmScheduleSchema.h>
#include <strake/qvbm/QvBmSiteContourElem.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// Stand-in of the common reader of a foreign element reference: its one int32.
QvBmForeignElemRef foreignRef(const Ctx&, QvStreamBuf* s) {
    QvBmForeignElemRef v;
    v.setId(QvInt32Reader().read(s));
    return v;
}
int32_t int32Of(const QvBmForeignElemRef& v) { return v.getId(); }

// The unused-storage class of key 3575 with the points a site contour keeps.
struct ContourStorageLayout {
    static constexpr const char16_t* kName = u"TestSiteContourStorage";
    static constexpr StorageMember kMembers[] = {{u"m_cpts", QvVariant::kDoubleArray2}};
};
using ContourStorage = TestStorage<ContourStorageLayout>;

class RoofRoomAndScheduleReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvBmForeignElemRef>(IndexKind::kCommon, 6887, &foreignRef);
        qvbmAddUnusedStorage(3575, ContourStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        using gleaner::IndexKind;
        gleaner::setElsewhereReaderFunction(IndexKind::kCommon, 6887, nullptr);
    }
};

// ---- RoomTracking: a base part of another chunk, six id arrays -----------------------------------

std::vector<uint8_t> roomTracking() {
    return StreamBuilder().u32(77).i32(1).id(1).i32(0).i32(2).id(3).id(4).i32(0).i32(0).i32(1).id(9).bytes();
}

using RoomTrackingPtr = QvSmartPtr<QvBmRoomTracking>;

std::vector<uint64_t> handles(const QvArray<QvBmObjectId>& ids) {
    std::vector<uint64_t> out;
    for (int32_t i = 0; i < ids.length(); ++i) out.push_back(ids[i].handle().value());
    return out;
}

TEST_F(RoofRoomAndScheduleReaders, RoomTrackingReadsTheAppInfoPartThenSixIdArrays) {
    Env env;
    RoomTrackingPtr o = readWhole<3478, RoomTrackingPtr>(env, roomTracking());
    auto* impl = QvBmRoomTrackingInternalImpl::getInternalImpl(o);
    EXPECT_EQ(handles(impl->getRoomIds()), (std::vector<uint64_t>{1}));
    EXPECT_TRUE(handles(impl->getAreaIds()).empty());
    EXPECT_EQ(handles(impl->getMEPSpaceIds()), (std::vector<uint64_t>{3, 4}));
    EXPECT_TRUE(handles(impl->getRoomTagIds()).empty());
    EXPECT_TRUE(handles(impl->getAreaTagIds()).empty());
    EXPECT_EQ(handles(impl->getMEPSpaceTagIds()), (std::vector<uint64_t>{9}));
    // Announced as created, never as read: the class has no compose-for-load callback.
    EXPECT_EQ(events(), (Strings{"A created QvBmRoomTracking", "B created QvBmRoomTracking", "static Database 77"}));
    ASSERT_EQ(env.queue.entries().size(), 1u);
    EXPECT_EQ(env.queue.entries()[0].disposition.object, o.get());
    EXPECT_EQ(env.queue.entries()[0].disposition.property, QvBmAppInfo::desc()->findProperty(u"Database"));
}

TEST_F(RoofRoomAndScheduleReaders, RoomTrackingRefusesATargetOfItsBaseClass) {
    Env env;
    QvMemoryStreamBuf s(roomTracking());
    try {
        readWith<3478, RoomTrackingPtr>(env.withTarget(QvSmartPtr<QvBmObject>(QvBmAppInfo::createObject())), s);
        ADD_FAILURE() << "an AppInfo was taken for a room tracking";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eNotThatKindOfClass);
    }
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_TRUE(events().empty());
}

// ---- RoofSoffit: four levels, the last in chunk 4, one notice of each kind ------------------------

// The host part (the element part, two handles, RoomBounding), "RefFaces" with no handle,
// CeilingAttrId, "CeilingGrid".
std::vector<uint8_t> roofSoffit() {
    StreamBuilder s;
    return elementPart(s).handle(31).handle(32).b(true).i32(0).id(8).handle(21).bytes();
}

TEST_F(RoofRoomAndScheduleReaders, RoofSoffitCompletesOnceThoughEveryLevelIsComposed) {
    Env env;
    auto o = readWhole<3458, QvSmartPtr<QvBmRoofSoffit>>(env, roofSoffit());
    EXPECT_EQ(QvBmRoofSoffitInternalImpl::getInternalImpl(o)->getCeilingAttrId().handle().value(), 8u);
    EXPECT_EQ(events(), concat({{"A created QvBmRoofSoffit", "B created QvBmRoofSoffit"},
                                elementPartEvents(),
                                {"handle HostObjMiscData 31", "handle GeomToElemMap 32", "handle CeilingGrid 21",
                                 "A read QvBmRoofSoffit", "B read QvBmRoofSoffit"}}));
    EXPECT_EQ(env.queue.lastObject, o.get());
}

// ---- RvtLinkDisplaySettings: settings nested through their own map -------------------------------

// One display settings: the 24 integers and references (values from `base`), six flags, the
// graphic and design-option maps empty, `nested` entries of the nested-links map (each key 7 and
// settings of one level less), the workset map empty.
void displaySettings(StreamBuilder& s, int32_t base, int levels, int32_t nested = 1) {
    for (int32_t k = 0; k < 24; ++k) s.i32(base + k);
    for (int k = 0; k < 6; ++k) s.b(k % 2 == 0);
    s.i32(0).i32(0);
    if (levels > 1) {
        s.i32(nested);
        for (int32_t n = 0; n < nested; ++n) {
            s.i32(7);
            displaySettings(s, base + 100 * (n + 1), levels - 1);
        }
    } else {
        s.i32(0);
    }
    s.i32(0);
}
std::vector<uint8_t> displaySettings(int levels, int32_t nested = 1) {
    StreamBuilder s;
    displaySettings(s, 1, levels, nested);
    return s.bytes();
}

using DisplaySettingsPtr = QvSmartPtr<QvBmRvtLinkDisplaySettings>;

TEST_F(RoofRoomAndScheduleReaders, RvtLinkDisplaySettingsReadsNestedSettingsAndKeepsTheFirstOfEqualKeys) {
    Env env;
    QvMemoryStreamBuf s(displaySettings(2, 2));
    DisplaySettingsPtr o = readWith<3493, DisplaySettingsPtr>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length()) << "the dropped entry was read whole";
    auto* impl = QvBmRvtLinkDisplaySettingsInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getOverallHLE(), 1);
    EXPECT_EQ(int32Of(impl->getLinkedView()), 2);
    EXPECT_EQ(int32Of(impl->getPhaseFilter()), 7);
    EXPECT_EQ(impl->getPartsVisibility(), 24);
    EXPECT_TRUE(impl->getHostOverridden());
    EXPECT_FALSE(impl->getProjectImportsExcluded());
    const auto& nested = impl->getNestedLinksMap();
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(int32Of(nested.begin()->first), 7);
    const DisplaySettingsPtr& inner = nested.begin()->second;
    EXPECT_EQ(QvBmRvtLinkDisplaySettingsInternalImpl::getInternalImpl(inner)->getOverallHLE(), 101)
        << "the first entry stays";
    EXPECT_EQ(inner->numRefs(), 1);
    // Each inner settings is a new object, announced and never completed.
    EXPECT_EQ(events(), (Strings{"A created QvBmRvtLinkDisplaySettings", "B created QvBmRvtLinkDisplaySettings",
                                 "A created QvBmRvtLinkDisplaySettings", "B created QvBmRvtLinkDisplaySettings",
                                 "A created QvBmRvtLinkDisplaySettings", "B created QvBmRvtLinkDisplaySettings"}));
}

TEST_F(RoofRoomAndScheduleReaders, RvtLinkDisplaySettingsNestedTooDeeplyRaisesInsteadOfOverflowing) {
    // Each level counts twice (the settings and their map entry) against the bound of 256.
    for (auto [levels, fails] : {std::pair{128, false}, {129, true}}) {
        Env env;
        QvMemoryStreamBuf s(displaySettings(levels));
        if (!fails) {
            readWith<3493, DisplaySettingsPtr>(env.ctx, s);
            EXPECT_EQ(s.tell(), s.length());
            continue;
        }
        try {
            readWith<3493, DisplaySettingsPtr>(env.ctx, s);
            ADD_FAILURE() << levels << " levels read";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eOutOfRange);
        }
    }
}

// ---- ScheduleSchema: two colour codes read whole, then made into colours -------------------------

// Three queued arrays around the field ids, "EmbeddedSchema", one header, eleven ids, the two
// colour codes (no count), three integers, 21 flags and the two titles.
std::vector<uint8_t> scheduleSchema(uint32_t first, uint32_t second) {
    StreamBuilder s;
    s.i32(1).handle(11).i32(2).handle(12).handle(13).i32(0).i32(0).handle(14);
    s.i32(1).i32(5).str(u"H").handle(15);
    for (uint64_t id = 101; id <= 111; ++id) s.id(id);
    s.u32(first).u32(second).i32(8).i32(6).i32(-1);
    for (int k = 0; k < 21; ++k) s.b(k % 2 == 0);
    s.str(u"Alt").str(u"Grand");
    return s.bytes();
}

using ScheduleSchemaPtr = QvSmartPtr<QvBmScheduleSchema>;

TEST_F(RoofRoomAndScheduleReaders, ScheduleSchemaMakesEachStripedRowCodeAColour) {
    struct Case {
        uint32_t code;
        uint8_t method;
        uint32_t rgb;
    } cases[] = {
        {0x01000000u, 200, 0},          // bit 24: colour method 200 and no RGB
        {0x01FFFFFFu, 200, 0},          // whatever the low bits hold
        {0x00123456u, 0, 0x00563412u},  // otherwise the code, red and blue exchanged
        {0x00000000u, 0, 0},
        {0xFE123456u, 0, 0x00563412u},  // bits above 24 select no colour method and no channel
    };
    for (const Case& c : cases) {
        Env env;
        ScheduleSchemaPtr o = readWhole<3535, ScheduleSchemaPtr>(env, scheduleSchema(0x01ABCDEFu, c.code));
        auto* impl = QvBmScheduleSchemaInternalImpl::getInternalImpl(o);
        const auto& colours = impl->getStripedRowsColors();
        EXPECT_EQ(gleaner::colorMethodOf(colours[0]), 200);
        EXPECT_EQ(gleaner::rgbOf(colours[0]), 0u);
        EXPECT_EQ(gleaner::colorMethodOf(colours[1]), c.method) << std::hex << c.code;
        EXPECT_EQ(gleaner::rgbOf(colours[1]), c.rgb) << std::hex << c.code;
        EXPECT_EQ(impl->getNextFieldId(), 8);
        EXPECT_EQ(impl->getRoomScheduleFilter(), -1);
        EXPECT_TRUE(impl->getIsInstanceSchedule());
        EXPECT_TRUE(impl->getIsFixedHeight());
        EXPECT_EQ(impl->getGrandTotalTitle(), QvString(u"Grand"));
        ASSERT_EQ(impl->getHeaderSet().length(), 1);
        EXPECT_EQ(QvBmScheduleHeaderInternalImpl::getInternalImpl(impl->getHeaderSet()[0])->getCaption(),
                  QvString(u"H"));
        // No completion notice: neither the schema nor its header is composed.
        EXPECT_EQ(events(),
                  (Strings{"A created QvBmScheduleSchema", "B created QvBmScheduleSchema", "handle SortFieldArray 11",
                           "handle Fields 12", "handle Fields 13", "handle EmbeddedSchema 14",
                           "A created QvBmScheduleHeader", "B created QvBmScheduleHeader", "handle Style 15"}));
    }
}

// ---- SiteContourElem: points kept in unused storage as arrays of doubles -------------------------

std::vector<uint8_t> siteContour(std::vector<std::array<double, 3>> points) {
    StreamBuilder s;
    elementPart(s).i32(int32_t(points.size()));
    for (const auto& p : points) s.d(p[0]).d(p[1]).d(p[2]);
    s.d(7.5);
    return s.bytes();
}

using SiteContourPtr = QvSmartPtr<QvBmSiteContourElem>;

TEST_F(RoofRoomAndScheduleReaders, SiteContourElemKeepsItsPointsAsOneVariantOfPointVariants) {
    struct Case {
        std::vector<std::array<double, 3>> points;
        std::string stored;
    } cases[] = {
        {{{1, 2, 3}, {4, 5, 6}},
         "type519[type263[double:1.000000,double:2.000000,double:3.000000],"
         "type263[double:4.000000,double:5.000000,double:6.000000]]"},
        {{}, "type519[]"},
    };
    for (const Case& c : cases) {
        Env env;
        SiteContourPtr o = readWhole<3587, SiteContourPtr>(env, siteContour(c.points));
        EXPECT_EQ(QvBmSiteContourElemInternalImpl::getInternalImpl(o)->getElevation(), 7.5);
        QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(ContourStorage::desc(), o.get());
        ASSERT_TRUE(storage);
        QvLmVariant points;
        ASSERT_EQ(storage->getProperty(ContourStorage::desc()->findProperty(u"m_cpts"), points), eOk);
        EXPECT_EQ(LoggingQueue::describe(points), c.stored);
        Strings expected{"A created QvBmSiteContourElem", "B created QvBmSiteContourElem"};
        for (const auto& e : elementPartEvents()) expected.push_back(e);
        expected.push_back("A read QvBmSiteContourElem");
        expected.push_back("B read QvBmSiteContourElem");
        EXPECT_EQ(events(), expected);
    }
}

// ---- Every class above, cut short ----------------------------------------------------------------

TEST_F(RoofRoomAndScheduleReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    readExactlyAndTruncated({
        {"RoomTracking",
         roomTracking(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3478, RoomTrackingPtr>(env.ctx, s); },
         {{8, 16}, {24, 40}, {52, 60}}},  // the ids of each array
        {"RoofSoffit",
         roofSoffit(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3458, QvSmartPtr<QvBmRoofSoffit>>(env.ctx, s); },
         {elementPartChecked()}},
        {"ScheduleSchema",
         scheduleSchema(0x01000000u, 0x00123456u),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3535, ScheduleSchemaPtr>(env.ctx, s); },
         {{4, 6}, {10, 14}, {28, 38}, {128, 136}, {173, 179}, {183, 193}}},  // handles, the header, the codes, titles
        {"SiteContourElem",
         siteContour({{1, 2, 3}, {4, 5, 6}}),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3587, SiteContourPtr>(env.ctx, s); },
         {elementPartChecked(), {kElementPartBytes + 4, kElementPartBytes + 52}}},  // two points of three doubles
        {"RvtLinkDisplaySettings",
         displaySettings(2, 2),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3493, DisplaySettingsPtr>(env.ctx, s); },
         {{114, 326}}},  // two nested entries by their fewest bytes (106 each)
    });
}

}  // namespace
