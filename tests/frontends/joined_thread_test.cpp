// A test's thread that is joined on every way out of its scope (testkit/joined_thread.h): each way
// out that would leave a std::thread joinable, and so end the test program with std::terminate,
// is a failure of the test instead.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "testkit/joined_thread.h"

namespace {

using testkit::JoinedThread;

void WaitFor(const std::atomic<bool>& flag) {
    while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What a thread's body throws is a failure of the test that says it; the test goes on.
TEST(JoinedThread, WhatItsBodyThrowsIsAFailureOfTheTest) {
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(JoinedThread([] { throw std::runtime_error("the body's fault"); }).Join(),
                                           "the thread's body threw: the body's fault");
}

// A scope left by a throw, or by an ASSERT's return, while its thread waits for what the rest of
// the scope would have done: the thread is let go, then joined, and the throw or the failure
// reaches the test.
std::atomic<bool> released;
void LeftByAnAssert() {
    JoinedThread waits([] { WaitFor(released); }, [] { released = true; });
    ASSERT_TRUE(false) << "the test's own failure";
}

TEST(JoinedThread, AWayOutWhileItWaitsLetsItGoAndJoinsIt) {
    released = false;
    EXPECT_THROW(
        {
            JoinedThread waits([] { WaitFor(released); }, [] { released = true; });
            throw std::runtime_error("the test's own fault");
        },
        std::runtime_error);
    EXPECT_TRUE(released);

    released = false;
    EXPECT_FATAL_FAILURE(LeftByAnAssert(), "the test's own failure");
    EXPECT_TRUE(released);
}

// What the thread waits for may come only after the way out, as a run that a peer stops at a
// later step: it is let go again until its body has ended. The first letting go comes before
// there is anything to undo.
std::atomic<bool> asked, waiting, answered;
TEST(JoinedThread, ItIsLetGoAgainUntilItsBodyHasEnded) {
    asked = waiting = answered = false;
    EXPECT_THROW(
        {
            JoinedThread waits(
                [] {
                    WaitFor(asked);
                    waiting = true;
                    WaitFor(answered);
                },
                [] {
                    if (waiting) answered = true;
                    asked = true;
                });
            throw std::runtime_error("the test's own fault");
        },
        std::runtime_error);
    EXPECT_TRUE(answered);
}

// A letting go that throws is said once, not tried again, and the join then waits for the body's
// own end.
TEST(JoinedThread, ALettingGoThatThrowsIsAFailureOfTheTest) {
    released = false;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(JoinedThread([] { WaitFor(released); },
                                                        [] {
                                                            released = true;
                                                            throw std::runtime_error("cannot let go");
                                                        }),
                                           "letting the thread go threw: cannot let go");
}

}  // namespace
