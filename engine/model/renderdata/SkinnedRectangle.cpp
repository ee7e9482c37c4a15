/*
 * Skins a grid over a rectangle and answers hit tests against it, falling back to the plain
 * rectangle when its size leaves no area to divide by.
 */
#include "engine/model/renderdata/SkinnedRectangle.hpp"

#include "engine/effects/DeformationPasses.hpp"

namespace pemlark {

SkinnedRectangle SkinnedRectangle::make(const Rect& rect, const std::function<std::optional<Float2>(Float2)>& skin) {
    SkinnedRectangle skinned{rect, WarpTransformOffsets::identityGrid(WarpTransformOffsets::PATCH_SIZE,
                                                                        WarpTransformOffsets::PATCH_SIZE)};
    if (rect.size.x != 0 && rect.size.y != 0) skinWarpGrid(skinned.grid, rect, skin);
    return skinned;
}

bool SkinnedRectangle::covers(Float2 point) const {
    if (!(rect.size.x > 0) || !(rect.size.y > 0)) return rect.contains(point);
    // The grid works in fractions of the rectangle: with origin (10, 20) and size (100, 50), the
    // point (60, 45) is tested as (0.5, 0.5).
    return grid.hittest((point - rect.origin) / rect.size).has_value();
}

bool SkinnedRectangle::covers(const PointPreimage& preimage) const {
    if (!preimage.along) return covers(preimage.point);
    if (!(rect.size.x > 0) || !(rect.size.y > 0)) return preimage.meets(rect);
    return preimage.meets(grid.getTransformedBounds(rect));
}

}  // namespace pemlark
