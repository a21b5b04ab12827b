#include <strake/formats.h>
#include <strake/module_object.h>

namespace QvBm::Format::version2023::Internals {

QvSmartPtr<ClassesContainer> HostAppServices::container() {
    // One container while the library is loaded; it goes with the library.
    static QvSmartPtr<ClassesContainer> c = [] {
        QvSmartPtr<ClassesContainer> made = ClassesContainer::createObject();
        qvbmRunContainerInitializers("Format2023Classes", *made);
        return made;
    }();
    return c;
}

}  // namespace QvBm::Format::version2023::Internals

// Loadable through the loader as a dependency of the modules.
QV_MODULE_ENTRY_POINTS(QvBmFormatIOModule)
