// Readers whose unused-storage key the 2022 classes module does not hold: the keys are taken out
// of the registry for each test and given back after it.
#include "reader_fixture.h"

#include <read2022/178.h>
#include <read2022/1119.h>

#include <strake/qvbm/QvBmAreaPlanTopologiesInterface.h>
#include <strake/qvbm/QvBmDirectContext3DHandleSettings.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

class MissingStorageKey : public ReaderTest {
protected:
    static constexpr int32_t kKeys[] = {166, 1107};
    void SetUp() override {
        ReaderTest::SetUp();
        for (int32_t key : kKeys) {
            auto it = qvbmUnusedStorages().find(key);
            m_held.emplace_back(key, it == qvbmUnusedStorages().end() ? nullptr : it->second);
            qvbmRemoveUnusedStorage(key);
        }
    }
    void TearDown() override {
        for (const auto& [key, cls] : m_held)
            if (cls) qvbmAddUnusedStorage(key, cls);
        ReaderTest::TearDown();
    }
    std::vector<std::pair<int32_t, QvLmClass*>> m_held;
};

// The element part and what would follow it.
std::vector<uint8_t> areaPlanTopologies() {
    StreamBuilder s;
    elementPart(s).id(11).id(12).id(13).handle(5).i32(0).i32(0).i32(0).i32(0).i32(0);
    return s.bytes();
}

TEST_F(MissingStorageKey, AreaPlanTopologiesStopsBeforeReadingAnything) {
    ASSERT_EQ(QvBm::Format::version2022::Internals::HostAppServices::unusedStorages().count(
                  static_cast<QvBm::Format::version2022::UnusedStorages::Enum>(166)),
              0u);
    Env env;
    QvMemoryStreamBuf s(areaPlanTopologies());
    try {
        readWith<178, QvSmartPtr<QvBmAreaPlanTopologiesInterface>>(env.ctx, s);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
    EXPECT_EQ(s.tell(), 0u);
    // The new object was announced and is released with the exception (TearDown counts).
    EXPECT_EQ(events(),
              (Strings{"A created QvBmAreaPlanTopologiesInterface", "B created QvBmAreaPlanTopologiesInterface"}));
}

TEST_F(MissingStorageKey, HandleSettingsStopBeforeReadingTheirStorageMember) {
    Env env;
    QvMemoryStreamBuf s(StreamBuilder().handle(21).b(true).bytes());
    try {
        readWith<1119, QvSmartPtr<QvBmDirectContext3DHandleSettings>>(env.ctx, s);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_EQ(events(),
              (Strings{"A created QvBmDirectContext3DHandleSettings", "B created QvBmDirectContext3DHandleSettings"}));
}

}  // namespace
