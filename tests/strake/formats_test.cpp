#include <strake/strake.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

namespace {

int g_init2023 = 0;
int g_commonInit = 0;
int g_commonUninit = 0;

void init2023(QvBm::Format::ClassesContainer& c) {
    ++g_init2023;
    // The generated class table may have registered the class already.
    if (!c.find(uint32_t(1291))) c.registerClass(1291, QvBmObject::desc());
}
void initCommon(QvBm::Format::ClassesContainer& c) {
    ++g_commonInit;
    c.addReadersFactory(6137, [](const QvBmExDynamicTypeReadingContext&, QvStreamBuf*) { return QvLmVariant(); });
}
void uninitCommon(QvBm::Format::ClassesContainer& c) {
    ++g_commonUninit;
    c.removeReadersFactory(6137);
}

TEST(FormatLibraries, ContainersAreMadeOnceWithTheirInitializers) {
    qvbmAddContainerInitializer("Format2023Classes", &init2023);
    using H2023 = QvBm::Format::version2023::Internals::HostAppServices;
    QvSmartPtr<QvBm::Format::ClassesContainer> a = H2023::container();
    QvSmartPtr<QvBm::Format::ClassesContainer> b = H2023::container();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->numRefs(), 3) << "the library's own reference and ours";
    EXPECT_EQ(g_init2023, 1);
    EXPECT_EQ(a->find(uint32_t(1291)), QvBmObject::desc());
    EXPECT_NE(QvBm::Format::version2022::Internals::HostAppServices::container().get(), a.get());
}

TEST(FormatLibraries, CommonReadersAddAndRemoveTheirReaders) {
    qvbmAddContainerInitializer("FormatCommonReaders", &initCommon, &uninitCommon);
    auto recording = testkit::RecordingClassesContainer::create();
    QvSmartPtr<QvBm::Format::ClassesContainer> c = recording;
    using Common = QvBm::Format::versionCommon::Readers::Internals::HostAppServices;
    Common::initContainer(c);
    Common::uninitContainer(c);
    using Call = testkit::RecordingClassesContainer::Call;
    EXPECT_EQ(recording->calls(), (std::vector<Call>{{"addReadersFactory", 6137}, {"removeReadersFactory", 6137}}));
    EXPECT_EQ(g_commonInit, 1);
    EXPECT_EQ(g_commonUninit, 1);
}

TEST(FormatLibraries, UnusedStoragesByKey) {
    static QvLmClass storage(u"QvBmTestStorage", QvBmObject::desc());
    qvbmAddUnusedStorage(207, &storage);
    const auto& map = QvBm::Format::version2022::Internals::HostAppServices::unusedStorages();
    using Key = QvBm::Format::version2022::UnusedStorages::Enum;
    ASSERT_EQ(map.count(Key(207)), 1u);
    EXPECT_EQ(map.at(Key(207)), &storage);
    EXPECT_THROW(map.at(Key(208)), std::out_of_range);

    // The map follows the registry: a class replaced under its key, then the key removed.
    using H2022 = QvBm::Format::version2022::Internals::HostAppServices;
    static QvLmClass other(u"QvBmOtherTestStorage", QvBmObject::desc());
    qvbmAddUnusedStorage(207, &other);
    EXPECT_EQ(H2022::unusedStorages().at(Key(207)), &other);
    qvbmRemoveUnusedStorage(207);
    EXPECT_EQ(H2022::unusedStorages().count(Key(207)), 0u);
}

TEST(FormatLibraries, LoadAsModules) {
    for (const char16_t* name : {u"Lux_Format2023Classes", u"Lux_Format2022Classes", u"Lux_FormatCommonReaders"}) {
        QvRxModule* m = qvrxLoadModule(QvString(name));
        ASSERT_NE(m, nullptr) << QvString(name);
        EXPECT_NE(dynamic_cast<QvBmFormatIOModule*>(m), nullptr);
        EXPECT_TRUE(qvrxUnloadModule(QvString(name)));
    }
}

}  // namespace
