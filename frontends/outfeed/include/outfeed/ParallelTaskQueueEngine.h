// A producer and consumer engine: a work function runs on every argument of a list on at most
// maxThreadCount worker threads, and its results reach one consumer through a bounded queue in
// the order the workers finish. A shared cancellation source stops it. In serial mode the work
// function runs on the consumer's thread, one argument per ExecuteTaskForSerialDebugMode call.
// Running out of memory, or of threads, stops the engine as a failure (Failure, an Error) instead
// of dropping items unseen; a thread that cannot be started is no failure of a worker's, and the
// failure says which it was. `Thread` starts the threads (std::thread; a test gives one that
// cannot always be started, as where a process limit leaves no room).
//
// Items pass through the queue a few microseconds apart, while waking a sleeping thread takes
// longer than that, and on a busy machine a woken thread may wait long for a processor. So a
// waiting thread is woken for a batch, not for each item: the consumer, asleep on an empty
// queue, once a quarter of the queue is there (or within a millisecond of the first item), so
// that the rest of the queue leaves the workers room while it wakes; the workers, asleep on a
// full queue, once half of it has gone. The consumer wakes one of them, and each woken worker
// the next while there is room, so that the waking is not all the consumer's. Nothing spins: a
// thread that waits gives its processor to the others.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kelvane/Error.h"

namespace outfeed {

template <typename TaskArg, typename GenerateItem, typename Thread = std::thread>
class ParallelTaskQueueEngine {
public:
    // Gives the item for one argument, or none when the argument yields nothing.
    using CreateQueueFunc = std::function<std::unique_ptr<GenerateItem>(const TaskArg&, void* exTag)>;

    ParallelTaskQueueEngine(int maxThreadCount, int maxQueueCount, std::stop_source cancelTokenSource,
                            bool isSerialDebugMode = false)
        : maxThreadCount_(maxThreadCount < 1 ? 1 : maxThreadCount),
          maxQueueCount_(maxQueueCount < 1 ? 1 : static_cast<size_t>(maxQueueCount)),
          cancelTokenSource_(std::move(cancelTokenSource)), isSerialDebugMode_(isSerialDebugMode) {}

    // The owner waits or cancels before it drops the engine; should it not, the workers are
    // stopped here without touching the shared source.
    ~ParallelTaskQueueEngine() {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            halted_.store(true, std::memory_order_relaxed);
        }
        WakeAll();
        if (mainTask_.joinable()) mainTask_.join();
        onStop_.reset();
    }
    ParallelTaskQueueEngine(const ParallelTaskQueueEngine&) = delete;
    ParallelTaskQueueEngine& operator=(const ParallelTaskQueueEngine&) = delete;

    bool Start(CreateQueueFunc func, std::vector<TaskArg> args, void* exTag) {
        func_ = std::move(func);
        args_ = std::move(args);
        exTag_ = exTag;
        started_ = true;
        if (!isSerialDebugMode_) {
            // One callback for the engine's life wakes every waiting thread when the shared
            // source is cancelled (at once, when it is cancelled already).
            onStop_.emplace(cancelTokenSource_.get_token(), OnStop{this});
            try {
                mainTask_ = Thread([this] { Produce(); });
            } catch (const std::system_error& e) {
                Fail(NotStarted(e, "the producer thread"));
            } catch (const std::bad_alloc&) {
                Fail(OutOfMemory());
            }
        }
        return true;
    }

    // True with an item; false when nothing more will come, or when cancellation stopped the
    // wait, the latter with isSetCancel set, or when the engine failed (Failure).
    bool PopAtQueue(std::unique_ptr<GenerateItem>& item, bool& isSetCancel) {
        std::stop_token token = cancelTokenSource_.get_token();
        std::unique_lock lock(mutex_);
        if (!isSerialDebugMode_)
            while (queue_.empty() && !complete_ && !Stopping(token)) {
                // Woken for a batch; the first item waits no longer than this for the rest.
                consumerWaiting_ = true;
                itemArrived_.wait_for(lock, kBatchWait);
                consumerWaiting_ = false;
            }
        if (failure_) {
            item.reset();
            return false;
        }
        if (token.stop_requested()) {
            isSetCancel = true;
            if (!queue_.empty()) Take();
            item.reset();
            return false;
        }
        if (queue_.empty()) return false;
        item = Take();
        bool wake = workersWaiting_ > 0 && !roomSignalled_ && queue_.size() <= maxQueueCount_ / 2;
        if (wake) roomSignalled_ = true;
        lock.unlock();
        if (wake) roomMade_.notify_one();
        return true;
    }

    bool ExecuteTaskForSerialDebugMode() {
        if (!isSerialDebugMode_) return true;
        if (taskArgIndex_ >= args_.size()) return false;
        auto item = func_(args_[taskArgIndex_++], exTag_);
        if (!item) return false;
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(item));
        return true;
    }

    bool Cancel() {
        if (isSerialDebugMode_) return true;
        if (!started_) return false;
        cancelTokenSource_.request_stop();
        WaitComplete();
        return true;
    }

    void WaitComplete() {
        if (!isSerialDebugMode_ && mainTask_.joinable()) mainTask_.join();
    }

    // What stopped the engine: running out of memory ("out of memory", no error number), or a
    // thread that could not be started, named, with the error number of the cause ("cannot start
    // worker thread 2 of 4: Resource temporarily unavailable"); no error while it runs as it
    // should.
    kelvane::Error Failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }

    // For tests: the most items that waited in the queue at once.
    size_t HighestQueueCount() const {
        std::lock_guard lock(mutex_);
        return highestQueueCount_;
    }

private:
    struct OnStop {
        ParallelTaskQueueEngine* engine;
        void operator()() const noexcept {
            {
                std::lock_guard lock(engine->mutex_);
                engine->stopped_ = true;
            }
            engine->WakeAll();
        }
    };

    bool Stopping(const std::stop_token& token) const {
        return stopped_ || token.stop_requested() || abandoned_ || failure_;
    }

    void WakeAll() {
        itemArrived_.notify_all();
        roomMade_.notify_all();
    }

    std::unique_ptr<GenerateItem> Take() {
        auto item = std::move(queue_.front());
        queue_.pop_front();
        return item;
    }

    // How many items make a batch for the consumer: a quarter of the queue.
    size_t Batch() const { return std::max<size_t>(1, maxQueueCount_ / 4); }
    static constexpr std::chrono::milliseconds kBatchWait{1};

    // The first failure stops the engine; those after it are of its stop.
    void Fail(kelvane::Error e) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::move(e);
            else e.Drop();
            halted_.store(true, std::memory_order_relaxed);
        }
        WakeAll();
    }

    // A worker or thread that ran out of memory; the text fits in a string's own room, so that
    // saying it needs none.
    static kelvane::Error OutOfMemory() { return kelvane::Error::Said("out of memory"); }
    // The failure to start a thread, said with the thread.
    static kelvane::Error NotStarted(const std::system_error& e, const std::string& thread) {
        return kelvane::Error::Of("cannot start " + thread, "", e.code().value());
    }

    // The producer keeps maxThreadCount workers, each taking the next argument as soon as it
    // is free, so that at most that many items are built at once; it completes the queue once
    // every worker has ended.
    void Produce() {
        std::stop_token token = cancelTokenSource_.get_token();
        std::vector<Thread> workers;
        size_t count = std::min(static_cast<size_t>(maxThreadCount_), args_.size());
        try {
            workers.reserve(count);
            for (size_t i = 0; i < count && !token.stop_requested(); ++i) {
                try {
                    workers.emplace_back([this, token] { Work(token); });
                } catch (const std::system_error& e) {
                    Fail(NotStarted(e, "worker thread " + std::to_string(i + 1) + " of " + std::to_string(count)));
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            Fail(OutOfMemory());
        }
        for (auto& w : workers) w.join();
        {
            std::lock_guard lock(mutex_);
            complete_ = true;
        }
        itemArrived_.notify_all();
    }

    void Work(std::stop_token token) {
        for (;;) {
            if (token.stop_requested() || halted_.load(std::memory_order_relaxed)) return;
            size_t index = next_.fetch_add(1, std::memory_order_relaxed);
            if (index >= args_.size()) return;
            std::unique_ptr<GenerateItem> item;
            try {
                item = func_(args_[index], exTag_);
            } catch (const std::bad_alloc&) {
                Fail(OutOfMemory());
                return;
            } catch (...) {
                // A failing argument yields nothing; the others go on.
            }
            if (!item) continue;
            std::unique_lock lock(mutex_);
            while (queue_.size() >= maxQueueCount_ && !Stopping(token)) {
                ++workersWaiting_;
                roomMade_.wait(lock);
                --workersWaiting_;
                roomSignalled_ = false;
            }
            if (Stopping(token)) return;  // the item is dropped
            try {
                queue_.push_back(std::move(item));
            } catch (const std::bad_alloc&) {
                lock.unlock();
                Fail(OutOfMemory());
                return;
            }
            if (queue_.size() > highestQueueCount_) highestQueueCount_ = queue_.size();
            bool wake = consumerWaiting_ && queue_.size() >= Batch();
            // The next waiting worker, while there is room for its item.
            bool next = workersWaiting_ > 0 && !roomSignalled_ && queue_.size() < maxQueueCount_;
            if (next) roomSignalled_ = true;
            lock.unlock();
            if (wake) itemArrived_.notify_one();
            if (next) roomMade_.notify_one();
        }
    }

    const int maxThreadCount_;
    const size_t maxQueueCount_;
    std::stop_source cancelTokenSource_;  // shared with others, not owned
    const bool isSerialDebugMode_;

    CreateQueueFunc func_;
    std::vector<TaskArg> args_;
    void* exTag_ = nullptr;
    bool started_ = false;
    size_t taskArgIndex_ = 0;  // serial mode

    Thread mainTask_;
    mutable std::mutex mutex_;
    std::condition_variable itemArrived_;  // for the consumer
    std::condition_variable roomMade_;     // for workers with an item and a full queue
    std::deque<std::unique_ptr<GenerateItem>> queue_;
    bool consumerWaiting_ = false;
    int workersWaiting_ = 0;
    bool roomSignalled_ = false;       // a waiting worker is being woken for room
    std::atomic<size_t> next_{0};      // the next argument a worker takes
    std::atomic<bool> halted_{false};  // abandoned_ or failure_, likewise
    bool complete_ = false;
    bool stopped_ = false;  // the shared source was cancelled
    bool abandoned_ = false;
    kelvane::Error failure_;
    size_t highestQueueCount_ = 0;
    std::optional<std::stop_callback<OnStop>> onStop_;
};

}  // namespace outfeed
