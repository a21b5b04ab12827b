#pragma once
// The common readers module: the readers of the classes that every format version shares. A
// reader module runs its initContainer on the container it registers in.

#include <strake/container.h>

#include <cstdint>

#define LUX_COMMONREADERS_API __attribute__((visibility("default")))

namespace QvBm::Format::versionCommon::Readers::Internals {

class LUX_COMMONREADERS_API HostAppServices {
 public:
  // Registers the module's readers in the container and records it; every call registers again.
  // The module removes what it registered when it is shut down.
  static void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
  // How many times initContainer ran since the module was loaded.
  static int32_t initContainerCalls();
};

}  // namespace QvBm::Format::versionCommon::Readers::Internals
