#pragma once
// ObjectPtrInitWriter: the platform's writer of a QvSmartPtr<QvBmObject> member that may hold an
// object of any class. This stand-in queues the object under the expected class and writes the
// handle the queue gives back.

#include <strake/export.h>
#include <strake/primitives.h>
#include <strake/writing.h>

struct QvBmObjectPtrInitWriterContext {
    QvArray<QvSmartPtr<WritingListener>> listeners;
    uint64_t opaqueValue = 0;
    QvBm::Format::ClassesContainer* classesContainer = nullptr;
    uint8_t opaqueFlag = 0;
    QvLmClass* expectedClass = nullptr;
    bool flag = false;
    QvBmOutQueue* outQueue = nullptr;
};

class STRAKE_API ObjectPtrInitWriter
    : public QvBmContextualWriter<QvSmartPtr<QvBmObject>, QvBmObjectPtrInitWriterContext> {
public:
    using QvBmContextualWriter::QvBmContextualWriter;
    ~ObjectPtrInitWriter() override;
    void write(const QvSmartPtr<QvBmObject>& value, QvStreamBuf* stream) const override;
};
