#pragma once
// What holds for the element-id stubs whether or not their reserved range could be had.

#include <strake/ids.h>
#include <testkit/joined_thread.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

// Around the edges of the stub pages, the largest paged handle and handles beyond it.
inline const std::vector<uint64_t> kStubHandles = {1,       4095,          4096,           4097,
                                                   1000000, 0xFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFFFFFFFFFull};

// One stub per handle, the same from every thread, giving its handle back; `check` is called with
// each handle and its stub.
template <class Check>
void expectOneStubPerHandleAcrossThreads(Check check) {
    std::vector<std::vector<QvDbStub*>> seen(4);
    std::vector<testkit::JoinedThread> threads;
    for (auto& mine : seen)
        threads.emplace_back([&mine] {
            for (uint64_t h : kStubHandles) mine.push_back(QvDbStub::forHandle(QvDbHandle(h)));
        });
    for (auto& t : threads) t.Join();
    std::set<QvDbStub*> distinct;
    for (size_t i = 0; i < kStubHandles.size(); ++i) {
        QvDbStub* stub = seen[0][i];
        ASSERT_NE(stub, nullptr);
        EXPECT_EQ(QvDbStub::handleOf(stub), QvDbHandle(kStubHandles[i]));
        for (const auto& other : seen) EXPECT_EQ(other[i], stub) << "handle " << kStubHandles[i];
        EXPECT_EQ(QvDbStub::forHandle(QvDbHandle(kStubHandles[i])), stub);
        EXPECT_EQ(QvBmObjectId(stub), QvBmObjectId::fromHandle(QvDbHandle(kStubHandles[i])));
        check(kStubHandles[i], stub);
        distinct.insert(stub);
    }
    EXPECT_EQ(distinct.size(), kStubHandles.size());
}
