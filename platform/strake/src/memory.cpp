#include <strake/memory.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int64_t> g_live{0};
// Calls that fail before the next success: > 0 fails that many; the "after" counter counts
// successes left before everything fails (-1: off).
std::atomic<int64_t> g_failNext{0};
std::atomic<int64_t> g_failAfter{-1};
// Whether a test asked for failures at all: the one test on the way of every allocation.
std::atomic<bool> g_failuresAsked{false};

bool shouldFail() {
    int64_t n = g_failNext.load(std::memory_order_relaxed);
    while (n > 0) {
        if (g_failNext.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
    }
    int64_t after = g_failAfter.load(std::memory_order_relaxed);
    while (after >= 0) {
        if (after == 0) return true;
        if (g_failAfter.compare_exchange_weak(after, after - 1, std::memory_order_relaxed)) return false;
    }
    return false;
}
}  // namespace

void* qvrxAlloc(size_t size) {
    if (g_failuresAsked.load(std::memory_order_relaxed)) [[unlikely]] {
        if (shouldFail()) return nullptr;
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void qvrxFree(void* block) {
    if (!block) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

namespace strake::testing {
int64_t liveBlocks() { return g_live.load(std::memory_order_relaxed); }
void failNextAllocations(int64_t count) {
    g_failNext.store(count < 0 ? 0 : count);
    g_failuresAsked.store(true);
}
void failAfter(int64_t successes) {
    g_failAfter.store(successes < 0 ? -1 : successes);
    g_failuresAsked.store(true);
}
void resetAllocationFailures() {
    g_failNext.store(0);
    g_failAfter.store(-1);
    g_failuresAsked.store(false);
}
}  // namespace strake::testing

#include <strake/qvarray.h>

namespace {
// Counted from 1 (the library's own reference), so it never reaches 0.
QvArrayBuffer g_emptyBuffer{{1}, 0, 0, 8};
}  // namespace

QvArrayBuffer* qvArrayEmptyBuffer() { return &g_emptyBuffer; }
