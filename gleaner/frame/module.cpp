// The reader module object and the module's two entry points.
#include <gleaner/registration.h>

#include <strake/memory.h>
#include <strake/module.h>

#include <atomic>
#include <new>

class GLEANER_API QvBmGleanerModule : public QvBmFormatIOModule {
 public:
  QvBmGleanerModule();
  ~QvBmGleanerModule() override;
  void initApp() override;
  void uninitApp() override;
  QvSmartPtr<QvBm::Format::ClassesContainer> container() override;
  void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container) override;
};

using Services = QvBm::Format::version2022::Readers::Internals::HostAppServices;

QvBmGleanerModule::QvBmGleanerModule() = default;
QvBmGleanerModule::~QvBmGleanerModule() = default;

void QvBmGleanerModule::initApp() {
  QvBmModule::initApp();
  loadDependency(QvString(u"Lux_Format2022Classes"));
  loadDependency(QvString(u"Lux_FormatCommonReaders"));
}

void QvBmGleanerModule::uninitApp() {
  Services::cleanup();
  QvBmModule::uninitApp();
}

QvSmartPtr<QvBm::Format::ClassesContainer> QvBmGleanerModule::container() { return Services::container(); }

void QvBmGleanerModule::initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container) {
  Services::initContainer(container);
}

namespace {

// The object actually created: the module class with the reference count the loader moves and
// the library handle taken over from it. A release never deletes it.
template <class T, class Base>
class QvRxWin32Module : public T {
 public:
  explicit QvRxWin32Module(void* handle) : m_handle(handle) {}
  void addReference() override { m_refs.fetch_add(1); }
  void releaseReference() override { m_refs.fetch_sub(1); }
  int32_t numRefs() const override { return m_refs.load(); }
  void* moduleHandle() const override { return m_handle; }
  void deleteModuleObject() override;
  QvString moduleFileName() const override { return qvrxModuleFileName(m_handle); }

 private:
  std::atomic<int32_t> m_refs{0};
  void* m_handle;
};

using GleanerModuleObject = QvRxWin32Module<QvBmGleanerModule, QvBmGleanerModule>;
GleanerModuleObject* g_module = nullptr;

template <class T, class Base>
void QvRxWin32Module<T, Base>::deleteModuleObject() {
  g_module = nullptr;
  delete this;
}

}  // namespace

extern "C" QV_MODULE_EXPORT int qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
  *major = 24;
  *minor = 7;
  *build = 0;
  *revision = 0;
  return 0;
}

extern "C" QV_MODULE_EXPORT QvRxModule* qvrxCreateModuleObject(void** holder) {
  if (g_module) return g_module;
  void* handle = *holder;
  void* memory = qvrxAlloc(sizeof(GleanerModuleObject));
  if (!memory) {
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
    *holder = nullptr;
    return nullptr;
  }
  g_module = new (memory) GleanerModuleObject(handle);
  *holder = nullptr;
  return g_module;
}
