// The code the generator writes for read forms that no class of the project uses yet, run: a
// dropped value, a QvArray of a preset count and a map read through its pair reader.
#include "readers2022_forms_r_0.h"

#include <strake/primitives.h>
#include <strake/qvbm/read2022_forms_r.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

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

}  // namespace
