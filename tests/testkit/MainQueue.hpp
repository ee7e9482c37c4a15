#pragma once
// The main queue as tests drive it: the test's thread is the main thread, and work posted from
// other threads or made due by the manual clock runs when the test drains. The one copy of the
// drain loops every area's tests and the benchmarks use.
#include <chrono>
#include <functional>

namespace pemlark::dispatch {
class ManualClock;
}

namespace pemlark::testkit {

// Only a lost completion or a deadlock takes this long: a guard on the real clock, never a
// measure.
inline constexpr std::chrono::seconds DRAIN_LIMIT{60};

// Runs main-queue work until a drain finds none; a failure of the test when it still finds work
// after DRAIN_LIMIT.
void drainAll();
// Drains the main queue until done() holds, yielding while it is empty; false when done() still
// fails after limit (a lost completion).
bool drainUntil(const std::function<bool()>& done, std::chrono::seconds limit = DRAIN_LIMIT);
// Steps the clock and runs what became due on the main queue.
void advanceAndDrain(dispatch::ManualClock& clock, std::chrono::nanoseconds step);
// The same for a step in seconds.
void advanceAndDrainSeconds(dispatch::ManualClock& clock, double seconds);

}  // namespace pemlark::testkit
