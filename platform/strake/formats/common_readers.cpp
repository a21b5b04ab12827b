#include <strake/formats.h>
#include <strake/module_object.h>

namespace QvBm::Format::versionCommon::Readers::Internals {

void HostAppServices::initContainer(QvSmartPtr<ClassesContainer>& container) {
    qvbmRunContainerInitializers("FormatCommonReaders", *container);
}

void HostAppServices::uninitContainer(QvSmartPtr<ClassesContainer>& container) {
    qvbmRunContainerUninitializers("FormatCommonReaders", *container);
}

}  // namespace QvBm::Format::versionCommon::Readers::Internals

// Loadable through the loader as a dependency of the modules.
QV_MODULE_ENTRY_POINTS(QvBmFormatIOModule)
