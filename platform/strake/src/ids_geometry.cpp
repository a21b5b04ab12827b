#include <strake/geometry.h>
#include <strake/ids.h>

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/mman.h>

std::atomic<uintptr_t> QvDbStub::s_rangeBase{QvDbStub::kNoRange};

namespace {

// Without the reserved range (the system refused the address space), handles below 2^32 have
// their stubs in pages of 4096, made whole on first use and found without a lock. Larger handles
// go to a map under a lock.
constexpr unsigned kPageBits = 12;
constexpr uint64_t kPageSize = uint64_t(1) << kPageBits;
constexpr uint64_t kPagedHandles = uint64_t(1) << 32;
constexpr uint64_t kPageCount = kPagedHandles >> kPageBits;

// Zero-initialised, so the directory is in place before any constructor runs; the pages it points
// to are never freed (ids anywhere may point into them).
std::atomic<QvDbStub*> g_pages[kPageCount];

}  // namespace

QvDbStub* QvDbStub::made(QvDbHandle handle) {
    if (handle.isNull()) return nullptr;
    // Address space only: the pages are never accessed, so none is ever given memory.
    static const bool reserved = [] {
        void* range = mmap(nullptr, kRangeHandles * sizeof(QvDbStub), PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) return false;
        s_rangeBase.store(reinterpret_cast<uintptr_t>(range), std::memory_order_release);
        return true;
    }();
    const uint64_t h = handle.value();
    if (h < kRangeHandles && reserved) return forHandle(handle);
    if (h < kPagedHandles) {
        std::atomic<QvDbStub*>& slot = g_pages[h >> kPageBits];
        QvDbStub* page = slot.load(std::memory_order_acquire);
        if (!page) {
            const uint64_t first = h & ~(kPageSize - 1);
            auto* fresh = static_cast<QvDbStub*>(::operator new(sizeof(QvDbStub) * kPageSize));
            for (uint64_t i = 0; i < kPageSize; ++i) new (fresh + i) QvDbStub(QvDbHandle(first + i));
            if (slot.compare_exchange_strong(page, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
                page = fresh;
            } else {
                // Another thread made the page first: its stubs are the ones.
                ::operator delete(fresh);
            }
        }
        return page + (h & (kPageSize - 1));
    }
    // Stubs live as long as the process: ids anywhere may point at them.
    static std::mutex* lock = new std::mutex;
    static auto* stubs = new std::unordered_map<uint64_t, QvDbStub*>;
    std::lock_guard<std::mutex> guard(*lock);
    QvDbStub*& slot = (*stubs)[h];
    if (!slot) slot = new QvDbStub(handle);
    return slot;
}

const QvGeTol QvGeContext::gTol{};
const QvGePoint2d QvGePoint2d::kOrigin{0, 0};
const QvGePoint3d QvGePoint3d::kOrigin{0, 0, 0};
const QvGeExtents2d QvGeExtents2d::kInvalid{};
const QvGeExtents3d QvGeExtents3d::kInvalid{};
const QvGeMatrix3d QvGeMatrix3d::kIdentity{};
