// Tests that show a fault of the file layer not fixed yet. Such a test runs all the same: while
// it fails as its entry says it does, it is reported as skipped with the fault and how it was
// seen; once it passes, it fails until its entry goes, so that a fix is seen and the test then
// guards it. With FETEST_KNOWN_FAULTS=show in the environment they fail as any test does,
// every failure shown.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace fetest {

// The current test's name without its suite (as "Test/param") to the fault that makes it fail.
using KnownFaults = std::map<std::string, std::string>;

inline void KnowingFaults(const KnownFaults& known, const std::function<void()>& body) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    auto fault = known.find(name);
    const char* show = std::getenv("FETEST_KNOWN_FAULTS");
    if (fault == known.end() || (show && std::string(show) == "show")) return body();
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    std::string failed, skipped;
    for (int i = 0; i < results.size(); ++i) {
        const auto& r = results.GetTestPartResult(i);
        if (r.failed() && failed.empty()) failed = r.message();
        if (r.skipped() && skipped.empty()) skipped = r.message();
    }
    if (!failed.empty()) GTEST_SKIP() << "a known fault of the file layer: " << fault->second << "\nas seen: " << failed;
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ADD_FAILURE() << "it passes: the fault it showed is gone, so take " << name
                  << " off its list of known faults (" << fault->second << ")";
}

}  // namespace fetest
