#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"

namespace pemlark {

std::shared_ptr<SingleToolbarButton> SingleToolbarButton::create(const Icon& image, std::string title, double width) {
    return std::make_shared<SingleToolbarButton>(image, std::move(title), width);
}

SingleToolbarButton::SingleToolbarButton(const Icon& image, std::string title, double width)
    : ExpandingToolbarItem(graphics::Rect{{0, 0}, {width, 40}}), mImage(image) {
    setTitle(std::move(title));
}

SingleToolbarButton& SingleToolbarButton::set(std::function<void()> onPress) {
    mOnPress = std::move(onPress);
    return *this;
}

void SingleToolbarButton::press() const {
    if (mOnPress) mOnPress();
}

}  // namespace pemlark
