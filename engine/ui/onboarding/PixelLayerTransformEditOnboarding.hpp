#pragma once
// The pixel-layer transform quick guide, shown the first time the transform tool moves a pixel
// layer as a whole: the tool moves the whole layer, a selection made first limits the move to
// its pixels, and tapping the transform tool twice gives a rectangular selection. A cartoon of a
// canvas with a stroke on its layer, a tool column, a dashed selection over a hatched outside
// and a gizmo runs one 3.5-second loop per page. Main thread only.
#include "engine/ui/onboarding/OnboardingView.hpp"
#include "platform/graphics/Path.hpp"

#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class ShapeLayer;
}
class UIAnimationLoop;

enum class PixelLayerTransformEditOnboardingScreen : int64_t {
    editingPixelLayerTransform = 0,
    createSelectionToEditPixels = 1,
    doubleTapToSelect = 2,
};

class PixelLayerTransformEditOnboardingView final : public OnboardingView {
public:
    static constexpr graphics::Size SIZE{400, 300};
    static constexpr double LOOP_DURATION = 3.5;  // seconds
    //   80 ┌ stage (400 × 220) ─────────────────────────────┐
    //      │ tools │       canvas (100, 40, 200 × 140)       │
    //      │  50   │    selection: canvas inset 6 and 20     │
    static constexpr graphics::Rect STAGE_FRAME{{0, 80}, {400, 220}};
    static constexpr graphics::Rect CANVAS_FRAME{{100, 40}, {200, 140}};
    static constexpr graphics::Size STROKE_SIZE{200, 100};
    static constexpr double SELECTION_INSET_X = 6, SELECTION_INSET_Y = 20;
    static constexpr double SIDEBAR_WIDTH = 50, TOOL_BUTTON = 46, TOOL_INSET = 2, TOOL_PITCH = 50, TOOL_RADIUS = 4;
    static constexpr double HATCH_PITCH = 18, HATCH_SLANT = 100, HATCH_OVERHANG = 5, HATCH_WIDTH = 6;
    static constexpr double DASH = 6, HANDLE = 12, HANDLE_DOT = 8;
    // The layer's move and when it runs on the first two pages (seconds into the loop).
    static constexpr graphics::Point MOVE{-80, -30};
    static constexpr double FIRST_MOVE = 0.5, SECOND_MOVE = 1.6, MOVE_LENGTH = 1, BORDER_FADE = 0.3;
    static constexpr double SELECTION_DRAWN = 0.5, TOOL_SWITCH = 1.2;
    // The taps of the last page end at these times; each fades over its last 0.2 s.
    static constexpr double FIRST_TAP = 0.5, SECOND_TAP = 1.5, TAP_HALF = 0.1;

    static std::shared_ptr<PixelLayerTransformEditOnboardingView> make();
    PixelLayerTransformEditOnboardingView();

    void restartAnimation() override;
    void configure(OnboardingViewController& controller) override;
    [[nodiscard]] graphics::Size preferredSize() const override { return SIZE; }
    // The loop's progress p (0 to 1) and the same step at t seconds into the loop.
    void applyAnimationPhase(double p) { applyAnimationTime(LOOP_DURATION * p); }
    void applyAnimationTime(double t);

    PixelLayerTransformEditOnboardingScreen currentScreen = PixelLayerTransformEditOnboardingScreen::editingPixelLayerTransform;
    std::weak_ptr<ui::View> canvas, pixelLayer, selectionOutline;
    std::weak_ptr<ui::ShapeLayer> selectionOutlineShape;
    graphics::Path selectionOutlineEllipsePath, selectionOutlineRectPath;
    std::weak_ptr<ui::View> selectionLines;
    std::weak_ptr<ui::ShapeLayer> selectionLinesMask;
    graphics::Path selectionLinesMaskEllipsePath, selectionLinesMaskRectPath;
    std::weak_ptr<ui::View> sidebar, transformToolButtonHighlight, transformToolButton, selectionToolButtonHighlight,
        selectionToolButton, transformGizmo;
    std::shared_ptr<UIAnimationLoop> animationLoop;
    graphics::Rect defaultTransformToolButtonFrame{};

private:
    void applyTapFades(double t);
};

template <>
struct OnboardingScreenTraits<PixelLayerTransformEditOnboardingScreen> {
    static constexpr OnboardingGuide GUIDE = OnboardingGuide::pixelLayerTransform;
    static std::vector<PixelLayerTransformEditOnboardingScreen> allCases() {
        return {PixelLayerTransformEditOnboardingScreen::editingPixelLayerTransform,
                PixelLayerTransformEditOnboardingScreen::createSelectionToEditPixels,
                PixelLayerTransformEditOnboardingScreen::doubleTapToSelect};
    }
    static std::shared_ptr<OnboardingView> makeOnboardingView() { return PixelLayerTransformEditOnboardingView::make(); }
};

}  // namespace pemlark
