#pragma once
// What a reader of the object model works with: the reading context, the reading listeners, the
// dynamic queue with its value dispositions, the unused-storage container and the collection
// reader context.

#include <strake/bmobject.h>
#include <strake/export.h>
#include <strake/lmclass.h>
#include <strake/primitives.h>
#include <strake/qvarray.h>
#include <strake/rxobject.h>
#include <strake/variant.h>
#include <strake/writing.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

// Told about every object a reader creates, and again when a composed object is complete.
class STRAKE_API ReadingListener : public QvRxObject {
public:
    ~ReadingListener() override;
    virtual void onObjectCreated(const QvSmartPtr<QvBmObject>& object) = 0;
    virtual void onObjectRead(const QvSmartPtr<QvBmObject>& object) = 0;
};

namespace QvBm::Loader {
// Where one property value read from a stream goes.
struct ValueDisposition {
    int32_t kind = -1;
    QvBmObject* object = nullptr;  // not owned
    const QvLmProperty* property = nullptr;
    uint64_t word = 0;
    std::optional<int32_t> itemIndex;  // 0 and 1 name the members of a pair
    uint8_t flag = 0;
    int32_t last = -1;

    ValueDisposition() = default;
    ValueDisposition(QvBmObject* obj, const QvLmProperty* prop, std::optional<int32_t> item = std::nullopt,
                     uint64_t w = 0, int32_t k = -1, uint8_t f = 0)
        : kind(k), object(obj), property(prop), word(w), itemIndex(item), flag(f), last(-1) {}
};
}  // namespace QvBm::Loader

// Receives the properties read by name and assigns them later. The operations are virtual so
// that tests can watch them.
class STRAKE_API QvBmDynamicQueue {
public:
    enum class EntryKind : uint8_t { kData, kHandle, kStaticInteger };
    // A handle or static-integer entry holds no value of its own (its `value` is the shared empty
    // one): an element queues many of them, and each would otherwise make, zero and release a
    // whole variant. A data entry's value is kept beside the entries, where it stays.
    struct Entry {
        QvBm::Loader::ValueDisposition disposition;
        const QvLmVariant& value;  // kData
        int32_t integer = 0;       // kStaticInteger
        QvBmCondInt16 handle;      // kHandle
        EntryKind kind;
        bool resolved = false;
    };

    // The entries in queue order, in blocks that never move once made: a queue kept for a whole
    // file grows without copying what it already holds, and an entry stays where it is while the
    // queue grows. The values of the data entries are kept the same way, in their own blocks.
    class STRAKE_API Entries {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = const Entry*;
            using reference = const Entry&;
            const_iterator(const Entries* entries, size_t index) : m_entries(entries), m_index(index) {}
            reference operator*() const { return (*m_entries)[m_index]; }
            pointer operator->() const { return &(*m_entries)[m_index]; }
            const_iterator& operator++() {
                ++m_index;
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator before = *this;
                ++m_index;
                return before;
            }
            friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
            friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.m_index != b.m_index; }

        private:
            const Entries* m_entries;
            size_t m_index;
        };

        Entries();
        ~Entries();
        Entries(const Entries&) = delete;
        Entries& operator=(const Entries&) = delete;

        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const Entry& operator[](size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
        Entry& operator[](size_t i) { return m_blocks[i >> kShift][i & kMask]; }
        const Entry& back() const { return (*this)[m_size - 1]; }
        const_iterator begin() const { return const_iterator(this, 0); }
        const_iterator end() const { return const_iterator(this, m_size); }

        // Entries made in their place; nothing is added when the room for one cannot be had. A
        // handle or static-integer entry:
        void emplace_back(EntryKind kind, const QvBm::Loader::ValueDisposition& disposition, QvBmCondInt16 handle,
                          int32_t integer) {
            Entry* slot = room();
            ::new (static_cast<void*>(slot)) Entry{disposition, *m_empty, integer, handle, kind, false};
            ++m_size;
        }
        // A data entry, whose value is copied once, into its own place.
        void emplace_back(const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value) {
            Entry* slot = room();
            QvLmVariant* held = ::new (static_cast<void*>(valueRoom())) QvLmVariant(value);
            ++m_values;
            ::new (static_cast<void*>(slot)) Entry{disposition, *held, 0, QvBmCondInt16(), EntryKind::kData, false};
            ++m_size;
        }
        // Every entry from `count` on is destroyed.
        void truncate(size_t count);

    private:
        // Pointers to blocks, the first few held in place: a queue made per object takes no list
        // from the allocator.
        template <class T>
        class BlockList {
        public:
            using Item = T;
            BlockList() = default;
            ~BlockList() {
                if (m_at != m_inPlace) delete[] m_at;
            }
            BlockList(const BlockList&) = delete;
            BlockList& operator=(const BlockList&) = delete;
            size_t size() const { return m_size; }
            T* operator[](size_t i) const { return m_at[i]; }
            T* back() const { return m_at[m_size - 1]; }
            void pop_back() { --m_size; }
            // Room for one more pointer first, so that a block once had is never lost.
            void reserveOne() {
                if (m_size < m_room) return;
                T** bigger = new T*[2 * m_room];
                for (size_t i = 0; i < m_size; ++i) bigger[i] = m_at[i];
                if (m_at != m_inPlace) delete[] m_at;
                m_at = bigger;
                m_room *= 2;
            }
            void push_back(T* block) { m_at[m_size++] = block; }

        private:
            static constexpr size_t kInPlace = 4;
            T* m_inPlace[kInPlace] = {};
            T** m_at = m_inPlace;
            size_t m_size = 0;
            size_t m_room = kInPlace;
        };

        // The place of the next entry, or of the next data entry's value, in a block had before
        // anything is made there.
        Entry* room() {
            if ((m_size >> kShift) == m_blocks.size()) addEntryBlock();
            return &m_blocks[m_size >> kShift][m_size & kMask];
        }
        QvLmVariant* valueRoom();
        void addEntryBlock();
        QvLmVariant& value(size_t i) { return m_valueBlocks[i >> kShift][i & kMask]; }
        static constexpr size_t kShift = 6;
        static constexpr size_t kBlock = size_t(1) << kShift;
        static constexpr size_t kMask = kBlock - 1;
        BlockList<Entry> m_blocks;  // room for kBlock entries each; the first m_size are made
        size_t m_size = 0;
        // Room for kBlock values each; the first m_values are made, one per data entry in queue order.
        BlockList<QvLmVariant> m_valueBlocks;
        size_t m_values = 0;
        // What the handle and static-integer entries refer to, looked up once per queue.
        const QvLmVariant* m_empty;
    };

    QvBmDynamicQueue();
    virtual ~QvBmDynamicQueue();
    QvBmDynamicQueue(const QvBmDynamicQueue&) = delete;
    QvBmDynamicQueue& operator=(const QvBmDynamicQueue&) = delete;

    virtual void addData(const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value);
    // Assigns the data queued for the disposition's object and property: each such value is set on
    // the object through the property (the element of the disposition's item index, or the whole
    // value), in the order it was queued, and marked resolved. Only those entries are visited, so
    // that a queue kept for a whole file resolves in time independent of its length.
    virtual void resolveDispositions(const QvBm::Loader::ValueDisposition& disposition);
    // What QvBmCondInt16Reader and StaticIntegerReader hand over.
    virtual void addHandle(const QvBm::Loader::ValueDisposition& disposition, QvBmCondInt16 handle);
    virtual void addStaticInteger(const QvBm::Loader::ValueDisposition& disposition, int32_t value);
    // Forgets every entry after the first `count`: what a failed read queued names objects that
    // the failure released.
    virtual void truncate(size_t count);

    const Entries& entries() const { return m_entries; }

private:
    Entries m_entries;
    // The unresolved data entries by object and property, in queue order.
    struct Unresolved;
    std::unique_ptr<Unresolved> m_unresolved;
};

// Context of the readers of queued properties: neither pointer is owned.
struct DQDependentReaderContext {
    QvBmDynamicQueue* queue = nullptr;
    const QvBm::Loader::ValueDisposition* disposition = nullptr;
};

// Reads a handle (tag "handle") and hands it to the queue with the disposition. A context
// without queue or disposition raises QvError 295 before anything is read.
class STRAKE_API QvBmCondInt16Reader : public QvBmContextualReader<QvBmCondInt16, DQDependentReaderContext> {
public:
    using QvBmContextualReader::QvBmContextualReader;
    QvBmCondInt16 read(QvStreamBuf* stream) const override;
};

// Reads the 32 bits of a static integer (tag "uint32") and hands them to the queue.
class STRAKE_API StaticIntegerReader : public QvBmContextualReader<int32_t, DQDependentReaderContext> {
public:
    using QvBmContextualReader::QvBmContextualReader;
    int32_t read(QvStreamBuf* stream) const override;
};

// The unused storages of the objects being read: one storage object per owner and storage
// class, made on first use.
class STRAKE_API QvBmUnusedStoragesContainer {
public:
    QvBmUnusedStoragesContainer();
    ~QvBmUnusedStoragesContainer();
    QvBmUnusedStoragesContainer(const QvBmUnusedStoragesContainer&) = delete;
    QvBmUnusedStoragesContainer& operator=(const QvBmUnusedStoragesContainer&) = delete;

    // QvError 255 for a null class or one that creates no object; QvError_NotThatKindOfClass when
    // what it creates is not a QvBmObject.
    QvSmartPtr<QvBmObject> getOrInit(QvLmClass* storageClass, const QvSmartPtr<QvBmObject>& owner);
    // Null when none was made.
    QvSmartPtr<QvBmObject> find(QvLmClass* storageClass, const QvBmObject* owner) const;
    size_t size() const;
    // Forgets every storage after the first `count` made: a failed read takes back the storages of
    // the objects it released, which a later object at the same address would otherwise find.
    void truncate(size_t count);

private:
    struct Storages;
    Storages* m_storages;
};

// Handed by the loader to every reader entry function; copied into every class reader.
class STRAKE_API QvBmExDynamicTypeReadingContext {
public:
    std::shared_ptr<QvBmUnusedStoragesContainer> storagesContainer;
    QvArray<QvSmartPtr<ReadingListener>> listeners;
    uint64_t passThroughWord1 = 0;
    uint64_t passThroughWord2 = 0;
    uint8_t passThroughFlag = 0;
    QvSmartPtr<QvBmObject> target;
    QvBmDynamicQueue* queue = nullptr;

    QvBmExDynamicTypeReadingContext() = default;
    QvBmExDynamicTypeReadingContext(const QvBmExDynamicTypeReadingContext&) = default;
    // What a reader is built on and nothing else holds moves in without counting its references
    // again; the context moved from holds no target, listener or storages.
    QvBmExDynamicTypeReadingContext(QvBmExDynamicTypeReadingContext&&) noexcept = default;
    // The same context with another target (an empty pointer: the reader creates its object).
    QvBmExDynamicTypeReadingContext(const QvBmExDynamicTypeReadingContext& other,
                                    const QvSmartPtr<QvBmObject>& newTarget)
        : storagesContainer(other.storagesContainer), listeners(other.listeners),
          passThroughWord1(other.passThroughWord1), passThroughWord2(other.passThroughWord2),
          passThroughFlag(other.passThroughFlag), target(newTarget), queue(other.queue) {}
    QvBmExDynamicTypeReadingContext(const QvBmExDynamicTypeReadingContext& other, QvSmartPtr<QvBmObject>&& newTarget)
        : storagesContainer(other.storagesContainer), listeners(other.listeners),
          passThroughWord1(other.passThroughWord1), passThroughWord2(other.passThroughWord2),
          passThroughFlag(other.passThroughFlag), target(std::move(newTarget)), queue(other.queue) {}
    QvBmExDynamicTypeReadingContext& operator=(const QvBmExDynamicTypeReadingContext&) = default;
    QvBmExDynamicTypeReadingContext& operator=(QvBmExDynamicTypeReadingContext&&) noexcept = default;
    // Members go in reverse order: target, listeners, then storagesContainer.
    ~QvBmExDynamicTypeReadingContext() = default;

    // A copy of the target with its own reference (empty when the reader creates its object).
    QvSmartPtr<QvBmObject> object() const { return target; }
};

// A reading context with another target, made in the reader built on it (see
// QvBmContextualReader): that reader holds the one copy, made once. It refers to `from`, which
// outlives the reader's construction.
class QvBmRetargetedReadingContext {
public:
    // No target: the reader creates its object. Otherwise the reader reads into `target`.
    QvBmRetargetedReadingContext(const QvBmExDynamicTypeReadingContext& from, QvBmObject* target)
        : m_from(from), m_target(target) {}
    QvBmExDynamicTypeReadingContext makeContext() const {
        return QvBmExDynamicTypeReadingContext(m_from, QvSmartPtr<QvBmObject>(m_target));
    }

private:
    const QvBmExDynamicTypeReadingContext& m_from;
    QvBmObject* m_target;
};

// How a collection reader reads its items: through an item reader that outlives the context, or
// through a function; and how many (-1: an int32 count is read from the stream first).
template <class E>
class QvBmCollectionReaderContext {
public:
    QvBmCollectionReaderContext(const QvBmReader<E>& itemReader, int32_t presetCount)
        : m_itemReader(&itemReader), m_presetCount(presetCount) {}
    QvBmCollectionReaderContext(std::function<E(QvStreamBuf*)> itemFunction, int32_t presetCount)
        : m_itemFunction(std::move(itemFunction)), m_presetCount(presetCount) {}

    bool holdsFunction() const { return m_itemFunction.has_value(); }
    // One item. An empty item function raises std::bad_function_call.
    E read(QvStreamBuf* stream) const {
        if (m_itemFunction) return (*m_itemFunction)(stream);
        return m_itemReader->read(stream);
    }
    int32_t itemsCount() const { return m_presetCount; }
    // The item reader; QvError 295 when the context holds a function.
    const QvBmReader<E>* plainItemReader() const {
        if (m_itemFunction) throw QvError(eInvalidInput);
        return m_itemReader;
    }

private:
    const QvBmReader<E>* m_itemReader = nullptr;
    // Engaged only for a context made with a function (which may itself be empty): a context over
    // an item reader, made and copied for every collection read, then builds, copies and destroys
    // no function object.
    std::optional<std::function<E(QvStreamBuf*)>> m_itemFunction;
    int32_t m_presetCount = -1;
};

template <class E>
const QvBmReader<E>* plainItemReader(const QvBmCollectionReaderContext<E>* context) {
    return context->plainItemReader();
}
