#pragma once
// What the library's long operations ask of the screens above them: a modal progress screen bound
// to a Progress, and information alerts. A ScreenPresenter is the screen (view controller) an
// operation presents from; the user interface implements it, tests use a headless one. Main thread
// only; every completion runs on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class Progress;

struct ProgressScreenOptions {
    std::string taskName;
    // Once the published progress reaches 1 the screen dismisses itself, animated.
    bool autoDismiss = true;
    bool showProgressIndicator = true;
    std::optional<std::string> message;
    // The screen's cancel action; without one the screen offers no cancellation.
    std::function<void()> onCancel;
};

// A presented progress screen. The presenter owns it while it is on screen; operations hold it
// weakly and see it gone once it has been dismissed.
class ProgressScreen {
public:
    virtual ~ProgressScreen() = default;
    // The completion runs once the screen is gone (at once, on the main queue, when it already is).
    virtual void dismiss(bool animated, std::function<void()> completion) = 0;
};

// An information alert with one "alert.ok" button; with autoDismissAfter (seconds) it dismisses
// itself that long after it was shown.
struct InfoAlert {
    std::string title;
    std::string description;
    std::optional<double> autoDismissAfter;
};

class ScreenPresenter {
public:
    virtual ~ScreenPresenter() = default;
    // Presents a modal progress screen bound to the progress: when the progress has no title yet,
    // a local range 0 to 1 titled with the task name is pushed onto it. presented runs once the
    // screen is up.
    virtual std::shared_ptr<ProgressScreen> presentProgress(std::shared_ptr<Progress> progress,
                                                            ProgressScreenOptions options, bool animated,
                                                            std::function<void()> presented) = 0;
    // Presents the alert while alerts are enabled; otherwise posts the notification
    // "com.vantorel.pemlark.alerts_disabled" instead.
    virtual void showInfoAlert(InfoAlert alert) = 0;
};

}  // namespace pemlark
