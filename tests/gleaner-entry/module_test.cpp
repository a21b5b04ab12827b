// The reader module loaded by the platform's loader: version, module object, dependencies, the
// registered container, shut-down and unload.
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

  void* lib = dlopen(qvrxModuleFilePath(kGleaner).toUtf8().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  using VersionFn = int (*)(int32_t*, int32_t*, int32_t*, int32_t*);
  auto version = reinterpret_cast<VersionFn>(dlsym(lib, "qvrxGetAPIVersion"));
  ASSERT_NE(version, nullptr);
  int32_t v[4] = {-1, -1, -1, -1};
  EXPECT_EQ(version(&v[0], &v[1], &v[2], &v[3]), 0);
  EXPECT_EQ((std::vector<int32_t>(v, v + 4)), (std::vector<int32_t>{24, 7, 0, 0}));
  // A second creation returns the same object and leaves the holder alone.
  auto create = reinterpret_cast<QvrxCreateModuleObjectFn>(dlsym(lib, "qvrxCreateModuleObject"));
  int marker = 0;
  void* holder = &marker;
  const int32_t refs = module->numRefs();
  EXPECT_EQ(create(&holder), module);
  EXPECT_EQ(holder, &marker);
  EXPECT_EQ(module->numRefs(), refs);
  // Releasing more than was added only moves the count.
  module->releaseReference();
  EXPECT_EQ(module->numRefs(), refs - 1);
  module->addReference();
  dlclose(lib);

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
