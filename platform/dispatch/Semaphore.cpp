#include "platform/dispatch/Dispatch.hpp"

#include "platform/foundation/Fatal.hpp"

#include <condition_variable>
#include <mutex>

namespace pemlark::dispatch {

struct Semaphore::State {
    std::mutex mutex;
    std::condition_variable signalled;
    int64_t value = 0;  // guarded by mutex
};

Semaphore::Semaphore(int64_t value) : mState(std::make_unique<State>()) {
    precondition(value >= 0, "dispatch::Semaphore: negative initial value");
    mState->value = value;
}

Semaphore::~Semaphore() = default;

void Semaphore::wait() {
    std::unique_lock lock(mState->mutex);
    mState->signalled.wait(lock, [&] { return mState->value > 0; });
    --mState->value;
}

bool Semaphore::waitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mState->mutex);
    if (!mState->signalled.wait_for(lock, timeout, [&] { return mState->value > 0; })) return false;
    --mState->value;
    return true;
}

void Semaphore::signal() {
    // Notified under the lock: a woken waiter may destroy the semaphore as soon as it returns.
    std::lock_guard lock(mState->mutex);
    ++mState->value;
    mState->signalled.notify_one();
}

}  // namespace pemlark::dispatch
