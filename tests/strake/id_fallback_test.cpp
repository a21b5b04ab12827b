// The element-id stubs when their reserved range cannot be had: the process limits its own address
// space before anything makes a stub, to less than the range needs, so that every stub is made in
// memory. Each test runs in a process of its own, limited the same way.
#include <strake/ids.h>

#include <gtest/gtest.h>

#include "stub_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The stubs of every handle below 2^32 lie 8 bytes apart.
constexpr uint64_t kRangeBytes = (uint64_t(1) << 32) * sizeof(QvDbStub);

TEST(QvDbStubWithoutItsRange, TheRangeCannotBeHad) {
    void* range = mmap(nullptr, kRangeBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    EXPECT_EQ(range, MAP_FAILED);
    if (range != MAP_FAILED) munmap(range, kRangeBytes);
}

// Each stub is an object in memory that holds its own handle.
TEST(QvDbStubWithoutItsRange, OneStubPerHandleAcrossPagesAndThreads) {
    expectOneStubPerHandleAcrossThreads([](uint64_t handle, QvDbStub* stub) {
        uint64_t held = 0;
        std::memcpy(&held, stub, sizeof held);
        EXPECT_EQ(held, handle);
    });
    EXPECT_EQ(QvDbStub::forHandle(QvDbHandle()), nullptr);
    EXPECT_EQ(QvDbStub::handleOf(nullptr), QvDbHandle());
}

}  // namespace

int main(int argc, char** argv) {
    // What the process maps already (the sanitizers' shadow memory included), and a gigabyte to
    // run the tests in.
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t(1) << 30);
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
