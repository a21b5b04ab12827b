// The code the generator writes for write forms that no class of the project uses yet, run: a
// map written through a key and a value writer, a QvArray that the format fixes to three
// elements, and classes whose bases stand in each other's files.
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

}  // namespace
