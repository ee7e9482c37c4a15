#include "engine/toolkit/controls/Slider.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"

namespace pemlark {

std::shared_ptr<Slider> Slider::make(graphics::Rect frame) {
    auto slider = std::make_shared<Slider>(frame);
    slider->addGestureRecognizer(slider->mDragRec);
    return slider;
}

Slider::Slider(graphics::Rect frame) : ui::View(frame), mDragRec(std::make_shared<LongPressGestureRecognizer>()) {
    mDragRec->minimumPressDuration = 0;
}

Slider::~Slider() = default;

void Slider::setValue(float value) {
    mValue = value;
    mNeedsLayout = true;
}

void Slider::layoutIfNeeded() {
    if (!mNeedsLayout) return;
    mNeedsLayout = false;
    ++mLayoutCount;
}

}  // namespace pemlark
