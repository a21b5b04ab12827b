#include <strake/formats.h>
#include <strake/module_object.h>

#include <algorithm>

namespace QvBm::Format::version2022::Internals {

QvSmartPtr<ClassesContainer> HostAppServices::container() {
    static QvSmartPtr<ClassesContainer> c = [] {
        QvSmartPtr<ClassesContainer> made = ClassesContainer::createObject();
        qvbmRunContainerInitializers("Format2022Classes", *made);
        return made;
    }();
    return c;
}

const std::map<UnusedStorages::Enum, QvLmClass*>& HostAppServices::unusedStorages() {
    static std::map<UnusedStorages::Enum, QvLmClass*> storages;
    const std::map<int32_t, QvLmClass*>& registered = qvbmUnusedStorages();
    // Made again whenever the registry changed, a class replaced under its key included.
    const auto same = [](const auto& a, const auto& b) { return int32_t(a.first) == b.first && a.second == b.second; };
    if (!std::equal(storages.begin(), storages.end(), registered.begin(), registered.end(), same)) {
        storages.clear();
        for (const auto& [key, cls] : registered) storages.emplace(static_cast<UnusedStorages::Enum>(key), cls);
    }
    return storages;
}

}  // namespace QvBm::Format::version2022::Internals

// Loadable through the loader as a dependency of the modules.
QV_MODULE_ENTRY_POINTS(QvBmFormatIOModule)
