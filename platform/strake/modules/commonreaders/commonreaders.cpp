#include <lux/commonreaders.h>

#include <strake/module.h>

#include <list>

namespace QvBm::Format::versionCommon::Readers::Internals {

namespace {
std::list<QvSmartPtr<ClassesContainer>> g_recorded;
int32_t g_calls = 0;
}  // namespace

// The common classes' read bodies are not part of the stand-in yet: the module registers no
// reader factory of its own, but records the containers it was given like a reader module does.
void HostAppServices::initContainer(QvSmartPtr<ClassesContainer>& container) {
  g_recorded.push_back(container);
  ++g_calls;
}

int32_t HostAppServices::initContainerCalls() { return g_calls; }

void releaseRecorded() { g_recorded.clear(); }

}  // namespace QvBm::Format::versionCommon::Readers::Internals

namespace {

class CommonReadersModule : public QvBmModule {
 public:
  explicit CommonReadersModule(void* handle) : m_handle(handle) {}
  void addReference() override { m_refs.fetch_add(1); }
  void releaseReference() override { m_refs.fetch_sub(1); }
  int32_t numRefs() const override { return m_refs.load(); }
  void* moduleHandle() const override { return m_handle; }
  void deleteModuleObject() override;
  QvString moduleFileName() const override { return qvrxModuleFileName(m_handle); }
  void uninitApp() override {
    QvBm::Format::versionCommon::Readers::Internals::releaseRecorded();
    QvBmModule::uninitApp();
  }

 private:
  void* m_handle;
  std::atomic<int32_t> m_refs{0};
};

CommonReadersModule* g_module = nullptr;
void CommonReadersModule::deleteModuleObject() {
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
    g_module = new CommonReadersModule(*holder);
    *holder = nullptr;
  }
  return g_module;
}
