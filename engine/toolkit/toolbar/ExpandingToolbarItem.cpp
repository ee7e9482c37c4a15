#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"

namespace pemlark {

ExpandingToolbarItem::ExpandingToolbarItem(graphics::Rect frame) : ui::View(frame), preferredWidth(frame.size.width) {}

double ExpandingToolbarItem::width() const {
    const double w = dynamicPreferredWidth ? dynamicPreferredWidth() : preferredWidth;
    return compactMode ? w * compactWidthFactor : w;
}

}  // namespace pemlark
