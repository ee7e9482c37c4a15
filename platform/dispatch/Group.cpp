/*
 * Counts entered items under a mutex and, when the count falls to zero, wakes the waiters and
 * submits the stored notices to their queues. The state is shared: work submitted through async
 * holds its own reference, so it can still leave after the Group object is gone.
 */
#include "platform/dispatch/Dispatch.hpp"

#include "platform/foundation/Fatal.hpp"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace pemlark::dispatch {

struct Group::State {
    struct Notice {
        std::shared_ptr<Queue> keepAlive;  // empty for a queue not owned by a shared_ptr
        Queue* queue = nullptr;
        Work work;
    };

    std::mutex mutex;
    std::condition_variable emptied;
    int64_t count = 0;             // guarded by mutex
    std::vector<Notice> notices;   // guarded by mutex

    void leave() {
        std::vector<Notice> due;
        {
            std::lock_guard lock(mutex);
            precondition(count > 0, "dispatch::Group: leave() without a matching enter()");
            if (--count > 0) return;
            // Taken out under the lock, so a notice is submitted once; submission follows the
            // unlock, so the queue is not called with the mutex held.
            due.swap(notices);
            emptied.notify_all();
        }
        for (auto& n : due) n.queue->async(std::move(n.work));
    }
};

Group::Group() : mState(std::make_shared<State>()) {}
Group::~Group() = default;

void Group::enter() {
    std::lock_guard lock(mState->mutex);
    ++mState->count;
}

void Group::leave() {
    // A waiter may destroy the group once the count reaches zero; keep the state until done.
    const std::shared_ptr<State> state = mState;
    state->leave();
}

void Group::async(Queue& queue, Work work) {
    // Entered before submission, so a wait right after this call already counts the item.
    enter();
    queue.async([state = mState, work = std::move(work)] {
        work();
        state->leave();
    });
}

void Group::wait() {
    std::unique_lock lock(mState->mutex);
    mState->emptied.wait(lock, [&] { return mState->count == 0; });
}

bool Group::waitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mState->mutex);
    // The count is checked again at the timeout, so a zero timeout reports whether the group is
    // empty now.
    return mState->emptied.wait_for(lock, timeout, [&] { return mState->count == 0; });
}

void Group::notify(Queue& queue, Work work) {
    {
        std::lock_guard lock(mState->mutex);
        if (mState->count > 0) {
            mState->notices.push_back(State::Notice{queue.weak_from_this().lock(), &queue, std::move(work)});
            return;
        }
    }
    queue.async(std::move(work));
}

}  // namespace pemlark::dispatch
