#pragma once
// The transform sub-tool of a pixel layer's pixels: the edit lives in a temporary transform,
// perspective and warp of the sub-tool while the user works, the canvas draws the layer through
// them, and every step is a temporary undo record; ending the sub-tool rasterises the result
// into a new texture fitted to the new content, recorded as one pixel texture edit. The tool's
// instance drives the gizmo (controlsGizmo). With an editor selection only the selected pixels
// move: the selection is lifted into a mask of the layer's content area, the selected pixels
// cropped to their bounds and those bounds, kept until the selection or the pixels change.
// Holds its tool weakly; main thread only.
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"
#include "platform/foundation/Date.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class Texture;
struct SharedTexture;

class PixelLayerTransformSubTool final : public TransformSubTool,
                                         public std::enable_shared_from_this<PixelLayerTransformSubTool> {
public:
    PixelLayerTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo);

    [[nodiscard]] const std::optional<GUID>& layerId() const { return mLayerId; }
    [[nodiscard]] const Transform& temporaryTransform() const { return mTemporaryTransform; }
    [[nodiscard]] const PerspectiveTransformOffsets& perspectiveOffsets() const { return mPerspectiveOffsets; }
    [[nodiscard]] const WarpTransformOffsets& warpOffsets() const { return mWarpOffsets; }
    // The temporary state is the rest state (the pivot takes no part).
    [[nodiscard]] bool isIdentity() const;
    [[nodiscard]] bool hasWarpOrPerspective() const;
    // The edited layer when it resolves to a pixel layer.
    [[nodiscard]] std::shared_ptr<PixelLayer> layer() const;

    // TransformSubTool
    [[nodiscard]] TransformSubToolType type() const override { return TransformSubToolType::pixelLayer; }
    void startEditing(BaseLayer& layer) override;
    // Commits the transformed pixels and returns to rest.
    void endEditing() override;
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const override;
    // The layer under the temporary state, in place of its own render.
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] std::unordered_set<GUID> getTransformedLayerIds() const override;
    void setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState> state) override;
    void flip(Float2 scale) override;
    void applyTemporaryTransformState(const GUID& layerId, const Transform& transform,
                                      const PerspectiveTransformOffsets& perspectiveOffsets,
                                      const WarpTransformOffsets& warpOffsets) override;
    [[nodiscard]] bool shouldEditorVisualizeSelection() const override { return isIdentity(); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

    // TransformGizmoDelegate
    [[nodiscard]] Transform getTransform() override { return mTemporaryTransform; }
    // The layer's whole world matrix: the temporary transform acts in the layer's own pixels.
    [[nodiscard]] AffineTransform getLayerParentToWorld() override;
    // The texture's content area.
    [[nodiscard]] Rect getContentBounds() override;
    [[nodiscard]] std::optional<Float2> getTemporaryRelativePivot() override;
    [[nodiscard]] ScalingMode getScalingMode() override;
    [[nodiscard]] PerspectiveTransformOffsets getPerspectiveOffsets() override { return mPerspectiveOffsets; }
    [[nodiscard]] WarpTransformOffsets getWarpOffsets() override { return mWarpOffsets; }
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override;
    // Offsets that fold the quad are refused (the step is still recorded, unchanged).
    void applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) override;
    // Recorded only inside an edit group the caller holds open.
    void applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) override;

    // The selection lift, while a selection is transformed.
    [[nodiscard]] const std::optional<TextureHandle>& selectionMaskTexture() const { return mSelectionMaskTexture; }
    [[nodiscard]] const std::optional<TextureHandle>& selectionContentsTexture() const { return mSelectionContentsTexture; }
    [[nodiscard]] const std::optional<IntRect>& selectionBounds() const { return mSelectionBounds; }

    // Rasterises the transformed content into the target, whose top-left pixel is the layer pixel
    // origin; synchronous (returns once the GPU has finished).
    void renderTransformedContent(const std::shared_ptr<Texture>& target, Int2 origin);

    // The editor's selection is being moved: its pixels are lifted and the temporary state is not
    // the rest state, so they show elsewhere than the layer holds them.
    [[nodiscard]] bool isMovingSelection() const;
    // The moved selected pixels alone, as and where they show, into the target in world pixels,
    // cleared first; synchronous. Nothing while no selection is moved.
    void renderMovedSelection(const std::shared_ptr<Texture>& target);
    // Back to the rest state without committing: the layer shows its pixels as it holds them.
    void dropMove();

private:
    [[nodiscard]] std::shared_ptr<TransformTool> tool() const { return mTransformTool.lock(); }
    [[nodiscard]] std::shared_ptr<TransformTool> owningTool() const override { return tool(); }
    [[nodiscard]] RenderDataSet* renderData() const;
    [[nodiscard]] AffineTransform layerWorld() const;
    void resetTemporaryState();
    void addTemporaryEdit(const Transform& oldTransform, const PerspectiveTransformOffsets& oldPerspective,
                          const WarpTransformOffsets& oldWarp);
    void requestFullRender(bool resetAA = true);
    void detachGizmo();
    void commit();
    void buildSelectionLift(const PixelLayer& layer, const SharedTexture& texture);
    void releaseSelectionLift();
    // The hole and content composites of the layer into the queue (Render.cpp); without the hole,
    // only what the content composite draws.
    struct Placement;
    void pushComposites(RenderQueue& queue, const Placement& placement, const SharedTexture& texture,
                        bool withHole = true);

    std::weak_ptr<TransformTool> mTransformTool;
    bool mControlsGizmo;
    std::optional<GUID> mLayerId;
    Transform mTemporaryTransform = Transform::identity;
    PerspectiveTransformOffsets mPerspectiveOffsets;
    WarpTransformOffsets mWarpOffsets;
    std::optional<TextureHandle> mSelectionMaskTexture;
    std::optional<uint64_t> mSelectionMaskTextureLayerContentMark;  // the layer's pixels the lift was made of
    std::optional<TextureHandle> mSelectionContentsTexture;
    std::optional<IntRect> mSelectionBounds;
};

}  // namespace pemlark
