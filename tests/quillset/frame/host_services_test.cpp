// The host services of the 2023 writer module: the registration of every writer entry function,
// in containers passed in and in the SDK's 2023 class container. What every module's host
// services share is tested with the platform.
#include "quillset_module.h"

#include <quillset_entries_write2023.h>
#include <strake/formats.h>
#include <strake/qvbm/QvBmA3PartyAImage.h>
#include <strake/qvbm/QvBmTestClass.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QvBm::Format::ClassesContainer;
using QvBm::Format::version2023::Writers::Internals::HostAppServices;
using testkit::RecordingClassesContainer;

namespace {

std::vector<uint32_t> registeredSet() {
    std::vector<uint32_t> all;
    for (uint32_t i = 12; i <= 4429; ++i)
        if (i != 1245) all.push_back(i);
    return all;
}

QvSmartPtr<ClassesContainer> asContainer(const QvSmartPtr<RecordingClassesContainer>& c) {
    return QvSmartPtr<ClassesContainer>(c);
}

// Every test leaves the list empty.
class HostServicesTest : public ::testing::Test {
protected:
    void TearDown() override { HostAppServices::cleanup(); }
};

TEST_F(HostServicesTest, InitContainerRecordsItAndRegistersEveryIndexAscending) {
    auto c = RecordingClassesContainer::create();
    QvSmartPtr<ClassesContainer> held = asContainer(c);
    const int32_t refs = c->numRefs();
    HostAppServices::initContainer(held);
    EXPECT_EQ(c->indices("addWritersFactory"), registeredSet());
    EXPECT_EQ(c->numRefs(), refs + 1) << "the list holds one reference";

    // Each factory runs the entry function of its own index.
    const auto& table = QvBm::Format::version2023::Writers::Entries::kRegistrations;
    for (size_t i = 0; i < QvBm::Format::version2023::Writers::Entries::kRegistrationCount; ++i) {
        const ClassesContainer::WritersFactory* f = c->writersFactory(table[i].index);
        ASSERT_NE(f, nullptr);
        auto* const* target =
            f->target<void (*)(const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*)>();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(*target, table[i].function) << table[i].index;
    }

    HostAppServices::cleanup();
    EXPECT_EQ(c->indices("removeWritersFactory"), registeredSet());
    EXPECT_EQ(c->numRefs(), refs) << "the list gave its reference back";
    EXPECT_EQ(c->writersCount(), 0u);
}

TEST_F(HostServicesTest, EveryContainerCallRegistersAndRecordsTheClassContainerAgain) {
    QvSmartPtr<ClassesContainer> shared = QvBm::Format::version2023::Internals::HostAppServices::container();
    const int32_t refs = shared->numRefs();
    QvSmartPtr<ClassesContainer> first = HostAppServices::container();
    QvSmartPtr<ClassesContainer> second = HostAppServices::container();
    EXPECT_EQ(first.get(), shared.get());
    EXPECT_EQ(second.get(), shared.get());
    EXPECT_EQ(shared->numRefs(), refs + 4) << "two results and two list entries";
    EXPECT_EQ(shared->writersCount(), 4417u);
    // The class container knows the object classes by index.
    EXPECT_EQ(shared->find(12), QvBmA3PartyAImage::desc());
    EXPECT_EQ(shared->find(4429), QvBmTestClass::desc());
    first.release();
    second.release();
    HostAppServices::cleanup();
    EXPECT_EQ(shared->numRefs(), refs);
    EXPECT_EQ(shared->writersCount(), 0u);
}

}  // namespace
