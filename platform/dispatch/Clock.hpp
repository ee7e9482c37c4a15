#pragma once
// The time delayed work (`Queue::asyncAfter`) and the timers built on it run by. One clock serves
// the process: the monotonic system clock, or, while a ManualClock lives, time that moves only
// when a test steps it.
#include <chrono>

namespace pemlark::dispatch {

class Clock {
public:
    virtual ~Clock() = default;
    // Time since a fixed, arbitrary start; never goes back.
    [[nodiscard]] virtual std::chrono::nanoseconds now() const = 0;
};

// The monotonic system clock.
[[nodiscard]] Clock& systemClock();

// The process's current time: the manual clock's while one lives, else the system clock's.
[[nodiscard]] std::chrono::nanoseconds now();

// Blocks the calling thread until now() reaches t (under a manual clock: until advance() gets
// there), or for d from now.
void sleepUntil(std::chrono::nanoseconds t);
void sleepFor(std::chrono::nanoseconds d);

// Time that stands still until advanced. While it lives it is the process's clock: queues run
// delayed work when advance() reaches its time, not when real time does. It starts at the current
// time, so work delayed before keeps its place; when it is destroyed, time carries on from where
// it stood (never going back). One at a time: a second live ManualClock is a fatal error.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    [[nodiscard]] std::chrono::nanoseconds now() const override;
    // Moves time forward by step (a negative step does nothing) and wakes every queue, which then
    // runs the delayed work due by the new time, and every sleeper whose time has come. The main
    // queue's due work runs on its next drain.
    void advance(std::chrono::nanoseconds step);
};

}  // namespace pemlark::dispatch
