#pragma once
// QvArray<T, A>: a copy-on-write array. Copies share one buffer whose reference count changes
// atomically; the first change made through a copy that shares its buffer copies the elements
// first. An empty array uses the shared empty buffer, which is never freed. The copy that drops
// the last reference to a buffer destroys the elements from the last to the first and gives the
// buffer back with qvrxFree. An array that cannot grow raises QvError 9.
// Non-const element access (operator[], at, begin, end) counts as a change: it copies a shared
// buffer first. Read through a const reference to keep sharing.

#include <strake/error.h>
#include <strake/export.h>
#include <strake/memory.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

struct alignas(16) QvArrayBuffer {
    std::atomic<int32_t> refs;
    int32_t length;
    int32_t capacity;
    int32_t growBy;
};

// The one shared empty buffer (length 0, capacity 0). Never freed.
STRAKE_API QvArrayBuffer* qvArrayEmptyBuffer();

// Element policies. Both construct, copy and destroy elements properly; QvMemoryAllocator moves
// trivially copyable elements with memcpy.
template <class T>
struct QvObjectsAllocator {
    static void copyConstruct(T* dst, const T* src, int32_t n) {
        int32_t i = 0;
        try {
            for (; i < n; ++i) ::new (static_cast<void*>(dst + i)) T(src[i]);
        } catch (...) {
            destroy(dst, i);
            throw;
        }
    }
    static void destroy(T* p, int32_t n) {
        for (int32_t i = n; i-- > 0;) p[i].~T();
    }
};

template <class T>
struct QvMemoryAllocator {
    static void copyConstruct(T* dst, const T* src, int32_t n) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (n > 0) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * n);
        } else {
            QvObjectsAllocator<T>::copyConstruct(dst, src, n);
        }
    }
    static void destroy(T* p, int32_t n) {
        if constexpr (!std::is_trivially_destructible_v<T>) QvObjectsAllocator<T>::destroy(p, n);
    }
};

template <class T, class A = QvObjectsAllocator<T>>
class QvArray {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    QvArray() noexcept : m_buf(shareEmpty()) {}
    // An empty array with room for `physicalLength` elements.
    explicit QvArray(int32_t physicalLength, int32_t growLength = 8) : m_buf(shareEmpty()) {
        if (physicalLength > 0) reallocate(physicalLength);
        if (growLength > 0 && m_buf != qvArrayEmptyBuffer()) m_buf->growBy = growLength;
    }
    QvArray(std::initializer_list<T> items) : m_buf(shareEmpty()) {
        reserve(static_cast<int32_t>(items.size()));
        for (const T& item : items) append(item);
    }
    QvArray(const QvArray& other) noexcept : m_buf(other.m_buf) { m_buf->refs.fetch_add(1, std::memory_order_relaxed); }
    QvArray(QvArray&& other) noexcept : m_buf(other.m_buf) { other.m_buf = shareEmpty(); }
    ~QvArray() { release(m_buf); }

    QvArray& operator=(const QvArray& other) noexcept {
        if (m_buf != other.m_buf) {
            other.m_buf->refs.fetch_add(1, std::memory_order_relaxed);
            QvArrayBuffer* old = m_buf;
            m_buf = other.m_buf;
            release(old);
        }
        return *this;
    }
    QvArray& operator=(QvArray&& other) noexcept {
        if (this != &other) {
            QvArrayBuffer* old = m_buf;
            m_buf = other.m_buf;
            other.m_buf = shareEmpty();
            release(old);
        }
        return *this;
    }

    int32_t length() const { return m_buf->length; }
    int32_t logicalLength() const { return m_buf->length; }
    int32_t physicalLength() const { return m_buf->capacity; }
    int32_t growLength() const { return m_buf->growBy; }
    bool isEmpty() const { return m_buf->length == 0; }
    bool empty() const { return m_buf->length == 0; }
    int32_t size() const { return m_buf->length; }

    const T& operator[](int32_t i) const { return at(i); }
    T& operator[](int32_t i) { return at(i); }
    const T& at(int32_t i) const {
        checkIndex(i);
        return data()[i];
    }
    T& at(int32_t i) {
        checkIndex(i);
        unshare();
        return data()[i];
    }
    const T& getAt(int32_t i) const { return at(i); }
    QvArray& setAt(int32_t i, const T& value) {
        checkIndex(i);
        if (&value >= data() && &value < data() + length()) {
            T copy(value);
            unshare();
            data()[i] = std::move(copy);
        } else {
            unshare();
            data()[i] = value;
        }
        return *this;
    }
    const T& first() const { return at(0); }
    const T& last() const { return at(length() - 1); }

    // Returns the index of the new element.
    int32_t append(const T& value) {
        T copy(value);  // the value may live in this array's buffer
        ensureUnsharedRoom(length() + 1);
        ::new (static_cast<void*>(data() + m_buf->length)) T(std::move(copy));
        return m_buf->length++;
    }
    void push_back(const T& value) { append(value); }
    QvArray& append(const QvArray& other) {
        if (other.isEmpty()) return *this;
        QvArray keep(other);  // other may be this array
        reserve(checkedSum(length(), keep.length()));
        for (int32_t i = 0; i < keep.length(); ++i) append(keep.data()[i]);
        return *this;
    }
    QvArray& insertAt(int32_t index, const T& value) {
        if (index < 0 || index > length()) throw QvError_InvalidIndex();
        T copy(value);
        ensureUnsharedRoom(length() + 1);
        T* d = data();
        int32_t n = m_buf->length;
        if (index == n) {
            ::new (static_cast<void*>(d + n)) T(std::move(copy));
        } else {
            ::new (static_cast<void*>(d + n)) T(std::move(d[n - 1]));
            for (int32_t i = n - 1; i > index; --i) d[i] = std::move(d[i - 1]);
            d[index] = std::move(copy);
        }
        ++m_buf->length;
        return *this;
    }
    QvArray& removeAt(int32_t index) {
        checkIndex(index);
        unshare();
        T* d = data();
        for (int32_t i = index; i + 1 < m_buf->length; ++i) d[i] = std::move(d[i + 1]);
        --m_buf->length;
        A::destroy(d + m_buf->length, 1);
        return *this;
    }
    QvArray& removeLast() { return removeAt(length() - 1); }
    QvArray& removeAll() { return setLogicalLength(0); }
    void clear() { removeAll(); }

    // Elements past the new length are destroyed (last first); new ones are default-constructed.
    QvArray& setLogicalLength(int32_t n) {
        if (n < 0) throw QvError_InvalidIndex();
        if (n == length()) return *this;
        if (n < length()) {
            unshare();
            int32_t old = m_buf->length;
            m_buf->length = n;
            A::destroy(data() + n, old - n);
        } else {
            ensureUnsharedRoom(n);
            T* d = data();
            while (m_buf->length < n) {
                ::new (static_cast<void*>(d + m_buf->length)) T();
                ++m_buf->length;
            }
        }
        return *this;
    }
    QvArray& resize(int32_t n) { return setLogicalLength(n); }
    // Room for at least n elements; never shrinks below the length.
    QvArray& setPhysicalLength(int32_t n) {
        if (n > physicalLength() || (n >= length() && m_buf->refs.load() > 1)) {
            if (n > 0) reallocate(n < length() ? length() : n);
        }
        return *this;
    }
    QvArray& reserve(int32_t n) {
        if (n > physicalLength()) reallocate(n);
        return *this;
    }
    QvArray& setGrowLength(int32_t n) {
        if (n > 0) {
            unshareOrAllocate();
            if (m_buf != qvArrayEmptyBuffer()) m_buf->growBy = n;
        }
        return *this;
    }

    bool contains(const T& value, int32_t start = 0) const {
        int32_t ignored;
        return find(value, ignored, start);
    }
    bool find(const T& value, int32_t& index, int32_t start = 0) const {
        for (int32_t i = start < 0 ? 0 : start; i < length(); ++i) {
            if (data()[i] == value) {
                index = i;
                return true;
            }
        }
        return false;
    }

    // Null for an empty array, as the SDK's iterators are.
    const T* begin() const { return isEmpty() ? nullptr : data(); }
    const T* end() const { return isEmpty() ? nullptr : data() + length(); }
    T* begin() {
        if (isEmpty()) return nullptr;
        unshare();
        return data();
    }
    T* end() {
        if (isEmpty()) return nullptr;
        unshare();
        return data() + length();
    }
    const T* asArrayPtr() const { return isEmpty() ? nullptr : data(); }

    friend bool operator==(const QvArray& a, const QvArray& b) {
        if (a.m_buf == b.m_buf) return true;
        if (a.length() != b.length()) return false;
        for (int32_t i = 0; i < a.length(); ++i)
            if (!(a.data()[i] == b.data()[i])) return false;
        return true;
    }
    friend bool operator!=(const QvArray& a, const QvArray& b) { return !(a == b); }

    // For tests: the buffer's identity and reference count.
    const void* bufferId() const { return m_buf; }
    int32_t bufferRefs() const { return m_buf->refs.load(std::memory_order_relaxed); }
    bool usesSharedEmptyBuffer() const { return m_buf == qvArrayEmptyBuffer(); }

private:
    static constexpr size_t kHeader = sizeof(QvArrayBuffer);

    static QvArrayBuffer* shareEmpty() noexcept {
        QvArrayBuffer* e = qvArrayEmptyBuffer();
        e->refs.fetch_add(1, std::memory_order_relaxed);
        return e;
    }
    static void release(QvArrayBuffer* buf) noexcept {
        if (buf->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        releaseLast(buf);
    }
    // Out of line: a copy that shares its buffer (a reading context's listeners, for one) is
    // released in a few instructions wherever it is destroyed.
    [[gnu::noinline]] static void releaseLast(QvArrayBuffer* buf) noexcept {
        if (buf == qvArrayEmptyBuffer()) {  // never freed; keep it counted from 1
            buf->refs.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        A::destroy(dataOf(buf), buf->length);
        buf->~QvArrayBuffer();
        qvrxFree(buf);
    }
    static T* dataOf(QvArrayBuffer* buf) { return reinterpret_cast<T*>(reinterpret_cast<char*>(buf) + kHeader); }
    T* data() const { return dataOf(m_buf); }

    void checkIndex(int32_t i) const {
        if (i < 0 || i >= m_buf->length) throw QvError_InvalidIndex();
    }
    static int32_t checkedSum(int32_t a, int32_t b) {
        if (b > std::numeric_limits<int32_t>::max() - a) throw QvError(eOutOfMemory);
        return a + b;
    }
    // A new buffer of `capacity` holding copies of the elements; replaces the current one.
    void reallocate(int32_t capacity) {
        static_assert(alignof(T) <= alignof(QvArrayBuffer), "element alignment above 16");
        static constexpr size_t kMaxElements = (std::numeric_limits<size_t>::max() - kHeader) / sizeof(T);
        if (capacity < 0 || static_cast<size_t>(capacity) > kMaxElements) throw QvError(eOutOfMemory);
        void* raw = qvrxAlloc(kHeader + sizeof(T) * static_cast<size_t>(capacity));
        if (!raw) throw QvError(eOutOfMemory);
        auto* buf = ::new (raw) QvArrayBuffer;
        buf->refs.store(1, std::memory_order_relaxed);
        buf->length = 0;
        buf->capacity = capacity;
        buf->growBy = m_buf->growBy > 0 ? m_buf->growBy : 8;
        try {
            A::copyConstruct(dataOf(buf), data(), m_buf->length);
        } catch (...) {
            qvrxFree(raw);
            throw;
        }
        buf->length = m_buf->length;
        QvArrayBuffer* old = m_buf;
        m_buf = buf;
        release(old);
    }
    void unshare() {
        if (m_buf->refs.load(std::memory_order_acquire) > 1 && m_buf != qvArrayEmptyBuffer())
            reallocate(m_buf->capacity);
    }
    void unshareOrAllocate() {
        if (m_buf == qvArrayEmptyBuffer()) reallocate(8);
        else unshare();
    }
    void ensureUnsharedRoom(int32_t needed) {
        if (needed < 0) throw QvError(eOutOfMemory);
        if (needed <= m_buf->capacity) {
            unshare();
            return;
        }
        int64_t grow = m_buf->growBy > 0 ? m_buf->growBy : 8;
        int64_t next = static_cast<int64_t>(m_buf->capacity) * 2;
        if (next < m_buf->capacity + grow) next = m_buf->capacity + grow;
        if (next < needed) next = needed;
        if (next > std::numeric_limits<int32_t>::max()) next = std::numeric_limits<int32_t>::max();
        reallocate(static_cast<int32_t>(next));
    }

    QvArrayBuffer* m_buf;
};
