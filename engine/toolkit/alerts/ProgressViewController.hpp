#pragma once
// A modal progress screen bound to a Progress: full-screen, cross-dissolving, titled with its
// task name, with a cancel action only when given a handler. It is the library's ProgressScreen.
// Headless: it keeps what it shows (the title and the published progress value) for whoever
// reads it. Main thread only, but for the progress, which any thread may publish.
#include "engine/foundation/Observable.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "platform/ui/ViewController.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class Progress;

class ProgressViewController final : public ui::ViewController, public ProgressScreen {
public:
    // When the progress has no title yet, a local range 0 to 1 titled with the task name is
    // pushed onto it. The caller presents the screen.
    static std::shared_ptr<ProgressViewController> create(std::string taskName, std::shared_ptr<Progress> progress,
                                                          std::function<void()> onCancel);

    // Set before presentation. With autoDismiss the screen dismisses itself, animated, on the
    // main queue once the published progress reaches 1.
    bool autoDismiss = true;
    bool showProgressIndicator = true;
    std::optional<std::string> message;
    bool blurredBackground = false;

    [[nodiscard]] const std::string& taskName() const { return mTaskName; }
    [[nodiscard]] const std::shared_ptr<Progress>& progress() const { return mProgress; }
    [[nodiscard]] float shownValue() const { return mShownValue.load(std::memory_order_relaxed); }
    [[nodiscard]] bool canCancel() const { return static_cast<bool>(mOnCancel); }
    // The screen's cancel action; nothing without a handler.
    void cancel();
    // Takes the screen off (with whatever it presents); the completion runs once it is gone, at
    // once on the main queue when it is not on screen.
    void dismiss(bool animated, std::function<void()> completion) override;

private:
    ProgressViewController(std::string taskName, std::shared_ptr<Progress> progress, std::function<void()> onCancel);
    void didPublish(float value);

    std::string mTaskName;
    std::shared_ptr<Progress> mProgress;
    std::function<void()> mOnCancel;
    std::atomic<float> mShownValue = 0;
    bool mDismissing = false;
    ObservableSubscription mSubscription;
};

}  // namespace pemlark
