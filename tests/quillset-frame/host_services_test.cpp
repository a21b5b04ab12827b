// The host services of the 2023 writer module: the run-time class state table, the recorded
// container list and the registration of every writer entry function.
#include "quillset_module.h"

#include <quillset_entries_write2023.h>
#include <strake/formats.h>
#include <strake/qvbm_classes.h>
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

// Every test leaves the list empty and the run-time class unregistered.
class HostServicesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HostAppServices::cleanup();
    if (HostAppServices::desc()) HostAppServices::rxUninit();
  }
};

// A concrete HostAppServices, as the SDK's object system would make one.
QvSmartPtr<HostAppServices> makeServices() { return QvRxObjectImpl<HostAppServices>::createObject(); }

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const QvError& e) {
    return e.code();
  }
  return 0;
}

TEST_F(HostServicesTest, RunTimeClassStateTable) {
  struct Step {
    const char* what;
    std::function<void()> call;
    int32_t code;       // the QvError code raised, 0 for none
    bool registered;    // desc() set afterwards
  };
  const std::vector<Step> steps = {
      {"rxUninit before any rxInit", [] { HostAppServices::rxUninit(); }, 255, false},
      {"createObject while unregistered", [] { HostAppServices::createObject(); }, 255, false},
      {"rxInit", [] { HostAppServices::rxInit(); }, 0, true},
      {"rxInit again", [] { HostAppServices::rxInit(); }, 314, true},
      {"createObject: the class creates nothing", [] { EXPECT_FALSE(HostAppServices::createObject()); }, 0, true},
      {"rxUninit", [] { HostAppServices::rxUninit(); }, 0, false},
      {"rxUninit again", [] { HostAppServices::rxUninit(); }, 255, false},
      {"rxInit with a callback", [] { HostAppServices::rxInit([](const QvRxClass*, QvString&, int) {}); }, 0, true},
  };
  for (const Step& s : steps) {
    QvRxClass* before = HostAppServices::desc();
    EXPECT_EQ(codeOf(s.call), s.code) << s.what;
    EXPECT_EQ(HostAppServices::desc() != nullptr, s.registered) << s.what;
    if (s.code) EXPECT_EQ(HostAppServices::desc(), before) << s.what << ": a failure changes nothing";
  }
  QvRxClass* d = HostAppServices::desc();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name(), QvString(u"HostAppServices"));
  EXPECT_EQ(d->parent(), QvRxObject::desc());
  EXPECT_EQ(d->constructor(), nullptr);
  EXPECT_NE(d->appNameCallback(), nullptr);
  EXPECT_EQ(d->appName(), QvString::kEmpty);
}

TEST_F(HostServicesTest, CastAndQueryX) {
  auto services = makeServices();
  // Unregistered: isA is null and a query for the own class (null) gives nothing.
  EXPECT_EQ(services->isA(), nullptr);
  EXPECT_FALSE(HostAppServices::cast(services.get()));
  HostAppServices::rxInit();
  EXPECT_EQ(services->isA(), HostAppServices::desc());
  EXPECT_EQ(services->queryX(nullptr), nullptr);

  const int32_t refs = services->numRefs();
  {
    QvSmartPtr<HostAppServices> same = HostAppServices::cast(services.get());
    EXPECT_EQ(same.get(), services.get());
    EXPECT_EQ(services->numRefs(), refs + 1);
  }
  EXPECT_EQ(services->numRefs(), refs);

  EXPECT_FALSE(HostAppServices::cast(nullptr));
  QvSmartPtr<QvBmObject> other = QvBmObject::createObject();
  EXPECT_FALSE(HostAppServices::cast(other.get()));
  // A protocol extension the class holds is what queryX gives for that protocol.
  QvRxClass protocol(u"Protocol", QvRxObject::desc());
  HostAppServices::desc()->addX(&protocol, other.get());
  QvRxObjectPtr x(services->queryX(&protocol), kQvRxObjectAttach);
  EXPECT_EQ(x.get(), other.get());
  HostAppServices::desc()->delX(&protocol);
  // Anything else falls back to the object's own answer: its root class.
  QvRxObjectPtr root(services->queryX(QvRxObject::desc()), kQvRxObjectAttach);
  EXPECT_EQ(root.get(), services.get());
}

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
    auto* const* target = f->target<void (*)(const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*)>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, table[i].function) << table[i].index;
  }

  HostAppServices::cleanup();
  EXPECT_EQ(c->indices("removeWritersFactory"), registeredSet());
  EXPECT_EQ(c->numRefs(), refs) << "the list gave its reference back";
  EXPECT_EQ(c->writersCount(), 0u);
}

TEST_F(HostServicesTest, CleanupUnregistersInRecordOrderOnceEachAndASecondCleanupDoesNothing) {
  testkit::EventLog log;
  struct Logged : RecordingClassesContainer {
    Logged(std::string n, testkit::EventLog* l) : name(std::move(n)), log(l) {}
    void removeWritersFactory(uint32_t index) override {
      if (index == 12) log->add(name);
      RecordingClassesContainer::removeWritersFactory(index);
    }
    std::string name;
    testkit::EventLog* log;
  };
  QvSmartPtr<ClassesContainer> a(new Logged("a", &log)), b(new Logged("b", &log));
  HostAppServices::initContainer(b);
  HostAppServices::initContainer(a);
  HostAppServices::initContainer(b);
  HostAppServices::cleanup();
  EXPECT_EQ(log.events, (std::vector<std::string>{"b", "a", "b"}));
  HostAppServices::cleanup();
  EXPECT_EQ(log.events.size(), 3u);
  EXPECT_EQ(a->numRefs(), 1);
  EXPECT_EQ(b->numRefs(), 1);
}

TEST_F(HostServicesTest, AddFailurePartWayKeepsTheContainerRecordedAndCleanupRemovesEveryIndex) {
  auto c = RecordingClassesContainer::create();
  QvSmartPtr<ClassesContainer> held = asContainer(c);
  const int32_t refs = c->numRefs();
  c->failAtCall(100);  // the 101st call raises
  EXPECT_THROW(HostAppServices::initContainer(held), QvError);
  EXPECT_EQ(c->writersCount(), 100u) << "what was registered before the failure stays";
  EXPECT_EQ(c->numRefs(), refs + 1) << "the container stays recorded";
  c->clearCalls();
  c->failAtCall(-1);
  HostAppServices::cleanup();
  EXPECT_EQ(c->indices("removeWritersFactory"), registeredSet());
  EXPECT_EQ(c->numRefs(), refs);
}

TEST_F(HostServicesTest, RemoveFailureLeavesTheListAsItWas) {
  auto c = RecordingClassesContainer::create();
  QvSmartPtr<ClassesContainer> held = asContainer(c);
  const int32_t refs = c->numRefs();
  HostAppServices::initContainer(held);
  c->clearCalls();
  c->failAtCall(0);
  EXPECT_THROW(HostAppServices::cleanup(), QvError);
  EXPECT_EQ(c->numRefs(), refs + 1) << "still recorded";
  c->failAtCall(-1);
  HostAppServices::cleanup();
  EXPECT_EQ(c->numRefs(), refs);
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

TEST(QuillsetModuleFileName, KeepsAShortPathAndCutsALongOneTo259Units) {
  const std::string shortPath = "/opt/modules/libquillset.so";
  EXPECT_EQ(quillsetModuleFileName(shortPath), QvString::fromUtf8(shortPath));
  for (size_t length : {259u, 260u, 400u}) {
    const std::string path = "/" + std::string(length - 1, 'd');
    const QvString name = quillsetModuleFileName(path);
    EXPECT_EQ(name.length(), int32_t(std::min<size_t>(length, 259))) << length;
    EXPECT_EQ(name.toUtf8(), path.substr(0, 259)) << length;
  }
}

}  // namespace
