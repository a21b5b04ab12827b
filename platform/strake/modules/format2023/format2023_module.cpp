// Lux_Format2023Classes: the module that holds the 2023 class container. It is loaded as a
// dependency of the 2023 writer module, which also links it for HostAppServices::container().
#include "format2023_class_table.h"

#include <format2023/host_app_services.h>
#include <strake/strake.h>

#include <atomic>

namespace QvBm::Format::version2023::Internals {

namespace {
QvSmartPtr<ClassesContainer>& theContainer() {
  static QvSmartPtr<ClassesContainer> c;
  return c;
}
}  // namespace

QvSmartPtr<ClassesContainer> HostAppServices::container() {
  QvSmartPtr<ClassesContainer>& c = theContainer();
  if (!c) {
    QvSmartPtr<ClassesContainer> fresh = ClassesContainer::createObject();
    for (size_t i = 0; i < kClassRegistrationCount; ++i)
      fresh->registerClass(kClassRegistrations[i].index, kClassRegistrations[i].desc());
    c = fresh;
  }
  return c;
}

}  // namespace QvBm::Format::version2023::Internals

namespace {

class Format2023ClassesModule : public QvBmFormatIOModule {
 public:
  explicit Format2023ClassesModule(void* handle) : m_handle(handle) {}
  void addReference() override { m_refs.fetch_add(1); }
  void releaseReference() override { m_refs.fetch_sub(1); }
  int32_t numRefs() const override { return m_refs.load(); }
  void* moduleHandle() const override { return m_handle; }
  void deleteModuleObject() override;
  QvString moduleFileName() const override { return qvrxModuleFileName(m_handle); }
  QvSmartPtr<QvBm::Format::ClassesContainer> container() override {
    return QvBm::Format::version2023::Internals::HostAppServices::container();
  }

 private:
  void* m_handle;
  std::atomic<int32_t> m_refs{0};
};

Format2023ClassesModule* g_module = nullptr;

void Format2023ClassesModule::deleteModuleObject() {
  g_module = nullptr;
  delete this;
}

}  // namespace

extern "C" QV_MODULE_EXPORT void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
  *major = 24;
  *minor = 7;
  *build = 0;
  *revision = 0;
}

extern "C" QV_MODULE_EXPORT QvRxModule* qvrxCreateModuleObject(void** holder) {
  if (g_module) return g_module;
  g_module = new Format2023ClassesModule(*holder);
  *holder = nullptr;
  return g_module;
}
