#include <strake/memory.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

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

// Small blocks are kept for reuse in lists per thread, one list per size, and are carved from
// chunks: a read makes and drops objects and array buffers by the million, and the general
// allocator's way to fresh memory costs more than building the object. Each block has a header
// the size of malloc's alignment that says which list it belongs to. What the pool holds is
// never given back to the system; a thread that ends hands its lists to the threads that go on.
// Under a sanitizer every block is the general allocator's, so that it sees each one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr size_t kHeader = 16;
constexpr size_t kGranule = 16;
constexpr size_t kSizes = 32;  // blocks of up to 512 bytes come from the lists
constexpr size_t kFirstChunk = 16 * 1024;
constexpr size_t kLargestChunk = 512 * 1024;
constexpr uint32_t kGeneral = UINT32_MAX;  // the header of a block of the general allocator

struct FreeBlock {
  FreeBlock* next;
};

// The blocks that threads gave back when they ended.
struct Spare {
  std::mutex lock;
  FreeBlock* lists[kSizes] = {};
};
Spare& spare() {
  static Spare* s = new Spare;  // never destroyed: blocks are given back until the very end
  return *s;
}
std::atomic<bool> g_spareHeld{false};

void pushSpare(size_t list, FreeBlock* block) {
  Spare& s = spare();
  std::lock_guard<std::mutex> guard(s.lock);
  block->next = s.lists[list];
  s.lists[list] = block;
  g_spareHeld.store(true, std::memory_order_relaxed);
}

FreeBlock* popSpare(size_t list) {
  Spare& s = spare();
  std::lock_guard<std::mutex> guard(s.lock);
  FreeBlock* block = s.lists[list];
  if (block) s.lists[list] = block->next;
  return block;
}

// Whether this thread's pool is gone: a flag of its own, with no destructor, so that a block
// given back after the pool (by a static object at exit) goes to the spare lists. Both are
// initial-exec: the library is loaded with the program, and every block passes through them.
__attribute__((tls_model("initial-exec"))) thread_local bool t_poolClosed = false;

struct Pool {
  FreeBlock* lists[kSizes] = {};
  char* next = nullptr;
  char* end = nullptr;
  size_t chunk = kFirstChunk;
  ~Pool() {
    for (size_t i = 0; i < kSizes; ++i)
      while (FreeBlock* block = lists[i]) {
        lists[i] = block->next;
        pushSpare(i, block);
      }
    t_poolClosed = true;
  }
};
__attribute__((tls_model("initial-exec"))) thread_local Pool t_pool;

char* withHeader(char* header, uint32_t list) {
  *reinterpret_cast<uint32_t*>(header) = list;
  return header + kHeader;
}

void* takeBlock(size_t size) {
  const size_t list = size == 0 ? 0 : (size - 1) / kGranule;
  if (kPooled && list < kSizes && !t_poolClosed) {
    Pool& pool = t_pool;
    if (FreeBlock* block = pool.lists[list]) {
      pool.lists[list] = block->next;
      return block;
    }
    if (g_spareHeld.load(std::memory_order_relaxed))
      if (FreeBlock* block = popSpare(list)) return block;
    const size_t bytes = kHeader + (list + 1) * kGranule;
    if (size_t(pool.end - pool.next) < bytes) {
      // The rest of the chunk before stays unused.
      auto* chunk = static_cast<char*>(std::malloc(pool.chunk));
      if (!chunk) return nullptr;
      pool.next = chunk;
      pool.end = chunk + pool.chunk;
      if (pool.chunk < kLargestChunk) pool.chunk *= 2;
    }
    char* header = pool.next;
    pool.next += bytes;
    return withHeader(header, uint32_t(list));
  }
  auto* header = static_cast<char*>(std::malloc(kHeader + (size == 0 ? 1 : size)));
  return header ? withHeader(header, kGeneral) : nullptr;
}

void giveBlock(void* block) {
  char* header = static_cast<char*>(block) - kHeader;
  const uint32_t list = *reinterpret_cast<const uint32_t*>(header);
  if (list == kGeneral) {
    std::free(header);
    return;
  }
  auto* given = static_cast<FreeBlock*>(block);
  if (t_poolClosed) {
    pushSpare(list, given);
    return;
  }
  Pool& pool = t_pool;
  given->next = pool.lists[list];
  pool.lists[list] = given;
}
}  // namespace

void* qvrxAlloc(size_t size) {
  if (g_failuresAsked.load(std::memory_order_relaxed)) [[unlikely]] {
    if (shouldFail()) return nullptr;
  }
  void* p = takeBlock(size);
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void qvrxFree(void* block) {
  if (!block) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  giveBlock(block);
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
