#pragma once
// The quick guide on bone-chain feedback loops, opened by the bone effect's warning every time:
// a two-bone chain swings towards its target beside a small layer list. For one swing out and
// back the target's row sits inside the chain and bones and target jitter (unseeded: the system
// random source); for the next the row is at the top level and the motion is smooth. Main thread
// only.
#include "engine/ui/onboarding/OnboardingView.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class UIAnimationLoop;

enum class IKTargetChainFeedbackLoopOnboardingScreen : int64_t { feedbackLoop = 0 };

class IKTargetChainFeedbackLoopOnboardingView final : public OnboardingView {
public:
    static constexpr graphics::Size SIZE{560, 300};
    static constexpr graphics::Point CHAIN_ROOT{24, 24};
    static constexpr graphics::Size BONE_SIZE{160, 30};
    static constexpr double LIST_INDENT = 20;
    static constexpr double SWING_DURATION = 1.6;  // seconds out, as many back
    static constexpr double ANGLE_JITTER = 0.09;   // radians either way
    static constexpr double TARGET_JITTER = 5;     // points either way, in x

    static std::shared_ptr<IKTargetChainFeedbackLoopOnboardingView> make();
    IKTargetChainFeedbackLoopOnboardingView();

    void restartAnimation() override;
    void configure(OnboardingViewController& controller) override;
    [[nodiscard]] graphics::Size preferredSize() const override { return SIZE; }

    // The pose for the loop's phase p; the feedback loop is on for whole periods k with k mod 4
    // of 0 or 1 (and when k cannot be formed).
    void step(double p, std::optional<int64_t> periods);
    [[nodiscard]] static bool feedbackLoopOn(std::optional<int64_t> periods);

    std::shared_ptr<ui::View> hierarchyView, ikTargetLayer, b1, b2, ikTarget;
    std::shared_ptr<UIAnimationLoop> animationLoop;
};

template <>
struct OnboardingScreenTraits<IKTargetChainFeedbackLoopOnboardingScreen> {
    static constexpr OnboardingGuide GUIDE = OnboardingGuide::ikFeedbackLoop;
    static std::vector<IKTargetChainFeedbackLoopOnboardingScreen> allCases() {
        return {IKTargetChainFeedbackLoopOnboardingScreen::feedbackLoop};
    }
    static std::shared_ptr<OnboardingView> makeOnboardingView() { return IKTargetChainFeedbackLoopOnboardingView::make(); }
};

}  // namespace pemlark
