// Every class writer of the side, given a default value: it writes, or fails only as the common
// body allows (a null sub-object, an empty fixed-length property, a class whose record is missing); listeners hear one call per
// level that has a body; every reference taken is given back.
#include "quillset_writers_write2023.h"

#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

namespace QvBm::Format::version2023::Writers {
struct SweepEntry {
  uint32_t index;
  const char* name;
  bool transcribed;
  int levels;
  std::function<void(const QvBmGenericObjectWriterContext&, QvStreamBuf*)> write;
};
std::vector<SweepEntry> sweepEntries();
}  // namespace QvBm::Format::version2023::Writers

using namespace QvBm::Format::version2023::Writers;

TEST(ClassWriterSweep, EveryClassWritesOrFailsAsTheBodyAllows) {
  int wrote = 0, nullSub = 0, pending = 0;
  for (const SweepEntry& e : sweepEntries()) {
    SCOPED_TRACE(std::to_string(e.index) + " " + e.name);
    testkit::RefAudit audit;
    testkit::RecordingOutQueue queue;
    auto container = testkit::RecordingClassesContainer::create();
    QvBmGenericObjectWriterContext ctx;
    ctx.outQueue = &queue;
    ctx.classesContainer = container.get();
    auto listener = testkit::RecordingWritingListener::create("A");
    ctx.listeners.append(listener);
    testkit::RecordingStream stream;
    try {
      e.write(ctx, &stream);
      EXPECT_TRUE(e.transcribed);
      // A body that completes told the listener once per level of its chain.
      EXPECT_EQ(int(listener->objects().size()), e.levels);
      ++wrote;
    } catch (const QvError_NoWriteBody&) {
      ++pending;  // some class on the way has no record yet
    } catch (const QvError_InvalidIndex&) {
      ++nullSub;  // a fixed-length property holding fewer elements
    } catch (const QvError& err) {
      EXPECT_EQ(err.code(), 295) << err.what();  // a null sub-object or member
      ++nullSub;
    }
    EXPECT_EQ(ctx.listeners.bufferRefs(), 1);
    EXPECT_EQ(listener->numRefs(), 2);
    ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
    listener.release();
    container.release();
    // Queued values live in the queue: checked once it is gone.
    queue.~RecordingOutQueue();
    new (&queue) testkit::RecordingOutQueue();
    EXPECT_EQ(audit.leakedObjects(), 0);
  }
  EXPECT_GT(wrote, 0);
  RecordProperty("wrote", wrote);
  RecordProperty("null_member", nullSub);
  RecordProperty("pending", pending);
}
