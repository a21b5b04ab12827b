// The result variant of every kind of entry row that is not a plain object: pairs, value structs
// as blobs, weak pointers, maps, the 64-bit handle and the point; and the first end-to-end reads
// through the registered functions of the rows whose read is a platform reader's.
#include <gleaner/registration.h>
#include <strake/loader_readers.h>
#include <strake/memory.h>
#include <strake/qvbm/QvBmAUID.h>
#include <strake/qvbm/QvBmBrowserFolderDefinition.h>
#include <strake/qvbm/QvBmCDJoinInfo.h>
#include <strake/qvbm/QvBmContinuousRailOverride.h>
#include <strake/qvbm/QvBmContourWrapper.h>
#include <strake/qvbm/QvBmDirectContext3DHandleOverrides.h>
#include <strake/qvbm/QvBmDirectContext3DHandleSettings.h>
#include <strake/qvbm/QvBmDirectShapeOptions.h>
#include <strake/qvbm/QvBmEndInfo.h>
#include <strake/qvbm/QvBmFamilySizeTable.h>
#include <strake/qvbm/QvBmGeomRef.h>
#include <strake/qvbm/QvBmGrefAndDir.h>
#include <strake/qvbm/QvBmHeldRebarInstance.h>
#include <strake/qvbm/QvBmHeldRebarInstanceKey.h>
#include <strake/qvbm/QvBmNOBLE_PostedWarning.h>
#include <strake/qvbm/QvBmNOBLE_PrimaryDataId.h>
#include <strake/qvbm/QvBmNOBLE_SecondaryDataId.h>
#include <strake/qvbm/QvBmNetworkSegmentData.h>
#include <strake/qvbm/QvBmNetworkSegmentId.h>
#include <strake/qvbm/QvBmPick.h>
#include <strake/qvbm/QvBmRvtLinkGraphicSettings.h>
#include <strake/qvbm/QvBmSecondaryDataIdSetWrapper.h>
#include <strake/qvbm/QvBmTableData.h>
#include <strake/qvbm/QvBmTagEnd.h>
#include <strake/qvbm/QvBmTreeItemData.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "reader_entries.h"
#include "reader_fixture.h"
#include "shape.h"

namespace {

namespace E = QvBm::Format::version2022::Readers::Entries;
using gleaner_test::blobOf;
using gleaner_test::shape;

QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(QvDbHandle(h)); }

struct WrapCase {
    uint32_t index;
    std::function<QvLmVariant()> wrap;
    std::string expected;
};

class SpecialRows : public ::testing::TestWithParam<WrapCase> {};

TEST_P(SpecialRows, WrapTheValueIntoTheRowsForm) {
    testkit::RefAudit audit;
    EXPECT_EQ(shape(GetParam().wrap()), GetParam().expected);
    EXPECT_TRUE(audit.balanced()) << "the value and every temporary are released";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpecialRows,
    ::testing::Values(
        // Pairs, including the queued ones whose read returns the default members.
        WrapCase{717, [] { return E::wrap717({}); }, "[obj(null), double(0)]"},
        WrapCase{845,
                 [] {
                     return E::wrap845({1.5, QvBmContourWrapper::createObject()});
                 },
                 "[double(1.5), obj(QvBmContourWrapper)]"},
        WrapCase{862,
                 [] {
                     return E::wrap862({QvBmPick::createObject(), {id(7), 3}});
                 },
                 "[obj(QvBmPick), [id(7), int32(3)]]"},
        WrapCase{864, [] { return E::wrap864({}); }, "[obj(null), 269[]]"},
        WrapCase{1700,
                 [] {
                     return E::wrap1700({{id(2), -1}, nullptr});
                 },
                 "[[id(2), int32(-1)], obj(null)]"},
        WrapCase{1819,
                 [] {
                     return E::wrap1819({QvString(u"T"), QvBmFamilySizeTable::createObject()});
                 },
                 "[str(T), obj(QvBmFamilySizeTable)]"},
        WrapCase{2451, [] { return E::wrap2451({}); }, "[obj(null), id(0)]"},
        WrapCase{2566, [] { return E::wrap2566({}); }, "[obj(null), 265[]]"},
        WrapCase{4293,
                 [] {
                     return E::wrap4293({9, QvBmCDJoinInfo::createObject()});
                 },
                 "[int32(9), obj(QvBmCDJoinInfo)]"},
        WrapCase{1240,
                 [] {
                     return E::wrap1240({QvGUID(), nullptr});
                 },
                 "[guid, weak(null)]"},
        WrapCase{1805,
                 [] {
                     QvArray<QvGUID> g;
                     g.append(QvGUID());
                     g.append(QvGUID());
                     return E::wrap1805({id(5), g});
                 },
                 "[id(5), 266[guid, guid]]"},
        WrapCase{3869,
                 [] {
                     std::map<QvBmObjectId, QvLmVariant> m;
                     m.emplace(id(4), QvLmVariant(QvVariant(int32_t(1))));
                     return E::wrap3869({2, m});
                 },
                 "[int32(2), 271[[id(4), [int32(1)]]]]"},
        // Value structs as blobs, alone and as pair members.
        WrapCase{486,
                 [] {
                     return E::wrap486({1, {}});
                 },
                 "[int32(1), blob(2)]"},
        WrapCase{487, [] { return E::wrap487({}); }, "blob(2)"},
        WrapCase{559, [] { return E::wrap559({}); }, "blob(16)"},
        WrapCase{564, [] { return E::wrap564({}); }, "blob(12)"},
        WrapCase{696, [] { return E::wrap696({}); }, "blob(40)"},
        WrapCase{1123, [] { return E::wrap1123({}); }, "blob(20)"},
        WrapCase{1904,
                 [] {
                     return E::wrap1904({{}, QvBmGeomRef::createObject()});
                 },
                 "[blob(4), obj(QvBmGeomRef)]"},
        WrapCase{2155, [] { return E::wrap2155({}); }, "[blob(8), obj(null)]"},
        WrapCase{2393, [] { return E::wrap2393({}); }, "[blob(16), obj(null)]"},
        WrapCase{2552, [] { return E::wrap2552({}); }, "[blob(40), obj(null)]"},
        WrapCase{3494, [] { return E::wrap3494({}); }, "[blob(4), obj(null)]"},
        WrapCase{3898, [] { return E::wrap3898({}); }, "[blob(8), obj(null)]"},
        WrapCase{4004,
                 [] {
                     return E::wrap4004({1, 2, 3});
                 },
                 "blob(24)"},
        // Weak pointers, the handle, maps.
        WrapCase{1236, [] { return E::wrap1236(nullptr); }, "weak(null)"},
        WrapCase{1237, [] { return E::wrap1237(strake::loader::storageSchema(u"S")); }, "weak"},
        WrapCase{2191, [] { return E::wrap2191(QvDbHandle(0xFFFFFFFFFFFFFFFFull)); }, "u64(18446744073709551615)"},
        WrapCase{2083, [] { return E::wrap2083({}); }, "271[]"},
        WrapCase{2452,
                 [] {
                     std::map<QvSmartPtr<QvBmPick>, QvSmartPtr<QvBmPick>> m;
                     m.emplace(QvBmPick::createObject(), nullptr);
                     return E::wrap2452(m);
                 },
                 "271[[obj(QvBmPick), obj(null)]]"},
        WrapCase{2154,
                 [] {
                     return E::wrap2154({{QvBmHeldRebarInstanceKey(), nullptr}});
                 },
                 "271[[blob(8), obj(null)]]"},
        WrapCase{2880,
                 [] {
                     QvArray<QvLmVariant> inner;
                     inner.append(QvLmVariant(QvVariant(int32_t(8))));
                     std::map<QvBmObjectId, QvLmVariant> m{{id(1), QvLmVariant(inner)}, {id(0), QvLmVariant()}};
                     return E::wrap2880(m);
                 },
                 "271[[id(0), [empty]], [id(1), [[int32(8)]]]]"}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return "index" + std::to_string(info.param.index); });

TEST(SpecialRows, ThePointTravelsAsItsOwnBlobNotInAnArray) {
    const QvGePoint3d p{1.0, -2.0, 3.5};
    const QvLmVariant v = E::wrap4004(p);
    QvBmBlobObjectImpl* blob = blobOf(v);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->isA(), QvBmClassForBlob<QvGePoint3d>::value());
    QvGePoint3d back;
    std::memcpy(&back, blob->data(), sizeof back);
    EXPECT_EQ(back.x, 1.0);
    EXPECT_EQ(back.z, 3.5);
}

// End to end: the registered function of a row whose read is a platform reader's.
class PlatformRows : public ::testing::Test {
protected:
    void SetUp() override {
        container = QvBm::Format::ClassesContainer::createObject();
        QvBm::Format::version2022::Readers::Internals::registerReaders(container.get());
        context.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
        context.listeners.append(testkit::RecordingReadingListener::create("l"));
    }
    QvLmVariant read(uint32_t index) { return container->readObject(index, context, &stream); }

    QvSmartPtr<QvBm::Format::ClassesContainer> container;
    QvBmExDynamicTypeReadingContext context;
    QvMemoryStreamBuf stream;
};

TEST_F(PlatformRows, AWeakPointerRefersToTheNamedFieldWithoutAReference) {
    QvStringWriter().write(QvString(u"Schema"), &stream);
    QvStringWriter().write(QvString(u"Field"), &stream);
    QvStringWriter().write(QvString(), &stream);
    QvStringWriter().write(QvString(), &stream);
    stream.seek(0);
    const QvLmVariant field = read(1236);
    EXPECT_EQ(field.getLmPropertyWeakPtr(), strake::loader::storageField(u"Schema", u"Field"));
    EXPECT_EQ(shape(read(1236)), "weak(null)");
    EXPECT_TRUE(stream.isEof());
}

TEST_F(PlatformRows, HandlePointAndMapRowsConsumeTheirStreams) {
    QvUInt64Writer().write(0x8000000000000002ull, &stream);
    QvGePoint3dWriter<double>().write(QvGePoint3d{1, 2, 3}, &stream);
    QvInt32Writer().write(2, &stream);  // two GeomRef pairs: a null key and an object key
    QvUInt8Writer().write(0, &stream);
    QvUInt8Writer().write(1, &stream);
    QvUInt8Writer().write(1, &stream);
    QvUInt8Writer().write(0, &stream);
    stream.seek(0);
    EXPECT_EQ(shape(read(2191)), "u64(9223372036854775810)");
    EXPECT_EQ(shape(read(4004)), "blob(24)");
    EXPECT_EQ(shape(read(2083)), "271[[obj(null), obj(QvBmGeomRef)], [obj(QvBmGeomRef), obj(null)]]");
    EXPECT_TRUE(stream.isEof());
    // Two objects were created and announced.
    auto* listener = static_cast<testkit::RecordingReadingListener*>(context.listeners[0].get());
    EXPECT_EQ(listener->created().size(), 2u);
}

TEST_F(PlatformRows, ATargetIsFilledAndReturnedWithTheCallersCountsRestored) {
    QvSmartPtr<QvBmTableData> table = QvBmTableData::createObject();
    context.target = table;
    const int32_t refs = table->numRefs();
    const long storages = context.storagesContainer.use_count();
    const int32_t listenerRefs = context.listeners[0]->numRefs();
    {
        const QvLmVariant v = read(2400);
        EXPECT_EQ(v.getRxObjectPtr().get(), table.get());
        EXPECT_EQ(table->numRefs(), refs + 1) << "the variant holds one reference";
    }
    EXPECT_EQ(table->numRefs(), refs);
    EXPECT_EQ(context.storagesContainer.use_count(), storages);
    EXPECT_EQ(context.listeners[0]->numRefs(), listenerRefs);
}

TEST_F(PlatformRows, ACountThatCannotFitIsRefusedAndTheCallersCountsStay) {
    QvInt32Writer().write(1000, &stream);  // far more entries than bytes
    stream.seek(0);
    const long storages = context.storagesContainer.use_count();
    testkit::RefAudit audit;
    try {
        read(2083);
        FAIL() << "no error";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eOutOfRange);
    }
    EXPECT_EQ(context.storagesContainer.use_count(), storages);
    EXPECT_TRUE(audit.balanced());
}

// The start of a database: its handles and the static integer, each queued; the stream ends
// before its first plain field.
void writeDatabaseHandles(QvStreamBuf* stream) {
    QvInt16Writer().write(1, stream);   // ElementTable
    QvInt32Writer().write(0, stream);   // no AppInfoArr
    QvInt16Writer().write(2, stream);   // ContentTable
    QvUInt32Writer().write(7, stream);  // RootDatabase
    for (int16_t h = 3; h < 9; ++h) QvInt16Writer().write(h, stream);
    stream->seek(0);
}

// The unused-storage class of key 1107, with the member the handle settings resolve at once.
struct HandleSettingsStorageLayout {
    static constexpr const char16_t* kName = u"TestHandleSettingsStorage";
    static constexpr readers_test::StorageMember kMembers[] = {{u"m_oOverrideGraphicsSettings", QvVariant::kInt32}};
};
using HandleSettingsStorage = readers_test::TestStorage<HandleSettingsStorageLayout>;

// A failed read takes back what it queued and the unused storages it made: both name the object
// that the failure released, which a loader resolving the queue later would use.
TEST_F(PlatformRows, AFailedReadTakesBackWhatItQueuedAndTheStoragesItMade) {
    qvbmAddUnusedStorage(1107, HandleSettingsStorage::desc());
    QvBmDynamicQueue queue;
    context.queue = &queue;
    queue.addHandle(QvBm::Loader::ValueDisposition(), QvBmCondInt16());  // an earlier read's
    testkit::RefAudit audit;
    struct Case {
        uint32_t index;
        std::function<void(QvStreamBuf*)> write;
    };
    for (const Case& c : {Case{28, writeDatabaseHandles},
                          // Handle settings: a handle queued for a member of their unused storage,
                          // then the stream ends.
                          Case{1119, [](QvStreamBuf* s) {
                                   QvInt16Writer().write(4, s);
                                   s->seek(0);
                               }}}) {
        SCOPED_TRACE(c.index);
        QvMemoryStreamBuf input;
        c.write(&input);
        try {
            container->readObject(c.index, context, &input);
            FAIL() << "no error";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eEndOfFile);
        }
        EXPECT_EQ(queue.entries().size(), 1u);
        EXPECT_EQ(context.storagesContainer->size(), 0u);
    }
    EXPECT_TRUE(audit.balanced());
}

// A map keeps the first of two items of one key. The later one is released, and what its read
// queued (the handle of its storage member) and the storage it made are taken back with it: both
// would name what the release freed. What the kept item queued and stored stays.
TEST_F(PlatformRows, ADroppedMapItemTakesBackWhatItQueuedAndTheStorageItMade) {
    qvbmAddUnusedStorage(1107, HandleSettingsStorage::desc());
    QvBmDynamicQueue queue;
    context.queue = &queue;
    // Handle overrides: two entries of id 5, each a handle settings object with a handle queued for
    // a member of its unused storage.
    QvInt32Writer().write(2, &stream);
    for (int16_t handle : {4, 7}) {
        QvUInt64Writer().write(5, &stream);
        QvInt16Writer().write(handle, &stream);
        boolWriter().write(true, &stream);
    }
    stream.seek(0);
    const QvLmVariant read1117 = read(1117);
    EXPECT_TRUE(stream.isEof());
    auto overrides = qvQueryX<QvBmDirectContext3DHandleOverrides>(read1117.getRxObjectPtr());
    ASSERT_TRUE(overrides);
    const auto& map = QvBmDirectContext3DHandleOverridesInternalImpl::getInternalImpl(overrides)->getOverridesMap();
    ASSERT_EQ(map.size(), 1u);
    const QvSmartPtr<QvBmObject> storage =
        context.storagesContainer->find(HandleSettingsStorage::desc(), map.begin()->second.get());
    ASSERT_TRUE(storage);
    EXPECT_EQ(context.storagesContainer->size(), 1u);
    ASSERT_EQ(queue.entries().size(), 1u);
    EXPECT_EQ(queue.entries()[0].disposition.object, storage.get());
    EXPECT_EQ(queue.entries()[0].handle.value, 4);
}

// Whichever allocation of a read runs out, the read leaves the queue as it was and the failure
// passes on as it was raised: the platform's error 9 where an array could not grow, the
// allocator's std::bad_alloc elsewhere.
TEST_F(PlatformRows, RunningOutOfMemoryDuringAReadLeavesTheQueueAndPassesTheFailureOn) {
    QvBmDynamicQueue queue;
    context.queue = &queue;
    int badAllocs = 0;
    for (int64_t successes = 0;; ++successes) {
        SCOPED_TRACE(successes);
        ASSERT_LT(successes, 1000);
        QvMemoryStreamBuf input;
        writeDatabaseHandles(&input);
        int32_t code = eOk;
        strake::testing::failAfter(successes);
        try {
            container->readObject(28, context, &input);
        } catch (const QvError& e) {
            code = e.code();
        } catch (const std::bad_alloc&) {
            code = -1;
            ++badAllocs;
        }
        strake::testing::resetAllocationFailures();
        EXPECT_TRUE(queue.entries().empty());
        if (code == eEndOfFile) break;  // every allocation was had: the stream ran out
        ASSERT_TRUE(code == -1 || code == eOutOfMemory) << code;
    }
    EXPECT_GT(badAllocs, 0) << "no allocation of the read ran out outside an array";
}

}  // namespace
