/*
 * Widens the picture's touch area by its handle's bounds, so a touch on the part of the handle
 * beyond the picture's edge still counts as inside the picture.
 */
#include "engine/ui/color/ColorPickerMetalView.hpp"

namespace pemlark {

bool pointInsideHandle(const ui::View& view, const ui::View* handle, graphics::Point p) {
    if (!handle || handle->isHidden()) return false;
    const graphics::Point inHandle = view.convertToView(p, handle);
    const graphics::Rect b = handle->bounds();
    // Tested in the handle's own coordinates with all edges included: a 20 point handle takes x
    // from 0 to 20.
    return inHandle.x >= b.minX() && inHandle.x <= b.maxX() && inHandle.y >= b.minY() && inHandle.y <= b.maxY();
}

bool ColorPickerMetalView::pointInside(graphics::Point p, const ui::Event* event) const {
    const std::shared_ptr<ui::View> h = handle.lock();
    if (pointInsideHandle(*this, h.get(), p)) return true;
    return ui::MetalView::pointInside(p, event);
}

}  // namespace pemlark
