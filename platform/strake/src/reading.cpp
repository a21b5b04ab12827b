#include <strake/reading.h>

#include <functional>
#include <map>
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

QvBmDynamicQueue::QvBmDynamicQueue() : m_unresolved(new Unresolved) {}
QvBmDynamicQueue::~QvBmDynamicQueue() = default;

void QvBmDynamicQueue::addData(const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value) {
  Entry e{EntryKind::kData, disposition, value, QvBmCondInt16(), 0, false};
  m_unresolved->entries[{disposition.object, disposition.property}].push_back(m_entries.size());
  m_entries.push_back(std::move(e));
}

void QvBmDynamicQueue::resolveDispositions(const QvBm::Loader::ValueDisposition& disposition) {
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
  m_entries.push_back(Entry{EntryKind::kHandle, disposition, QvLmVariant(), handle, 0, false});
}

void QvBmDynamicQueue::addStaticInteger(const QvBm::Loader::ValueDisposition& disposition, int32_t value) {
  m_entries.push_back(Entry{EntryKind::kStaticInteger, disposition, QvLmVariant(), QvBmCondInt16(), value, false});
}

QvBmCondInt16 QvBmCondInt16Reader::read(QvStreamBuf* stream) const {
  if (!m_context.queue || !m_context.disposition) throw QvError(eInvalidInput);
  QvBmCondInt16 h;
  stream->readValue("handle", QvStreamKind::kInt16, &h.value, 1);
  m_context.queue->addHandle(*m_context.disposition, h);
  return h;
}

int32_t StaticIntegerReader::read(QvStreamBuf* stream) const {
  if (!m_context.queue || !m_context.disposition) throw QvError(eInvalidInput);
  uint32_t bits = 0;
  stream->readValue("uint32", QvStreamKind::kUInt32, &bits, 1);
  auto value = static_cast<int32_t>(bits);
  m_context.queue->addStaticInteger(*m_context.disposition, value);
  return value;
}

struct QvBmUnusedStoragesContainer::Storages {
  std::map<std::pair<const QvBmObject*, const QvLmClass*>, QvSmartPtr<QvBmObject>> byOwner;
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
  m_storages->byOwner.emplace(key, storage);
  return storage;
}

QvSmartPtr<QvBmObject> QvBmUnusedStoragesContainer::find(QvLmClass* storageClass, const QvBmObject* owner) const {
  auto it = m_storages->byOwner.find(std::make_pair(owner, static_cast<const QvLmClass*>(storageClass)));
  return it == m_storages->byOwner.end() ? QvSmartPtr<QvBmObject>() : it->second;
}

size_t QvBmUnusedStoragesContainer::size() const { return m_storages->byOwner.size(); }
