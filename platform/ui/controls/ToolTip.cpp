/*
 * Picks the view whose tip is due, waits, then places a label in the window. A pointer move onto a
 * new view arms a one-shot timer; mOver, mText and mLocation carry the choice to show, and dismiss
 * clears the first two. The label is built once and reused, so having a superview is what marks it
 * as shown.
 */
#include "platform/ui/controls/ToolTip.hpp"

#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>

namespace pemlark::ui {
namespace {

constexpr double FONT_SIZE = 13;
constexpr double PADDING = 6;  // points around the text

}  // namespace

ToolTipPresenter::ToolTipPresenter(Window& window) : mWindow(window) {}

ToolTipPresenter::~ToolTipPresenter() {
    // The timer's block holds a plain this pointer and must not fire once the presenter is gone.
    if (mTimer) mTimer->invalidate();
}

std::shared_ptr<Label> ToolTipPresenter::shownTip() const { return mTip && mTip->superview() ? mTip : nullptr; }

void ToolTipPresenter::pointerMoved(const std::shared_ptr<View>& hit, graphics::Point location) {
    std::shared_ptr<View> over;
    for (View* v = hit.get(); v; v = v->superview().get())
        if (!v->toolTip().empty()) {
            over = v->shared_from_this();
            break;
        }
    // A changed text on the same view does not match here, so the wait starts again with the new
    // text.
    if (over == mOver.lock() && over && over->toolTip() == mText) {
        // Resting on the same view: the box stays where it came up.
        if (!shownTip()) mLocation = location;
        return;
    }
    // Reached after an outside dismiss, which empties mOver: the tip stays away while the pointer
    // remains on that view.
    if (over && over == mDismissed.lock()) return;
    dismiss();
    // dismiss has just marked the old view; the mark is undone, or the tip could not come back
    // there.
    mDismissed.reset();
    if (!over) return;
    mOver = over;
    mText = over->toolTip();
    mLocation = location;
    mTimer = Timer::scheduledTimer(DELAY, false, [this](Timer&) { show(); });
}

void ToolTipPresenter::dismiss() {
    if (const auto over = mOver.lock()) mDismissed = over;
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
    mOver.reset();
    mText.clear();
    if (mTip) mTip->removeFromSuperview();
}

void ToolTipPresenter::show() {
    mTimer.reset();
    const auto over = mOver.lock();
    // During the wait the view may have gone away or moved to another window.
    if (!over || !over->window() || over->window().get() != &mWindow) return;
    if (!mTip) {
        mTip = std::make_shared<Label>(graphics::Rect{});
        mTip->setFont(text::PlatformFont::systemFont(FONT_SIZE));
        mTip->setNumberOfLines(0);
        mTip->setTextAlignment(TextAlignment::left);
        mTip->setUserInteractionEnabled(false);
        mTip->setAccessibilityIdentifier("window/toolTip");
        mTip->layer().setCornerRadius(4);
        mTip->layer().setBorderWidth(1);
    }
    mTip->setBackgroundColor(Color::named("Background 4").value_or(Color::white(0.95)));
    const Color foreground = Color::named("Foreground").value_or(Color::white(0.1));
    mTip->setTextColor(foreground);
    graphics::Color border = over->resolvedColor(foreground);
    border.alpha *= 0.25;
    mTip->layer().setBorderColor(border);
    mTip->setText(mText);
    const graphics::Rect b = mWindow.bounds();
    const graphics::Size text = mTip->sizeThatFits({MAXIMUM_WIDTH - 2 * PADDING, b.height()});
    // Text of 100 by 16 gives a box of 112 by 28.
    const graphics::Size size{std::min(MAXIMUM_WIDTH, text.width + 2 * PADDING), text.height + 2 * PADDING};
    // Below and right of the pointer, inside the window; above the pointer where it would not fit.
    double x = std::clamp(mLocation.x, 0.0, std::max(0.0, b.width() - size.width));
    double y = mLocation.y + POINTER_CLEARANCE;
    // In a window 600 tall, a box 28 high with the pointer at y = 580 would end at 628, so it goes
    // to 580 - 10 - 28 = 542.
    if (y + size.height > b.height()) y = std::max(0.0, mLocation.y - POINTER_CLEARANCE / 2 - size.height);
    mTip->setFrame({{x, y}, size});
    mWindow.addSubview(mTip);
}

}  // namespace pemlark::ui
