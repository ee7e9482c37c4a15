#pragma once
// Spaces the brush editor's pad replays of a burst of settings changes: at most one run per
// interval, one run at a time, and the last change of a burst always runs. The body gets a
// completion it calls once, when the next run may start. Timers run on the main run loop by the
// process clock; main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class Timer;
}

class BrushEditorReplayThrottle : public std::enable_shared_from_this<BrushEditorReplayThrottle> {
    struct Passkey {};

public:
    using Completion = std::function<void()>;
    using Body = std::function<void(Completion)>;
    static constexpr double INTERVAL = 0.05;  // seconds

    static std::shared_ptr<BrushEditorReplayThrottle> make(Body body);
    BrushEditorReplayThrottle(Passkey, Body body);
    ~BrushEditorReplayThrottle();

    // A change: the run waits for the rest of the interval since the last one (none when it
    // has passed). A run still going when the timer fires is followed by one more at its end.
    void call();
    [[nodiscard]] bool isRunning() const { return !mReady; }
    // No run going and none waiting for its timer or for the end of the current one.
    [[nodiscard]] bool isIdle() const;
    [[nodiscard]] int64_t runCount() const { return mRunCount; }

private:
    void fire();
    void finish();

    Body mBody;
    std::optional<std::chrono::nanoseconds> mLastRun;
    std::shared_ptr<ui::Timer> mTimer;
    bool mReady = true;
    bool mRunAfterCompletion = false;
    int64_t mRunCount = 0;
};

}  // namespace pemlark
