// Class readers of the keynote tables, light schemes, link load results, loop regions, MEP
// analytical and connector data, mass pick proxies, materials and model locations, read from
// hand-written streams: a storage member queued on the storage object and resolved at once between
// the class's own values, ids of their own types stored as element ids, floats widened, packed
// colours, a recursive map keyed by strings, whole maps read by the loader's readers, named readers
// of extents and identities, an id the element part stores and the class replaces, and base
// chains into earlier chunks. Each test checks what is consumed, what the setters got, what
// reached the queue and the listeners in which order, and that every shorter stream fails without
// leaving anything behind.
#include "reader_fixture.h"

#include <read2022/1195.h>
#include <read2022/2263.h>
#include <read2022/2275.h>
#include <read2022/2317.h>
#include <read2022/2340.h>
#include <read2022/2361.h>
#include <read2022/2367.h>
#include <read2022/2386.h>
#include <read2022/2449.h>
#include <read2022/2479.h>
#include <read2022/2484.h>
#include <read2022/2490.h>

#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmAsset.h>
#include <strake/qvbm/QvBmConnectorModifier.h>
#include <strake/qvbm/QvBmElement.h>
#include <strake/qvbm/QvBmJoinTrackerAppInfo.h>
#include <strake/qvbm/QvBmKeynoteTable.h>
#include <strake/qvbm/QvBmLightSchemeElement.h>
#include <strake/qvbm/QvBmLinkLoadResult.h>
#include <strake/qvbm/QvBmLoopRegion.h>
#include <strake/qvbm/QvBmMEPAnalyticalFittingData.h>
#include <strake/qvbm/QvBmMEPFamilyConnectorDataHvac.h>
#include <strake/qvbm/QvBmMassPickProxyData.h>
#include <strake/qvbm/QvBmMaterial.h>
#include <strake/qvbm/QvBmMaterialAssetMap.h>
#include <strake/qvbm/QvBmMaterialData.h>
#include <strake/qvbm/QvBmMaterialTable.h>
#include <strake/qvbm/QvBmModelPath.h>
#include <strake/qvbm/QvBmModelResolvableLocation.h>
#include <strake/qvbm/QvBmPlane.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(h); }

using Stream = CheckedStream;

// A model path: three strings and its path type.
Stream& modelPath(Stream& s, int32_t pathType) {
    s.str(u"c").str(u"p").str(u"r").i32(pathType);
    return s;
}
const Strings kModelPathCreated = {"A created QvBmModelPath", "B created QvBmModelPath"};

// The unused-storage class of key 2355, with the member the fitting data keeps.
struct FittingStorageLayout {
    static constexpr const char16_t* kName = u"TestMEPFittingStorage";
    static constexpr StorageMember kMembers[] = {{u"m_oEntity", QvVariant::kRxObject}};
};
using FittingStorage = TestStorage<FittingStorageLayout>;

class LinkMepAndMaterialReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmAsset>>(IndexKind::kCommon, 5516, &elsewhereObject<QvBmAsset, 5516>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmMaterialAssetMap>>(IndexKind::kCommon, 6409,
                                                                      &elsewhereObject<QvBmMaterialAssetMap, 6409>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmPlane>>(IndexKind::kCommon, 4594, &elsewhereObject<QvBmPlane, 4594>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmConnectorModifier>>(IndexKind::kCommon, 4558,
                                                                       &elsewhereObject<QvBmConnectorModifier, 4558>);
        qvbmAddUnusedStorage(2355, FittingStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        for (int32_t index : {5516, 6409, 4594, 4558})
            gleaner::setElsewhereReaderFunction(gleaner::IndexKind::kCommon, index, nullptr);
    }
};

// ---- MEPAnalyticalFittingData: a storage member resolved at once between its own values --------

Stream fittingData(int32_t connectors) {
    Stream s;
    s.str(u"Kind").str(u"Val").count(connectors, 2);
    for (int16_t h = 11; h < 11 + connectors; ++h) s.handle(h);
    s.handle(13);
    s.named("XYZ201120230Reader", QvGePoint3d(1, 2, 3)).i32(4).i32(5).id(6).i32(7).guid(0xAB);
    return s;
}

using FittingPtr = QvSmartPtr<QvBmMEPAnalyticalFittingData>;

// The ConnectorData handles stay queued for the fitting data; the m_oEntity handle is queued for
// the fitting data's storage object and resolved before Origin is read.
TEST_F(LinkMepAndMaterialReaders, FittingDataResolvesItsStorageHandleBeforeOrigin) {
    for (int32_t connectors : {2, 0}) {
        SCOPED_TRACE(connectors);
        Env env;
        FittingPtr o = readWhole<2367, FittingPtr>(env, fittingData(connectors).bytes());
        Strings expected = {"A created QvBmMEPAnalyticalFittingData", "B created QvBmMEPAnalyticalFittingData"};
        for (int h = 11; h < 11 + connectors; ++h) expected.push_back("handle ConnectorData " + std::to_string(h));
        expected.insert(expected.end(), {"handle m_oEntity 13", "resolve m_oEntity"});
        EXPECT_EQ(events(), expected);

        QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(FittingStorage::desc(), o.get());
        ASSERT_TRUE(storage);
        const auto& entries = env.queue.entries();
        ASSERT_EQ(entries.size(), size_t(connectors) + 1);
        for (int32_t i = 0; i < connectors; ++i) {
            EXPECT_EQ(entries[i].disposition.object, o.get());
            EXPECT_EQ(entries[i].disposition.property,
                      QvBmMEPAnalyticalFittingData::desc()->findProperty(u"ConnectorData"));
        }
        EXPECT_EQ(entries.back().disposition.object, storage.get());
        EXPECT_EQ(entries.back().disposition.property, FittingStorage::desc()->findProperty(u"m_oEntity"));

        auto* impl = QvBmMEPAnalyticalFittingDataInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getESFieldName(), QvString(u"Kind"));
        EXPECT_EQ(impl->getESFieldValue(), QvString(u"Val"));
        EXPECT_EQ(impl->getOrigin(), QvGePoint3d(1, 2, 3));
        EXPECT_EQ(int32_t(impl->getBehaviorType()), 4);
        EXPECT_EQ(impl->getCalculationType(), 5);
        EXPECT_EQ(impl->getFittingId(), id(6));
        EXPECT_EQ(impl->getPartType(), 7);
        EXPECT_EQ(impl->getServerGUID().data4[7], 0xAB);
    }
}

// The storage object is made before the first value is read, so an empty stream still leaves one
// for the target; a target of another class is refused before any storage is made.
TEST_F(LinkMepAndMaterialReaders, FittingDataMakesItsStorageBeforeItsFirstValue) {
    {
        Env env;
        FittingPtr target = QvBmMEPAnalyticalFittingData::createObject();
        QvMemoryStreamBuf s(std::vector<uint8_t>{});
        EXPECT_THROW((readWith<2367, FittingPtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s)), QvError);
        EXPECT_TRUE(env.ctx.storagesContainer->find(FittingStorage::desc(), target.get()));
        EXPECT_TRUE(events().empty());
    }
    {
        Env env;
        QvSmartPtr<QvBmObject> other(QvBmMaterialData::createObject());
        QvMemoryStreamBuf s(fittingData(1).bytes());
        EXPECT_THROW((readWith<2367, FittingPtr>(env.withTarget(other), s)), QvError_NotThatKindOfClass);
        EXPECT_EQ(s.tell(), 0u);
        EXPECT_EQ(env.ctx.storagesContainer->size(), 0u);
        EXPECT_TRUE(events().empty());
    }
}

// ---- MaterialData and MaterialTable: ids of their own types, floats widened -------------------

Stream materialData(const char16_t* name) {
    Stream s;
    s.str(name).f32(0.1f).f32(0.5f);
    s.named("MaterialId201120230Reader", QvBmMaterialId(id(41)));
    s.named("ColorId201120230Reader", QvBmColorId(id(42)));
    s.i32(64).b(true);
    return s;
}

Stream materialTable(int32_t n) {
    Stream s;
    s.count(n, 4 + 4 + 4 + 8 + 8 + 4 + 1);
    for (int32_t i = 0; i < n; ++i) s.append(materialData(i ? u"Tile" : u"Brick"));
    return s;
}

using MaterialDataPtr = QvSmartPtr<QvBmMaterialData>;
using MaterialTablePtr = QvSmartPtr<QvBmMaterialTable>;

TEST_F(LinkMepAndMaterialReaders, MaterialDataStoresItsMaterialAndColourIdsAsElementIds) {
    Env env;
    MaterialDataPtr o = readWhole<2484, MaterialDataPtr>(env, materialData(u"Brick").bytes());
    auto* impl = QvBmMaterialDataInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getName(), QvString(u"Brick"));
    EXPECT_EQ(impl->getTransparency(), double(0.1f)) << "the float widened, not rounded to 0.1";
    EXPECT_EQ(impl->getSmoothness(), 0.5);
    EXPECT_EQ(impl->getMaterialId(), id(41));
    EXPECT_EQ(impl->getColorId(), id(42));
    EXPECT_EQ(impl->getShininess(), 64);
    EXPECT_TRUE(impl->getIsGlow());
    EXPECT_EQ(events(), (Strings{"A created QvBmMaterialData", "B created QvBmMaterialData"}));
}

// Each record is a new object announced before the next is read; none is announced as read.
TEST_F(LinkMepAndMaterialReaders, MaterialTableAnnouncesEachRecordItReads) {
    for (int32_t n : {2, 0}) {
        SCOPED_TRACE(n);
        Env env;
        MaterialTablePtr o = readWhole<2490, MaterialTablePtr>(env, materialTable(n).bytes());
        Strings expected = {"A created QvBmMaterialTable", "B created QvBmMaterialTable"};
        for (int32_t i = 0; i < n; ++i)
            expected.insert(expected.end(), {"A created QvBmMaterialData", "B created QvBmMaterialData"});
        EXPECT_EQ(events(), expected);
        const auto& records = QvBmMaterialTableInternalImpl::getInternalImpl(o)->getMaterialTableSet();
        ASSERT_EQ(records.length(), n);
        if (n == 2) {
            EXPECT_NE(records[0].get(), records[1].get());
            EXPECT_EQ(QvBmMaterialDataInternalImpl::getInternalImpl(records[0])->getName(), QvString(u"Brick"));
            EXPECT_EQ(QvBmMaterialDataInternalImpl::getInternalImpl(records[1])->getName(), QvString(u"Tile"));
        }
    }
    // Cut inside the second record: both records were announced, the table stores no list.
    Env env;
    MaterialTablePtr target = QvBmMaterialTable::createObject();
    std::vector<uint8_t> bytes = materialTable(2).bytes();
    bytes.resize(bytes.size() - 3);
    QvMemoryStreamBuf s(bytes);
    EXPECT_THROW((readWith<2490, MaterialTablePtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s)), QvError);
    EXPECT_EQ(events(), (Strings{"A created QvBmMaterialData", "B created QvBmMaterialData",
                                 "A created QvBmMaterialData", "B created QvBmMaterialData"}));
    EXPECT_EQ(QvBmMaterialTableInternalImpl::getInternalImpl(target)->getMaterialTableSet().length(), 0);
}

// ---- Material: two handles after its name, five packed colours, two common sub-objects --------

Stream material() {
    Stream s;
    s.str(u"M").handle(1).handle(2);
    s.f32(0.5f).f32(0.25f);
    s.id(10).u32(0x01000000u).id(11).u32(0x01FFFFFFu).id(12).u32(0x00123456u).id(13).u32(0xFE00FF01u).u32(0);
    s.i32(7).id(14).id(15).b(true).b(false);
    s.str(u"lib").str(u"rn").str(u"kw").str(u"cls").str(u"cat").i32(5516).i32(6409);
    return s;
}

using MaterialPtr = QvSmartPtr<QvBmMaterial>;

TEST_F(LinkMepAndMaterialReaders, MaterialReadsPackedColoursAndTwoNewCommonObjects) {
    Env env;
    MaterialPtr o = readWhole<2479, MaterialPtr>(env, material().bytes());
    EXPECT_EQ(events(), (Strings{"A created QvBmMaterial", "B created QvBmMaterial", "handle StructuralPropertySet 1",
                                 "handle StructuralPropertySetNew 2", "A created QvBmAsset", "B created QvBmAsset",
                                 "elsewhere 5516 new QvBmAsset 5516", "A created QvBmMaterialAssetMap",
                                 "B created QvBmMaterialAssetMap", "elsewhere 6409 new QvBmMaterialAssetMap 6409"}));
    auto* impl = QvBmMaterialInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getTransparency(), 0.5);
    EXPECT_EQ(impl->getSmoothness(), 0.25);
    // Bit 24 set: colour method 200 and nothing else, whatever the other bits. Bit 24 clear: the
    // whole word, red and blue swapped, also when its top bits are set.
    EXPECT_EQ(impl->getCutPatternColor(), QvBmCmColor(200, 0, 0, 0));
    EXPECT_EQ(impl->getCutBackgroundPatternColor(), QvBmCmColor(200, 0, 0, 0));
    EXPECT_EQ(impl->getSurfacePatternColor(), QvBmCmColor(0, 0x56, 0x34, 0x12));
    EXPECT_EQ(impl->getSurfaceBackgroundPatternColor(), QvBmCmColor(0, 0x01, 0xFF, 0x00));
    EXPECT_EQ(impl->getColor(), QvBmCmColor());
    EXPECT_EQ(impl->getCutPatternId(), id(10));
    EXPECT_EQ(impl->getSurfaceBackgroundPatternId(), id(13));
    EXPECT_EQ(impl->getShininess(), 7);
    EXPECT_EQ(impl->getAppearanceAssetId(), id(14));
    EXPECT_EQ(impl->getStructuralPropertySetId(), id(15));
    EXPECT_TRUE(impl->getGlow());
    EXPECT_FALSE(impl->getUseRenderAppearance());
    EXPECT_EQ(impl->getAccuRenderLib(), QvString(u"lib"));
    EXPECT_EQ(impl->getCategory(), QvString(u"cat"));
    ASSERT_TRUE(impl->getAsset());
    EXPECT_EQ(impl->getAsset()->numRefs(), 1);
    ASSERT_TRUE(impl->getAssetMap());
    for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, o.get());
}

// ---- LinkLoadResult: three owned model paths and a map of nested results ------------------------

// A result without nested entries; `k` marks its handle, path types and ids.
Stream linkResult(int32_t k, const std::vector<std::pair<const char16_t*, Stream>>& nested = {}) {
    Stream s;
    modelPath(s, k).handle(int16_t(k));
    // The fewest bytes of an entry: an empty key and a result of empty strings without entries.
    modelPath(s, k).count(int32_t(nested.size()), 4 + 3 * 16 + 2 + 4 + 8 + 4 + 3);
    for (const auto& [key, result] : nested) s.str(key).append(result);
    modelPath(s, k).id(uint64_t(k)).i32(k).b(false).b(k == 3).b(true);
    return s;
}

Strings linkResultEvents(int32_t k, const Strings& nested = {}) {
    Strings e = {"A created QvBmLinkLoadResult", "B created QvBmLinkLoadResult"};
    e.insert(e.end(), kModelPathCreated.begin(), kModelPathCreated.end());
    e.push_back("handle ExternalResourceReference " + std::to_string(k));
    e.insert(e.end(), kModelPathCreated.begin(), kModelPathCreated.end());
    e.insert(e.end(), nested.begin(), nested.end());
    e.insert(e.end(), kModelPathCreated.begin(), kModelPathCreated.end());
    return e;
}

using LinkResultPtr = QvSmartPtr<QvBmLinkLoadResult>;
using Nested = std::vector<std::pair<const char16_t*, Stream>>;

Stream linkResultTree() {
    return linkResult(3, Nested{{u"b", linkResult(10)}, {u"a", linkResult(20)}, {u"b", linkResult(30)}});
}

// The nested results are read whole, each in turn; of two entries with the same key the first
// stays and the second, read to its end, is released with its model paths, and the handle it
// queued is taken back (it would name the result released).
TEST_F(LinkMepAndMaterialReaders, LinkLoadResultReadsNestedResultsAndKeepsTheFirstOfEqualKeys) {
    Env env;
    LinkResultPtr o = readWhole<2340, LinkResultPtr>(env, linkResultTree().bytes());
    Strings nested;
    for (int32_t k : {10, 20, 30}) {
        Strings e = linkResultEvents(k);
        nested.insert(nested.end(), e.begin(), e.end());
    }
    EXPECT_EQ(events(), linkResultEvents(3, nested));
    EXPECT_EQ(env.queue.entries().size(), 3u);
    EXPECT_EQ(env.queue.entries()[0].disposition.object, o.get());

    auto* impl = QvBmLinkLoadResultInternalImpl::getInternalImpl(o);
    const auto& map = impl->getNestedLinkLoadResults();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, QvString(u"a"));
    EXPECT_EQ(QvBmLinkLoadResultInternalImpl::getInternalImpl(map.at(QvString(u"a")))->getLoadResult(), 20);
    EXPECT_EQ(QvBmLinkLoadResultInternalImpl::getInternalImpl(map.at(QvString(u"b")))->getLoadResult(), 10);
    EXPECT_EQ(env.queue.entries()[1].disposition.object, map.at(QvString(u"b")).get());
    EXPECT_EQ(env.queue.entries()[2].disposition.object, map.at(QvString(u"a")).get());
    EXPECT_NE(impl->getCentralModelName().get(), impl->getModelName().get());
    EXPECT_EQ(QvBmModelPathInternalImpl::getInternalImpl(impl->getParentModelName())->getPathType(), 3);
    EXPECT_EQ(impl->getElementId(), id(3));
    EXPECT_TRUE(impl->getIsNested());
    EXPECT_TRUE(impl->getIsRvtLink());
}

// Keys in the order of their UTF-16 code units as unsigned numbers, a shorter key first.
TEST_F(LinkMepAndMaterialReaders, LinkLoadResultOrdersNestedKeysByCodeUnits) {
    Env env;
    QvMemoryStreamBuf s(
        linkResult(
            3, Nested{{u"\u00e9", linkResult(1)}, {u"ab", linkResult(2)}, {u"a", linkResult(4)}, {u"Z", linkResult(5)}})
            .bytes());
    LinkResultPtr o = readWith<2340, LinkResultPtr>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    std::vector<std::u16string> keys;
    for (const auto& [key, result] : QvBmLinkLoadResultInternalImpl::getInternalImpl(o)->getNestedLinkLoadResults())
        keys.push_back(key.str());
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Z", u"a", u"ab", u"\u00e9"}));
}

// A chain of nested results within the nesting bound is read whole (each entry is two levels, the
// pair and its result); one deeper than the bound is refused, and everything read on the way is
// released.
TEST_F(LinkMepAndMaterialReaders, LinkLoadResultNestedTooDeepIsRefused) {
    auto chain = [](int depth) {
        Stream s = linkResult(1);
        for (int level = 1; level < depth; ++level) s = linkResult(1, Nested{{u"n", s}});
        return s;
    };
    {
        Env env;
        QvMemoryStreamBuf s(chain(120).bytes());
        readWith<2340, LinkResultPtr>(env.ctx, s);
        EXPECT_EQ(s.tell(), s.length());
    }
    Env env;
    QvMemoryStreamBuf s(chain(300).bytes());
    try {
        readWith<2340, LinkResultPtr>(env.ctx, s);
        ADD_FAILURE() << "no error";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eOutOfRange);
    }
}

// ---- MassPickProxyData: two whole maps read by the loader's readers after the proxy part -------

Stream massPickProxy() {
    Stream s;
    s.i32(0);                   // the proxy part's map: no entry, resolved at once
    s.count(1, 2).u8(1).u8(1);  // one pick to a pick
    s.count(1, 2).u8(1).u8(0);  // one pick to no pick set
    return s;
}

TEST_F(LinkMepAndMaterialReaders, MassPickProxyDataReadsTwoWholeMapsThroughTheLoader) {
    Env env;
    auto o = readWhole<2449, QvSmartPtr<QvBmMassPickProxyData>>(env, massPickProxy().bytes());
    EXPECT_EQ(events(),
              (Strings{"A created QvBmMassPickProxyData", "B created QvBmMassPickProxyData", "resolve PickToProxyIdMap",
                       "A created QvBmPick", "B created QvBmPick", "A created QvBmPick", "B created QvBmPick",
                       "A created QvBmPick", "B created QvBmPick"}));
    auto* impl = QvBmMassPickProxyDataInternalImpl::getInternalImpl(o);
    ASSERT_EQ(impl->getMassEAMToMassEAMPickMap().size(), 1u);
    EXPECT_TRUE(impl->getMassEAMToMassEAMPickMap().begin()->second);
    ASSERT_EQ(impl->getMassEAMToMassZonePicksMap().size(), 1u);
    EXPECT_FALSE(impl->getMassEAMToMassZonePicksMap().begin()->second);
}

// ---- LoopRegion and ModelResolvableLocation: named readers of extents and identities -----------

Stream loopRegion(int32_t loops) {
    Stream s;
    s.count(loops, 2);
    for (int16_t h = 5; h < 5 + loops; ++h) s.handle(h);
    s.i32(4594);
    s.named("Envelope201120230Reader", QvGeExtents2d(QvGePoint2d(0, 1), QvGePoint2d(2, 3))).b(true).b(false);
    return s;
}

Stream resolvableLocation() {
    Stream s;
    modelPath(s, 2);
    QvGUID project, model;
    project.data1 = 0x11;
    model.data1 = 0x22;
    return s.named("ProjectIdentity201520230Reader", project).named("ModelIdentity201320230Reader", model);
}

TEST_F(LinkMepAndMaterialReaders, LoopRegionReadsItsEnvelopeAfterANewPlane) {
    for (int32_t loops : {2, 0}) {
        SCOPED_TRACE(loops);
        Env env;
        auto o = readWhole<2361, QvSmartPtr<QvBmLoopRegion>>(env, loopRegion(loops).bytes());
        Strings expected = {"A created QvBmLoopRegion", "B created QvBmLoopRegion"};
        for (int h = 5; h < 5 + loops; ++h) expected.push_back("handle Loops " + std::to_string(h));
        expected.insert(expected.end(),
                        {"A created QvBmPlane", "B created QvBmPlane", "elsewhere 4594 new QvBmPlane 4594"});
        EXPECT_EQ(events(), expected);
        auto* impl = QvBmLoopRegionInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getEnvlp(), QvGeExtents2d(QvGePoint2d(0, 1), QvGePoint2d(2, 3)));
        EXPECT_TRUE(impl->getPlane());
        EXPECT_TRUE(impl->getValid());
        EXPECT_FALSE(impl->getValidated());
    }
}

// The model path is an owned object: new even when the location itself is read into a target.
TEST_F(LinkMepAndMaterialReaders, ResolvableLocationReadsANewModelPathAndTwoIdentities) {
    using Ptr = QvSmartPtr<QvBmModelResolvableLocation>;
    Env env;
    Ptr target = QvBmModelResolvableLocation::createObject();
    QvMemoryStreamBuf s(resolvableLocation().bytes());
    Ptr o = readWith<1195, Ptr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
    EXPECT_EQ(o.get(), target.get());
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(events(), kModelPathCreated);
    auto* impl = QvBmModelResolvableLocationInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getProjectIdentity().data1, 0x11u);
    EXPECT_EQ(impl->getModelIdentity().data1, 0x22u);
    EXPECT_EQ(QvBmModelPathInternalImpl::getInternalImpl(impl->getLastKnownModelPath())->getPathType(), 2);
}

// ---- Keynote tables and light schemes: base chains into the element part --------------------

Stream lightScheme() {
    Stream s;
    elementPart(s).handle(31).id(205);
    return s;
}

// The element part stores one owner view id; the light scheme's own replaces it in the same member.
TEST_F(LinkMepAndMaterialReaders, LightSchemeReplacesTheOwnerViewIdOfItsElementPart) {
    using Ptr = QvSmartPtr<QvBmLightSchemeElement>;
    Env env;
    Ptr o = readWhole<2317, Ptr>(env, lightScheme().bytes());
    EXPECT_EQ(events(),
              concat({{"A created QvBmLightSchemeElement", "B created QvBmLightSchemeElement"},
                      elementPartEvents(),
                      {"handle Scheme 31", "A read QvBmLightSchemeElement", "B read QvBmLightSchemeElement"}}));
    QvBmElementInternalImpl* element = QvBmLightSchemeElementInternalImpl::getInternalImpl(o);
    EXPECT_EQ(element->getOwnerDBViewId(), id(205));
    EXPECT_EQ(element->getUnplacedOwnerId(), id(104));
}

Stream keynoteTable() {
    Stream s;
    elementPart(s).handle(3).b(true);
    s.str(u"Keys").b(false);
    return s;
}

// Three levels, one object: one notice of each kind, from the body of the class read.
TEST_F(LinkMepAndMaterialReaders, KeynoteTableReadsTwoBasePartsAndIsAnnouncedOnce) {
    using Ptr = QvSmartPtr<QvBmKeynoteTable>;
    Env env;
    Ptr o = readWhole<2275, Ptr>(env, keynoteTable().bytes());
    EXPECT_EQ(events(),
              concat({{"A created QvBmKeynoteTable", "B created QvBmKeynoteTable"},
                      elementPartEvents(),
                      {"handle KeyBasedTreeEntries 3", "A read QvBmKeynoteTable", "B read QvBmKeynoteTable"}}));
    auto* impl = QvBmKeynoteTableInternalImpl::getInternalImpl(o);
    EXPECT_TRUE(impl->getLastReadSucceeded());
    EXPECT_EQ(impl->getName(), QvString(u"Keys"));
    EXPECT_FALSE(impl->getIsBuiltIn());
    EXPECT_EQ(impl->getOwnerDBViewId(), id(105));
    for (const auto& entry : env.queue.entries()) EXPECT_EQ(entry.disposition.object, o.get());
}

// A base chain into chunk 2: the app info's "Database" and the tracker's own "Database1", each a
// static integer of the descriptor that names it, queued for the one object.
TEST_F(LinkMepAndMaterialReaders, JoinTrackerAppInfoReadsTwoStaticIntegersOfTwoDescriptors) {
    using Ptr = QvSmartPtr<QvBmJoinTrackerAppInfo>;
    const std::vector<uint8_t> bytes = StreamBuilder().u32(9).u32(10).bytes();
    for (bool withTarget : {false, true}) {
        SCOPED_TRACE(withTarget);
        Env env;
        Ptr target = withTarget ? QvBmJoinTrackerAppInfo::createObject() : Ptr();
        QvMemoryStreamBuf s(bytes);
        Ptr o = readWith<2263, Ptr>(withTarget ? env.withTarget(QvSmartPtr<QvBmObject>(target)) : env.ctx, s);
        EXPECT_EQ(s.tell(), s.length());
        Strings expected = {"static Database 9", "static Database1 10"};
        if (!withTarget)
            expected.insert(expected.begin(), {"A created QvBmJoinTrackerAppInfo", "B created QvBmJoinTrackerAppInfo"});
        EXPECT_EQ(events(), expected);
        const auto& entries = env.queue.entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].disposition.property, QvBmAppInfo::desc()->findProperty(u"Database"));
        EXPECT_EQ(entries[1].disposition.property, QvBmJoinTrackerAppInfo::desc()->findProperty(u"Database1"));
        for (const auto& entry : entries) EXPECT_EQ(entry.disposition.object, o.get());
    }
}

// ---- MEPFamilyConnectorDataHvac: a chain through a connector data part to a common base -------

Stream hvacConnectorData() {
    Stream s;
    s.i32(4558);
    s.count(2, 8 + 4).id(5).i32(QvVariant::kInt32).i32(42).id(7).i32(QvVariant::kDouble).d(1.5);
    s.d(30);
    return s;
}

TEST_F(LinkMepAndMaterialReaders, HvacConnectorDataReadsItsParameterMapAfterTheCommonBase) {
    using Ptr = QvSmartPtr<QvBmMEPFamilyConnectorDataHvac>;
    Env env;
    Ptr o = readWhole<2386, Ptr>(env, hvacConnectorData().bytes());
    EXPECT_EQ(events(), (Strings{"A created QvBmMEPFamilyConnectorDataHvac", "B created QvBmMEPFamilyConnectorDataHvac",
                                 "elsewhere 4558 into QvBmMEPFamilyConnectorDataHvac 4558"}));
    auto* impl = QvBmMEPFamilyConnectorDataHvacInternalImpl::getInternalImpl(o);
    const auto& params = impl->getDelayedWriteParamMap();
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params.at(id(5)).getInt32(), 42);
    EXPECT_EQ(params.at(id(7)).getDouble(), 1.5);
    EXPECT_EQ(impl->getAngleForAirTernimal(), 30.0);
}

// ---- Every class above, cut short ----------------------------------------------------------------

template <int N, class T>
TruncationCase cut(const char* what, const Stream& s) {
    return {what, s.bytes(), [](Env& env, QvMemoryStreamBuf& b) { readWith<N, T>(env.ctx, b); }, s.checked};
}

TEST_F(LinkMepAndMaterialReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    readExactlyAndTruncated({
        cut<2367, FittingPtr>("MEPAnalyticalFittingData", fittingData(2)),
        cut<2484, MaterialDataPtr>("MaterialData", materialData(u"Brick")),
        cut<2490, MaterialTablePtr>("MaterialTable", materialTable(2)),
        cut<2479, MaterialPtr>("Material", material()),
        cut<2340, LinkResultPtr>("LinkLoadResult", linkResultTree()),
        cut<2449, QvSmartPtr<QvBmMassPickProxyData>>("MassPickProxyData", massPickProxy()),
        cut<2361, QvSmartPtr<QvBmLoopRegion>>("LoopRegion", loopRegion(2)),
        cut<1195, QvSmartPtr<QvBmModelResolvableLocation>>("ModelResolvableLocation", resolvableLocation()),
        cut<2317, QvSmartPtr<QvBmLightSchemeElement>>("LightSchemeElement", lightScheme()),
        cut<2275, QvSmartPtr<QvBmKeynoteTable>>("KeynoteTable", keynoteTable()),
        cut<2386, QvSmartPtr<QvBmMEPFamilyConnectorDataHvac>>("MEPFamilyConnectorDataHvac", hvacConnectorData()),
    });
}

}  // namespace
