#pragma once
// The transform tool: moves, rotates, scales, flips, puts in perspective and warps what is
// selected. It edits nothing itself: it makes one sub-tool current for the selection and routes
// everything to it, drives the shared gizmo through it, drags the selection from anywhere on the
// canvas, picks layers by tapping, turns a sub-tool's temporary steps into its one final undo
// step, snaps, nudges and merges a freshly pasted layer down once the user leaves it. Owned by the
// editor's tool table; sub-tools hold it weakly. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/Forward.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/tools/transform/ScalingMode.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"
#include "engine/tools/transform/TransformToolForPanels.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pemlark {

// The editor's message notification: its data is the text a banner shows.
inline constexpr std::string_view EDITOR_MESSAGE_NOTIFICATION = "com.vantorel.pemlark.editor.message";

namespace ui {
class GestureRecognizer;
}
class ActionsPopover;
class Popover;
class MultiLayerTransformSubTool;
class OutOfPegsEditTransformSubTool;
class PathEditTransformSubTool;
class PerspectiveWarpEffectTransformSubTool;
class PixelLayerTransformSubTool;
class SelectionDragInputGestureRecognizer;
class SnappingContext;
class TapGestureRecognizer;
class TransformGizmo;
class TransformableLayerTransformSubTool;
class UniversalGestureRecognizerDelegate;

class TransformTool final : public BaseTool, public TransformToolForPanels, public std::enable_shared_from_this<TransformTool> {
public:
    // A layer to transform and the frame it is edited at.
    struct LayerToTransform {
        std::shared_ptr<BaseLayer> layer;
        int64_t frame = 0;
    };

    TransformTool(std::weak_ptr<Editor> editor, TransformToolState state);
    ~TransformTool() override;
    [[nodiscard]] ToolType type() const override { return ToolType::transform; }
    [[nodiscard]] TransformToolForPanels* transformToolForPanels() override { return this; }
    [[nodiscard]] const TransformToolState& state() const override { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(TransformToolState state);
    void saveState(EditorState& state) const override { state.transformToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.transformToolState); }
    // A perspective or warp effect puts the tool in its perspective or warp mode.
    void effectWasSelected(const BaseLayer& effect) override;

    // What other parts set plainly: the effect panels the mode, a paste the layer to merge, the
    // onion-skin panel the out-of-peg index, sub-tools the temporary-actions mark.
    ScalingMode scalingMode = ScalingMode::uniform;
    std::optional<GUID> autoMergeLayerAfterEdit;
    std::optional<int64_t> editOutOfPegTransformAtIndex;
    void setEditOutOfPegTransformAtIndex(std::optional<int64_t> offset) override { editOutOfPegTransformAtIndex = offset; }
    std::optional<Float2> temporaryRelativePivot;
    bool wereTemporaryActionsAddedSinceToolEnter = false;
    [[nodiscard]] bool hasRefreshedAfterToolEnter() const { return mHasRefreshedAfterToolEnter; }

    [[nodiscard]] const std::shared_ptr<TransformGizmo>& transformGizmo() const { return mTransformGizmo; }
    [[nodiscard]] std::shared_ptr<TransformGizmo> gizmoForPanels() const override { return mTransformGizmo; }
    [[nodiscard]] const std::shared_ptr<SelectionDragInputGestureRecognizer>& selectionDragRec() const {
        return mSelectionDragRec;
    }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& selectionTapRec() const { return mSelectionTapRec; }
    [[nodiscard]] TransformableLayerTransformSubTool& transformableLayerTransformSubTool();
    [[nodiscard]] PixelLayerTransformSubTool& pixelLayerTransformSubTool();
    [[nodiscard]] MultiLayerTransformSubTool& multiLayerTransformSubTool();
    [[nodiscard]] OutOfPegsEditTransformSubTool& outOfPegsTransformSubTool();
    [[nodiscard]] PerspectiveWarpEffectTransformSubTool& perspectiveWarpEffectTransformSubTool();
    [[nodiscard]] PathEditTransformSubTool& pathEditTransformSubTool();
    // The sub-tools this build has, in the order transformable layer, pixel layer, several layers,
    // out-of-peg onion skin, perspective and warp effect, vector content.
    [[nodiscard]] std::vector<std::shared_ptr<TransformSubTool>> allSubTools();
    [[nodiscard]] const std::shared_ptr<TransformSubTool>& currentSubTool() const { return mCurrentSubTool; }

    // --- Tool --------------------------------------------------------------------------------
    void startEditing(Canvas& canvas) override;
    void endEditing(Canvas& canvas) override;
    // The sub-tool choice, then the flags to the current sub-tool.
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::vector<ToolControls> createControls() override;
    void registerUndoCallbacks(HistoryManager& history) override;
    void selectedLayerWillChange() override;
    void currentFrameWillChange() override;
    [[nodiscard]] std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const override;
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] bool isPointInsideLayerWithRenderOverride(const GUID& layerId, Float2 pointInScreenSpace) const override;
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override;
    [[nodiscard]] bool shouldEditorVisualizeSelection() const override;
    [[nodiscard]] bool supportsEffects() const override;

    // --- Sub-tool choice (TransformTool+SubTools.cpp) --------------------------------------
    [[nodiscard]] std::pair<std::vector<LayerToTransform>, std::optional<DisallowedLayerEditInfo>> getLayersToTransform();
    [[nodiscard]] std::optional<TransformSubToolType> subToolType(const BaseLayer& layer);
    // Whether a pixel layer is edited through its pixels rather than its layer transform.
    [[nodiscard]] bool shouldTransformPixelContents(const PixelLayer& layer);
    // Commits the current sub-tool's work as the final undo step and makes none current.
    void endCurrentSubTool();
    void updateTemporaryRelativePivot();
    // A pixel, multi-layer or path-edit sub-tool is current in a box mode.
    [[nodiscard]] bool isTemporaryPivotAvailable() const;

    // --- Gestures, snapping, nudging, merging (TransformTool+Gestures.cpp) ------------------
    void handleSelectionDrag(ui::GestureRecognizer& recognizer);
    void handleSelectionTap(TapGestureRecognizer& recognizer);
    // For a gizmo drag; none while snapping is off or no sub-tool is current.
    [[nodiscard]] std::unique_ptr<SnappingContext> createSnappingContext(bool forBox, bool forRotation);
    // Moves the edited content by a parent-space offset as one undo step.
    void nudge(Float2 offset) override;
    void performAutoMergeAfterEdit();

    // --- Controls and actions (TransformTool+Controls.cpp) ----------------------------------
    // The mode change; perspective and warp on one transformable layer go through its effects.
    void setScalingMode(ScalingMode mode);
    // Stores the mode, asks for a refresh with changeToolState and re-renders the canvas.
    void applyScalingMode(ScalingMode mode);
    [[nodiscard]] bool isSubToolActive(TransformSubToolType type, const std::function<bool()>& also = {}) const;
    // The undoable reset of the selected pixel layer's own transform, "action.reset_transform".
    void resetPixelLayerTransform();
    // The actions of a tap on the gizmo: pivot editing, the temporary pivot, the reset of a pixel
    // layer's transform; none when there is none.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeActionsPopover();
    // Shows them over the gizmo, in place of those a tap showed before.
    void showActions();

    // --- Path editing (TransformTool+PathEdit.cpp) -------------------------------------------
    // The clear command while the path-edit sub-tool is current: the layers made to hold moved
    // strokes are deleted, else a split vector layer loses its moved parts; whether it did the
    // clear (else the clear does its own work).
    bool clearPathEditSelection() override;
    // The pixel sub-tool's moved selection, not committed yet.
    [[nodiscard]] std::optional<GUID> movedSelectionLayer() const override;
    void renderMovedSelection(const std::shared_ptr<Texture>& target) override;
    // The pixel sub-tool back at rest, its temporary steps removed from the history.
    void dropMovedSelection() override;
    void setAutoMergeLayerAfterEdit(std::optional<GUID> layer) override { autoMergeLayerAfterEdit = std::move(layer); }

private:
    void ensureSubTools();
    void makeCurrent(const std::shared_ptr<TransformSubTool>& subTool);
    void redrawCanvas();

    TransformToolState mState;
    bool mHasRefreshedAfterToolEnter = false;
    std::shared_ptr<TransformGizmo> mTransformGizmo;
    std::shared_ptr<SelectionDragInputGestureRecognizer> mSelectionDragRec;
    std::shared_ptr<TapGestureRecognizer> mSelectionTapRec;
    std::shared_ptr<TransformableLayerTransformSubTool> mTransformableLayerTransformSubTool;
    std::shared_ptr<PixelLayerTransformSubTool> mPixelLayerTransformSubTool;
    std::shared_ptr<MultiLayerTransformSubTool> mMultiLayerTransformSubTool;
    std::shared_ptr<OutOfPegsEditTransformSubTool> mOutOfPegsTransformSubTool;
    std::shared_ptr<PerspectiveWarpEffectTransformSubTool> mPerspectiveWarpEffectTransformSubTool;
    std::shared_ptr<PathEditTransformSubTool> mPathEditTransformSubTool;
    std::shared_ptr<TransformSubTool> mCurrentSubTool;
    std::weak_ptr<Popover> mActionsPopover;  // the actions last shown, while they are up
};

}  // namespace pemlark
