// The reader module loaded by the platform's loader: dependencies, the registered container,
// shut-down and unload. The module object and the entry points are the platform's, tested with
// it.
#include <strake/strake.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "shape.h"

namespace {

const QvString kGleaner(u"gleaner");
const QvString kClasses(u"Lux_Format2022Classes");
const QvString kCommon(u"Lux_FormatCommonReaders");

bool isLoaded(const QvString& name) {
    void* h = dlopen(qvrxModuleFilePath(name).toUtf8().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    dlclose(h);
    return true;
}

TEST(GleanerModule, LoadsRegistersShutsDownAndUnloadsCompletely) {
    ASSERT_FALSE(isLoaded(kGleaner));
    auto* module = dynamic_cast<QvBmFormatIOModule*>(qvrxLoadModule(kGleaner));
    ASSERT_NE(module, nullptr);
    // initApp has loaded both dependencies through the loader.
    EXPECT_NE(qvrxLoadedModule(kClasses), nullptr);
    EXPECT_NE(qvrxLoadedModule(kCommon), nullptr);
    EXPECT_EQ(qvrxModuleUses(kClasses), 1);
    EXPECT_EQ(qvrxModuleUses(kCommon), 1);

    QvSmartPtr<QvBm::Format::ClassesContainer> container = module->container();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->readersCount(), 2096u);
    EXPECT_EQ(container->composeForLoadCount(), 886u);
    // A first end-to-end read through the registered function: a class that inherits a platform
    // reader with no bytes of its own.
    {
        QvMemoryStreamBuf stream;
        const QvLmVariant table = container->readObject(2400, QvBmExDynamicTypeReadingContext(), &stream);
        EXPECT_EQ(gleaner_test::shape(table), "obj(QvBmTableData)");
    }

    ASSERT_TRUE(qvrxUnloadModule(kGleaner));
    EXPECT_EQ(container->readersCount(), 0u);
    EXPECT_EQ(container->composeForLoadCount(), 0u);
    EXPECT_FALSE(isLoaded(kGleaner));
    EXPECT_FALSE(isLoaded(kClasses));
    EXPECT_FALSE(isLoaded(kCommon));
}

}  // namespace
