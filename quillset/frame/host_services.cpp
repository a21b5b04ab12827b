/*
 * Fills the class container of the base 2023 services with writer factories and takes them out
 * again. Both loops walk the same registration table, so an entry added there is registered and
 * removed with no change here.
 */
#include "quillset_module.h"

#include <quillset_entries_write2023.h>
#include <strake/formats.h>

namespace QvBm::Format::version2023::Writers::Internals {

QV_HOST_SERVICES_DEFINE(HostAppServices)

QvSmartPtr<ClassesContainer> HostAppServices::container() {
    // The full qualification is needed: plain HostAppServices names this class here, and the call
    // would recurse without end.
    QvSmartPtr<ClassesContainer> c = QvBm::Format::version2023::Internals::HostAppServices::container();
    initContainer(c);
    return c;
}

void HostAppServices::initContainer(QvSmartPtr<ClassesContainer>& container) {
    ClassesContainer& c = QvBmHostServices<HostAppServices>::record(container);
    for (size_t i = 0; i < Entries::kRegistrationCount; ++i) {
        const Entries::EntryRegistration& r = Entries::kRegistrations[i];
        c.addWritersFactory(r.index, ClassesContainer::WritersFactory(r.function));
    }
}

void HostAppServices::uninitContainer(QvSmartPtr<ClassesContainer>& container) {
    ClassesContainer& c = QvBmHostServices<HostAppServices>::checked(container);
    for (size_t i = 0; i < Entries::kRegistrationCount; ++i) c.removeWritersFactory(Entries::kRegistrations[i].index);
}

}  // namespace QvBm::Format::version2023::Writers::Internals
