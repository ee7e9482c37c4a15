#pragma once
// The fourteen tools of the editor's tool table in their least form: each kind with the state the
// editor saves and restores, its answers to the editor's questions, and the BaseTool defaults for
// the rest. A state setter stores the state and asks the editor to refresh with changeToolState.
// Their gestures, gizmos and controls build on these classes. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/BaseTool.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

// The brush, eraser and smudge tools: three objects of one class, each with its own state.
class BrushTool final : public BaseTool {
public:
    BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state);
    [[nodiscard]] ToolType type() const override { return mType; }
    [[nodiscard]] const BrushToolState& state() const { return mState; }
    void setState(BrushToolState state);
    [[nodiscard]] bool supportsEffects() const override { return false; }
    // The field of the tool's kind: brush, eraser or smudge.
    void saveState(EditorState& state) const override;
    void restoreState(const EditorState& state) override;

private:
    ToolType mType;
    BrushToolState mState;
};

class TransformTool final : public BaseTool {
public:
    TransformTool(std::weak_ptr<Editor> editor, TransformToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::transform; }
    [[nodiscard]] const TransformToolState& state() const { return mState; }
    void setState(TransformToolState state);
    void saveState(EditorState& state) const override { state.transformToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.transformToolState); }

    // --- Path editing (Tools+PathEdit.cpp) ---------------------------------------------------
    // What the path-edit sub-tool has selected on the editor's selected layer: control points
    // of a path layer (subpath, point), strokes (shape indices) of a vector layer.
    struct PathEditSelection {
        std::vector<std::pair<int64_t, int64_t>> controlPoints;
        std::vector<int64_t> strokes;
    };
    // Whether the path-edit sub-tool is the current one.
    [[nodiscard]] bool isPathEditing() const { return mPathEditSelection.has_value(); }
    [[nodiscard]] const std::optional<PathEditSelection>& pathEditSelection() const { return mPathEditSelection; }
    void setPathEditSelection(std::optional<PathEditSelection> selection) { mPathEditSelection = std::move(selection); }
    // Deletes the selected control points of the selected layer, else its selected strokes, as an
    // undoable edit, and forgets them; whether anything was deleted.
    bool clearPathEditSelection() override;
    // A pasted layer merged down once the next transform of it ends; none: nothing merges.
    std::optional<GUID> autoMergeLayerAfterEdit;
    void setAutoMergeLayerAfterEdit(std::optional<GUID> layer) override { autoMergeLayerAfterEdit = std::move(layer); }

private:
    TransformToolState mState;
    std::optional<PathEditSelection> mPathEditSelection;
};

class SelectionTool final : public BaseTool {
public:
    SelectionTool(std::weak_ptr<Editor> editor, SelectionToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::selection; }
    [[nodiscard]] const SelectionToolState& state() const { return mState; }
    void setState(SelectionToolState state);
    void saveState(EditorState& state) const override { state.selectionToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.selectionToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }
    // Removes the editor's selection area and re-renders (Tools+PathEdit.cpp).
    void clearSelection() override;

private:
    SelectionToolState mState;
};

class FillTool final : public BaseTool {
public:
    FillTool(std::weak_ptr<Editor> editor, FillToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::fill; }
    [[nodiscard]] const FillToolState& state() const { return mState; }
    void setState(FillToolState state);
    void saveState(EditorState& state) const override { state.fillToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.fillToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

private:
    FillToolState mState;
};

// Whether the pipette was entered by a long press and where that press began (in canvas view
// points), so that it can return to the tool before it.
struct PipetteToolState {
    bool enteredViaLongPress = false;
    std::optional<Float2> initialScreenPosition;
    bool operator==(const PipetteToolState&) const = default;
};

class PipetteTool final : public BaseTool {
public:
    explicit PipetteTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::pipette; }
    [[nodiscard]] const PipetteToolState& state() const { return mState; }
    void setState(PipetteToolState state);

private:
    PipetteToolState mState;
};

class TextTool final : public BaseTool {
public:
    explicit TextTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::text; }
    [[nodiscard]] bool supportsEffects() const override { return false; }
};

class PathTool final : public BaseTool {
public:
    PathTool(std::weak_ptr<Editor> editor, PathToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::path; }
    [[nodiscard]] const PathToolState& state() const { return mState; }
    void setState(PathToolState state);
    void saveState(EditorState& state) const override { state.pathToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.pathToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

private:
    PathToolState mState;
};

class GradientTool final : public BaseTool {
public:
    explicit GradientTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::gradient; }
};

class CropTool final : public BaseTool {
public:
    explicit CropTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::crop; }
    // Pushes the crop frame's overlay before the clip renders; nothing until the crop gizmo draws.
    void renderOverlay(RenderQueue& queue) override { (void)queue; }
};

// Adding bones hides effects; transforming bones shows them.
class BoneTool final : public BaseTool {
public:
    BoneTool(std::weak_ptr<Editor> editor, BoneToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::bone; }
    [[nodiscard]] const BoneToolState& state() const { return mState; }
    void setState(BoneToolState state);
    void saveState(EditorState& state) const override { state.boneToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.boneToolState); }
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override { return false; }
    [[nodiscard]] bool supportsEffects() const override { return mState.editMode != BoneToolState::EditMode::addBones; }
    // Adding bones becomes transforming them.
    bool leaveModeHidingEffects() override;

private:
    BoneToolState mState;
};

// Adding mesh points hides effects; cutting and transforming show them.
class MeshTool final : public BaseTool {
public:
    MeshTool(std::weak_ptr<Editor> editor, MeshToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::mesh; }
    [[nodiscard]] const MeshToolState& state() const { return mState; }
    // Also re-renders the whole canvas when the edit mode changed.
    void setState(MeshToolState state);
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override { return false; }
    [[nodiscard]] bool supportsEffects() const override { return mState.editMode != MeshToolState::EditMode::add; }
    // Adding mesh points becomes cutting. The mesh tool's state is neither saved nor restored.
    bool leaveModeHidingEffects() override;

private:
    MeshToolState mState;
};

class ToolboxTool final : public BaseTool {
public:
    ToolboxTool(std::weak_ptr<Editor> editor, ToolboxToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::toolbox; }
    [[nodiscard]] const ToolboxToolState& state() const { return mState; }
    // Refreshes even when the value is the same.
    void setState(ToolboxToolState state);
    [[nodiscard]] bool supportsEffects() const override { return false; }

private:
    ToolboxToolState mState;
};

}  // namespace pemlark
