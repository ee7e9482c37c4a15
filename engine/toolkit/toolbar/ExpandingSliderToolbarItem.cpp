#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"

namespace pemlark {

std::shared_ptr<ExpandingSliderToolbarItem> ExpandingSliderToolbarItem::create(std::string title) {
    auto item = std::make_shared<ExpandingSliderToolbarItem>(std::move(title));
    item->addSubview(item->mSlider);
    return item;
}

ExpandingSliderToolbarItem::ExpandingSliderToolbarItem(std::string title)
    : ExpandingToolbarItem(graphics::Rect{{0, 0}, {206, 50}}), mSlider(Slider::make()) {
    setTitle(std::move(title));
}

ExpandingSliderToolbarItem& ExpandingSliderToolbarItem::set(Slider::OnValueChanged onValueChanged) {
    mSlider->onValueChanged = std::move(onValueChanged);
    return *this;
}

void ExpandingSliderToolbarItem::connect(const std::shared_ptr<EditHistory>& history) {
    if (history) mSlider->dragRec()->connect(history);
}

}  // namespace pemlark
