// Golden traces of class writers of the connector, colour, content, cover and curtain classes,
// written by hand: values handed to a writer of another type (a bool as an int32, an int32 as a
// schedule field id, an element id as a colour id), a GUID and a parameter map queued only when
// they differ from their defaults, a base chain into the application information, map writers
// reaching nested objects, value classes in pair records and in place.
#include "writer_fixture.h"

#include <write2023/101.h>
#include <write2023/532.h>
#include <write2023/691.h>
#include <write2023/749.h>
#include <write2023/800.h>
#include <write2023/839.h>
#include <write2023/869.h>
#include <write2023/876.h>
#include <write2023/878.h>
#include <write2023/898.h>
#include <write2023/933.h>
#include <write2023/967.h>

#include <strake/qvbm/QvBmCategoryDataItem.h>
#include <strake/qvbm/QvBmCategoryTracking.h>
#include <strake/qvbm/QvBmColorData.h>
#include <strake/qvbm/QvBmColorTable.h>
#include <strake/qvbm/QvBmConditionalFormatOptions.h>
#include <strake/qvbm/QvBmConnectorElemDomainPiping.h>
#include <strake/qvbm/QvBmContentMarker.h>
#include <strake/qvbm/QvBmContinuousRailOverride.h>
#include <strake/qvbm/QvBmContinuousRailPathHis.h>
#include <strake/qvbm/QvBmContinuousRailSupportOverride.h>
#include <strake/qvbm/QvBmContourManager.h>
#include <strake/qvbm/QvBmContourWrapper.h>
#include <strake/qvbm/QvBmCoverSettingsCell.h>
#include <strake/qvbm/QvBmCurtainGridDriver.h>
#include <strake/qvbm/QvBmCurtainWallGridDriver.h>
#include <strake/qvbm/QvBmCurveHist.h>
#include <strake/qvbm/QvBmCurveHistEntry.h>

using namespace QvBm::Format::version2023::Writers;
using namespace writers_test;
using testkit::describe;

namespace {

using ConnectorWriterTest = ClassWriterTest;

// ConnectorElemDomainPiping: the base level's static integer, then 22 own values; its
// ConnectorUtility, a bool, is written as the int32 0 or 1.
TEST_F(ConnectorWriterTest, PipingConnectorWritesItsUtilityFlagAsAnInt32AfterTheBaseLevel) {
    for (const bool utility : {true, false}) {
        SCOPED_TRACE(utility);
        FreshCall call(*this);
        call.queue.presetStaticInteger(5);
        ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
        listen("A");
        auto o = QvBmConnectorElemDomainPiping::createObject();
        auto* impl = QvBmConnectorElemDomainPipingInternalImpl::getInternalImpl(o);
        impl->setConnectorDiameter(1.5);
        impl->setConnectorInsideDiameter(2.5);
        impl->setConnectorLength(3.5);
        impl->setFlowFactor(4.5);
        impl->setPipeFlow(5.5);
        impl->setPressureDrop(6.5);
        impl->setFittingLossKFactor(7.5);
        impl->setConnectorAngle(8.5);
        impl->setFixtureUnits(9.5);
        impl->setEngagementLength(10.5);
        impl->setAngleOfDeflection(11.5);
        impl->setFlowConfiguration(1);
        impl->setFlowDirection(2);
        impl->setFittingLossMethod(QvBm::FittingLossMethod::Enum(3));
        impl->setSystemType(QvBm::PipeSystemType::Enum(4));
        impl->setJointType(5);
        impl->setGenderType(6);
        impl->setConnectorReferenceIndex(7);
        impl->setConnectorUtility(utility);
        impl->setAdjustableConnector(false);
        impl->setIsConnectorPrimary(true);
        impl->setStrConnectorDescription(u"P");
        write<839>(o);
        EXPECT_EQ(stream.trace(),
                  std::string("uint32 5, double 1.5, double 2.5, double 3.5, double 4.5, double 5.5, double 6.5, "
                              "double 7.5, double 8.5, double 9.5, double 10.5, double 11.5, int32 1, int32 2, "
                              "int32 3, int32 4, int32 5, int32 6, int32 7, ") +
                      (utility ? "int32 1" : "int32 0") + ", bool false, bool true, string \"P\"");
        EXPECT_EQ(describe(call.queue), "static ConnElem: empty");
        EXPECT_EQ(log.joined(), "A writing QvBmConnectorElemDomainPiping, A writing QvBmConnectorElemDomainPiping");
    }
}

// ConditionalFormatOptions: the int32 field id goes to the schedule-field-id writer as the id
// holding it (its four bytes), unchanged for -1.
TEST_F(ConnectorWriterTest, ConditionalFormatOptionsWritesItsFieldIdAsAScheduleFieldId) {
    struct Case {
        int32_t fieldId;
        const char* last;
    } cases[] = {{7, "ScheduleFieldId0Writer 7 0 0 0"}, {-1, "ScheduleFieldId0Writer 255 255 255 255"}};
    listen("A");
    for (const auto& c : cases) {
        stream.clearTokens();
        auto o = QvBmConditionalFormatOptions::createObject();
        auto* impl = QvBmConditionalFormatOptionsInternalImpl::getInternalImpl(o);
        impl->setValue(QvLmVariant(QvVariant(2.0)));
        impl->setValue2(0.25);
        impl->setType(QvBm::ConditionalFormatOptionsType::Enum(2));
        impl->setCrBackgroundColor(65280);
        impl->setFieldId(c.fieldId);
        write<800>(o);
        EXPECT_EQ(stream.trace(), std::string("ParamStorage0Writer 7, double 0.25, int32 2, int32 65280, ") + c.last);
    }
    EXPECT_TRUE(queue.calls().empty());
}

QvSmartPtr<QvBmColorData> colour(const char16_t* name, uint64_t idx, int32_t value, int32_t pantone) {
    auto c = QvBmColorData::createObject();
    auto* impl = QvBmColorDataInternalImpl::getInternalImpl(c);
    impl->setColorName(name);
    impl->setIdx(id(idx));
    impl->setColorVal(value);
    impl->setPantoneNumber(pantone);
    return c;
}

// ColorTable: each colour's element id goes to the colour-id writer unchanged; a null colour
// fails after the colours before it.
TEST_F(ConnectorWriterTest, ColorTableWritesEachColourIdAndStopsAtANullColour) {
    struct Case {
        const char* what;
        QvArray<QvSmartPtr<QvBmColorData>> colours;
        const char* trace;
        const char* told;
        bool fails;
    } cases[] = {
        {"two colours",
         {colour(u"Red", 5, 255, 186), colour(u"Blue", 6, 16711680, 0)},
         "int32 2, string \"Red\", ColorId0Writer 5, int32 255, int32 186, string \"Blue\", ColorId0Writer 6, int32 "
         "16711680, "
         "int32 0",
         "A writing QvBmColorTable, A writing QvBmColorData, A writing QvBmColorData",
         false},
        {"a colour and a null one",
         {colour(u"Red", 5, 255, 186), QvSmartPtr<QvBmColorData>()},
         "int32 2, string \"Red\", ColorId0Writer 5, int32 255, int32 186",
         "A writing QvBmColorTable, A writing QvBmColorData",
         true},
        {"none", {}, "int32 0", "A writing QvBmColorTable", false},
    };
    listen("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stream.clearTokens();
        log.events.clear();
        auto table = QvBmColorTable::createObject();
        QvBmColorTableInternalImpl::getInternalImpl(table)->setColorTableSet(c.colours);
        if (c.fails) {
            try {
                write<749>(table);
                ADD_FAILURE() << "a null colour is refused";
            } catch (const QvError& e) {
                EXPECT_EQ(e.code(), 295);
            }
        } else {
            write<749>(table);
        }
        EXPECT_EQ(stream.trace(), c.trace);
        EXPECT_EQ(log.joined(), c.told);
    }
}

// ContentMarker: the null GUID queues the empty property; another GUID is queued under
// "ContentKey" as a GUID variant. The getter decides, not the property's own value.
TEST_F(ConnectorWriterTest, ContentMarkerQueuesItsKeyUnlessItIsTheNullGuid) {
    QvGUID key{};
    key.data1 = 0x01020304;
    struct Case {
        QvGUID key;
        std::string queue;
    } cases[] = {{QvGUID::kNull, "class : empty"}, {key, "property ContentKey: guid " + std::to_string(key.data1)}};
    listen("A");
    for (const auto& c : cases) {
        FreshCall call(*this);
        auto marker = QvBmContentMarker::createObject();
        auto* impl = QvBmContentMarkerInternalImpl::getInternalImpl(marker);
        impl->setContentKey(c.key);
        impl->setElementCount(3);
        setProp(marker, u"ContentKey", QvLmVariant(QvVariant(int32_t(9))));
        write<869>(marker);
        EXPECT_EQ(stream.trace(), "handle 1, uint32 3");
        EXPECT_EQ(describe(call.queue), c.queue);
    }
}

// CoverSettingsCell: an empty parameter map queues the empty property; another map is converted,
// entries in ascending id order, each value wrapped in an array of one (an array value stays
// whole inside it).
TEST_F(ConnectorWriterTest, CoverSettingsCellQueuesItsParameterMapOnlyWhenItHoldsEntries) {
    struct Case {
        const char* what;
        std::map<QvBmObjectId, QvLmVariant> params;
        const char* queue;
    } cases[] = {
        {"empty", {}, "class : empty"},
        {"two entries inserted out of order",
         {{id(7), QvVariant(2.5)}, {id(3), QvVariant(int32_t(1))}},
         "property Params: t271[[id 3, [int32 1]], [id 7, [double 2.5]]]"},
        {"an array value", {{id(4), arrayOf({5, 6})}}, "property Params: t271[[id 4, [[int32 5, int32 6]]]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshCall call(*this);
        auto cell = QvBmCoverSettingsCell::createObject();
        auto* impl = QvBmCoverSettingsCellInternalImpl::getInternalImpl(cell);
        impl->setConcealedFaces(QvArray<int32_t>{4, 9});
        impl->setParams(c.params);
        impl->setActive(true);
        impl->setUseFirstFamSymFace(false);
        write<933>(cell);
        EXPECT_EQ(stream.trace(), "int32 2, int32 4, int32 9, handle 1, int32 0, bool true, bool false");
        EXPECT_EQ(describe(call.queue), c.queue);
    }
}

QvBmCategoryDataItem item(uint64_t parent, uint64_t category) {
    QvBmCategoryDataItem i;
    i.setParentCategoryId(QvBmCategoryId(id(parent)));
    i.setCategoryId(id(category));
    return i;
}

// CategoryTracking → AppInfo (chunk 2): told twice, the application information's static integer
// first, then the set of value items in ascending order (parent first), telling nobody.
TEST_F(ConnectorWriterTest, CategoryTrackingWritesTheApplicationInformationThenItsItemsInOrder) {
    listen("A");
    queue.presetStaticInteger(4);
    auto tracking = QvBmCategoryTracking::createObject();
    QvBmCategoryTrackingInternalImpl::getInternalImpl(tracking)->setCategoryData({item(2, 9), item(1, 5), item(1, 3)});
    write<691>(tracking);
    EXPECT_EQ(stream.trace(),
              "uint32 4, int32 3, ElementId0Writer 1, ElementId0Writer 3, ElementId0Writer 1, ElementId0Writer 5, "
              "ElementId0Writer 2, ElementId0Writer 9, int32 0");
    EXPECT_EQ(describe(queue), "static Database: empty");
    EXPECT_EQ(log.joined(), "A writing QvBmCategoryTracking, A writing QvBmCategoryTracking");
}

QvSmartPtr<QvBmContourWrapper> wrapper(std::initializer_list<int32_t> facets, bool primary) {
    auto w = QvBmContourWrapper::createObject();
    auto* impl = QvBmContourWrapperInternalImpl::getInternalImpl(w);
    impl->setFacets(QvArray<int32_t>(facets));
    impl->setIsPrimary(primary);
    return w;
}

// ContourManager: two maps in key order through their pair records, the second reaching the
// contour wrappers; a null wrapper fails, and every reference the entry copies took is given back.
TEST_F(ConnectorWriterTest, ContourManagerWritesItsMapsInKeyOrderThroughTheirPairRecords) {
    listen("A");
    auto w1 = wrapper({4}, true), w2 = wrapper({}, false);
    setProp(w1, u"Data", QvLmVariant(QvVariant(int32_t(11))));
    auto manager = QvBmContourManager::createObject();
    auto* impl = QvBmContourManagerInternalImpl::getInternalImpl(manager);
    impl->setSpacingMap({{id(8), 2}, {id(3), 1}});
    impl->setContourCache({{2.5, w1}, {-1.0, w2}});
    write<898>(manager);
    EXPECT_EQ(
        stream.trace(),
        "int32 2, ElementId0Writer 3, int32 1, ElementId0Writer 8, int32 2, int32 2, double -1, handle 1, int32 0, "
        "bool false, double 2.5, handle 2, int32 1, int32 4, bool true");
    EXPECT_EQ(describe(queue), "property Data: empty; property Data: int32 11");
    EXPECT_EQ(log.joined(), "A writing QvBmContourManager, A writing QvBmContourWrapper, A writing QvBmContourWrapper");

    stream.clearTokens();
    log.events.clear();
    impl->setSpacingMap({});
    impl->setContourCache({{-1.0, QvSmartPtr<QvBmContourWrapper>()}, {2.5, w1}});
    const int32_t refs = w1->numRefs(), managerRefs = manager->numRefs();
    EXPECT_THROW(write<898>(manager), QvError);
    EXPECT_EQ(stream.trace(), "int32 0, int32 2, double -1");
    EXPECT_EQ(log.joined(), "A writing QvBmContourManager");
    EXPECT_EQ(w1->numRefs(), refs);
    EXPECT_EQ(manager->numRefs(), managerRefs);
}

// Value classes as pair members and in place: no listener, no queue, the members in their
// records' order (ContinuousRailOverride's Deleted before LockToSystem, the support override's
// after).
TEST_F(ConnectorWriterTest, ValueClassesInPairRecordsAndInPlaceTellNobody) {
    listen("A");
    QvBmContinuousRailPathHis his;
    his.setPathType(1);
    his.setFirstRailingPathTag(2);
    his.setSecondRailingPathTag(3);
    his.setAdditionalIdx(4);
    write<876>(std::pair<QvBmContinuousRailPathHis, int32_t>(his, 9));
    QvBmContinuousRailSupportOverride support;
    support.setOffset(0.5);
    support.setLockToSystem(true);
    support.setDeleted(false);
    write<878>(std::pair<int32_t, QvBmContinuousRailSupportOverride>(5, support));
    QvBmContinuousRailOverride rail;
    rail.setDeleted(true);
    rail.setLockToSystem(false);
    write<532>(std::pair<int32_t, QvBmContinuousRailOverride>(7, rail));
    QvBmCurveHistEntry entry;
    entry.setId(6);
    QvBmCurveHist hist;
    hist.setKeys({1, 2, 3, 4, 5});
    entry.setHist(hist);
    write<101>(entry);
    EXPECT_EQ(
        stream.trace(),
        "int32 1, int32 2, int32 3, int32 4, int32 9, int32 5, double 0.5, bool true, bool false, int32 7, bool true, "
        "bool false, int32 6, int32 1, int32 2, int32 3, int32 4, int32 5");
    EXPECT_EQ(log.joined(), "");
    EXPECT_TRUE(queue.calls().empty());
}

// CurtainWallGridDriver → CurtainGridDriver: the base level's handle, then its own static integer.
TEST_F(ConnectorWriterTest, CurtainWallGridDriverWritesTheBaseHandleThenItsStaticInteger) {
    listen("A");
    queue.presetStaticInteger(8);
    auto driver = QvBmCurtainWallGridDriver::createObject();
    setProp(QvSmartPtr<QvBmCurtainGridDriver>(driver), u"CurtainGrid", QvLmVariant(QvVariant(int32_t(3))));
    setProp(driver, u"Wall", QvLmVariant(QvVariant(int32_t(8))));
    write<967>(driver);
    EXPECT_EQ(stream.trace(), "handle 1, uint32 8");
    EXPECT_EQ(describe(queue), "property CurtainGrid: int32 3; static Wall: int32 8");
    EXPECT_EQ(log.joined(), "A writing QvBmCurtainWallGridDriver, A writing QvBmCurtainWallGridDriver");
}

}  // namespace
