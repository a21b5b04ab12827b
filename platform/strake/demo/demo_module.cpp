// A small plug-in module: it registers one writer in a class container of its own and counts
// what it was asked to do.
#include <strake/strake.h>

#include <cstdio>

namespace {

class DemoModule : public QvBmFormatIOModule {
 public:
  explicit DemoModule(void* handle) : m_handle(handle) {}

  void addReference() override { m_refs.fetch_add(1); }
  void releaseReference() override { m_refs.fetch_sub(1); }
  int32_t numRefs() const override { return m_refs.load(); }
  void* moduleHandle() const override { return m_handle; }
  void deleteModuleObject() override;
  QvString moduleFileName() const override { return qvrxModuleFileName(m_handle); }

  void initApp() override {
    QvBmFormatIOModule::initApp();
    std::printf("demo module: initApp\n");
  }
  void uninitApp() override {
    std::printf("demo module: uninitApp\n");
    if (m_container) {
      m_container->removeWritersFactory(7);
      m_container.release();
    }
    QvBmFormatIOModule::uninitApp();
  }

  QvSmartPtr<QvBm::Format::ClassesContainer> container() override {
    if (!m_container) {
      auto c = QvBm::Format::ClassesContainer::createObject();
      initContainer(c);
    }
    return m_container;
  }
  void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& c) override {
    m_container = c;
    // Index 7: a point and a label.
    c->addWritersFactory(7, [](const QvBmGenericObjectWriterContext&, const QvLmVariant& v, QvStreamBuf* s) {
      const QvArray<QvLmVariant>& t = v.getVariantTuple();
      if (t.length() < 2) throw QvError_InvalidIndex();
      QvInt32Writer().write(t[0].getInt32(), s);
      QvStringWriter().write(t[1].getString(), s);
    });
  }

 private:
  void* m_handle;
  std::atomic<int32_t> m_refs{0};
  QvSmartPtr<QvBm::Format::ClassesContainer> m_container;
};

DemoModule* g_module = nullptr;

void DemoModule::deleteModuleObject() {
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
  g_module = new DemoModule(*holder);
  *holder = nullptr;
  return g_module;
}
