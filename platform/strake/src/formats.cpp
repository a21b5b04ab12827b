#include <strake/formats.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {
struct Initializers {
    std::mutex lock;
    std::map<std::string, std::vector<std::pair<QvBmContainerInitializer, QvBmContainerInitializer>>> byKey;
    std::map<int32_t, QvLmClass*> storages;
};
Initializers& initializers() {
    static auto* i = new Initializers;
    return *i;
}
}  // namespace

void qvbmAddContainerInitializer(const char* key, QvBmContainerInitializer init, QvBmContainerInitializer uninit) {
    Initializers& i = initializers();
    std::lock_guard<std::mutex> guard(i.lock);
    i.byKey[key ? key : ""].emplace_back(init, uninit);
}

void qvbmRunContainerInitializers(const char* key, QvBm::Format::ClassesContainer& container) {
    Initializers& i = initializers();
    std::vector<std::pair<QvBmContainerInitializer, QvBmContainerInitializer>> list;
    {
        std::lock_guard<std::mutex> guard(i.lock);
        list = i.byKey[key ? key : ""];
    }
    for (const auto& [init, uninit] : list)
        if (init) init(container);
}

void qvbmRunContainerUninitializers(const char* key, QvBm::Format::ClassesContainer& container) {
    Initializers& i = initializers();
    std::vector<std::pair<QvBmContainerInitializer, QvBmContainerInitializer>> list;
    {
        std::lock_guard<std::mutex> guard(i.lock);
        list = i.byKey[key ? key : ""];
    }
    for (const auto& [init, uninit] : list)
        if (uninit) uninit(container);
}

void qvbmAddUnusedStorage(int32_t key, QvLmClass* storageClass) {
    Initializers& i = initializers();
    std::lock_guard<std::mutex> guard(i.lock);
    i.storages[key] = storageClass;
}

void qvbmRemoveUnusedStorage(int32_t key) {
    Initializers& i = initializers();
    std::lock_guard<std::mutex> guard(i.lock);
    i.storages.erase(key);
}

const std::map<int32_t, QvLmClass*>& qvbmUnusedStorages() { return initializers().storages; }
