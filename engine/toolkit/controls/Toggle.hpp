#pragma once
// The program's on/off switch: a pill-shaped track with a round white handle. A tap flips it; a
// horizontal drag flips it once the finger has travelled the toggle's width from where it came
// down, and back when it returns across that place, any number of times in one gesture. The
// handle slides (0.2 s) and the track fades (0.4 s), both easing out; every change the user
// makes is told once to onValueChanged. Changes in code never notify. Made with make; main
// thread only.
#include "platform/ui/controls/Control.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Color.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class LongPressGestureRecognizer;

class Toggle : public ui::Control {
    struct Passkey {};

public:
    static constexpr double HEIGHT = 31;
    static constexpr double HANDLE_INSET = 2;
    static constexpr double HANDLE_DURATION = 0.2;  // seconds
    static constexpr double COLOR_DURATION = 0.4;   // seconds

    // Off, 31 points high by a constraint; the width is the owner's.
    static std::shared_ptr<Toggle> make(graphics::Rect frame = {});
    Toggle(Passkey, graphics::Rect frame);
    ~Toggle() override;

    // Called with the new state after each change the user made.
    std::function<void(bool)> onValueChanged;

    // The track's colour when on: none by default (a transparent track).
    [[nodiscard]] const std::optional<ui::Color>& onTintColor() const { return mOnTintColor; }
    // Applies the current state again at once, without animating or notifying.
    void setOnTintColor(std::optional<ui::Color> color);
    // The track's colour when off: the theme's toggle-off tint by default.
    [[nodiscard]] const std::optional<ui::Color>& offTintColor() const { return mOffTintColor; }
    void setOffTintColor(std::optional<ui::Color> color);
    // The handle's colour: white at first.
    [[nodiscard]] std::optional<ui::Color> thumbTimtColor() const;
    void setThumbTimtColor(std::optional<ui::Color> color);

    [[nodiscard]] bool isOn() const { return mIsOn; }
    // Never animated, never notifying.
    void setIsOn(bool on) { setOn(on, false, false); }
    // An animated change toward the state that running animations already move to lets them
    // run on; any other change replaces them from where the views stand.
    void setOn(bool on, bool animated, bool notify);

    // The handle: a circle 2 points in from the top and bottom, at the resting place of the
    // state whenever no slide runs.
    void layoutSubviews() override;

    // The handle's x when off and when on.
    [[nodiscard]] double restingHandleX(bool on) const;
    [[nodiscard]] const std::shared_ptr<ui::View>& handleView() const { return mHandleView; }
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& dragRecognizer() const { return mDrag; }

private:
    void handleDrag(LongPressGestureRecognizer& recognizer);
    void placeHandle();
    void applyTrackColor();

    std::optional<ui::Color> mOnTintColor;
    std::optional<ui::Color> mOffTintColor;
    bool mIsOn = false;
    std::shared_ptr<ui::View> mHandleView;
    std::shared_ptr<ui::Animator> mHandleAnimator;
    std::shared_ptr<ui::Animator> mColorAnimator;
    std::optional<bool> mCurrentAnimationTargetState;
    double mDragToggleXThreshold = 0;
    bool mHasToggledStateDuringCurrentDrag = false;
    std::shared_ptr<LongPressGestureRecognizer> mDrag;
};

}  // namespace pemlark
