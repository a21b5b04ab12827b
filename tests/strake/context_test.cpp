/*
 * Checks the contexts that readers and writers carry, the queues they fill and the container of
 * unused storages. A context is copied, moved or retargeted while the tests compare reference
 * counts, so that each copy costs one share per part and a move costs none. Queues are filled
 * directly or through readers, then resolved, truncated or destroyed, with each entry's order,
 * handle and value checked. Most fixtures are built inside an inner block so that everything they
 * own is gone before the RefAudit outside it is asked for its balance.
 */
#include <strake/strake.h>
#include <testkit/joined_thread.h>
#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Turns on the explicit leak check at the end of the thread test, which needs the sanitizer's
// runtime.
#define STRAKE_TEST_LEAK_CHECK 1
#endif

namespace {

using testkit::RecordingDynamicQueue;
using testkit::RecordingOutQueue;
using testkit::RecordingReadingListener;
using testkit::RecordingStream;
using testkit::RecordingWritingListener;
using testkit::RefAudit;

// A context that holds a share of each kind: storages, one listener and a target.
QvBmExDynamicTypeReadingContext sharingContext() {
    // Returned by value. Callers take their counts from the returned context and test differences,
    // so shares held elsewhere do not matter.
    QvBmExDynamicTypeReadingContext ctx;
    ctx.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
    ctx.listeners.append(RecordingReadingListener::create("A"));
    ctx.target = QvBmObject::createObject();
    return ctx;
}

// A writer that passes its context on to a nested writer, as class writers do.
struct InnerWriter : QvBmContextualWriter<int32_t, QvBmGenericObjectWriterContext> {
    using QvBmContextualWriter::QvBmContextualWriter;
    // Keeps full copies of the contexts, each with a share of the listener buffer and a plain
    // pointer to the queue. It outlives the test, so it has to be cleared before those are checked
    // or destroyed.
    static inline std::vector<QvBmGenericObjectWriterContext> seen;
    void write(const int32_t& v, QvStreamBuf* s) const override {
        seen.push_back(m_context);
        QvInt32Writer().write(v, s);
    }
};
struct OuterWriter : QvBmContextualWriter<int32_t, QvBmGenericObjectWriterContext> {
    using QvBmContextualWriter::QvBmContextualWriter;
    void write(const int32_t& v, QvStreamBuf* s) const override {
        // Each nested writer is a temporary built from this writer's own context. One write(3)
        // therefore leaves two contexts in seen and the values 3 and 4 in the stream.
        InnerWriter(m_context).write(v, s);
        InnerWriter(m_context).write(v + 1, s);
    }
};

TEST(WriterContext, CopiesShareTheListenerBufferAndCarryTheOpaqueFields) {
    RefAudit audit;
    {
        QvBmGenericObjectWriterContext ctx;
        ctx.listeners.append(RecordingWritingListener::create("A"));
        // A null listener must survive the copying of the context as well.
        ctx.listeners.append(QvSmartPtr<WritingListener>());
        ctx.opaqueValue = 0x1122334455667788ull;
        ctx.opaqueFlag = 0xA5;
        RecordingOutQueue queue;
        ctx.outQueue = &queue;
        int32_t refsBefore = ctx.listeners.bufferRefs();
        int32_t listenerRefs = ctx.listeners[0]->numRefs();

        RecordingStream s;
        // The list is static, so entries from an earlier run of the test would upset the size
        // check.
        InnerWriter::seen.clear();
        OuterWriter(ctx).write(3, &s);
        EXPECT_EQ(s.trace(), "int32 3, int32 4");
        ASSERT_EQ(InnerWriter::seen.size(), 2u);
        for (const auto& seen : InnerWriter::seen) {
            EXPECT_EQ(seen.opaqueValue, 0x1122334455667788ull);
            EXPECT_EQ(seen.opaqueFlag, 0xA5);
            EXPECT_EQ(seen.outQueue, &queue);
            // Equal buffer ids mean that the array was shared through both levels of writer, not
            // rebuilt with equal contents.
            EXPECT_EQ(seen.listeners.bufferId(), ctx.listeners.bufferId()) << "shared, not copied";
        }
        // The recorded contexts still hold shares of the buffer. They must go before the count is
        // compared, and before the plain operator[] below, which would detach a shared buffer.
        InnerWriter::seen.clear();
        EXPECT_EQ(ctx.listeners.bufferRefs(), refsBefore);
        EXPECT_EQ(ctx.listeners[0]->numRefs(), listenerRefs) << "copying a context never touches the listeners";
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(OutQueue, HandsOutHandlesInCallOrder) {
    QvLmClass cls(u"QvBmHost", QvBmObject::desc());
    const QvLmProperty* table = cls.addProperty(u"ElementTable", QvVariant::kRxObject);
    const QvLmProperty* root = cls.addProperty(u"RootDatabase", QvVariant::kRxObject);
    RecordingOutQueue q;
    // Handles start at 1 and follow the calls, whether a property, a null or a class is queued.
    EXPECT_EQ(q.addDynamicProperty(*table, QvLmVariant()).value, 1);
    EXPECT_EQ(q.addDynamicProperty(nullptr, QvLmVariant::empty()).value, 2);
    EXPECT_EQ(q.addDynamicProperty(&cls, QvLmVariant(QvVariant(int32_t(5)))).value, 3);
    // An integer value comes back as itself, -1 here, while the string below gives 0. After the
    // preset, an empty value gives 77.
    EXPECT_EQ(q.getStaticInteger(*root, QvLmVariant(QvVariant(int32_t(-1)))), -1);
    EXPECT_EQ(q.getStaticInteger(*root, QvLmVariant(QvVariant(QvString(u"x")))), 0);
    q.presetStaticInteger(77);
    EXPECT_EQ(q.getStaticInteger(*root, QvLmVariant()), 77);
    // Three additions and three static requests are logged as calls, but only the additions become
    // entries.
    ASSERT_EQ(q.calls().size(), 6u);
    EXPECT_EQ(q.calls()[0].op, "property");
    EXPECT_EQ(q.calls()[0].name, "ElementTable");
    EXPECT_EQ(q.calls()[1].op, "class");
    EXPECT_EQ(q.calls()[1].name, "");
    EXPECT_EQ(q.calls()[2].name, "QvBmHost");
    EXPECT_EQ(q.calls()[3].op, "static");
    EXPECT_EQ(q.entries().size(), 3u);
    EXPECT_EQ(q.entries()[0].property, table);
}

TEST(OutQueue, EachEntryHoldsItsPropertyClassValueAndHandleUpTo32767Entries) {
    QvLmClass cls(u"QvBmHost", QvBmObject::desc());
    QvLmClass other(u"QvBmOther", QvBmObject::desc());
    const QvLmProperty* table = cls.addProperty(u"ElementTable", QvVariant::kRxObject);
    // The plain queue this time, not the recording one, since the limit and the contents of the
    // entries are under test.
    QvBmOutQueue q;
    const QvLmVariant five(QvVariant(int32_t(5)));
    const QvLmVariant text(QvVariant(QvString(u"x")));
    q.addDynamicProperty(*table, five);
    q.addDynamicProperty(&other, text);
    q.addDynamicProperty(nullptr, QvLmVariant::empty());
    struct Expected {
        const QvLmProperty* property;
        const QvLmClass* cls;
        QvLmVariant value;
    };
    // Queuing a property also fills in the class that owns it, here cls. Queuing a class leaves
    // the property null, and queuing null leaves both null with an empty value.
    const Expected expected[] = {{table, &cls, five}, {nullptr, &other, text}, {nullptr, nullptr, QvLmVariant()}};
    ASSERT_EQ(q.entries().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const QvBmOutQueue::Entry& e = q.entries()[i];
        EXPECT_EQ(e.property, expected[i].property) << i;
        EXPECT_EQ(e.cls, expected[i].cls) << i;
        EXPECT_EQ(e.value, expected[i].value) << i;
        EXPECT_EQ(e.handle.value, int16_t(i + 1)) << i;
    }
    while (q.entries().size() < 32767) q.addDynamicProperty(&cls, five);
    // The handle is an int16_t and equals the entry's position plus one, so 32767 entries use up
    // its whole positive range.
    EXPECT_EQ(q.entries().back().handle.value, 32767);
    try {
        // A further entry would need handle 32768, which an int16_t cannot hold. The queue must
        // refuse before it stores anything, as the size check after the catch confirms.
        q.addDynamicProperty(*table, five);
        FAIL() << "a 32768th entry";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 145);
    }
    EXPECT_EQ(q.entries().size(), 32767u) << "nothing queued past the limit";
}

// Queues on one thread hand their room on to the next: what one queue held must be gone, its
// values given back, whether it stayed small or grew past what is kept.
TEST(OutQueue, AQueueAfterAnotherStartsEmptyAndEachGivesBackItsValues) {
    QvLmClass cls(u"QvBmHost", QvBmObject::desc());
    const QvLmProperty* table = cls.addProperty(u"ElementTable", QvVariant::kRxObject);
    const QvSmartPtr<QvBmObject> object = QvBmObject::createObject();
    // Taken before held exists. The variant adds a share of its own, which is why the counts below
    // start from refs + 1.
    const int32_t refs = object->numRefs();
    const QvLmVariant held{QvVariant(QvRxObjectPtr(object))};
    const QvLmVariant text(QvVariant(QvString(u"x")));
    // The order matters: a smaller queue follows a larger one twice, so entries left behind from
    // 20 or from 600 would show in the next round.
    for (int entries : {20, 3, 600, 1}) {
        {
            QvBmOutQueue q;
            EXPECT_TRUE(q.entries().empty()) << entries;
            EXPECT_TRUE(q.staticValues().empty()) << entries;
            // Handles restart at 1 in each queue, even though its room may have served another one
            // before.
            for (int i = 0; i < entries; ++i) EXPECT_EQ(q.addDynamicProperty(*table, held).value, i + 1) << entries;
            // Neither value is an integer, and the results 0 and 1 follow the order of the
            // requests. They too must begin again with each queue.
            EXPECT_EQ(q.getStaticInteger(*table, held), 0) << entries;
            EXPECT_EQ(q.getStaticInteger(*table, text), 1) << entries;
            // One share for held, one per entry and one for the static value. With 20 entries that
            // is refs + 22.
            EXPECT_EQ(object->numRefs(), refs + 1 + entries + 1) << entries;
            EXPECT_EQ(q.entries().front().property, table);
            EXPECT_EQ(q.entries().back().value, held);
        }
        EXPECT_EQ(object->numRefs(), refs + 1) << "the queue of " << entries << " gave back every value";
    }
}

TEST(ReadingContext, CopiesCountEveryShareAndRestoreItOnDestruction) {
    RefAudit audit;
    {
        QvBmExDynamicTypeReadingContext ctx = sharingContext();
        ctx.passThroughWord1 = 1;
        ctx.passThroughWord2 = 2;
        ctx.passThroughFlag = 3;
        RecordingDynamicQueue queue;
        ctx.queue = &queue;

        // Baselines with one context alive; the inner block adds copies and has to return to
        // exactly these numbers.
        long uses = ctx.storagesContainer.use_count();
        int32_t bufferRefs = ctx.listeners.bufferRefs();
        int32_t targetRefs = ctx.target->numRefs();
        {
            QvBmExDynamicTypeReadingContext copy(ctx);
            EXPECT_EQ(ctx.storagesContainer.use_count(), uses + 1);
            EXPECT_EQ(ctx.listeners.bufferRefs(), bufferRefs + 1);
            EXPECT_EQ(ctx.target->numRefs(), targetRefs + 1);
            EXPECT_EQ(copy.passThroughWord1, 1u);
            EXPECT_EQ(copy.passThroughWord2, 2u);
            EXPECT_EQ(copy.passThroughFlag, 3);
            EXPECT_EQ(copy.queue, &queue);

            // This constructor copies everything except the target, which it takes from its second
            // argument.
            QvBmExDynamicTypeReadingContext noTarget(ctx, QvSmartPtr<QvBmObject>());
            EXPECT_TRUE(noTarget.target.isNull());
            EXPECT_TRUE(noTarget.object().isNull());
            // The one extra share belongs to copy, which is still alive. noTarget adds none.
            EXPECT_EQ(ctx.target->numRefs(), targetRefs + 1) << "the copied context's target keeps its count";

            auto other = QvBmObject::createObject();
            QvBmExDynamicTypeReadingContext retargeted(ctx, other);
            EXPECT_EQ(retargeted.object().get(), other.get());
            // One share is the local variable's, the other the retargeted context's.
            EXPECT_EQ(other->numRefs(), 2);
        }
        EXPECT_EQ(ctx.storagesContainer.use_count(), uses);
        EXPECT_EQ(ctx.listeners.bufferRefs(), bufferRefs);
        EXPECT_EQ(ctx.target->numRefs(), targetRefs);

        // Empty parts: nothing to count, nothing freed.
        QvBmExDynamicTypeReadingContext bare;
        // Read after bare was built, so its own share of the empty buffer is already counted and
        // the copy adds exactly one.
        int32_t emptyRefs = qvArrayEmptyBuffer()->refs.load();
        {
            QvBmExDynamicTypeReadingContext copy(bare);
            EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), emptyRefs + 1);
        }
        EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), emptyRefs);
    }
    EXPECT_TRUE(audit.balanced());
}

// A reader that reports what its own context holds while it reads.
struct ContextProbe : QvBmContextualReader<int32_t, QvBmExDynamicTypeReadingContext> {
    using QvBmContextualReader::QvBmContextualReader;
    // Static, because read() is const and has only its return value to report with. Each read
    // overwrites both figures, so they must be checked before the next probe reads.
    static inline long storageUses = 0;
    static inline int32_t bufferRefs = 0;
    int32_t read(QvStreamBuf*) const override {
        storageUses = m_context.storagesContainer.use_count();
        bufferRefs = m_context.listeners.bufferRefs();
        // The count includes the share held by the reader's own context. A null target is reported
        // as 0, which no live object could give.
        return m_context.target ? m_context.target->numRefs() : 0;
    }
};

TEST(ReadingContext, AMovedContextKeepsItsSharesUncountedAndAReaderOnARetargetedCopyHoldsOne) {
    RefAudit audit;
    {
        QvBmExDynamicTypeReadingContext ctx = sharingContext();
        ctx.passThroughWord1 = 4;
        const long uses = ctx.storagesContainer.use_count();
        const int32_t bufferRefs = ctx.listeners.bufferRefs();
        const int32_t targetRefs = ctx.target->numRefs();
        // Kept as a plain pointer, which adds no share, so the count can still be read once ctx
        // has given its target away.
        QvBmObject* const target = ctx.target.get();

        QvBmExDynamicTypeReadingContext moved(std::move(ctx));
        // A move hands over the existing shares, so each count stays what it was with ctx as the
        // holder.
        EXPECT_EQ(moved.storagesContainer.use_count(), uses);
        EXPECT_EQ(moved.listeners.bufferRefs(), bufferRefs);
        EXPECT_EQ(moved.target.get(), target);
        EXPECT_EQ(target->numRefs(), targetRefs);
        EXPECT_EQ(moved.passThroughWord1, 4u);
        // The source is left with no storages, an empty listener array and no target, and can be
        // assigned again, as happens at the end of the test.
        EXPECT_FALSE(ctx.storagesContainer);  // NOLINT(bugprone-use-after-move): what a move leaves
        EXPECT_EQ(ctx.listeners.length(), 0);
        EXPECT_FALSE(ctx.target);

        // Built on a retargeted copy, the reader holds that one copy: one more share of each, and
        // the new target (none here) in place of the old.
        const ContextProbe onCopy{QvBmExDynamicTypeReadingContext(moved, QvSmartPtr<QvBmObject>())};
        QvMemoryStreamBuf s;
        EXPECT_EQ(onCopy.read(&s), 0);
        // moved and the reader's context each hold the storages, one share more than before.
        EXPECT_EQ(ContextProbe::storageUses, uses + 1);
        EXPECT_EQ(ContextProbe::bufferRefs, bufferRefs + 1);
        const ContextProbe onSame(moved);
        EXPECT_EQ(onSame.read(&s), targetRefs + 1) << "a reader built on a context it does not own copies it";
        // onCopy is still alive, so its share and the one in onSame add up to two.
        EXPECT_EQ(ContextProbe::storageUses, uses + 2);

        // Move assignment into a context that was emptied earlier must bring back the same target.
        ctx = std::move(moved);
        EXPECT_EQ(ctx.target.get(), target);
        EXPECT_FALSE(moved.target);  // NOLINT(bugprone-use-after-move)
    }
    EXPECT_TRUE(audit.balanced());
}

// A context that counts how often it is copied or moved, and the maker of one.
struct CountedContext {
    // Nothing resets these counters, and the test below expects both to be zero. Any other use of
    // CountedContext in this program that copied or moved one would break it.
    static inline int copies = 0;
    static inline int moves = 0;
    int32_t tag = 0;
    explicit CountedContext(int32_t t) : tag(t) {}
    CountedContext(const CountedContext& other) : tag(other.tag) { ++copies; }
    CountedContext(CountedContext&& other) noexcept : tag(other.tag) { ++moves; }
};
struct CountedMaker {
    int32_t tag;
    // Returns a temporary, which C++17 builds directly in the place it initialises, without a call
    // to the copy or move constructor.
    CountedContext makeContext() const { return CountedContext(tag); }
};
struct CountedProbe : QvBmContextualReader<int32_t, CountedContext> {
    using QvBmContextualReader::QvBmContextualReader;
    int32_t read(QvStreamBuf*) const override { return m_context.tag; }
};

TEST(ReadingContext, AReaderOnARetargetingMakesItsOneCopyInPlace) {
    QvMemoryStreamBuf s;
    // The reader is given the maker and not a context. Had the made context passed through a
    // parameter or a local variable on its way to m_context, one of the counters would have risen.
    const CountedProbe counted(CountedMaker{7});
    EXPECT_EQ(counted.read(&s), 7);
    EXPECT_EQ(CountedContext::copies, 0) << "the made context is the reader's own";
    EXPECT_EQ(CountedContext::moves, 0);

    RefAudit audit;
    {
        QvBmExDynamicTypeReadingContext ctx = sharingContext();
        ctx.passThroughWord2 = 9;
        QvBmDynamicQueue queue;
        ctx.queue = &queue;
        const long uses = ctx.storagesContainer.use_count();
        const int32_t bufferRefs = ctx.listeners.bufferRefs();
        const int32_t targetRefs = ctx.target->numRefs();
        QvSmartPtr<QvBmObject> other = QvBmObject::createObject();
        const int32_t otherRefs = other->numRefs();
        // Each reader holds one share of the storages and the listeners, and its target (or none).
        const ContextProbe creates{QvBmRetargetedReadingContext(ctx, nullptr)};
        // A null target gives a reader without a target, reported as 0, while the storages and
        // listeners are still shared.
        EXPECT_EQ(creates.read(&s), 0);
        EXPECT_EQ(ContextProbe::storageUses, uses + 1);
        EXPECT_EQ(ContextProbe::bufferRefs, bufferRefs + 1);
        const ContextProbe fills{QvBmRetargetedReadingContext(ctx, other.get())};
        // The target was handed over as a plain pointer, and the reader took a share of its own:
        // otherRefs + 1.
        EXPECT_EQ(fills.read(&s), otherRefs + 1);
        // Two, because the first reader still holds its share. Both readers last until the end of
        // the block.
        EXPECT_EQ(ContextProbe::storageUses, uses + 2);
        EXPECT_EQ(ContextProbe::bufferRefs, bufferRefs + 2);
        EXPECT_EQ(fills.context().queue, &queue);
        EXPECT_EQ(fills.context().passThroughWord2, 9u);
        // Copying ctx first and replacing the target afterwards would end with the same count. The
        // copy counts above are what rule that detour out.
        EXPECT_EQ(ctx.target->numRefs(), targetRefs) << "the old target is not held again";
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(CollectionReaderContext, ReaderOrFunctionAndPresetCount) {
    QvInt32Reader item;
    QvBmCollectionReaderContext<int32_t> byReader(item, -1);
    EXPECT_FALSE(byReader.holdsFunction());
    EXPECT_EQ(byReader.itemsCount(), -1);
    // The context keeps the address of the reader, so item has to outlive every context built on
    // it.
    EXPECT_EQ(byReader.plainItemReader(), &item);
    QvBmCollectionReaderContext<int32_t> copy(byReader);
    EXPECT_EQ(copy.plainItemReader(), &item) << "a copy keeps the pointer, not a new reader";

    QvMemoryStreamBuf s;
    QvInt32Writer().write(11, &s);
    QvInt32Writer().write(12, &s);
    // Both values are written before going back to the start. The reads below share the position,
    // so their order counts: the first takes 11, the second 12.
    s.seek(0);
    EXPECT_EQ(copy.read(&s), 11);

    QvBmCollectionReaderContext<int32_t> byFunction([](QvStreamBuf* st) { return QvInt32Reader().read(st) * 2; }, 4);
    EXPECT_TRUE(byFunction.holdsFunction());
    EXPECT_EQ(byFunction.itemsCount(), 4);
    // The function reads the next value, 12, and doubles it.
    EXPECT_EQ(byFunction.read(&s), 24);
    try {
        // A context that holds a function has no reader to point to, so asking for one is an error
        // and not a null result.
        plainItemReader(&byFunction);
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eInvalidInput);
    }
    // An empty function is accepted on construction. The failure comes from std::function itself,
    // when it is called.
    QvBmCollectionReaderContext<int32_t> emptyFunction(std::function<int32_t(QvStreamBuf*)>(), -1);
    EXPECT_THROW(emptyFunction.read(&s), std::bad_function_call);
}

TEST(QueueReaders, HandOverWhatTheyReadWithTheDisposition) {
    QvLmClass cls(u"QvBmHost", QvBmObject::desc());
    const QvLmProperty* table = cls.addProperty(u"ElementTable", QvVariant::kRxObject);
    auto object = QvBmObject::createObject();
    QvBm::Loader::ValueDisposition d(object.get(), table);
    // Defaults of a disposition made without an item index; the index is an optional, so "none"
    // differs from index 0.
    EXPECT_EQ(d.kind, -1);
    EXPECT_EQ(d.last, -1);
    EXPECT_FALSE(d.itemIndex.has_value());

    RecordingStream s;
    QvBmCondInt16Writer().write(QvBmCondInt16(5), &s);
    QvUInt32Writer().write(0xFFFFFFFFu, &s);
    s.rewind();
    RecordingDynamicQueue q;
    // The context holds plain pointers to the queue and the disposition, and both must outlive the
    // readers made from it.
    DQDependentReaderContext ctx{&q, &d};
    EXPECT_EQ(QvBmCondInt16Reader(ctx).read(&s).value, 5);
    // The stream holds the unsigned 0xFFFFFFFF. The same 32 bits taken as an int32_t are -1, and
    // the queue receives that signed value.
    EXPECT_EQ(StaticIntegerReader(ctx).read(&s), -1);
    EXPECT_EQ(s.readTrace(), "handle 5, uint32 4294967295");
    ASSERT_EQ(q.calls().size(), 2u);
    EXPECT_EQ(q.calls()[0].op, "handle");
    EXPECT_EQ(q.calls()[0].number, 5);
    EXPECT_EQ(q.calls()[0].disposition.property, table);
    EXPECT_EQ(q.calls()[1].op, "static");
    EXPECT_EQ(q.calls()[1].number, -1);

    // Without a queue the reader refuses before reading anything.
    s.rewind();
    DQDependentReaderContext none{nullptr, &d};
    EXPECT_THROW(QvBmCondInt16Reader(none).read(&s), QvError);
    // The position is still 0, so the refused read took no bytes and the stream could be read
    // again with a proper context.
    EXPECT_EQ(s.tell(), 0u);
}

// An object of a class made by the test, so that its properties are the test's.
struct Host : QvBmObject {
    explicit Host(QvLmClass* c) : cls(c) {}
    // Property lookups on a Host go to the class given by the test. The class is held by plain
    // pointer, so it must be declared before the hosts and outlive them.
    QvRxClass* isA() const override { return cls; }
    QvLmClass* cls;
};

TEST(DynamicQueue, ResolveAssignsQueuedDataToItsObject) {
    QvLmClass cls(u"QvBmHost", QvBmObject::desc(), [] { return QvRxObjectPtr(new QvBmObject); });
    const QvLmProperty* value = cls.addProperty(u"Value", QvVariant::kInt32);
    const QvLmProperty* pair = cls.addProperty(u"Pair", QvVariant::kVariantArray);
    QvSmartPtr<QvBmObject> host(new Host(&cls));
    QvArray<QvLmVariant> two{QvLmVariant(), QvLmVariant()};
    // The array needs both places before resolving, because the second disposition writes to index
    // 1 of the value already there.
    host->setProperty(pair, QvLmVariant(two));

    RecordingDynamicQueue q;
    QvBm::Loader::ValueDisposition dv(host.get(), value);
    // With an item index, the data is meant for one element of the property's array and not for
    // the whole property.
    QvBm::Loader::ValueDisposition second(host.get(), pair, 1);
    q.addData(dv, QvLmVariant(QvVariant(int32_t(8))));
    q.addData(second, QvLmVariant(QvVariant(int32_t(2))));
    QvLmVariant got;
    host->getProperty(value, got);
    EXPECT_TRUE(got.isEmpty()) << "nothing assigned before resolving";
    // Resolves the entry for value only; the one for pair waits for its own call.
    q.resolveDispositions(dv);
    host->getProperty(value, got);
    EXPECT_EQ(got.getInt32(), 8);
    // This disposition has no item index, yet it resolves the entry queued with index 1. Object
    // and property decide the match, and the entry's own index decides where the value goes.
    q.resolveDispositions(QvBm::Loader::ValueDisposition(host.get(), pair));
    host->getProperty(pair, got);
    EXPECT_EQ(got.getVariantArray()[1].getInt32(), 2) << "the item index picks the element";
    EXPECT_TRUE(got.getVariantArray()[0].isEmpty());
    EXPECT_TRUE(q.entries()[0].resolved);
    // Two additions and two resolutions, all logged by the recording queue.
    EXPECT_EQ(q.calls().size(), 4u);
}

TEST(DynamicQueue, OneQueueForManyObjectsResolvesOnlyTheDispositionsEntriesInQueueOrder) {
    QvLmClass cls(u"QvBmQueued", QvBmObject::desc(), [] { return QvRxObjectPtr(new QvBmObject); });
    const QvLmProperty* value = cls.addProperty(u"Value", QvVariant::kInt32);
    const QvLmProperty* other = cls.addProperty(u"Other", QvVariant::kInt32);
    std::vector<QvSmartPtr<QvBmObject>> hosts;
    for (int i = 0; i < 3; ++i) hosts.emplace_back(new Host(&cls));
    auto data = [](int32_t v) { return QvLmVariant(QvVariant(v)); };
    auto got = [](const QvSmartPtr<QvBmObject>& h, const QvLmProperty* p) {
        QvLmVariant v;
        h->getProperty(p, v);
        // -1 stands for "nothing assigned", so the test data must avoid that value.
        return v.isEmpty() ? -1 : v.getInt32();
    };

    QvBmDynamicQueue q;
    // Interleaved, as a loader queues them for a whole file; the same object and property twice.
    q.addData({hosts[0].get(), value}, data(1));
    q.addData({hosts[1].get(), value}, data(2));
    q.addHandle({hosts[0].get(), value}, QvBmCondInt16(5));
    q.addData({hosts[0].get(), other}, data(3));
    q.addData({hosts[0].get(), value}, data(4));
    // The sixth entry, index 5, has neither object nor property. It can only be reached by a
    // disposition that is null in both.
    q.addData({nullptr, nullptr}, data(9));

    q.resolveDispositions({hosts[2].get(), value});  // nothing queued for it
    q.resolveDispositions({hosts[0].get(), value});
    EXPECT_EQ(got(hosts[0], value), 4) << "both values assigned, in queue order";
    EXPECT_EQ(got(hosts[0], other), -1);
    EXPECT_EQ(got(hosts[1], value), -1);
    // By index: 0 and 4 are the data for the first host's value. 2 is a handle for the same pair
    // and 3 is data for another property, so both stay unresolved.
    const std::vector<bool> resolved = {true, false, false, false, true, false};
    for (size_t i = 0; i < resolved.size(); ++i) EXPECT_EQ(q.entries()[i].resolved, resolved[i]) << i;

    // Overwrites the resolved value by hand. Had the second resolution assigned 1 and 4 again, the
    // 7 would be lost.
    hosts[0]->setProperty(value, data(7));
    q.resolveDispositions({hosts[0].get(), value});
    EXPECT_EQ(got(hosts[0], value), 7) << "resolved entries are not assigned again";
    q.resolveDispositions({hosts[1].get(), value});
    q.resolveDispositions({nullptr, nullptr});
    EXPECT_EQ(got(hosts[1], value), 2);
    EXPECT_TRUE(q.entries()[1].resolved);
    EXPECT_TRUE(q.entries()[5].resolved) << "an entry without object or property is only marked";
    EXPECT_FALSE(q.entries()[2].resolved) << "handles are not data";

    // What a failed read queued is forgotten, also by the resolution.
    q.addData({hosts[2].get(), value}, data(11));
    // Taken after the value 11 was queued, so the mark is 7 and entries 0 to 6 survive the
    // truncation.
    const size_t mark = q.entries().size();
    q.addData({hosts[2].get(), value}, data(12));
    q.addData({hosts[1].get(), other}, data(13));
    q.truncate(mark);
    // The same object and property have one entry before the mark and one after it. Only 11 may be
    // assigned; a 12 would mean that the lookup still knew a dropped entry.
    q.resolveDispositions({hosts[2].get(), value});
    q.resolveDispositions({hosts[1].get(), other});
    EXPECT_EQ(got(hosts[2], value), 11);
    EXPECT_EQ(got(hosts[1], other), -1);
    // Resolving marks entries but does not remove them, so their indices remain valid.
    EXPECT_EQ(q.entries().size(), mark);
}

TEST(DynamicQueue, AQueueOfManyEntriesKeepsThemInPlaceInOrderAndReleasesTheirValues) {
    RefAudit audit;
    {
        QvLmClass cls(u"QvBmLong", QvBmObject::desc(), [] { return QvRxObjectPtr(new QvBmObject); });
        const QvLmProperty* value = cls.addProperty(u"Value", QvVariant::kRxObject);
        QvSmartPtr<QvBmObject> host(new Host(&cls));
        auto held = [](int i) {
            // A counted object and a string in every value: a value lost or kept twice shows in the count.
            QvSmartPtr<QvBmObject> o = QvBmObject::createObject();
            QvLmVariant v{QvVariant(QvRxObjectPtr(o))};
            return std::make_pair(v, QvLmVariant(QvVariant(QvString::fromUtf8("entry " + std::to_string(i)))));
        };
        // The kind follows from the index alone, so check() can work out what each entry should be
        // without a second list.
        auto kindOf = [](size_t i) {
            return i % 3 == 0   ? QvBmDynamicQueue::EntryKind::kData
                   : i % 3 == 1 ? QvBmDynamicQueue::EntryKind::kHandle
                                : QvBmDynamicQueue::EntryKind::kStaticInteger;
        };
        std::vector<QvLmVariant> objects;
        QvBmDynamicQueue q;
        auto add = [&](size_t i) {
            switch (kindOf(i)) {
            case QvBmDynamicQueue::EntryKind::kData: {
                auto [object, text] = held(int(i));
                objects.push_back(object);
                // Data sits at multiples of 3 and alternates: 0 and 6 hold strings, 3 and 9 hold
                // objects. Both values are made each time, but only one is queued.
                q.addData({host.get(), value}, i % 2 ? object : text);
                break;
            }
            case QvBmDynamicQueue::EntryKind::kHandle:
                q.addHandle({host.get(), value}, QvBmCondInt16(int16_t(i)));
                break;
            case QvBmDynamicQueue::EntryKind::kStaticInteger:
                q.addStaticInteger({host.get(), value}, int32_t(i));
                break;
            }
        };
        auto check = [&](size_t count) {
            ASSERT_EQ(q.entries().size(), count);
            size_t i = 0;
            for (const auto& e : q.entries()) {
                ASSERT_EQ(e.kind, kindOf(i)) << i;
                if (e.kind == QvBmDynamicQueue::EntryKind::kHandle) {
                    EXPECT_EQ(e.handle.value, int16_t(i)) << i;
                } else if (e.kind == QvBmDynamicQueue::EntryKind::kStaticInteger) {
                    // Strings are compared one by one below. The objects at odd indices are not
                    // compared there, but a share lost or kept twice would upset the audit.
                    EXPECT_EQ(e.integer, int32_t(i)) << i;
                } else if (i % 2 == 0) {
                    EXPECT_EQ(e.value.getString(), QvString::fromUtf8("entry " + std::to_string(i))) << i;
                }
                ++i;
            }
            // Walking the entries must visit as many as size() reports, also after a truncation.
            EXPECT_EQ(i, count);
        };

        add(0);
        // A pointer to the first entry, compared again after 299 more. Growth that moved the
        // entries would change the address.
        const QvBmDynamicQueue::Entry* first = &q.entries()[0];
        for (size_t i = 1; i < 300; ++i) add(i);
        EXPECT_EQ(&q.entries()[0], first) << "an entry stays where it is while the queue grows";
        check(300);
        EXPECT_EQ(q.entries().back().kind, kindOf(299));

        // Back to a count inside an earlier part of the queue, then grown again past where it was.
        q.truncate(70);
        check(70);
        // Entries from 70 on are written a second time with the same kinds and values, so neither
        // a leftover nor a gap at the cut can hide.
        for (size_t i = 70; i < 200; ++i) add(i);
        check(200);
        q.truncate(0);
        EXPECT_TRUE(q.entries().empty());
        for (size_t i = 0; i < 130; ++i) add(i);
        check(130);
        // Drops the test's own shares while the queue is still full, so its entries hold the last
        // ones and its destructor has to release those objects.
        objects.clear();
    }
    EXPECT_TRUE(audit.balanced()) << "every value held by the queue is released with it";
}

// The blocks a thread's queues give back are kept for its next queue and freed when the thread
// ends; a queue on a thread whose blocks are gone still works. Under the leak checker a block that
// outlives the thread that read into it is a leak, looked for once the threads are gone.
TEST(DynamicQueue, QueuesOnThreadsThatEndKeepAndFreeTheirBlocks) {
    QvLmClass cls(u"QvBmThreaded", QvBmObject::desc(), [] { return QvRxObjectPtr(new QvBmObject); });
    const QvLmProperty* value = cls.addProperty(u"Value", QvVariant::kInt32);
    QvSmartPtr<QvBmObject> host(new Host(&cls));
    QvBm::Loader::ValueDisposition disposition(host.get(), value);
    // Written once and then only read. Each round opens a stream of its own on these bytes, so
    // every read starts at the beginning.
    QvMemoryStreamBuf handles;
    for (int i = 0; i < 200; ++i) QvBmCondInt16Writer().write(QvBmCondInt16(int16_t(i)), &handles);
    auto read = [&] {
        for (int round = 0; round < 3; ++round) {
            // Destroyed at the end of each round, so the second and third queue on a thread can
            // take up the room of the one before.
            QvBmDynamicQueue q;
            DQDependentReaderContext ctx{&q, &disposition};
            QvMemoryStreamBuf s(handles.bytes());
            // The reader puts each handle into the queue through ctx, so no explicit add is
            // needed. With the one data value that makes 201 entries.
            for (int i = 0; i < 200; ++i) QvBmCondInt16Reader(ctx).read(&s);
            q.addData(disposition, QvLmVariant(QvVariant(int32_t(round))));
            ASSERT_EQ(q.entries().size(), 201u);
            EXPECT_EQ(q.entries()[199].handle.value, 199);
        }
    };
    // Each thread is joined before the next starts, so host and the shared bytes are never used by
    // two threads at once.
    for (int t = 0; t < 3; ++t) testkit::JoinedThread(read).Join();
    // A queue that outlives its thread's blocks: destroyed by the thread's own end.
    testkit::JoinedThread([&] {
        // Thread-local objects are destroyed in reverse order of construction. This one exists
        // before it takes its first entry, so anything thread-local set up after it is already
        // gone when its destructor runs.
        static thread_local QvBmDynamicQueue late;
        late.addHandle(disposition, QvBmCondInt16(1));
        read();
    }).Join();
#ifdef STRAKE_TEST_LEAK_CHECK
    // The call returns nonzero when it finds a leak. All threads have been joined by now, so their
    // thread-local destructors have run.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blocks kept past the end of their thread";
#endif
}

TEST(DynamicQueue, HandlesAndStaticIntegersBeforeAnyDataNeitherResolveNorBlockLaterData) {
    QvLmClass cls(u"QvBmEarly", QvBmObject::desc(), [] { return QvRxObjectPtr(new QvBmObject); });
    const QvLmProperty* value = cls.addProperty(u"Value", QvVariant::kInt32);
    QvSmartPtr<QvBmObject> host(new Host(&cls));
    QvBmDynamicQueue q;
    q.addHandle({host.get(), value}, QvBmCondInt16(3));
    q.addStaticInteger({host.get(), value}, -7);
    // Nothing here is data, so this call has nothing to assign. It must also leave no mark that
    // would hide the data queued later for the same object and property.
    q.resolveDispositions({host.get(), value});
    // Drops the static integer at index 1 and keeps the handle at index 0.
    q.truncate(1);
    ASSERT_EQ(q.entries().size(), 1u);
    EXPECT_FALSE(q.entries()[0].resolved) << "a handle is no data to assign";
    EXPECT_EQ(q.entries()[0].handle.value, 3);
    EXPECT_TRUE(q.entries()[0].value.isEmpty());

    q.addData({host.get(), value}, QvLmVariant(QvVariant(int32_t(5))));
    q.resolveDispositions({host.get(), value});
    QvLmVariant got;
    host->getProperty(value, got);
    EXPECT_EQ(got.getInt32(), 5);
    EXPECT_TRUE(q.entries()[1].resolved);
    // The data entry takes index 1, where the static integer -7 stood before the truncation. Its
    // handle and integer must have their default values, with nothing left over from the earlier
    // entry.
    EXPECT_EQ(q.entries()[1].handle.value, QvBmCondInt16().value);
    EXPECT_EQ(q.entries()[1].integer, 0);
}

TEST(UnusedStorages, OneStoragePerOwnerAndClass) {
    RefAudit audit;
    {
        QvBmUnusedStoragesContainer storages;
        // The last argument makes the instances; getOrInit needs it to create a storage.
        QvLmClass storageClass(u"QvBmStorage", QvBmObject::desc(), [] { return QvRxObjectPtr(new QvBmObject); });
        auto a = QvBmObject::createObject();
        auto b = QvBmObject::createObject();
        QvSmartPtr<QvBmObject> sa = storages.getOrInit(&storageClass, a);
        // The first call created the storage, and the second finds it by the same class and owner.
        // Another owner gets a storage of its own.
        EXPECT_EQ(storages.getOrInit(&storageClass, a).get(), sa.get());
        EXPECT_NE(storages.getOrInit(&storageClass, b).get(), sa.get());
        EXPECT_EQ(storages.find(&storageClass, a.get()).get(), sa.get());
        EXPECT_EQ(storages.size(), 2u);
        // Taking back what came after the first: the later owner's storage goes, the first stays.
        storages.truncate(1);
        EXPECT_EQ(storages.size(), 1u);
        EXPECT_FALSE(storages.find(&storageClass, b.get()));
        EXPECT_EQ(storages.find(&storageClass, a.get()).get(), sa.get());
        // Once truncated away, the storage for b is made anew on the next request.
        EXPECT_NE(storages.getOrInit(&storageClass, b).get(), nullptr);
        try {
            storages.getOrInit(nullptr, a);
            FAIL();
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eNotRegistered);
        }
        // Built without a function to make instances, so no storage can be created and the call
        // throws instead of returning null.
        QvLmClass noCtor(u"QvBmNoCtor", nullptr);
        EXPECT_THROW(storages.getOrInit(&noCtor, a), QvError);
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(Listeners, RecordAndShareOneLog) {
    testkit::EventLog log;
    auto a = RecordingWritingListener::create("A", &log);
    auto r = RecordingReadingListener::create("R", &log);
    auto object = QvBmObject::createObject();
    a->onObjectWriting(object);
    r->onObjectCreated(object);
    r->onObjectRead(object);
    EXPECT_EQ(log.joined(), "A writing QvBmObject, R created QvBmObject, R read QvBmObject");
    // The call made above already counts as the first, so the very next one throws.
    a->throwOnCall = 2;
    EXPECT_THROW(a->onObjectWriting(object), QvError);
    // The failed call left no object behind: the list still holds the one from the first call.
    EXPECT_EQ(a->objects().size(), 1u);
}

}  // namespace

namespace {

TEST(ReadingContext, TheLastCopyReleasesTargetThenListenersThenStorages) {
    testkit::EventLog log;
    struct Target : QvBmObject {
        explicit Target(testkit::EventLog* l) : log(l) {}
        ~Target() override { log->add("target"); }
        testkit::EventLog* log;
    };
    struct Listener : RecordingReadingListener {
        // The base class gets a null log, so the only entry from this listener is the one its
        // destructor writes.
        explicit Listener(testkit::EventLog* l) : RecordingReadingListener("L", nullptr), log(l) {}
        ~Listener() override { log->add("listener"); }
        testkit::EventLog* log;
    };
    {
        QvBmExDynamicTypeReadingContext ctx;
        // The context holds the only share of the target, and likewise of the listener and the
        // storages, so each destructor runs as the context lets go of that part.
        ctx.target = QvSmartPtr<QvBmObject>(new Target(&log));
        ctx.listeners.append(QvRxObjectImpl<Listener>::createObject(&log));
        ctx.storagesContainer = std::shared_ptr<QvBmUnusedStoragesContainer>(new QvBmUnusedStoragesContainer,
                                                                             [&log](QvBmUnusedStoragesContainer* p) {
                                                                                 // Logged by a deleter of the test's own, since the
                                                                                 // container itself reports nothing.
                                                                                 log.add("storages");
                                                                                 delete p;
                                                                             });
    }
    // C++ destroys members in reverse order of declaration, so moving a field within the context
    // could change this sequence.
    EXPECT_EQ(log.joined(), "target, listener, storages");
}

}  // namespace
