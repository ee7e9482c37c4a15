// The headless modal progress screen.
#include "engine/editor/ProgressViewController.hpp"

#include "engine/foundation/Progress.hpp"

namespace pemlark {

std::shared_ptr<ProgressViewController> ProgressViewController::create(std::string taskName,
                                                                       std::shared_ptr<Progress> progress,
                                                                       std::function<void()> onCancel) {
    std::shared_ptr<ProgressViewController> screen(
        new ProgressViewController(std::move(taskName), std::move(progress), std::move(onCancel)));
    // In the constructor no shared pointer owns the screen yet, so the weak reference and the
    // subscription are made here. The callback must not own the screen, which itself keeps the
    // subscription.
    std::weak_ptr<ProgressViewController> weak = screen;
    screen->mSubscription = screen->mProgress->subscribeGlobalValue([weak](const float& value) {
        if (const auto self = weak.lock()) self->didPublish(value);
    });
    return screen;
}

ProgressViewController::ProgressViewController(std::string taskName, std::shared_ptr<Progress> progress,
                                               std::function<void()> onCancel)
    : mTaskName(std::move(taskName)), mProgress(std::move(progress)), mOnCancel(std::move(onCancel)) {
    modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    // Gives an untitled progress the task name over its full 0 to 1 range; an existing title is
    // kept.
    if (mProgress->title().empty()) mProgress->pushLocalRange(mTaskName, std::nullopt, {0.0f, 1.0f});
    mShownValue = mProgress->globalValue();
}

void ProgressViewController::cancel() {
    if (mOnCancel) mOnCancel();
}

void ProgressViewController::didPublish(float value) {
    mShownValue = value;
    // Reaching 1 while the screen is not presented leaves mDismissing false, so a later publish of
    // 1 can still dismiss it; once set, the flag keeps repeated values from dismissing twice.
    if (!autoDismiss || value < 1 || mDismissing || !presentingViewController()) return;
    mDismissing = true;
    dismiss(true);
}

}  // namespace pemlark
