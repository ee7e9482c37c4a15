/*
 * Shows the progress of one operation full screen and closes when it completes. Publications
 * arrive through three subscriptions, possibly on other threads, and are first stored: the value
 * in an atomic, the texts under a mutex. Texts then go to the labels through the main queue, while
 * the value waits for the timer, whose ticks call updateBar(). viewDidLoad() builds the views and
 * replays the stored values, so nothing published before loading is lost. Callbacks hold the
 * screen weakly, so neither the progress nor the timer keeps it alive.
 */
#include "engine/toolkit/alerts/ProgressViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ProgressView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

constexpr double TITLE_FONT_SIZE = 40;
constexpr double TITLE_HEIGHT = 50;
constexpr double TITLE_SIDE_INSET = 50;
// Offsets from the view's centre, downwards positive. With a bar the title spans -125 to -75, the
// message -65 to -15 and the bar -2 to 2. Without one the title spans -25 to 25 and the message 55
// to 105. The cancel button spans 128.5 to 191.5 in both cases, clear of the message.
constexpr double TITLE_ABOVE_BAR = 100;  // the title's centre above the view's with a bar
constexpr double MESSAGE_WIDTH = 800;
constexpr double MESSAGE_HEIGHT = 50;
constexpr double MESSAGE_FONT_SIZE = 20, MESSAGE_FONT_SIZE_WITHOUT_BAR = 24;
constexpr double MESSAGE_SPACING = 10, MESSAGE_SPACING_WITHOUT_BAR = 30;
constexpr double BAR_SIDE_INSET = 60;
constexpr double BAR_HEIGHT = 4;
constexpr double CANCEL_FONT_SIZE = 25;
constexpr double CANCEL_CORNER_RADIUS = 28;
constexpr double CANCEL_BELOW_CENTRE = 160;
constexpr graphics::Size CANCEL_SIZE{205, 63};
// Negative, so it pulls the button's content towards the leading edge instead of padding it.
constexpr double CANCEL_LEADING_INSET = -20;

}  // namespace

std::shared_ptr<ProgressViewController> ProgressViewController::create(std::string taskName,
                                                                       std::shared_ptr<Progress> progress,
                                                                       std::function<void()> onCancel) {
    // The constructor is private, which rules out std::make_shared. Subscribing waits until the
    // shared pointer exists, because no weak pointer to the screen can be had inside the
    // constructor.
    std::shared_ptr<ProgressViewController> screen(
        new ProgressViewController(std::move(taskName), std::move(progress), std::move(onCancel)));
    // The screen owns the progress and the subscriptions. A strong pointer in the callbacks would
    // close a cycle and the screen would never be destroyed.
    const std::weak_ptr<ProgressViewController> weak = screen;
    screen->mProgressObservation = screen->mProgress->subscribeGlobalValue([weak](const float& value) {
        if (const auto self = weak.lock()) self->didPublishValue(value);
    });
    screen->mTitleObservation = screen->mProgress->subscribeTitle([weak](const std::string& title) {
        if (const auto self = weak.lock()) self->didPublishTitle(title);
    });
    screen->mMessageObservation = screen->mProgress->subscribeMessage([weak](const std::string& text) {
        if (const auto self = weak.lock()) self->didPublishMessage(text);
    });
    return screen;
}

ProgressViewController::ProgressViewController(std::string taskName, std::shared_ptr<Progress> progress,
                                               std::function<void()> onCancel)
    : mTaskName(std::move(taskName)), mProgress(std::move(progress)), mOnCancel(std::move(onCancel)) {
    modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    modalTransitionStyle = ui::ModalTransitionStyle::crossDissolve;
    // The progress must not be null; it is used here without a check. The push comes before the
    // three reads below, so that they already see the range and title it adds.
    if (mProgress->title().empty()) mProgress->pushLocalRange(mTaskName, std::nullopt, {0.0f, 1.0f});
    mShownValue = mProgress->globalValue();
    mPublishedTitle = mProgress->title();
    mPublishedMessage = mProgress->message();
}

ProgressViewController::~ProgressViewController() = default;

void ProgressViewController::cancel() {
    // The same callback the cancel button runs through its own copy; closing the screen is left to
    // the caller.
    if (mOnCancel) mOnCancel();
}

void ProgressViewController::dismiss(bool animated, std::function<void()> completion) {
    if (presentingViewController()) {
        // Set before the withdrawal starts, so that an automatic dismissal already queued by
        // didPublishValue() finds it and does not dismiss a second time.
        mDismissing = true;
        // Alone: what was presented over the screen while it was up (an editor, an alert, another
        // screen's progress) is not its to take.
        withdraw(animated, std::move(completion));
        return;
    }
    // Not up yet: its work ended while its presentation waited for a dismissal, which then shows
    // nothing.
    withdraw(false);
    // Queued instead of called, so the completion does not run before this method has returned to
    // its caller.
    if (completion) dispatch::Queue::main().async(std::move(completion));
}

//            title            (centre − 100 with a bar, centre without)
//           message           (10 below the title with a bar, 30 without)
//   ───────── bar ─────────   (the centre, 60 from either side)
//
//          [ × Cancel ]       (centre + 160)
void ProgressViewController::viewDidLoad() {
    const auto& c = theme::colors();
    ui::View& root = *view();
    root.setBackgroundColor(c.background_2);

    // The title comes first because the message label is laid out from its bottom edge.
    mTitleLabel = std::make_shared<ui::Label>();
    ui::Label& title = *mTitleLabel;
    title.setTranslatesAutoresizingMaskIntoConstraints(false);
    title.setTextAlignment(ui::TextAlignment::center);
    title.setFont(theme::sized(theme::fontPrimaryBold(), TITLE_FONT_SIZE));
    title.setTextColor(c.foreground);
    title.setAdjustsFontSizeToFitWidth(true);
    {
        // Another thread may be storing a new title at this moment. The lock covers just the read
        // of the string.
        const std::lock_guard lock(mPublishedMutex);
        title.setText(mPublishedTitle);
    }
    title.setAccessibilityIdentifier("progress.title");
    root.addSubview(mTitleLabel);
    ui::LayoutConstraint::activate({
        title.centerXAnchor().constraint(root.centerXAnchor()),
        title.heightAnchor().constraintEqualToConstant(TITLE_HEIGHT),
        title.leftAnchor().constraint(root.leftAnchor(), TITLE_SIDE_INSET),
        title.rightAnchor().constraint(root.rightAnchor(), -TITLE_SIDE_INSET),
        title.centerYAnchor().constraint(root.centerYAnchor(), showProgressIndicator ? -TITLE_ABOVE_BAR : 0),
    });

    // A message set by the caller gets its label at once. Without one, the label is made when the
    // first non-empty message arrives.
    if (message) {
        makeMessageLabel();
        mMessageLabel->setText(*message);
    }

    mProgressIndicator = std::make_shared<ui::ProgressView>();
    ui::ProgressView& bar = *mProgressIndicator;
    bar.setTranslatesAutoresizingMaskIntoConstraints(false);
    bar.setTintColor(c.accent);
    bar.setAccessibilityIdentifier("progress.bar");
    root.addSubview(mProgressIndicator);
    ui::LayoutConstraint::activate({
        bar.centerYAnchor().constraint(root.centerYAnchor()),
        bar.leftAnchor().constraint(root.leftAnchor(), BAR_SIDE_INSET),
        bar.rightAnchor().constraint(root.rightAnchor(), -BAR_SIDE_INSET),
        bar.heightAnchor().constraintEqualToConstant(BAR_HEIGHT),
    });
    // The bar is created even when it is not wanted and merely hidden, so updateBar() works the
    // same either way. The layout reads showProgressIndicator while loading, so changing it later
    // does not rearrange the screen.
    bar.setHidden(!showProgressIndicator);

    // Without a handler no button is made and mCancelButton stays null, which users of
    // cancelButton() have to expect.
    if (mOnCancel) {
        ui::ButtonConfiguration configuration = ui::ButtonConfiguration::plain();
        configuration.image = Icon::actions_close.image();
        configuration.attributedTitle =
            ui::AttributedString{localized("alert.cancel"), theme::sized(theme::fontPrimaryBold(), CANCEL_FONT_SIZE)};
        configuration.contentInsets = {0, CANCEL_LEADING_INSET, 0, 0};
        configuration.cornerRadius = CANCEL_CORNER_RADIUS;
        // The platform's configured button paints its configuration's background over its own.
        configuration.baseBackgroundColor = c.foreground_10;
        mCancelButton = Button::make(ui::ButtonType::custom);
        Button& button = *mCancelButton;
        button.setConfiguration(configuration);
        button.setTranslatesAutoresizingMaskIntoConstraints(false);
        button.onPress = mOnCancel;
        button.layer().setCornerRadius(CANCEL_CORNER_RADIUS);
        button.setBackgroundColor(c.foreground_10);
        button.setTintColor(c.foreground_40);
        // Reads back the tint set on the line before, so the two must stay in this order.
        button.setTitleColor(button.tintColor(), ui::CONTROL_STATE_NORMAL);
        button.setTitleColor(c.foreground_20, ui::CONTROL_STATE_SELECTED);
        button.pressBackgroundColor = c.foreground_5;
        button.setAccessibilityIdentifier("progress.cancel");
        root.addSubview(mCancelButton);
        ui::LayoutConstraint::activate({
            button.centerXAnchor().constraint(root.centerXAnchor()),
            button.centerYAnchor().constraint(root.centerYAnchor(), CANCEL_BELOW_CENTRE),
            button.widthAnchor().constraintEqualToConstant(CANCEL_SIZE.width),
            button.heightAnchor().constraintEqualToConstant(CANCEL_SIZE.height),
        });
    }

    // shared_from_this() needs the screen to be owned by a shared pointer, which create() ensures.
    // It yields the base type, hence the cast.
    const std::weak_ptr<ProgressViewController> weak =
        std::static_pointer_cast<ProgressViewController>(shared_from_this());
    // Polling at a fixed rate keeps a busy operation from flooding the main queue: a thousand
    // values published between two ticks cost one bar update, with the latest of them.
    mTimer = RenderTimer::make(FRAMES_PER_SECOND, nullptr, [weak] {
        if (const auto self = weak.lock()) self->updateBar();
    });

    // Each subscription's first delivery: the values published so far.
    mObserving = true;
    std::string publishedTitle, publishedMessage;
    {
        // Copied under the lock and delivered after it is released: didPublishTitle() and
        // didPublishMessage() lock the same mutex, which is not recursive, so calling them from
        // inside this block would deadlock.
        const std::lock_guard lock(mPublishedMutex);
        publishedTitle = mPublishedTitle;
        publishedMessage = mPublishedMessage;
    }
    // Also covers a progress that reached 1 early. A dismissal queued before the screen was
    // presented returned without effect, and this call queues another.
    didPublishValue(mShownValue.load(std::memory_order_relaxed));
    didPublishTitle(publishedTitle);
    didPublishMessage(publishedMessage);
}

void ProgressViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // The timer exists only once the view has loaded. It may already have been invalidated by the
    // automatic dismissal.
    if (mTimer) mTimer->invalidate();
}

void ProgressViewController::makeMessageLabel() {
    // Makes repeated calls harmless: viewDidLoad() may call this once, and showMessage() calls it
    // for each non-empty text. The view and the title label must exist by then.
    if (mMessageLabel) return;
    mMessageLabel = std::make_shared<ui::Label>();
    ui::Label& label = *mMessageLabel;
    label.setTranslatesAutoresizingMaskIntoConstraints(false);
    label.setTextAlignment(ui::TextAlignment::center);
    label.setTextColor(theme::colors().foreground_80);
    label.setAccessibilityIdentifier("progress.message");
    view()->addSubview(mMessageLabel);
    ui::LayoutConstraint::activate({
        label.centerXAnchor().constraint(view()->centerXAnchor()),
        label.heightAnchor().constraintEqualToConstant(MESSAGE_HEIGHT),
        label.widthAnchor().constraintEqualToConstant(MESSAGE_WIDTH),
    });
    label.setFont(theme::sized(theme::fontPrimarySemibold(),
                               showProgressIndicator ? MESSAGE_FONT_SIZE : MESSAGE_FONT_SIZE_WITHOUT_BAR));
    // Activated singly, after the others, and tied to the title's bottom edge, so the message
    // follows the title wherever the bar setting has placed it.
    label.topAnchor()
        .constraint(mTitleLabel->bottomAnchor(), showProgressIndicator ? MESSAGE_SPACING : MESSAGE_SPACING_WITHOUT_BAR)
        ->setActive(true);
}

void ProgressViewController::updateBar() {
    if (!mProgressIndicator) return;
    const double value = mShownValue.load(std::memory_order_relaxed);
    const double shown = mProgressIndicator->progress();
    // Compares with what the bar itself holds, so no separate record of the last drawn value is
    // needed and idle ticks end here.
    if (value == shown) return;
    ++mBarUpdates;
    // Going from 0.25 to 0.5 animates; falling from 0.5 to 0.25, as when a progress restarts,
    // jumps.
    mProgressIndicator->setProgress(value, value > shown);
}

void ProgressViewController::didPublishValue(float value) {
    // Stored before the completion test, so the next tick can pick up the final value as well.
    // Relaxed order is enough because no other data is read on the strength of this value.
    mShownValue.store(value, std::memory_order_relaxed);
    // The negated form also returns for NaN, which therefore never closes the screen.
    if (!(value >= 1)) return;
    dispatch::Queue::main().async([weak = weak_from_this()] {
        const auto self = std::static_pointer_cast<ProgressViewController>(weak.lock());
        // Checked on the main queue, where these members belong, and at the time the block runs:
        // the screen may since have been destroyed, dismissed by its caller or not yet presented.
        // Each value of 1 or more queues a block, and mDismissing stops those after the first.
        if (!self || !self->autoDismiss || self->mDismissing || !self->presentingViewController()) return;
        if (self->mTimer) self->mTimer->invalidate();
        self->dismiss(true, {});
    });
}

void ProgressViewController::didPublishTitle(const std::string& title) {
    {
        // The stored copy serves a view that has not loaded yet; the queued block serves one that
        // has. Before loading the block finds no label and does nothing.
        const std::lock_guard lock(mPublishedMutex);
        mPublishedTitle = title;
    }
    dispatch::Queue::main().async([weak = weak_from_this(), title] {
        const auto self = std::static_pointer_cast<ProgressViewController>(weak.lock());
        if (self && self->mTitleLabel) self->mTitleLabel->setText(title);
    });
}

void ProgressViewController::didPublishMessage(const std::string& text) {
    {
        const std::lock_guard lock(mPublishedMutex);
        mPublishedMessage = text;
    }
    // Captures a copy of the text, since the reference is not guaranteed to outlive this call.
    dispatch::Queue::main().async([weak = weak_from_this(), text] {
        if (const auto self = std::static_pointer_cast<ProgressViewController>(weak.lock())) self->showMessage(text);
    });
}

void ProgressViewController::showMessage(const std::string& text) {
    // Before loading, the caller's message must stay untouched and there is no view to add a label
    // to; viewDidLoad() delivers the stored text later.
    if (!mObserving) return;
    message = text;
    // An empty text clears an existing label but does not create one.
    if (!text.empty()) makeMessageLabel();
    if (mMessageLabel) mMessageLabel->setText(text);
}

}  // namespace pemlark
