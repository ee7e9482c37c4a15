#pragma once
// The popover that edits the easing of the selected keyframes: the fourteen curve kinds, the
// ease-in / in-out / out mode and a drawing of the current curve. It reads and writes one easing
// through its wrapper and redraws from what the wrapper gives back. Opened by the timeline's
// easing button; made anew for each opening. Main thread only.
#include "engine/core/EasingCurve.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
}
class AnimationEditor;
class Button;
class CurveView;
class EasingCurveValueWrapper;
template <class T>
class SegmentedControl;

class EasingCurvePopover final : public ui::ViewController {
public:
    // From the view's loading until it disappears or the popover is dismissed.
    static bool isShowing;

    EasingCurvePopover();
    ~EasingCurvePopover() override;

    std::weak_ptr<AnimationEditor> editor;
    std::shared_ptr<EasingCurveValueWrapper> propertyWrapper;

    [[nodiscard]] const std::shared_ptr<CurveView>& curveView() const { return mCurveView; }
    [[nodiscard]] const std::shared_ptr<SegmentedControl<EasingMode>>& modeSelector() const { return mModeSelector; }
    [[nodiscard]] const std::vector<std::shared_ptr<Button>>& kindButtons() const { return mKindButtons; }

    // A kind other than the current one writes its default curve, in the current mode where both
    // have one.
    void onOptionTapped(EasingCurveRawType type);
    void onModeChanged(EasingMode mode);
    void refresh();

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    std::shared_ptr<ui::Label> mTitle;
    std::shared_ptr<CurveView> mCurveView;
    std::shared_ptr<SegmentedControl<EasingMode>> mModeSelector;
    std::vector<std::shared_ptr<Button>> mKindButtons;
};

}  // namespace pemlark
