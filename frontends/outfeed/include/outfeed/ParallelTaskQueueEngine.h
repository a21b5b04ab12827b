// A producer and consumer engine: a work function runs on every argument of a list on at most
// maxThreadCount worker threads, and its results reach one consumer through a bounded queue in
// the order the workers finish. A shared cancellation source stops it. In serial mode the work
// function runs on the consumer's thread, one argument per ExecuteTaskForSerialDebugMode call.
// Running out of memory, or of threads, stops the engine as a failure (Failure) instead of
// dropping items unseen.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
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
        }
        changed_.notify_all();
        if (mainTask_.joinable()) mainTask_.join();
    }
    ParallelTaskQueueEngine(const ParallelTaskQueueEngine&) = delete;
    ParallelTaskQueueEngine& operator=(const ParallelTaskQueueEngine&) = delete;

    bool Start(CreateQueueFunc func, std::vector<TaskArg> args, void* exTag) {
        func_ = std::move(func);
        args_ = std::move(args);
        exTag_ = exTag;
        started_ = true;
        if (!isSerialDebugMode_) mainTask_ = std::thread([this] { Produce(); });
        return true;
    }

    // True with an item; false when nothing more will come, or when cancellation stopped the
    // wait, the latter with isSetCancel set, or when the engine failed (Failure).
    bool PopAtQueue(std::unique_ptr<GenerateItem>& item, bool& isSetCancel) {
        std::stop_token token = cancelTokenSource_.get_token();
        std::unique_lock lock(mutex_);
        if (!isSerialDebugMode_)
            changed_.wait(lock, token,
                          [&] { return !queue_.empty() || complete_ || abandoned_ || failure_; });
        if (failure_) {
            item.reset();
            return false;
        }
        if (token.stop_requested()) {
            isSetCancel = true;
            if (!queue_.empty()) queue_.pop_front();
            item.reset();
            return false;
        }
        if (queue_.empty()) return false;
        item = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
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
    bool Stopping(const std::stop_token& token) const {
        return token.stop_requested() || abandoned_ || failure_;
    }

    void Fail(std::exception_ptr e) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = e;
        }
        changed_.notify_all();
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
        changed_.notify_all();
    }

    void Work(std::stop_token token) {
        for (;;) {
            size_t index;
            {
                std::lock_guard lock(mutex_);
                if (Stopping(token) || next_ >= args_.size()) return;
                index = next_++;
            }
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
            std::unique_lock lock(mutex_);
            changed_.wait(lock, token,
                          [&] { return queue_.size() < maxQueueCount_ || abandoned_ || failure_; });
            if (Stopping(token)) return;  // the item is dropped
            try {
                queue_.push_back(std::move(item));
            } catch (...) {
                lock.unlock();
                Fail(std::current_exception());
                return;
            }
            if (queue_.size() > highestQueueCount_) highestQueueCount_ = queue_.size();
            lock.unlock();
            changed_.notify_all();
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
    std::condition_variable_any changed_;
    std::deque<std::unique_ptr<GenerateItem>> queue_;
    size_t next_ = 0;
    bool complete_ = false;
    bool abandoned_ = false;
    std::exception_ptr failure_;
    size_t highestQueueCount_ = 0;
};

}  // namespace outfeed
