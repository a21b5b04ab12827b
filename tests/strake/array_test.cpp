/*
 * Checks that QvArray copies share one counted buffer and that a change to one copy leaves the
 * others as they were. The tests compare bufferId and bufferRefs before and after each operation,
 * and use element types that log their destruction to fix the order of release. Allocation
 * failures are injected to see that a failed growth or copy leaves the contents alone. Where a
 * RefAudit is used, arrays must give up their buffers before it is asked for its balance.
 */
#include <strake/strake.h>
#include <testkit/joined_thread.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the order in which elements are destroyed.
struct Tracked {
    // Null means nothing is recorded. A test that sets it must reset it before its own vector
    // dies, or a later Tracked would write to a dead object.
    static std::vector<int>* destroyed;
    int id = 0;
    Tracked() = default;
    explicit Tracked(int i) : id(i) {}
    Tracked(const Tracked&) = default;
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() {
        // Temporaries and copies are recorded too, so a test clears the list after filling its
        // array. Elements with id 0, the default, leave no trace.
        if (destroyed && id) destroyed->push_back(id);
    }
    bool operator==(const Tracked& o) const { return id == o.id; }
};
std::vector<int>* Tracked::destroyed = nullptr;

TEST(QvArray, CopiesShareOneBufferUntilOneOfThemChanges) {
    QvArray<int32_t> a{1, 2, 3};
    QvArray<int32_t> b = a;
    EXPECT_EQ(a.bufferId(), b.bufferId());
    EXPECT_EQ(a.bufferRefs(), 2);

    b.setAt(1, 20);
    EXPECT_NE(a.bufferId(), b.bufferId());
    EXPECT_EQ(a.bufferRefs(), 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(b[1], 20);

    // Every mutating operation copies first.
    const std::vector<std::function<void(QvArray<int32_t>&)>> changes = {
        [](auto& x) { x.append(9); },    [](auto& x) { x.removeAt(0); }, [](auto& x) { x.insertAt(0, 7); },
        [](auto& x) { x[0] = 5; },       [](auto& x) { x.removeAll(); }, [](auto& x) { x.setLogicalLength(5); },
        [](auto& x) { *x.begin() = 8; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        QvArray<int32_t> copy = a;
        changes[i](copy);
        // The copy is still alive here, so a count of 1 on a proves that the change moved the copy
        // to another buffer and gave up its share.
        EXPECT_EQ(a, (QvArray<int32_t>{1, 2, 3})) << "change " << i;
        EXPECT_EQ(a.bufferRefs(), 1) << "change " << i;
    }
}

TEST(QvArray, EmptyArraysShareTheEmptyBufferWhichIsNeverFreed) {
    testkit::RefAudit audit;
    // Other empty arrays may hold the shared buffer already, so the checks use the difference and
    // not a fixed count.
    int32_t before = qvArrayEmptyBuffer()->refs.load();
    {
        QvArray<int32_t> a;
        QvArray<QvString> b;
        EXPECT_TRUE(a.usesSharedEmptyBuffer());
        // The element types differ, yet the buffer is the same one.
        EXPECT_EQ(a.bufferId(), b.bufferId());
        EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), before + 2);
        EXPECT_EQ(a.begin(), nullptr);
        EXPECT_EQ(a.end(), nullptr);
    }
    EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), before);
    // An array emptied by removal keeps its own buffer; the shared one stays untouched.
    QvArray<int32_t> c{1};
    c.removeAll();
    EXPECT_FALSE(c.usesSharedEmptyBuffer());
    // c outlives the audit check below, so it gives up its own buffer first.
    c = QvArray<int32_t>();
    EXPECT_TRUE(audit.balanced());
}

TEST(QvArray, LastReferenceDestroysElementsLastToFirst) {
    std::vector<int> order;
    Tracked::destroyed = &order;
    {
        QvArray<Tracked> a;
        for (int i = 1; i <= 4; ++i) a.append(Tracked(i));
        // Appending destroyed the temporaries, and possibly elements moved during growth. Only the
        // final release is to be recorded.
        order.clear();
        QvArray<Tracked> b = a;
        a = QvArray<Tracked>();
        EXPECT_TRUE(order.empty()) << "b still holds the buffer";
    }
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
    Tracked::destroyed = nullptr;
}

TEST(QvArray, SmartPointerElementsAreReleasedLastToFirst) {
    testkit::EventLog log;
    struct Noisy : QvRxObject {
        Noisy(testkit::EventLog* l, int i) : log(l), id(i) {}
        ~Noisy() override { log->add("gone " + std::to_string(id)); }
        testkit::EventLog* log;
        int id;
    };
    {
        QvArray<QvSmartPtr<QvRxObject>> a;
        a.append(QvRxObjectImpl<Noisy>::createObject(&log, 1));
        a.append(QvSmartPtr<QvRxObject>());  // null elements are skipped
        a.append(QvRxObjectImpl<Noisy>::createObject(&log, 3));
    }
    EXPECT_EQ(log.joined(), "gone 3, gone 1");
}

TEST(QvArray, CannotGrowRaisesError9AndKeepsItsContents) {
    testkit::RefAudit audit;
    {
        QvArray<int32_t> a{1, 2};
        a.setGrowLength(1);
        // Length and room are both held at two, so the third element needs a new allocation, which
        // is the one made to fail.
        a.reserve(2);
        strake::testing::failNextAllocations(1);
        try {
            a.append(3);
            FAIL() << "no error";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), 9);
        }
        // The single failure was used up by the append, so the array built here for comparison can
        // allocate.
        EXPECT_EQ(a, (QvArray<int32_t>{1, 2}));

        // Copy-on-write that cannot allocate also fails cleanly.
        QvArray<int32_t> b = a;
        strake::testing::failNextAllocations(1);
        EXPECT_THROW(b.setAt(0, 5), QvError);
        // Read through const: the plain operator[] would give b a buffer of its own and spoil the
        // sharing checked on the next line.
        EXPECT_EQ(std::as_const(b)[0], 1);
        EXPECT_EQ(a.bufferId(), b.bufferId()) << "still shared after the failed copy";

        EXPECT_THROW(a.setLogicalLength(-1), QvError_InvalidIndex);
    }
    // A failure still armed would otherwise hit an allocation in a later test.
    strake::testing::resetAllocationFailures();
    EXPECT_TRUE(audit.balanced());
}

TEST(QvArray, IndexChecks) {
    QvArray<int32_t> a{1, 2, 3};
    EXPECT_THROW(a.at(3), QvError_InvalidIndex);
    EXPECT_THROW(a.at(-1), QvError_InvalidIndex);
    EXPECT_THROW(a.removeAt(3), QvError_InvalidIndex);
    EXPECT_THROW(a.insertAt(4, 0), QvError_InvalidIndex);
    // Inserting at the length itself is allowed and appends, while 4 was refused above for a
    // length of 3. Removal needs an existing element, so there 3 is already out of range.
    a.insertAt(3, 4);
    a.insertAt(0, 0);
    EXPECT_EQ(a, (QvArray<int32_t>{0, 1, 2, 3, 4}));
    a.removeAt(2);
    EXPECT_EQ(a, (QvArray<int32_t>{0, 1, 3, 4}));
}

TEST(QvArray, AppendOfOwnElementSurvivesReallocation) {
    QvArray<QvString> a;
    a.append(QvString(u"first"));
    // The argument refers into the array's own buffer. When growth replaces that buffer, the value
    // must have been taken before the old one is released.
    for (int i = 0; i < 40; ++i) a.append(a[0]);
    EXPECT_EQ(a.length(), 41);
    EXPECT_EQ(a.last(), QvString(u"first"));
    // The source grows with the target here, so its length has to be fixed beforehand: 41 elements
    // plus 41 gives 82.
    a.append(a);
    EXPECT_EQ(a.length(), 82);
}

TEST(QvArray, CountsStayBalancedUnderManyThreads) {
    testkit::RefAudit audit;
    QvArray<QvString> shared;
    for (int i = 0; i < 16; ++i) shared.append(QvString(u"item"));
    const void* id = shared.bufferId();
    std::atomic<bool> wrong{false};
    std::vector<testkit::JoinedThread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                QvArray<QvString> copy = shared;  // shares
                QvArray<QvString> other(copy);
                // Spreads the writes: each thread changes its copy in every seventh round, most of
                // them in different rounds from one another.
                if (i % 7 == t % 7) {
                    other.setAt(0, QvString(u"changed"));  // copies, leaves shared alone
                    if (other.bufferId() == id) wrong = true;
                }
                if (copy[0] != QvString(u"item")) wrong = true;
            }
        });
    }
    for (auto& th : threads) th.Join();
    EXPECT_FALSE(wrong.load());
    // Every thread has been joined, so all their copies are gone and any surplus would be a lost
    // decrement.
    EXPECT_EQ(shared.bufferRefs(), 1);
    EXPECT_EQ(shared[0], QvString(u"item"));
    shared = QvArray<QvString>();
    EXPECT_TRUE(audit.balanced());
}

TEST(QvArray, MemoryElementsAreCopiedAsBytes) {
    QvArray<QvGePoint3d, QvMemoryAllocator<QvGePoint3d>> a;
    a.append(QvGePoint3d(1, 2, 3));
    auto b = a;
    // Writing through the reference from operator[] must detach b first, with this allocator as
    // well.
    b[0].x = 9;
    EXPECT_EQ(a[0], QvGePoint3d(1, 2, 3));
    EXPECT_EQ(b[0], QvGePoint3d(9, 2, 3));
}

}  // namespace
