/*
 * Builds the bar and moves it between its one-row and its opened state. A change of the triangle
 * runs setExpanded, whose animator closure sets the container's height, redraws the mask for it
 * and moves the items. The height is held twice, in the container's constraint and in the value
 * the mask is drawn from, and setContainerHeight writes both together. The items take their state
 * from the triangle and not from mExpanded. compactMode and the preferred spacing and column width
 * reach the layout only through refresh, which ends by evaluating the items' closures.
 */
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {
namespace {

// The triangle's 38 points from y 6 put its centre at 25, the middle of a 50-point row. refresh
// rewrites only x, to 20 or 10, so the right edge ends at 58 or 48, inside the default column of
// 87 or the compact one of 50.
constexpr graphics::Rect DISCLOSURE_FRAME{{20, 6}, {38, 38}};
constexpr double STACK_RIGHT_INSET = 50;
// The mask's S-curve: from (CURVE_START_X, H) to (0, COLLAPSED_CONTAINER_HEIGHT).
constexpr double CURVE_START_X = 44;
constexpr graphics::Point CURVE_CONTROL_1_OFFSET{5, 0};  // x from 0, at H
constexpr double CURVE_CONTROL_2_X = 33;                 // at COLLAPSED_CONTAINER_HEIGHT

}  // namespace

// At 400 by 100 the curve leaves (44, 100), bends by (5, 100) and (33, 50) and ends at (0, 50). At
// a height of 50 all four of its points have y 50, so it lies flat and the outline is the plain
// rectangle: one path with the same elements serves both states.
graphics::Path expandingToolbarMaskPath(double width, double height) {
    const double row = ExpandingToolbar::COLLAPSED_CONTAINER_HEIGHT;
    graphics::Path path;
    path.moveTo({0, 0});
    path.addLineTo({width, 0});
    path.addLineTo({width, height});
    path.addLineTo({CURVE_START_X, height});
    path.addCurveTo({0, row}, {CURVE_CONTROL_1_OFFSET.x, height}, {CURVE_CONTROL_2_X, row});
    path.addLineTo({0, 0});
    path.closeSubpath();
    return path;
}

// Container.

ExpandingView::ExpandingView(graphics::Rect frame)
    : ui::View(frame),
      height(frame.size.height),
      mShapeLayer(std::make_shared<ui::ShapeLayer>()),
      mStackView(std::make_shared<ui::StackView>()) {}

void ExpandingView::setUp() {
    const graphics::Rect frame = this->frame();
    ui::StackView& stack = *mStackView;
    // At 800 points wide with a column of 87 the stack gets 800 - 87 - 50 = 663 points, and its
    // right margin takes another 19 from the items.
    stack.setFrame({{disclosureWidth, 0}, {frame.size.width - disclosureWidth - STACK_RIGHT_INSET, frame.size.height}});
    stack.setTranslatesAutoresizingMaskIntoConstraints(false);
    stack.setInsetsLayoutMarginsFromSafeArea(false);
    stack.setDistribution(ui::StackViewDistribution::equalCentering);
    stack.setAlignment(ui::StackViewAlignment::center);
    stack.setLayoutMarginsRelativeArrangement(true);
    // A stack has no margins of its own but this right one (a plain view's 8 would squeeze a
    // 40-point item out of a 50-point row).
    stack.setLayoutMargins({0, 0, 0, ExpandingToolbar::RIGHT_LAYOUT_MARGIN});
    addSubview(mStackView);
    // Kept in a member, unlike the other three, because refresh moves the stack's left edge when
    // the disclosure column changes width.
    mStackLeft = stack.leftAnchor().constraint(leftAnchor(), disclosureWidth);
    ui::LayoutConstraint::activate({
        mStackLeft,
        stack.rightAnchor().constraint(rightAnchor(), -STACK_RIGHT_INSET),
        stack.topAnchor().constraint(topAnchor()),
        stack.bottomAnchor().constraint(bottomAnchor()),
    });

    const graphics::Rect b = bounds();
    mShapeLayer->setBounds(b);
    mShapeLayer->setFrame(b);
    mShapeLayer->setFillColor(graphics::Color{0, 0, 0, 1});
    mShapeLayer->setPath(expandingToolbarMaskPath(b.width(), height));
    layer().setMask(mShapeLayer);
    stack.setSpacing(spacing);
    mStackLeft->setConstant(disclosureWidth);
}

ExpandingView::~ExpandingView() = default;

// Runs on each layout pass, so the mask follows a new width at once. Actions are off because a
// path set on the layer could otherwise start an animation of its own.
void ExpandingView::placeMask() {
    mShapeLayer->setFrame(bounds());
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    mShapeLayer->setPath(expandingToolbarMaskPath(bounds().width(), height));
    ui::Transaction::commit();
}

void ExpandingView::layoutSubviews() {
    ui::View::layoutSubviews();
    placeMask();
}

void ExpandingView::updateMask(double animationDuration) {
    const graphics::Path path = expandingToolbarMaskPath(bounds().width(), height);
    mShapeLayer->setFrame(bounds());
    ui::BasicAnimation animation;
    animation.keyPath = "path";
    // Read before the new path is stored below; afterwards both ends of the animation would be the
    // same. The animation shows the movement, and the stored path is what remains when it ends.
    animation.fromPath = mShapeLayer->path();
    animation.toPath = path;
    animation.duration = animationDuration;
    animation.timingFunction = ui::TimingFunction::easeInEaseOut();
    mShapeLayer->addAnimation(animation, "path");
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    mShapeLayer->setPath(path);
    ui::Transaction::commit();
}

// Bar.

std::shared_ptr<ExpandingToolbar> ExpandingToolbar::make(graphics::Rect frame) {
    auto bar = std::make_shared<ExpandingToolbar>(frame);
    bar->setUp();
    const std::weak_ptr<ExpandingToolbar> weak = bar;
    // The bar owns the triangle and the triangle owns this closure, so a strong pointer here would
    // keep the bar alive for good.
    bar->mDisclosure->valueDidChange = [weak](bool open) {
        if (const auto self = weak.lock()) self->setExpanded(open);
    };
    return bar;
}

ExpandingToolbar::ExpandingToolbar(graphics::Rect frame)
    : ui::View(frame), mContainer(std::make_shared<ExpandingView>(bounds())) {}

void ExpandingToolbar::setUp() {
    const graphics::Rect frame = this->frame();
    mContainer->setUp();
    mContainer->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mContainer);
    mContainer->setBackgroundColor(theme::colors().background_2);
    mContainerHeight = mContainer->heightAnchor().constraintEqualToConstant(frame.size.height);
    ui::LayoutConstraint::activate({
        mContainer->leftAnchor().constraint(leftAnchor()),
        mContainer->rightAnchor().constraint(rightAnchor()),
        mContainer->topAnchor().constraint(topAnchor()),
        mContainerHeight,
    });

    mDisclosure = DisclosureTriangleView::make();
    mDisclosure->setFrame(DISCLOSURE_FRAME);
    mDisclosure->setAccessibilityIdentifier("expandingToolbar.disclosure");
    addSubview(mDisclosure);
    mDisclosure->button()->setTintColor(theme::colors().foreground_70);
}

ExpandingToolbar::~ExpandingToolbar() = default;

double ExpandingToolbar::disclosureWidth() const {
    // Tested before compactMode, so a compact bar that cannot expand gets 0 and not 50, and its
    // items start at the left edge.
    if (!expandable) return 0;
    return compactMode ? COMPACT_DISCLOSURE_WIDTH : preferredDisclosureWidth;
}

void ExpandingToolbar::removeAllItems() {
    mItems.clear();
    // A copy, so that removing views from the stack cannot disturb the loop.
    const std::vector<std::shared_ptr<ui::View>> arranged = mContainer->stackView()->arrangedSubviews();
    for (const auto& view : arranged) {
        mContainer->stackView()->removeArrangedSubview(*view);
        view->removeFromSuperview();
    }
}

void ExpandingToolbar::addItems(const std::vector<std::shared_ptr<ExpandingToolbarItem>>& items) {
    const auto self = std::static_pointer_cast<ExpandingToolbar>(shared_from_this());
    for (const auto& item : items) {
        mItems.push_back(item);
        mContainer->stackView()->addArrangedSubview(item);
        // Gives the item its way back to the bar; until then its expand and collapse have no
        // duration to use and do not animate.
        item->setExpandingToolbar(self);
    }
}

void ExpandingToolbar::setSpacing(double spacing, const ExpandingToolbarItem& after) {
    mContainer->stackView()->setCustomSpacing(spacing, after);
}

// Widths, spacing and column are set before updateItemExpansion lays the items out. refreshItems
// comes after the loop that hands down compactMode, because a dynamic width is scaled by that
// mode.
void ExpandingToolbar::refresh() {
    if (!expandable) {
        // An open triangle is closed first, and its handler, called by hand, takes the container
        // back through setExpanded(false). Once it is closed, later refreshes do not call the
        // handler again.
        if (mDisclosure->isOpen()) {
            mDisclosure->set(false, false, false);
            if (mDisclosure->valueDidChange) mDisclosure->valueDidChange(false);
            mDisclosure->setTransform(graphics::AffineTransform::identity);
        }
        mDisclosure->setHidden(true);
    }
    for (const auto& item : mItems) {
        // The font is set only when the mode changes. A new item starts with compactMode false and
        // a 16-point title, so its first refresh in a compact bar switches it to 12, and in a
        // regular bar it needs nothing.
        const bool changed = item->compactMode != compactMode;
        item->compactMode = compactMode;
        item->updateWidth();
        if (changed)
            item->label()->setFont(
                theme::sized(theme::fontPrimaryMedium(), compactMode ? ExpandingToolbarItem::COMPACT_TITLE_FONT_SIZE
                                                                     : ExpandingToolbarItem::TITLE_FONT_SIZE));
    }
    const double s = defaultSpacing();
    mContainer->spacing = s;
    mContainer->stackView()->setSpacing(s);
    const double d = disclosureWidth();
    mContainer->disclosureWidth = d;
    mContainer->stackViewLeftConstraint()->setConstant(d);
    graphics::Rect triangle = mDisclosure->frame();
    triangle.origin.x = compactMode ? COMPACT_DISCLOSURE_X : DISCLOSURE_X;
    mDisclosure->setFrame(triangle);
    updateItemExpansion();
    refreshItems();
}

void ExpandingToolbar::updateItemExpansion() {
    const bool open = mDisclosure->isOpen();
    for (const auto& item : mItems) {
        if (open)
            item->expand();
        else
            item->collapse();
        item->setNeedsLayout();
        item->layoutIfNeeded();
    }
}

// Without a tintCondition the highlight stays as last set; without an enabledCondition the item
// counts as enabled. onRefreshContents runs last and so sees the new tint, state and width.
void ExpandingToolbar::refreshItems() {
    for (const auto& item : mItems) {
        if (item->tintCondition) item->setTinted(item->tintCondition());
        const bool enabled = item->enabledCondition ? item->enabledCondition() : true;
        item->setAlpha(enabled ? 1 : 0.6);
        item->setUserInteractionEnabled(enabled);
        if (item->dynamicPreferredWidth) item->updateWidth();
        if (item->onRefreshContents) item->onRefreshContents();
    }
}

// The triangle must already stand at the wanted state, because the items read it, while the
// argument chooses between expandContents and collapseContents. A run still active is stopped
// first so that it does not compete with the new one.
void ExpandingToolbar::setExpanded(bool expanded) {
    if (mAnimator && mAnimator->state() == ui::AnimatingState::active) mAnimator->stopAnimation(true);
    const std::weak_ptr<ExpandingToolbar> weak = std::static_pointer_cast<ExpandingToolbar>(shared_from_this());
    mAnimator = ui::Animator::make(animationDuration, ui::AnimationCurve::easeInOut, [weak, expanded] {
        const auto self = weak.lock();
        if (!self) return;
        if (expanded)
            self->expandContents();
        else
            self->collapseContents();
    });
    mAnimator->startAnimation();
    mExpanded = expanded;
    if (onExpansionChanged) onExpansionChanged();
}

// The container is set to 100 before the items ask for 60, which a 50-point row could not hold.
void ExpandingToolbar::expandContents() {
    setContainerHeight(EXPANDED_CONTAINER_HEIGHT);
    mContainer->updateMask(animationDuration);
    updateItemExpansion();
    layoutIfNeeded();
}

// The reverse order of expandContents: the items go back to 40 before the container drops to 50.
// In both, updateMask has to follow setContainerHeight, since it draws for the stored height.
void ExpandingToolbar::collapseContents() {
    updateItemExpansion();
    setContainerHeight(COLLAPSED_CONTAINER_HEIGHT);
    mContainer->updateMask(animationDuration);
    layoutIfNeeded();
}

void ExpandingToolbar::setContainerHeight(double height) {
    mContainerHeight->setConstant(height);
    mContainer->height = height;
}

// With the bar 50 high and the container 100, a point at y 80 is outside the bar but inside the
// container. It is converted first, as the container tests points in its own coordinates.
bool ExpandingToolbar::pointInside(graphics::Point p, const ui::Event* event) const {
    return mContainer->pointInside(mContainer->convertFromView(p, this), event);
}

}  // namespace pemlark
