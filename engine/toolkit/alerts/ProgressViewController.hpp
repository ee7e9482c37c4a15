#pragma once
// The full-screen modal screen of a long operation, bound to one Progress: its title, an optional
// message line, a bar that follows the overall value and, when the caller allows it, a cancel
// button. It closes itself once the value reaches 1 (autoDismiss), never starts or stops the
// operation, and cancelling only calls the caller's callback. It is the library's ProgressScreen.
// The operation publishes from any thread; the screen mirrors what was published and touches its
// views on the main queue only, the bar once per display refresh when the value moved. Main
// thread only, but for the progress.
#include "engine/foundation/Observable.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pemlark {

class Button;
class Progress;
class RenderTimer;

namespace ui {
class Label;
class LayoutConstraint;
class ProgressView;
}  // namespace ui

class ProgressViewController final : public ui::ViewController, public ProgressScreen {
public:
    static constexpr double FRAMES_PER_SECOND = 60;

    // Full screen, cross-dissolving. When the progress has no title yet, a local range 0 to 1
    // titled with the task name is pushed onto it; a titled progress keeps its own. The caller
    // presents the screen.
    static std::shared_ptr<ProgressViewController> create(std::string taskName, std::shared_ptr<Progress> progress,
                                                          std::function<void()> onCancel);
    ~ProgressViewController() override;

    // Set before presentation. With autoDismiss the screen dismisses itself, animated, on the
    // main queue once the published progress reaches 1.
    bool autoDismiss = true;
    bool showProgressIndicator = true;
    // The message line; once the view has loaded, the progress's latest message replaces it.
    std::optional<std::string> message;
    // Kept for callers; the screen has no blurred background.
    bool blurredBackground = false;

    [[nodiscard]] const std::string& taskName() const { return mTaskName; }
    [[nodiscard]] const std::shared_ptr<Progress>& progress() const { return mProgress; }
    // The overall value last published.
    [[nodiscard]] float shownValue() const { return mShownValue.load(std::memory_order_relaxed); }
    [[nodiscard]] bool canCancel() const { return static_cast<bool>(mOnCancel); }
    // The screen's cancel action; nothing without a handler. It does not close the screen.
    void cancel();
    // Takes the screen off by itself (what was presented over it stays); the completion runs
    // once it is gone, at once on the main queue when it is not on screen (a presentation of it
    // still waiting for a dismissal is then not made).
    void dismiss(bool animated, std::function<void()> completion) override;

    // Once the view has loaded.
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return mTitleLabel; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& messageLabel() const { return mMessageLabel; }
    [[nodiscard]] const std::shared_ptr<ui::ProgressView>& progressIndicator() const { return mProgressIndicator; }
    [[nodiscard]] const std::shared_ptr<Button>& cancelButton() const { return mCancelButton; }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& timer() const { return mTimer; }
    // Bar updates that changed the bar (for tests and benchmarks: an unchanged value draws nothing).
    [[nodiscard]] uint64_t barUpdates() const { return mBarUpdates; }

    // One display refresh: the bar takes the last published value when it differs, animated only
    // upwards.
    void updateBar();

protected:
    void viewDidLoad() override;
    // Off screen the bar has nothing to show: the timer stops, so the run loop can sleep.
    void viewDidDisappear(bool animated) override;

private:
    ProgressViewController(std::string taskName, std::shared_ptr<Progress> progress, std::function<void()> onCancel);
    // On the publishing thread.
    void didPublishValue(float value);
    void didPublishTitle(const std::string& title);
    void didPublishMessage(const std::string& text);
    // On the main queue.
    void showMessage(const std::string& text);
    void makeMessageLabel();

    std::string mTaskName;
    std::shared_ptr<Progress> mProgress;
    std::function<void()> mOnCancel;
    std::atomic<float> mShownValue = 0;
    bool mDismissing = false;
    bool mObserving = false;  // main thread: the view has loaded, deliveries reach the views
    uint64_t mBarUpdates = 0;
    // The progress's title and message as last published, for the first delivery at load.
    std::mutex mPublishedMutex;
    std::string mPublishedTitle, mPublishedMessage;

    std::shared_ptr<ui::Label> mTitleLabel, mMessageLabel;
    std::shared_ptr<ui::ProgressView> mProgressIndicator;
    std::shared_ptr<Button> mCancelButton;
    std::shared_ptr<RenderTimer> mTimer;
    ObservableSubscription mProgressObservation, mTitleObservation, mMessageObservation;
};

}  // namespace pemlark
