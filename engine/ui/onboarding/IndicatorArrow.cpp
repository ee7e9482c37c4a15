/*
 * Draws a downward chevron in an inner view and bobs that view with a boomerang loop. Since the
 * motion changes the inner view's frame and not the arrow's own, whoever places or rotates the
 * arrow does not compete with the animation.
 */
#include "engine/ui/onboarding/IndicatorArrow.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/ui/onboarding/OnboardingView.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

std::shared_ptr<IndicatorArrow> IndicatorArrow::make(graphics::Rect frame) {
    auto arrow = std::make_shared<IndicatorArrow>(frame);
    arrow->mAnimationLoop =
        UIAnimationLoop::make(BOB_PERIOD, LoopMode::boomerang, [weak = std::weak_ptr<IndicatorArrow>(arrow)](double t) {
            if (const auto self = weak.lock()) self->applyAnimationPhase(t);
        });
    return arrow;
}

IndicatorArrow::IndicatorArrow(graphics::Rect frame) : ui::View(frame) {
    mArrowView = std::make_shared<ui::View>(graphics::Rect{{0, 0}, SIZE});
    auto chevron = std::make_shared<ui::ShapeLayer>();
    chevron->setFrame({{0, 0}, SIZE});
    chevron->setBounds({{0, 0}, SIZE});
    const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(currentTheme())};
    chevron->setStrokeColor(theme::colors().accent.resolved(traits));
    chevron->setFillColor(std::nullopt);
    chevron->setLineCap(graphics::LineCap::round);
    chevron->setLineJoin(graphics::LineJoin::round);
    chevron->setLineWidth(LINE_WIDTH);
    graphics::Path path;
    path.moveTo({0, 0});
    path.addLineTo({SIZE.width / 2, SIZE.height});
    path.addLineTo({SIZE.width, 0});
    chevron->setPath(path);
    mArrowView->layer().addSublayer(chevron);
    addSubview(mArrowView);
}

void IndicatorArrow::applyAnimationPhase(double phase) {
    const float t = float(phase);
    // The linear share keeps the chevron moving at the turning points, where the ease alone would
    // stop. At t = 0.25 the ease is 0.0625, so c = 0.1 + 0.0375 = 0.1375.
    const float c = 0.4f * t + 0.6f * onboardingEase(t);
    graphics::Rect frame = mArrowView->frame();
    // The origin is set outright, so skipped ticks cause no drift; c = 0.5 gives y = -4.25.
    frame.origin = {0, -double(c) * frame.size.height};
    mArrowView->setFrame(frame);
}

}  // namespace pemlark
