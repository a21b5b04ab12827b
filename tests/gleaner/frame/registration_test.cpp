// Registration of the reader module in a class container: the order of the calls, the callbacks
// behind each compose-for-load registration and the removal of exactly what was registered.
#include <gleaner/registration.h>
#include <strake/compose_for_load.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using QvBm::Format::version2022::Readers::Internals::HostAppServices;
using testkit::RecordingClassesContainer;
using Call = RecordingClassesContainer::Call;

// Registers the module in a recording container before each test. The container keeps both a log
// of the calls and the resulting registrations, and the tests compare the two views.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        container = RecordingClassesContainer::create();
        HostAppServices::ContainerPtr c(container.get());
        HostAppServices::initContainer(c);
    }
    // The registration is recorded in the host services, which outlive the fixture, so it is
    // undone here to keep it from reaching the next test.
    void TearDown() override { HostAppServices::cleanup(); }

    // Position of the first call with this operation and index. A call that was never made gives
    // calls.size(), one past the last valid position. For an index with two callbacks, the earlier
    // registration is the one found.
    size_t position(const std::string& op, uint32_t index) const {
        const auto& calls = container->calls();
        auto it = std::find(calls.begin(), calls.end(), Call{op, index});
        return it == calls.end() ? calls.size() : static_cast<size_t>(it - calls.begin());
    }

    QvSmartPtr<RecordingClassesContainer> container;
};

TEST_F(Registration, ComposeCallbacksComeFirstThenEveryReaderInAscendingOrder) {
    const auto& calls = container->calls();
    // 2982 calls in all. This is an ASSERT because the checks below index into the log and take
    // its front and back.
    ASSERT_EQ(calls.size(), 886u + 2096u);
    EXPECT_EQ(calls.front(), (Call{"addComposeForLoad", 104}));
    EXPECT_EQ(calls.back(), (Call{"addReadersFactory", 4293}));
    for (size_t i = 0; i < 886; ++i) EXPECT_EQ(calls[i].op, "addComposeForLoad") << i;
    const std::vector<uint32_t> readers = container->indices("addReadersFactory");
    ASSERT_EQ(readers.size(), 2096u);
    EXPECT_EQ(readers.front(), 26u);
    // is_sorted lets equal neighbours pass, so the adjacent_find below is needed as well. Together
    // they prove that the indices strictly ascend, with no reader registered twice.
    EXPECT_TRUE(std::is_sorted(readers.begin(), readers.end()));
    EXPECT_EQ(std::adjacent_find(readers.begin(), readers.end()), readers.end());
    // 36 is the fifth reader, after 26, 27, 28 and 32.
    EXPECT_EQ(std::vector<uint32_t>(readers.begin(), readers.begin() + 5), (std::vector<uint32_t>{26, 27, 28, 32, 36}));
    // These two counts come from what the container holds and not from its log.
    EXPECT_EQ(container->readersCount(), 2096u);
    EXPECT_EQ(container->composeForLoadCount(), 886u);
}

TEST_F(Registration, ComposeOrderFollowsTheClassNamesNotTheIndices) {
    // 36 (APIVSTAMacroElem) between 333 and 344; 338 (AppInfoManager) right after 344; the unnamed
    // 3326 between 3309 and 3327.
    EXPECT_LT(position("addComposeForLoad", 333), position("addComposeForLoad", 36));
    // The +1 asks for direct neighbours and not just for the right order: with 36 at position p,
    // 344 must be at p + 1 and 338 at p + 2.
    EXPECT_EQ(position("addComposeForLoad", 36) + 1, position("addComposeForLoad", 344));
    EXPECT_EQ(position("addComposeForLoad", 344) + 1, position("addComposeForLoad", 338));
    // With the next check this makes 3309, 3326 and 3327 three consecutive calls.
    EXPECT_EQ(position("addComposeForLoad", 3309) + 1, position("addComposeForLoad", 3326));
    EXPECT_EQ(position("addComposeForLoad", 3326) + 1, position("addComposeForLoad", 3327));
}

TEST_F(Registration, IndicesOutsideTheReaderSetGetNoReader) {
    // The values probe the edges of the set: 25 is just below the first reader, 29 to 31 lie in
    // the gap between 28 and 32, and 4294 is just above the last one.
    for (uint32_t index : {0u, 25u, 29u, 30u, 31u, 338u, 3326u, 4294u, 5000u})
        EXPECT_EQ(container->readersFactory(index), nullptr) << index;
    // 338 and 3326 have callbacks but no reader.
    EXPECT_EQ(container->composeForLoad(338).size(), 1u);
    EXPECT_EQ(container->composeForLoad(3326).size(), 1u);
}

// What running the callbacks of an index calls, in order.
struct ComposeCase {
    uint32_t index;
    // Lists functions, not registered callbacks. 338 has a single callback that runs two
    // functions, while 1012 has two callbacks that run one each.
    std::vector<std::string> functions;
};

// Takes the registered container from the fixture and the case from the parameter interface, so
// each case runs on a freshly filled container.
class ComposeCallbacks : public Registration, public ::testing::WithParamInterface<ComposeCase> {};

TEST_P(ComposeCallbacks, RunTheirFunctionsInRegistrationOrderOnTheSameObjectAndContext) {
    const ComposeCase& c = GetParam();
    QvSmartPtr<QvBmObject> object = QvBmObject::createObject();
    QvBmExDynamicTypeReadingContext context;
    // The log of compose calls is shared by the whole process, so whatever earlier tests left in
    // it must be cleared before the callbacks run.
    strake::testing::clearComposeCalls();
    container->composeObject(c.index, object.get(), context);
    const auto calls = strake::testing::composeCalls();
    std::vector<std::string> names;
    for (const auto& call : calls) {
        names.push_back(call.function);
        EXPECT_EQ(call.object, object.get());
        EXPECT_EQ(call.context, &context);
    }
    EXPECT_EQ(names, c.functions);
    EXPECT_EQ(object->numRefs(), 1) << "thunks take no reference";
}

const char* kElement = "ElementComposeForLoad20192022";
const char* kRbs = "RbsCurveComposeForLoad20112022";
const char* kTag = "IndependentTagComposeForLoad20222022";
const char* kArea = "AreaPlanTopologiesInterfaceComposeForLoad20112022";
const char* kFamily = "FamilyBaseComposeForLoad20112022";

// Holds the 38 indices with two callbacks, the two with just a specialised one (338 and 640) and
// three plain examples (104, 3326 and 36). Where there are two, the specialised function runs
// before the element one. The test name is made from the index and test names must be unique, so
// an index may stand here only once.
INSTANTIATE_TEST_SUITE_P(
    Tables, ComposeCallbacks,
    ::testing::Values(
        ComposeCase{104, {kElement}}, ComposeCase{3326, {kElement}}, ComposeCase{36, {kElement}},
        ComposeCase{338, {"AppInfoManagerComposeForLoad20182022", "AppInfoManagerComposeForLoad20222022"}},
        ComposeCase{640, {"CategoryTrackingComposeForLoad20152022"}},
        ComposeCase{1012, {"DBViewScheduleComposeForLoad20112022", kElement}}, ComposeCase{177, {kArea, kElement}},
        ComposeCase{178, {kArea, kElement}}, ComposeCase{398, {kArea, kElement}},
        ComposeCase{1772, {kFamily, kElement}}, ComposeCase{1773, {kFamily, kElement}},
        ComposeCase{526, {kTag, kElement}}, ComposeCase{527, {kTag, kElement}}, ComposeCase{1280, {kTag, kElement}},
        ComposeCase{1515, {kTag, kElement}}, ComposeCase{1516, {kTag, kElement}}, ComposeCase{2277, {kTag, kElement}},
        ComposeCase{2939, {kTag, kElement}}, ComposeCase{3371, {kTag, kElement}}, ComposeCase{3636, {kTag, kElement}},
        ComposeCase{598, {kRbs, kElement}}, ComposeCase{599, {kRbs, kElement}}, ComposeCase{600, {kRbs, kElement}},
        ComposeCase{601, {kRbs, kElement}}, ComposeCase{602, {kRbs, kElement}}, ComposeCase{2362, {kRbs, kElement}},
        ComposeCase{2363, {kRbs, kElement}}, ComposeCase{3126, {kRbs, kElement}}, ComposeCase{3127, {kRbs, kElement}},
        ComposeCase{3134, {kRbs, kElement}}, ComposeCase{3148, {kRbs, kElement}}, ComposeCase{3152, {kRbs, kElement}},
        ComposeCase{3153, {kRbs, kElement}}, ComposeCase{3154, {kRbs, kElement}}, ComposeCase{3155, {kRbs, kElement}},
        ComposeCase{3156, {kRbs, kElement}}, ComposeCase{3158, {kRbs, kElement}}, ComposeCase{3173, {kRbs, kElement}},
        ComposeCase{3177, {kRbs, kElement}}, ComposeCase{3180, {kRbs, kElement}}, ComposeCase{3210, {kRbs, kElement}},
        ComposeCase{3216, {kRbs, kElement}}, ComposeCase{3253, {kRbs, kElement}}),
    [](const ::testing::TestParamInfo<ComposeCase>& info) { return "index" + std::to_string(info.param.index); });

TEST_F(Registration, EveryIndexRunsTheElementCallbackOrItsSpecialisedOne) {
    std::vector<uint32_t> indices = container->indices("addComposeForLoad");
    // unique removes only neighbouring duplicates, and the calls are logged in class-name order,
    // so the indices are sorted first. The 886 registrations shrink to 848 indices, because 38 of
    // them have two callbacks.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    EXPECT_EQ(indices.size(), 848u);
    QvSmartPtr<QvBmObject> object = QvBmObject::createObject();
    QvBmExDynamicTypeReadingContext context;
    strake::testing::clearComposeCalls();
    // One object and one context serve all indices, since only the number of calls matters here.
    for (uint32_t index : indices) container->composeObject(index, object.get(), context);
    size_t element = 0, specialised = 0;
    for (const auto& call : strake::testing::composeCalls()) (call.function == kElement ? element : specialised)++;
    // 848 indices less 338 and 640, which have no element callback.
    EXPECT_EQ(element, 846u);
    // 38 + 2 specialised callbacks, the one of 338 running two functions.
    EXPECT_EQ(specialised, 41u);
}

TEST_F(Registration, RemovalTakesExactlyWhatWasRegisteredInTheSameOrder) {
    // Taken after registration and before the local pointer exists, so the comparison at the end
    // covers the removal alone.
    const int32_t refs = container->numRefs();
    // Drops the calls logged by SetUp, so the log below holds removals and nothing else.
    container->clearCalls();
    HostAppServices::ContainerPtr c(container.get());
    HostAppServices::uninitContainer(c);
    const auto& calls = container->calls();
    // One removal per index and not per callback, hence 848 where the registration made 886 calls.
    ASSERT_EQ(calls.size(), 848u + 2096u);
    EXPECT_EQ(calls.front(), (Call{"removeComposeForLoad", 104}));
    // Position 848 is the first call after the compose removals, so the readers go second, as they
    // did at registration.
    EXPECT_EQ(calls[848], (Call{"removeReadersFactory", 26}));
    EXPECT_EQ(calls.back(), (Call{"removeReadersFactory", 4293}));
    const auto removed = container->indices("removeComposeForLoad");
    // 602 was registered with two callbacks, and a single removal takes both away.
    EXPECT_EQ(std::count(removed.begin(), removed.end(), 602u), 1);
    EXPECT_EQ(container->readersCount(), 0u);
    EXPECT_EQ(container->composeForLoadCount(), 0u);
    // The local pointer has to let go first, or its own hold would show in the count.
    c.release();
    EXPECT_EQ(container->numRefs(), refs);
}

}  // namespace
