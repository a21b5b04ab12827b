#include <gleaner/registration.h>

#include <strake/formats.h>

namespace QvBm::Format::version2022::Readers::Internals {

QV_HOST_SERVICES_DEFINE(HostAppServices)

HostAppServices::ContainerPtr HostAppServices::container() {
    ContainerPtr result = QvBm::Format::version2022::Internals::HostAppServices::container();
    initContainer(result);
    QvBm::Format::versionCommon::Readers::Internals::HostAppServices::initContainer(result);
    return result;
}

void HostAppServices::initContainer(ContainerPtr& container) {
    registerReaders(&QvBmHostServices<HostAppServices>::record(container));
}

void HostAppServices::uninitContainer(ContainerPtr& container) {
    unregisterReaders(&QvBmHostServices<HostAppServices>::checked(container));
}

}  // namespace QvBm::Format::version2022::Readers::Internals
