// The code the generator writes for read forms that no class of the project uses yet, run: a
// dropped value, a QvArray of a preset count and a map read through its pair reader; property
// handles with a flag byte, unused-storage members resolved at once, and a map whose entries a
// named reader reads.
#include "readers2022_forms_r_0.h"

#include <strake/formats.h>
#include <strake/primitives.h>
#include <strake/qvbm/read2022_forms_r.h>
#include <strake/reading.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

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
    log.push_back({"handle " + d.property->name().toUtf8() + " " + std::to_string(h.value) + " flag" +
                       std::to_string(d.flag) + (d.itemIndex ? " item" : ""),
                   d.object});
    QvBmDynamicQueue::addHandle(d, h);
  }
  void resolveDispositions(const QvBm::Loader::ValueDisposition& d) override {
    log.push_back({"resolve " + d.property->name().toUtf8(), d.object});
    QvBmDynamicQueue::resolveDispositions(d);
  }
  // The log, each line after the name of its object's role.
  std::vector<std::string> lines(const QvBmObject* object, const QvBmObject* storage) const {
    std::vector<std::string> out;
    for (const auto& [text, o] : log) out.push_back((o == object ? "object " : o == storage ? "storage " : "other ") + text);
    return out;
  }
  std::vector<std::pair<std::string, const QvBmObject*>> log;
};

// The unused-storage class of key 9121, with the two members the holder resolves at once.
class HeldStorage : public QvBmObject {
 public:
  static QvLmClass* desc() {
    static QvLmClass* const cls = [] {
      auto* c = new QvLmClass(u"FormsHeldStorage", QvBmObject::desc(), &create);
      c->addProperty(u"m_oHeld", QvVariant::kInt32);
      c->addProperty(u"m_aHeld", QvVariant::kInt32);
      return c;
    }();
    return cls;
  }
  static QvRxObjectPtr create() { return QvRxObjectPtr(new HeldStorage()); }
  QvRxClass* isA() const override { return desc(); }
};

std::vector<uint8_t> queuedHolder() {
  RecordingStream s;
  QvBmCondInt16Writer().write(QvBmCondInt16(11), &s);  // Order
  QvBmCondInt16Writer().write(QvBmCondInt16(12), &s);  // Plain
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
                                                           "object handle Order 11 flag1",
                                                           "object handle Plain 12 flag0",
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

}  // namespace
