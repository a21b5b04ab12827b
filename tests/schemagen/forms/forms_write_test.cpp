// The code the generator writes for write forms that no class of the project uses yet, run: a
// map written through a key and a value writer, a QvArray that the format fixes to three
// elements, classes whose bases stand in each other's files, an enumeration written unsigned, an
// array of colours and counted static integers.
#include "quillset_write2023_forms_a_0.h"
#include "quillset_write2023_forms_b_0.h"

#include <strake/qvbm/write2023_forms_a.h>
#include <strake/qvbm/write2023_forms_b.h>
#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

using namespace QvBm::Format::version2023::Writers;
using testkit::RecordingStream;

namespace {

QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(QvDbHandle(h)); }

struct WriteContext {
  testkit::RecordingOutQueue queue;
  QvSmartPtr<testkit::RecordingClassesContainer> container = testkit::RecordingClassesContainer::create();
  QvBmGenericObjectWriterContext ctx;
  WriteContext() {
    ctx.outQueue = &queue;
    ctx.classesContainer = container.get();
  }
};

TEST(GeneratedForms, AMapThroughAKeyAndAValueWriterAndAnArrayOfFixedLength) {
  WriteContext w;
  auto holder = QvBmFormsHolder::createObject();
  QvBmFormsHolderInternalImpl* impl = QvBmFormsHolderInternalImpl::getInternalImpl(holder);
  impl->setMap({{2, id(8)}, {1, id(7)}});
  impl->setFixed(QvArray<double>{0.5, 1.5, 2.5});
  impl->setPairs({{id(9), -4}});
  RecordingStream s;
  CustomDirectWriter<Id<9012>, QvSmartPtr<QvBmFormsHolder>>(w.ctx).write(holder, &s);
  // The count, then each entry's key and value; three elements without a count; the count, then
  // each entry through the pair record.
  EXPECT_EQ(s.trace(),
            "int32 2, int32 1, FormsId0Writer 7, int32 2, FormsId0Writer 8, double 0.5, double 1.5, double 2.5, "
            "int32 1, FormsId0Writer 9, int32 -4");
}

TEST(GeneratedForms, AnArrayOfAnotherLengthThanTheFormatFixesIsRefusedBeforeItIsWritten) {
  for (const QvArray<double>& fixed : {QvArray<double>{1.0, 2.0}, QvArray<double>{1.0, 2.0, 3.0, 4.0}}) {
    WriteContext w;
    auto holder = QvBmFormsHolder::createObject();
    QvBmFormsHolderInternalImpl::getInternalImpl(holder)->setFixed(fixed);
    RecordingStream s;
    EXPECT_THROW((CustomDirectWriter<Id<9012>, QvSmartPtr<QvBmFormsHolder>>(w.ctx).write(holder, &s)),
                 QvError_InvalidIndex);
    EXPECT_EQ(s.trace(), "int32 0") << "the empty map before it, nothing of the array";
  }
}

TEST(GeneratedForms, BasesInEachOthersFilesWriteEveryLevel) {
  WriteContext w;
  auto leaf = QvBmFormsLeaf::createObject();
  QvBmFormsBaseAInternalImpl::getInternalImpl(QvSmartPtr<QvBmFormsBaseA>(leaf))->setCount(3);
  QvBmFormsBaseBInternalImpl::getInternalImpl(QvSmartPtr<QvBmFormsBaseB>(leaf))->setLabel(QvString(u"L"));
  QvBmFormsMiddleInternalImpl::getInternalImpl(QvSmartPtr<QvBmFormsMiddle>(leaf))->setFlag(true);
  RecordingStream s;
  CustomDirectWriter<Id<9021>, QvSmartPtr<QvBmFormsLeaf>>(w.ctx).write(leaf, &s);
  EXPECT_EQ(s.trace(), "int32 3, string \"L\", bool true");
  EXPECT_TRUE(leaf->isKindOf(QvBmFormsBaseA::desc()));
}

TEST(GeneratedForms, AnEnumerationUnsignedAnArrayOfColoursAndCountedStaticIntegers) {
  WriteContext w;
  auto codes = QvBmFormsCodes::createObject();
  QvBmFormsCodesInternalImpl* impl = QvBmFormsCodesInternalImpl::getInternalImpl(codes);
  impl->setAlign(static_cast<QvBm::FormsAlign::Enum>(-1));
  // Method 200 packs to 0x01000000 whatever its red, green and blue; otherwise red is the low byte.
  impl->setStripes({QvBmCmColor(200, 1, 2, 3), QvBmCmColor(0, 0x11, 0x22, 0x33)});
  QvArray<QvLmVariant> elems;
  for (int32_t v : {7, -2}) elems.append(QvLmVariant(QvVariant(v)));
  const QvLmProperty* p = QvBmFormsCodes::desc()->findProperty(QvString(u"Elems"));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(codes->setProperty(p, QvLmVariant(elems)), 0);
  RecordingStream s;
  CustomDirectWriter<Id<9013>, QvSmartPtr<QvBmFormsCodes>>(w.ctx).write(codes, &s);
  // The enumerator's 32 bits unsigned; both colour codes with no count; the element count, then
  // each element's static integer unsigned, nothing queued.
  EXPECT_EQ(s.trace(), "uint32 4294967295, uint32 16777216, uint32 3351057, int32 2, uint32 7, uint32 4294967294");
  ASSERT_EQ(w.queue.calls().size(), 2u);
  for (const auto& call : w.queue.calls()) EXPECT_EQ(call.op, "static");
}

}  // namespace
