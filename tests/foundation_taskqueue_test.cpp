// foundation_taskqueue_test.cpp - the core's task queue: a group's tasks run side by side and are
// waited for together, and the one shutdown ends looping tasks through their group's cancel and
// every thread, without waiting for an abandoned task.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "saver/core/TaskQueue.h"

namespace {

const auto PATIENCE = std::chrono::seconds(20);  // far beyond what any step here takes

// A flag a task waits for, shared so that it may outlive the test's frame.
struct SGate {
    std::mutex lock;
    std::condition_variable changed;
    bool bOpen = false;
    int nArrived = 0;
    bool bLeft = false;
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        bOpen = true;
        changed.notify_all();
    }
};

TEST(TaskQueue, AGroupsTasksRunSideBySideAndAreWaitedForTogether) {
    // Each task waits until all three have arrived: run one after another, none would return.
    auto gate = std::make_shared<SGate>();
    std::atomic<int> returned{0}, metAll{0};
    CTaskGroup group;
    for (int i = 0; i < 3; ++i)
        group.Post([gate, &returned, &metAll] {
            std::unique_lock<std::mutex> hold(gate->lock);
            gate->nArrived++;
            gate->changed.notify_all();
            if (gate->changed.wait_for(hold, PATIENCE, [&] { return gate->nArrived == 3; }))
                metAll++;
            returned++;
        });
    group.Wait();
    EXPECT_EQ(returned.load(), 3);
    EXPECT_EQ(metAll.load(), 3);
    EXPECT_FALSE(group.Busy());
    TaskQueueShutdown();
    EXPECT_EQ(TaskQueueThreads(), 0);
}

TEST(TaskQueue, TheShutdownEndsLoopingTasksThroughTheirCancelAndEveryThread) {
    for (int round = 0; round < 2; ++round) {  // the queue takes tasks again after a shutdown
        SCOPED_TRACE(testing::Message() << "round " << round);
        auto gate = std::make_shared<SGate>();
        CTaskGroup looping([gate] { gate->Open(); });
        CTaskGroup plain;
        std::atomic<bool> loopReturned{false}, plainRan{false};
        looping.Post([gate, &loopReturned] {
            std::unique_lock<std::mutex> hold(gate->lock);
            gate->changed.wait(hold, [&] { return gate->bOpen; });  // until cancelled, however long
            loopReturned = true;
        });
        plain.Post([&plainRan] { plainRan = true; });
        EXPECT_TRUE(looping.Busy());
        EXPECT_GE(TaskQueueThreads(), 1);
        TaskQueueShutdown();
        EXPECT_TRUE(loopReturned.load());
        EXPECT_TRUE(plainRan.load());
        EXPECT_FALSE(looping.Busy());
        EXPECT_FALSE(plain.Busy());
        EXPECT_EQ(TaskQueueThreads(), 0);
    }
}

TEST(TaskQueue, TheShutdownDoesNotWaitForAnAbandonedTask) {
    auto gate = std::make_shared<SGate>();
    {
        CTaskGroup abandoned(nullptr, true);
        abandoned.Post([gate] {
            std::unique_lock<std::mutex> hold(gate->lock);
            gate->nArrived = 1;
            gate->changed.notify_all();
            gate->changed.wait(hold, [&] { return gate->bOpen; });
            gate->bLeft = true;
            gate->changed.notify_all();
        });
        std::unique_lock<std::mutex> hold(gate->lock);
        ASSERT_TRUE(gate->changed.wait_for(hold, PATIENCE, [&] { return gate->nArrived == 1; }));
    }  // its group goes first, as a photo folder's does
    TaskQueueShutdown();
    EXPECT_EQ(TaskQueueThreads(), 0);
    {
        std::lock_guard<std::mutex> hold(gate->lock);
        EXPECT_FALSE(gate->bLeft) << "the shutdown waited for the abandoned task";
    }
    // Let go, it still finishes on its own.
    gate->Open();
    std::unique_lock<std::mutex> hold(gate->lock);
    EXPECT_TRUE(gate->changed.wait_for(hold, PATIENCE, [&] { return gate->bLeft; }));
}

}  // namespace
