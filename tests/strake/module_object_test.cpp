// The concrete module object and the two entry points that every module gets from
// QV_MODULE_ENTRY_POINTS, driven through the test module opened directly, as the loader sees them.
#include <strake/strake.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Opens the library for each test and closes it afterwards. The module object's code lives in that
// library, so a test has to delete the object it made before TearDown runs.
class ModuleObject : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the functions at once, so a missing one fails here and not in the
        // middle of a test. RTLD_LOCAL keeps the module's symbols private, which is why the entry
        // points are fetched with dlsym.
        lib = dlopen(qvrxModuleFilePath(QvString(u"StrakeTestModule")).toUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        // Through the loader's own pointer types: the entry points must be callable as these.
        version = reinterpret_cast<QvrxGetAPIVersionFn>(dlsym(lib, "qvrxGetAPIVersion"));
        create = reinterpret_cast<QvrxCreateModuleObjectFn>(dlsym(lib, "qvrxCreateModuleObject"));
        ASSERT_NE(version, nullptr);
        ASSERT_NE(create, nullptr);
    }
    void TearDown() override {
        // Also runs when a test stopped early at an ASSERT, so a failure it had requested cannot
        // reach the next test.
        strake::testing::resetAllocationFailures();
        if (lib) dlclose(lib);
    }

    void* lib = nullptr;
    QvrxGetAPIVersionFn version = nullptr;
    QvrxCreateModuleObjectFn create = nullptr;
};

TEST_F(ModuleObject, VersionIsThePlatformsAndNeedsNoObject) {
    // Filled with -1 so that the two zeros expected below must have been written by the call.
    int32_t v[4] = {-1, -1, -1, -1};
    version(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{24, 7, 0, 0}));
}

TEST_F(ModuleObject, OneObjectTakesTheHandleAndLivesUntilDeleted) {
    // Only the addresses of these matter: they stand in as two distinct handles.
    int handleA = 0, handleB = 0;
    void* holder = &handleA;
    QvRxModule* m = create(&holder);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(holder, nullptr) << "the module object took the handle over";
    EXPECT_EQ(m->moduleHandle(), &handleA);
    EXPECT_EQ(m->numRefs(), 0);
    EXPECT_NE(dynamic_cast<QvBmFormatIOModule*>(m), nullptr);

    void* second = &handleB;
    EXPECT_EQ(create(&second), m);
    EXPECT_EQ(second, &handleB) << "a second holder keeps its handle";
    EXPECT_EQ(m->moduleHandle(), &handleA);
    EXPECT_EQ(m->numRefs(), 0) << "a second creation adds no reference";

    m->addReference();
    m->releaseReference();
    m->releaseReference();
    m->releaseReference();
    // From 0, one add and three releases give -2. The count does not decide the lifetime;
    // deleteModuleObject does.
    EXPECT_EQ(m->numRefs(), -2) << "the count goes below zero and destroys nothing";

    // The file of the module, whatever the handle says.
    const std::string name = m->moduleFileName().toUtf8();
    EXPECT_EQ(name, qvrxModuleFilePath(QvString(u"StrakeTestModule")).toUtf8());

    const int64_t blocks = strake::testing::liveBlocks();
    m->deleteModuleObject();
    EXPECT_LT(strake::testing::liveBlocks(), blocks) << "its memory went back to the allocator";
    // The first creation set the holder to null, so it needs a handle again before a new object
    // can take one over.
    holder = &handleB;
    QvRxModule* fresh = create(&holder);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->numRefs(), 0);
    EXPECT_EQ(fresh->moduleHandle(), &handleB);
    EXPECT_EQ(holder, nullptr);
    fresh->deleteModuleObject();
}

TEST_F(ModuleObject, NoMemoryLeavesTheHolderAndNoObject) {
    int handle = 0;
    void* holder = &handle;
    // Fails one allocation only, so the second create below succeeds without a reset.
    strake::testing::failNextAllocations(1);
    EXPECT_THROW(create(&holder), std::bad_alloc);
    // The handle is taken over only once the object exists, so a caller can try again with the
    // same holder.
    EXPECT_EQ(holder, &handle);
    QvRxModule* m = create(&holder);
    ASSERT_NE(m, nullptr) << "the failed attempt left no object behind";
    EXPECT_EQ(m->moduleHandle(), &handle);
    m->deleteModuleObject();
}

TEST(ModuleFileName, KeepsAShortPathAndCutsALongOneTo259Units) {
    const std::string shortPath = "/opt/modules/libquillset.so";
    EXPECT_EQ(qvrxModuleFileNameOfPath(shortPath), QvString::fromUtf8(shortPath));
    // 259 still fits whole, 260 is the first length to lose a character, and 400 is well past the
    // limit.
    for (size_t length : {259u, 260u, 400u}) {
        const std::string path = "/" + std::string(length - 1, 'd');
        const QvString name = qvrxModuleFileNameOfPath(path);
        EXPECT_EQ(name.toUtf8(), path.substr(0, 259)) << length;
    }
    // Units, not bytes: 300 two-byte characters keep 259 of them.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xc3\xa9";
    EXPECT_EQ(qvrxModuleFileNameOfPath(wide).length(), 259);
    EXPECT_EQ(qvrxModuleFileNameOfAddress(nullptr), QvString());
}

}  // namespace
