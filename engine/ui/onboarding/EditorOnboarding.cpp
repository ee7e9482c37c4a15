/*
 * Builds a small mock editor out of plain views and switches it between three guide pages. The
 * constructor creates every piece once, and configure then sets the controller's texts, places its
 * arrow and hides the pieces that don't belong to the current page. The timeline page also runs a
 * looping animation that moves the mock timeline and the controller's arrow together. The other
 * pages stop that loop before placing the arrow, since both write the arrow's centre.
 */
#include "engine/ui/onboarding/EditorOnboarding.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/PopoverOutline.hpp"
#include "engine/ui/onboarding/IndicatorArrow.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

constexpr double EDITOR_GUIDE_ICON = 35;
constexpr graphics::Size ACTIONS_TITLE_SIZE{100, 19};
// Centred on x = 58 + 100 = 158, the same x that ARROW_ACTIONS_X gives the indicator arrow.
constexpr graphics::Rect EDITOR_GUIDE_POPOVER{{58, 54}, {200, 175}};
constexpr double EDITOR_GUIDE_ROW_PITCH = 54;

// An empty radius leaves the layer's corner radius untouched, while 0 sets it explicitly.
std::shared_ptr<ui::View> editorGuideBox(graphics::Rect frame, ui::Color color, std::optional<double> radius) {
    auto box = std::make_shared<ui::View>(frame);
    box->setBackgroundColor(onboardingColor(color));
    if (radius) box->layer().setCornerRadius(*radius);
    return box;
}

// The frame starts at the origin, and callers then move the icon within its bar or column. Its
// size equals BAR, so an icon fills a bar's thickness.
std::shared_ptr<ui::ImageView> makeIconView(const Icon& icon) {
    auto view = std::make_shared<ui::ImageView>(icon.image());
    view->setFrame({{0, 0}, {EDITOR_GUIDE_ICON, EDITOR_GUIDE_ICON}});
    view->setTintColor(onboardingColor(theme::colors().foreground.withAlphaComponent(0.9)));
    view->setContentMode(ui::ContentMode::scaleAspectFit);
    return view;
}

// With y growing downwards a positive angle turns clockwise: at pi / 2 the matrix is {0, 1, -1,
// 0}, which takes (0, 1), pointing down, to (-1, 0), pointing left.
graphics::AffineTransform editorGuideRotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

}  // namespace

OnboardingDummyEditor::OnboardingDummyEditor() : OnboardingView() {
    const auto& c = theme::colors();
    setBackgroundColor(onboardingColor(c.background_0));
    // The resting timeline runs from y = 265 to 427 in a view 300 high. Clipping cuts it down to
    // its top 35 points, the bar.
    setClipsToBounds(true);
    addSubview(editorGuideBox({{85, 69}, {220, 162}}, c.foreground.withAlphaComponent(0.4), 0));
    auto topBar = editorGuideBox({{0, 0}, {SIZE.width, BAR}}, c.background_3, 0);
    addSubview(topBar);
    addSubview(editorGuideBox({{0, 0}, {BAR, SIZE.height}}, c.background_3, 0));
    addSubview(editorGuideBox({{SIZE.width - BAR, 0}, {BAR, SIZE.height}}, c.background_3, 0));

    // Added after the canvas and the side bars, so it covers them as it slides up.
    timeline = editorGuideBox({{0, TIMELINE_REST_Y}, {SIZE.width, TIMELINE_HEIGHT}}, c.background_1, std::nullopt);
    addSubview(timeline);
    auto bar = editorGuideBox({{0, 0}, {SIZE.width, BAR}}, c.background_3, 0);
    timeline->addSubview(bar);
    const ui::Color drawing = c.foreground.withAlphaComponent(0.8);
    // Frames are in the timeline's own coordinates and stack in list order, so the translucent
    // shade and the two thin lines must follow the drawings they cover. The drawing from x = 212
    // to 332, for example, is shaded from 272 on. The strips add up to the full height: 35 + 22 +
    // 35 + 35 + 35 = 162.
    for (const auto& [frame, color, radius] : std::initializer_list<std::tuple<graphics::Rect, ui::Color, double>>{
             {{{0, 35}, {400, 22}}, c.background_3, 0},
             {{{0, 127}, {400, 35}}, c.background_3, 0},
             {{{0, 57}, {92, 35}}, c.background_4, 2},
             {{{0, 92}, {92, 35}}, c.background_4, 2},
             {{{92, 57}, {60, 35}}, drawing, 4},
             {{{152, 92}, {60, 35}}, drawing, 4},
             {{{212, 92}, {120, 35}}, drawing, 4},
             {{{272, 35}, {60, 22}}, c.accent, 2},
             {{{272, 57}, {60, 70}}, c.background_0.withAlphaComponent(0.4), 0},
             {{{272, 50}, {1, 77}}, c.accent, 0},
             {{{331, 50}, {1, 77}}, c.accent, 0}})
        timeline->addSubview(editorGuideBox(frame, color, radius));

    auto play = makeIconView(Icon::playback_controls_play);
    ejectButton = makeIconView(Icon::playback_controls_eject);
    unEjectButton = makeIconView(Icon::playback_controls_un_eject);
    // Play in the bar's middle; eject and un-eject against its right edge.
    play->setFrame({{(SIZE.width - EDITOR_GUIDE_ICON) / 2, 0}, {EDITOR_GUIDE_ICON, EDITOR_GUIDE_ICON}});
    ejectButton->setFrame({{SIZE.width - EDITOR_GUIDE_ICON, 0}, {EDITOR_GUIDE_ICON, EDITOR_GUIDE_ICON}});
    // Both icons share one place in the moving bar, so swapping their alphas looks like one button
    // changing.
    unEjectButton->setFrame(ejectButton->frame());
    for (const auto& icon : {play, ejectButton, unEjectButton}) bar->addSubview(icon);
    play->setAccessibilityIdentifier("onboarding.editor.play");
    ejectButton->setAccessibilityIdentifier("onboarding.editor.eject");
    unEjectButton->setAccessibilityIdentifier("onboarding.editor.un_eject");
    timelineButtons = {play, ejectButton};
    // The demonstration starts closed, with eject showing. The animation swaps the pair by alpha,
    // while configure hides play and eject through their hidden flag.
    unEjectButton->setAlpha(0);

    // The column between the bars, six icons with their centres evenly apart, the first and the
    // last against its ends.
    toolButtons = std::make_shared<ui::View>(graphics::Rect{{0, BAR}, {BAR, SIZE.height - 2 * BAR}});
    const Icon* tools[] = {&Icon::tools_pointer, &Icon::tools_brush, &Icon::tools_eraser,
                           &Icon::tools_fill,    &Icon::tools_text,  &Icon::tools_path};
    // (300 - 70 - 35) / 5 = 39, so the icons start at 0, 39, and so on up to 195, and the last
    // ends at 230, the column's height.
    const double pitch = (SIZE.height - 2 * BAR - EDITOR_GUIDE_ICON) / double(std::size(tools) - 1);
    for (size_t i = 0; i < std::size(tools); ++i) {
        auto icon = makeIconView(*tools[i]);
        icon->setFrame({{0, double(i) * pitch}, {EDITOR_GUIDE_ICON, EDITOR_GUIDE_ICON}});
        toolButtons->addSubview(icon);
    }
    toolButtons->setAccessibilityIdentifier("onboarding.editor.tools");
    // Index 2 is the left bar, the third subview added above. Adding or reordering a subview
    // before it would put the tools in another view.
    subviews()[2]->addSubview(toolButtons);

    // Centred 157 points from the left edge, on the top bar's middle.
    actionsButton = std::make_shared<ui::Label>(
        graphics::Rect{{ACTIONS_CENTER_X - ACTIONS_TITLE_SIZE.width / 2, (BAR - ACTIONS_TITLE_SIZE.height) / 2},
                       ACTIONS_TITLE_SIZE});
    actionsButton->setText(localized("actions"));
    actionsButton->setFont(theme::sized(theme::fontPrimary(), 16));
    actionsButton->setTextColor(onboardingColor(c.foreground));
    actionsButton->setTextAlignment(ui::TextAlignment::center);
    actionsButton->setAccessibilityIdentifier("onboarding.editor.actions");
    addSubview(actionsButton);

    actionsPopover = std::make_shared<ui::View>(EDITOR_GUIDE_POPOVER);
    actionsPopover->setAccessibilityIdentifier("onboarding.editor.actions_menu");
    auto outline = std::make_shared<ui::ShapeLayer>();
    // The shape layer is given colours already resolved for the theme's style at construction.
    const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(currentTheme())};
    outline->setPath(popoverOutlinePath({EDITOR_GUIDE_POPOVER.size.width, EDITOR_GUIDE_POPOVER.size.height, 14, 14,
                                         PopoverArrowDirection::up, {EDITOR_GUIDE_POPOVER.size.width / 2, -14}, true}));
    outline->setFillColor(c.panelBackground.resolved(traits));
    outline->setStrokeColor(c.separator.resolved(traits));
    outline->setLineWidth(1);
    // Added before the rows, so the outline's fill lies behind their icons and labels.
    actionsPopover->layer().addSublayer(outline);
    const std::pair<const Icon*, const char*> rows[] = {
        {&Icon::actions_export, "export"}, {&Icon::actions_settings, "settings"}, {&Icon::actions_help, "help"}};
    // Rows start at 6, 60 and 114. The last icon ends at 164, inside the popover's height of 175.
    double y = 6;
    for (const auto& [icon, key] : rows) {
        auto image = std::make_shared<ui::ImageView>(icon->image());
        image->setFrame({{6, y}, {50, 50}});
        image->setTintColor(onboardingColor(c.foreground));
        image->setContentMode(ui::ContentMode::scaleAspectFit);
        actionsPopover->addSubview(image);
        auto label = std::make_shared<ui::Label>(graphics::Rect{{68, y + 14}, {120, 24}});
        label->setText(localized(key));
        label->setFont(theme::sized(theme::fontPrimary(), 20));
        label->setTextColor(onboardingColor(c.foreground));
        actionsPopover->addSubview(label);
        y += EDITOR_GUIDE_ROW_PITCH;
    }
    addSubview(actionsPopover);
}

// Run for each page. Without a current screen it changes nothing, and a missing label or arrow is
// simply skipped.
void OnboardingDummyEditor::configure(OnboardingViewController& controller) {
    const std::optional<EditorOnboardingScreen> page = controller.currentScreen<EditorOnboardingScreen>();
    if (!page) return;
    if (controller.overviewLabel) controller.overviewLabel->setText(localized("onboarding.overview"));
    if (controller.descriptionLabel) controller.descriptionLabel->setText("");
    const std::shared_ptr<IndicatorArrow>& arrow = controller.arrow;
    if (arrow) arrow->setHidden(false);
    // The arrow is positioned from this frame, so the view must already be laid out, and the arrow
    // must share its superview's coordinates.
    const graphics::Rect f = frame();
    switch (*page) {
        case EditorOnboardingScreen::timeline:
            if (controller.titleLabel) controller.titleLabel->setText(localized("timeline"));
            if (arrow) {
                // The resting bar's middle: 300 - 17.5 = 282.5, which is also 265 + 17.5.
                arrow->setCenter({f.maxX() + ARROW_SIDE_OFFSET, f.maxY() - ARROW_BAR_OFFSET});
                arrow->setTransform(editorGuideRotation(std::numbers::pi / 2));
            }
            if (!mIsPlayingTimelineAnimation) playTimelineAnimation(arrow);
            break;
        case EditorOnboardingScreen::actions:
            // Stopped before the arrow is placed, as the running animation would otherwise go on
            // moving it.
            stopTimelineAnimation();
            if (controller.titleLabel) controller.titleLabel->setText(localized("actions"));
            if (arrow) {
                arrow->setCenter({f.minX() + ARROW_ACTIONS_X, f.minY() - ARROW_BAR_OFFSET});
                arrow->setTransform(editorGuideRotation(0));
            }
            break;
        case EditorOnboardingScreen::tools:
            stopTimelineAnimation();
            if (controller.titleLabel) controller.titleLabel->setText(localized("tools"));
            if (arrow) {
                arrow->setCenter({f.minX() - ARROW_SIDE_OFFSET, (f.minY() + f.maxY()) / 2});
                arrow->setTransform(editorGuideRotation(-std::numbers::pi / 2));
            }
            break;
    }
    if (toolButtons) toolButtons->setHidden(*page != EditorOnboardingScreen::tools);
    for (const auto& b : timelineButtons) b->setHidden(*page != EditorOnboardingScreen::timeline);
    if (actionsButton) actionsButton->setHidden(*page != EditorOnboardingScreen::actions);
    if (actionsPopover) actionsPopover->setHidden(*page != EditorOnboardingScreen::actions);
}

void OnboardingDummyEditor::playTimelineAnimation(const std::shared_ptr<ui::View>& arrow) {
    // Only one loop may run, since a second would animate the same views and replace the stored
    // animator.
    if (mIsPlayingTimelineAnimation) return;
    mIsPlayingTimelineAnimation = true;
    // The keyframes hold the views weakly, so the animator stored in this object doesn't keep them
    // alive. A view that has gone, or a null arrow, is skipped.
    const std::weak_ptr<ui::View> weakEject = ejectButton, weakUnEject = unEjectButton, weakTimeline = timeline,
                                  weakArrow = arrow;
    const graphics::Rect f = frame();
    const auto set = [](const std::weak_ptr<ui::View>& weak, const std::function<void(ui::View&)>& change) {
        if (const auto v = weak.lock()) change(*v);
    };
    const auto alpha = [set](const std::weak_ptr<ui::View>& weak, double a) {
        set(weak, [a](ui::View& v) { v.setAlpha(a); });
    };
    const auto timelineAt = [set](const std::weak_ptr<ui::View>& weak, double y) {
        set(weak, [y](ui::View& v) {
            graphics::Rect r = v.frame();
            r.origin = {0, y};
            v.setFrame(r);
        });
    };
    const auto arrowAt = [set](const std::weak_ptr<ui::View>& weak, graphics::Point p) {
        set(weak, [p](ui::View& v) { v.setCenter(p); });
    };
    // Keyframes give their start and length as fractions of the four seconds: the slide open at
    // 0.25 for 0.1 starts after 1 second and takes 0.4. A round ends in the state it began with,
    // so the next one follows without a jump.
    mTimelineAnimator = ui::Animator::make(TIMELINE_PERIOD, ui::AnimationCurve::linear, [=] {
        using A = ui::Animator;
        A::addKeyframe(0, 0, [=] { arrowAt(weakArrow, {f.maxX() + ARROW_SIDE_OFFSET, f.maxY() - 17}); });
        A::addKeyframe(0.15, 0.05, [=] { alpha(weakEject, 0.5); });
        A::addKeyframe(0.2, 0.05, [=] { alpha(weakEject, 1); });
        // Both moves share one keyframe so that the arrow stays level with the bar: 138 + 17.5 =
        // 155.5, the arrow's open offset.
        A::addKeyframe(0.25, 0.1, [=] {
            timelineAt(weakTimeline, TIMELINE_OPEN_Y);
            arrowAt(weakArrow, {f.maxX() + ARROW_SIDE_OFFSET, f.minY() + ARROW_OPEN_OFFSET});
        });
        // Zero length makes the swap instant, and it comes exactly when the slide ends, at 0.25 +
        // 0.1.
        A::addKeyframe(0.35, 0, [=] {
            alpha(weakEject, 0);
            alpha(weakUnEject, 1);
        });
        A::addKeyframe(0.7, 0.05, [=] { alpha(weakUnEject, 0.5); });
        A::addKeyframe(0.75, 0.05, [=] { alpha(weakUnEject, 1); });
        // 300 - 35 = 265, the resting position again.
        A::addKeyframe(0.8, 0.1, [=] {
            timelineAt(weakTimeline, SIZE.height - BAR);
            arrowAt(weakArrow, {f.maxX() + ARROW_SIDE_OFFSET, f.maxY() - ARROW_BAR_OFFSET});
        });
        A::addKeyframe(0.9, 0, [=] {
            alpha(weakEject, 1);
            alpha(weakUnEject, 0);
        });
    });
    // shared_from_this needs a shared_ptr to own this view already, so the animation can't be
    // started from the constructor.
    const std::weak_ptr<OnboardingDummyEditor> weakSelf =
        std::static_pointer_cast<OnboardingDummyEditor>(shared_from_this());
    // Each round starts the next. The flag has to be cleared first, or the check at the top of
    // playTimelineAnimation would return and the loop would end. Once the view has gone, no
    // further round starts.
    mTimelineAnimator->addCompletion([weakSelf, weakArrow](ui::AnimatingPosition) {
        const auto self = weakSelf.lock();
        if (!self) return;
        self->mIsPlayingTimelineAnimation = false;
        self->mTimelineAnimator.reset();
        self->playTimelineAnimation(weakArrow.lock());
    });
    mTimelineAnimator->startAnimation();
}

// Also called when nothing runs, as on the first page: it then just puts the timeline at rest.
void OnboardingDummyEditor::stopTimelineAnimation() {
    if (mTimelineAnimator) mTimelineAnimator->stopAnimation(true);
    mTimelineAnimator.reset();
    if (timeline) {
        graphics::Rect r = timeline->frame();
        r.origin = {0, TIMELINE_REST_Y};
        timeline->setFrame(r);
    }
    // Cleared here because the completion that normally does it is not run. Left set, it would
    // keep the timeline page from starting the loop again.
    mIsPlayingTimelineAnimation = false;
}

}  // namespace pemlark
