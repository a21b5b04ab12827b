// Blocks of work made on a few threads and used in their order: block b is made into a buffer
// by any thread, and the calling thread uses the buffers one after the other, b = 0, 1, ...
// Only a window of buffers exists at a time, so that the memory taken does not grow with the
// number of blocks. Without threads to be had, the calling thread makes every block itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvane {

namespace detail {

// What the threads of ForEachBlockInOrder share: a window of buffers, block b in slot b % size,
// each made by one thread and used by the calling thread in the blocks' order.
class BlockWindow {
public:
    BlockWindow(size_t blocks, size_t size) : blocks_(blocks), slots_(size) {}

    // A worker's turn: the next block to make, once the block a window before it has left its
    // slot, made into that slot and marked ready. False when no block is left to make or the work
    // stops; a failure of make stops it, and is kept for the calling thread.
    template <typename Make>
    bool MakeNext(Make& make) {
        size_t b;
        Slot* slot;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || next_ >= blocks_ || next_ < used_ + slots_.size(); });
            if (stop_ || next_ >= blocks_) return false;
            b = next_++;
            slot = &slots_[b % slots_.size()];
        }
        try {
            slot->buffer.clear();
            make(b, slot->buffer);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
            changed_.notify_all();
            return false;
        }
        std::lock_guard lock(mutex_);
        slot->block = b;
        slot->ready = true;
        changed_.notify_all();
        return true;
    }

    // The calling thread's turn at the next block to use: made by this thread when `alone` (no
    // worker could be started), waited for, used, and its slot left for the block a window after
    // it. False when the work stopped, or when the use returned false.
    template <typename Make, typename Use>
    bool UseNext(Make& make, Use& use, bool alone) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[used_ % slots_.size()];
        if (alone) {
            size_t b = next_++;
            lock.unlock();
            slot.buffer.clear();
            make(b, slot.buffer);
            lock.lock();
            slot.block = b;
            slot.ready = true;
        }
        changed_.wait(lock, [&] { return stop_ || (slot.ready && slot.block == used_); });
        if (stop_) return false;
        lock.unlock();
        bool goOn = use(slot.buffer);
        lock.lock();
        slot.ready = false;
        ++used_;
        changed_.notify_all();
        return goOn;
    }

    // Stops the work: every worker's wait ends, and no block is made after the one in hand.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    // The first failure of make on a worker, once the workers have ended.
    std::exception_ptr Failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    struct Slot {
        std::string buffer;
        size_t block = 0;
        bool ready = false;
    };
    const size_t blocks_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;  // the next block to make
    size_t used_ = 0;  // blocks used so far
    bool stop_ = false;
    std::exception_ptr failure_;
};

}  // namespace detail

// make(b, buffer) fills the empty buffer for block b; use(buffer) returns false to stop.
// Returns false when a use stopped; a failure of make is raised on the calling thread.
template <typename Make, typename Use>
bool ForEachBlockInOrder(size_t blocks, size_t threads, Make make, Use use) {
    if (threads <= 1 || blocks <= 1) {
        std::string buffer;
        for (size_t b = 0; b < blocks; ++b) {
            buffer.clear();
            make(b, buffer);
            if (!use(buffer)) return false;
        }
        return true;
    }
    detail::BlockWindow window(blocks, 2 * threads);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    // However this ends, the threads are stopped and joined before the window goes.
    struct Join {
        detail::BlockWindow& window;
        std::vector<std::thread>& workers;
        bool done = false;
        void Now() {
            if (done) return;
            done = true;
            window.Stop();
            for (auto& w : workers) w.join();
        }
        ~Join() { Now(); }
    } join{window, workers};
    try {
        for (size_t i = 0; i < threads; ++i)
            workers.emplace_back([&] {
                while (window.MakeNext(make)) {
                }
            });
    } catch (const std::system_error&) {
        // Fewer threads, or none but this one, which then makes every block itself.
    }
    bool ok = true;
    auto used = [&](std::string& buffer) { return ok = use(buffer); };
    for (size_t b = 0; b < blocks && window.UseNext(make, used, workers.empty()); ++b) {
    }
    join.Now();  // the failure, if any, is known once every thread has ended
    if (std::exception_ptr failure = window.Failure()) std::rethrow_exception(failure);
    return ok;
}

}  // namespace kelvane
