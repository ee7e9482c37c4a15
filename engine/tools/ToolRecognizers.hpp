#pragma once
// The canvas recognisers the editing tools make alike. Each holds its tool weakly and calls one of
// the tool's handlers; a tool gone or off its canvas is not called.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark {

// A tap handed to the tool as its location in the canvas view.
template <class Tool>
[[nodiscard]] std::shared_ptr<TapGestureRecognizer> makeCanvasTapRecognizer(std::weak_ptr<Tool> weak,
                                                                             void (Tool::*handleTap)(Float2)) {
    return std::make_shared<TapGestureRecognizer>([weak = std::move(weak), handleTap](TapGestureRecognizer& rec) {
        const auto self = weak.lock();
        if (!self || !self->canvas()) return;
        const graphics::Point p = rec.location(self->canvas()->view().get());
        ((*self).*handleTap)(Float2{float(p.x), float(p.y)});
    });
}

// A pan handed to the tool as the recogniser.
template <class Tool>
[[nodiscard]] std::shared_ptr<PanGestureRecognizer> makeToolDragRecognizer(std::weak_ptr<Tool> weak,
                                                                           void (Tool::*handleDrag)(PanGestureRecognizer&)) {
    return std::make_shared<PanGestureRecognizer>([weak = std::move(weak), handleDrag](PanGestureRecognizer& rec) {
        if (const auto self = weak.lock()) ((*self).*handleDrag)(rec);
    });
}

}  // namespace pemlark
