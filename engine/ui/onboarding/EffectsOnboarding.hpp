#pragma once
// The effects quick guide, shown when the first effect is added: the effects button of the
// timeline bar switches the effects' live preview, and a drawing tool switches it off by itself
// while the transform tool brings it back. A mock canvas with a disc under a blur, the timeline
// bar's effects button and a tool column run one four-second loop; each page shows its part.
// Main thread only.
#include "engine/ui/onboarding/OnboardingView.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class UIAnimationLoop;

enum class EffectsOnboardingScreen : int64_t { effectsButton = 0, toolsAutoDisableEffects = 1 };

class EffectsOnboardingView final : public OnboardingView {
public:
    static constexpr graphics::Size SIZE{400, 300};
    static constexpr double LOOP_DURATION = 4;  // seconds
    // Phases: the brush is pressed in [0.42, 0.5), the transform tool from 0.92; each press
    // fades over its first 80 % and comes back over the rest.
    static constexpr double BRUSH_PRESS = 0.42, TRANSFORM_PRESS = 0.92, PRESS_LENGTH = 0.08, SWITCH = 0.5;

    static std::shared_ptr<EffectsOnboardingView> make();
    EffectsOnboardingView();

    void restartAnimation() override;
    void configure(OnboardingViewController& controller) override;
    [[nodiscard]] graphics::Size preferredSize() const override { return SIZE; }
    void applyAnimationPhase(double t);

    std::weak_ptr<ui::View> blurView, timeline, fxButtonHighlight, fxButton, sidebar, transformToolButtonHighlight,
        transformToolButton, brushToolButtonHighlight, brushToolButton;
    std::shared_ptr<UIAnimationLoop> effectAnimationLoop;
};

template <>
struct OnboardingScreenTraits<EffectsOnboardingScreen> {
    static constexpr OnboardingGuide GUIDE = OnboardingGuide::effects;
    static std::vector<EffectsOnboardingScreen> allCases() {
        return {EffectsOnboardingScreen::effectsButton, EffectsOnboardingScreen::toolsAutoDisableEffects};
    }
    static std::shared_ptr<OnboardingView> makeOnboardingView() { return EffectsOnboardingView::make(); }
};

}  // namespace pemlark
