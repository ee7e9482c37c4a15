#pragma once
// The transform sub-tool of vector content: a path layer, a vector layer or a group of path
// layers. Without a selection area it moves the whole content; with one it picks up the parts of
// the strokes inside the area (region mode) or, on the selected path layer with two or more of
// its control points inside, only those points (control-point mode). Every gizmo change is a
// temporary state (transform, perspective, warp) applied at once to the geometry captured
// before the edit, written into the layers as one edit group, the selection outline following
// the strokes and an undo record keeping the sub-tool's own bookkeeping. The tool owns one
// instance, which drives the gizmo; main thread only.
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/transform/PathTransformToolStateEdit.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"
#include "platform/foundation/Date.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class PathLayer;
class VectorLayer;
struct DuplicationResult;

class PathEditTransformSubTool final : public TransformSubTool,
                                       public PathGizmoDelegate,
                                       public std::enable_shared_from_this<PathEditTransformSubTool> {
public:
    using RegionStrokes = std::vector<std::optional<Path>>;

    PathEditTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo);
    ~PathEditTransformSubTool() override;

    // TransformSubTool
    [[nodiscard]] TransformSubToolType type() const override { return TransformSubToolType::pathEdit; }
    void startEditing(BaseLayer& layer) override;
    void endEditing() override;
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::unordered_set<GUID> getTransformedLayerIds() const override;
    // Ignores the state; nothing while the gizmo is not on the canvas.
    void setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState> state) override;
    void flip(Float2 scale) override;
    void applyPathTransformToolState(const GUID& layerId, const PathTransformToolState& state) override;
    // The marching outline hides while picked-up strokes are moved.
    [[nodiscard]] bool shouldEditorVisualizeSelection() const override;
    [[nodiscard]] bool supportsEffects() const override { return false; }

    // TransformGizmoDelegate
    [[nodiscard]] Transform getTransform() override { return mTemporaryTransform; }
    [[nodiscard]] AffineTransform getLayerParentToWorld() override { return layerToWorldTransform(); }
    [[nodiscard]] Rect getContentBounds() override { return mContentBounds; }
    [[nodiscard]] std::optional<Float2> getTemporaryRelativePivot() override;
    [[nodiscard]] ScalingMode getScalingMode() override;
    [[nodiscard]] PerspectiveTransformOffsets getPerspectiveOffsets() override;
    [[nodiscard]] WarpTransformOffsets getWarpOffsets() override;
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override;
    // Only a quad that stays convex is taken.
    void applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) override;
    void applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) override;
    // Over a path layer: the path tool.
    void handleDoubleTap(std::optional<Float2> point) override;

    // PathGizmoDelegate: the edited path layer's points, shown without touches.
    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override;
    [[nodiscard]] std::optional<Path> getPath() override;
    [[nodiscard]] PathControlPointIndexSet getSelectedControlPointIndices() override;
    [[nodiscard]] AffineTransform getLayerToWorldTransform() override;
    [[nodiscard]] GizmoHandleImageKey getControlPointAtlasKey(const PathGizmo& gizmo) override;
    [[nodiscard]] bool canDeleteControlPoint(int64_t, int64_t) override { return true; }
    void updateControlPoint(ContinuousInputState, int64_t, int64_t, Float2, Float2, Float2) override {}
    [[nodiscard]] std::optional<GUID> getPathLayerId() override { return mLayerId; }

    // What the clear command, the tests and the gizmo read.
    [[nodiscard]] const std::optional<GUID>& layerId() const { return mLayerId; }
    [[nodiscard]] const std::optional<RegionStrokes>& selectedRegionStrokes() const { return mSelectedRegionStrokes; }
    [[nodiscard]] const std::optional<RegionStrokes>& nonSelectedRegionStrokes() const {
        return mNonSelectedRegionStrokes;
    }
    [[nodiscard]] const std::map<int64_t, GUID>& newLayerIdsForSelectionStrokes() const {
        return mNewLayerIdsForSelectionStrokes;
    }
    [[nodiscard]] const std::vector<GUID>& originalPathLayerIds() const { return mOriginalPathLayerIds; }
    [[nodiscard]] bool isEditingSelectedControlPoints() const { return mIsEditingSelectedControlPoints; }
    [[nodiscard]] const Transform& layerTransform() const { return mLayerTransform; }
    [[nodiscard]] const std::optional<PerspectiveTransformOffsets>& perspectiveOffsets() const {
        return mPerspectiveOffsets;
    }
    [[nodiscard]] const std::optional<WarpTransformOffsets>& warpOffsets() const { return mWarpOffsets; }
    [[nodiscard]] const std::vector<std::optional<Path>>& pathsBeforeEdits() const { return mPathsBeforeEdits; }
    [[nodiscard]] const std::shared_ptr<PathGizmo>& pathGizmo() const { return mPathGizmo; }

    // The edited layer's parent-to-world in the render data in use, times its current transform.
    [[nodiscard]] AffineTransform layerToWorldTransform();
    [[nodiscard]] PathTransformToolState currentState() const;

    // --- The commit (PathEditTransformSubTool+Commit.cpp) --------------------------------------
    // After a new temporary transform, perspective or warp was stored; the arguments are the
    // values before it. One edit group "action.layer_path".
    void applyTemporaryState(const Transform& oldTransform,
                             const std::optional<PerspectiveTransformOffsets>& oldPerspectiveOffsets,
                             const std::optional<WarpTransformOffsets>& oldWarpOffsets);
    // The clear command while this sub-tool is current: the layers made for moved strokes go,
    // else a split vector layer loses its moved parts. Whether it did the clear.
    bool deleteMovedSelectionLayers();
    [[nodiscard]] bool canClearSplitVectorShapes() const;
    bool clearSplitVectorShapes();

private:
    struct Application;

    [[nodiscard]] std::shared_ptr<TransformTool> tool() const { return mTransformTool.lock(); }
    [[nodiscard]] std::shared_ptr<TransformTool> owningTool() const override { return tool(); }
    // The edited layer when it resolves to a transformable kind.
    [[nodiscard]] std::shared_ptr<BaseLayer> transformableLayer() const;
    [[nodiscard]] RenderDataSet* renderData() const;
    void resetTemporaryState();
    void discardRegion();
    void computeRegion();
    void hostGizmos();
    void removePathGizmo();
    [[nodiscard]] bool gizmoIsOnCanvas() const;
    [[nodiscard]] bool hasPendingTemporaryChange() const;
    [[nodiscard]] std::optional<Rect> measureBounds(const BaseLayer& layer, bool plainContext);

    void applyToPathLayer(Application& application, PathLayer& layer, int64_t index,
                          const std::optional<AffineTransform>& layerToGroup, bool autoUpdateParentGroups);
    void applyToVectorLayer(Application& application, VectorLayer& layer);
    // The holder of an entry's moved strokes beside the source; none when it cannot be made.
    std::shared_ptr<PathLayer> holderLayer(Application& application, PathLayer& source, int64_t index,
                                           const Path& unselected, bool autoUpdateParentGroups);
    void followSelection(const PathTransformToolState& before, const std::optional<RegionStrokes>& regionBefore,
                         const Transform& oldTransform,
                         const std::optional<PerspectiveTransformOffsets>& oldPerspectiveOffsets,
                         const std::optional<WarpTransformOffsets>& oldWarpOffsets);

    std::weak_ptr<TransformTool> mTransformTool;
    bool mControlsGizmo;
    std::optional<GUID> mLayerId;
    std::optional<RegionStrokes> mSelectedRegionStrokes;
    std::optional<RegionStrokes> mNonSelectedRegionStrokes;
    std::map<int64_t, GUID> mNewLayerIdsForSelectionStrokes;
    std::vector<GUID> mOriginalPathLayerIds;
    Date mSelectionRegionTempApplyTimestamp;
    bool mIsEditingSelectedControlPoints = false;
    std::shared_ptr<PathGizmo> mPathGizmo;
    Rect mContentBounds;
    Transform mLayerTransform = Transform::identity;
    Transform mTemporaryTransform = Transform::identity;
    std::optional<PerspectiveTransformOffsets> mPerspectiveOffsets;
    std::optional<WarpTransformOffsets> mWarpOffsets;
    // Per entry index; an absent matrix or path stands for a child the first application passed
    // over, so every later entry keeps its own place.
    std::vector<std::optional<AffineTransform>> mPathLayerToGroupTransformsBeforeEdits;
    std::vector<std::optional<Path>> mPathsBeforeEdits;
    std::optional<AffineTransform> mSelectionToWorldBeforeEdits;
    std::optional<Selection> mLastManualSelectionChange;
    bool mDidApplyTemporaryStateDuringUndoRedo = false;
};

}  // namespace pemlark
