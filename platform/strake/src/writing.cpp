#include <strake/writing.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

void QvBmCondInt16Writer::anchor() const {}

WritingListener::~WritingListener() = default;

namespace {

// The emptied vectors of the last queue that ended on this thread, kept for the next queue: a
// saver makes a queue per object, and each would otherwise take its entries' room from the
// allocator and give it back. Only a modest room is kept; a queue that grew past it gives its
// room back.
struct SpareVectors {
    static constexpr size_t kKeptEntries = 256;
    static constexpr size_t kKeptStatics = 64;
    std::vector<QvBmOutQueue::Entry> entries;
    std::vector<QvLmVariant> statics;
};

// The thread's spare vectors, made when a queue first keeps its room, and whether they are gone.
// Both are plain values in initial-exec thread-locals (libstrake is loaded with the program): a
// queue finds them at a fixed offset, with neither a lookup call nor the guarded first-use call
// that a thread-local object with a destructor costs at every access.
[[gnu::tls_model("initial-exec")]] thread_local SpareVectors* t_spare = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool t_spareClosed = false;

// Frees the spare vectors when the thread ends, and closes them, so that a queue destroyed after
// them (a static one, at exit) touches them no more. Reached only when they are made.
struct SpareOwner {
    ~SpareOwner() {
        t_spareClosed = true;
        delete t_spare;
        t_spare = nullptr;
    }
};
thread_local SpareOwner t_spareOwner;

[[gnu::noinline]] SpareVectors* makeSpare() {
    static_cast<void>(&t_spareOwner);  // its first use sets its destructor to run at thread end
    t_spare = new SpareVectors;
    return t_spare;
}

// Room for `v`'s first elements: the thread's spare room when there is one, else `first`
// elements at once.
template <class T>
void takeRoom(std::vector<T>& v, std::vector<T> SpareVectors::*spare, size_t first) {
    if (t_spare && (t_spare->*spare).capacity() != 0) v.swap(t_spare->*spare);
    else v.reserve(first);
}

// Empties `v` (its elements destroyed first to last, as the vector's destructor does) and keeps
// its room for the next queue when none is kept yet and it is no larger than `kept`.
template <class T>
void giveRoom(std::vector<T>& v, std::vector<T> SpareVectors::*spare, size_t kept) {
    if (t_spareClosed || v.capacity() == 0 || v.capacity() > kept) return;
    SpareVectors* s = t_spare ? t_spare : makeSpare();
    if ((s->*spare).capacity() != 0) return;
    v.clear();
    v.swap(s->*spare);
}

}  // namespace

QvBmOutQueue::QvBmOutQueue() = default;

QvBmOutQueue::~QvBmOutQueue() {
    giveRoom(m_entries, &SpareVectors::entries, SpareVectors::kKeptEntries);
    giveRoom(m_statics, &SpareVectors::statics, SpareVectors::kKeptStatics);
}

namespace {
constexpr size_t kMaxEntries = static_cast<size_t>(std::numeric_limits<int16_t>::max());

// The value is copied once, straight into its place in the queue: no entry is built first and
// moved in, since each variant made and destroyed costs counted references.
inline QvBmCondInt16 placeEntry(std::vector<QvBmOutQueue::Entry>& entries, const QvLmProperty* property, QvLmClass* cls,
                                const QvLmVariant& value) {
    const QvBmCondInt16 handle(static_cast<int16_t>(entries.size() + 1));
    entries.emplace_back(property, cls, value, handle);
    return handle;
}

// Room for one more entry, then the entry, out of the way of the common case: the queue's first
// room, then doubling as the vector would; QvError 145 when the queue is full.
[[gnu::noinline]] QvBmCondInt16 growAndQueue(std::vector<QvBmOutQueue::Entry>& entries, const QvLmProperty* property,
                                             QvLmClass* cls, const QvLmVariant& value) {
    if (entries.size() >= kMaxEntries) throw QvError(eOutOfRange);
    // An object's writer queues a handful of properties: room for them at once, not by doubling.
    if (entries.capacity() == 0) takeRoom(entries, &SpareVectors::entries, 16);
    if (entries.size() == entries.capacity()) entries.reserve(std::min(2 * entries.capacity(), kMaxEntries));
    return placeEntry(entries, property, cls, value);
}

// With room at hand the entry is placed at once; anything else is a tail call, so the common
// case saves no registers for it.
inline QvBmCondInt16 queueEntry(std::vector<QvBmOutQueue::Entry>& entries, const QvLmProperty* property, QvLmClass* cls,
                                const QvLmVariant& value) {
    if (entries.size() == entries.capacity() || entries.size() >= kMaxEntries) [[unlikely]]
        return growAndQueue(entries, property, cls, value);
    return placeEntry(entries, property, cls, value);
}
}  // namespace

QvBmCondInt16 QvBmOutQueue::addDynamicProperty(const QvLmProperty& property, const QvLmVariant& value) {
    return queueEntry(m_entries, &property, property.owner(), value);
}

QvBmCondInt16 QvBmOutQueue::addDynamicProperty(QvLmClass* cls, const QvLmVariant& value) {
    return queueEntry(m_entries, nullptr, cls, value);
}

int32_t QvBmOutQueue::getStaticInteger(const QvLmProperty&, const QvLmVariant& value) {
    switch (value.type()) {
    case QvVariant::kBool:
    case QvVariant::kInt8:
    case QvVariant::kUInt8:
    case QvVariant::kInt16:
    case QvVariant::kUInt16:
    case QvVariant::kInt32:
    case QvVariant::kUInt32:
        return value.getInt32();
    default:
        break;
    }
    if (m_statics.capacity() == 0) takeRoom(m_statics, &SpareVectors::statics, 4);
    m_statics.push_back(value);
    return static_cast<int32_t>(m_statics.size() - 1);
}
