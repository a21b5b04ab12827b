#pragma once
// Id value types: GUIDs, database handles and stubs, element ids, time stamps.

#include <strake/export.h>

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstring>

struct QvGUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    // The null GUID: every byte zero.
    static const QvGUID kNull;

    bool isNull() const;
    friend bool operator==(const QvGUID& a, const QvGUID& b) { return std::memcmp(&a, &b, sizeof(QvGUID)) == 0; }
    friend bool operator!=(const QvGUID& a, const QvGUID& b) { return !(a == b); }
    // Field by field, data4 byte by byte.
    friend bool operator<(const QvGUID& a, const QvGUID& b) {
        if (a.data1 != b.data1) return a.data1 < b.data1;
        if (a.data2 != b.data2) return a.data2 < b.data2;
        if (a.data3 != b.data3) return a.data3 < b.data3;
        return std::memcmp(a.data4, b.data4, 8) < 0;
    }
};
static_assert(sizeof(QvGUID) == 16);
inline const QvGUID QvGUID::kNull{};
inline bool QvGUID::isNull() const { return *this == kNull; }

// A database handle: a 64-bit number.
class QvDbHandle {
public:
    constexpr QvDbHandle() = default;
    constexpr QvDbHandle(uint64_t value) : m_value(value) {}  // NOLINT(google-explicit-constructor)
    constexpr operator uint64_t() const { return m_value; }
    constexpr uint64_t value() const { return m_value; }
    constexpr bool isNull() const { return m_value == 0; }
    friend constexpr auto operator<=>(const QvDbHandle&, const QvDbHandle&) = default;

private:
    uint64_t m_value = 0;
};
static_assert(sizeof(QvDbHandle) == 8);

// The database's record of one element: one stub per handle, owned by the SDK, living as long as
// the process. Ids hold a pointer to it.
//
// The stubs of the handles below 2^32 (every handle a file numbers from 1) lie in one reserved
// range of addresses, 8 bytes apart, that is never touched: a stub's handle is computed from its
// address and the stub of a handle from the handle, with no memory of the stub read or made.
// Larger handles (and every handle when the range cannot be reserved) have stubs made in memory.
class STRAKE_API QvDbStub {
public:
    // The stub of a handle, made on first use. The null handle has no stub (null).
    static QvDbStub* forHandle(QvDbHandle handle) {
        const uintptr_t base = s_rangeBase.load(std::memory_order_acquire);
        if (handle.value() - 1 < kRangeHandles - 1 && base != kNoRange)
            return reinterpret_cast<QvDbStub*>(base + handle.value() * sizeof(QvDbStub));
        return made(handle);
    }
    // The handle of a stub; the null handle for null. A stub in the reserved range is no object:
    // its handle is computed from its address as a number, and only a stub made in memory is read.
    static QvDbHandle handleOf(const QvDbStub* stub) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(stub) - s_rangeBase.load(std::memory_order_relaxed);
        if (offset < kRangeHandles * sizeof(QvDbStub)) return QvDbHandle(offset / sizeof(QvDbStub));
        return stub ? stub->m_handle : QvDbHandle();
    }

    QvDbStub(const QvDbStub&) = delete;
    QvDbStub& operator=(const QvDbStub&) = delete;

private:
    static constexpr uint64_t kRangeHandles = uint64_t(1) << 32;
    // The base before the range is reserved: no address of the process lies within a range there.
    static constexpr uintptr_t kNoRange = ~uintptr_t(0) - kRangeHandles * 8;
    static std::atomic<uintptr_t> s_rangeBase;

    explicit QvDbStub(QvDbHandle handle) : m_handle(handle) {}
    // The null handle, a handle first seen before the range is reserved, or one beyond it.
    static QvDbStub* made(QvDbHandle handle);
    QvDbHandle m_handle;
};
static_assert(sizeof(QvDbStub) == 8);

// An element id: the stub pointer, 8 bytes. Ordered and compared by handle (null first).
class QvBmObjectId {
public:
    constexpr QvBmObjectId() = default;
    constexpr QvBmObjectId(QvDbStub* stub) : m_stub(stub) {}  // NOLINT(google-explicit-constructor)
    static QvBmObjectId fromHandle(QvDbHandle h) { return QvBmObjectId(QvDbStub::forHandle(h)); }

    QvDbStub* stub() const { return m_stub; }
    operator QvDbStub*() const { return m_stub; }  // NOLINT(google-explicit-constructor)
    bool isNull() const { return m_stub == nullptr; }
    QvDbHandle handle() const { return QvDbStub::handleOf(m_stub); }

    friend bool operator==(const QvBmObjectId& a, const QvBmObjectId& b) { return a.handle() == b.handle(); }
    friend bool operator!=(const QvBmObjectId& a, const QvBmObjectId& b) { return !(a == b); }
    friend bool operator<(const QvBmObjectId& a, const QvBmObjectId& b) { return a.handle() < b.handle(); }
    // Also for the comparisons that C++ synthesises (a tuple of members, a pair): by handle, never
    // by the address of the stub that the conversion to a pointer would give.
    friend std::strong_ordering operator<=>(const QvBmObjectId& a, const QvBmObjectId& b) {
        return a.handle() <=> b.handle();
    }

private:
    QvDbStub* m_stub = nullptr;
};
static_assert(sizeof(QvBmObjectId) == 8);

// A time stamp, kept as its packed 64-bit value.
class QvTimeStamp {
public:
    QvTimeStamp() = default;
    int64_t packedValue() const { return m_packed; }
    void setPackedValue(int64_t value) { m_packed = value; }
    friend bool operator==(const QvTimeStamp& a, const QvTimeStamp& b) { return a.m_packed == b.m_packed; }
    friend bool operator<(const QvTimeStamp& a, const QvTimeStamp& b) { return a.m_packed < b.m_packed; }

private:
    int64_t m_packed = 0;
};
static_assert(sizeof(QvTimeStamp) == 8);
