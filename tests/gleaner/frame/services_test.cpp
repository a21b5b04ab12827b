// The services class of the reader module: container() and initContainer with the common
// readers' registration, and the property-name strings. What every module's host services share
// is tested with the platform.
#include <gleaner/registration.h>
#include <strake/formats.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include "reader_propnames.h"

namespace {

using QvBm::Format::version2022::Readers::Internals::HostAppServices;
using testkit::RecordingClassesContainer;
using ClassesHost = QvBm::Format::version2022::Internals::HostAppServices;
using Recorded = QvBmHostServices<HostAppServices>;

// Counts the common readers module's registrations through an initializer of its own.
int32_t g_commonRuns = 0;
// Leaves the container alone and only counts, so adding it does not change what the tests find
// registered.
void countCommonRun(QvBm::Format::ClassesContainer&) { ++g_commonRuns; }
int32_t commonRuns() {
    // The static adds the initializer on the first call and not again, however often the count is
    // read; the comma expression merely gives the call a value to store. A test must call this
    // before it asks for a container, or its first run would go uncounted.
    static const bool added = (qvbmAddContainerInitializer("FormatCommonReaders", &countCommonRun), true);
    (void)added;
    return g_commonRuns;
}

class Services : public ::testing::Test {
protected:
    // The list of recorded containers is static and outlives a test, so it is emptied here even
    // when a test stopped at an ASSERT.
    void TearDown() override {
        HostAppServices::cleanup();
        EXPECT_TRUE(Recorded::recorded().empty());
    }
};

TEST_F(Services, ContainerRegistersAgainOnEveryCallAndCleanupRemovesEachTime) {
    // The counter is never reset, so the tests compare it with a value taken at their start.
    const int32_t commonBefore = commonRuns();
    HostAppServices::ContainerPtr first = HostAppServices::container();
    HostAppServices::ContainerPtr second = HostAppServices::container();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), ClassesHost::container().get());
    EXPECT_EQ(commonRuns(), commonBefore + 2);
    // One record per call, though both name the same container.
    ASSERT_EQ(Recorded::recorded().size(), 2u);
    for (const auto& entry : Recorded::recorded()) EXPECT_EQ(entry.get(), first.get());
    // Readers are held one per index, so the second call leaves 2096. Compose callbacks add up,
    // giving 2 times 886, or 1772.
    EXPECT_EQ(first->readersCount(), 2096u);
    EXPECT_EQ(first->composeForLoadCount(), 2u * 886u);
    // A single cleanup undoes both registrations. The pointer in first keeps the container alive,
    // so its counts can still be read afterwards.
    HostAppServices::cleanup();
    EXPECT_TRUE(Recorded::recorded().empty());
    EXPECT_EQ(first->readersCount(), 0u);
    EXPECT_EQ(first->composeForLoadCount(), 0u);
}

TEST_F(Services, TheInitContainerPathRunsOnlyThisModulesRegistration) {
    const int32_t commonBefore = commonRuns();
    auto recording = RecordingClassesContainer::create();
    HostAppServices::ContainerPtr c(recording.get());
    // Calls the module's own step directly on a recording container, without going through
    // container(), which is what sets off the common readers.
    HostAppServices::initContainer(c);
    EXPECT_EQ(commonRuns(), commonBefore);
    EXPECT_EQ(recording->calls().size(), 886u + 2096u);
}

TEST(PropertyNames, HoldTheirTextsInConstructionOrder) {
    namespace names = QvBm::Format::version2022::Readers::PropertyNames;
    // An ASSERT, because the checks below read kAll up to 685, the last valid position for 686
    // names.
    ASSERT_EQ(names::kCount, 686u);
    EXPECT_EQ(*names::kAll[0], QvString(u"ElementTable"));
    EXPECT_EQ(*names::kAll[1], QvString(u"AppInfoArr"));
    EXPECT_EQ(*names::kAll[685], QvString(u"TypeInfos"));
    EXPECT_EQ(names::Database, QvString(u"Database"));
    EXPECT_EQ(names::Database1, QvString(u"Database1"));
    // The two names differ in their text and not just as objects, so neither can stand in for the
    // other.
    EXPECT_NE(names::Database, names::Database1);
}

}  // namespace
