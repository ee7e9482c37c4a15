// Editor: the tool table, flushing and the saved editor state.
#include "engine/editor/Editor.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/Tools.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

void fatalErrorMissingTool(ToolType type) {
    fatalError("Editor: the tool table has no tool of the expected class for tool type " +
               std::to_string(static_cast<int64_t>(type)));
}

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
    for (const auto& tool : tools) mTools.insert_or_assign(tool->type(), tool);
}

void Editor::flushWithoutLeavingTools() {
    if (mActiveTool) mActiveTool->flushTemporaryEdits();
    mCanvas->flush();
}

void Editor::flushWithoutRendering() { setActive(leaveActiveToolForFlush()); }

EditorState Editor::getState() const {
    EditorState state;
    state.selectedTool = mSelectedTool;
    state.primaryColor = mColors.primary;
    state.secondaryColor = mColors.secondary;
    state.snappingEnabled = snappingEnabled;
    state.transformToolState = toolOf<TransformTool>(ToolType::transform).state();
    state.selectionToolState = toolOf<SelectionTool>(ToolType::selection).state();
    state.brushToolState = toolOf<BrushTool>(ToolType::brush).state();
    state.eraserToolState = toolOf<BrushTool>(ToolType::eraser).state();
    state.smudgeToolState = toolOf<BrushTool>(ToolType::smudge).state();
    state.fillToolState = toolOf<FillTool>(ToolType::fill).state();
    state.pathToolState = toolOf<PathTool>(ToolType::path).state();
    state.boneToolState = toolOf<BoneTool>(ToolType::bone).state();
    state.meshToolState = MeshToolState{MeshToolState::EditMode::add};
    state.toolboxToolState = ToolboxToolState{true};
    return state;
}

void Editor::setState(const EditorState& state) {
    setSelectedTool(state.selectedTool);
    mColors.primary = state.primaryColor;
    mNotifications.post(DID_CHANGE_COLORS);
    mColors.secondary = state.secondaryColor;
    mNotifications.post(DID_CHANGE_COLORS);
    snappingEnabled = state.snappingEnabled;
    toolOf<TransformTool>(ToolType::transform).setState(state.transformToolState);
    toolOf<SelectionTool>(ToolType::selection).setState(state.selectionToolState);
    toolOf<BrushTool>(ToolType::brush).setState(state.brushToolState);
    toolOf<BrushTool>(ToolType::eraser).setState(state.eraserToolState);
    toolOf<BrushTool>(ToolType::smudge).setState(state.smudgeToolState);
    toolOf<FillTool>(ToolType::fill).setState(state.fillToolState);
    toolOf<PathTool>(ToolType::path).setState(state.pathToolState);
    toolOf<BoneTool>(ToolType::bone).setState(state.boneToolState);
}

}  // namespace pemlark
