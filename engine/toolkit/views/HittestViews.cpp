/*
 * Overrides hit testing to decide whether a touch stays on a view or falls through; the shield's
 * two overrides share one helper, so both let the same points through.
 */
#include "engine/toolkit/views/HittestViews.hpp"

namespace pemlark {

std::shared_ptr<ui::View> HittestPassthroughView::hitTest(graphics::Point p, const ui::Event* event) {
    auto hit = ui::View::hitTest(p, event);
    return hit.get() == this ? nullptr : hit;
}

bool HittestBlockingView::overPassthrough(graphics::Point p, const ui::Event* event) const {
    // An unset or expired target lets nothing through. The point is converted because pointInside
    // expects the target's coordinates.
    const auto through = passthroughView.lock();
    return through && through->pointInside(convertToView(p, through.get()), event);
}

std::shared_ptr<ui::View> HittestBlockingView::hitTest(graphics::Point p, const ui::Event* event) {
    if (overPassthrough(p, event)) return nullptr;
    return shared_from_this();
}

bool HittestBlockingView::pointInside(graphics::Point p, const ui::Event* event) const {
    return !overPassthrough(p, event) && ui::View::pointInside(p, event);
}

}  // namespace pemlark
