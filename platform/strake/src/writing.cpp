#include <strake/writing.h>

#include <limits>

void QvBmCondInt16Writer::write(const QvBmCondInt16& value, QvStreamBuf* stream) const {
  stream->writeValue("handle", QvStreamKind::kInt16, &value.value, 1);
}

WritingListener::~WritingListener() = default;

QvBmOutQueue::QvBmOutQueue() = default;
QvBmOutQueue::~QvBmOutQueue() = default;

namespace {
// The value is copied once, straight into its place in the queue: no entry is built first and
// moved in, since each variant made and destroyed costs counted references.
QvBmCondInt16 queueEntry(std::vector<QvBmOutQueue::Entry>& entries, const QvLmProperty* property, QvLmClass* cls,
                         const QvLmVariant& value) {
  if (entries.size() >= static_cast<size_t>(std::numeric_limits<int16_t>::max())) throw QvError(eOutOfRange);
  const QvBmCondInt16 handle(static_cast<int16_t>(entries.size() + 1));
  // An object's writer queues a handful of properties: room for them at once, not by doubling.
  if (entries.capacity() == 0) entries.reserve(16);
  entries.emplace_back(property, cls, value, handle);
  return handle;
}
}  // namespace

QvBmCondInt16 QvBmOutQueue::push(Entry entry) {
  return queueEntry(m_entries, entry.property, entry.cls, entry.value);
}

QvBmCondInt16 QvBmOutQueue::addDynamicProperty(const QvLmProperty& property, const QvLmVariant& value) {
  return queueEntry(m_entries, &property, property.owner(), value);
}

QvBmCondInt16 QvBmOutQueue::addDynamicProperty(QvLmClass* cls, const QvLmVariant& value) {
  return queueEntry(m_entries, nullptr, cls, value);
}

int32_t QvBmOutQueue::getStaticInteger(const QvLmProperty&, const QvLmVariant& value) {
  switch (value.type()) {
    case QvVariant::kBool: case QvVariant::kInt8: case QvVariant::kUInt8: case QvVariant::kInt16:
    case QvVariant::kUInt16: case QvVariant::kInt32: case QvVariant::kUInt32:
      return value.getInt32();
    default:
      break;
  }
  m_statics.push_back(value);
  return static_cast<int32_t>(m_statics.size() - 1);
}

