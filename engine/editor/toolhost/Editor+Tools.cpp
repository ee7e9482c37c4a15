// Editor: the tool table, flushing and the saved editor state.
#include "engine/editor/toolhost/Editor.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/editor/toolhost/ToolFactory.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

void fatalErrorMissingTool(ToolType type) {
    fatalError("Editor: the tool table has no tool of the expected class for tool type " +
               std::to_string(static_cast<int64_t>(type)));
}

namespace {

// The kinds whose tools keep a part of the saved state, in the order it is saved and restored.
constexpr ToolType SAVED_TOOLS[] = {ToolType::transform, ToolType::selection, ToolType::brush, ToolType::eraser,
                                    ToolType::smudge,    ToolType::fill,      ToolType::path,  ToolType::bone};

}  // namespace

// For kinds the table must hold. It relies on fatalErrorMissingTool not returning, because the
// iterator is dereferenced right after.
Tool& Editor::toolForState(ToolType type) const {
    const auto it = mTools.find(type);
    if (it == mTools.end()) fatalErrorMissingTool(type);
    return *it->second;
}

void Editor::longPressedForPipette(const LongPressGestureRecognizer& recognizer) {
    if (!recognizer.touchType) return;
    // Only the start of the press switches tools, so one long press enters the pipette once,
    // however many further states the recognizer reports.
    const bool began = recognizer.state() == ui::GestureRecognizer::State::began;
    if (mActiveTool && !mActiveTool->isPipetteCurrentlyAllowed()) return;
    const std::shared_ptr<Preferences> preferences = mEngine->preferences();
    // Without loaded preferences the default gesture settings decide. Pencil and finger each have
    // their own switch, and the fill tool needs a further one on top.
    const Preferences::Gestures gestures = preferences ? preferences->gestures() : Preferences::Gestures{};
    if (*recognizer.touchType == ui::TouchType::pencil && !gestures.longPressPencilForPipetteEnabled) return;
    if (*recognizer.touchType == ui::TouchType::direct && !gestures.longPressTouchForPipetteEnabled) return;
    if (!began) return;
    if (mSelectedTool == ToolType::fill && !gestures.longPressForPipetteInFillToolEnabled) return;
    const graphics::Point p = recognizer.location(mCanvas->view().get());
    // The pipette receives the press position before it is selected, so it already knows the point
    // when setSelectedTool starts it.
    toolForState(ToolType::pipette).enterViaLongPress(Float2{float(p.x), float(p.y)});
    setSelectedTool(ToolType::pipette);
}

// Needs an Editor already owned by a shared_ptr, since weak_from_this() is empty during
// construction. When two tools share a type, the later one stays in the table.
void Editor::makeTools(const EditorState& state) {
    for (const auto& tool : mEngine->toolFactory().makeTools(weak_from_this(), state))
        mTools.insert_or_assign(tool->type(), tool);
}

// The tool hands over its temporary edits first, so that the canvas flush includes them. The tool
// stays active.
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
    // Each tool writes its own part of the state. The mesh and toolbox parts below are fixed
    // values, whatever those tools are doing.
    for (const ToolType type : SAVED_TOOLS) toolForState(type).saveState(state);
    state.meshToolState = MeshToolState{MeshToolState::EditMode::add};
    state.toolboxToolState = ToolboxToolState{true};
    return state;
}

// The tool is selected before the tool states are restored, so a tool started here gets its saved
// state after it has started. Colour listeners are called twice, and the first time they see the
// new primary colour beside the old secondary one.
void Editor::setState(const EditorState& state) {
    setSelectedTool(state.selectedTool);
    mColors.primary = state.primaryColor;
    mNotifications.post(DID_CHANGE_COLORS);
    mColors.secondary = state.secondaryColor;
    mNotifications.post(DID_CHANGE_COLORS);
    snappingEnabled = state.snappingEnabled;
    for (const ToolType type : SAVED_TOOLS) toolForState(type).restoreState(state);
}

}  // namespace pemlark
