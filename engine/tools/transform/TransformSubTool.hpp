#pragma once
// The contract between the transform tool and the handler of one kind of target: the tool makes
// one sub-tool current for what is selected, starts, refreshes and ends it, lets it draw the
// layers it names and routes flips and the undo of its temporary steps to it. Every sub-tool is
// also the gizmo's delegate while current. Owned by the transform tool; main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/transform/TransformGizmoDelegate.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace pemlark {

struct PathTransformToolState;

enum class TransformSubToolType : int64_t {
    transformableLayer = 0,
    pixelLayer = 1,
    multiLayer = 2,
    pathEdit = 3,
    outOfPegs = 4,
    perspectiveWarpEffect = 5,
};

class TransformSubTool : public TransformGizmoDelegate {
public:
    [[nodiscard]] virtual TransformSubToolType type() const = 0;
    // The render data read instead of the animation editor's current one (set by the multi-layer
    // sub-tool on the sub-tools it makes); none: the current one.
    std::shared_ptr<RenderDataSet> renderDataOverride;

    // Right after the sub-tool became current, with the selected layer.
    virtual void startEditing(BaseLayer& layer) = 0;
    // Inside an open edit group: the temporary work becomes real undoable edits.
    virtual void endEditing() = 0;
    virtual void refresh(RefreshFlags flags) = 0;
    // The layers the sub-tool draws itself; none when it draws none.
    [[nodiscard]] virtual std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const {
        return std::nullopt;
    }
    // By default the layer renders itself.
    virtual void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                     const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor);
    // Left out of snapping targets.
    [[nodiscard]] virtual std::unordered_set<GUID> getTransformedLayerIds() const = 0;
    // TransformGizmoDelegate: the one layer it transforms; none with several or none.
    [[nodiscard]] std::optional<GUID> getWarpTargetId() override;
    // The parent-to-world transform of the transform the gizmo edits.
    [[nodiscard]] AffineTransform getParentToWorld() { return getLayerParentToWorld(); }
    // Replaces the temporary transform; state is the drag's phase, none for a one-shot change.
    virtual void setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState> state) = 0;
    // (−1, 1) mirrors horizontally, (1, −1) vertically.
    virtual void flip(Float2 scale) = 0;
    // Undo and redo of a temporary pixel step put its values back; nothing by default.
    virtual void applyTemporaryTransformState(const GUID& layerId, const Transform& transform,
                                              const PerspectiveTransformOffsets& perspectiveOffsets,
                                              const WarpTransformOffsets& warpOffsets) {
        (void)layerId, (void)transform, (void)perspectiveOffsets, (void)warpOffsets;
    }
    // Undo and redo of a path-edit application put the sub-tool's bookkeeping back; nothing by
    // default.
    virtual void applyPathTransformToolState(const GUID& layerId, const PathTransformToolState& state) {
        (void)layerId, (void)state;
    }
    [[nodiscard]] virtual bool shouldEditorVisualizeSelection() const { return true; }
    [[nodiscard]] virtual bool supportsEffects() const { return true; }

    // The gizmo answers the sub-tools share, through the owning tool (none once it is gone): the
    // editor's screen presents, the tool makes the snapping context, keeps the temporary pivot
    // (the canvas then draws anew) and shows its actions.
    [[nodiscard]] std::shared_ptr<ui::ViewController> getPresentingViewController() override;
    [[nodiscard]] std::unique_ptr<SnappingContext> getSnappingContext(bool forBounds, bool pointsOnly) override;
    void setTemporaryRelativePivot(Float2 pivot) override;
    void showActionsPopover() override;

protected:
    [[nodiscard]] virtual std::shared_ptr<TransformTool> owningTool() const = 0;
};

// The six keyframe channels of a layer transform.
inline constexpr std::string_view TRANSFORM_CHANNEL_NAMES[] = {"pos", "x", "y", "rot", "sX", "sY"};
// Some transform channel of the layer holds a keyframe.
[[nodiscard]] bool hasTransformKeyframes(const BaseLayer& layer);

// The layer's content bounds in its layer space as the sub-tools show them: the current clip, the
// render data given, visual and control-polygon bounds off, a group's transform children only
// when the clip's hierarchy holds them. None without an animation editor or a current clip.
[[nodiscard]] std::optional<Rect> calculateContentBounds(const BaseLayer& layer, Editor& editor, RenderDataSet& renderData);
// The frame bones draw a transformable layer in, measured as its content bounds are; none where
// it is drawn where its transform places it, or without a current clip.
[[nodiscard]] std::optional<SkinnedFrame> calculateSkinnedFrame(const BaseLayer& layer, Editor& editor,
                                                                RenderDataSet& renderData);

// The mirrored transform of the shared flip: the sub-tool's transform mirrored about its pivot
// (the transform's, else the temporary relative pivot of the content bounds, else their centre)
// along the world axis the scale names.
[[nodiscard]] Transform flippedTransform(const Transform& transform, const AffineTransform& parentToWorld,
                                         const Rect& contentBounds, std::optional<Float2> temporaryRelativePivot,
                                         Float2 scale);
// The same about a pivot given in the content's own space.
[[nodiscard]] Transform flippedTransformAbout(const Transform& transform, const AffineTransform& parentToWorld,
                                              Float2 pivot, Float2 scale);
// The shared body of flip: setTemporaryTransform with the flipped transform and no state.
void flipTemporaryTransform(TransformSubTool& subTool, std::optional<Float2> temporaryRelativePivot, Float2 scale);
void flipTemporaryTransformAbout(TransformSubTool& subTool, Float2 pivot, Float2 scale);

// A sub-tool's render data override brought up to date before it is read: marked for an update
// when its clip holds changes it has not seen, then updated when marked. Null without an
// override; unchanged without an animation editor.
RenderDataSet* updatedRenderDataOverride(const std::shared_ptr<RenderDataSet>& override, Editor* editor);

}  // namespace pemlark
