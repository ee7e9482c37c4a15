/*
 * Builds a small mock editor from plain views and drives it with one looping phase from 0 to 1.
 * The constructor lays out the parts once and keeps weak references to those that change later;
 * make() then attaches the loop, whose ticks arrive in applyAnimationPhase. That method works out
 * highlights, blur and button alphas from the phase it is given and keeps no state of its own
 * between ticks. configure is independent of the loop: it picks the texts and hides either the bar
 * or the tool column, while the hidden part goes on being updated.
 */
#include "engine/ui/onboarding/EffectsOnboarding.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/controls/VisualEffectView.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {
namespace {

constexpr graphics::Rect EFFECTS_GUIDE_CANVAS{{0, 80}, {400, 170}};
constexpr double EFFECTS_GUIDE_BUTTON = 46;
constexpr double EFFECTS_GUIDE_HIGHLIGHT_RADIUS = 4;

std::shared_ptr<ui::View> effectsGuideBox(graphics::Rect frame, ui::Color color, double radius) {
    auto box = std::make_shared<ui::View>(frame);
    box->setBackgroundColor(onboardingColor(color));
    box->layer().setCornerRadius(radius);
    return box;
}

std::shared_ptr<ui::ImageView> effectsGuideIcon(const Icon& icon, graphics::Rect frame) {
    auto view = std::make_shared<ui::ImageView>(icon.image());
    view->setFrame(frame);
    view->setContentMode(ui::ContentMode::scaleAspectFit);
    view->setTintColor(onboardingColor(theme::colors().foreground.withAlphaComponent(0.9)));
    return view;
}

// The press's alpha: down to 0.6 over the first 80 % of the window, 0.5 there, back to 1.
double effectsGuidePressAlpha(double s) {
    // Past 80 % the progress is folded back so that one formula serves both directions: s = 0.9
    // becomes 1 - 0.1 / 0.2 = 0.5, giving alpha 0.75, and s = 1 becomes 0, giving full alpha. The
    // input is expected within 0 to 1; nothing clamps it.
    if (s >= 0.8) s = 1 - (s - 0.8) / 0.2;
    return 1 - 0.5 * s;
}

}  // namespace

// The loop is attached here and not in the constructor because its callback needs a weak pointer
// to the view, which exists once make_shared has returned. The view owns the loop, so a strong
// capture would form a cycle and neither would be freed. A view constructed directly has no loop,
// and restartAnimation then does nothing.
std::shared_ptr<EffectsOnboardingView> EffectsOnboardingView::make() {
    auto view = std::make_shared<EffectsOnboardingView>();
    view->effectAnimationLoop = UIAnimationLoop::make(LOOP_DURATION, LoopMode::normal,
                                                      [weak = std::weak_ptr<EffectsOnboardingView>(view)](double t) {
                                                          if (const auto self = weak.lock()) self->applyAnimationPhase(t);
                                                      });
    return view;
}

EffectsOnboardingView::EffectsOnboardingView() {
    const auto& c = theme::colors();
    const graphics::Rect button{{120, 2}, {EFFECTS_GUIDE_BUTTON, EFFECTS_GUIDE_BUTTON}};
    auto bar = effectsGuideBox({{0, 250}, {400, 50}}, c.background_3, 0);
    bar->setAccessibilityIdentifier("onboarding.effects.timeline");
    auto fxHighlight = effectsGuideBox(button, c.accent_3, EFFECTS_GUIDE_HIGHLIGHT_RADIUS);
    auto fx = effectsGuideIcon(Icon::features_effects, button);
    // The highlight goes in before the icon so that the icon is drawn over it; the two share one
    // frame.
    bar->addSubview(fxHighlight);
    bar->addSubview(fx);
    addSubview(bar);

    auto canvas = effectsGuideBox(EFFECTS_GUIDE_CANVAS, ui::Color::white(1), 0);
    // An 80-point square with radius 40 is a full circle, and the origin (160, 45) puts its centre
    // at (200, 85), the middle of the 400 × 170 canvas.
    canvas->addSubview(effectsGuideBox({{160, 45}, {80, 80}}, ui::Color(theme::accent_yellow.r(), theme::accent_yellow.g(),
                                                                        theme::accent_yellow.b(), 1),
                                       40));
    addSubview(canvas);
    // The blur is a later sibling with the canvas's own frame, so hiding it by alpha uncovers the
    // sharp disc. The tool column must be added after it, because it overlaps the left 50 points
    // of the canvas and would otherwise be blurred too.
    auto blur = std::make_shared<ui::VisualEffectView>(ui::BlurEffect::make(ui::BlurEffectStyle::light), EFFECTS_GUIDE_CANVAS);
    blur->setAccessibilityIdentifier("onboarding.effects.blur");
    addSubview(blur);

    auto column = effectsGuideBox({{0, 80}, {50, 170}}, c.background_3, 0);
    column->setAccessibilityIdentifier("onboarding.effects.sidebar");
    const graphics::Rect brushFrame{{2, 62}, {EFFECTS_GUIDE_BUTTON, EFFECTS_GUIDE_BUTTON}};
    const graphics::Rect transformFrame{{2, 12}, {EFFECTS_GUIDE_BUTTON, EFFECTS_GUIDE_BUTTON}};
    auto brushHighlight = effectsGuideBox(brushFrame, c.accent_3, EFFECTS_GUIDE_HIGHLIGHT_RADIUS);
    auto brush = effectsGuideIcon(Icon::tools_brush, brushFrame);
    auto transformHighlight = effectsGuideBox(transformFrame, c.accent_3, EFFECTS_GUIDE_HIGHLIGHT_RADIUS);
    auto transform = effectsGuideIcon(Icon::tools_pointer, transformFrame);
    // The element type is spelled out because the braces mix View and ImageView pointers, from
    // which no common type can be deduced.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{brushHighlight, brush, transformHighlight, transform})
        column->addSubview(v);
    addSubview(column);

    // These members are weak: once the locals go out of scope the view tree is what holds the
    // parts, so users lock before touching them.
    blurView = blur;
    timeline = bar;
    fxButtonHighlight = fxHighlight;
    fxButton = fx;
    sidebar = column;
    transformToolButtonHighlight = transformHighlight;
    transformToolButton = transform;
    brushToolButtonHighlight = brushHighlight;
    brushToolButton = brush;
}

void EffectsOnboardingView::restartAnimation() {
    if (effectAnimationLoop) effectAnimationLoop->restart();
}

void EffectsOnboardingView::applyAnimationPhase(double t) {
    const auto set = [](const std::weak_ptr<ui::View>& weak, double alpha) {
        if (const auto v = weak.lock()) v->setAlpha(alpha);
    };
    // Everything tied to the effect flips together at 0.5, exactly where the brush press ends, so
    // the press is seen to cause the change.
    const bool effectOn = t < SWITCH;
    set(fxButtonHighlight, effectOn ? 1 : 0);
    set(brushToolButtonHighlight, effectOn ? 0 : 1);
    set(transformToolButtonHighlight, effectOn ? 1 : 0);
    set(blurView, effectOn ? 1 : 0);
    const bool brushPressed = t >= BRUSH_PRESS && t < SWITCH;
    const bool transformPressed = t >= TRANSFORM_PRESS;
    // Full alpha is written again outside the press windows, since the last tick inside a window
    // may fall short of s = 1 and leave a button dimmed.
    if (!brushPressed && !transformPressed) {
        set(brushToolButton, 1);
        set(transformToolButton, 1);
        set(fxButton, 1);
        return;
    }
    // Both windows have the same length, so progress is the distance from the window's start: t =
    // 0.46 gives 0.04 / 0.08 = 0.5 and alpha 0.75. The effects button dims together with the
    // pressed tool.
    const double alpha = effectsGuidePressAlpha((t - (brushPressed ? BRUSH_PRESS : TRANSFORM_PRESS)) / PRESS_LENGTH);
    set(fxButton, alpha);
    set(brushPressed ? brushToolButton : transformToolButton, alpha);
}

void EffectsOnboardingView::configure(OnboardingViewController& controller) {
    const std::optional<EffectsOnboardingScreen> page = controller.currentScreen<EffectsOnboardingScreen>();
    if (!page) return;
    if (controller.overviewLabel) controller.overviewLabel->setText(localized("onboarding.quick_guide"));
    if (controller.titleLabel) controller.titleLabel->setText(localized("effects"));
    const bool first = *page == EffectsOnboardingScreen::effectsButton;
    if (controller.descriptionLabel)
        controller.descriptionLabel->setText(
            localized(first ? "onboarding.effects.fx_button" : "onboarding.effects.tools_auto_disable"));
    // The canvas and its blur stay visible on both pages; the bar and the tool column take turns.
    if (const auto v = timeline.lock()) v->setHidden(!first);
    if (const auto v = sidebar.lock()) v->setHidden(first);
}

}  // namespace pemlark
