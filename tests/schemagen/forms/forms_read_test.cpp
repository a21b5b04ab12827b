// The code the generator writes for read forms that no class of the project uses yet, run: a
// dropped value, a QvArray of a preset count and a map read through its pair reader; property
// handles with a flag byte, unused-storage members resolved at once, and a map whose entries a
// named reader reads; named readers without an index and a reader of the platform's loader;
// storage kept as point arrays and as a blob, a map keyed by doubles, an enumeration read unsigned
// and an array of colours; an integer stored as a bool, the one id of an array, an object made by
// its facade factory, a colour code read signed and a value given to a new holder object.
#include "readers2022_forms_r_0.h"

#include <gleaner/classes/read_conversions.h>
#include <gleaner/results.h>
#include <strake/blob.h>
#include <strake/formats.h>
#include <strake/memory.h>
#include <strake/primitives.h>
#include <strake/qvbm/QvBmFormsHeld.h>
#include <strake/qvbm/QvBmFormsNamedHolder.h>
#include <strake/qvbm/QvBmFormsNewHolder.h>
#include <strake/qvbm/QvBmFormsNoFormHolder.h>
#include <strake/qvbm/QvBmFormsQueuedKey.h>
#include <strake/qvbm/QvBmFormsReadCodes.h>
#include <strake/qvbm/QvBmFormsReadHolder.h>
#include <strake/qvbm/QvBmFormsReadQueued.h>
#include <strake/qvbm/QvBmFormsReadShaped.h>
#include <strake/qvbm/QvBmFormsStorageHolder.h>
#include <strake/reading.h>
#include <strake/standin_values.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using testkit::RecordingStream;

namespace {

QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(QvDbHandle(h)); }

TEST(GeneratedForms, ReadADroppedValueAnArrayOfPresetCountAndAMap) {
    RecordingStream s;
    QvInt32Writer().write(99, &s);  // dropped
    doubleWriter().write(0.25, &s);
    doubleWriter().write(0.75, &s);
    QvInt32Writer().write(2, &s);
    for (const auto& [h, v] : {std::pair<uint64_t, int32_t>{5, 50}, {4, 40}}) {
        QvUInt64Writer().write(h, &s);
        QvInt32Writer().write(v, &s);
    }
    s.rewind();
    QvBmExDynamicTypeReadingContext ctx;
    auto holder = CustomDirectReader<gleaner::Id2022<9110>, QvSmartPtr<QvBmFormsReadHolder>>(ctx).read(&s);
    ASSERT_TRUE(holder);
    QvBmFormsReadHolderInternalImpl* impl = QvBmFormsReadHolderInternalImpl::getInternalImpl(holder);
    EXPECT_EQ(impl->getValues().length(), 2);
    EXPECT_EQ(impl->getValues()[1], 0.75);
    EXPECT_EQ(impl->getMap(), (std::map<QvBmObjectId, int32_t>{{id(4), 40}, {id(5), 50}}));
    EXPECT_EQ(s.tell(), s.length()) << "the stream is read to its end";
}

// Logs each handle with its property and flag byte, and each resolve, with the object each
// disposition is for.
class FlagQueue : public QvBmDynamicQueue {
public:
    void addHandle(const QvBm::Loader::ValueDisposition& d, QvBmCondInt16 h) override {
        log.push_back({"handle " + (d.property ? d.property->name().toUtf8() : std::string("-")) + " " +
                           std::to_string(h.value) + " flag" + std::to_string(d.flag) +
                           (d.itemIndex ? " item" + std::to_string(*d.itemIndex) : ""),
                       d.object});
        QvBmDynamicQueue::addHandle(d, h);
    }
    void addData(const QvBm::Loader::ValueDisposition& d, const QvLmVariant& v) override {
        log.push_back({"data item" + std::to_string(d.itemIndex ? *d.itemIndex : -1) + " kind" +
                           std::to_string(d.kind) + " type" + std::to_string(v.type()),
                       d.object});
        QvBmDynamicQueue::addData(d, v);
    }
    void resolveDispositions(const QvBm::Loader::ValueDisposition& d) override {
        log.push_back({"resolve " + d.property->name().toUtf8(), d.object});
        QvBmDynamicQueue::resolveDispositions(d);
    }
    // The log, each line after the name of its object's role.
    std::vector<std::string> lines(const QvBmObject* object, const QvBmObject* storage) const {
        std::vector<std::string> out;
        for (const auto& [text, o] : log)
            out.push_back((!o ? "none " : o == object ? "object " : o == storage ? "storage " : "other ") + text);
        return out;
    }
    std::vector<std::pair<std::string, const QvBmObject*>> log;
};

// The unused-storage class of keys 9121 and 9190: the two members the queued holder resolves at
// once, and the points and the matrix the storage holder keeps.
class HeldStorage : public QvBmObject {
public:
    static QvLmClass* desc() {
        static QvLmClass* const cls = [] {
            auto* c = new QvLmClass(u"FormsHeldStorage", QvBmObject::desc(), &create);
            c->addProperty(u"m_oHeld", QvVariant::kInt32);
            c->addProperty(u"m_aHeld", QvVariant::kInt32);
            c->addProperty(u"m_points", QvVariant::kDoubleArray2);
            c->addProperty(u"m_trf", QvVariant::kRxObject);
            return c;
        }();
        return cls;
    }
    static QvRxObjectPtr create() { return QvRxObjectPtr(new HeldStorage()); }
    QvRxClass* isA() const override { return desc(); }
};

std::vector<uint8_t> queuedHolder() {
    RecordingStream s;
    QvBmCondInt16Writer().write(QvBmCondInt16(11), &s);  // Curves
    QvBmCondInt16Writer().write(QvBmCondInt16(12), &s);  // Profile
    QvBmCondInt16Writer().write(QvBmCondInt16(13), &s);  // m_oHeld
    QvInt32Writer().write(2, &s);                        // m_aHeld
    QvBmCondInt16Writer().write(QvBmCondInt16(14), &s);
    QvBmCondInt16Writer().write(QvBmCondInt16(15), &s);
    QvInt32Writer().write(3, &s);  // Pairs: the later of two equal keys is dropped
    for (const auto& [h, v] : {std::pair<uint64_t, int32_t>{8, 80}, {6, 60}, {8, 81}}) {
        QvUInt64Writer().write(h, &s);
        QvInt32Writer().write(v, &s);
    }
    return s.bytes();
}

TEST(GeneratedForms, ReadFlaggedHandlesMembersResolvedAtOnceAndAMapOfNamedEntries) {
    qvbmAddUnusedStorage(9121, HeldStorage::desc());
    FlagQueue queue;
    QvBmExDynamicTypeReadingContext ctx;
    ctx.queue = &queue;
    ctx.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
    const std::vector<uint8_t> bytes = queuedHolder();
    RecordingStream s(bytes);
    auto holder = CustomDirectReader<gleaner::Id2022<9120>, QvSmartPtr<QvBmFormsReadQueued>>(ctx).read(&s);
    ASSERT_TRUE(holder);
    QvSmartPtr<QvBmObject> storage = ctx.storagesContainer->find(HeldStorage::desc(), holder.get());
    ASSERT_TRUE(storage);
    EXPECT_EQ(queue.lines(holder.get(), storage.get()), (std::vector<std::string>{
                                                            "object handle Curves 11 flag1",
                                                            "object handle Profile 12 flag0",
                                                            "storage handle m_oHeld 13 flag0",
                                                            "storage resolve m_oHeld",
                                                            "storage handle m_aHeld 14 flag0",
                                                            "storage handle m_aHeld 15 flag0",
                                                            "storage resolve m_aHeld",
                                                        }));
    QvBmFormsReadQueuedInternalImpl* impl = QvBmFormsReadQueuedInternalImpl::getInternalImpl(holder);
    EXPECT_EQ(impl->getPairs(), (std::map<QvBmObjectId, int32_t>{{id(6), 60}, {id(8), 80}}));
    EXPECT_EQ(s.tell(), s.length()) << "the stream is read to its end";
}

TEST(GeneratedForms, ReadAnEnumerationUnsignedAndAnArrayOfColours) {
    RecordingStream s;
    for (uint32_t v : {0xFFFFFFFFu, 0x01000005u, 0x00332211u}) QvUInt32Writer().write(v, &s);
    s.rewind();
    QvBmExDynamicTypeReadingContext ctx;
    auto codes = CustomDirectReader<gleaner::Id2022<9119>, QvSmartPtr<QvBmFormsReadCodes>>(ctx).read(&s);
    ASSERT_TRUE(codes);
    QvBmFormsReadCodesInternalImpl* impl = QvBmFormsReadCodesInternalImpl::getInternalImpl(codes);
    EXPECT_EQ(static_cast<int32_t>(impl->getAlign()), -1) << "the 32 bits reach the enumeration unchanged";
    // Bit 24 gives colour method 200 whatever the low bits; another code is stored red and blue
    // exchanged. Both codes are read, with no count before them.
    EXPECT_EQ(gleaner::colorMethodOf(impl->getStripes()[0]), 200);
    EXPECT_EQ(gleaner::colorMethodOf(impl->getStripes()[1]), 0);
    EXPECT_EQ(gleaner::rgbOf(impl->getStripes()[1]), 0x112233u);
    EXPECT_EQ(s.tell(), s.length());
}

TEST(GeneratedForms, ReadNamedReadersWithoutAnIndexAndAPlatformReaderAsItems) {
    RecordingStream s;
    QvGUID guid;
    guid.data4[7] = 15;
    strake::standin::write("guid", guid, &s);
    QvInt32Writer().write(2, &s);
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) doubleWriter().write(v, &s);
    s.rewind();
    QvBmExDynamicTypeReadingContext ctx;
    auto holder = CustomDirectReader<gleaner::Id2022<9111>, QvSmartPtr<QvBmFormsNamedHolder>>(ctx).read(&s);
    ASSERT_TRUE(holder);
    QvBmFormsNamedHolderInternalImpl* impl = QvBmFormsNamedHolderInternalImpl::getInternalImpl(holder);
    EXPECT_EQ(impl->getGuid(), guid);
    ASSERT_EQ(impl->getPoints().length(), 2);
    EXPECT_EQ(impl->getPoints()[1].z, 6.0);
    EXPECT_EQ(s.tell(), s.length()) << "the stream is read to its end";
}

TEST(GeneratedForms, ACountThePlatformReadersItemsCannotFillAndAReaderWithoutAFormAreRefused) {
    RecordingStream s;
    strake::standin::write("guid", QvGUID(), &s);
    QvInt32Writer().write(2, &s);
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) doubleWriter().write(v, &s);  // one double short of two points
    s.rewind();
    QvBmExDynamicTypeReadingContext ctx;
    try {
        CustomDirectReader<gleaner::Id2022<9111>, QvSmartPtr<QvBmFormsNamedHolder>>(ctx).read(&s);
        ADD_FAILURE() << "a count beyond the stream was read";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 145);
        EXPECT_EQ(s.tell(), 20) << "refused at the count, before any point";
    }
    s.rewind();
    EXPECT_THROW((CustomDirectReader<gleaner::Id2022<9112>, QvSmartPtr<QvBmFormsNoFormHolder>>(ctx).read(&s)), QvError);
    EXPECT_EQ(s.tell(), 0) << "nothing read through a reader without a byte form";
}

QvLmVariant storageMember(const QvBmExDynamicTypeReadingContext& ctx, const QvBmObject* owner, const char16_t* name) {
    QvSmartPtr<QvBmObject> storage = ctx.storagesContainer->find(HeldStorage::desc(), owner);
    QvLmVariant value;
    EXPECT_TRUE(storage);
    if (storage) {
        EXPECT_EQ(storage->getProperty(HeldStorage::desc()->findProperty(name), value), eOk);
    }
    return value;
}

// Two points become a type-519 variant of two type-263 variants of three doubles each; the
// matrix becomes a new blob of its 128 bytes under its blob tag. Of the double keys, the first
// of equal ones stays, and the NaN keys, which no order can place, are read and dropped without
// disturbing the keys after them.
TEST(GeneratedForms, StorageAsPointArraysAndAsABlobAndAMapWithNaNKeys) {
    const int64_t liveObjects = strake::testing::liveObjects();
    qvbmAddUnusedStorage(9190, HeldStorage::desc());
    RecordingStream s;
    QvInt32Writer().write(2, &s);
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) doubleWriter().write(v, &s);
    QvGeMatrix3d trf;
    trf.entry[0][3] = 7.5;
    for (const auto& row : trf.entry)
        for (double v : row) doubleWriter().write(v, &s);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QvInt32Writer().write(5, &s);
    for (const auto& [k, v] :
         {std::pair<double, bool>{nan, true}, {1.0, true}, {nan, false}, {-0.0, true}, {0.0, false}}) {
        doubleWriter().write(k, &s);
        boolWriter().write(v, &s);
    }
    s.rewind();
    QvBmExDynamicTypeReadingContext ctx;
    ctx.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
    {
        auto holder = CustomDirectReader<gleaner::Id2022<9113>, QvSmartPtr<QvBmFormsStorageHolder>>(ctx).read(&s);
        ASSERT_TRUE(holder);
        EXPECT_EQ(s.tell(), s.length()) << "the stream is read to its end";
        EXPECT_EQ(QvBmFormsStorageHolderInternalImpl::getInternalImpl(holder)->getAngles(),
                  (std::map<double, bool>{{0.0, true}, {1.0, true}}));

        const QvLmVariant points = storageMember(ctx, holder.get(), u"m_points");
        ASSERT_EQ(points.type(), QvVariant::kDoubleArray2);
        const QvArray<QvLmVariant>& items = points.getVariantArray();
        ASSERT_EQ(items.length(), 2);
        EXPECT_EQ(items[1].type(), QvVariant::kDoubleArray);
        ASSERT_EQ(items[1].getVariantArray().length(), 3);
        EXPECT_EQ(items[1].getVariantArray()[2].getDouble(), 6.0);

        const QvLmVariant blobVariant = storageMember(ctx, holder.get(), u"m_trf");
        auto* blob = dynamic_cast<QvBmBlobObject*>(blobVariant.getRxObjectPtr().get());
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->blobImpl()->isA(), QvBmClassForBlob<QvGeMatrix3d>::value());
        ASSERT_EQ(blob->blobImpl()->size(), 128u);
        QvGeMatrix3d copy;
        std::memcpy(&copy, blob->blobImpl()->data(), 128);
        EXPECT_EQ(copy.entry[0][3], 7.5);
    }
    ctx.storagesContainer.reset();
    EXPECT_EQ(strake::testing::liveObjects(), liveObjects) << "objects leaked";
}

using ShapedPtr = QvSmartPtr<QvBmFormsReadShaped>;

std::vector<uint8_t> shaped(int32_t flag, std::vector<uint64_t> ids) {
    RecordingStream s;
    QvInt32Writer().write(flag, &s);
    QvInt32Writer().write(int32_t(ids.size()), &s);
    for (uint64_t h : ids) QvUInt64Writer().write(h, &s);
    QvInt32Writer().write(0x00123456, &s);  // Tint, red and blue exchanged
    QvInt32Writer().write(1, &s);           // Data: the items its holder gets
    QvInt32Writer().write(42, &s);
    return s.bytes();
}

TEST(GeneratedForms, ReadAnIntegerAsABoolTheOneIdOfAnArrayASignedColourCodeAndANewHolder) {
    struct Case {
        int32_t flag;
        std::vector<uint64_t> ids;
        bool flagged;
        QvBmObjectId only;
    } cases[] = {
        {2, {7}, true, id(7)},               // any integer but 0 is true; one id is the value
        {-1, {}, true, QvBmObjectId()},      // none: the null id
        {0, {7, 8}, false, QvBmObjectId()},  // two: the null id, both consumed
    };
    for (const Case& c : cases) {
        RecordingStream s(shaped(c.flag, c.ids));
        QvBmExDynamicTypeReadingContext ctx;
        ShapedPtr o = CustomDirectReader<gleaner::Id2022<9150>, ShapedPtr>(ctx).read(&s);
        ASSERT_TRUE(o);
        QvBmFormsReadShapedInternalImpl* impl = QvBmFormsReadShapedInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getFlagged(), c.flagged) << c.flag;
        EXPECT_EQ(impl->getOnly(), c.only) << c.ids.size();
        EXPECT_EQ(gleaner::rgbOf(impl->getTint()), 0x00563412u);
        // A new holder of the items, which the setter takes as the class of the field.
        const QvSmartPtr<QvBmFormsHeld>& held = impl->getData();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->isA(), QvBmFormsNewHolder::desc());
        EXPECT_EQ(held->numRefs(), 1);
        QvSmartPtr<QvBmFormsNewHolder> holder(
            static_cast<QvBmFormsNewHolder*>(held->queryX(QvBmFormsNewHolder::desc())), kQvRxObjectAttach);
        ASSERT_EQ(QvBmFormsNewHolderInternalImpl::getInternalImpl(holder)->getItems().length(), 1);
        EXPECT_EQ(QvBmFormsNewHolderInternalImpl::getInternalImpl(holder)->getItems()[0], 42);
        EXPECT_EQ(s.tell(), s.length());
    }
}

TEST(GeneratedForms, AFacadeClassTakesItsTargetOrItsFactorysObject) {
    QvBmExDynamicTypeReadingContext ctx;
    ShapedPtr target = QvBmFormsReadShaped::createObject();
    RecordingStream given(shaped(1, {}));
    ShapedPtr o =
        CustomDirectReader<gleaner::Id2022<9150>, ShapedPtr>(QvBmExDynamicTypeReadingContext(ctx, target)).read(&given);
    EXPECT_EQ(o.get(), target.get());
    RecordingStream made(shaped(1, {}));
    o = CustomDirectReader<gleaner::Id2022<9150>, ShapedPtr>(ctx).read(&made);
    ASSERT_TRUE(o);
    EXPECT_NE(o.get(), target.get());
    EXPECT_EQ(o->numRefs(), 1) << "the factory's reference is the result's";
}

// The second member of a queued pair read as property handles: its first member is handed to
// the queue as data of item 0, then one handle per element through a disposition of item 1
// whose first integer is 0; no data for the second member, and the pair returned is the default.
TEST(GeneratedForms, AQueuedPairsHandleMemberReachesTheQueueHandleByHandle) {
    using Pair = std::pair<QvSmartPtr<QvBmFormsQueuedKey>, QvArray<QvSmartPtr<QvBmFormsQueuedKey>>>;
    for (const std::vector<int16_t>& handles : {std::vector<int16_t>{}, std::vector<int16_t>{4, 5}}) {
        RecordingStream s;
        QvInt32Writer().write(int32_t(handles.size()), &s);
        for (int16_t h : handles) QvBmCondInt16Writer().write(QvBmCondInt16(h), &s);
        s.rewind();
        FlagQueue queue;
        QvBmExDynamicTypeReadingContext ctx;
        ctx.queue = &queue;
        const Pair pair = CustomDirectReader<gleaner::Id2022<9132>, Pair>(ctx).read(&s);
        EXPECT_EQ(s.tell(), s.length());
        EXPECT_FALSE(pair.first);
        EXPECT_TRUE(pair.second.isEmpty());
        std::vector<std::string> expected{"none data item0 kind-1 type" + std::to_string(QvVariant::kRxObject)};
        for (int16_t h : handles) expected.push_back("none handle - " + std::to_string(h) + " flag0 item1");
        EXPECT_EQ(queue.lines(nullptr, nullptr), expected);
    }
}

}  // namespace
