#pragma once
// Release of a reading context whose copy stopped before its target was taken: the listeners,
// then the unused-storages reference. (A complete context releases its target first, then the
// same two, through its destructor.)

#include <strake/reading.h>

namespace QvBm::Format::version2022::Readers {

void destroyPartialReadingContext(QvBmExDynamicTypeReadingContext* context);

}  // namespace QvBm::Format::version2022::Readers
