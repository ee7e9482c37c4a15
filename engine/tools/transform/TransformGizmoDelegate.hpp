#pragma once
// What the transform gizmo reads and writes of the content it edits. Each transform sub-tool
// answers for its target (one layer, a pixel layer or its selection, several layers, …); the
// defaults are the answers of a sub-tool without the feature. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/render/Forward.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"
#include "engine/tools/transform/ScalingMode.hpp"

#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class ViewController;
}
class SnappingContext;

// The rest grid of the warp: 4 × 4 zero offsets, zero depths, none custom.
[[nodiscard]] WarpTransformOffsets restWarpGrid();

class TransformGizmoDelegate {
public:
    virtual ~TransformGizmoDelegate() = default;

    // The target's transform, in its parent's space.
    [[nodiscard]] virtual Transform getTransform() = 0;
    [[nodiscard]] virtual AffineTransform getLayerParentToWorld() { return AffineTransform::identity; }
    // The untransformed content, in layer space.
    [[nodiscard]] virtual Rect getContentBounds() = 0;
    // Where bones carry the content as a whole past its transform: the carry (parent space) and
    // the content's rectangle in the frame it is drawn in. The box and its handles stand and are
    // dragged there; a drag of the body still moves the transform by the drag. None by default.
    [[nodiscard]] virtual std::optional<SkinnedFrame> getSkinnedFrame() { return std::nullopt; }
    // A pivot relative to the content bounds (0 to 1 on each axis) used in place of the layer's.
    [[nodiscard]] virtual std::optional<Float2> getTemporaryRelativePivot() { return std::nullopt; }
    [[nodiscard]] virtual ScalingMode getScalingMode() { return ScalingMode::uniform; }
    [[nodiscard]] virtual PerspectiveTransformOffsets getPerspectiveOffsets() { return {}; }
    [[nodiscard]] virtual WarpTransformOffsets getWarpOffsets() { return restWarpGrid(); }
    // The layer or effect whose warp grid it lends; none: the grid alone tells one apart.
    [[nodiscard]] virtual std::optional<GUID> getWarpTargetId() { return std::nullopt; }
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> getPresentingViewController() { return nullptr; }
    // For a new drag; none while snapping is off. forBounds: set up for box snapping of the
    // content's screen bounds; pointsOnly: the rotation's threshold, no layer or canvas edges.
    [[nodiscard]] virtual std::unique_ptr<SnappingContext> getSnappingContext(bool forBounds, bool pointsOnly);
    virtual void applyTransformChange(const ContinuousValue<TransformChange>& change) { (void)change; }
    virtual void applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) { (void)offsets; }
    virtual void applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) { (void)offsets; }
    virtual void setTemporaryRelativePivot(Float2 pivot) { (void)pivot; }
    // A point in gizmo (screen) coordinates, when known.
    virtual void handleDoubleTap(std::optional<Float2> point) { (void)point; }
    virtual void showActionsPopover() {}
    // The sub-tool's own overlay nodes, pushed before the gizmo's.
    virtual void renderOverlay(RenderQueue& queue) { (void)queue; }
};

}  // namespace pemlark
