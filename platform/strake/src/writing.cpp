#include <strake/writing.h>

#include <limits>

void QvBmCondInt16Writer::write(const QvBmCondInt16& value, QvStreamBuf* stream) const {
  stream->writeValue("handle", QvStreamKind::kInt16, &value.value, 1);
}

WritingListener::~WritingListener() = default;

QvBmOutQueue::QvBmOutQueue() = default;
QvBmOutQueue::~QvBmOutQueue() = default;

QvBmCondInt16 QvBmOutQueue::push(Entry entry) {
  if (m_entries.size() >= static_cast<size_t>(std::numeric_limits<int16_t>::max())) throw QvError(eOutOfRange);
  entry.handle = QvBmCondInt16(static_cast<int16_t>(m_entries.size() + 1));
  // An object's writer queues a handful of properties: room for them at once, not by doubling.
  if (m_entries.capacity() == 0) m_entries.reserve(16);
  m_entries.push_back(std::move(entry));
  return m_entries.back().handle;
}

QvBmCondInt16 QvBmOutQueue::addDynamicProperty(const QvLmProperty& property, const QvLmVariant& value) {
  return push(Entry{&property, property.owner(), value, QvBmCondInt16()});
}

QvBmCondInt16 QvBmOutQueue::addDynamicProperty(QvLmClass* cls, const QvLmVariant& value) {
  return push(Entry{nullptr, cls, value, QvBmCondInt16()});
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

