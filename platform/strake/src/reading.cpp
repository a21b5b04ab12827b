#include <strake/reading.h>

#include <cstddef>
#include <map>
#include <utility>

ReadingListener::~ReadingListener() = default;

QvBmDynamicQueue::QvBmDynamicQueue() = default;
QvBmDynamicQueue::~QvBmDynamicQueue() = default;

void QvBmDynamicQueue::addData(const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value) {
  Entry e{EntryKind::kData, disposition, value, QvBmCondInt16(), 0, false};
  m_entries.push_back(std::move(e));
}

void QvBmDynamicQueue::resolveDispositions(const QvBm::Loader::ValueDisposition& disposition) {
  for (Entry& e : m_entries) {
    if (e.resolved || e.kind != EntryKind::kData) continue;
    if (e.disposition.object != disposition.object || e.disposition.property != disposition.property) continue;
    if (e.disposition.object && e.disposition.property) {
      int32_t index = e.disposition.itemIndex ? *e.disposition.itemIndex : -1;
      e.disposition.object->setProperty(e.disposition.property, e.value, index);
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

void QvBmDynamicQueue::truncate(size_t count) {
  if (count < m_entries.size()) m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(count), m_entries.end());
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
