#pragma once
// A rectangle of a layer's own space as the bones carry it: its 4 × 4 grid of points skinned into
// a warp patch over it. What a layer that bones deform point by point (a vector or path layer, a
// pixel layer's content area) is hit on, in place of the box round the deformed shapes.
#include "engine/foundation/PointPreimage.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <functional>
#include <optional>

namespace pemlark {

struct SkinnedRectangle {
    Rect rect;
    WarpTransformOffsets grid;  // offsets in fractions of rect
    bool operator==(const SkinnedRectangle&) const = default;

    // The rectangle's grid points moved where skin takes them (layer space to layer space); a
    // point skin gives nothing for stays.
    static SkinnedRectangle make(const Rect& rect, const std::function<std::optional<Float2>(Float2)>& skin);

    // Whether the deformed rectangle covers the point of layer space, edges included; a
    // rectangle without area is its own box.
    [[nodiscard]] bool covers(Float2 point) const;
    // Whether it covers some point of the preimage: a line, where the line meets the box of the
    // grid points (the patch lies in their hull).
    [[nodiscard]] bool covers(const PointPreimage& preimage) const;
};

}  // namespace pemlark
