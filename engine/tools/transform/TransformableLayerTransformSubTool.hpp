#pragma once
// The transform sub-tool of one transformable layer (vector, text, path, symbol, group, camera,
// transform, and a pixel layer edited through its layer transform): it answers the gizmo from the
// layer's evaluated transform and bounds and writes each gizmo step as the layer's transform
// edits at the current frame, or over every transform keyframe. The tool's instance drives the
// gizmo (controlsGizmo); the multi-layer sub-tool's per-layer instances only answer and edit.
// Holds its tool weakly; main thread only.
#include "engine/tools/transform/TransformSubTool.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class TransformTool;
class Editor;

class TransformableLayerTransformSubTool final : public TransformSubTool,
                                                 public std::enable_shared_from_this<TransformableLayerTransformSubTool> {
public:
    TransformableLayerTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo);

    bool applyEditToAllTransformKeyframes = false;
    [[nodiscard]] const std::optional<GUID>& layerId() const { return mLayerId; }
    [[nodiscard]] bool controlsGizmo() const { return mControlsGizmo; }

    // TransformSubTool
    [[nodiscard]] TransformSubToolType type() const override { return TransformSubToolType::transformableLayer; }
    void startEditing(BaseLayer& layer) override;
    void endEditing() override;
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::unordered_set<GUID> getTransformedLayerIds() const override;
    void setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState> state) override;
    void flip(Float2 scale) override;

    // TransformGizmoDelegate
    [[nodiscard]] Transform getTransform() override;
    [[nodiscard]] AffineTransform getLayerParentToWorld() override;
    [[nodiscard]] Rect getContentBounds() override { return mContentBounds; }
    [[nodiscard]] ScalingMode getScalingMode() override;
    // The layer's perspective (warp) effect's evaluated offsets, while it is visible and no other
    // effect is selected; else the rest values.
    [[nodiscard]] PerspectiveTransformOffsets getPerspectiveOffsets() override;
    [[nodiscard]] WarpTransformOffsets getWarpOffsets() override;
    [[nodiscard]] std::shared_ptr<ui::ViewController> getPresentingViewController() override;
    [[nodiscard]] std::unique_ptr<SnappingContext> getSnappingContext(bool forBounds, bool pointsOnly) override;
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override;
    // Into the layer's perspective (warp) effect, selected first; nothing without one.
    void applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) override;
    void applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) override;
    void handleDoubleTap(std::optional<Float2> point) override;
    void showActionsPopover() override;

    // Writes the change as the layer's transform edits ("action.layer_transform").
    void applyTransformEdit(const TransformChange& change, std::optional<int64_t> frame, std::optional<TransformDiff> diff,
                            std::optional<Transform> transformBefore, std::optional<ContinuousInputState> state);
    // Selects the layer's effect of the scaling mode's kind (perspective or warp), if it has one.
    void selectEffectForScalingMode(const BaseLayer& layer);
    // The layer's effect of exactly that class: the selected effect when it is one of the layer's
    // and of the class, else the first of the class in the layer's list.
    [[nodiscard]] static std::shared_ptr<BaseLayer> findEffect(const BaseLayer& layer, Editor& editor, LayerType kind);

private:
    [[nodiscard]] std::shared_ptr<TransformTool> tool() const { return mTransformTool.lock(); }
    // The edited layer when it resolves to a transformable kind.
    [[nodiscard]] std::shared_ptr<BaseLayer> layer() const;
    [[nodiscard]] RenderDataSet* renderData() const;

    std::weak_ptr<TransformTool> mTransformTool;
    bool mControlsGizmo;
    std::optional<GUID> mLayerId;
    Rect mContentBounds;
    std::optional<ScalingMode> mPreviousScalingMode;
};

}  // namespace pemlark
