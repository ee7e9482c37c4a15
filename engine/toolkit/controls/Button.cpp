/*
 * Turns the control's touch events into a temporary press background and the owner's callbacks.
 * Touch down and drag enter put the background on; drag exit and either kind of lift take it off
 * again. Meanwhile touchesBegan and touchesMoved record the largest contact radius, which
 * handleTouchUpInside checks before it calls onPress.
 */
#include "engine/toolkit/controls/Button.hpp"

#include "engine/core/UIGlobals.hpp"

#include <algorithm>

namespace pemlark {
namespace {

template <void (Button::*Handler)()>
void bind(Button& button, uint32_t events) {
    // The control holds its actions, so they reach the button through their argument.
    button.addAction(events, [](ui::Control& control) { (static_cast<Button&>(control).*Handler)(); });
}

}  // namespace

Button::Button(ui::ButtonType type, graphics::Rect frame) : ui::PushButton(type, frame) {
    bind<&Button::handleTouchDown>(*this, ui::CONTROL_EVENT_TOUCH_DOWN);
    bind<&Button::handleTouchUpInside>(*this, ui::CONTROL_EVENT_TOUCH_UP_INSIDE);
    bind<&Button::handleTouchUpOutside>(*this, ui::CONTROL_EVENT_TOUCH_UP_OUTSIDE);
    bind<&Button::handleTouchExit>(*this, ui::CONTROL_EVENT_TOUCH_DRAG_EXIT);
    bind<&Button::applyPressBackground>(*this, ui::CONTROL_EVENT_TOUCH_DRAG_ENTER);
}

Button& Button::setOnPress(Callback callback) {
    onPress = std::move(callback);
    return *this;
}

Button& Button::setTitleText(std::string title) {
    setTitle(std::move(title));
    return *this;
}

void Button::applyPressBackground() {
    if (!pressBackgroundColor) return;
    // Saved once per press: applied twice with no restore between, the press colour would
    // otherwise be stored as the original.
    if (!mOriginalBackgroundColor) mOriginalBackgroundColor = OldBackgroundColor{backgroundColor()};
    setBackgroundColor(pressBackgroundColor);
}

void Button::restoreBackground() {
    if (!pressBackgroundColor || !mOriginalBackgroundColor) return;
    setBackgroundColor(mOriginalBackgroundColor->color);
    // Emptied so that the next press saves whatever background is set by then.
    mOriginalBackgroundColor.reset();
}

void Button::handleTouchDown() {
    applyPressBackground();
    setSelected(false);
    if (onTouchDown) onTouchDown();
}

void Button::handleTouchExit() {
    restoreBackground();
    if (onTouchMoveOutside) onTouchMoveOutside();
}

void Button::handleTouchUpOutside() {
    setSelected(false);
    restoreBackground();
    if (onTouchUp) onTouchUp();
}

void Button::handleTouchUpInside() {
    setSelected(false);
    restoreBackground();
    // With no radius recorded, as when no direct touch began, the press counts. A rejected press
    // still reaches onTouchUp.
    const bool counts = !mMajorTouchRadius || UIGlobals::isValidTouch(*mMajorTouchRadius);
    mMajorTouchRadius.reset();
    if (counts && onPress) onPress();
    if (onTouchUp) onTouchUp();
}

void Button::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::PushButton::touchesBegan(touches, event);
    // Drops a radius left by a touch that ended outside, since that path doesn't clear it.
    mMajorTouchRadius.reset();
    for (const auto& touch : touches)
        if (touch->type() == ui::TouchType::direct) mMajorTouchRadius = touch->majorRadius();
}

void Button::touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::PushButton::touchesMoved(touches, event);
    // Radii of 6, 9 and 7 leave 9. Moves don't start a record, so a touch that wasn't direct stays
    // without one.
    for (const auto& touch : touches)
        if (mMajorTouchRadius) mMajorTouchRadius = std::max(*mMajorTouchRadius, touch->majorRadius());
}

}  // namespace pemlark
