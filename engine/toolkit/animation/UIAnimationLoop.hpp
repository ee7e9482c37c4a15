#pragma once
// A progress from 0 to 1 fed to a closure at every display refresh: once (then the completion),
// restarting at 0 after each period (normal), or forward and back again (boomerang). The first
// call, with 0, comes at once. Releasing or stopping the loop ends its refreshes. Main thread
// only.
#include "engine/model/values/Loop.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class DisplayLink;
}

class UIAnimationLoop : public std::enable_shared_from_this<UIAnimationLoop> {
    struct Passkey {};

public:
    struct CompletionInfo {
        bool wasCancelled = false;
        bool operator==(const CompletionInfo&) const = default;
    };

    // Starts at once; the owner keeps the loop while it should run.
    static std::shared_ptr<UIAnimationLoop> make(double duration, std::optional<LoopMode> loopMode,
                                                 std::function<void(double)> update);
    UIAnimationLoop(Passkey, double duration, std::optional<LoopMode> loopMode, std::function<void(double)> update);
    ~UIAnimationLoop();
    UIAnimationLoop(const UIAnimationLoop&) = delete;
    UIAnimationLoop& operator=(const UIAnimationLoop&) = delete;

    const double duration;  // seconds
    const std::optional<LoopMode> loopMode;
    // Told once a loop without a mode has shown 1; stop() never calls it.
    std::function<void(const CompletionInfo&)> onCompletion;

    // One refresh: the progress of the media clock since the start.
    void displayCallback();
    void stop();
    // Starts over: the start becomes now and the closure hears 0 at once.
    void restart();
    // Whole periods since the start on the media clock; none when the duration is not positive
    // or the count does not fit a signed 64-bit integer.
    [[nodiscard]] std::optional<int64_t> elapsedPeriods() const;
    [[nodiscard]] bool isRunning() const { return mDisplayLink != nullptr; }

    // The progress a mode shows p periods after the start.
    [[nodiscard]] static double progress(double p, std::optional<LoopMode> mode);

private:
    void callUpdate(double progress);

    std::function<void(double)> mUpdate;
    std::shared_ptr<ui::DisplayLink> mDisplayLink;
    double mStartTime = 0;
};

}  // namespace pemlark
