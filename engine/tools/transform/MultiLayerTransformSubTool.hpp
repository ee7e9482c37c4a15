#pragma once
// The transform sub-tool of several layers at once: one box around all of them, moved, rotated,
// scaled and flipped as if every layer were attached to it. It edits no layer itself: each layer
// gets a passive member sub-tool (transformable-layer or pixel-layer) with its own render data at
// the frame it is edited at, and every box change becomes a new temporary transform of every
// member, brought back into the member's parent space (and from under bones of another layer that
// carry it) from the placement it had when the box was last reset. Layers whose transform parent
// or group is itself selected follow that parent. Holds its tool weakly; main thread only.
#include "engine/tools/transform/TransformSubTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class MultiLayerTransformSubTool final : public TransformSubTool,
                                         public std::enable_shared_from_this<MultiLayerTransformSubTool> {
public:
    // A member's placement while the box is the identity.
    struct LayerInfo {
        Rect bounds;              // the member's content bounds, in the frame it is drawn in
        Transform localToParent;  // the member's transform
        AffineTransform parentToWorld;
        bool isChildOfOtherSelectedLayer = false;
        // Where bones carry the member as a whole (a text or a symbol they turn); bounds are then
        // its rectangle as drawn.
        std::optional<SkinnedFrame> skinned;
    };

    explicit MultiLayerTransformSubTool(std::weak_ptr<TransformTool> transformTool);

    // Builds one member per layer, each with the render data of the layer's frame.
    void startEditing(const std::vector<TransformTool::LayerToTransform>& layers);
    // Whether the members still fit the same list of layers (the ids are the caller's to compare).
    [[nodiscard]] bool canKeepEditing(const std::vector<TransformTool::LayerToTransform>& layers) const;
    // Some members edit pixels and others layer transforms.
    [[nodiscard]] bool hasPixelAndNonPixelSubTools() const;

    [[nodiscard]] const std::unordered_set<GUID>& layerIds() const { return mLayerIds; }
    [[nodiscard]] const std::unordered_map<GUID, std::shared_ptr<TransformSubTool>>& subTools() const { return mSubTools; }
    [[nodiscard]] const std::unordered_map<GUID, LayerInfo>& layerInfoForIdentityTempTransform() const {
        return mLayerInfoForIdentityTempTransform;
    }
    [[nodiscard]] const std::unordered_map<GUID, std::shared_ptr<RenderDataSet>>& layerRenderDataSets() const {
        return mLayerRenderDataSets;
    }
    [[nodiscard]] bool subToolRenderDataHasEffectsEnabled() const { return mSubToolRenderDataHasEffectsEnabled; }
    [[nodiscard]] const Transform& temporaryTransform() const { return mTemporaryTransform; }

    // TransformSubTool
    [[nodiscard]] TransformSubToolType type() const override { return TransformSubToolType::multiLayer; }
    // Nothing: the sub-tool starts through startEditing(layers).
    void startEditing(BaseLayer& layer) override { (void)layer; }
    // Every member commits its own edits.
    void endEditing() override;
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const override;
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] std::unordered_set<GUID> getTransformedLayerIds() const override { return mLayerIds; }
    // The box's new world transform; every call starts again from the members' start placements,
    // each member drawn as the box carries where it was drawn.
    void setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState> state) override;
    // Every member mirrored about the box centre, as one undo group.
    void flip(Float2 scale) override;
    void applyTemporaryTransformState(const GUID& layerId, const Transform& transform,
                                      const PerspectiveTransformOffsets& perspectiveOffsets,
                                      const WarpTransformOffsets& warpOffsets) override;
    [[nodiscard]] bool shouldEditorVisualizeSelection() const override;
    [[nodiscard]] bool supportsEffects() const override;

    // TransformGizmoDelegate
    [[nodiscard]] Transform getTransform() override { return mTemporaryTransform; }
    [[nodiscard]] Rect getContentBounds() override { return mContentBounds; }
    [[nodiscard]] std::optional<Float2> getTemporaryRelativePivot() override;
    [[nodiscard]] ScalingMode getScalingMode() override { return ScalingMode::uniform; }
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override;
    // Only while temporary pivots are shown.
    void showActionsPopover() override;
    // The outline of every layer's bounds, moved along with the box, one canvas pixel wide; a
    // layer its bones carry is outlined where it is drawn now.
    void renderOverlay(RenderQueue& queue) override;

private:
    [[nodiscard]] std::shared_ptr<TransformTool> tool() const { return mTransformTool.lock(); }
    [[nodiscard]] std::shared_ptr<TransformTool> owningTool() const override { return tool(); }
    void markRenderDataSetsForUpdate();
    // The world corners of the member's outline, in order round it.
    [[nodiscard]] std::array<Float2, 4> outlineCorners(const GUID& id, const LayerInfo& info);
    void requestFullRender();

    std::unordered_set<GUID> mLayerIds;
    std::unordered_map<GUID, std::shared_ptr<TransformSubTool>> mSubTools;
    bool mContainsPixelLayer = false;
    bool mContainsPathLayer = false;
    bool mSubToolRenderDataHasEffectsEnabled = false;
    Rect mContentBounds;
    Transform mTemporaryTransform = Transform::identity;
    std::unordered_map<GUID, LayerInfo> mLayerInfoForIdentityTempTransform;
    std::unordered_map<GUID, std::shared_ptr<RenderDataSet>> mLayerRenderDataSets;
    std::unordered_set<GUID> mAnimationLayersOfSelectedLayers;
    std::weak_ptr<TransformTool> mTransformTool;
};

// The transform whose matrix is the given one, for a transform with that pivot: the linear part
// split into a signed scale and a rotation within ±90° (a half turn shows as scale (−1, −1)), the
// position put back through the pivot.
[[nodiscard]] Transform transformFromMatrix(const AffineTransform& matrix, const Transform& pivotSource);

}  // namespace pemlark
