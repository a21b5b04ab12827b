#pragma once
// A thread of a test's that is joined on every way out of the scope that holds it, a throw or the
// return of a fatal failure (ASSERT_*) included: a std::thread left joinable there ends the whole
// test program with std::terminate, and the failure that led to it goes unsaid. What the thread's
// body throws is a failure of the test, said with its what(): let out of the thread, it too would
// be std::terminate.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace testkit {

class JoinedThread {
public:
    // `letGo` runs when the destructor finds the thread still to be joined, before it joins: it
    // undoes what the body may wait for that the rest of the scope would have done (continues a
    // process that a peer stopped, closes a pipe, says the wait is over), or the join would wait for
    // it in vain. It runs again every few milliseconds until the body has ended, since what it
    // undoes may come only after the way out (a run that stops at a later step), and so it must do
    // no harm once the body has ended.
    template <typename Body>
    explicit JoinedThread(Body body, std::function<void()> letGo = {})
        : letGo_(std::move(letGo)), ended_(std::make_shared<std::atomic<bool>>(false)),
          thread_([body = std::move(body), ended = ended_]() mutable {
              Reported("the thread's body", body);
              *ended = true;
          }) {}
    JoinedThread(JoinedThread&&) = default;
    JoinedThread& operator=(JoinedThread&&) = delete;

    ~JoinedThread() {
        if (!thread_.joinable()) return;
        // A letting go that throws is said once and not tried again: the join then waits for the
        // body's own end.
        while (letGo_ && !*ended_ && Reported("letting the thread go", letGo_))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        thread_.join();
    }

    // Waits for the body to end, as std::thread::join.
    void Join() { thread_.join(); }

private:
    // Runs `f`; false, with a failure of the test, where it threw.
    template <typename F>
    static bool Reported(const char* what, F& f) {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << " threw: " << e.what();
        } catch (...) {
            ADD_FAILURE() << what << " threw something other than a std::exception";
        }
        return false;
    }

    std::function<void()> letGo_;
    std::shared_ptr<std::atomic<bool>> ended_;  // shared with the thread, which a move leaves running
    std::thread thread_;
};

}  // namespace testkit
