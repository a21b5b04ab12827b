#pragma once
// The module class of the 2023 writer module and the host services that hold its writer
// registrations.

#include <strake/container.h>
#include <strake/export.h>
#include <strake/host_services.h>
#include <strake/module.h>

class QV_MODULE_EXPORT QvBmQuillsetModule : public QvBmFormatIOModule {
public:
    QvBmQuillsetModule();
    ~QvBmQuillsetModule() override;
    // Makes the SDK's module of the 2023 classes a dependency.
    void initApp() override;
    // Removes every registration made and forgets the containers, then shuts the base down.
    void uninitApp() override;
    // The 2023 class container with the writers registered; registers again on every call.
    QvSmartPtr<QvBm::Format::ClassesContainer> container() override;
    void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container) override;
};

namespace QvBm::Format::version2023::Writers::Internals {

class QV_MODULE_EXPORT HostAppServices : public QvRxObject {
    QV_HOST_SERVICES_MEMBERS(HostAppServices)

    // The SDK's 2023 class container, recorded, with every writer registered in it.
    static QvSmartPtr<QvBm::Format::ClassesContainer> container();
    // Records the container, then registers the writer entry function of every index, ascending.
    static void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
    // Removes the writers of every registered index from the container, ascending.
    static void uninitContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
};

}  // namespace QvBm::Format::version2023::Writers::Internals
