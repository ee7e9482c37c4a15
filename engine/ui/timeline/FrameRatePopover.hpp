#pragma once
// The popover that sets the current clip's frame rate: a title and a slider with a number field
// from 1 to 60 frames per second, with a warning first when the clip holds video or sound. Every
// change is one "action.change_fps" step of the animation editor. Holds the timeline and the clip
// it was opened for weakly. Main thread only.
#include "platform/ui/window/ViewController.hpp"

#include <memory>

namespace pemlark {

class AnimationClip;
class LabelledSlider;
class TimelineViewController;
struct ContinuousInputState;

class FrameRatePopover final : public ui::ViewController {
public:
    FrameRatePopover(std::weak_ptr<TimelineViewController> timeline, std::weak_ptr<AnimationClip> clip);

    [[nodiscard]] const std::shared_ptr<LabelledSlider>& slider() const { return mSlider; }
    // A rate from the slider or the field; a value that is not a finite number changes nothing.
    void valueChanged(double value, ContinuousInputState state);
    [[nodiscard]] bool showedWarning() const { return mShowedWarning; }

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<TimelineViewController> mTimeline;
    std::weak_ptr<AnimationClip> mClip;
    std::shared_ptr<LabelledSlider> mSlider;
    bool mShowedWarning = false;
};

}  // namespace pemlark
