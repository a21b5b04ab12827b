// Every class writer of the side, given a default value, gives exactly what the generated table
// says: it writes (telling the listeners once per level with a body), or it stops at the first
// field that cannot take its default (a null sub-object: 295; an empty fixed-length array: the
// invalid-index error), or at the first class on the way without a write body, named in the
// error. Every reference taken is given back, whatever happens.
#include "quillset_write2023_sweep.h"

#include "class_writer.h"

#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <string>

using namespace QvBm::Format::version2023::Writers;

namespace {

const char* outcomeName(SweepOutcome o) {
    switch (o) {
    case SweepOutcome::Writes:
        return "writes";
    case SweepOutcome::NotBuilt:
        return "not built";
    case SweepOutcome::NullMember:
        return "null member (295)";
    case SweepOutcome::ShortFixedArray:
        return "short fixed-length array";
    }
    return "?";
}

struct Got {
    SweepOutcome outcome = SweepOutcome::Writes;
    std::string message;
};

}  // namespace

TEST(ClassWriterSweep, EveryClassGivesTheOutcomeItsRecordsPredict) {
    size_t count = 0;
    const SweepEntry* entries = sweepEntries(count);
    int wrote = 0;
    for (size_t i = 0; i < count; ++i) {
        const SweepEntry& e = entries[i];
        SCOPED_TRACE(std::to_string(e.index) + " " + e.name + ": expected " + outcomeName(e.expected));
        testkit::RefAudit audit;
        testkit::RecordingOutQueue queue;
        auto container = testkit::RecordingClassesContainer::create();
        QvBmGenericObjectWriterContext ctx;
        ctx.outQueue = &queue;
        ctx.classesContainer = container.get();
        auto listener = testkit::RecordingWritingListener::create("A");
        ctx.listeners.append(listener);
        testkit::RecordingStream stream;
        Got got;
        try {
            e.write(ctx, &stream);
        } catch (const QvError_NoWriteBody& err) {
            got = {SweepOutcome::NotBuilt, err.what()};
        } catch (const QvError_InvalidIndex& err) {
            got = {SweepOutcome::ShortFixedArray, err.what()};
        } catch (const QvError& err) {
            got = {err.code() == eInvalidInput ? SweepOutcome::NullMember : SweepOutcome::Writes,
                   std::to_string(err.code()) + " " + err.what()};
            EXPECT_EQ(err.code(), eInvalidInput) << "an error the default value cannot cause: " << got.message;
        }
        EXPECT_EQ(got.outcome, e.expected) << "got " << outcomeName(got.outcome) << " " << got.message
                                           << " (the expectation comes from schemagen's sweep table)";
        if (got.outcome == SweepOutcome::Writes && e.expected == SweepOutcome::Writes) {
            EXPECT_EQ(int(listener->objects().size()), e.levels);
            ++wrote;
        }
        if (got.outcome == SweepOutcome::NotBuilt && e.expected == SweepOutcome::NotBuilt) {
            EXPECT_NE(got.message.find("class " + std::to_string(e.blocker) + " "), std::string::npos) << got.message;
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
}
