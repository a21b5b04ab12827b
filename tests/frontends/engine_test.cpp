// The parallel task queue engine: bounds, order, cancellation and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <system_error>

#include "Looked.h"
#include "outfeed/ParallelTaskQueueEngine.h"
#include "testkit/joined_thread.h"

using outfeed::ParallelTaskQueueEngine;
using namespace std::chrono_literals;

namespace {

struct Item {
    int value;
};
using Engine = ParallelTaskQueueEngine<int, Item>;

// Drives the engine as its owner does; stops after `stopAfter` items when given.
struct Outcome {
    std::vector<int> items;
    bool cancelled = false;
};

template <typename AnEngine>
Outcome Drive(AnEngine& engine, size_t argCount, int stopAfter = -1, std::stop_source* source = nullptr) {
    Outcome o;
    bool stoppedByUs = false;
    for (size_t pass = 0; pass < argCount; ++pass) {
        if (!engine.ExecuteTaskForSerialDebugMode()) continue;
        std::unique_ptr<Item> item;
        if (!engine.PopAtQueue(item, o.cancelled)) break;
        o.items.push_back(item->value);
        if (stopAfter >= 0 && static_cast<int>(o.items.size()) == stopAfter) {
            stoppedByUs = true;
            break;
        }
    }
    if (stoppedByUs || o.cancelled) EXPECT_TRUE(engine.Cancel());
    else engine.WaitComplete();
    return o;
}

std::vector<int> Range(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

struct EngineCase {
    const char* name;
    int args;
    bool serial;
    int workers, queue;
    bool cancelFirst;  // the shared source is cancelled before Start
    int stopAfter;     // the owner stops after this many items (-1: never)
    std::function<std::unique_ptr<Item>(int)> work;
    size_t wantItems;  // for runs that are not stopped
    bool wantCancelled;
};

std::unique_ptr<Item> Same(int v) { return std::make_unique<Item>(Item{v}); }

class EngineTable : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineTable, Runs) {
    const auto& c = GetParam();
    std::stop_source source;
    if (c.cancelFirst) source.request_stop();
    std::atomic<int> running{0}, highest{0};
    Engine engine(c.workers, c.queue, source, c.serial);
    engine.Start(
        [&](const int& v, void* tag) {
            EXPECT_EQ(tag, &source);
            int now = ++running;
            for (int h = highest; now > h && !highest.compare_exchange_weak(h, now);) {
            }
            std::this_thread::sleep_for(200us);
            --running;
            return c.work(v);
        },
        Range(c.args), &source);
    Outcome o = Drive(engine, c.args, c.stopAfter);
    EXPECT_EQ(o.cancelled, c.wantCancelled);
    size_t want = c.stopAfter < 0 ? c.wantItems : static_cast<size_t>(c.stopAfter);
    EXPECT_EQ(o.items.size(), want);
    EXPECT_LE(highest.load(), c.serial ? 1 : c.workers);
    EXPECT_LE(engine.HighestQueueCount(), static_cast<size_t>(c.queue));
    std::set<int> distinct(o.items.begin(), o.items.end());
    EXPECT_EQ(distinct.size(), o.items.size());
    if (c.serial) {
        EXPECT_TRUE(std::is_sorted(o.items.begin(), o.items.end()));
    }
    // Stopping by the owner cancels the shared source; running to the end leaves it alone.
    EXPECT_EQ(source.stop_requested(), c.cancelFirst || (c.stopAfter >= 0 && !c.serial));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineTable,
    ::testing::Values(EngineCase{"Empty", 0, false, 4, 16, false, -1, Same, 0, false},
                      EngineCase{"AllItems", 200, false, 4, 16, false, -1, Same, 200, false},
                      EngineCase{"OneWorkerQueueOfOne", 50, false, 1, 1, false, -1, Same, 50, false},
                      EngineCase{"MoreWorkersThanArgs", 3, false, 8, 2, false, -1, Same, 3, false},
                      EngineCase{"SomeYieldNothing", 100, false, 4, 16, false, -1,
                                 [](int v) { return v % 3 ? Same(v) : nullptr; }, 66, false},
                      EngineCase{"WorkerFailure", 100, false, 4, 16, false, -1,
                                 [](int v) {
                                     if (v == 17) throw std::runtime_error("boom");
                                     return Same(v);
                                 },
                                 99, false},
                      EngineCase{"CancelledBeforeStart", 100, false, 4, 16, true, -1, Same, 0, true},
                      EngineCase{"OwnerStopsMidway", 500, false, 4, 16, false, 10, Same, 0, false},
                      EngineCase{"Serial", 50, true, 4, 16, false, -1, Same, 50, false},
                      EngineCase{"SerialSomeYieldNothing", 50, true, 4, 16, false, -1,
                                 [](int v) { return v % 2 ? Same(v) : nullptr; }, 25, false},
                      EngineCase{"SerialCancelledBeforeStart", 50, true, 4, 16, true, -1, Same, 0, true}),
    [](const auto& info) { return info.param.name; });

TEST(Engine, CancelWhileWorkersWaitOnAFullQueue) {
    std::stop_source source;
    Engine engine(4, 2, source);
    std::atomic<int> calls{0};
    engine.Start(
        [&](const int& v, void*) {
            ++calls;
            return Same(v);
        },
        Range(10000), nullptr);
    // Take nothing: two items fill the queue and the four workers block on it.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (calls < 6 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 6);
    EXPECT_EQ(engine.HighestQueueCount(), 2u);
    auto t0 = std::chrono::steady_clock::now();
    source.request_stop();  // as the task manager's reply would
    std::unique_ptr<Item> item;
    bool cancelled = false;
    EXPECT_FALSE(engine.PopAtQueue(item, cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(item);
    EXPECT_TRUE(engine.Cancel());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);  // generous for loaded machines
    EXPECT_EQ(calls.load(), 6);                            // no worker started after the cancellation
}

TEST(Engine, CancelDuringTheWaitForAnItem) {
    std::stop_source source;
    Engine engine(2, 4, source);
    // Workers that finish only once the source is cancelled: their items are dropped.
    engine.Start(
        [&](const int&, void*) {
            while (!source.stop_requested()) std::this_thread::sleep_for(1ms);
            return Same(0);
        },
        Range(2), nullptr);
    testkit::JoinedThread canceller([&] {
        std::this_thread::sleep_for(30ms);
        source.request_stop();
    });
    std::unique_ptr<Item> item;
    bool cancelled = false;
    EXPECT_FALSE(engine.PopAtQueue(item, cancelled));
    EXPECT_TRUE(cancelled);
    canceller.Join();
    EXPECT_TRUE(engine.Cancel());
}

TEST(Engine, CancelAfterTheEndAndBeforeStart) {
    std::stop_source source;
    Engine idle(4, 16, source);
    EXPECT_FALSE(idle.Cancel());  // not started
    Engine engine(4, 16, source);
    engine.Start([](const int& v, void*) { return Same(v); }, Range(20), nullptr);
    Outcome o = Drive(engine, 20);
    EXPECT_EQ(o.items.size(), 20u);
    EXPECT_TRUE(engine.Cancel());
    EXPECT_TRUE(source.stop_requested());
    // In serial mode Cancel does nothing, and a failure of the work function reaches the owner.
    std::stop_source other;
    Engine serial(4, 16, other, true);
    serial.Start(
        [](const int& v, void*) -> std::unique_ptr<Item> {
            if (v == 1) throw std::runtime_error("x");
            return Same(v);
        },
        Range(3), nullptr);
    EXPECT_TRUE(serial.ExecuteTaskForSerialDebugMode());
    EXPECT_THROW(serial.ExecuteTaskForSerialDebugMode(), std::runtime_error);
    EXPECT_TRUE(serial.Cancel());
    EXPECT_FALSE(other.stop_requested());
}

TEST(Engine, DroppedWithoutWaitingStopsItsWorkers) {
    std::stop_source source;
    {
        Engine engine(4, 1, source);
        engine.Start([](const int& v, void*) { return Same(v); }, Range(1000), nullptr);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(source.stop_requested());
}

// A worker that runs out of memory fails the engine: the owner learns of it instead of
// getting fewer items as if the rest had yielded nothing.
TEST(Engine, RunningOutOfMemoryInAWorkerIsAFailure) {
    std::stop_source source;
    Engine engine(4, 2, source);
    engine.Start(
        [](const int& v, void*) -> std::unique_ptr<Item> {
            if (v == 100) throw std::bad_alloc();
            return Same(v);
        },
        Range(1000), nullptr);
    Outcome o = Drive(engine, 1000);
    EXPECT_FALSE(o.cancelled);
    EXPECT_LT(o.items.size(), 1000u);
    kelvane::Error failure = engine.Failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.Text(), "out of memory");
    EXPECT_EQ(failure.Code(), 0);
    EXPECT_FALSE(source.stop_requested());
}

// Threads of which only the first `room` can be started, as where the user's process limit
// (ulimit -u) leaves no room for more; `asked` counts the starts asked for.
class FewThreads {
public:
    static inline std::atomic<int> room{0}, asked{0};
    FewThreads() = default;
    template <typename Body>
    explicit FewThreads(Body&& body) {
        ++asked;
        if (room.fetch_sub(1) <= 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        thread_ = std::thread(std::forward<Body>(body));
    }
    bool joinable() const { return thread_.joinable(); }
    void join() { thread_.join(); }

private:
    std::thread thread_;
};

// A thread that cannot be started, the producer or a worker, fails the engine, said with the
// thread: no item reaches the owner, its wait ends, the threads that did start end, no other
// thread is asked for after it, and the shared source is left alone. It is no failure of a
// worker's, which would end that worker alone.
TEST(Engine, AThreadThatCannotBeStartedIsAFailureThatNamesIt) {
    struct Case {
        int room;
        const char* said;
    };
    for (const auto& c : std::vector<Case>{{0, "cannot start the producer thread"},
                                           {1, "cannot start worker thread 1 of 4"},
                                           {2, "cannot start worker thread 2 of 4"},
                                           {3, "cannot start worker thread 3 of 4"}}) {
        FewThreads::room = c.room;
        FewThreads::asked = 0;
        std::stop_source source;
        ParallelTaskQueueEngine<int, Item, FewThreads> engine(4, 2, source);
        // Each item waits for the failure, so that none could come before it.
        engine.Start(
            [&](const int& v, void*) {
                while (!fetest::Failed(engine.Failure())) std::this_thread::sleep_for(1ms);
                return Same(v);
            },
            Range(1000), nullptr);
        Outcome o = Drive(engine, 1000);
        EXPECT_FALSE(o.cancelled) << c.said;
        EXPECT_EQ(o.items, std::vector<int>{}) << c.said;
        kelvane::Error failure = engine.Failure();
        ASSERT_TRUE(failure) << c.said;
        EXPECT_EQ(failure.Text(), std::string(c.said) + ": " + std::strerror(EAGAIN));
        EXPECT_EQ(failure.Code(), EAGAIN) << c.said;
        EXPECT_FALSE(source.stop_requested()) << c.said;
        EXPECT_EQ(FewThreads::asked, c.room + 1) << c.said;  // those that started, and the one that did not
    }
}

}  // namespace
