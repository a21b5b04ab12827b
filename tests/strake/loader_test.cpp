#include <strake/strake.h>
#include <testkit/recording_fakes.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

bool mapped(const QvString& name) {
    std::string path = qvrxModuleFilePath(name).toUtf8();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

const QvString kModule(u"StrakeTestModule");
const QvString kDependency(u"StrakeTestDependency");

class Loader : public ::testing::Test {
protected:
    void TearDown() override {
        qvrxUnloadAllModules();
        qvrxSetModulesFolder(QvString());
    }
};

TEST_F(Loader, LoadsFromTheLibraryFolderRunsTheModuleAndUnloadsForReal) {
    EXPECT_EQ(qvrxModulesFolder(), qvrxLibraryFolder());
    ASSERT_FALSE(mapped(kModule));
    auto* module = dynamic_cast<QvBmFormatIOModule*>(qvrxLoadModule(kModule));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(mapped(kModule));
    EXPECT_EQ(module->moduleFileName(), qvrxModuleFilePath(kModule));
    EXPECT_EQ(qvrxLoadedModule(kModule), module);
    EXPECT_NE(qvrxLoadedModule(kDependency), nullptr) << "initApp loaded its dependency";

    auto container = testkit::RecordingClassesContainer::create();
    QvSmartPtr<QvBm::Format::ClassesContainer> asBase = container;
    module->initContainer(asBase);
    ASSERT_NE(container->writersFactory(1), nullptr);

    // Exceptions thrown inside the module reach the host with their types.
    QvBmGenericObjectWriterContext wctx;
    QvMemoryStreamBuf s;
    try {
        container->writeObject(1, wctx, QvLmVariant(), &s);
        FAIL();
    } catch (const QvError_NotThatKindOfClass& e) {
        EXPECT_EQ(e.actualClass(), QvBmObject::desc());
        EXPECT_EQ(e.expectedClass(), QvBmBlobObject::desc());
    }
    try {
        container->writeObject(2, wctx, QvLmVariant(), &s);
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 145);
    }
    QvBmExDynamicTypeReadingContext rctx;
    int32_t createdBefore = container->readObject(3, rctx, &s).getInt32();

    container->clearCalls();
    EXPECT_TRUE(qvrxUnloadModule(kModule));
    // uninitApp ran: the module removed its registrations.
    using Call = testkit::RecordingClassesContainer::Call;
    EXPECT_EQ(
        container->calls(),
        (std::vector<Call>{{"removeWritersFactory", 1}, {"removeWritersFactory", 2}, {"removeReadersFactory", 3}}));
    EXPECT_EQ(container->writersCount(), 0u);
    EXPECT_EQ(qvrxLoadedModule(kModule), nullptr);
    EXPECT_EQ(qvrxLoadedModule(kDependency), nullptr) << "the dependency went with it";
    EXPECT_FALSE(mapped(kModule)) << "dlclose unloaded the file";
    EXPECT_FALSE(mapped(kDependency));
    EXPECT_FALSE(qvrxUnloadModule(kModule));

    // A fresh load starts from fresh statics: the creation counter begins again.
    auto* again = dynamic_cast<QvBmFormatIOModule*>(qvrxLoadModule(kModule));
    QvSmartPtr<QvBm::Format::ClassesContainer> c2 = QvBm::Format::ClassesContainer::createObject();
    again->initContainer(c2);
    EXPECT_EQ(c2->readObject(3, rctx, &s).getInt32(), createdBefore);
    EXPECT_EQ(createdBefore, 1);
}

TEST_F(Loader, UsesAreCountedAndADependencyStaysWhileLoadedOnItsOwn) {
    qvrxLoadModule(kDependency);
    QvRxModule* m = qvrxLoadModule(kModule);
    EXPECT_EQ(qvrxLoadModule(kModule), m);
    EXPECT_EQ(qvrxModuleUses(kModule), 2);
    EXPECT_EQ(qvrxModuleUses(kDependency), 2);
    qvrxUnloadModule(kModule);
    EXPECT_TRUE(mapped(kModule));
    qvrxUnloadModule(kModule);
    EXPECT_FALSE(mapped(kModule));
    EXPECT_EQ(qvrxModuleUses(kDependency), 1);
    EXPECT_TRUE(mapped(kDependency));
}

TEST_F(Loader, UnloadingEverythingShutsDependentsDownBeforeTheirDependencies) {
    auto* module = dynamic_cast<QvBmFormatIOModule*>(qvrxLoadModule(kModule));
    auto* dependency = dynamic_cast<QvBmFormatIOModule*>(qvrxLoadedModule(kDependency));
    ASSERT_NE(dependency, nullptr);
    qvrxLoadModule(kDependency);  // also loaded on its own: an extra use
    auto container = testkit::RecordingClassesContainer::create();
    QvSmartPtr<QvBm::Format::ClassesContainer> asBase = container;
    dependency->initContainer(asBase);
    module->initContainer(asBase);
    container->clearCalls();
    qvrxUnloadAllModules();
    EXPECT_EQ(container->indices("removeWritersFactory"), (std::vector<uint32_t>{1, 2, 11, 12}));
    EXPECT_FALSE(mapped(kModule));
    EXPECT_FALSE(mapped(kDependency));
}

TEST_F(Loader, RefusesWhatItCannotRun) {
    struct Case {
        const char16_t* name;
        int32_t code;
    };
    const Case cases[] = {
        {u"StrakeTestNoSuchModule", eLoadModuleFailed},
        {u"StrakeTestNoEntry", eLoadModuleFailed},
        {u"StrakeTestBadVersion", eIncompatibleVersion},
        {u"../bin/libStrakeTestModule", eLoadModuleFailed},
        {u"", eLoadModuleFailed},
    };
    for (const Case& c : cases) {
        try {
            qvrxLoadModule(QvString(c.name));
            ADD_FAILURE() << QvString(c.name);
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), c.code) << QvString(c.name);
        }
        EXPECT_EQ(qvrxLoadedModule(QvString(c.name)), nullptr);
    }
    EXPECT_FALSE(mapped(QvString(u"StrakeTestNoEntry")));
    EXPECT_FALSE(mapped(QvString(u"StrakeTestBadVersion")));
}

TEST_F(Loader, AFailingInitAppUnloadsTheModuleAndPassesTheError) {
    try {
        qvrxLoadModule(QvString(u"StrakeTestFailingInit"));
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eLoadModuleFailed) << "its dependency does not exist";
    }
    EXPECT_EQ(qvrxLoadedModule(QvString(u"StrakeTestFailingInit")), nullptr);
    EXPECT_FALSE(mapped(QvString(u"StrakeTestFailingInit")));
}

TEST_F(Loader, TheFolderIsAbsoluteAndSettable) {
    EXPECT_THROW(qvrxSetModulesFolder(QvString(u"relative/dir")), QvError);
    qvrxSetModulesFolder(QvString(u"/nonexistent-strake-modules"));
    EXPECT_EQ(qvrxModuleFilePath(kModule), QvString(u"/nonexistent-strake-modules/libStrakeTestModule.so"));
    EXPECT_THROW(qvrxLoadModule(kModule), QvError);
    qvrxSetModulesFolder(QvString());
    EXPECT_EQ(qvrxModulesFolder(), qvrxLibraryFolder());
    EXPECT_NE(qvrxLoadModule(kModule), nullptr);
}

}  // namespace
