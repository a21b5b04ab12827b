// Readers of picks, point loads, plan view ranges, polyloops and MEP curves, read from
// hand-written streams: unused-storage members kept as point arrays, id arrays, doubles and ids,
// between the rows stored through setters or before a base part; fixed arrays without a count;
// a map of queued pairs resolved once; base chains into earlier chunks. Each test checks what is
// consumed, what the setters and the storage got, what the queue and the listeners heard in which
// order, and that every shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/602.h>
#include <read2022/1397.h>
#include <read2022/2450.h>
#include <read2022/2974.h>
#include <read2022/2986.h>
#include <read2022/3012.h>
#include <read2022/3197.h>
#include <read2022/3210.h>

#include <strake/qvbm/QvBmElemPick.h>
#include <strake/qvbm/QvBmPickProxyDataCell.h>
#include <strake/qvbm/QvBmPlanViewRange.h>
#include <strake/qvbm/QvBmPlanViewRange2.h>
#include <strake/qvbm/QvBmPointLoadData.h>
#include <strake/qvbm/QvBmPolyloop.h>
#include <strake/qvbm/QvBmRbsCurve.h>
#include <strake/qvbm/QvBmRbsMechanicalDisplayAppInfo.h>
#include <strake/qvbm/QvBmRbsPipeCurve.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

struct PolyloopStorageLayout {
    static constexpr const char16_t* kName = u"TestPolyloopStorage";
    static constexpr StorageMember kMembers[] = {{u"m_rgPoints", QvVariant::kDoubleArray2}};
};
using PolyloopStorage = TestStorage<PolyloopStorageLayout>;

struct PointLoadStorageLayout {
    static constexpr const char16_t* kName = u"TestPointLoadStorage";
    static constexpr StorageMember kMembers[] = {{u"m_branchIds", QvVariant::kObjectIdArray},
                                                 {u"m_dArea", QvVariant::kDouble},
                                                 {u"m_idElectricalLoadZoneType", QvVariant::kDbStub},
                                                 {u"m_upstreamNodeId", QvVariant::kDbStub}};
};
using PointLoadStorage = TestStorage<PointLoadStorageLayout>;

struct CurveStorageLayout {
    static constexpr const char16_t* kName = u"TestRbsCurveStorage";
    static constexpr StorageMember kMembers[] = {{u"m_idLevelStart", QvVariant::kDbStub}};
};
using CurveStorage = TestStorage<CurveStorageLayout>;

QvBmObjectId id(uint64_t handle) { return QvBmObjectId::fromHandle(QvDbHandle(handle)); }

// The storage member of an object, as the queue's log writes variants.
template <class Storage>
std::string member(const Env& env, const QvBmObject* owner, const char16_t* name) {
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(Storage::desc(), owner);
    if (!storage) return "no storage";
    QvLmVariant v;
    if (storage->getProperty(Storage::desc()->findProperty(name), v) != eOk) return "no member";
    return LoggingQueue::describe(v);
}

class PickLoadAndCurveReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmElemPick>>(IndexKind::kCommon, 4729,
                                                              &elsewhereObject<QvBmElemPick, 4729>);
        qvbmAddUnusedStorage(1385, PolyloopStorage::desc());
        qvbmAddUnusedStorage(3000, PointLoadStorage::desc());
        qvbmAddUnusedStorage(590, CurveStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        gleaner::setElsewhereReaderFunction(gleaner::IndexKind::kCommon, 4729, nullptr);
    }
};

std::vector<uint8_t> points(const std::vector<double>& values) {
    StreamBuilder b;
    b.i32(int32_t(values.size() / 3));
    for (double v : values) b.d(v);
    return b.bytes();
}

// The points become a type-519 variant of one type-263 variant per point, also when there are
// none; a count the bytes left cannot hold is refused before any point is read.
TEST_F(PickLoadAndCurveReaders, PolyloopKeepsItsPointsInStorageAsArraysOfDoubles) {
    struct Case {
        std::vector<double> values;
        std::string kept;
    } cases[] = {
        {{}, "type519[]"},
        {{1, 2, 3, 4, 5, 6},
         "type519[type263[double:1.000000,double:2.000000,double:3.000000],"
         "type263[double:4.000000,double:5.000000,double:6.000000]]"},
    };
    for (const Case& c : cases) {
        Env env;
        auto loop = readWhole<1397, QvSmartPtr<QvBmPolyloop>>(env, points(c.values));
        EXPECT_EQ(member<PolyloopStorage>(env, loop.get(), u"m_rgPoints"), c.kept);
        EXPECT_EQ(events(), (Strings{"A created QvBmPolyloop", "B created QvBmPolyloop"}));
    }
    // Two points of 24 bytes each: any cut after the count leaves too few bytes for them.
    readExactlyAndTruncated(
        points({1, 2, 3, 4, 5, 6}),
        [](Env& env, QvMemoryStreamBuf& s) { readWith<1397, QvSmartPtr<QvBmPolyloop>>(env.ctx, s); }, {{4, 52}});
}

// A point load: the count and ids of "m_branchIds", the double of "m_dArea", power factor, true
// load, load type, the id of "m_idElectricalLoadZoneType", the classification and the id of
// "m_upstreamNodeId".
std::vector<uint8_t> pointLoadStream() {
    return StreamBuilder().i32(2).id(1).id(2).d(3.5).d(0.9).d(120).i32(4).id(7).id(8).id(9).bytes();
}

// Storage members stand between the rows stored through setters: each goes to the storage object
// as its variant, in stream order, and the setter rows to the object.
TEST_F(PickLoadAndCurveReaders, PointLoadStoresItsStorageRowsBetweenItsSetterRows) {
    const std::vector<uint8_t> bytes = pointLoadStream();
    Env env;
    QvMemoryStreamBuf s(bytes);
    auto load = readWith<3012, QvSmartPtr<QvBmPointLoadData>>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(member<PointLoadStorage>(env, load.get(), u"m_branchIds"), "type269[id:1,id:2]");
    EXPECT_EQ(member<PointLoadStorage>(env, load.get(), u"m_dArea"), "double:3.500000");
    EXPECT_EQ(member<PointLoadStorage>(env, load.get(), u"m_idElectricalLoadZoneType"), "id:7");
    EXPECT_EQ(member<PointLoadStorage>(env, load.get(), u"m_upstreamNodeId"), "id:9");
    QvBmPointLoadDataInternalImpl* impl = QvBmPointLoadDataInternalImpl::getInternalImpl(load);
    EXPECT_EQ(impl->getPowerFactor(), 0.9);
    EXPECT_EQ(impl->getTrueLoad(), 120);
    EXPECT_EQ(impl->getLoadType(), 4);
    EXPECT_EQ(impl->getLoadClassification(), id(8));
    EXPECT_EQ(events(), (Strings{"A created QvBmPointLoadData", "B created QvBmPointLoadData"}));
    readExactlyAndTruncated(
        bytes, [](Env& env, QvMemoryStreamBuf& s) { readWith<3012, QvSmartPtr<QvBmPointLoadData>>(env.ctx, s); },
        {{4, 20}});
}

// What the queue hears of the host part: the element part's, then its two own handles.
std::vector<std::string> hostObjPartEvents() {
    return concat({elementPartEvents(), {"handle HostObjMiscData 31", "handle GeomToElemMap 32"}});
}

// An MEP curve: its host part, then its own rows; its storage id is 22.
void curve(StreamBuilder& b) {
    elementPart(b).handle(31).handle(32).b(true).handle(1).handle(2).d(0.2).d(0.3).d(0).d(0).d(1).d(1).d(2).i32(1).i32(
        2);
    b.id(20).id(21).id(22).id(23).i32(3).b(true).b(false);
}

// These storage rows do not look at what the storage object's set-property answers: with storage
// classes that refuse every member the reads go on as before, every byte consumed and every
// setter row stored, and the members stay unset.
TEST_F(PickLoadAndCurveReaders, StorageRowsDoNotLookAtWhatSettingTheMemberAnswers) {
    using RefusingPolyloop = TestStorage<PolyloopStorageLayout, &refuseEveryValue>;
    using RefusingPointLoad = TestStorage<PointLoadStorageLayout, &refuseEveryValue>;
    using RefusingCurve = TestStorage<CurveStorageLayout, &refuseEveryValue>;
    qvbmAddUnusedStorage(1385, RefusingPolyloop::desc());
    qvbmAddUnusedStorage(3000, RefusingPointLoad::desc());
    qvbmAddUnusedStorage(590, RefusingCurve::desc());
    const std::string unset = LoggingQueue::describe(QvLmVariant());
    {
        Env env;
        auto loop = readWhole<1397, QvSmartPtr<QvBmPolyloop>>(env, points({1, 2, 3}));
        EXPECT_EQ(member<RefusingPolyloop>(env, loop.get(), u"m_rgPoints"), unset);
    }
    {
        Env env;
        auto load = readWhole<3012, QvSmartPtr<QvBmPointLoadData>>(env, pointLoadStream());
        for (const char16_t* name : {u"m_branchIds", u"m_dArea", u"m_idElectricalLoadZoneType", u"m_upstreamNodeId"})
            EXPECT_EQ(member<RefusingPointLoad>(env, load.get(), name), unset);
        QvBmPointLoadDataInternalImpl* impl = QvBmPointLoadDataInternalImpl::getInternalImpl(load);
        EXPECT_EQ(impl->getLoadType(), 4);
        EXPECT_EQ(impl->getLoadClassification(), id(8));
    }
    {
        StreamBuilder b;
        curve(b);
        Env env;
        auto object = readWhole<602, QvSmartPtr<QvBmRbsCurve>>(env, b.bytes());
        EXPECT_EQ(member<RefusingCurve>(env, object.get(), u"m_idLevelStart"), unset);
        EXPECT_EQ(QvBmRbsCurveInternalImpl::getInternalImpl(object)->getSegmentId(), id(23));
    }
}

// The curve's storage is fetched before its base part is read; its storage id goes to the
// storage, not to a setter; the composed class is announced as read once, after its last row,
// and a subclass that reads it as its base part is the one announced.
TEST_F(PickLoadAndCurveReaders, CurveFetchesItsStorageBeforeItsBaseAndIsAnnouncedOnceRead) {
    StreamBuilder plain, pipe;
    curve(plain);
    curve(pipe);
    pipe.handle(9);
    {
        Env env;
        auto object = readWhole<602, QvSmartPtr<QvBmRbsCurve>>(env, plain.bytes());
        EXPECT_EQ(member<CurveStorage>(env, object.get(), u"m_idLevelStart"), "id:22");
        QvBmRbsCurveInternalImpl* impl = QvBmRbsCurveInternalImpl::getInternalImpl(object);
        EXPECT_EQ(impl->getSystemCategoryId(), id(21));
        EXPECT_EQ(impl->getSegmentId(), id(23));
        EXPECT_EQ(impl->getNormal().z, 1.0);
        EXPECT_EQ(events(), concat({{"A created QvBmRbsCurve", "B created QvBmRbsCurve"},
                                    hostObjPartEvents(),
                                    {"handle BaseConnectorManager 1", "handle CurveDriver 2", "A read QvBmRbsCurve",
                                     "B read QvBmRbsCurve"}}));
    }
    {
        Env env;
        auto object = readWhole<3210, QvSmartPtr<QvBmRbsPipeCurve>>(env, pipe.bytes());
        EXPECT_EQ(member<CurveStorage>(env, object.get(), u"m_idLevelStart"), "id:22");
        EXPECT_EQ(events(),
                  concat({{"A created QvBmRbsPipeCurve", "B created QvBmRbsPipeCurve"},
                          hostObjPartEvents(),
                          {"handle BaseConnectorManager 1", "handle CurveDriver 2", "handle DesignPropManager 9",
                           "A read QvBmRbsPipeCurve", "B read QvBmRbsPipeCurve"}}));
    }
    readExactlyAndTruncated(
        pipe.bytes(), [](Env& env, QvMemoryStreamBuf& s) { readWith<3210, QvSmartPtr<QvBmRbsPipeCurve>>(env.ctx, s); },
        {elementPartChecked()});
}

// Every entry of the proxy map reaches the queue as it is read (its pick first, with the pick's
// own element picks), and the map is resolved once, after the last entry.
TEST_F(PickLoadAndCurveReaders, ProxyMapQueuesEveryEntryAndIsResolvedOnceAfterTheLast) {
    const std::vector<uint8_t> bytes = StreamBuilder().i32(2).i32(1).i32(41).id(5).id(100).i32(0).id(6).id(200).bytes();
    Env env;
    QvMemoryStreamBuf s(bytes);
    auto cell = readWith<2450, QvSmartPtr<QvBmPickProxyDataCell>>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(events(),
              (Strings{"A created QvBmPickProxyDataCell", "B created QvBmPickProxyDataCell", "A created QvBmPick",
                       "B created QvBmPick", "A created QvBmElemPick", "B created QvBmElemPick",
                       "elsewhere 4729 new QvBmElemPick 41", "data - item0 kind-1 obj:QvBmPick",
                       "data - item1 kind-1 id:100", "A created QvBmPick", "B created QvBmPick",
                       "data - item0 kind-1 obj:QvBmPick", "data - item1 kind-1 id:200", "resolve PickToProxyIdMap"}));
    EXPECT_EQ(env.queue.lastObject, nullptr) << "the pair dispositions name no object";
    // Two entries of at least 20 bytes each (an empty pick and two ids): a cut before the last
    // four bytes leaves too few for them.
    readExactlyAndTruncated(
        bytes, [](Env& env, QvMemoryStreamBuf& s) { readWith<2450, QvSmartPtr<QvBmPickProxyDataCell>>(env.ctx, s); },
        {{4, 44}});
}

// A base chain into chunk 2: the app info's static integer is queued for the object being read,
// which alone is announced; then the class's own values.
TEST_F(PickLoadAndCurveReaders, DisplayAppInfoReadsItsAppInfoBasePartFirst) {
    const std::vector<uint8_t> bytes = StreamBuilder().u32(9).d(0.5).d(1.5).d(2.5).id(77).b(true).bytes();
    Env env;
    QvMemoryStreamBuf s(bytes);
    auto info = readWith<3197, QvSmartPtr<QvBmRbsMechanicalDisplayAppInfo>>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(events(), (Strings{"A created QvBmRbsMechanicalDisplayAppInfo",
                                 "B created QvBmRbsMechanicalDisplayAppInfo", "static Database 9"}));
    EXPECT_EQ(env.queue.lastObject, info.get());
    QvBmRbsMechanicalDisplayAppInfoInternalImpl* impl =
        QvBmRbsMechanicalDisplayAppInfoInternalImpl::getInternalImpl(info);
    EXPECT_EQ(impl->getSingleLineGap(), 2.5);
    EXPECT_EQ(impl->getLineGategoryId(), id(77));
    EXPECT_TRUE(impl->getHiddenLineDraw());
    readExactlyAndTruncated(bytes, [](Env& env, QvMemoryStreamBuf& s) {
        readWith<3197, QvSmartPtr<QvBmRbsMechanicalDisplayAppInfo>>(env.ctx, s);
    });
}

// Fixed arrays read exactly five items each, without a count (a stream too short for the five
// is refused before the first is read); a target of another plan view range class is refused
// before anything is read.
TEST_F(PickLoadAndCurveReaders, PlanViewRangesReadFixedArraysWithoutACount) {
    StreamBuilder range2, range;
    for (double v : {1, 2, 3, 4, 5}) range2.d(v), range.d(v);
    for (uint64_t h : {11, 12, 13, 14, 15}) range2.id(h);
    for (int32_t v : {-1, 0, 1, 2, 3}) range.i32(v);
    {
        Env env;
        auto object = readWhole<2974, QvSmartPtr<QvBmPlanViewRange2>>(env, range2.bytes());
        QvBmPlanViewRange2InternalImpl* impl = QvBmPlanViewRange2InternalImpl::getInternalImpl(object);
        EXPECT_EQ(impl->getViewDepthPlaneOffsets(), (std::array<double, 5>{1, 2, 3, 4, 5}));
        EXPECT_EQ(impl->getViewDepthPlaneLevelIds()[4], id(15));
    }
    {
        Env env;
        auto object = readWhole<2986, QvSmartPtr<QvBmPlanViewRange>>(env, range.bytes());
        EXPECT_EQ(QvBmPlanViewRangeInternalImpl::getInternalImpl(object)->getLevelPos(),
                  (std::array<int32_t, 5>{-1, 0, 1, 2, 3}));
        QvMemoryStreamBuf other(range2.bytes());
        EXPECT_THROW(
            (readWith<2974, QvSmartPtr<QvBmPlanViewRange2>>(env.withTarget(QvSmartPtr<QvBmObject>(object)), other)),
            QvError_NotThatKindOfClass);
        EXPECT_EQ(other.tell(), 0u);
    }
    readExactlyAndTruncated({
        {"2974 PlanViewRange2",
         range2.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<2974, QvSmartPtr<QvBmPlanViewRange2>>(env.ctx, s); },
         {{0, 80}}},
        {"2986 PlanViewRange",
         range.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<2986, QvSmartPtr<QvBmPlanViewRange>>(env.ctx, s); },
         {{0, 60}}},
    });
}

}  // namespace
