// The 2023 writer module as the platform's loader drives it: start, the class container with
// every writer registered, stop and a real unload. The module object and the entry points are
// the platform's, tested with it.
#include <strake/strake.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

using QvBm::Format::ClassesContainer;

namespace {

const QvString kModule(u"quillset");
const QvString kClasses(u"Lux_Format2023Classes");

std::string modulePath(const QvString& name) { return qvrxModuleFilePath(name).toUtf8(); }

bool isLoaded(const QvString& name) {
    void* h = dlopen(modulePath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

std::vector<uint32_t> registeredSet() {
    std::vector<uint32_t> all;
    for (uint32_t i = 12; i <= 4429; ++i)
        if (i != 1245) all.push_back(i);
    return all;
}

TEST(QuillsetModule, LoadStartRegisterStopAndUnload) {
    ASSERT_FALSE(isLoaded(kModule));
    QvRxModule* loaded = qvrxLoadModule(kModule);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(isLoaded(kClasses)) << "initApp loads the classes module";
    auto* module = dynamic_cast<QvBmFormatIOModule*>(loaded);
    ASSERT_NE(module, nullptr);

    // The classes module's container, with every writer registered.
    QvSmartPtr<ClassesContainer> container = module->container();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->writersCount(), 4417u);
    for (uint32_t i = 0; i <= 4431; ++i) {
        const bool expected = i >= 12 && i <= 4429 && i != 1245;
        EXPECT_EQ(container->writersFactory(i) != nullptr, expected) << i;
    }

    // A container the platform passes in gets the same registrations, in ascending order.
    auto recording = testkit::RecordingClassesContainer::create();
    QvSmartPtr<ClassesContainer> passed(recording);
    module->initContainer(passed);
    EXPECT_EQ(recording->indices("addWritersFactory"), registeredSet());

    // The registered function writes through the module: an object of another class is refused
    // before anything is written.
    QvBmGenericObjectWriterContext ctx;
    testkit::RecordingOutQueue queue;
    ctx.outQueue = &queue;
    ctx.classesContainer = container.get();
    const QvLmVariant wrong{QvVariant(QvRxObjectPtr(QvBmObject::createObject()))};
    QvMemoryStreamBuf stream;
    EXPECT_THROW(container->writeObject(12, ctx, wrong, &stream), QvError_NotThatKindOfClass);
    EXPECT_EQ(stream.length(), 0u);

    // Stopping removes every registration from every recorded container.
    recording->clearCalls();
    EXPECT_TRUE(qvrxUnloadModule(kModule));
    EXPECT_EQ(recording->indices("removeWritersFactory"), registeredSet());
    EXPECT_EQ(container->writersCount(), 0u);
    EXPECT_EQ(recording->numRefs(), 2) << "the module gave its references back";
    EXPECT_FALSE(isLoaded(kModule)) << "unloaded for real";
    EXPECT_FALSE(isLoaded(kClasses));
    EXPECT_EQ(qvrxLoadedModule(kModule), nullptr);
}

TEST(QuillsetModule, LoadsAgainAfterAnUnload) {
    for (int round = 0; round < 2; ++round) {
        QvRxModule* m = qvrxLoadModule(kModule);
        ASSERT_NE(m, nullptr) << round;
        EXPECT_EQ(dynamic_cast<QvBmFormatIOModule*>(m)->container()->writersCount(), 4417u) << round;
        EXPECT_TRUE(qvrxUnloadModule(kModule));
        EXPECT_FALSE(isLoaded(kModule)) << round;
    }
}

}  // namespace
