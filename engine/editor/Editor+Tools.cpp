// Editor: the tool table, flushing and the saved editor state.
#include "engine/editor/Editor.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/Tools.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

// Reports the tool type by its number, as the enum has no text form here.
void fatalErrorMissingTool(ToolType type) {
    fatalError("Editor: the tool table has no tool of the expected class for tool type " +
               std::to_string(static_cast<int64_t>(type)));
}

namespace {

// The kinds whose tools keep a part of the saved state, in the order it is saved and restored.
constexpr ToolType SAVED_TOOLS[] = {ToolType::transform, ToolType::selection, ToolType::brush, ToolType::eraser,
                                    ToolType::smudge,    ToolType::fill,      ToolType::path,  ToolType::bone};

}  // namespace

// A kind that is not in the table ends in the fatal error, so callers may use the reference
// without a check. It stays valid only while the table keeps that tool.
Tool& Editor::toolForState(ToolType type) const {
    const auto it = mTools.find(type);
    if (it == mTools.end()) fatalErrorMissingTool(type);
    return *it->second;
}

// Needs an editor already owned by a shared pointer; inside the constructor weak_from_this() would
// be empty. The tools get a weak reference because the editor's table owns them, and a strong one
// would form a cycle.
void Editor::makeTools(const EditorState& state) {
    const std::weak_ptr<Editor> self = weak_from_this();
    const std::shared_ptr<Tool> tools[] = {
        std::make_shared<TransformTool>(self, state.transformToolState),
        std::make_shared<SelectionTool>(self, state.selectionToolState),
        std::make_shared<BrushTool>(self, ToolType::brush, state.brushToolState),
        std::make_shared<BrushTool>(self, ToolType::eraser, state.eraserToolState),
        std::make_shared<BrushTool>(self, ToolType::smudge, state.smudgeToolState),
        std::make_shared<FillTool>(self, state.fillToolState),
        std::make_shared<PipetteTool>(self),
        std::make_shared<TextTool>(self),
        std::make_shared<PathTool>(self, state.pathToolState),
        std::make_shared<GradientTool>(self),
        std::make_shared<CropTool>(self),
        std::make_shared<BoneTool>(self, state.boneToolState),
        std::make_shared<MeshTool>(self, state.meshToolState),
        std::make_shared<ToolboxTool>(self, state.toolboxToolState),
    };
    // The key is the tool's own type(), which is what lets three BrushTool objects stand side by
    // side as brush, eraser and smudge.
    for (const auto& tool : tools) mTools.insert_or_assign(tool->type(), tool);
}

// The tool's temporary edits go first, so that the canvas flush after them can take them in. The
// tool stays active.
void Editor::flushWithoutLeavingTools() {
    if (mActiveTool) mActiveTool->flushTemporaryEdits();
    mCanvas->flush();
}

void Editor::flushWithoutRendering() { setActive(leaveActiveToolForFlush()); }

// Each tool in SAVED_TOOLS writes its own part into the same state. The mesh and toolbox parts do
// not come from their tools but are set to fixed values.
EditorState Editor::getState() const {
    EditorState state;
    state.selectedTool = mSelectedTool;
    state.primaryColor = mColors.primary;
    state.secondaryColor = mColors.secondary;
    state.snappingEnabled = snappingEnabled;
    for (const ToolType type : SAVED_TOOLS) toolForState(type).saveState(state);
    state.meshToolState = MeshToolState{MeshToolState::EditMode::add};
    state.toolboxToolState = ToolboxToolState{true};
    return state;
}

void Editor::setState(const EditorState& state) {
    setSelectedTool(state.selectedTool);
    mColors.primary = state.primaryColor;
    // Observers are told twice. At this first notice the primary colour is new while the secondary
    // is still the old one.
    mNotifications.post(DID_CHANGE_COLORS);
    mColors.secondary = state.secondaryColor;
    mNotifications.post(DID_CHANGE_COLORS);
    snappingEnabled = state.snappingEnabled;
    for (const ToolType type : SAVED_TOOLS) toolForState(type).restoreState(state);
}

}  // namespace pemlark
