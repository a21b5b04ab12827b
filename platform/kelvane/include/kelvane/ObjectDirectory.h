// The ids of a database's elements with their kinds, in id order, for lookups from other threads
// while the owning thread changes the database, without a lock: entries go into segments that
// never move, and a count published after every change says how many of them hold.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace kelvane {

template <typename Kind>
class ObjectDirectory {
public:
    ObjectDirectory() = default;
    ObjectDirectory(const ObjectDirectory&) = delete;
    ObjectDirectory& operator=(const ObjectDirectory&) = delete;
    ~ObjectDirectory() {
        for (auto& s : segments_) delete[] s.load(std::memory_order_relaxed);
    }

    // The owning thread only: ids come in ascending order.
    void Append(int64_t id, Kind kind) {
        size_t n = count_.load(std::memory_order_relaxed);
        Entry& e = At(n, true);
        e.id.store(id, std::memory_order_relaxed);
        e.kind.store(kind, std::memory_order_relaxed);
        count_.store(n + 1, std::memory_order_release);
    }
    // Keeps the first `count` entries.
    void Truncate(size_t count) {
        if (count < count_.load(std::memory_order_relaxed)) count_.store(count, std::memory_order_release);
    }
    void Clear() { Truncate(0); }

    // Any thread. A lookup that overlaps a change of that very element may see it before or after.
    std::optional<Kind> Find(int64_t id) const {
        size_t n = count_.load(std::memory_order_acquire);
        if (n == 0) return std::nullopt;
        // Ids made here are consecutive: the entry is where the distance from the last one says.
        int64_t last = At(n - 1).id.load(std::memory_order_relaxed);
        if (id <= last && static_cast<uint64_t>(last - id) < n) {
            const Entry& e = At(n - 1 - static_cast<size_t>(last - id));
            if (e.id.load(std::memory_order_relaxed) == id) return e.kind.load(std::memory_order_relaxed);
        }
        size_t lo = 0, hi = n;
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            int64_t v = At(mid).id.load(std::memory_order_relaxed);
            if (v == id) return At(mid).kind.load(std::memory_order_relaxed);
            if (v < id) lo = mid + 1;
            else hi = mid;
        }
        return std::nullopt;
    }

private:
    struct Entry {
        std::atomic<int64_t> id{0};
        std::atomic<Kind> kind{};
    };
    // Segment s holds kFirst << s entries, after the kFirst * (2^s - 1) of the segments before.
    static constexpr size_t kFirst = 256;
    static constexpr size_t kSegments = 56;

    static size_t SegmentOf(size_t index) { return std::bit_width(index / kFirst + 1) - 1; }

    Entry& At(size_t index, bool make = false) const {
        size_t s = SegmentOf(index);
        size_t offset = index - kFirst * ((size_t{1} << s) - 1);
        Entry* segment = segments_[s].load(std::memory_order_acquire);
        if (!segment && make) {
            segment = new Entry[kFirst << s];
            segments_[s].store(segment, std::memory_order_release);
        }
        return segment[offset];
    }

    mutable std::array<std::atomic<Entry*>, kSegments> segments_{};
    std::atomic<size_t> count_{0};
};

}  // namespace kelvane
