/*
 * Moves or scrolls containers so that an input stays above the keyboard. Control comes in two
 * ways: the base class hears the show and hide notifications, while keepVisibleWithKeyboard asks a
 * view's ancestors directly. Showing only records the height and runs the callback; the shift
 * itself comes from keepViewVisible. Hiding undoes it through the virtual restoreOffset, which
 * each container implements with its own reset.
 */
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Points between the kept view's bottom and the keyboard.
constexpr double KEYBOARD_MARGIN = 6;

}  // namespace

void keepVisibleWithKeyboard(ui::View& view, const KeyboardInfo& keyboardInfo) {
    // The search starts at the superview, so the view itself is not asked. A container that
    // returns false passes the request outward.
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview())
        if (auto* offsetter = dynamic_cast<KeyboardViewOffseting*>(ancestor.get()))
            if (offsetter->keepViewVisible(view, keyboardInfo)) return;
    Logger::shared().info("No keyboard offset view in the hierarchy!");
}

// The handlers capture a raw this, so they must not outlive the view; the stored removers are what
// the destructor uses to end them.
BaseKeyboardOffsetView::BaseKeyboardOffsetView(graphics::Rect frame) : HittestPassthroughView(frame) {
    // Registered at creation, before any window: it hears every window's keyboard.
    mRemoveShow = Alert::notifications().on<std::optional<KeyboardInfo>>(
        std::string(KEYBOARD_WILL_SHOW_NOTIFICATION), [this](std::optional<KeyboardInfo> info) { keyboardWillShow(info); });
    mRemoveHide = Alert::notifications().on(std::string(KEYBOARD_WILL_HIDE_NOTIFICATION), [this] { keyboardWillHide(); });
}

BaseKeyboardOffsetView::~BaseKeyboardOffsetView() {
    mRemoveShow();
    mRemoveHide();
}

void BaseKeyboardOffsetView::keyboardWillShow(const std::optional<KeyboardInfo>& info) {
    if (!info || !info->endFrame) return;
    // The height is set before the callback runs, so the callback can read the new value.
    visibleKeyboardHeight = info->endFrame->size.height;
    if (onKeyboardWillShow) onKeyboardWillShow();
}

void BaseKeyboardOffsetView::keyboardWillHide() {
    // Runs before the height is cleared, so an override still sees the old height.
    restoreOffset();
    visibleKeyboardHeight = 0;
}

bool KeyboardOffsetView::keepViewVisible(ui::View& view, const KeyboardInfo& keyboardInfo) {
    // The sum below assumes the container is at rest; refusing while it is moved keeps shifts from
    // adding up.
    if (frame().origin != graphics::Point{0, 0}) return false;  // moved already
    const auto w = window();
    if (!keyboardInfo.endFrame || !w) return false;
    // Only the keyboard's height counts, taken from the window's bottom: in an 800 point window a
    // 300 point keyboard has its top at 500.
    const double keyboardTop =
        convertFromView(graphics::Point{0, w->bounds().size.height - keyboardInfo.endFrame->size.height}, nullptr).y;
    const double viewBottom = view.convertToView(graphics::Point{0, view.bounds().size.height}, this).y;
    // With the keyboard's top at 500, a view bottom at 520 gives 520 + 6 - 500 = 26, so the origin
    // goes to -26. A bottom at 480 gives 0, and the request still counts as handled.
    const double offset = std::max(0.0, viewBottom + KEYBOARD_MARGIN - keyboardTop);
    animateOrigin(frame().origin.y - offset);
    setNeedsLayout();
    layoutIfNeeded();
    return true;
}

void KeyboardOffsetView::resetOffset() { animateOrigin(0); }

void KeyboardOffsetView::animateOrigin(double y) {
    // A running animation is stopped first, so that two do not drive the frame towards different
    // origins.
    if (mAnimator && mAnimator->state() == ui::AnimatingState::active) mAnimator->stopAnimation(true);
    // The weak pointer lets the view be destroyed while the animation still holds its block.
    const std::weak_ptr<View> weak = weak_from_this();
    mAnimator = ui::Animator::make(ANIMATION_DURATION, ui::AnimationCurve::easeInOut, [weak, y] {
        if (const auto self = weak.lock()) {
            graphics::Rect f = self->frame();
            // Going back to 0 also clears x; a shift to another y leaves x alone.
            f.origin = {y == 0 ? 0 : f.origin.x, y};
            self->setFrame(f);
        }
    });
    mAnimator->startAnimation();
}

bool KeyboardScrollOffsetView::keepViewVisible(ui::View& view, const KeyboardInfo& keyboardInfo) {
    const auto w = window();
    const auto scroll = scrollView.lock();
    if (!keyboardInfo.endFrame || !w || !scroll) return false;
    const graphics::Rect field = view.convertToView(view.bounds(), scroll.get());
    const graphics::Rect grown{{field.origin.x - KEYBOARD_MARGIN, field.origin.y - KEYBOARD_MARGIN},
                               {field.size.width + 2 * KEYBOARD_MARGIN, field.size.height + 2 * KEYBOARD_MARGIN}};
    const double line =
        scroll->convertFromView(graphics::Point{0, w->bounds().size.height - keyboardInfo.endFrame->size.height}, nullptr).y;
    // Taking the content offset off the keyboard line leaves the height of the scroll view's part
    // above the keyboard.
    const double available = std::max(0.0, line - scroll->contentOffset().y);
    // A 40 point field grows to 52, so with 50 points free this refuses and the next ancestor is
    // asked.
    if (grown.size.height > available) return false;
    // Visible when the grown field lies wholly within the space above the keyboard.
    const double top = std::max(grown.minY(), 0.0), bottom = std::min(grown.maxY(), available);
    const double left = std::max(grown.minX(), 0.0), right = std::min(grown.maxX(), scroll->bounds().size.width);
    const bool visible = bottom - top == grown.size.height && right - left == grown.size.width;
    if (!visible) {
        oldScrollOffset = scroll->contentOffset();
        // With 500 points free, a 40 point field at 600 gives 600 - (500 - 40) = 140, which puts
        // its bottom on the keyboard's top. The margin plays no part in this target.
        scroll->setContentOffset({scroll->contentOffset().x, field.minY() - (available - field.size.height)});
    }
    return true;
}

void KeyboardScrollOffsetView::restoreScrollOffset() {
    if (oldScrollOffset)
        if (const auto scroll = scrollView.lock()) scroll->setContentOffset(*oldScrollOffset);
    // Cleared even if the scroll view is gone, so a second hide does not scroll back to a stale
    // offset.
    oldScrollOffset.reset();
}

}  // namespace pemlark
