// A module for the loader tests. Its container registrations (at TEST_INDEX_BASE + 1 to 3) let
// the host drive it:
//   writers factory 1 raises QvError_NotThatKindOfClass(QvBmObject, QvBmBlobObject),
//   writers factory 2 raises QvError 145,
//   readers factory 3 returns the number of module objects created so far,
// and uninitApp removes what initContainer registered, from every container it was given.
#include <strake/strake.h>

#include <vector>

#ifndef TEST_INDEX_BASE
#define TEST_INDEX_BASE 0
#endif

#ifndef TEST_API_MAJOR
#define TEST_API_MAJOR 24
#endif

namespace {

int g_created = 0;

class TestModule : public QvBmFormatIOModule {
 public:
  explicit TestModule(void* handle) : m_handle(handle) {}

  void addReference() override { m_refs.fetch_add(1); }
  void releaseReference() override { m_refs.fetch_sub(1); }
  int32_t numRefs() const override { return m_refs.load(); }
  void* moduleHandle() const override { return m_handle; }
  void deleteModuleObject() override;
  QvString moduleFileName() const override { return qvrxModuleFileName(m_handle); }

  void initApp() override {
    QvBmFormatIOModule::initApp();
#ifdef TEST_DEPENDENCY
    loadDependency(QvString(u"" TEST_DEPENDENCY));
#endif
  }
  void uninitApp() override {
    for (auto& c : m_containers) {
      c->removeWritersFactory(TEST_INDEX_BASE + 1);
      c->removeWritersFactory(TEST_INDEX_BASE + 2);
      c->removeReadersFactory(TEST_INDEX_BASE + 3);
    }
    m_containers.clear();
    QvBmFormatIOModule::uninitApp();
  }

  void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& c) override {
    m_containers.push_back(c);
    c->addWritersFactory(TEST_INDEX_BASE + 1, [](const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*) {
      throw QvError_NotThatKindOfClass(QvBmObject::desc(), QvBmBlobObject::desc());
    });
    c->addWritersFactory(TEST_INDEX_BASE + 2, [](const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*) {
      throw QvError(eOutOfRange);
    });
    c->addReadersFactory(TEST_INDEX_BASE + 3, [](const QvBmExDynamicTypeReadingContext&, QvStreamBuf*) {
      return QvLmVariant(QvVariant(int32_t(g_created)));
    });
  }

 private:
  void* m_handle;
  std::atomic<int32_t> m_refs{0};
  std::vector<QvSmartPtr<QvBm::Format::ClassesContainer>> m_containers;
};

TestModule* g_module = nullptr;

void TestModule::deleteModuleObject() {
  g_module = nullptr;
  delete this;
}

}  // namespace

extern "C" QV_MODULE_EXPORT void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
  *major = TEST_API_MAJOR;
  *minor = 7;
  *build = 0;
  *revision = 0;
}

#ifndef TEST_NO_CREATE
extern "C" QV_MODULE_EXPORT QvRxModule* qvrxCreateModuleObject(void** holder) {
  if (g_module) return g_module;
  g_module = new TestModule(*holder);
  *holder = nullptr;
  ++g_created;
  return g_module;
}
#endif
