// The host services every module's HostAppServices shares: the run-time class members, cast,
// queryX, createObject and the recorded container list with cleanup. A services class of this
// test registers two writers, so that what cleanup removes can be seen.
#include <strake/host_services.h>
#include <strake/strake.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace strake_test {

using QvBm::Format::ClassesContainer;

class HostAppServices : public QvRxObject {
    QV_HOST_SERVICES_MEMBERS(HostAppServices)

    static void initContainer(QvSmartPtr<ClassesContainer>& container) {
        ClassesContainer& c = QvBmHostServices<HostAppServices>::record(container);
        for (uint32_t index : {1u, 2u}) c.addWritersFactory(index, [](auto&&...) {});
    }
    static void uninitContainer(QvSmartPtr<ClassesContainer>& container) {
        ClassesContainer& c = QvBmHostServices<HostAppServices>::checked(container);
        for (uint32_t index : {1u, 2u}) c.removeWritersFactory(index);
    }
};

QV_HOST_SERVICES_DEFINE(HostAppServices)

}  // namespace strake_test

namespace {

using QvBm::Format::ClassesContainer;
using strake_test::HostAppServices;
using testkit::RecordingClassesContainer;
using Shared = QvBmHostServices<HostAppServices>;

int32_t codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QvError& e) {
        return e.code();
    }
    return 0;
}

// Every test leaves the list empty and the run-time class unregistered.
class HostServices : public ::testing::Test {
protected:
    void TearDown() override {
        HostAppServices::cleanup();
        EXPECT_TRUE(Shared::recorded().empty());
        if (HostAppServices::desc()) HostAppServices::rxUninit();
    }
};

// ---- The run-time class ------------------------------------------------------------------------

TEST_F(HostServices, RunTimeClassStateTable) {
    struct Step {
        const char* what;
        std::function<void()> call;
        int32_t code;     // the QvError code raised, 0 for none
        bool registered;  // desc() set afterwards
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
        if (s.code) {
            EXPECT_EQ(HostAppServices::desc(), before) << s.what << ": a failure changes nothing";
        }
    }
    QvRxClass* d = HostAppServices::desc();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name(), QvString(u"HostAppServices"));
    EXPECT_EQ(d->parent(), QvRxObject::desc());
    EXPECT_EQ(d->constructor(), nullptr);
    EXPECT_NE(d->appNameCallback(), nullptr);
    EXPECT_EQ(d->appName(), QvString::kEmpty);
    EXPECT_EQ(d->dxfName(), QvString::kEmpty);
    EXPECT_EQ(d->customFlags(), 0);
    EXPECT_FALSE(HostAppServices::pseudoConstructor());
}

QvRxObjectPtr makeServices() { return QvRxObjectPtr(QvRxObjectImpl<HostAppServices>::createObject()); }
QvRxObjectPtr makeOther() { return QvRxObjectPtr(QvBmObject::createObject()); }

TEST_F(HostServices, CreateObjectGivesWhatTheClassCreatesWhenItIsAServicesObject) {
    HostAppServices::rxInit();
    testkit::RefAudit audit;
    HostAppServices::desc()->setConstructor(&makeServices);
    {
        QvSmartPtr<HostAppServices> made = HostAppServices::createObject();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->numRefs(), 1) << "the created object's own reference was released";
    }
    HostAppServices::desc()->setConstructor(&makeOther);
    try {
        HostAppServices::createObject();
        ADD_FAILURE() << "an object of another class is no HostAppServices";
    } catch (const QvError_NotThatKindOfClass& e) {
        EXPECT_EQ(e.actualClass(), QvBmObject::desc());
        EXPECT_EQ(e.expectedClass(), HostAppServices::desc());
    }
    EXPECT_TRUE(audit.balanced()) << "both created objects are gone";
}

TEST_F(HostServices, CastAndQueryX) {
    QvSmartPtr<HostAppServices> services = QvRxObjectImpl<HostAppServices>::createObject();
    // Unregistered: isA is null and a query for the own class (null) gives nothing.
    EXPECT_EQ(services->isA(), nullptr);
    EXPECT_FALSE(HostAppServices::cast(services.get()));
    EXPECT_EQ(services->queryX(nullptr), nullptr);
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

// ---- The recorded container list ---------------------------------------------------------------

TEST_F(HostServices, ANullContainerIsRefusedWithTheInputErrorBeforeItIsRecorded) {
    QvSmartPtr<ClassesContainer> none;
    EXPECT_EQ(codeOf([&] { HostAppServices::initContainer(none); }), eInvalidInput);
    EXPECT_TRUE(Shared::recorded().empty());
    EXPECT_EQ(codeOf([&] { HostAppServices::uninitContainer(none); }), eInvalidInput);
}

TEST_F(HostServices, CleanupUnregistersInRecordOrderOnceEachAndASecondCleanupDoesNothing) {
    testkit::EventLog log;
    struct Logged : RecordingClassesContainer {
        Logged(std::string n, testkit::EventLog* l) : name(std::move(n)), log(l) {}
        void removeWritersFactory(uint32_t index) override {
            if (index == 1) log->add(name);
            RecordingClassesContainer::removeWritersFactory(index);
        }
        std::string name;
        testkit::EventLog* log;
    };
    QvSmartPtr<ClassesContainer> a(new Logged("a", &log)), b(new Logged("b", &log));
    HostAppServices::initContainer(b);
    HostAppServices::initContainer(a);
    HostAppServices::initContainer(b);
    EXPECT_EQ(a->numRefs(), 2) << "one reference per entry";
    EXPECT_EQ(b->numRefs(), 3);
    ASSERT_EQ(Shared::recorded().size(), 3u);
    EXPECT_EQ(Shared::recorded().front().get(), b.get());

    HostAppServices::cleanup();
    EXPECT_EQ(log.events, (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_TRUE(Shared::recorded().empty());
    EXPECT_EQ(a->numRefs(), 1);
    EXPECT_EQ(b->numRefs(), 1);
    EXPECT_EQ(a->writersCount(), 0u);

    HostAppServices::cleanup();
    EXPECT_EQ(log.events.size(), 3u);
}

TEST_F(HostServices, AFailingRegistrationLeavesTheContainerRecorded) {
    auto c = RecordingClassesContainer::create();
    QvSmartPtr<ClassesContainer> held(c);
    const int32_t refs = c->numRefs();
    c->failAtCall(1);  // the second registration raises
    EXPECT_EQ(codeOf([&] { HostAppServices::initContainer(held); }), eOutOfMemory);
    EXPECT_EQ(c->writersCount(), 1u) << "what was registered before the failure stays";
    EXPECT_EQ(Shared::recorded().size(), 1u);
    EXPECT_EQ(c->numRefs(), refs + 1);
    c->failAtCall(-1);
    c->clearCalls();
    HostAppServices::cleanup();
    EXPECT_EQ(c->indices("removeWritersFactory"), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(c->numRefs(), refs);
}

TEST_F(HostServices, AFailingRemovalStopsCleanupAndKeepsTheList) {
    auto first = RecordingClassesContainer::create();
    auto second = RecordingClassesContainer::create();
    QvSmartPtr<ClassesContainer> a(first), b(second);
    HostAppServices::initContainer(a);
    HostAppServices::initContainer(b);
    const int32_t refs = first->numRefs();
    first->clearCalls();
    first->failAtCall(1);
    EXPECT_EQ(codeOf([] { HostAppServices::cleanup(); }), eOutOfMemory);
    EXPECT_EQ(first->calls().size(), 1u);
    EXPECT_EQ(second->writersCount(), 2u) << "the entries after the failing one are not reached";
    EXPECT_EQ(Shared::recorded().size(), 2u);
    EXPECT_EQ(first->numRefs(), refs) << "the copy made for the removal is released";
    first->failAtCall(-1);
}

}  // namespace
