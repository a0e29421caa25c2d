// TaskQueue.cpp - the threads behind CTaskGroup. Each post starts a thread, which takes tasks
// while any wait and then ends, to be joined by the next post or the shutdown: no thread idles.
// The queue itself is never destroyed: no thread is joined by a static destructor, and a thread
// let go by the shutdown still finds the queue when its task returns.
#include "core/TaskQueue.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct CTaskGroup::SState {
    std::function<void()> cancel;
    bool bAbandon = false;
    int nTasks = 0;  // queued or running
};

namespace {

struct STask {
    std::function<void()> run;
    std::shared_ptr<CTaskGroup::SState> group;
};

struct SThread {
    std::thread thread;
    bool bEnded = false;      // its loop has returned: joining it does not wait
    bool bAbandoned = false;  // running an abandoned group's task
    bool bLetGo = false;      // detached by the shutdown: it ends when its task returns
};

// One lock guards everything here: the tasks waiting, the threads, and every group's count. A
// task runs without it, and a group's cancel is called without it, so that neither can hold it
// while it takes a subsystem's own lock.
struct SQueue {
    std::mutex lock;
    std::condition_variable returned;  // a task returned: its group's waiters look again
    std::deque<STask> waiting;
    std::list<std::shared_ptr<SThread>> threads;
    std::vector<std::shared_ptr<CTaskGroup::SState>> busy;  // groups with tasks queued or running
};

SQueue& Queue() {
    static SQueue* const queue = new SQueue;  // never destroyed (see above)
    return *queue;
}

void Run(std::shared_ptr<SThread> self) {
    SQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    while (!q.waiting.empty()) {
        STask task = std::move(q.waiting.front());
        q.waiting.pop_front();
        self->bAbandoned = task.group->bAbandon;
        hold.unlock();
        task.run();
        task.run = nullptr;  // what the task held goes before its group counts it done
        hold.lock();
        if (--task.group->nTasks == 0)
            for (size_t i = 0; i < q.busy.size(); ++i)
                if (q.busy[i] == task.group) {
                    q.busy.erase(q.busy.begin() + (long)i);
                    break;
                }
        q.returned.notify_all();
        if (self->bLetGo)
            return;
        self->bAbandoned = false;
    }
    self->bEnded = true;
}

// Joins the threads that have ended; under q.lock, which it leaves held.
void Reap(SQueue& q, std::unique_lock<std::mutex>& hold) {
    std::list<std::shared_ptr<SThread>> ended;
    for (auto it = q.threads.begin(); it != q.threads.end();) {
        auto next = std::next(it);
        if ((*it)->bEnded)
            ended.splice(ended.end(), q.threads, it);
        it = next;
    }
    if (ended.empty())
        return;
    hold.unlock();
    for (const std::shared_ptr<SThread>& t : ended)
        t->thread.join();
    hold.lock();
}

}  // namespace

CTaskGroup::CTaskGroup(std::function<void()> cancel, bool bAbandon) : m_pState(std::make_shared<SState>()) {
    m_pState->cancel = std::move(cancel);
    m_pState->bAbandon = bAbandon;
}

void CTaskGroup::Post(std::function<void()> task) {
    SQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    Reap(q, hold);
    if (m_pState->nTasks++ == 0)
        q.busy.push_back(m_pState);
    q.waiting.push_back(STask{std::move(task), m_pState});
    // Every task waiting has a thread of its own to take it.
    std::shared_ptr<SThread> t = std::make_shared<SThread>();
    t->thread = std::thread(Run, t);
    q.threads.push_back(std::move(t));
}

void CTaskGroup::Wait() {
    SQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    q.returned.wait(hold, [this] { return m_pState->nTasks == 0; });
}

bool CTaskGroup::Busy() const {
    SQueue& q = Queue();
    std::lock_guard<std::mutex> hold(q.lock);
    return m_pState->nTasks > 0;
}

void TaskQueueShutdown() {
    SQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    std::vector<std::shared_ptr<CTaskGroup::SState>> groups = q.busy;
    hold.unlock();
    for (const std::shared_ptr<CTaskGroup::SState>& g : groups)
        if (g->cancel)
            g->cancel();
    hold.lock();
    q.returned.wait(hold, [&q] {
        for (const std::shared_ptr<CTaskGroup::SState>& g : q.busy)
            if (!g->bAbandon)
                return false;
        return true;
    });
    // Abandoned tasks still running keep their threads, which end when they return.
    for (auto it = q.threads.begin(); it != q.threads.end();) {
        auto next = std::next(it);
        if ((*it)->bAbandoned && !(*it)->bEnded) {
            (*it)->bLetGo = true;
            (*it)->thread.detach();
            q.threads.erase(it);
        }
        it = next;
    }
    std::list<std::shared_ptr<SThread>> rest;
    rest.swap(q.threads);
    hold.unlock();
    for (const std::shared_ptr<SThread>& t : rest)
        t->thread.join();
}

int TaskQueueThreads() {
    SQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    Reap(q, hold);
    return (int)q.threads.size();
}
