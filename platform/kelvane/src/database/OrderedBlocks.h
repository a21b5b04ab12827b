// Blocks of work made on a few threads and used in their order: block b is made into a buffer
// by any thread, and the calling thread uses the buffers one after the other, b = 0, 1, ...
// Only a window of buffers exists at a time, so that the memory taken does not grow with the
// number of blocks. Without threads to be had, the calling thread makes every block itself.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvane {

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
    const size_t window = 2 * threads;
    struct Slot {
        std::string buffer;
        size_t block = 0;
        bool ready = false;
    };
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;  // the next block to make
    size_t used = 0;  // blocks used so far
    bool stop = false;
    std::exception_ptr failure;

    auto work = [&] {
        for (;;) {
            size_t b;
            Slot* slot;
            {
                std::unique_lock lock(mutex);
                // Block b goes into the slot that block b - window has left.
                changed.wait(lock, [&] { return stop || next >= blocks || next < used + window; });
                if (stop || next >= blocks) return;
                b = next++;
                slot = &slots[b % window];
            }
            try {
                slot->buffer.clear();
                make(b, slot->buffer);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            std::lock_guard lock(mutex);
            slot->block = b;
            slot->ready = true;
            changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(threads);
    // However this ends, the threads are stopped and joined before the slots go.
    struct Join {
        std::vector<std::thread>& workers;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        bool done = false;
        void Now() {
            if (done) return;
            done = true;
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (auto& w : workers) w.join();
        }
        ~Join() { Now(); }
    } join{workers, mutex, changed, stop};
    try {
        for (size_t i = 0; i < threads; ++i) workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads, or none but this one: see below.
    }
    bool ok = true;
    std::unique_lock lock(mutex);
    while (used < blocks && ok) {
        Slot& slot = slots[used % window];
        if (workers.empty()) {
            // No thread could be started: this one makes the block.
            size_t b = next++;
            lock.unlock();
            slot.buffer.clear();
            make(b, slot.buffer);
            lock.lock();
            slot.block = b;
            slot.ready = true;
        }
        changed.wait(lock, [&] { return stop || (slot.ready && slot.block == used); });
        if (stop) break;
        lock.unlock();
        ok = use(slot.buffer);
        lock.lock();
        slot.ready = false;
        ++used;
        changed.notify_all();
    }
    lock.unlock();
    join.Now();  // the failure, if any, is known once every thread has ended
    if (failure) std::rethrow_exception(failure);
    return ok;
}

}  // namespace kelvane
