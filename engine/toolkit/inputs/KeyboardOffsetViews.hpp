#pragma once
// Containers that keep a focused input above an on-screen keyboard: one moves itself up, one
// scrolls its scroll view. They follow the keyboard notifications posted on the process's
// notification manager (Alert::notifications()); a desktop has no on-screen keyboard, so they
// move only when such a notification is posted. Main thread only.
#include "engine/toolkit/views/HittestViews.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pemlark {

namespace ui {
class Animator;
class ScrollView;
}  // namespace ui

// What a keyboard notification carries: the keyboard's frame when it has moved, window points.
struct KeyboardInfo {
    std::optional<graphics::Rect> endFrame;
};
inline constexpr std::string_view KEYBOARD_WILL_SHOW_NOTIFICATION = "com.vantorel.pemlark.keyboardWillShow";
inline constexpr std::string_view KEYBOARD_WILL_HIDE_NOTIFICATION = "com.vantorel.pemlark.keyboardWillHide";

// Keeps a view above the keyboard; true when it took care of it.
class KeyboardViewOffseting {
public:
    virtual ~KeyboardViewOffseting() = default;
    virtual bool keepViewVisible(ui::View& view, const KeyboardInfo& keyboardInfo) = 0;
};

// Asks the view's ancestors, nearest first, until one keeps it visible; logs when none can.
void keepVisibleWithKeyboard(ui::View& view, const KeyboardInfo& keyboardInfo);

class BaseKeyboardOffsetView : public HittestPassthroughView {
public:
    explicit BaseKeyboardOffsetView(graphics::Rect frame = {});
    ~BaseKeyboardOffsetView() override;

    // The keyboard's height while shown, 0 after it hides.
    double visibleKeyboardHeight = 0;
    std::function<void()> onKeyboardWillShow;

    void keyboardWillShow(const std::optional<KeyboardInfo>& info);
    void keyboardWillHide();

protected:
    virtual void restoreOffset() {}

private:
    std::function<void()> mRemoveShow, mRemoveHide;
};

// Moves itself up, from rest only, so that the view's bottom sits 6 points above the keyboard.
class KeyboardOffsetView : public BaseKeyboardOffsetView, public KeyboardViewOffseting {
public:
    static constexpr double ANIMATION_DURATION = 0.25;  // seconds
    using BaseKeyboardOffsetView::BaseKeyboardOffsetView;

    bool keepViewVisible(ui::View& view, const KeyboardInfo& keyboardInfo) override;
    // Back to the origin (0, 0), animated.
    void resetOffset();

protected:
    void restoreOffset() override { resetOffset(); }

private:
    void animateOrigin(double y);
    std::shared_ptr<ui::Animator> mAnimator;
};

// Scrolls its scroll view so that the view's bottom lands on the keyboard's top.
class KeyboardScrollOffsetView : public BaseKeyboardOffsetView, public KeyboardViewOffseting {
public:
    using BaseKeyboardOffsetView::BaseKeyboardOffsetView;

    std::weak_ptr<ui::ScrollView> scrollView;
    // The offset before the last keyboard scroll.
    std::optional<graphics::Point> oldScrollOffset;

    bool keepViewVisible(ui::View& view, const KeyboardInfo& keyboardInfo) override;
    void restoreScrollOffset();

protected:
    void restoreOffset() override { restoreScrollOffset(); }
};

}  // namespace pemlark
