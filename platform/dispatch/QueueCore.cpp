/*
 * Carries a queue's work from submission to execution. Immediate items go to the back of one list;
 * delayed ones wait in a heap until the draining thread promotes them to that same list. A
 * blocking sync travels through it too, as a pointer to a request on the caller's stack, which
 * run() marks done. The mutex is held while the containers change and let go before waiters are
 * woken.
 */
#include "platform/dispatch/QueueCore.hpp"

#include "platform/dispatch/Clock.hpp"

#include <algorithm>

namespace pemlark::dispatch::detail {
namespace {

// Heap order: the timer due first (then submitted first) is on top.
bool later(const Timer& a, const Timer& b) {
    if (a.due != b.due) return a.due > b.due;
    return a.sequence > b.sequence;
}

}  // namespace

QueueCore::QueueCore() { registerQueueCore(this); }
QueueCore::~QueueCore() { unregisterQueueCore(this); }

void QueueCore::push(Item item) {
    {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
    }
    notify();
}

void QueueCore::notify() {
    changed.notify_all();
    std::shared_ptr<IdleWait> wait;
    {
        std::lock_guard lock(mutex);
        // The copy keeps the wait object alive through wake(), even if another one is installed
        // meanwhile.
        wait = idle;
    }
    if (wait) wait->wake();
}

void QueueCore::pushAfter(std::chrono::nanoseconds delay, Work work) {
    // A negative delay counts as zero, so the timer is due at once.
    const auto due = dispatch::now() + std::max(delay, std::chrono::nanoseconds(0));
    {
        std::lock_guard lock(mutex);
        timers.push_back(Timer{due, nextSequence++, std::move(work)});
        std::push_heap(timers.begin(), timers.end(), later);
    }
    notify();
}

void QueueCore::promoteDue(std::chrono::nanoseconds now) {
    while (!timers.empty() && timers.front().due <= now) {
        // pop_heap moves the earliest timer to the back, where its work can be taken and the slot
        // dropped.
        std::pop_heap(timers.begin(), timers.end(), later);
        items.push_back(Item{std::move(timers.back().work), nullptr});
        timers.pop_back();
    }
}

void QueueCore::waitForWork(std::unique_lock<std::mutex>& lock) {
    if (timers.empty() || clockIsManual()) changed.wait(lock);  // a manual clock wakes us as it moves
    else changed.wait_until(lock, systemTimePoint(timers.front().due));
}

void QueueCore::run(Item& item, const void* owner) {
    if (SyncRequest* request = item.sync) {
        {
            const Frame frame{owner, nullptr, request->caller};
            FrameScope scope(&frame);
            (*request->work)();
        }
        // The request dies once the caller sees done; notify under its lock so the caller
        // cannot return first.
        std::lock_guard lock(request->mutex);
        request->done = true;
        request->doneChanged.notify_one();
        return;
    }
    const Frame frame{owner, nullptr, nullptr};
    FrameScope scope(&frame);
    item.work();
}

void QueueCore::sync(const void* owner, const Work& work) {
    // Needed against deadlock: if main syncs to a queue whose work syncs back to main, main's
    // thread is blocked, so the inner work runs inline here instead of being queued.
    if (syncInlineIfParked(owner, work)) return;
    SyncRequest request;
    request.work = &work;
    request.caller = currentFrame();
    push(Item{Work(), &request});
    std::unique_lock lock(request.mutex);
    request.doneChanged.wait(lock, [&] { return request.done; });
}

}  // namespace pemlark::dispatch::detail
