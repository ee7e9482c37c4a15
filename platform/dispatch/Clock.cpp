// The process clock: the system's monotonic clock, or a manual one while a ManualClock lives.
// The state is process-wide and never destroyed, so a queue thread reading the time while a test
// drops its ManualClock reads valid memory.
#include "platform/dispatch/Clock.hpp"

#include "platform/dispatch/QueueCore.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pemlark::dispatch {
namespace {

using Steady = std::chrono::steady_clock;

struct ClockState {
    std::atomic<bool> manual{false};
    std::atomic<int64_t> manualNow{0};  // nanoseconds, while manual
    std::atomic<int64_t> offset{0};     // added to the system clock: time stood ahead of it once
    std::mutex sleepMutex;
    std::condition_variable moved;  // with sleepMutex: the manual clock moved, came or went
    std::mutex coresMutex;
    std::vector<detail::QueueCore*> cores;  // guarded by coresMutex: every live queue's core
};

ClockState& state() {
    static ClockState* const s = new ClockState;  // never destroyed: queues outlive static exit
    return *s;
}

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
}

std::chrono::nanoseconds systemNow() {
    return std::chrono::nanoseconds(steadyNanoseconds() + state().offset.load(std::memory_order_acquire));
}

class SystemClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override { return systemNow(); }
};

// Wakes every queue and sleeper so that it looks at the time again.
void wakeQueues() {
    auto& s = state();
    {
        std::lock_guard lock(s.sleepMutex);
    }
    s.moved.notify_all();
    std::lock_guard coresLock(s.coresMutex);
    for (detail::QueueCore* core : s.cores) {
        { std::lock_guard lock(core->mutex); }  // a queue between its time check and its wait is waiting after this
        core->notify();
    }
}

}  // namespace

Clock& systemClock() {
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

std::chrono::nanoseconds now() {
    const auto& s = state();
    if (s.manual.load(std::memory_order_acquire))
        return std::chrono::nanoseconds(s.manualNow.load(std::memory_order_acquire));
    return systemNow();
}

void sleepUntil(std::chrono::nanoseconds t) {
    auto& s = state();
    while (now() < t) {
        if (s.manual.load(std::memory_order_acquire)) {
            std::unique_lock lock(s.sleepMutex);
            s.moved.wait(lock, [&] { return now() >= t || !s.manual.load(std::memory_order_acquire); });
        } else {
            std::this_thread::sleep_until(detail::systemTimePoint(t));  // returns early when t is past
            // A manual clock installed meanwhile: its time is what counts from here on.
        }
    }
}

void sleepFor(std::chrono::nanoseconds d) { sleepUntil(now() + d); }

ManualClock::ManualClock() {
    auto& s = state();
    precondition(!s.manual.load(), "dispatch::ManualClock: another manual clock is live");
    s.manualNow.store(systemNow().count(), std::memory_order_release);
    s.manual.store(true, std::memory_order_release);
}

ManualClock::~ManualClock() {
    auto& s = state();
    const int64_t stood = s.manualNow.load(std::memory_order_acquire);
    const int64_t ahead = stood - steadyNanoseconds();
    if (ahead > s.offset.load()) s.offset.store(ahead, std::memory_order_release);
    s.manual.store(false, std::memory_order_release);
    wakeQueues();
}

std::chrono::nanoseconds ManualClock::now() const {
    return std::chrono::nanoseconds(state().manualNow.load(std::memory_order_acquire));
}

void ManualClock::advance(std::chrono::nanoseconds step) {
    if (step.count() <= 0) return;
    state().manualNow.fetch_add(step.count(), std::memory_order_acq_rel);
    wakeQueues();
}

namespace detail {

void registerQueueCore(QueueCore* core) {
    auto& s = state();
    std::lock_guard lock(s.coresMutex);
    s.cores.push_back(core);
}

void unregisterQueueCore(QueueCore* core) {
    auto& s = state();
    std::lock_guard lock(s.coresMutex);
    s.cores.erase(std::remove(s.cores.begin(), s.cores.end(), core), s.cores.end());
}

bool clockIsManual() { return state().manual.load(std::memory_order_acquire); }

std::chrono::steady_clock::time_point systemTimePoint(std::chrono::nanoseconds t) {
    return Steady::time_point(std::chrono::duration_cast<Steady::duration>(t - std::chrono::nanoseconds(state().offset.load())));
}

}  // namespace detail
}  // namespace pemlark::dispatch
