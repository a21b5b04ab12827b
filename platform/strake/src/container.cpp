#include <strake/container.h>
#include <strake/lmclass.h>

#include <map>
#include <memory>
#include <vector>

namespace QvBm::Format {

// Writers and readers by index, found in one step: the saver and the loader look one up for
// every object. Indices past the dense range (none of the formats has any) go to a map.
template <class F>
class IndexTable {
public:
    static constexpr uint32_t kDense = 1u << 16;
    void set(uint32_t index, F f) {
        if (index < kDense) {
            if (index >= m_dense.size()) m_dense.resize(index + 1);
            if (m_dense[index]) {
                *m_dense[index] = std::move(f);
            } else {
                m_dense[index] = std::make_unique<F>(std::move(f));
                ++m_count;
            }
        } else {
            m_sparse[index] = std::move(f);
        }
    }
    void erase(uint32_t index) {
        if (index < kDense) {
            if (index < m_dense.size() && m_dense[index]) {
                m_dense[index].reset();
                --m_count;
            }
        } else {
            m_sparse.erase(index);
        }
    }
    const F* find(uint32_t index) const {
        if (index < kDense) return index < m_dense.size() ? m_dense[index].get() : nullptr;
        auto it = m_sparse.find(index);
        return it == m_sparse.end() ? nullptr : &it->second;
    }
    size_t size() const { return m_count + m_sparse.size(); }

private:
    std::vector<std::unique_ptr<F>> m_dense;
    size_t m_count = 0;
    std::map<uint32_t, F> m_sparse;
};

struct ClassesContainer::Tables {
    IndexTable<WritersFactory> writers;
    IndexTable<ReadersFactory> readers;
    std::map<uint32_t, std::vector<ComposeForLoad>> compose;
    std::map<uint32_t, QvLmClass*> classes;
    std::map<const QvRxClass*, uint32_t> byRuntimeClass;
};

QvSmartPtr<ClassesContainer> ClassesContainer::createObject() {
    return QvSmartPtr<ClassesContainer>(new ClassesContainer);
}

ClassesContainer::ClassesContainer() : m_tables(new Tables) {}
ClassesContainer::~ClassesContainer() { delete m_tables; }

void ClassesContainer::addReference() { m_refs.fetch_add(1, std::memory_order_relaxed); }
void ClassesContainer::releaseReference() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
int32_t ClassesContainer::numRefs() const { return m_refs.load(std::memory_order_acquire); }

void ClassesContainer::addWritersFactory(uint32_t index, WritersFactory factory) {
    m_tables->writers.set(index, std::move(factory));
}
void ClassesContainer::removeWritersFactory(uint32_t index) { m_tables->writers.erase(index); }
void ClassesContainer::addReadersFactory(uint32_t index, ReadersFactory factory) {
    m_tables->readers.set(index, std::move(factory));
}
void ClassesContainer::removeReadersFactory(uint32_t index) { m_tables->readers.erase(index); }
void ClassesContainer::addComposeForLoad(uint32_t index, ComposeForLoad callback) {
    m_tables->compose[index].push_back(std::move(callback));
}
void ClassesContainer::removeComposeForLoad(uint32_t index) { m_tables->compose.erase(index); }

QvLmClass* ClassesContainer::find(uint32_t index) const {
    auto it = m_tables->classes.find(index);
    return it == m_tables->classes.end() ? nullptr : it->second;
}

QvLmClass* ClassesContainer::find(const QvRxClass* runtimeClass) const {
    uint32_t index;
    return indexOf(runtimeClass, index) ? find(index) : nullptr;
}

bool ClassesContainer::indexOf(const QvRxClass* runtimeClass, uint32_t& index) const {
    for (const QvRxClass* c = runtimeClass; c; c = c->myParent()) {
        auto it = m_tables->byRuntimeClass.find(c);
        if (it != m_tables->byRuntimeClass.end()) {
            index = it->second;
            return true;
        }
    }
    return false;
}

void ClassesContainer::registerClass(uint32_t index, QvLmClass* cls) { registerClass(index, cls, cls); }

void ClassesContainer::registerClass(uint32_t index, QvLmClass* cls, const QvRxClass* runtimeClass) {
    if (!cls) throw QvError(eInvalidInput);
    if (m_tables->classes.count(index)) throw QvError(eAlreadyRegistered);
    m_tables->classes[index] = cls;
    if (runtimeClass) m_tables->byRuntimeClass.emplace(runtimeClass, index);
}

void ClassesContainer::unregisterClass(uint32_t index) {
    auto it = m_tables->classes.find(index);
    if (it == m_tables->classes.end()) return;
    for (auto r = m_tables->byRuntimeClass.begin(); r != m_tables->byRuntimeClass.end();) {
        if (r->second == index) r = m_tables->byRuntimeClass.erase(r);
        else ++r;
    }
    m_tables->classes.erase(it);
}

const ClassesContainer::WritersFactory* ClassesContainer::writersFactory(uint32_t index) const {
    return m_tables->writers.find(index);
}
const ClassesContainer::ReadersFactory* ClassesContainer::readersFactory(uint32_t index) const {
    return m_tables->readers.find(index);
}
std::vector<ClassesContainer::ComposeForLoad> ClassesContainer::composeForLoad(uint32_t index) const {
    auto it = m_tables->compose.find(index);
    return it == m_tables->compose.end() ? std::vector<ComposeForLoad>() : it->second;
}
size_t ClassesContainer::writersCount() const { return m_tables->writers.size(); }
size_t ClassesContainer::readersCount() const { return m_tables->readers.size(); }
size_t ClassesContainer::composeForLoadCount() const {
    size_t n = 0;
    for (const auto& [index, callbacks] : m_tables->compose) n += callbacks.size();
    return n;
}

void ClassesContainer::writeObject(uint32_t index, const QvBmGenericObjectWriterContext& context,
                                   const QvLmVariant& value, QvStreamBuf* stream) const {
    const WritersFactory* f = writersFactory(index);
    if (!f) throw QvError(eNotRegistered);
    (*f)(context, value, stream);
}

QvLmVariant ClassesContainer::readObject(uint32_t index, const QvBmExDynamicTypeReadingContext& context,
                                         QvStreamBuf* stream) const {
    const ReadersFactory* f = readersFactory(index);
    if (!f) throw QvError(eNotRegistered);
    return (*f)(context, stream);
}

void ClassesContainer::composeObject(uint32_t index, QvBmObject* object,
                                     const QvBmExDynamicTypeReadingContext& context) const {
    // A copy: a callback may change the registrations.
    for (const ComposeForLoad& callback : composeForLoad(index)) callback(object, context);
}

}  // namespace QvBm::Format
