#pragma once
// The transform sub-tool of a selected perspective or warp effect whose target the transform tool
// cannot move itself: the gizmo shows the target's content box with the effect's corner or grid
// offsets, and every drag of a corner, a grid point or (for a perspective) the whole box is
// written as keyframes of the effect's offset channels at the current frame. Each report of a
// whole-box drag is computed from the corners at the start of the drag. Holds its tool weakly;
// main thread only.
#include "engine/tools/Forward.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class PerspectiveWarpEffectTransformSubTool final
    : public TransformSubTool,
      public std::enable_shared_from_this<PerspectiveWarpEffectTransformSubTool> {
public:
    PerspectiveWarpEffectTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo);

    [[nodiscard]] const std::optional<GUID>& effectId() const { return mEffectId; }
    [[nodiscard]] bool controlsGizmo() const { return mControlsGizmo; }
    // The corners when the current whole-box drag began; none between drags.
    [[nodiscard]] const std::optional<PerspectiveTransformOffsets>& perspectiveOffsetAtStartOfTransformEdits() const {
        return mPerspectiveOffsetAtStartOfTransformEdits;
    }
    // The effect the tool chose; the tool's temporary pivot is reset. (Named apart from
    // startEditing, which a non-const layer would pick.)
    void startEditingEffect(const BaseLayer& effect);

    // TransformSubTool
    [[nodiscard]] TransformSubToolType type() const override { return TransformSubToolType::perspectiveWarpEffect; }
    // Nothing: the tool starts this sub-tool with its effect.
    void startEditing(BaseLayer& layer) override { (void)layer; }
    void endEditing() override;
    void refresh(RefreshFlags flags) override;
    // The target layer's id, when the effect and its target resolve.
    [[nodiscard]] std::unordered_set<GUID> getTransformedLayerIds() const override;
    void setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState> state) override {
        (void)transform, (void)state;
    }
    void flip(Float2 scale) override { (void)scale; }

    // TransformGizmoDelegate
    [[nodiscard]] Transform getTransform() override { return Transform::identity; }
    [[nodiscard]] AffineTransform getLayerParentToWorld() override;
    [[nodiscard]] Rect getContentBounds() override { return mContentBounds; }
    // The centre of the box at the start of a whole-box drag, relative to the box now.
    [[nodiscard]] std::optional<Float2> getTemporaryRelativePivot() override;
    // Perspective for a perspective effect, warp otherwise.
    [[nodiscard]] ScalingMode getScalingMode() override;
    // The visible effect's evaluated offsets; else the rest values.
    [[nodiscard]] PerspectiveTransformOffsets getPerspectiveOffsets() override;
    [[nodiscard]] WarpTransformOffsets getWarpOffsets() override;
    [[nodiscard]] std::optional<GUID> getWarpTargetId() override { return mEffectId; }
    // None: an effect's corners do not snap.
    [[nodiscard]] std::unique_ptr<SnappingContext> getSnappingContext(bool forBounds, bool pointsOnly) override;
    // No temporary pivot and no actions for an effect.
    void setTemporaryRelativePivot(Float2) override {}
    void showActionsPopover() override {}
    // A whole-box drag moves a perspective effect's four corners; a warp's grid stays.
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override;
    void applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) override;
    void applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) override;

private:
    [[nodiscard]] std::shared_ptr<TransformTool> tool() const { return mTransformTool.lock(); }
    [[nodiscard]] std::shared_ptr<TransformTool> owningTool() const override { return tool(); }
    // The edited effect, when it still resolves to an effect.
    [[nodiscard]] std::shared_ptr<BaseLayer> effect() const;
    [[nodiscard]] std::shared_ptr<BaseLayer> target() const;
    [[nodiscard]] RenderDataSet* renderData() const;

    std::optional<PerspectiveTransformOffsets> mPerspectiveOffsetAtStartOfTransformEdits;
    std::optional<GUID> mEffectId;
    Rect mContentBounds;
    std::weak_ptr<TransformTool> mTransformTool;
    bool mControlsGizmo;
};

// The four corners after a whole-box drag: each drag-start corner of the box taken through the
// change (read relative to the identity) and back to offsets from the unit corners. A box of zero
// width or height keeps the drag-start corners.
[[nodiscard]] PerspectiveTransformOffsets movedPerspectiveOffsets(const PerspectiveTransformOffsets& start,
                                                                  const Rect& contentBounds,
                                                                  const TransformChange& change);

}  // namespace pemlark
