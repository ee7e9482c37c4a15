#pragma once
// The GPU view both pickers draw into: a paused view drawn on demand, which also claims the
// points of its picker's handle where the handle sticks out of it. Main thread only.
#include "platform/ui/controls/MetalView.hpp"

#include <memory>

namespace pemlark {

class ColorPickerMetalView final : public ui::MetalView {
public:
    using ui::MetalView::MetalView;
    std::weak_ptr<ui::View> handle;
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;
};

// Whether p (in view's coordinates) lies inside the handle.
[[nodiscard]] bool pointInsideHandle(const ui::View& view, const ui::View* handle, graphics::Point p);

}  // namespace pemlark
