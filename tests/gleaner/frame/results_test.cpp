// The result converters: maps by each key kind, pairs, typed arrays, blobs of every value struct
// the entry rows carry.
#include <gleaner/results.h>
#include <strake/qvbm/QvBmAUID.h>
#include <strake/qvbm/QvBmBrowserFolderDefinition.h>
#include <strake/qvbm/QvBmContinuousRailOverride.h>
#include <strake/qvbm/QvBmDirectShapeOptions.h>
#include <strake/qvbm/QvBmForeignElemRef.h>
#include <strake/qvbm/QvBmHeldRebarInstance.h>
#include <strake/qvbm/QvBmHeldRebarInstanceKey.h>
#include <strake/qvbm/QvBmNOBLE_PostedWarning.h>
#include <strake/qvbm/QvBmNOBLE_PrimaryDataId.h>
#include <strake/qvbm/QvBmNetworkSegmentId.h>
#include <strake/qvbm/QvBmPick.h>
#include <strake/qvbm/QvBmSerializedPickSet.h>
#include <strake/qvbm/QvBmTagEnd.h>
#include <strake/qvbm/QvBmTreeItemData.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <cstring>

#include "shape.h"

namespace {

namespace R = QvBm::Format::version2022::Readers;
using gleaner_test::blobOf;
using gleaner_test::shape;

// A generic lambda, so the one converter can be passed for keys and for values, whatever class the
// smart pointer points to.
auto obj = [](const auto& o) { return R::objectToVariant(o); };

TEST(ResultMaps, ObjectKeysGiveEntriesInTheMapsKeyOrder) {
    // Declared outside the block, so the map, the variants and the pointers are all gone when the
    // balance is checked.
    testkit::RefAudit audit;
    {
        // Which of the two keys sorts first depends on how the smart pointers compare, and that
        // can change from run to run. The expected text is therefore built from map.begin() and
        // not from the order of insertion.
        QvSmartPtr<QvBmPick> a = QvBmPick::createObject(), b = QvBmPick::createObject();
        QvSmartPtr<QvBmSerializedPickSet> x = QvBmSerializedPickSet::createObject();
        std::map<QvSmartPtr<QvBmPick>, QvSmartPtr<QvBmSerializedPickSet>> map;
        map.emplace(b, x);
        map.emplace(a, nullptr);
        const QvLmVariant v = R::mapToVariant(map, obj, obj);
        // The variant's type is the map tag, but its content is read as an array of two-element
        // arrays, each a key and its value.
        ASSERT_EQ(v.type(), 271);
        const auto& items = v.getVariantArray();
        ASSERT_EQ(items.length(), 2);
        const QvBmPick* first = map.begin()->first.get();
        EXPECT_EQ(items[0].getVariantArray()[0].getRxObjectPtr().get(), first);
        EXPECT_EQ(shape(v),
                  "271[[obj(QvBmPick), " + std::string(first == a.get() ? "obj(null)" : "obj(QvBmSerializedPickSet)") +
                      "], [obj(QvBmPick), " + (first == a.get() ? "obj(QvBmSerializedPickSet)" : "obj(null)") + "]]");
        // Each object variant holds its own reference.
        EXPECT_EQ(x->numRefs(), 3);
    }
    EXPECT_TRUE(audit.balanced());
}

// The ids go in as 9 then 3 and come out as 3 then 9, in key order. The value converter puts one
// array level around whatever it gets: int32(5) becomes [int32(5)], and the array [2.5] becomes
// [[2.5]] instead of being taken for a finished tuple.
TEST(ResultMaps, IdKeysWithVariantValuesWrapEachValueOnce) {
    std::map<QvBmObjectId, QvLmVariant> map;
    map.emplace(QvBmObjectId::fromHandle(9), QvLmVariant(QvVariant(int32_t(5))));
    QvArray<QvLmVariant> inner;
    inner.append(QvLmVariant(QvVariant(2.5)));
    map.emplace(QvBmObjectId::fromHandle(3), QvLmVariant(inner));
    const QvLmVariant v = R::mapToVariant(
        map, [](const QvBmObjectId& id) { return R::idToVariant(id); },
        [](const QvLmVariant& x) { return R::variantToTupleVariant(QvLmVariant(x)); });
    EXPECT_EQ(shape(v), "271[[id(3), [[double(2.5)]]], [id(9), [int32(5)]]]");
}

TEST(ResultMaps, BlobKeysAndEmptyMaps) {
    // An empty map still gives a variant with the map tag and no entries, not a null variant.
    std::map<QvBmHeldRebarInstanceKey, QvSmartPtr<QvBmHeldRebarInstance>> map;
    EXPECT_EQ(shape(R::mapToVariant(
                  map, [](const auto& k) { return R::blobValueToVariant<QvBmHeldRebarInstanceKey, 8>(k); }, obj)),
              "271[]");
    // k1 gets the higher index on purpose: k2, with index 1 and a null object, has to come out
    // first although it was inserted second.
    QvBmHeldRebarInstanceKey k1, k2;
    k1.setIndex(2);
    k2.setIndex(1);
    map.emplace(k1, QvBmHeldRebarInstance::createObject());
    map.emplace(k2, nullptr);
    const QvLmVariant v = R::mapToVariant(
        map, [](const auto& k) { return R::blobValueToVariant<QvBmHeldRebarInstanceKey, 8>(k); }, obj);
    EXPECT_EQ(shape(v), "271[[blob(8), obj(null)], [blob(8), obj(QvBmHeldRebarInstance)]]");
    // The first byte of the first blob is 1, the index of k2. This ties the blob to its key, as
    // the shape shows only the size.
    EXPECT_EQ(blobOf(v.getVariantArray()[0].getVariantArray()[0])->data()[0], 1);
}

TEST(ResultPairs, FirstThenSecondWithNullObjectsAndEmptyArrays) {
    // The second half is an empty array, which must keep its GUID array tag (266) so that a reader
    // of the result can still tell its type.
    std::pair<QvBmObjectId, QvArray<QvGUID>> ids{QvBmObjectId::fromHandle(4), {}};
    EXPECT_EQ(shape(R::pairToVariant(
                  ids, [](const auto& id) { return R::idToVariant(id); },
                  [](const auto& a) {
                      return R::arrayToVariant(QvVariant::kGUIDArray, a,
                                               [](const QvGUID& g) { return R::guidToVariant(g); });
                  })),
              "[id(4), 266[]]");
    // The empty braces value-initialise the pair, giving a null pointer and 0.0.
    std::pair<QvSmartPtr<QvBmPick>, double> queued{};
    EXPECT_EQ(shape(R::pairToVariant(queued, obj, [](double d) { return R::doubleToVariant(d); })),
              "[obj(null), double(0)]");
    QvArray<QvSmartPtr<QvBmNOBLE_PostedWarning>> warnings;
    warnings.append(QvBmNOBLE_PostedWarning::createObject());
    // A null element keeps its place in the array as a null object and is not skipped.
    warnings.append(nullptr);
    EXPECT_EQ(shape(R::objectArrayToVariant(warnings)), "265[obj(QvBmNOBLE_PostedWarning), obj(null)]");
}

// Every value struct that travels as a blob: the blob holds exactly the struct's bytes under the
// struct's own tag, and the variant holds the only reference.
template <class S, uint32_t N>
void checkBlob() {
    // Fills the struct with the bytes 1 to N, so each byte differs from its neighbours and a
    // shifted, swapped or dropped one fails the memcmp. The largest N used is 40, well inside the
    // range of a byte.
    S value{};
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    for (uint32_t i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
    const QvLmVariant v = R::blobValueToVariant<S, N>(value);
    QvBmBlobObjectImpl* blob = blobOf(v);
    // An ASSERT, because the checks below dereference the blob.
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->size(), N);
    // The tag belongs to the struct type and not to the size, so it is compared with the class
    // registered for S.
    EXPECT_EQ(blob->isA(), QvBmClassForBlob<S>::value());
    EXPECT_EQ(std::memcmp(blob->data(), &value, N), 0);
    EXPECT_EQ(v.getRxObjectPtr()->numRefs(), 1);
}

// The byte count is spelled out for each struct, so a change of layout or of the count has to be
// made here too. For the point it is three doubles of 8 bytes, 24.
TEST(ResultBlobs, EachStructWithItsByteCount) {
    testkit::RefAudit audit;
    checkBlob<QvBmContinuousRailOverride, 2>();
    checkBlob<QvBmAUID, 4>();
    checkBlob<QvBmForeignElemRef, 4>();
    checkBlob<QvBmHeldRebarInstanceKey, 8>();
    checkBlob<QvBmTagEnd, 8>();
    checkBlob<QvBmTreeItemData, 12>();
    checkBlob<QvBmBrowserFolderDefinition, 16>();
    checkBlob<QvBmNetworkSegmentId, 16>();
    checkBlob<QvBmDirectShapeOptions, 20>();
    checkBlob<QvGePoint3d, 24>();
    checkBlob<QvBmNOBLE_PrimaryDataId, 40>();
    // Both structs are 4 bytes long, so their size cannot tell them apart and the class tag has
    // to.
    EXPECT_NE(QvBmClassForBlob<QvBmAUID>::value(), QvBmClassForBlob<QvBmForeignElemRef>::value());
    EXPECT_TRUE(audit.balanced());
}

TEST(ResultScalars, HandleKeepsTheTopBitAndWeakTakesNoReference) {
    // The value has bit 63 set and would be negative as a signed 64-bit number, so the variant
    // must carry the unsigned type.
    const QvLmVariant h = R::handleToVariant(QvDbHandle(0x8000000000000001ull));
    EXPECT_EQ(h.type(), QvVariant::kUInt64);
    EXPECT_EQ(h.getUInt64(), 0x8000000000000001ull);
    // The class lives on the stack, so the weak variant may point to it but must not own it.
    // Classes and properties share one variant type; the getter of the matching kind returns the
    // pointer and the getters of the other kinds return null.
    QvLmClass cls(u"Schema", nullptr);
    const QvLmVariant w = R::weakToVariant(&cls);
    EXPECT_EQ(w.type(), QvVariant::kWeakRxObject);
    EXPECT_EQ(w.getRxClassWeakPtr(), &cls);
    EXPECT_EQ(w.getRxObjectWeakPtr(), nullptr) << "a class is no object";
    EXPECT_EQ(w.getLmPropertyWeakPtr(), nullptr);
    QvLmProperty* field = cls.addProperty(u"Field", QvVariant::kVariant);
    // The cast picks the overload for properties, and the getters answer the other way round from
    // the class case.
    const QvLmVariant p = R::weakToVariant(static_cast<const QvLmProperty*>(field));
    EXPECT_EQ(p.type(), QvVariant::kWeakRxObject);
    EXPECT_EQ(p.getLmPropertyWeakPtr(), field);
    EXPECT_EQ(p.getRxClassWeakPtr(), nullptr);
    // A null property is accepted and comes back as null.
    EXPECT_EQ(R::weakToVariant(static_cast<const QvLmProperty*>(nullptr)).getLmPropertyWeakPtr(), nullptr);
}

}  // namespace
