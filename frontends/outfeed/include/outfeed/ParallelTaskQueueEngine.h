// A producer and consumer engine: a work function runs on every argument of a list on at most
// maxThreadCount worker threads, and its results reach one consumer through a bounded queue in
// the order the workers finish. A shared cancellation source stops it. In serial mode the work
// function runs on the consumer's thread, one argument per ExecuteTaskForSerialDebugMode call.
// Running out of memory, or of threads, stops the engine as a failure (Failure) instead of
// dropping items unseen.
//
// Items pass through the queue a few microseconds apart, while a thread put to sleep takes
// longer than that to wake: a thread that waits (the consumer for an item, a worker for room)
// first looks again for a moment, and only then sleeps, to be woken by the thread that brings
// what it waits for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace outfeed {

template <typename TaskArg, typename GenerateItem>
class ParallelTaskQueueEngine {
public:
    // Gives the item for one argument, or none when the argument yields nothing.
    using CreateQueueFunc = std::function<std::unique_ptr<GenerateItem>(const TaskArg&, void* exTag)>;

    ParallelTaskQueueEngine(int maxThreadCount, int maxQueueCount, std::stop_source cancelTokenSource,
                            bool isSerialDebugMode = false)
        : maxThreadCount_(maxThreadCount < 1 ? 1 : maxThreadCount),
          maxQueueCount_(maxQueueCount < 1 ? 1 : static_cast<size_t>(maxQueueCount)),
          cancelTokenSource_(std::move(cancelTokenSource)),
          isSerialDebugMode_(isSerialDebugMode) {}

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
            mainTask_ = std::thread([this] { Produce(); });
        }
        return true;
    }

    // True with an item; false when nothing more will come, or when cancellation stopped the
    // wait, the latter with isSetCancel set, or when the engine failed (Failure).
    bool PopAtQueue(std::unique_ptr<GenerateItem>& item, bool& isSetCancel) {
        std::stop_token token = cancelTokenSource_.get_token();
        if (!isSerialDebugMode_)
            LookAgain(std::chrono::steady_clock::now() + kLookFor, [&] {
                return queued_.load(std::memory_order_relaxed) > 0 || finished_.load(std::memory_order_relaxed);
            });
        std::unique_lock lock = Lock();
        if (!isSerialDebugMode_)
            while (queue_.empty() && !complete_ && !Stopping(token)) {
                ++consumerWaiting_;
                itemArrived_.wait(lock);
                --consumerWaiting_;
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
        bool wake = workersWaiting_ > 0;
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
        queued_.store(queue_.size(), std::memory_order_relaxed);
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

    // What stopped the engine: std::bad_alloc from a worker, or the failure to start one; none
    // while it runs as it should.
    std::exception_ptr Failure() const {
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
        queued_.store(queue_.size(), std::memory_order_relaxed);
        return item;
    }

    // Looks for what a thread waits for, a little longer than a sleep and a wake would take,
    // giving way to other threads now and then should the processors all be busy.
    static constexpr std::chrono::microseconds kLookFor{200};

    template <typename Ready>
    static void LookAgain(std::chrono::steady_clock::time_point until, Ready ready) {
        for (int i = 1; !ready(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return;
        }
    }

    void Fail(std::exception_ptr e) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = e;
            halted_.store(true, std::memory_order_relaxed);
        }
        WakeAll();
    }

    // The lock is held for a few instructions at a time: a thread that finds it taken tries
    // again for a moment before it sleeps.
    std::unique_lock<std::mutex> Lock() const {
        std::unique_lock lock(mutex_, std::try_to_lock);
        for (int i = 0; i < 128 && !lock.owns_lock(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            lock.try_lock();
        }
        if (!lock.owns_lock()) lock.lock();
        return lock;
    }

    // The producer keeps maxThreadCount workers, each taking the next argument as soon as it
    // is free, so that at most that many items are built at once; it completes the queue once
    // every worker has ended.
    void Produce() {
        std::stop_token token = cancelTokenSource_.get_token();
        std::vector<std::thread> workers;
        size_t count = std::min(static_cast<size_t>(maxThreadCount_), args_.size());
        try {
            workers.reserve(count);
            for (size_t i = 0; i < count && !token.stop_requested(); ++i)
                workers.emplace_back([this, token] { Work(token); });
        } catch (...) {
            Fail(std::current_exception());
        }
        for (auto& w : workers) w.join();
        {
            std::lock_guard lock(mutex_);
            complete_ = true;
        }
        finished_.store(true, std::memory_order_relaxed);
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
                Fail(std::current_exception());
                return;
            } catch (...) {
                // A failing argument yields nothing; the others go on.
            }
            if (!item) continue;
            // Room made by one take is taken by one worker: the others look again instead of
            // going to sleep at once.
            auto until = std::chrono::steady_clock::now() + kLookFor;
            std::unique_lock<std::mutex> lock;
            for (;;) {
                LookAgain(until, [&] {
                    return queued_.load(std::memory_order_relaxed) < maxQueueCount_ || token.stop_requested();
                });
                lock = Lock();
                if (queue_.size() < maxQueueCount_ || Stopping(token) || std::chrono::steady_clock::now() >= until) break;
                lock.unlock();
            }
            while (queue_.size() >= maxQueueCount_ && !Stopping(token)) {
                ++workersWaiting_;
                roomMade_.wait(lock);
                --workersWaiting_;
            }
            if (Stopping(token)) return;  // the item is dropped
            try {
                queue_.push_back(std::move(item));
            } catch (...) {
                lock.unlock();
                Fail(std::current_exception());
                return;
            }
            queued_.store(queue_.size(), std::memory_order_relaxed);
            if (queue_.size() > highestQueueCount_) highestQueueCount_ = queue_.size();
            bool wake = consumerWaiting_ > 0;
            lock.unlock();
            if (wake) itemArrived_.notify_one();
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

    std::thread mainTask_;
    mutable std::mutex mutex_;
    std::condition_variable itemArrived_;  // for the consumer
    std::condition_variable roomMade_;     // for workers with an item and a full queue
    std::deque<std::unique_ptr<GenerateItem>> queue_;
    std::atomic<size_t> queued_{0};        // queue_.size(), for looking without the lock
    std::atomic<bool> finished_{false};    // complete_, likewise
    int consumerWaiting_ = 0;
    int workersWaiting_ = 0;
    std::atomic<size_t> next_{0};         // the next argument a worker takes
    std::atomic<bool> halted_{false};     // abandoned_ or failure_, likewise
    bool complete_ = false;
    bool stopped_ = false;  // the shared source was cancelled
    bool abandoned_ = false;
    std::exception_ptr failure_;
    size_t highestQueueCount_ = 0;
    std::optional<std::stop_callback<OnStop>> onStop_;
};

}  // namespace outfeed
