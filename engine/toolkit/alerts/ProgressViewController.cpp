// The headless modal progress screen.
#include "engine/toolkit/alerts/ProgressViewController.hpp"

#include "engine/foundation/Progress.hpp"
#include "platform/dispatch/Dispatch.hpp"

namespace pemlark {

std::shared_ptr<ProgressViewController> ProgressViewController::create(std::string taskName,
                                                                       std::shared_ptr<Progress> progress,
                                                                       std::function<void()> onCancel) {
    std::shared_ptr<ProgressViewController> screen(
        new ProgressViewController(std::move(taskName), std::move(progress), std::move(onCancel)));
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
    if (mProgress->title().empty()) mProgress->pushLocalRange(mTaskName, std::nullopt, {0.0f, 1.0f});
    mShownValue = mProgress->globalValue();
}

void ProgressViewController::cancel() {
    if (mOnCancel) mOnCancel();
}

void ProgressViewController::dismiss(bool animated, std::function<void()> completion) {
    if (const auto presenter = presentingViewController()) {
        mDismissing = true;
        presenter->dismiss(animated, std::move(completion));
        return;
    }
    if (completion) dispatch::Queue::main().async(std::move(completion));
}

// On the thread that published; the screen itself changes on the main queue.
void ProgressViewController::didPublish(float value) {
    mShownValue.store(value, std::memory_order_relaxed);
    if (value < 1) return;
    dispatch::Queue::main().async([weak = weak_from_this()] {
        const auto self = std::static_pointer_cast<ProgressViewController>(weak.lock());
        if (!self || !self->autoDismiss || self->mDismissing || !self->presentingViewController()) return;
        self->dismiss(true, {});
    });
}

}  // namespace pemlark
