// Class readers of chunks 2 to 4 read from hand-written streams: a float stored as a double and
// a colour code, an unused-storage member holding a map, a fixed array of owned objects, a value
// class read alone and as the items of a collection, a property resolved at once, and values the
// setter takes in another type. Each test checks what is consumed,
// what the setters got, what reached the queue and the listeners in which order, and that every
// shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/178.h>
#include <read2022/341.h>
#include <read2022/357.h>
#include <read2022/380.h>
#include <read2022/398.h>
#include <read2022/412.h>
#include <read2022/423.h>
#include <read2022/559.h>
#include <read2022/560.h>
#include <read2022/561.h>
#include <read2022/580.h>
#include <read2022/747.h>

#include <strake/qvbm/QvBmAppearanceAsset.h>
#include <strake/qvbm/QvBmArcLengthDim.h>
#include <strake/qvbm/QvBmArcWitnessRefInfo.h>
#include <strake/qvbm/QvBmAreaLoad.h>
#include <strake/qvbm/QvBmAreaPlanTopologiesInterface.h>
#include <strake/qvbm/QvBmAreaSchemePlanTopologies.h>
#include <strake/qvbm/QvBmAssemblyDescriptorRegistry.h>
#include <strake/qvbm/QvBmAssemblyInstance.h>
#include <strake/qvbm/QvBmAsset.h>
#include <strake/qvbm/QvBmBrowserFilter.h>
#include <strake/qvbm/QvBmBrowserFolderDefinition.h>
#include <strake/qvbm/QvBmBrowserOrganization.h>
#include <strake/qvbm/QvBmBrowserOrganizationTracking.h>
#include <strake/qvbm/QvBmCDJoin.h>
#include <strake/qvbm/QvBmConditionalFormatOptions.h>
#include <strake/qvbm/QvBmDimEqSegInfoArr.h>
#include <strake/qvbm/QvBmDimSegInfoId.h>
#include <strake/qvbm/QvBmDimWithSegRefs.h>
#include <strake/qvbm/QvBmDimension.h>
#include <strake/qvbm/QvBmElemSetTracking.h>
#include <strake/qvbm/QvBmEndInfo.h>
#include <strake/qvbm/QvBmIdUsedFlagPair.h>
#include <strake/qvbm/QvBmLoadBase.h>
#include <strake/qvbm/QvBmSymbol.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// The unused-storage class of key 735 with the two members conditional format options store.
struct FormatStorageLayout {
    static constexpr const char16_t* kName = u"TestConditionalFormatStorage";
    static constexpr StorageMember kMembers[] = {{u"m_strValue", QvVariant::kString},
                                                 {u"m_dValue1", QvVariant::kDouble}};
};
using FormatStorage = TestStorage<FormatStorageLayout>;

// Stand-in of a common pair reader of [id, id set]: the key, a count, the ids.
std::pair<QvBmObjectId, std::set<QvBmObjectId>> idSetPair(const Ctx& ctx, QvStreamBuf* s) {
    ElementId201120230Reader ids(ctx);
    std::pair<QvBmObjectId, std::set<QvBmObjectId>> p;
    p.first = ids.read(s);
    for (int32_t n = QvInt32Reader().read(s); n > 0; --n) p.second.insert(ids.read(s));
    return p;
}

// Stand-in of the common reader of a browser filter: one int32, its relation.
QvBmBrowserFilter browserFilter(const Ctx&, QvStreamBuf* s) {
    QvBmBrowserFilter f{};
    f.setRelation(QvInt32Reader().read(s));
    return f;
}

// Stand-ins of the common pair readers of [id, id] and [string, id-used flag pair], and of the
// 2022 reader of a tree item (a value): each value an int32 into the opaque bytes.
std::pair<QvBmObjectId, QvBmObjectId> idPair(const Ctx& ctx, QvStreamBuf* s) {
    ElementId201120230Reader ids(ctx);
    QvBmObjectId key = ids.read(s);
    return {key, ids.read(s)};
}
std::pair<QvString, QvBmIdUsedFlagPair> namedFlagPair(const Ctx&, QvStreamBuf* s) {
    QvString key = QvStringReader().read(s);
    QvBmIdUsedFlagPair value;
    value.setId(QvInt32Reader().read(s));
    return {key, value};
}

class ReadForms : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmSymbol>>(IndexKind::k2022, 106, &elsewhereObject<QvBmSymbol, 106>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmDimSegInfoId>>(IndexKind::kCommon, 4728,
                                                                  &elsewhereObject<QvBmDimSegInfoId, 4728>);
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, QvBmObjectId>>(IndexKind::kCommon, 6195, &idPair);
        gleaner::setElsewhereReader<std::pair<QvString, QvBmIdUsedFlagPair>>(IndexKind::kCommon, 4620, &namedFlagPair);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmAsset>>(IndexKind::kCommon, 5516, &elsewhereObject<QvBmAsset, 5516>);
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, std::set<QvBmObjectId>>>(IndexKind::kCommon, 5050,
                                                                                     &idSetPair);
        gleaner::setElsewhereReader<QvBmBrowserFilter>(IndexKind::kCommon, 5643, &browserFilter);
        qvbmAddUnusedStorage(166, RoomsStorage::desc());
        qvbmAddUnusedStorage(735, FormatStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        using gleaner::IndexKind;
        for (auto [kind, index] : {std::pair{IndexKind::k2022, 106},
                                   {IndexKind::kCommon, 4728},
                                   {IndexKind::kCommon, 6195},
                                   {IndexKind::kCommon, 4620},
                                   {IndexKind::kCommon, 5516},
                                   {IndexKind::kCommon, 5050},
                                   {IndexKind::kCommon, 5643}})
            gleaner::setElsewhereReaderFunction(kind, index, nullptr);
    }
};

// ---- AppearanceAsset: a float stored as a double, a colour code, an owned common object --------

std::vector<uint8_t> appearanceAsset(float transparency, uint32_t colour) {
    QvMemoryStreamBuf s;
    floatWriter().write(transparency, &s);
    QvUInt32Writer().write(colour, &s);
    QvStringWriter().write(QvString(u"Oak"), &s);
    QvInt32Writer().write(7, &s);  // the asset's own record (a stand-in marker)
    return s.bytes();
}

using AppearanceAssetPtr = QvSmartPtr<QvBmAppearanceAsset>;

TEST_F(ReadForms, AppearanceAssetWidensItsFloatAndDecodesItsColour) {
    struct Case {
        uint32_t code;
        uint8_t method;
        uint32_t rgb;
    } cases[] = {
        {0x01000000u, 200, 0},          // bit 24: colour method 200 and no RGB
        {0x01ABCDEFu, 200, 0},          // whatever the other bits hold
        {0x00FFFFFFu, 0, 0x00FFFFFFu},  // otherwise the code, red and blue exchanged, is the RGB
        {0x00123456u, 0, 0x00563412u},
        {0xFE000000u, 0, 0x00000000u},  // bits above 24 select no colour method and no channel
    };
    for (const Case& c : cases) {
        Env env;
        AppearanceAssetPtr asset = readWhole<341, AppearanceAssetPtr>(env, appearanceAsset(0.1f, c.code));
        auto* impl = QvBmAppearanceAssetInternalImpl::getInternalImpl(asset);
        EXPECT_EQ(gleaner::colorMethodOf(impl->getColor()), c.method) << std::hex << c.code;
        EXPECT_EQ(gleaner::rgbOf(impl->getColor()), c.rgb) << std::hex << c.code;
        // The double equal to the float read, not the double nearest to 0.1.
        EXPECT_EQ(impl->getTransparency(), double(0.1f));
        EXPECT_NE(impl->getTransparency(), 0.1);
        EXPECT_EQ(impl->getName(), QvString(u"Oak"));
        ASSERT_TRUE(impl->getAsset());
        EXPECT_EQ(impl->getAsset()->numRefs(), 1) << "the setter holds the only reference";
        // No completion notice: the class has no compose-for-load callback.
        EXPECT_EQ(events(), (Strings{"A created QvBmAppearanceAsset", "B created QvBmAppearanceAsset",
                                     "A created QvBmAsset", "B created QvBmAsset", "elsewhere 5516 new QvBmAsset 7"}));
    }
}

TEST_F(ReadForms, AppearanceAssetFillsAGivenTargetWithoutNotices) {
    Env env;
    AppearanceAssetPtr target = QvBmAppearanceAsset::createObject();
    QvMemoryStreamBuf s(appearanceAsset(2.5f, 0x00010203u));
    AppearanceAssetPtr got = readWith<341, AppearanceAssetPtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
    EXPECT_EQ(got.get(), target.get());
    EXPECT_EQ(QvBmAppearanceAssetInternalImpl::getInternalImpl(target)->getTransparency(), 2.5);
    // Only the owned asset, a new object, is announced.
    EXPECT_EQ(events(), (Strings{"A created QvBmAsset", "B created QvBmAsset", "elsewhere 5516 new QvBmAsset 7"}));
}

// ---- AreaPlanTopologiesInterface: an unused-storage member holding a map ----------------------

// The element part, PhaseId, OptionId, ZoneSchemeId, "Set", two id arrays, two empty maps, then
// the map that goes to the unused storage.
std::vector<uint8_t> areaPlanTopologies(bool withRepeatedKey) {
    StreamBuilder s;
    elementPart(s).id(11).id(12).id(13).handle(5);
    s.i32(2).id(21).id(22);
    s.i32(0);
    s.i32(0).i32(0);
    s.i32(withRepeatedKey ? 3 : 2);
    s.id(40).i32(2).id(42).id(41);                // 40: {41, 42}
    s.id(30).i32(0);                              // 30: {}
    if (withRepeatedKey) s.id(40).i32(1).id(99);  // dropped: the first entry of 40 stays
    return s.bytes();
}

using TopologiesPtr = QvSmartPtr<QvBmAreaPlanTopologiesInterface>;

QvLmVariant storedRooms(const Env& env, const QvBmObject* owner) {
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(RoomsStorage::desc(), owner);
    QvLmVariant v;
    if (storage) storage->getProperty(RoomsStorage::desc()->findProperty(u"m_invalidRoomsIds"), v);
    return v;
}

TEST_F(ReadForms, AreaPlanTopologiesKeepsItsRoomsMapInTheUnusedStorage) {
    for (bool repeated : {false, true}) {
        Env env;
        TopologiesPtr o = readWhole<178, TopologiesPtr>(env, areaPlanTopologies(repeated));
        auto* impl = QvBmAreaPlanTopologiesInterfaceInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getPhaseId().handle().value(), 11u);
        EXPECT_EQ(impl->getOptionId().handle().value(), 12u);
        EXPECT_EQ(impl->getZoneSchemeId().handle().value(), 13u);
        ASSERT_EQ(impl->getLevelsWithInvalidRooms().length(), 2);
        EXPECT_EQ(impl->getLevelsWithInvalidRooms()[1].handle().value(), 22u);
        EXPECT_EQ(impl->getOtherOptionsEquivalents().length(), 0);
        EXPECT_TRUE(impl->getCircsForAreaRefinement().empty());
        EXPECT_TRUE(impl->getVaryInOption().empty());

        // A type-271 variant: one untyped [key, ids] array per entry in key order, each id set a type-269
        // array in set order.
        EXPECT_EQ(LoggingQueue::describe(storedRooms(env, o.get())),
                  "type271[type272[id:30,type269[]],type272[id:40,type269[id:41,id:42]]]")
            << "repeated key " << repeated;
        EXPECT_EQ(env.ctx.storagesContainer->size(), 1u);

        EXPECT_EQ(events(),
                  concat({{"A created QvBmAreaPlanTopologiesInterface", "B created QvBmAreaPlanTopologiesInterface"},
                          elementPartEvents(),
                          {"handle Set 5", "A read QvBmAreaPlanTopologiesInterface",
                           "B read QvBmAreaPlanTopologiesInterface"}}));
        EXPECT_EQ(env.queue.lastObject, o.get()) << "the disposition of \"Set\" names the object being read";
    }
}

TEST_F(ReadForms, AreaSchemePlanTopologiesKeepsTheMapUnderItsOwnObject) {
    std::vector<uint8_t> bytes = areaPlanTopologies(false);
    std::vector<uint8_t> tail = StreamBuilder().id(77).bytes();  // AreaSchemeElemId
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    Env env;
    auto o = readWhole<398, QvSmartPtr<QvBmAreaSchemePlanTopologies>>(env, bytes);
    EXPECT_EQ(QvBmAreaSchemePlanTopologiesInternalImpl::getInternalImpl(o)->getAreaSchemeElemId().handle().value(),
              77u);
    EXPECT_EQ(LoggingQueue::describe(storedRooms(env, o.get())),
              "type271[type272[id:30,type269[]],type272[id:40,type269[id:41,id:42]]]");
    // The base part's reader was given the object: one notice of each kind, from the derived reader.
    EXPECT_EQ(events(),
              concat({{"A created QvBmAreaSchemePlanTopologies", "B created QvBmAreaSchemePlanTopologies"},
                      elementPartEvents(),
                      {"handle Set 5", "A read QvBmAreaSchemePlanTopologies", "B read QvBmAreaSchemePlanTopologies"}}));
}

// ---- CDJoin: a fixed array of two owned objects -----------------------------------------------

// "CleanData", exactly two EndInfo records with no count (ElemId, JoinedEnd, IsTangent), First,
// SquareOff.
std::vector<uint8_t> cdJoin() {
    return StreamBuilder().handle(-3).id(100).i32(1).b(true).id(200).i32(0).b(false).b(true).b(false).bytes();
}

TEST_F(ReadForms, CDJoinReadsExactlyTwoNewEndInfosWithoutACount) {
    Env env;
    auto join = readWhole<580, QvSmartPtr<QvBmCDJoin>>(env, cdJoin());
    auto* impl = QvBmCDJoinInternalImpl::getInternalImpl(join);
    const auto& info = impl->getInfo();
    ASSERT_TRUE(info[0] && info[1]);
    EXPECT_NE(info[0].get(), info[1].get());
    EXPECT_EQ(info[0]->numRefs(), 1);
    auto* end0 = QvBmEndInfoInternalImpl::getInternalImpl(info[0]);
    auto* end1 = QvBmEndInfoInternalImpl::getInternalImpl(info[1]);
    EXPECT_EQ(end0->getElemId(), QvBmObjectId::fromHandle(100));
    EXPECT_EQ(end0->getJoinedEnd(), 1);
    EXPECT_TRUE(end0->getIsTangent());
    EXPECT_EQ(end1->getElemId(), QvBmObjectId::fromHandle(200));
    EXPECT_FALSE(end1->getIsTangent());
    EXPECT_TRUE(impl->getFirst());
    EXPECT_FALSE(impl->getSquareOff());
    EXPECT_EQ(events(),
              (Strings{"A created QvBmCDJoin", "B created QvBmCDJoin", "handle CleanData -3", "A created QvBmEndInfo",
                       "B created QvBmEndInfo", "A created QvBmEndInfo", "B created QvBmEndInfo"}));
    EXPECT_EQ(env.queue.lastObject, join.get());
}

// ---- BrowserFolderDefinition: a value class, alone and as collection items ---------------------

TEST_F(ReadForms, BrowserFolderDefinitionIsReadByValueWithoutNotices) {
    Env env;
    QvBmBrowserFolderDefinition v =
        readWhole<559, QvBmBrowserFolderDefinition>(env, StreamBuilder().i32(12).id(34).bytes());
    EXPECT_EQ(v.getNumCharsToUse(), 12);
    EXPECT_EQ(v.getParamId().handle().value(), 34u);
    EXPECT_TRUE(events().empty());
}

// The symbol part, Filters, FolderDefinitions, SortParamId, Category, Type,
// Default, SortOrderAsc.
std::vector<uint8_t> browserOrganization(int32_t folders) {
    StreamBuilder s;
    symbolPart(s);
    s.i32(1).i32(555);
    s.i32(folders);
    for (int32_t i = 0; i < folders; ++i) s.i32(10 + i).id(60 + uint64_t(i));
    s.id(71).id(72).i32(3).b(false).b(true);
    return s.bytes();
}

using OrganizationPtr = QvSmartPtr<QvBmBrowserOrganization>;

TEST_F(ReadForms, BrowserOrganizationReadsItsFolderDefinitionsAsValues) {
    for (int32_t folders : {0, 2}) {
        Env env;
        OrganizationPtr o = readWhole<560, OrganizationPtr>(env, browserOrganization(folders));
        auto* impl = QvBmBrowserOrganizationInternalImpl::getInternalImpl(o);
        ASSERT_EQ(impl->getFilters().length(), 1);
        EXPECT_EQ(impl->getFilters()[0].getRelation(), 555);
        ASSERT_EQ(impl->getFolderDefinitions().length(), folders);
        for (int32_t i = 0; i < folders; ++i) {
            EXPECT_EQ(impl->getFolderDefinitions()[i].getNumCharsToUse(), 10 + i);
            EXPECT_EQ(impl->getFolderDefinitions()[i].getParamId().handle().value(), 60u + uint64_t(i));
        }
        EXPECT_EQ(impl->getSortParamId().handle().value(), 71u);
        EXPECT_EQ(impl->getCategory().handle().value(), 72u);
        EXPECT_EQ(int32_t(impl->getType()), 3);
        EXPECT_FALSE(impl->getDefault());
        EXPECT_TRUE(impl->getSortOrderAsc());
        // The folder definitions are values: no object, no notice; the class ends with its own.
        Strings expected{"A created QvBmBrowserOrganization", "B created QvBmBrowserOrganization"};
        for (const auto& e : symbolPartEvents()) expected.push_back(e);
        expected.push_back("A read QvBmBrowserOrganization");
        expected.push_back("B read QvBmBrowserOrganization");
        EXPECT_EQ(events(), expected) << folders << " folder definitions";
    }
}

// ---- AssemblyDescriptorRegistry: a static integer and a "Database" resolved at once -----------

// "ATracker", TypeIdSetArr (two sets), the document access, Initialized.
std::vector<uint8_t> assemblyDescriptorRegistry() {
    StreamBuilder s;
    s.u32(9);
    s.i32(2).i32(2).id(5).id(3).i32(0);
    s.u8(1);
    s.b(true);
    return s.bytes();
}

using RegistryPtr = QvSmartPtr<QvBmAssemblyDescriptorRegistry>;

TEST_F(ReadForms, AssemblyDescriptorRegistryResolvesItsDatabaseAtOnce) {
    Env env;
    RegistryPtr o = readWhole<412, RegistryPtr>(env, assemblyDescriptorRegistry());
    auto* impl = QvBmAssemblyDescriptorRegistryInternalImpl::getInternalImpl(o);
    ASSERT_EQ(impl->getTypeIdSetArr().length(), 2);
    EXPECT_EQ(impl->getTypeIdSetArr()[0],
              (std::set<QvBmObjectId>{QvBmObjectId::fromHandle(3), QvBmObjectId::fromHandle(5)}));
    EXPECT_TRUE(impl->getTypeIdSetArr()[1].empty());
    EXPECT_TRUE(impl->getInitialized());
    // The static integer is queued and not stored; "Database" is resolved once, no more queued.
    EXPECT_EQ(events(), (Strings{"A created QvBmAssemblyDescriptorRegistry", "B created QvBmAssemblyDescriptorRegistry",
                                 "static ATracker 9", "resolve Database"}));
    EXPECT_EQ(env.queue.lastObject, o.get());
}

// ---- Values that the setter takes in another type ----------------------------------------------

// The element part, Trf, NamingCategoryId, PrecastAssemblyFrozen.
std::vector<uint8_t> assemblyInstance() {
    QvGeMatrix3d trf;
    for (int i = 0; i < 16; ++i) trf.entry[i / 4][i % 4] = i + 0.5;
    QvMemoryStreamBuf trfBytes;
    strake::standin::write("Trf201120230Reader", trf, &trfBytes);
    StreamBuilder element;
    std::vector<uint8_t> bytes = elementPart(element).bytes();
    bytes.insert(bytes.end(), trfBytes.data(), trfBytes.data() + trfBytes.length());
    std::vector<uint8_t> tail = StreamBuilder().id(8).b(true).bytes();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

TEST_F(ReadForms, AssemblyInstanceTakesItsNamingCategoryIdAsTheIdRead) {
    Env env;
    auto o = readWhole<423, QvSmartPtr<QvBmAssemblyInstance>>(env, assemblyInstance());
    auto* impl = QvBmAssemblyInstanceInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getTrf().entry[3][2], 14.5);
    EXPECT_EQ(gleaner::objectIdOf(impl->getNamingCategoryId()), QvBmObjectId::fromHandle(8));
    EXPECT_TRUE(impl->getPrecastAssemblyFrozen());
}

// ---- ConditionalFormatOptions: unused-storage members first, then the class's own -------------

std::vector<uint8_t> conditionalFormatOptions() {
    // The schedule field id is the 32-bit value it holds.
    return StreamBuilder().str(u"abc").d(1.25).d(2.5).i32(4).i32(0x00ABCDEF).i32(-17).bytes();
}

using FormatOptionsPtr = QvSmartPtr<QvBmConditionalFormatOptions>;

TEST_F(ReadForms, ConditionalFormatOptionsPutsItsFirstTwoValuesIntoTheStorage) {
    Env env;
    FormatOptionsPtr o = readWhole<747, FormatOptionsPtr>(env, conditionalFormatOptions());
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(FormatStorage::desc(), o.get());
    ASSERT_TRUE(storage);
    QvLmVariant text, number;
    ASSERT_EQ(storage->getProperty(FormatStorage::desc()->findProperty(u"m_strValue"), text), eOk);
    ASSERT_EQ(storage->getProperty(FormatStorage::desc()->findProperty(u"m_dValue1"), number), eOk);
    EXPECT_EQ(text.getString(), QvString(u"abc"));
    EXPECT_EQ(number.getDouble(), 1.25);
    auto* impl = QvBmConditionalFormatOptionsInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getValue2(), 2.5) << "the first value the class's own setters get";
    EXPECT_EQ(int32_t(impl->getType()), 4);
    EXPECT_EQ(impl->getCrBackgroundColor(), 0x00ABCDEF) << "a plain int32, not a colour";
    EXPECT_EQ(impl->getFieldId(), -17) << "the schedule field id's integer value";
    EXPECT_EQ(events(), (Strings{"A created QvBmConditionalFormatOptions", "B created QvBmConditionalFormatOptions"}));
}

// ---- ArcLengthDim: a base part of this chunk and an array of owned objects -------------------

// The DimWithSegRefs part (the element part, the Dimension part with its four arrays empty, its
// segment array with no segments, its segment id a stand-in marker, then LastUsedId, two ids and no witness
// references), the AngularDim part ("DimArc", Origin, six bools), then ArcWitnessRefs: two items of Id, three handles
// and the static "OwningDimension".
constexpr size_t kDimWithSegRefsBytes =
    kElementPartBytes + 4 * 4 + 9 + 128 + 24 + 24 + 8 + 8 + 4 + 4 + 1 + 3 + 4 + 8 + 8 + 4;
StreamBuilder& dimWithSegRefsPart(StreamBuilder& s) {
    elementPart(s).i32(0).i32(0).i32(0).i32(0).i32(0).i32(165).b(false);
    s.trf(QvGeMatrix3d()).vec3(0, 0, 1).pt3(0, 0, 0).id(301).id(302).i32(4728).i32(3).u8(1).b(true).b(false).b(true);
    return s.i32(7).id(303).id(304).i32(0);  // the last witness reference id holds four bytes
}

std::vector<uint8_t> arcLengthDim() {
    StreamBuilder s;
    dimWithSegRefsPart(s).handle(1).d(1).d(2).d(3);
    for (bool b : {true, false, true, false, true, false}) s.b(b);
    s.i32(2);
    for (int16_t k : {10, 20})
        s.i32(k).handle(int16_t(k + 1)).handle(int16_t(k + 2)).handle(int16_t(k + 3)).u32(uint32_t(k + 4));
    return s.bytes();
}

using ArcLengthDimPtr = QvSmartPtr<QvBmArcLengthDim>;

TEST_F(ReadForms, ArcLengthDimAnnouncesItsItemsAndCompletesOnce) {
    Env env;
    ArcLengthDimPtr dim = readWhole<357, ArcLengthDimPtr>(env, arcLengthDim());
    auto* impl = QvBmArcLengthDimInternalImpl::getInternalImpl(dim);
    EXPECT_EQ(impl->getOrigin().y, 2.0);
    EXPECT_TRUE(impl->getIs2ArcAngle());
    EXPECT_FALSE(impl->getIsEnableZeroLength());
    const auto& items = impl->getArcWitnessRefs();
    ASSERT_EQ(items.length(), 2);
    EXPECT_EQ(items[0]->numRefs(), 1);
    int32_t id;
    std::memcpy(&id, QvBmArcWitnessRefInfoInternalImpl::getInternalImpl(items[1])->getId().bytes, sizeof id);
    EXPECT_EQ(id, 20);
    // The AngularDim part gives no notice of its own; the items get no completion notice.
    EXPECT_EQ(events(), concat({{"A created QvBmArcLengthDim", "B created QvBmArcLengthDim"},
                                elementPartEvents(),
                                {"A created QvBmDimEqSegInfoArr",
                                 "B created QvBmDimEqSegInfoArr",
                                 "A created QvBmDimSegInfoId",
                                 "B created QvBmDimSegInfoId",
                                 "elsewhere 4728 new QvBmDimSegInfoId 4728",
                                 "handle DimArc 1",
                                 "A created QvBmArcWitnessRefInfo",
                                 "B created QvBmArcWitnessRefInfo",
                                 "handle WitnessRefInfoBase 11",
                                 "handle CachedArc 12",
                                 "handle WitnessRef 13",
                                 "static OwningDimension 14",
                                 "A created QvBmArcWitnessRefInfo",
                                 "B created QvBmArcWitnessRefInfo",
                                 "handle WitnessRefInfoBase 21",
                                 "handle CachedArc 22",
                                 "handle WitnessRef 23",
                                 "static OwningDimension 24",
                                 "A read QvBmArcLengthDim",
                                 "B read QvBmArcLengthDim"}}));
    EXPECT_EQ(QvBmDimensionInternalImpl::getInternalImpl(dim)->getStyleSymbolId(), QvBmObjectId::fromHandle(301));
    const auto& segments = QvBmDimensionInternalImpl::getInternalImpl(dim)->getArrEqualityFormulaInfo_DimEqSegInfoArr();
    ASSERT_TRUE(segments);
    EXPECT_EQ(QvBmDimEqSegInfoArrInternalImpl::getInternalImpl(segments)->getMaxSize(), 165);
    EXPECT_EQ(QvBmDimWithSegRefsInternalImpl::getInternalImpl(dim)->getMultiReferenceAnnotationId(),
              QvBmObjectId::fromHandle(304));
    // The properties of an item are queued on the item, not on the dimension (the element part's
    // nine handles and "DimArc" come first).
    const auto& entries = env.queue.entries();
    ASSERT_EQ(entries.size(), 18u);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(entries[k].disposition.object, dim.get()) << k;
    for (size_t k = 10; k < 18; ++k) EXPECT_EQ(entries[k].disposition.object, items[k < 14 ? 0 : 1].get()) << k;
}

// ---- AreaLoad: fixed arrays of ids and integers whatever NumRefPoints says -------------------

std::vector<uint8_t> areaLoad(int32_t numRefPoints) {
    StreamBuilder s;
    elementPart(s).handle(30).vec3(1, 0, 0).vec3(0, 1, 0).vec3(0, 0, 1).id(31).id(32).b(false).b(
        true);                                  // the load base part
    for (int k = 0; k < 6; ++k) s.d(k + 0.25);  // Force_1, Force_2
    s.d(7).d(8).d(9).vec3(0, 0, 1).d(4).d(5).d(6).vec3(1, 0, 0);
    s.id(1).id(2).id(3).id(4).id(5).id(6);
    s.i32(-1).i32(-2).i32(-3).i32(-4).i32(-5).i32(-6);
    s.id(50).i32(numRefPoints).b(true);
    return s.bytes();
}

TEST_F(ReadForms, AreaLoadReadsThreeItemsPerArrayWhateverItsPointCount) {
    for (int32_t points : {0, 1, 3, 7}) {
        Env env;
        QvMemoryStreamBuf s(areaLoad(points));
        auto load = readWith<380, QvSmartPtr<QvBmAreaLoad>>(env.ctx, s);
        EXPECT_EQ(s.tell(), s.length()) << points;
        auto* impl = QvBmAreaLoadInternalImpl::getInternalImpl(load);
        EXPECT_EQ(impl->getForce_2().x, 3.25);
        EXPECT_EQ(impl->getForce_3().z, 9.0);
        EXPECT_EQ(impl->getPlaneOrigin().x, 4.0);
        EXPECT_EQ(impl->getRefPointsElemId1()[2].handle().value(), 3u);
        EXPECT_EQ(impl->getRefPointsElemId2()[0].handle().value(), 4u);
        EXPECT_EQ(impl->getRefPointsEnd1(), (std::array<int32_t, 3>{-1, -2, -3}));
        EXPECT_EQ(impl->getRefPointsEnd2(), (std::array<int32_t, 3>{-4, -5, -6}));
        EXPECT_EQ(impl->getSketchId().handle().value(), 50u);
        EXPECT_EQ(impl->getNumRefPoints(), points);
        EXPECT_TRUE(impl->getNoDir());
        EXPECT_EQ(QvBmLoadBaseInternalImpl::getInternalImpl(load)->getSymbolId().handle().value(), 32u);
        EXPECT_EQ(events(), concat({{"A created QvBmAreaLoad", "B created QvBmAreaLoad"},
                                    elementPartEvents(),
                                    {"handle Pick 30", "A read QvBmAreaLoad", "B read QvBmAreaLoad"}}));
    }
}

// ---- BrowserOrganizationTracking: key orders and repeated keys of its maps ----------------------

// The ElemSetTracking part (the static "Database", two ids in a set, MRU), then the maps.
std::vector<uint8_t> browserOrganizationTracking() {
    StreamBuilder s;
    s.u32(7).i32(2).id(12).id(11).id(13);
    s.i32(3).id(5).id(50).id(3).id(30).id(5).id(99);  // the second key 5 is dropped
    s.i32(5).str(u"b").i32(1).str(u"B").i32(2).str(u"a").i32(3).str(u"ab").i32(4).str(u"b").i32(5);
    s.i32(2).i32(7).i32(70).i32(1).i32(8).i32(80).i32(2);  // two tree items: id, parent, type
    s.id(61).id(62).id(63).i32(64);
    return s.bytes();
}

using TrackingPtr = QvSmartPtr<QvBmBrowserOrganizationTracking>;

TEST_F(ReadForms, BrowserOrganizationTrackingKeepsTheFirstOfEqualKeysInKeyOrder) {
    Env env;
    TrackingPtr o = readWhole<561, TrackingPtr>(env, browserOrganizationTracking());
    auto* impl = QvBmBrowserOrganizationTrackingInternalImpl::getInternalImpl(o);
    std::vector<std::pair<uint64_t, uint64_t>> families;
    for (const auto& [k, v] : impl->getCurrentBrOrgFamilies())
        families.emplace_back(k.handle().value(), v.handle().value());
    EXPECT_EQ(families, (std::vector<std::pair<uint64_t, uint64_t>>{{3, 30}, {5, 50}}));
    // Code unit by code unit, no case folding, a prefix first.
    std::vector<std::pair<std::string, int32_t>> folders;
    for (const auto& [k, v] : impl->getFolderNameToIdMap()) folders.emplace_back(k.toUtf8(), v.getId());
    EXPECT_EQ(folders, (std::vector<std::pair<std::string, int32_t>>{{"B", 2}, {"a", 3}, {"ab", 4}, {"b", 1}}));
    ASSERT_EQ(impl->getSetExpandedNodes().length(), 2);
    EXPECT_EQ(impl->getSetExpandedNodes()[1].getId(), 8);
    EXPECT_EQ(impl->getSetExpandedNodes()[1].getParentIdOrOtherData(), 80);
    EXPECT_EQ(impl->getSetExpandedNodes()[1].getType(), 2);
    EXPECT_EQ(impl->getCurrentBrOrgSchedules().handle().value(), 61u);
    EXPECT_EQ(impl->getCurrentBrOrgViews().handle().value(), 63u);
    EXPECT_EQ(impl->getLastUsedId(), 64);
    auto* tracking = QvBmElemSetTrackingInternalImpl::getInternalImpl(o);
    EXPECT_EQ(tracking->getElemIdSet(),
              (std::set<QvBmObjectId>{QvBmObjectId::fromHandle(11), QvBmObjectId::fromHandle(12)}));
    EXPECT_EQ(tracking->getMRU(), QvBmObjectId::fromHandle(13));
    EXPECT_EQ(events(), (Strings{"A created QvBmBrowserOrganizationTracking",
                                 "B created QvBmBrowserOrganizationTracking", "static Database 7"}));
}

// ---- Every class above, cut short ----------------------------------------------------------------

TEST_F(ReadForms, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    readExactlyAndTruncated({
        {"AppearanceAsset",
         appearanceAsset(0.5f, 0x00FF00FFu),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<341, AppearanceAssetPtr>(env.ctx, s); },
         {{12, 18}}},  // the name's units
        {"AreaPlanTopologiesInterface",
         areaPlanTopologies(true),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<178, TopologiesPtr>(env.ctx, s); },
         {elementPartChecked(),
          {kElementPartBytes + 30, kElementPartBytes + 46}}},  // the element part's handles, the two level ids
        {"CDJoin",
         cdJoin(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<580, QvSmartPtr<QvBmCDJoin>>(env.ctx, s); },
         {{2, 28}}},  // the two end infos, checked whole before the first
        {"BrowserOrganization",
         browserOrganization(2),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<560, OrganizationPtr>(env.ctx, s); },
         {elementPartChecked(), {kSymbolPartBytes + 12, kSymbolPartBytes + 36}}},  // the two folder definitions
        {"AssemblyDescriptorRegistry",
         assemblyDescriptorRegistry(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<412, RegistryPtr>(env.ctx, s); },
         {{8, 28}}},  // the id sets, then the first set's ids
        {"AssemblyInstance",
         assemblyInstance(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<423, QvSmartPtr<QvBmAssemblyInstance>>(env.ctx, s); },
         {elementPartChecked()}},
        {"ConditionalFormatOptions",
         conditionalFormatOptions(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<747, FormatOptionsPtr>(env.ctx, s); },
         {{4, 10}}},  // the text's units
        {"ArcLengthDim",
         arcLengthDim(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<357, ArcLengthDimPtr>(env.ctx, s); },
         // The element part's handles; while the two witness references cannot fit by their fewest bytes.
         {elementPartChecked(), {kDimWithSegRefsBytes + 36, kDimWithSegRefsBytes + 56}}},
        {"BrowserOrganizationTracking",
         browserOrganizationTracking(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<561, TrackingPtr>(env.ctx, s); },
         // The set's ids, each folder name's units, the two tree items.
         {{8, 24}, {92, 94}, {102, 104}, {112, 114}, {122, 126}, {134, 136}, {144, 168}}},
    });
}

}  // namespace
