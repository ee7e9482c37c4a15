#pragma once
// The popover that edits the project's onion-skin settings: counts on each side, what they count,
// drawing order, tint and its two colours, the ten opacities (optionally linked), looping and the
// out-of-pegs transforms. Every change goes straight into the project's edit state, outside the
// undo history, re-renders the canvas and is copied into the preferences. Holds the timeline
// weakly; without it or its editor every reader answers a default and every writer does nothing.
// Main thread only.
#include "engine/core/OnionSkin.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace pemlark {

class Button;
class LabelledSlider;
class Slider;
class TimelineViewController;
template <class T>
class SegmentedControl;
namespace ui {
class View;
}

namespace onion_skin {
// A count from a slider or a typed number: the fraction dropped, below 0 gives 0, above
// OnionSkin::max gives the maximum; none when it is not finite or equals the stored count.
[[nodiscard]] std::optional<int64_t> countChange(double value, int64_t stored);
// The opacity of offset moved to x; with linked sliders every other offset moves by the change,
// a quarter less for each step of difference in distance, limited to 0...1.
void applyOpacity(OnionSkin& settings, int64_t offset, float x);
}  // namespace onion_skin

class OnionSkinViewController final : public ui::ViewController {
public:
    static constexpr double WIDTH = 455, HEIGHT = 473;

    OnionSkinViewController();

    std::weak_ptr<TimelineViewController> timeline;

    [[nodiscard]] const std::map<int64_t, std::shared_ptr<Slider>>& sliders() const { return mSliders; }
    [[nodiscard]] const std::shared_ptr<Button>& opacityLinkButton() const { return mOpacityLinkButton; }
    [[nodiscard]] const std::shared_ptr<Button>& loopButton() const { return mLoopButton; }
    [[nodiscard]] const std::map<int64_t, std::shared_ptr<Button>>& outOfPegButtons() const { return mOutOfPegButtons; }
    [[nodiscard]] const std::shared_ptr<Button>& outOfPegEnabledDisabledButton() const { return mOutOfPegToggle; }
    [[nodiscard]] const std::shared_ptr<LabelledSlider>& previousSlider() const { return mPrevious; }
    [[nodiscard]] const std::shared_ptr<LabelledSlider>& nextSlider() const { return mNext; }
    [[nodiscard]] const std::shared_ptr<SegmentedControl<OnionSkin::Mode>>& modeControl() const { return mMode; }
    [[nodiscard]] const std::shared_ptr<SegmentedControl<OnionSkin::Order>>& orderControl() const { return mOrder; }
    [[nodiscard]] const std::shared_ptr<SegmentedControl<OnionSkin::TintMode>>& tintControl() const { return mTint; }
    [[nodiscard]] const std::shared_ptr<ui::View>& beforeSwatch() const { return mBeforeSwatch; }
    [[nodiscard]] const std::shared_ptr<ui::View>& afterSwatch() const { return mAfterSwatch; }

    // The project's settings, or the defaults without the editor.
    [[nodiscard]] OnionSkin settings() const;

    virtual void refresh();
    virtual void toggleOutOfPegTransform(int64_t offset);
    virtual void toggleOutOfPegs();
    // appearanceOnly: only tint, colours or opacities changed (no timeline refresh).
    virtual void onSettingsChanged(bool appearanceOnly);

    // What the controls call: the count rule on before (previous) or after (next), and the
    // opacity rule.
    void countChanged(bool previous, double value);
    void opacityChanged(int64_t offset, float value);
    void openColorPanel(bool before);

protected:
    void viewDidLoad() override;

private:
    void refreshRangeLabels();
    void paintSwatches();

    std::map<int64_t, std::shared_ptr<Slider>> mSliders;
    std::shared_ptr<Button> mOpacityLinkButton, mLoopButton, mOutOfPegToggle;
    std::map<int64_t, std::shared_ptr<Button>> mOutOfPegButtons;
    std::shared_ptr<LabelledSlider> mPrevious, mNext;
    std::shared_ptr<SegmentedControl<OnionSkin::Mode>> mMode;
    std::shared_ptr<SegmentedControl<OnionSkin::Order>> mOrder;
    std::shared_ptr<SegmentedControl<OnionSkin::TintMode>> mTint;
    std::shared_ptr<ui::View> mBeforeSwatch, mAfterSwatch;
};

}  // namespace pemlark
