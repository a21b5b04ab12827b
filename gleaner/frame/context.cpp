#include <gleaner/context.h>

namespace QvBm::Format::version2022::Readers {

void destroyPartialReadingContext(QvBmExDynamicTypeReadingContext* context) {
    context->listeners = QvArray<QvSmartPtr<ReadingListener>>();
    context->storagesContainer.reset();
}

}  // namespace QvBm::Format::version2022::Readers
