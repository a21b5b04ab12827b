// A module for the loader tests. Its container registrations (at TEST_INDEX_BASE + 1 to 3) let
// the host drive it:
//   writers factory 1 raises QvError_NotThatKindOfClass(QvBmObject, QvBmBlobObject),
//   writers factory 2 raises QvError 145,
//   readers factory 3 returns the number of module objects created so far,
// and uninitApp removes what initContainer registered, from every container it was given.
// Built in faulty forms as well: TEST_API_MAJOR reports another major version, TEST_NO_CREATE
// leaves qvrxCreateModuleObject out.
#include <strake/module_object.h>
#include <strake/strake.h>

#include <vector>

#ifndef TEST_INDEX_BASE
#define TEST_INDEX_BASE 0
#endif

namespace {

int g_created = 0;

class TestModule : public QvBmFormatIOModule {
public:
    TestModule() { ++g_created; }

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
        c->addWritersFactory(TEST_INDEX_BASE + 1,
                             [](const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*) {
                                 throw QvError_NotThatKindOfClass(QvBmObject::desc(), QvBmBlobObject::desc());
                             });
        c->addWritersFactory(TEST_INDEX_BASE + 2, [](const QvBmGenericObjectWriterContext&, const QvLmVariant&,
                                                     QvStreamBuf*) { throw QvError(eOutOfRange); });
        c->addReadersFactory(TEST_INDEX_BASE + 3, [](const QvBmExDynamicTypeReadingContext&, QvStreamBuf*) {
            return QvLmVariant(QvVariant(int32_t(g_created)));
        });
    }

private:
    std::vector<QvSmartPtr<QvBm::Format::ClassesContainer>> m_containers;
};

}  // namespace

#if defined(TEST_API_MAJOR)
extern "C" QV_MODULE_EXPORT void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
    qvrxWriteAPIVersion(major, minor, build, revision);
    *major = TEST_API_MAJOR;
}
extern "C" QV_MODULE_EXPORT QvRxModule* qvrxCreateModuleObject(void** holder) {
    return QvRxWin32Module<TestModule, TestModule>::create(holder);
}
#elif defined(TEST_NO_CREATE)
extern "C" QV_MODULE_EXPORT void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
    qvrxWriteAPIVersion(major, minor, build, revision);
}
#else
QV_MODULE_ENTRY_POINTS(TestModule)
#endif
