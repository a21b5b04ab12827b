#include <strake/reading.h>

#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>

ReadingListener::~ReadingListener() = default;

struct QvBmDynamicQueue::Unresolved {
    using Key = std::pair<const QvBmObject*, const QvLmProperty*>;
    struct Hash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second);
        }
    };
    std::unordered_map<Key, std::vector<size_t>, Hash> entries;
};

namespace {

// Blocks of one size that queues on this thread gave back, kept for the next queue: a loader that
// makes a queue per object would otherwise take a block from the allocator and give it back for
// every object.
class SpareBlocks {
public:
    void* take(size_t bytes) {
        if (m_count > 0) return m_blocks[--m_count];
        return ::operator new(bytes);
    }
    void give(void* block) {
        if (m_count < kKept) m_blocks[m_count++] = block;
        else ::operator delete(block);
    }
    void release() {
        while (m_count > 0) ::operator delete(m_blocks[--m_count]);
    }

private:
    static constexpr size_t kKept = 4;
    void* m_blocks[kKept] = {};
    size_t m_count = 0;
};

// One list for the blocks of entries, one for those of values; whether this thread has kept any
// (its owner below is then set to free them); whether they are gone, so that a queue destroyed
// after them (a static one, at exit) touches them no more. Plain values in initial-exec
// thread-locals (the library is loaded with the program): a queue finds them at a fixed offset,
// with neither a lookup call nor the guarded first-use call of a thread-local with a destructor.
[[gnu::tls_model("initial-exec")]] thread_local SpareBlocks t_spareBlocks[2];
[[gnu::tls_model("initial-exec")]] thread_local bool t_spareBlocksOwned = false;
[[gnu::tls_model("initial-exec")]] thread_local bool t_spareBlocksClosed = false;

// Frees the kept blocks when the thread ends. Reached only when the thread first keeps one.
struct SpareBlocksOwner {
    ~SpareBlocksOwner() {
        t_spareBlocksClosed = true;
        for (SpareBlocks& blocks : t_spareBlocks) blocks.release();
    }
};
thread_local SpareBlocksOwner t_spareBlocksOwner;

[[gnu::noinline]] void ownSpareBlocks() {
    static_cast<void>(&t_spareBlocksOwner);  // its first use sets its destructor to run at thread end
    t_spareBlocksOwned = true;
}

void* takeBlock(size_t list, size_t bytes) { return t_spareBlocks[list].take(bytes); }

void giveBlock(size_t list, void* block) {
    if (t_spareBlocksClosed) {
        ::operator delete(block);
        return;
    }
    if (!t_spareBlocksOwned) ownSpareBlocks();
    t_spareBlocks[list].give(block);
}

constexpr size_t kEntryBlocks = 0;
constexpr size_t kValueBlocks = 1;

// Room in a block list first, so that a block once had is never lost.
template <class List>
void addBlock(List& blocks, size_t list, size_t bytes) {
    blocks.reserveOne();
    blocks.push_back(static_cast<typename List::Item*>(takeBlock(list, bytes)));
}

// The blocks that hold nothing go back; a partly used one stays for what comes next.
template <class List>
void giveBackBlocks(List& blocks, size_t list, size_t blocksUsed) {
    while (blocks.size() > blocksUsed) {
        giveBlock(list, blocks.back());
        blocks.pop_back();
    }
}

// A queue kept for a whole file holds millions of entries, most of them handles.
static_assert(sizeof(QvBmDynamicQueue::Entry) <= 64);

}  // namespace

QvBmDynamicQueue::Entries::Entries() : m_empty(&QvLmVariant::empty()) {}

QvBmDynamicQueue::Entries::~Entries() { truncate(0); }

void QvBmDynamicQueue::Entries::addEntryBlock() { addBlock(m_blocks, kEntryBlocks, sizeof(Entry) * kBlock); }

QvLmVariant* QvBmDynamicQueue::Entries::valueRoom() {
    if ((m_values >> kShift) == m_valueBlocks.size())
        addBlock(m_valueBlocks, kValueBlocks, sizeof(QvLmVariant) * kBlock);
    return &value(m_values);
}

// What truncate leaves alone: an entry holds nothing to release but a data entry's value.
static_assert(std::is_trivially_destructible_v<QvBmDynamicQueue::Entry>);

void QvBmDynamicQueue::Entries::truncate(size_t count) {
    // Without values nothing is released: the entries after `count` are forgotten at once.
    if (m_values == 0 && m_size > count) m_size = count;
    while (m_size > count) {
        --m_size;
        Entry& e = (*this)[m_size];
        // The values are in the order of their data entries: this one's is the last.
        if (e.kind == EntryKind::kData) value(--m_values).~QvLmVariant();
    }
    giveBackBlocks(m_blocks, kEntryBlocks, (m_size + kMask) >> kShift);
    giveBackBlocks(m_valueBlocks, kValueBlocks, (m_values + kMask) >> kShift);
}

// The index is made with the first data entry: a queue of handles alone needs none.
QvBmDynamicQueue::QvBmDynamicQueue() = default;
QvBmDynamicQueue::~QvBmDynamicQueue() = default;

void QvBmDynamicQueue::addData(const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value) {
    if (!m_unresolved) m_unresolved = std::make_unique<Unresolved>();
    std::vector<size_t>& positions = m_unresolved->entries[{disposition.object, disposition.property}];
    // Room for the position first: an entry is queued only with its place in the index.
    if (positions.size() == positions.capacity()) positions.reserve(positions.empty() ? 1 : 2 * positions.size());
    m_entries.emplace_back(disposition, value);
    positions.push_back(m_entries.size() - 1);
}

void QvBmDynamicQueue::resolveDispositions(const QvBm::Loader::ValueDisposition& disposition) {
    if (!m_unresolved) return;
    auto found = m_unresolved->entries.find({disposition.object, disposition.property});
    if (found == m_unresolved->entries.end()) return;
    std::vector<size_t> pending = std::move(found->second);
    m_unresolved->entries.erase(found);
    for (size_t i = 0; i < pending.size(); ++i) {
        Entry& e = m_entries[pending[i]];
        if (e.disposition.object && e.disposition.property) {
            int32_t index = e.disposition.itemIndex ? *e.disposition.itemIndex : -1;
            try {
                e.disposition.object->setProperty(e.disposition.property, e.value, index);
            } catch (...) {
                // What was not assigned stays queued, as it was.
                auto& back = m_unresolved->entries[{disposition.object, disposition.property}];
                back.insert(back.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i), pending.end());
                throw;
            }
        }
        e.resolved = true;
    }
}

void QvBmDynamicQueue::addHandle(const QvBm::Loader::ValueDisposition& disposition, QvBmCondInt16 handle) {
    m_entries.emplace_back(EntryKind::kHandle, disposition, handle, 0);
}

void QvBmDynamicQueue::addStaticInteger(const QvBm::Loader::ValueDisposition& disposition, int32_t value) {
    m_entries.emplace_back(EntryKind::kStaticInteger, disposition, QvBmCondInt16(), value);
}

void QvBmDynamicQueue::truncate(size_t count) {
    // The forgotten data entries leave the index too: theirs are the last positions of their lists.
    for (size_t i = m_entries.size(); m_unresolved && i > count; --i) {
        const Entry& e = m_entries[i - 1];
        if (e.kind != EntryKind::kData || e.resolved) continue;
        auto found = m_unresolved->entries.find({e.disposition.object, e.disposition.property});
        if (found == m_unresolved->entries.end()) continue;
        std::vector<size_t>& positions = found->second;
        while (!positions.empty() && positions.back() >= count) positions.pop_back();
        if (positions.empty()) m_unresolved->entries.erase(found);
    }
    m_entries.truncate(count);
}

QvBmCondInt16 QvBmCondInt16Reader::read(QvStreamBuf* stream) const {
    if (!m_context.queue || !m_context.disposition) throw QvError(eInvalidInput);
    QvBmCondInt16 h;
    stream->getValue("handle", QvStreamKind::kInt16, &h.value, 1);
    m_context.queue->addHandle(*m_context.disposition, h);
    return h;
}

int32_t StaticIntegerReader::read(QvStreamBuf* stream) const {
    if (!m_context.queue || !m_context.disposition) throw QvError(eInvalidInput);
    uint32_t bits = 0;
    stream->getValue("uint32", QvStreamKind::kUInt32, &bits, 1);
    auto value = static_cast<int32_t>(bits);
    m_context.queue->addStaticInteger(*m_context.disposition, value);
    return value;
}

struct QvBmUnusedStoragesContainer::Storages {
    using Key = std::pair<const QvBmObject*, const QvLmClass*>;
    std::map<Key, QvSmartPtr<QvBmObject>> byOwner;
    std::vector<Key> made;  // in the order made
};

QvBmUnusedStoragesContainer::QvBmUnusedStoragesContainer() : m_storages(new Storages) {}
QvBmUnusedStoragesContainer::~QvBmUnusedStoragesContainer() { delete m_storages; }

QvSmartPtr<QvBmObject> QvBmUnusedStoragesContainer::getOrInit(QvLmClass* storageClass,
                                                              const QvSmartPtr<QvBmObject>& owner) {
    if (!storageClass) throw QvError(eNotRegistered);
    auto key = std::make_pair(static_cast<const QvBmObject*>(owner.get()), static_cast<const QvLmClass*>(storageClass));
    auto it = m_storages->byOwner.find(key);
    if (it != m_storages->byOwner.end()) return it->second;
    QvRxObjectPtr made = storageClass->create();
    if (!made) throw QvError(eNotRegistered);
    QvSmartPtr<QvBmObject> storage = qvQueryX<QvBmObject>(made);
    if (!storage) throw QvError_NotThatKindOfClass(made->isA(), QvBmObject::desc());
    m_storages->made.reserve(m_storages->made.size() + 1);
    m_storages->byOwner.emplace(key, storage);
    m_storages->made.push_back(key);
    return storage;
}

QvSmartPtr<QvBmObject> QvBmUnusedStoragesContainer::find(QvLmClass* storageClass, const QvBmObject* owner) const {
    auto it = m_storages->byOwner.find(std::make_pair(owner, static_cast<const QvLmClass*>(storageClass)));
    return it == m_storages->byOwner.end() ? QvSmartPtr<QvBmObject>() : it->second;
}

size_t QvBmUnusedStoragesContainer::size() const { return m_storages->byOwner.size(); }

void QvBmUnusedStoragesContainer::truncate(size_t count) {
    while (m_storages->made.size() > count) {
        m_storages->byOwner.erase(m_storages->made.back());
        m_storages->made.pop_back();
    }
}
