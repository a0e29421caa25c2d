// TaskQueue.h - the core's background work on one set of threads: the start's texture decoders
// and heap warming, the pack's read-ahead, the photo and the music workers. Each subsystem posts
// to a group of its own and waits for that group when it stops; the view's stop ends whatever is
// left with one call, TaskQueueShutdown.
#pragma once

#include <functional>
#include <memory>

// Tasks posted together and waited for together. A task that loops until told to stop gives its
// group a cancel callback: it sets that stop and wakes the task's waits, so that the shutdown can
// end it. Post, Wait and Busy are for any thread but a task of the same group.
class CTaskGroup {
public:
    // bAbandon: the group's tasks own everything they touch (shared state) and are stopped by
    // their owner, who never waits for them; the shutdown lets their threads go instead of
    // waiting, so that no stop waits for a decode. Wait is then not for this group.
    explicit CTaskGroup(std::function<void()> cancel = nullptr, bool bAbandon = false);
    // A group goes only once its tasks have returned (an abandoned group's may still run).
    ~CTaskGroup() = default;
    CTaskGroup(const CTaskGroup&) = delete;
    CTaskGroup& operator=(const CTaskGroup&) = delete;

    // Runs task at once on a thread of the queue, started for it: tasks posted together run side
    // by side, and a long task holds back no other.
    void Post(std::function<void()> task);
    // Until every task posted to this group has returned.
    void Wait();
    // True while a task of this group is queued or running.
    bool Busy() const;

    struct SState;

private:
    // Shared with the queue's record of each task, so that an abandoned task outlives its group.
    std::shared_ptr<SState> m_pState;
};

// Every group's cancel, then waits for every task that is not abandoned and ends the queue's
// threads. The queue takes tasks again afterwards (a view may start again). Called by the view's
// stop, once no display draws; also by programs and tests that run the core without a view.
void TaskQueueShutdown();
// The queue's threads alive now (a test's measure that the shutdown ended them).
int TaskQueueThreads();
