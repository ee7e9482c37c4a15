/*
 * Draws a two-bone chain beside a three-row layer list and poses both from a looping phase. The
 * constructor sets up the rest pose, make() attaches a loop that runs forwards and backwards, and
 * each tick passes its phase and the count of elapsed periods to step. The count decides whether
 * the feedback loop is on, and that one flag controls both the shaking of the chain and the
 * indentation of the target's row, so the picture and the list cannot disagree. Joint positions
 * are recomputed from the angles on each tick, not accumulated.
 */
#include "engine/ui/onboarding/IKTargetChainFeedbackLoopOnboarding.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Layer.hpp"

#include <cmath>
#include <numbers>
#include <random>

namespace pemlark {
namespace {

using IKView = IKTargetChainFeedbackLoopOnboardingView;

constexpr double IK_GUIDE_ROW_HEIGHT = theme::LIST_ROW_HEIGHT;
constexpr double IK_GUIDE_ROW_INSET = 16;
constexpr double IK_GUIDE_ROW_RADIUS = 8;
constexpr graphics::Size IK_GUIDE_TARGET_SIZE{80, 15};

// A positive angle turns the x axis towards positive y, which matches the cos and sin offsets used
// for the joints in step. There is no translation: a part is placed through its layer position.
graphics::AffineTransform ikGuideRotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

std::shared_ptr<ui::View> ikGuideRow(graphics::Rect frame, ui::Color background, const char* text) {
    auto row = std::make_shared<ui::View>(frame);
    row->setBackgroundColor(onboardingColor(background));
    row->layer().setCornerRadius(IK_GUIDE_ROW_RADIUS);
    auto label = std::make_shared<ui::Label>(
        graphics::Rect{{IK_GUIDE_ROW_INSET, 0}, {frame.size.width - 2 * IK_GUIDE_ROW_INSET, IK_GUIDE_ROW_HEIGHT}});
    label->setText(text);  // the same in every language
    label->setTextColor(onboardingColor(theme::colors().foreground.withAlphaComponent(0.9)));
    label->setFont(theme::fontPrimary());
    label->setTextAlignment(ui::TextAlignment::left);
    row->addSubview(label);
    return row;
}

// A diamond pointing right: (0, h/2), (tip, 0), (length, h/2), (tip, h), closed.
std::shared_ptr<ui::View> ikGuideDiamond(graphics::Size size, double tip, graphics::Color stroke) {
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, size});
    auto shape = std::make_shared<ui::ShapeLayer>();
    shape->setFrame({{0, 0}, size});
    graphics::Path path;
    path.moveTo({0, size.height / 2});
    path.addLineTo({tip, 0});
    path.addLineTo({size.width, size.height / 2});
    path.addLineTo({tip, size.height});
    path.closeSubpath();
    shape->setPath(path);
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(stroke);
    shape->setLineWidth(1);
    shape->setLineJoin(graphics::LineJoin::round);
    view->layer().addSublayer(shape);
    // With the anchor in the middle of the left end, a part's position is its joint and rotation
    // swings it about that joint. Callers set the position after this, as it is measured to the
    // anchor.
    view->layer().setAnchorPoint({0, 0.5});
    return view;
}

// Draws a fresh value in [-range, range) on each call, so consecutive ticks are unrelated and the
// motion looks like shaking, not drifting.
double ikGuideJitter(double range) {
    static std::random_device source;  // unseeded, as the cartoon's shaking is
    return std::uniform_real_distribution<double>(-range, range)(source);
}

}  // namespace

std::shared_ptr<IKView> IKView::make() {
    auto view = std::make_shared<IKView>();
    view->animationLoop =
        UIAnimationLoop::make(SWING_DURATION, LoopMode::boomerang, [weak = std::weak_ptr<IKView>(view)](double p) {
            const auto self = weak.lock();
            // The loop is reached through the view because the callback needs its period count;
            // the field is still empty until the assignment in make() completes, hence the second
            // test.
            if (self && self->animationLoop) self->step(p, self->animationLoop->elapsedPeriods());
        });
    return view;
}

IKView::IKTargetChainFeedbackLoopOnboardingView() {
    const auto& c = theme::colors();
    auto stage = std::make_shared<ui::View>(graphics::Rect{{0, 80}, {560, 220}});
    stage->setBackgroundColor(onboardingColor(c.background_3));
    addSubview(stage);
    hierarchyView = std::make_shared<ui::View>(graphics::Rect{{0.7 * 560, 0}, {0.3 * 560, 220}});
    hierarchyView->setBackgroundColor(onboardingColor(c.background_4));
    hierarchyView->setAccessibilityIdentifier("onboarding.ik.list");
    stage->addSubview(hierarchyView);
    const double w = hierarchyView->frame().size.width;
    const ui::Color rowColor = c.foreground.withAlphaComponent(0.2);
    hierarchyView->addSubview(ikGuideRow({{0, 0}, {w, IK_GUIDE_ROW_HEIGHT}}, rowColor, "B1"));
    hierarchyView->addSubview(
        ikGuideRow({{LIST_INDENT, IK_GUIDE_ROW_HEIGHT}, {w - LIST_INDENT, IK_GUIDE_ROW_HEIGHT}}, rowColor, "B2"));
    // Two indents deep, the row sits inside B2, which is the feedback arrangement. The list is 0.3
    // × 560 = 168 points wide, so this row starts at 40 and is 128 wide.
    ikTargetLayer = ikGuideRow({{2 * LIST_INDENT, 2 * IK_GUIDE_ROW_HEIGHT}, {w - 2 * LIST_INDENT, IK_GUIDE_ROW_HEIGHT}},
                               c.accent_2, "IK Target");
    ikTargetLayer->setAccessibilityIdentifier("onboarding.ik.target_row");
    hierarchyView->addSubview(ikTargetLayer);

    const bool dark = currentTheme() == Theme::dark;
    // The light-theme stroke has already been fixed to the current theme by onboardingColor;
    // resolving it with empty traits just yields the plain colour a shape layer takes.
    const graphics::Color boneStroke =
        dark ? graphics::Color{0.89, 0.73, 0.16, 1} : onboardingColor(c.foreground.withAlphaComponent(0.9)).resolved({});
    b1 = ikGuideDiamond(BONE_SIZE, 16, boneStroke);
    b1->layer().setPosition(CHAIN_ROOT);
    // The parts start in the pose step gives for phase 0 without jitter: the first bone at 45°,
    // the second level. The joint is then at 24 + 160 × 0.707, about (137, 137), and the target
    // hangs from about (297, 137).
    b1->setTransform(ikGuideRotation(std::numbers::pi / 4));
    stage->addSubview(b1);
    b2 = ikGuideDiamond(BONE_SIZE, 16, boneStroke);
    const double r45 = std::numbers::pi / 4;
    b2->layer().setPosition({CHAIN_ROOT.x + BONE_SIZE.width * std::cos(r45), CHAIN_ROOT.y + BONE_SIZE.width * std::sin(r45)});
    stage->addSubview(b2);
    ikTarget = ikGuideDiamond(IK_GUIDE_TARGET_SIZE, 8, onboardingColor(c.accent_2).resolved({}));
    ikTarget->layer().setPosition({b2->layer().position().x + BONE_SIZE.width, b2->layer().position().y});
    // The target keeps pointing straight down: step moves it but does not turn it.
    ikTarget->setTransform(ikGuideRotation(std::numbers::pi / 2));
    stage->addSubview(ikTarget);
}

bool IKView::feedbackLoopOn(std::optional<int64_t> periods) {
    if (!periods) return true;
    // The double remainder keeps k within 0 to 3 for negative counts as well: -1 % 4 is -1, which
    // becomes 3, so the loop is off. A count of 5 gives 1, so it is on. Pairs of periods are used
    // because one swing out and back takes two.
    const int64_t k = ((*periods % 4) + 4) % 4;
    return k == 0 || k == 1;
}

// Both angles are measured from the x axis, not from the previous bone. The first eases from 45°
// to 20° and the second from 0° to -20°; at p = 0.5 they are 32.5° and -10°. At p = 1 the bones
// rise and fall by equal amounts, so the chain's end returns to the root's height, y = 24.
void IKView::step(double p, std::optional<int64_t> periods) {
    if (!b1 || !b2 || !ikTarget || !ikTargetLayer || !hierarchyView) return;
    const bool feedback = feedbackLoopOn(periods);
    const float a = onboardingEase(float(p));
    double theta1 = double((45 * (1 - a) + 20 * a) * float(std::numbers::pi) / 180);
    double theta2 = double((-20 * a) * float(std::numbers::pi) / 180);
    if (feedback) {
        theta1 += ikGuideJitter(ANGLE_JITTER);
        theta2 += ikGuideJitter(ANGLE_JITTER);
    }
    // The joint is computed from the angle after jitter, so the bones stay connected however much
    // they shake.
    const graphics::Point root2{CHAIN_ROOT.x + BONE_SIZE.width * std::cos(theta1),
                                CHAIN_ROOT.y + BONE_SIZE.width * std::sin(theta1)};
    graphics::Point tip{root2.x + BONE_SIZE.width * std::cos(theta2), root2.y + BONE_SIZE.width * std::sin(theta2)};
    // This shift comes after the chain is solved and moves the target alone, pulling it up to 5
    // points away from the second bone's end.
    if (feedback) tip.x += ikGuideJitter(TARGET_JITTER);
    ui::Transaction::begin();
    // Without this the layers could animate each position change implicitly and trail behind the
    // loop, pulling the joints apart. Nothing may return between begin and commit, or the
    // transaction would stay open.
    ui::Transaction::setDisableActions(true);
    b2->layer().setPosition(root2);
    ikTarget->layer().setPosition(tip);
    b1->setTransform(ikGuideRotation(theta1));
    b2->setTransform(ikGuideRotation(theta2));
    graphics::Rect row = ikTargetLayer->frame();
    const double listWidth = hierarchyView->bounds().size.width;
    // Off, the row spans the full 168 points at the top level; on, it moves back to x = 40. The
    // vertical place is left as it was.
    row.origin.x = feedback ? 2 * LIST_INDENT : 0;
    row.size.width = feedback ? listWidth - 2 * LIST_INDENT : listWidth;
    ikTargetLayer->setFrame(row);
    ui::Transaction::commit();
}

void IKView::restartAnimation() {
    if (animationLoop) animationLoop->restart();
}

void IKView::configure(OnboardingViewController& controller) {
    if (!controller.currentScreen<IKTargetChainFeedbackLoopOnboardingScreen>()) return;
    if (controller.overviewLabel) controller.overviewLabel->setText(localized("onboarding.quick_guide"));
    if (controller.titleLabel) controller.titleLabel->setText(localized("onboarding.ik_feedback_loop.title"));
    if (controller.descriptionLabel) controller.descriptionLabel->setText(localized("onboarding.ik_feedback_loop.description"));
}

}  // namespace pemlark
