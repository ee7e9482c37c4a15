#pragma once
// The transform tool in its least form: its saved state, the selection of its path-edit sub-tool
// and the pasted layer it merges down after its next transform. Its gizmos and gestures build on
// this class. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

class TransformTool final : public BaseTool {
public:
    TransformTool(std::weak_ptr<Editor> editor, TransformToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::transform; }
    [[nodiscard]] const TransformToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(TransformToolState state);
    void saveState(EditorState& state) const override { state.transformToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.transformToolState); }

    // --- Path editing (TransformTool+PathEdit.cpp) -------------------------------------------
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
    // undoable edit, and forgets them; whether anything was deleted (nothing outside path editing).
    bool clearPathEditSelection() override;
    // A pasted layer merged down once the next transform of it ends; none: nothing merges.
    std::optional<GUID> autoMergeLayerAfterEdit;
    void setAutoMergeLayerAfterEdit(std::optional<GUID> layer) override { autoMergeLayerAfterEdit = std::move(layer); }

private:
    TransformToolState mState;
    std::optional<PathEditSelection> mPathEditSelection;
};

}  // namespace pemlark
