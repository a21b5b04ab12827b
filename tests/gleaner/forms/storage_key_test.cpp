// Readers whose unused-storage key the 2022 classes module does not hold. The storage classes,
// once added, stay for the life of the process, so this runs in a program that adds none of the
// keys the readers use.
#include "reader_fixture.h"

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

class MissingStorageKey : public ReaderTest {};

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
  EXPECT_EQ(events(), (Strings{"A created QvBmAreaPlanTopologiesInterface", "B created QvBmAreaPlanTopologiesInterface"}));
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
  EXPECT_EQ(events(), (Strings{"A created QvBmDirectContext3DHandleSettings", "B created QvBmDirectContext3DHandleSettings"}));
}

}  // namespace
