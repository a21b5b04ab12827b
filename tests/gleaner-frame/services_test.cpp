// The services class: the recorded container list, container(), cleanup and its failures, the
// run-time class members, and the property-name strings.
#include <gleaner/registration.h>
#include <strake/formats.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include "reader_propnames.h"

#include <stdexcept>

namespace {

using QvBm::Format::version2022::Readers::Internals::HostAppServices;
using testkit::RecordingClassesContainer;
using ClassesHost = QvBm::Format::version2022::Internals::HostAppServices;

// Counts the common readers module's registrations through an initializer of its own.
int32_t g_commonRuns = 0;
// Runs once for every time the initializers registered under "FormatCommonReaders" are applied to
// a container.
void countCommonRun(QvBm::Format::ClassesContainer&) { ++g_commonRuns; }
int32_t commonRuns() {
  // The static local adds the initializer on the first call only, so one run raises the count by
  // one however many tests ask. The count lasts across tests, so each takes a baseline first, and
  // that call also puts the counter in place.
  static const bool added = (qvbmAddContainerInitializer("FormatCommonReaders", &countCommonRun), true);
  (void)added;
  return g_commonRuns;
}

class Services : public ::testing::Test {
 protected:
  // The recorded list is static and outlives a test, so it is emptied here; otherwise the sizes
  // the next test expects would include leftovers.
  void TearDown() override {
    HostAppServices::cleanup();
    EXPECT_TRUE(HostAppServices::recordedContainers().empty());
  }
};

TEST_F(Services, ContainerRegistersAgainOnEveryCallAndCleanupRemovesEachTime) {
  const int32_t commonBefore = commonRuns();
  HostAppServices::ContainerPtr first = HostAppServices::container();
  HostAppServices::ContainerPtr second = HostAppServices::container();
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), ClassesHost::container().get());
  // Each call to container() applies the common readers' initializers again, though both calls
  // return the same object.
  EXPECT_EQ(commonRuns(), commonBefore + 2);
  ASSERT_EQ(HostAppServices::recordedContainers().size(), 2u);
  for (const auto& entry : HostAppServices::recordedContainers()) EXPECT_EQ(entry.get(), first.get());
  // After two registrations the reader count is still that of one, while the compose functions add
  // up: 2 * 886 = 1772.
  EXPECT_EQ(first->readersCount(), 2096u);
  EXPECT_EQ(first->composeForLoadCount(), 2u * 886u);
  HostAppServices::cleanup();
  EXPECT_TRUE(HostAppServices::recordedContainers().empty());
  // `first` still holds a reference, so the container can be inspected after cleanup has dropped
  // its records.
  EXPECT_EQ(first->readersCount(), 0u);
  EXPECT_EQ(first->composeForLoadCount(), 0u);
}

TEST_F(Services, TheInitContainerPathRunsOnlyThisModulesRegistration) {
  const int32_t commonBefore = commonRuns();
  auto recording = RecordingClassesContainer::create();
  HostAppServices::ContainerPtr c(recording.get());
  HostAppServices::initContainer(c);
  EXPECT_EQ(commonRuns(), commonBefore);
  // One pass makes 886 compose and 2096 reader registrations, 2982 calls in all.
  EXPECT_EQ(recording->calls().size(), 886u + 2096u);
}

TEST_F(Services, CleanupRemovesOncePerRecordedEntryAndReleasesEveryReference) {
  auto recording = RecordingClassesContainer::create();
  const int32_t refs = recording->numRefs();
  {
    HostAppServices::ContainerPtr c(recording.get());
    HostAppServices::initContainer(c);
    HostAppServices::initContainer(c);
  }
  // The local pointer is gone by now, so the two extra references belong to the two recorded
  // entries.
  EXPECT_EQ(recording->numRefs(), refs + 2);
  recording->clearCalls();
  HostAppServices::cleanup();
  EXPECT_EQ(recording->indices("removeReadersFactory").size(), 2u * 2096u);
  // Removal is not one call per registration: a pass that registered 886 compose functions makes
  // 848 removal calls.
  EXPECT_EQ(recording->indices("removeComposeForLoad").size(), 2u * 848u);
  EXPECT_EQ(recording->numRefs(), refs);
  recording->clearCalls();
  // The list is already empty, so a second cleanup reaches no container.
  HostAppServices::cleanup();
  EXPECT_TRUE(recording->calls().empty());
}

TEST_F(Services, ANullContainerIsRefusedBeforeItIsRecorded) {
  HostAppServices::ContainerPtr none;
  try {
    HostAppServices::initContainer(none);
    FAIL() << "no error";
  } catch (const QvError& e) {
    EXPECT_EQ(e.code(), eInvalidInput);
  }
  EXPECT_TRUE(HostAppServices::recordedContainers().empty());
  EXPECT_THROW(HostAppServices::uninitContainer(none), QvError);
}

TEST_F(Services, AFailingRegistrationKeepsTheRecordAndWhatWasRegistered) {
  auto recording = RecordingClassesContainer::create();
  // The call number counts from zero: calls 0 to 9 succeed and the eleventh throws.
  recording->failAtCall(10);
  HostAppServices::ContainerPtr c(recording.get());
  EXPECT_THROW(HostAppServices::initContainer(c), QvError);
  EXPECT_EQ(HostAppServices::recordedContainers().size(), 1u);
  // Nothing is rolled back. The ten compose functions stay, and no reader is present because
  // compose functions are registered first.
  EXPECT_EQ(recording->composeForLoadCount(), 10u);
  EXPECT_EQ(recording->readersCount(), 0u);
}

TEST_F(Services, AFailingRemovalStopsCleanupAndKeepsTheList) {
  auto recording = RecordingClassesContainer::create();
  HostAppServices::ContainerPtr c(recording.get());
  HostAppServices::initContainer(c);
  const int32_t refs = recording->numRefs();
  // Forgets the registration calls, so that the number given next counts removals only.
  recording->clearCalls();
  recording->failAtCall(5);
  EXPECT_THROW(HostAppServices::cleanup(), QvError);
  EXPECT_EQ(recording->calls().size(), 5u);
  EXPECT_EQ(HostAppServices::recordedContainers().size(), 1u);
  EXPECT_EQ(recording->numRefs(), refs) << "the copy made for the removal is released";
  // TearDown runs cleanup again on the entry still recorded; -1 matches no call, so that removal
  // can finish.
  recording->failAtCall(-1);
}

class RunTimeClass : public ::testing::Test {
 protected:
  void TearDown() override {
    // rxUninit raises an error when the class is not registered, so it is called only if a test
    // left a descriptor behind.
    if (HostAppServices::desc()) HostAppServices::rxUninit();
  }
  // Returns the code of the QvError that `f` raises, or 0 if it raises none. The plain function
  // pointer takes only lambdas without captures.
  static int32_t code(void (*f)()) {
    try {
      f();
    } catch (const QvError& e) {
      return e.code();
    }
    return 0;
  }
};

TEST_F(RunTimeClass, RegistrationStatesAndTheirErrors) {
  EXPECT_EQ(HostAppServices::desc(), nullptr);
  EXPECT_EQ(code([] { HostAppServices::createObject(); }), eNotRegistered);
  EXPECT_EQ(code([] { HostAppServices::rxUninit(); }), eNotRegistered);
  HostAppServices::rxInit();
  QvRxClass* first = HostAppServices::desc();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), QvString(u"HostAppServices"));
  EXPECT_EQ(first->parent(), QvRxObject::desc());
  EXPECT_EQ(code([] { HostAppServices::rxInit(); }), eAlreadyRegistered);
  // The refused second registration leaves the existing descriptor in place.
  EXPECT_EQ(HostAppServices::desc(), first);
  // No pseudo-constructor: the descriptor creates nothing and that is no error.
  EXPECT_FALSE(HostAppServices::createObject());
  EXPECT_FALSE(HostAppServices::pseudoConstructor());
  HostAppServices::rxUninit();
  EXPECT_EQ(HostAppServices::desc(), nullptr);
  HostAppServices::rxInit();
  EXPECT_NE(HostAppServices::desc(), nullptr);
}

TEST_F(RunTimeClass, QueryAndCast) {
  // Made through the implementation template, because the class's own createObject needs a
  // descriptor and yields no object even with one.
  QvSmartPtr<HostAppServices> services = QvRxObjectImpl<HostAppServices>::createObject();
  // Unregistered: isA is null and queryX does not consult a descriptor.
  EXPECT_EQ(services->isA(), nullptr);
  EXPECT_EQ(services->queryX(nullptr), nullptr);
  HostAppServices::rxInit();
  EXPECT_EQ(services->isA(), HostAppServices::desc());
  const int32_t refs = services->numRefs();
  QvRxObject* self = services->queryX(HostAppServices::desc());
  EXPECT_EQ(self, services.get());
  EXPECT_EQ(services->numRefs(), refs + 1);
  // queryX returned a raw pointer with a reference added, which the caller has to give back.
  self->releaseReference();
  EXPECT_EQ(HostAppServices::cast(nullptr).get(), nullptr);
  QvSmartPtr<QvBmObject> other = QvBmObject::createObject();
  EXPECT_EQ(HostAppServices::cast(other.get()).get(), nullptr);
  EXPECT_EQ(HostAppServices::cast(services.get()).get(), services.get());
  // The pointers returned by cast are temporaries that release their references at the end of each
  // statement, so the count is unchanged.
  EXPECT_EQ(services->numRefs(), refs);
}

TEST(PropertyNames, HoldTheirTextsInConstructionOrder) {
  namespace names = QvBm::Format::version2022::Readers::PropertyNames;
  // Stops the test on a different count, since index 685 below is valid only with at least 686
  // names.
  ASSERT_EQ(names::kCount, 686u);
  EXPECT_EQ(*names::kAll[0], QvString(u"ElementTable"));
  EXPECT_EQ(*names::kAll[1], QvString(u"AppInfoArr"));
  EXPECT_EQ(*names::kAll[685], QvString(u"TypeInfos"));
  EXPECT_EQ(names::Database, QvString(u"Database"));
  EXPECT_EQ(names::Database1, QvString(u"Database1"));
  EXPECT_NE(names::Database, names::Database1);
}

}  // namespace
