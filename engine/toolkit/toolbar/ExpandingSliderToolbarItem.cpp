/*
 * Puts a slider that fills the item into an expandable toolbar item and shifts it when the item
 * expands. setUpContents creates the vertical centre constraint, and expand and collapse then
 * change its constant, so they must not run before it.
 */
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

constexpr double SLIDER_Y = -5;
constexpr double COMPACT_WIDTH_FACTOR = 0.8;

}  // namespace

std::shared_ptr<ExpandingSliderToolbarItem> ExpandingSliderToolbarItem::create(std::string title) {
    auto item = built(std::make_shared<ExpandingSliderToolbarItem>());
    item->setTitle(std::move(title));
    return item;
}

ExpandingSliderToolbarItem::ExpandingSliderToolbarItem()
    : ExpandingToolbarItem(graphics::Rect{{0, 0}, SIZE}),
      mSlider(Slider::make(graphics::Rect{{0, SLIDER_Y}, SIZE})) {
    compactWidthFactor = COMPACT_WIDTH_FACTOR;
}

ExpandingSliderToolbarItem::~ExpandingSliderToolbarItem() = default;

void ExpandingSliderToolbarItem::setUpContents() {
    // The slider takes its height from the item, so this minimum also keeps the slider from being
    // squeezed flat.
    heightAnchor().constraintGreaterThanOrEqualToConstant(COLLAPSED_HEIGHT)->setActive(true);
    mSlider->setTranslatesAutoresizingMaskIntoConstraints(false);
    styleSliderWithBigThumb(*mSlider);
    addSubview(mSlider);
    // Kept in a member because expanding and collapsing move the slider through this constraint
    // alone.
    mCenterY = mSlider->centerYAnchor().constraint(centerYAnchor());
    ui::LayoutConstraint::activate({
        mSlider->leftAnchor().constraint(leftAnchor()),
        mCenterY,
        mSlider->widthAnchor().constraint(widthAnchor()),
        mSlider->heightAnchor().constraint(heightAnchor()),
    });
}

ExpandingSliderToolbarItem& ExpandingSliderToolbarItem::set(Slider::OnValueChanged onValueChanged) {
    mSlider->onValueChanged = std::move(onValueChanged);
    return *this;
}

void ExpandingSliderToolbarItem::connect(const std::shared_ptr<EditHistory>& history) {
    // A null history is ignored and leaves the slider's drag recognizer as it was.
    if (history) mSlider->dragRec()->connect(history);
}

void ExpandingSliderToolbarItem::expand() {
    ExpandingToolbarItem::expand();
    // The constant is set, not added to, so repeated calls don't move the slider further; collapse
    // returns it to the centre with 0.
    mCenterY->setConstant(EXPANDED_SLIDER_LIFT);
}

void ExpandingSliderToolbarItem::collapse() {
    ExpandingToolbarItem::collapse();
    mCenterY->setConstant(0);
}

}  // namespace pemlark
