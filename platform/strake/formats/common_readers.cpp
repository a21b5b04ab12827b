#include "format_module.h"

#include <strake/formats.h>

namespace QvBm::Format::versionCommon::Readers::Internals {

void HostAppServices::initContainer(QvSmartPtr<ClassesContainer>& container) {
  qvbmRunContainerInitializers("FormatCommonReaders", *container);
}

void HostAppServices::uninitContainer(QvSmartPtr<ClassesContainer>& container) {
  qvbmRunContainerUninitializers("FormatCommonReaders", *container);
}

}  // namespace QvBm::Format::versionCommon::Readers::Internals

STRAKE_FORMAT_MODULE_ENTRY_POINTS
