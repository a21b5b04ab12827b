/*
 * Makes class descriptors on demand, one for each row of a caller's table, each with a constructor
 * that yields bare objects knowing only their class. desc() builds a descriptor at the first
 * request and publishes it through the row's atomic slot, so later requests take no lock.
 */
#include <strake/standin.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {
QvRxObjectPtr createStandIn(const QvRxClass* cls) {
    // Only the stand-in descriptors below carry this constructor.
    return QvRxObjectPtr(new QvBmStandInObject(static_cast<QvLmClass*>(const_cast<QvRxClass*>(cls))));
}
}  // namespace

QvBmStandInObject::QvBmStandInObject(QvLmClass* cls) : m_class(cls) {}
QvBmStandInObject::~QvBmStandInObject() = default;
QvRxClass* QvBmStandInObject::isA() const { return m_class; }

struct QvBmStandInTable::Made {
    std::mutex lock;
    std::unique_ptr<std::atomic<QvLmClass*>[]> classes;
};

QvBmStandInTable::QvBmStandInTable(const QvBmStandInRow* rows, uint32_t count)
    : m_rows(rows), m_count(count), m_made(new Made) {
    m_made->classes.reset(new std::atomic<QvLmClass*>[count]);
    for (uint32_t i = 0; i < count; ++i) m_made->classes[i].store(nullptr, std::memory_order_relaxed);
}

// The descriptors stay for the process, like those of the generated classes.
QvBmStandInTable::~QvBmStandInTable() { delete m_made; }

QvLmClass* QvBmStandInTable::desc(uint32_t row) const {
    if (row >= m_count) throw QvError_InvalidIndex();
    std::atomic<QvLmClass*>& slot = m_made->classes[row];
    if (QvLmClass* made = slot.load(std::memory_order_acquire)) return made;
    std::lock_guard<std::mutex> guard(m_made->lock);
    // Another thread may have filled the slot while this one waited; without this second look the
    // row would get two descriptors. Relaxed will do, since the mutex already orders this load
    // after that store.
    QvLmClass* made = slot.load(std::memory_order_relaxed);
    if (!made) {
        // parent() runs with the lock held, so it must not ask this table for an unmade row.
        made = new QvLmClass(m_rows[row].name, m_rows[row].parent());
        made->setClassConstructor(&createStandIn);
        slot.store(made, std::memory_order_release);
    }
    return made;
}
