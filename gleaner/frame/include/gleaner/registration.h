#pragma once
// The reader module's services class: it registers the module's reader entry functions and
// compose-for-load callbacks in the 2022 class container, records every container it registered
// into, and removes the registrations again at clean-up. It is also a run-time class of its own.

#include <strake/container.h>
#include <strake/export.h>
#include <strake/host_services.h>
#include <strake/reading.h>
#include <strake/rxobject.h>

namespace QvBm::Format::version2022::Readers::Internals {

class QV_MODULE_EXPORT HostAppServices : public QvRxObject {
    QV_HOST_SERVICES_MEMBERS(HostAppServices)

    using ContainerPtr = QvSmartPtr<QvBm::Format::ClassesContainer>;

    // The 2022 class container with this module's and the common readers' registrations made.
    static ContainerPtr container();
    // Records the container, then registers the compose-for-load callbacks and the reader
    // factories.
    static void initContainer(ContainerPtr& container);
    // Removes every registration initContainer made in the container.
    static void uninitContainer(ContainerPtr& container);
};

// The generated registration: every compose-for-load callback in table order, then every reader
// factory by ascending index; and the removal of the same sets.
void registerReaders(QvBm::Format::ClassesContainer* container);
void unregisterReaders(QvBm::Format::ClassesContainer* container);

}  // namespace QvBm::Format::version2022::Readers::Internals
