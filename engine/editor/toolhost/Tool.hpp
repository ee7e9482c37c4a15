#pragma once
// What the editor asks of a tool: its kind, its toolbar controls, its undo handlers, the start and
// end of its run, its refresh, the work it holds uncommitted, the layers it draws itself and its
// hit test of them, and the questions the editor asks before undo, the pipette, a layer deletion
// and effects, its part of the saved editor state, and the requests of the editing commands.
// Every request has a default, so a tool answers only what it cares about; concrete tools derive
// BaseTool and live in the tools area, whose ToolFactory fills the editor's tool table. Tools are
// owned by that table. Main thread only.
#include "engine/canvas/Forward.hpp"
#include "engine/core/Forward.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"
#include "engine/toolkit/Forward.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// What the screens reach of the bone and the transform tool (declared with those tools).
class BoneToolForPanels;
class BrushToolForScreens;
class BrushToolForBrushEditor;
class TransformToolForPanels;

// One group of a tool's controls in the tool-options toolbar: its items in display order, their
// spacings and the condition under which the group is enabled.
struct ToolControls {
    std::optional<std::vector<std::shared_ptr<ExpandingToolbarItem>>> expandingToolbarButtons;
    // Spacing after the item of that index; the toolbar's default where absent.
    std::optional<std::unordered_map<int64_t, double>> spacings;
    std::function<bool()> enabledIf = [] { return true; };
};

class Tool {
public:
    virtual ~Tool() = default;

    [[nodiscard]] virtual ToolType type() const = 0;
    [[nodiscard]] virtual std::vector<ToolControls> createControls() { return {}; }
    virtual void registerUndoCallbacks(HistoryManager& history) { (void)history; }
    virtual void refresh(RefreshFlags flags) { (void)flags; }
    virtual void startEditing(Canvas& canvas) { (void)canvas; }
    virtual void endEditing(Canvas& canvas) { (void)canvas; }
    // Commits what the tool still holds uncommitted (a recognised shape, a pending transform).
    virtual void flushTemporaryEdits() {}
    virtual void selectedLayerWillChange() {}
    // Before the playhead moves.
    virtual void currentFrameWillChange() {}
    virtual void preDisplayRender(RenderQueue& queue) { (void)queue; }
    // Draws a layer the tool renders itself (one of getLayersForRenderOverride()).
    virtual void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                     const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) {
        (void)layer, (void)context, (void)overrides, (void)queue, (void)editor;
    }
    // The layers the tool currently draws in place of their own render; none when it draws none.
    [[nodiscard]] virtual std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const {
        return std::nullopt;
    }
    // Whether a screen point hits a layer the tool draws itself.
    [[nodiscard]] virtual bool isPointInsideLayerWithRenderOverride(const GUID& layerId, Float2 pointInScreenSpace) const {
        (void)layerId, (void)pointInScreenSpace;
        return false;
    }
    [[nodiscard]] virtual bool isUndoRedoCurrentlyAllowed() const { return true; }
    // Before an undo or redo runs.
    virtual void prepareForUndoRedo() {}
    // Whether a long press may switch to the pipette now.
    [[nodiscard]] virtual bool isPipetteCurrentlyAllowed() const { return true; }
    [[nodiscard]] virtual bool shouldEditorVisualizeSelection() const { return true; }
    [[nodiscard]] virtual bool shouldEditorFlushBeforeLayerDeletion() const { return true; }
    [[nodiscard]] virtual bool supportsEffects() const { return true; }

    // --- The saved editor state -------------------------------------------------------------
    // Writes the tool's state into its field of the editor state; nothing for a tool whose state
    // is not saved.
    virtual void saveState(EditorState& state) const { (void)state; }
    // Takes the tool's state from its field as its state setter does; nothing for a tool whose
    // state is not restored.
    virtual void restoreState(const EditorState& state) { (void)state; }

    // --- Requests of the editing commands, each answered by the tool it concerns ------------
    // Deletes what the path-edit sub-tool has selected of the selected layer, as an undoable
    // edit; whether anything was deleted (the transform tool).
    virtual bool clearPathEditSelection() { return false; }
    // Removes the editor's selection area and re-renders (the selection tool).
    virtual void clearSelection() {}
    // The pixel layer whose selected pixels the tool shows moved and has not put down yet; none
    // when it holds no such move (the transform tool).
    [[nodiscard]] virtual std::optional<GUID> movedSelectionLayer() const { return std::nullopt; }
    // Those moved pixels alone, as and where they show, drawn in world pixels into the target
    // (cleared first); synchronous. Clears the target only while no such move is held.
    virtual void renderMovedSelection(const std::shared_ptr<Texture>& target) { (void)target; }
    // Lets go of the move without putting the pixels down: the layer shows them where it holds
    // them, the selection stays, and the move's steps leave the history.
    virtual void dropMovedSelection() {}
    // The pasted layer to merge down once the next transform of it ends; none: nothing merges
    // (the transform tool).
    virtual void setAutoMergeLayerAfterEdit(std::optional<GUID> layer) { (void)layer; }
    // Pushes the tool's overlay before the clip renders (the crop tool).
    virtual void renderOverlay(RenderQueue& queue) { (void)queue; }
    // Leaves an edit mode that hides effects for one that shows them; whether the tool did (the
    // bone and mesh tools). A tool that cannot stays as it is.
    virtual bool leaveModeHidingEffects() { return false; }
    // The user selected this effect, and the tool was made the selected one to edit it: the tool
    // takes the mode that edits it (the transform tool for perspective and warp, the mesh tool).
    virtual void effectWasSelected(const BaseLayer& effect) { (void)effect; }
    // A long press on the canvas enters this tool for the length of that press, at the press's
    // canvas-view point (the pipette, whose loupe then starts above it).
    virtual void enterViaLongPress(Float2 screenPosition) { (void)screenPosition; }

    // --- What the screens reach of a tool without naming its class --------------------------
    // The bone tool's and the transform tool's interfaces; none from every other tool.
    [[nodiscard]] virtual BoneToolForPanels* boneToolForPanels() { return nullptr; }
    [[nodiscard]] virtual TransformToolForPanels* transformToolForPanels() { return nullptr; }
    // The brush-like tools' interface for the brush library; none from every other tool.
    [[nodiscard]] virtual BrushToolForScreens* brushToolForScreens() { return nullptr; }
    // The brush tool's interface for the brush editor's pad; none from every other tool.
    [[nodiscard]] virtual BrushToolForBrushEditor* brushToolForBrushEditor() { return nullptr; }
};

}  // namespace pemlark
