// Release of the reading context: what a copy takes and what its release gives back, in which
// order, and the partial release of a copy that stopped before its target.
#include <gleaner/context.h>
#include <strake/reading.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testkit::EventLog;
using testkit::RecordingReadingListener;

// Reference counts of the two shared things a copied context holds on to, taken before and after a
// copy's lifetime. The first is long because shared_ptr's use_count returns long.
struct Counts {
    long storages;
    int32_t target;
};

// The listeners keep a pointer to log and the context a plain pointer to queue, so both are
// declared before the context: members are destroyed in reverse order, and the context must go
// first.
class ContextRelease : public ::testing::Test {
protected:
    void SetUp() override {
        context.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
        context.listeners.append(RecordingReadingListener::create("a", &log));
        context.listeners.append(RecordingReadingListener::create("b", &log));
        context.target = QvBmObject::createObject();
        context.queue = &queue;
    }
    Counts counts() const { return {context.storagesContainer.use_count(), context.target->numRefs()}; }

    EventLog log;
    QvBmDynamicQueue queue;
    QvBmExDynamicTypeReadingContext context;
};

TEST_F(ContextRelease, ACopyTakesOneReferenceOfEachAndItsReleaseGivesThemBack) {
    const Counts before = counts();
    {
        // The inner block ends the life of both copies, so the counts after it show what their
        // destructors gave back.
        QvBmExDynamicTypeReadingContext copy(context);
        EXPECT_EQ(context.storagesContainer.use_count(), before.storages + 1);
        EXPECT_EQ(context.target->numRefs(), before.target + 1);
        EXPECT_EQ(copy.listeners[0].get(), context.listeners[0].get()) << "the buffer is shared, not copied";
        // This constructor copies everything but the target, which it takes from its second
        // argument. With a null target the count stays one above the start instead of two.
        QvBmExDynamicTypeReadingContext retargeted(copy, QvSmartPtr<QvBmObject>());
        EXPECT_FALSE(retargeted.target);
        EXPECT_EQ(context.target->numRefs(), before.target + 1);
    }
    EXPECT_EQ(counts().storages, before.storages);
    EXPECT_EQ(counts().target, before.target);
    // Still 1, since the copies shared the array's buffer and took no reference to the listeners
    // in it.
    EXPECT_EQ(context.listeners[0]->numRefs(), 1);
    EXPECT_EQ(context.queue, &queue);
}

TEST_F(ContextRelease, TheLastCopyReleasesTargetListenersAndStorages) {
    // A weak pointer and a raw pointer watch the two objects without adding to the counts being
    // tested.
    std::weak_ptr<QvBmUnusedStoragesContainer> storages = context.storagesContainer;
    QvBmObject* target = context.target.get();
    const int64_t live = strake::testing::liveObjects();
    std::optional<QvBmExDynamicTypeReadingContext> last;
    last.emplace(context);
    // Assigning an empty context drops the fixture's own references, which leaves the copy in last
    // as the sole owner.
    context = QvBmExDynamicTypeReadingContext();
    EXPECT_EQ(target->numRefs(), 1);
    EXPECT_FALSE(storages.expired());
    last.reset();
    EXPECT_TRUE(storages.expired());
    EXPECT_EQ(strake::testing::liveObjects(), live - 3) << "target and both listeners are gone";
}

TEST_F(ContextRelease, PartialReleaseLeavesTargetAndQueueAlone) {
    QvBmExDynamicTypeReadingContext copy(context);
    const Counts before = counts();
    // The counts were taken with the copy alive, so the storages drop by one while the target's
    // count must not move. The copy is still destroyed normally at the end of the test, where its
    // target reference is given back.
    QvBm::Format::version2022::Readers::destroyPartialReadingContext(&copy);
    EXPECT_EQ(context.storagesContainer.use_count(), before.storages - 1);
    EXPECT_EQ(copy.listeners.length(), 0);
    EXPECT_EQ(context.target->numRefs(), before.target) << "the target stays with the copy";
    EXPECT_EQ(copy.queue, &queue);
}

TEST(ContextReleaseEmpty, AnEmptyListenerArrayAndNoStoragesTouchNothingShared) {
    // Counts allocated blocks around the life of two empty contexts; a leaked or wrongly freed
    // block would change the number.
    const int64_t blocks = strake::testing::liveBlocks();
    {
        QvBmExDynamicTypeReadingContext empty;
        QvBmExDynamicTypeReadingContext copy(empty);
        EXPECT_FALSE(copy.storagesContainer);
    }
    EXPECT_EQ(strake::testing::liveBlocks(), blocks);
    QvBmExDynamicTypeReadingContext after;
    EXPECT_EQ(after.listeners.length(), 0);
}

}  // namespace
