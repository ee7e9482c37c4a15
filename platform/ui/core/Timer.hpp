#pragma once
// Timers on the main run loop, by the process clock of dispatch (`dispatch::now()`), so a test
// that steps a `dispatch::ManualClock` and drains the main queue fires them. The run loop keeps a
// scheduled timer alive until it fires for the last time or is invalidated; gesture states that
// its block changes are settled after it. Main thread only.
#include <functional>
#include <memory>

namespace pemlark::ui {

class Timer : public std::enable_shared_from_this<Timer> {
    struct Passkey {};

public:
    using Block = std::function<void(Timer&)>;

    // Fires after interval seconds (0 and below: at the next turn of the run loop), then every
    // interval when repeats.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);
    Timer(Passkey, double interval, bool repeats, Block block);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer for good and drops its block.
    void invalidate();
    [[nodiscard]] bool isValid() const { return mValid; }
    [[nodiscard]] double interval() const { return mInterval; }

private:
    void schedule();
    void fireScheduled(uint64_t generation);

    double mInterval;
    bool mRepeats;
    bool mValid = true;
    uint64_t mGeneration = 0;
    Block mBlock;
};

}  // namespace pemlark::ui
