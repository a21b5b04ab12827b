#include <lux/format2022classes.h>

#include <strake/bmobject.h>
#include <strake/module.h>

#include <array>
#include <map>
#include <utility>
#include <memory>
#include <mutex>
#include <string>

namespace QvBm::Format::version2022 {

namespace {

QvSmartPtr<ClassesContainer> g_container;

std::mutex g_storageLock;
std::map<int32_t, std::unique_ptr<QvLmClass>>& storageClasses() {
  static auto* m = new std::map<int32_t, std::unique_ptr<QvLmClass>>;
  return *m;
}

// A pseudo-constructor takes no arguments, so each storage class gets one of its own: slot S
// makes a plain object whose implementation answers for the class in slot S.
constexpr size_t kStorageSlots = 256;
QvLmClass* g_slots[kStorageSlots] = {};
size_t g_usedSlots = 0;

template <size_t S>
QvRxObjectPtr createStorage() {
  return QvRxObjectPtr(new QvBmObject(new QvBmObjectImpl(g_slots[S])));
}

template <size_t... S>
constexpr std::array<QvPseudoConstructor, sizeof...(S)> makeConstructors(std::index_sequence<S...>) {
  return {&createStorage<S>...};
}
constexpr auto kConstructors = makeConstructors(std::make_index_sequence<kStorageSlots>());

}  // namespace

QvLmClass* UnusedStoragesRegistry::storageClass(UnusedStorages::Enum key) const {
  std::lock_guard<std::mutex> guard(g_storageLock);
  auto& slot = storageClasses()[key];
  if (!slot) {
    if (g_usedSlots == kStorageSlots) throw QvError(eOutOfRange);
    slot = std::make_unique<QvLmClass>(QvString::fromUtf8("UnusedStorage" + std::to_string(static_cast<int32_t>(key))),
                                       QvBmObject::desc(), kConstructors[g_usedSlots]);
    g_slots[g_usedSlots++] = slot.get();
  }
  return slot.get();
}

const QvLmProperty* UnusedStoragesRegistry::member(UnusedStorages::Enum key, const QvString& name) const {
  QvLmClass* cls = storageClass(key);
  std::lock_guard<std::mutex> guard(g_storageLock);
  if (const QvLmProperty* p = cls->findProperty(name)) return p;
  return cls->addProperty(name, QvVariant::kVariant);
}

namespace Internals {

QvSmartPtr<ClassesContainer> HostAppServices::container() {
  if (!g_container) g_container = ClassesContainer::createObject();
  return g_container;
}

const UnusedStoragesRegistry& HostAppServices::unusedStorages() {
  static const UnusedStoragesRegistry registry;
  return registry;
}

}  // namespace Internals
}  // namespace QvBm::Format::version2022

namespace {

class Format2022ClassesModule : public QvBmModule {
 public:
  explicit Format2022ClassesModule(void* handle) : m_handle(handle) {}
  void addReference() override { m_refs.fetch_add(1); }
  void releaseReference() override { m_refs.fetch_sub(1); }
  int32_t numRefs() const override { return m_refs.load(); }
  void* moduleHandle() const override { return m_handle; }
  void deleteModuleObject() override;
  QvString moduleFileName() const override { return qvrxModuleFileName(m_handle); }
  // The container goes with the module: whoever still holds it keeps it alive.
  void uninitApp() override {
    QvBm::Format::version2022::g_container.release();
    QvBmModule::uninitApp();
  }

 private:
  void* m_handle;
  std::atomic<int32_t> m_refs{0};
};

Format2022ClassesModule* g_module = nullptr;
void Format2022ClassesModule::deleteModuleObject() {
  g_module = nullptr;
  delete this;
}

}  // namespace

extern "C" QV_MODULE_EXPORT void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
  *major = kQvPlatformApiMajor;
  *minor = kQvPlatformApiMinor;
  *build = 0;
  *revision = 0;
}

extern "C" QV_MODULE_EXPORT QvRxModule* qvrxCreateModuleObject(void** holder) {
  if (!g_module) {
    g_module = new Format2022ClassesModule(*holder);
    *holder = nullptr;
  }
  return g_module;
}
