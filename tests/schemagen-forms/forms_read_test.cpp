// The code the generator writes for read forms that no class of the project uses yet, run: a
// dropped value, a QvArray of a preset count and a map read through its pair reader.
#include "readers2022_forms_r_0.h"

#include <gleaner/results.h>
#include <strake/blob.h>
#include <strake/formats.h>
#include <strake/memory.h>
#include <strake/primitives.h>
#include <strake/standin_values.h>
#include <strake/qvbm/read2022_forms_r.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// The unused-storage class of the storage holder's key.
class FormsStorage : public QvBmObject {
 public:
  static QvLmClass* desc() {
    static QvLmClass* const cls = [] {
      auto* c = new QvLmClass(u"FormsStorage", QvBmObject::desc(), &create);
      c->addProperty(u"m_points", QvVariant::kDoubleArray2);
      c->addProperty(u"m_trf", QvVariant::kRxObject);
      return c;
    }();
    return cls;
  }
  static QvRxObjectPtr create() { return QvRxObjectPtr(new FormsStorage()); }
  QvRxClass* isA() const override { return desc(); }
};

QvLmVariant storageMember(const QvBmExDynamicTypeReadingContext& ctx, const QvBmObject* owner, const char16_t* name) {
  QvSmartPtr<QvBmObject> storage = ctx.storagesContainer->find(FormsStorage::desc(), owner);
  QvLmVariant value;
  EXPECT_TRUE(storage);
  if (storage) EXPECT_EQ(storage->getProperty(FormsStorage::desc()->findProperty(name), value), eOk);
  return value;
}

// Two points become a type-519 variant of two type-263 variants of three doubles each; the
// matrix becomes a new blob of its 128 bytes under its blob tag. Of the double keys, the first
// of equal ones stays, and the NaN keys, which no order can place, are read and dropped without
// disturbing the keys after them.
TEST(GeneratedForms, StorageAsPointArraysAndAsABlobAndAMapWithNaNKeys) {
  const int64_t liveObjects = strake::testing::liveObjects();
  qvbmAddUnusedStorage(9190, FormsStorage::desc());
  RecordingStream s;
  QvInt32Writer().write(2, &s);
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) doubleWriter().write(v, &s);
  QvGeMatrix3d trf;
  trf.entry[0][3] = 7.5;
  for (const auto& row : trf.entry)
    for (double v : row) doubleWriter().write(v, &s);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  QvInt32Writer().write(5, &s);
  for (const auto& [k, v] : {std::pair<double, bool>{nan, true}, {1.0, true}, {nan, false}, {-0.0, true}, {0.0, false}}) {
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

}  // namespace
