// The shared steps of the 2022 class readers.
#include <gleaner/classes/framework.h>
#include <gleaner/classes/named_readers.h>

#include <strake/formats.h>

#include <stdexcept>
#include <string>

namespace gleaner {

namespace {

thread_local int t_depth = 0;

class ReaderNotAvailable : public QvError {
public:
    explicit ReaderNotAvailable(const char* what)
        : QvError(eNotRegistered, std::string("no reader body in this module: ") + what) {}
};

template <class Call>
void forEachListener(const Ctx& ctx, Call call) {
    // Over the length the array had when the loop began; null entries are skipped. The copy
    // shares the buffer and holds every listener for the loop.
    if (ctx.listeners.length() == 0) return;
    const QvArray<QvSmartPtr<ReadingListener>> listeners = ctx.listeners;
    const int32_t n = listeners.length();
    for (int32_t i = 0; i < n; ++i) {
        const QvSmartPtr<ReadingListener>& listener = listeners[i];
        if (listener) call(*listener);
    }
}

std::map<std::pair<IndexKind, int32_t>, void (*)()>& elsewhereReaders() {
    static std::map<std::pair<IndexKind, int32_t>, void (*)()> readers;
    return readers;
}

}  // namespace

void DepthGuard::enter() {
    if (t_depth >= kMaxReadDepth) throw QvError(eOutOfRange);
    ++t_depth;
}
void DepthGuard::leave() noexcept { --t_depth; }

ReadMark::ReadMark(const Ctx& ctx)
    : m_queue(ctx.queue), m_entries(ctx.queue ? ctx.queue->entries().size() : 0),
      m_storages(ctx.storagesContainer.get()),
      m_storagesMade(ctx.storagesContainer ? ctx.storagesContainer->size() : 0) {}

void ReadMark::rollBack() const {
    if (m_queue) m_queue->truncate(m_entries);
    if (m_storages) m_storages->truncate(m_storagesMade);
}

void readerNotAvailable(const char* what) { throw ReaderNotAvailable(what); }

void notifyCreated(const Ctx& ctx, const QvSmartPtr<QvBmObject>& object) {
    forEachListener(ctx, [&](ReadingListener& l) { l.onObjectCreated(object); });
}
void notifyRead(const Ctx& ctx, const QvSmartPtr<QvBmObject>& object) {
    forEachListener(ctx, [&](ReadingListener& l) { l.onObjectRead(object); });
}

QvSmartPtr<QvBmObject> takeOrCreateObject(const Ctx& ctx, QvLmClass* cls, bool& created) {
    QvSmartPtr<QvBmObject> result;
    // The context holds the target for the whole read: no reference of its own is needed here.
    if (const QvSmartPtr<QvBmObject>& target = ctx.target) {
        result = QvSmartPtr<QvBmObject>(static_cast<QvBmObject*>(target->queryX(cls)), kQvRxObjectAttach);
        if (!result) throw QvError_NotThatKindOfClass(target->isA(), cls);
    }
    if (!result) {
        if (!cls) throw QvError(eNotRegistered);
        QvRxObjectPtr made = cls->create();
        // A descriptor that makes no object leaves nothing to read into.
        if (!made) throw QvError(eNotRegistered);
        result = QvSmartPtr<QvBmObject>(static_cast<QvBmObject*>(made->queryX(cls)), kQvRxObjectAttach);
        if (!result) throw QvError_NotThatKindOfClass(made->isA(), cls);
        created = true;
        notifyCreated(ctx, result);
    }
    return result;
}

const QvLmProperty* propertyOf(const QvLmClass* cls, const QvString& name) {
    if (!cls) throw QvError(eNotRegistered);
    // What the class's property collection would find, without making one per field.
    const QvLmProperty* property = cls->findProperty(name);
    if (!property) throw QvError(ePropertyNotFound);
    return property;
}

QvBmDynamicQueue* queueOf(const Ctx& ctx) {
    // A property read by name cannot be placed without the queue.
    if (!ctx.queue) throw QvError(eInvalidInput);
    return ctx.queue;
}

UnusedStorage fetchStorage(const Ctx& ctx, const QvSmartPtr<QvBmObject>& owner, int32_t key) {
    const auto& classes = QvBm::Format::version2022::Internals::HostAppServices::unusedStorages();
    auto it = classes.find(static_cast<QvBm::Format::version2022::UnusedStorages::Enum>(key));
    if (it == classes.end()) throw std::out_of_range("invalid map<K, T> key");
    // An unused-storage member cannot be placed without the container.
    if (!ctx.storagesContainer) throw QvError(eInvalidInput);
    UnusedStorage storage;
    storage.object = ctx.storagesContainer->getOrInit(it->second, owner);
    if (!storage.object) throw QvError(eNotRegistered);
    const QvLmClass* cls = storage.object->lmIsA();
    if (!cls) throw QvError(eNotRegistered);
    storage.properties = cls->properties();
    return storage;
}

const QvLmProperty* storageProperty(const UnusedStorage& storage, const char* member) {
    const QvLmProperty* property = storage.properties ? storage.properties->find(QvString(member, 46)) : nullptr;
    if (!property) throw QvError(ePropertyNotFound);
    return property;
}

void setStorageMember(const UnusedStorage& storage, const char* member, const QvLmVariant& value) {
    const QvLmProperty* property = storageProperty(storage, member);
    int32_t rc = storage.object->setProperty(property, value, -1);
    if (rc != eOk) throw QvError(rc);
}

QvLmVariant objectIdsToVariant(const QvArray<QvBmObjectId>& ids) {
    QvArray<QvLmVariant> items;
    if (ids.length() > 0) items.reserve(ids.length());
    for (int32_t i = 0; i < ids.length(); ++i) items.append(QvLmVariant(ids[i].stub()));
    return QvLmVariant(QvLmVariant::kObjectIdArray, items);
}

QvArray<QvLmVariant>& doubleArraysToVariants(const QvArray<double>* first, const QvArray<double>* last,
                                             QvArray<QvLmVariant>& out) {
    for (; first != last; ++first) {
        QvArray<QvLmVariant> values;
        if (values.physicalLength() < first->length()) values.reserve(first->length());
        for (int32_t i = 0; i < first->length(); ++i) values.append(QvLmVariant(QvVariant((*first)[i])));
        out.append(QvLmVariant(QvLmVariant::kDoubleArray, values));
    }
    return out;
}

QvLmVariant pointArraysToVariant(const QvArray<QvArray<double>>& arrays) {
    QvArray<QvLmVariant> items;
    if (arrays.length() > 0) items.reserve(arrays.length());
    const QvArray<double>* first = arrays.length() > 0 ? &arrays[0] : nullptr;
    doubleArraysToVariants(first, first ? first + arrays.length() : nullptr, items);
    return QvLmVariant(QvLmVariant::kDoubleArray2, items);
}

QvLmVariant idAndIntegerToVariant(const std::pair<QvBmObjectId, int32_t>& value) {
    QvArray<QvLmVariant> items;
    items.reserve(2);
    items.append(QvLmVariant(value.first.stub()));
    items.append(QvLmVariant(QvVariant(value.second)));
    return QvLmVariant(items);
}

void queueData(const Ctx& ctx, const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value) {
    queueOf(ctx)->addData(disposition, value);
}

void setElsewhereReaderFunction(IndexKind kind, int32_t index, void (*function)()) {
    if (function) elsewhereReaders()[{kind, index}] = function;
    else elsewhereReaders().erase({kind, index});
}

void (*elsewhereReaderFunction(IndexKind kind, int32_t index))() {
    auto it = elsewhereReaders().find({kind, index});
    return it == elsewhereReaders().end() ? nullptr : it->second;
}

}  // namespace gleaner
