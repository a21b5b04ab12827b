#include <strake/objptrinit.h>

ObjectPtrInitWriter::~ObjectPtrInitWriter() = default;

void ObjectPtrInitWriter::write(const QvSmartPtr<QvBmObject>& value, QvStreamBuf* stream) const {
    const QvLmVariant v{QvVariant(QvRxObjectPtr(value))};
    QvBmCondInt16 handle = m_context.outQueue->addDynamicProperty(m_context.expectedClass, v);
    QvBmCondInt16Writer().write(handle, stream);
}
