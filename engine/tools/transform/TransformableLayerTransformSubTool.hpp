#pragma once
// The transform sub-tool of one transformable layer (vector, text, path, symbol, group, camera,
// transform, and a pixel layer edited through its layer transform): it answers the gizmo from the
// layer's evaluated transform and bounds and writes each gizmo step as the layer's transform
// edits at the current frame, or over every transform keyframe. The tool's instance drives the
// gizmo (controlsGizmo); the multi-layer sub-tool's per-layer instances only answer and edit.
// While the layer's position is animated it shows the motion path: the tweened positions as dots
// and the "pos" keyframes as path handles that are dragged, tapped and deleted on the canvas.
// Holds its tool weakly; main thread only.
#include "engine/model/values/Path.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/transform/MotionPathGizmo.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class Editor;

// A layer's "pos" channel read as a path: one open subpath of the keyframes' points, their local
// frames, and the position at every local frame from the first keyframe to the last.
struct MotionPathControlPoints {
    Path path;
    std::vector<int64_t> frames;
    std::vector<Float2> allPositions;
};

class TransformableLayerTransformSubTool final : public TransformSubTool,
                                                 public PathGizmoDelegate,
                                                 public MotionPathGizmoDelegate,
                                                 public std::enable_shared_from_this<TransformableLayerTransformSubTool> {
public:
    TransformableLayerTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo);

    bool applyEditToAllTransformKeyframes = false;
    [[nodiscard]] const std::optional<GUID>& layerId() const { return mLayerId; }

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
    // The layer's skinned frame at the last refresh: a text or symbol that bones turn.
    [[nodiscard]] std::optional<SkinnedFrame> getSkinnedFrame() override { return mSkinnedFrame; }
    [[nodiscard]] ScalingMode getScalingMode() override;
    // The layer's perspective (warp) effect's evaluated offsets, while it is visible and no other
    // effect is selected; else the rest values.
    [[nodiscard]] PerspectiveTransformOffsets getPerspectiveOffsets() override;
    [[nodiscard]] WarpTransformOffsets getWarpOffsets() override;
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override;
    // Into the layer's perspective (warp) effect, selected first; nothing without one.
    void applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) override;
    void applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) override;
    void handleDoubleTap(std::optional<Float2> point) override;
    // The layer's own pivot is edited: no temporary one.
    void setTemporaryRelativePivot(Float2) override {}

    // Writes the change as the layer's transform edits ("action.layer_transform").
    void applyTransformEdit(const TransformChange& change, std::optional<int64_t> frame, std::optional<TransformDiff> diff,
                            std::optional<Transform> transformBefore, std::optional<ContinuousInputState> state);
    // Selects the layer's effect of the scaling mode's kind (perspective or warp), if it has one.
    void selectEffectForScalingMode(const BaseLayer& layer);
    // The layer's effect of exactly that class: the selected effect when it is one of the layer's
    // and of the class, else the first of the class in the layer's list.
    [[nodiscard]] static std::shared_ptr<BaseLayer> findEffect(const BaseLayer& layer, Editor& editor, LayerType kind);

    // --- Motion path (TransformableLayerTransformSubTool+MotionPath.cpp) --------------------
    // The layer's position has two or more keyframes, the tool state shows motion paths and no
    // several layers are transformed.
    [[nodiscard]] bool shouldShowMotionPath() const;
    void updateMotionPathControlPoints();
    [[nodiscard]] const MotionPathControlPoints& motionPathControlPoints() const { return mMotionPathControlPoints; }
    [[nodiscard]] const PathControlPointIndexSet& selectedMotionPathControlPointIndices() const {
        return mSelectedMotionPathControlPointIndices;
    }
    [[nodiscard]] const std::shared_ptr<PathGizmo>& motionPathKeyframesGizmo() const { return mMotionPathKeyframesGizmo; }
    [[nodiscard]] const std::shared_ptr<MotionPathGizmo>& motionPathGizmo() const { return mMotionPathGizmo; }

    // PathGizmoDelegate: the "pos" keyframes.
    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override;
    [[nodiscard]] std::optional<Path> getPath() override { return mMotionPathControlPoints.path; }
    [[nodiscard]] PathControlPointIndexSet getSelectedControlPointIndices() override {
        return mSelectedMotionPathControlPointIndices;
    }
    [[nodiscard]] AffineTransform getLayerToWorldTransform() override { return getLayerParentToWorld(); }
    // None while snapping is off; else the keyframe points inside the canvas, and the layer and
    // canvas edges.
    [[nodiscard]] std::shared_ptr<SnappingContext> createSnappingContext() override;
    [[nodiscard]] GizmoHandleImageKey getControlPointAtlasKey(const PathGizmo& gizmo) override;
    [[nodiscard]] bool canDeleteControlPoint(int64_t, int64_t) override { return true; }
    // The last keyframe only while it is not before the current frame.
    [[nodiscard]] bool isControlPointInteractive(int64_t subpathIndex, int64_t pointIndex) override;
    // Rewrites the keyframe of the point, whatever the current frame.
    void updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex, Float2 position,
                            Float2 inControl, Float2 outControl) override;
    // Deletes the "pos" keyframe and the "rot", "sX", "sY" keyframes at its frame, one step.
    void deleteControlPoint(int64_t subpathIndex, int64_t pointIndex) override;
    bool didTapControlPoint(GizmoHandle& handle) override;
    [[nodiscard]] std::optional<GUID> getPathLayerId() override { return mLayerId; }

    // MotionPathGizmoDelegate
    [[nodiscard]] std::vector<Float2> getMotionPathPositions() override { return mMotionPathControlPoints.allPositions; }

private:
    void showMotionPath();
    void hideMotionPath();

    [[nodiscard]] std::shared_ptr<TransformTool> tool() const { return mTransformTool.lock(); }
    [[nodiscard]] std::shared_ptr<TransformTool> owningTool() const override { return tool(); }
    // The edited layer when it resolves to a transformable kind.
    [[nodiscard]] std::shared_ptr<BaseLayer> layer() const;
    [[nodiscard]] RenderDataSet* renderData() const;

    std::weak_ptr<TransformTool> mTransformTool;
    bool mControlsGizmo;
    std::optional<GUID> mLayerId;
    Rect mContentBounds;
    std::optional<SkinnedFrame> mSkinnedFrame;
    std::optional<ScalingMode> mPreviousScalingMode;
    MotionPathControlPoints mMotionPathControlPoints;
    PathControlPointIndexSet mSelectedMotionPathControlPointIndices;
    std::shared_ptr<PathGizmo> mMotionPathKeyframesGizmo;
    std::shared_ptr<MotionPathGizmo> mMotionPathGizmo;
};

}  // namespace pemlark
