#pragma once
// The parallax quick guide, shown when the first parallax effect is added: eight layers of tree
// silhouettes under a warm sky (seeded, the same landscape every time) and a camera frame. A
// program of five five-second cycles: the layers come in from the deepest to the nearest while
// a label counts the depth down; the camera pans to and fro for two cycles, near layers standing
// and deep ones following it; for two more the camera stands with the outside darkened while
// the layers slide past it as it would see them. Plain views, not the parallax effect. Main
// thread only.
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/onboarding/OnboardingView.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
}
class UIAnimationLoop;

enum class ParallaxOnboardingScreen : int64_t { parallax = 0 };

class ParallaxOnboardingView final : public OnboardingView {
public:
    static constexpr graphics::Size SIZE{560, 300};
    static constexpr graphics::Rect STAGE{{0, 80}, {560, 220}};
    static constexpr graphics::Size CAMERA_SIZE{220, 180};
    // Centred in the stage.
    static constexpr graphics::Point CAMERA_HOME{(STAGE.size.width - CAMERA_SIZE.width) / 2,
                                                 (STAGE.size.height - CAMERA_SIZE.height) / 2};
    static constexpr int64_t LAYER_COUNT = 8;
    static constexpr double LAYER_STEP = 12;       // points each deeper layer ends above the last
    static constexpr double TREE_WIDTH = 100;
    static constexpr double PAN_INSET = 8;         // the camera's nearest approach to the stage's sides
    static constexpr double GROUND_SHARE = 0.4;    // of the stage, shaded from the bottom
    static constexpr double LABEL_GAP = 16;        // between the stage and the depth label
    static constexpr graphics::Size LABEL_SIZE{300, 20};
    static constexpr double LOOP_DURATION = 5;     // seconds a cycle
    static constexpr int64_t PROGRAM_CYCLES = 5;   // reveal, pan, pan, camera view, camera view
    static constexpr uint64_t LANDSCAPE_SEED = 666;
    static constexpr int TREE_IMAGE_COUNT = 7;

    enum class Mode : uint8_t { reveal, pan, cameraView };

    static std::shared_ptr<ParallaxOnboardingView> make();
    ParallaxOnboardingView();

    void restartAnimation() override;
    void configure(OnboardingViewController& controller) override;
    [[nodiscard]] graphics::Size preferredSize() const override { return SIZE; }

    // The scene for the loop's phase p in cycle periods (none when the count cannot be formed).
    void step(double p, std::optional<int64_t> periods);
    // The program's cycle (0 to 4) of a period count; −1 without one.
    [[nodiscard]] static int64_t programCycle(std::optional<int64_t> periods);
    [[nodiscard]] static Mode mode(int64_t cycle);
    // The depth the label shows at phase p of the reveal: 1, 7/8, …, 0.
    [[nodiscard]] static float revealDepth(double p);
    // The camera's x in the stage while it pans, at phase p of the cycle.
    [[nodiscard]] static double cameraX(double p, int64_t cycle);

    std::shared_ptr<ui::View> camera, outsideDarkening;
    std::vector<std::shared_ptr<ui::View>> depthLayers;  // index i: depth step i, 0 the nearest
    std::shared_ptr<ui::Label> depthLabel;
    PercentageFloatFormat depthFormat;
    std::shared_ptr<UIAnimationLoop> animationLoop;
};

template <>
struct OnboardingScreenTraits<ParallaxOnboardingScreen> {
    static constexpr OnboardingGuide GUIDE = OnboardingGuide::parallax;
    static std::vector<ParallaxOnboardingScreen> allCases() { return {ParallaxOnboardingScreen::parallax}; }
    static std::shared_ptr<OnboardingView> makeOnboardingView() { return ParallaxOnboardingView::make(); }
};

}  // namespace pemlark
