#pragma once
// What the transform gizmo's files share: the spaces of one drag event and small geometry helpers.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/render/Float3x3.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"

#include <optional>

namespace pemlark {

struct TransformGizmo::Spaces {
    AffineTransform canvasToScreen;
    AffineTransform worldToScreen;
    AffineTransform parentToScreen;
    AffineTransform screenToParent;
    // The parent's space as the box is drawn in it: carried where bones carry the content.
    AffineTransform drawnParentToScreen;
    AffineTransform screenToDrawnParent;
};

namespace transformgizmo {

[[nodiscard]] bool isFinite(Float2 p);
// Unit corner k of the square: 0 (0, 0), 1 (1, 0), 2 (0, 1), 3 (1, 1).
[[nodiscard]] Float2 unitCorner(int64_t k);
[[nodiscard]] bool isZero(const PerspectiveTransformOffsets& p);
// Some grid offset is not (0, 0).
[[nodiscard]] bool hasWarp(const WarpTransformOffsets& w);
[[nodiscard]] Float2 centreOf(const GizmoHandle& handle);
// The unit point mapped by the homography and placed in the rectangle.
[[nodiscard]] Float2 placeInContent(const Rect& content, const Float3x3& homography, Float2 unit);
// The layer's point under a screen point, through the gizmo's screen-to-layer matrix (made by
// inverted(), so the layer's own matrix where that squashes the layer flat): none for a layer
// squashed flat, which no screen point takes back into.
[[nodiscard]] std::optional<Float2> layerPointUnder(const AffineTransform& screenToLayer, Float2 screenPoint);

}  // namespace transformgizmo
}  // namespace pemlark
