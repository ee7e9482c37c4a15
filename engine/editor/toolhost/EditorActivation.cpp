// Editor: the steps of the activation, the flushes and the pipette's long press.
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

namespace {

// The first step of the flushes: ends the running tool and makes the editor inactive; whether
// it was active.
bool editorLeaveActiveToolForFlush(Editor& editor) {
    // An editor that is already inactive is left untouched, and the false result makes the
    // callers' setActive() keep it inactive.
    if (!editor.active()) return false;
    const bool effectsBefore = effectsEnabled(editor);
    internalsOf(editor).isChangingActiveState = true;
    editor.deactivateActiveTool();
    // Must come before the active flag is cleared, because performPendingAutoMerge() returns early
    // on an inactive editor. Coming after the tool's end, it also picks up a layer id registered
    // while the tool was ending.
    performPendingAutoMerge(editor);
    EditorPrivate::setActiveFlag(editor, false);
    internalsOf(editor).isChangingActiveState = false;
    // Only a change in whether effects are enabled asks for a new render here.
    if (effectsEnabled(editor) != effectsBefore) editor.setNeedsRender();
    return true;
}

}  // namespace

void flush(Editor& editor) {
    const bool wasActive = editorLeaveActiveToolForFlush(editor);
    // The tool has ended by now, so what it handed to the canvas while ending is covered by this
    // flush.
    editor.canvas()->flush();
    editor.setActive(wasActive);
}

void flushWithoutLeavingTools(Editor& editor) {
    if (const auto& tool = editor.activeTool()) tool->flushTemporaryEdits();
    editor.canvas()->flush();
}

// The argument is evaluated first, so the tool has ended before setActive() restores the earlier
// state.
void flushWithoutRendering(Editor& editor) { editor.setActive(editorLeaveActiveToolForFlush(editor)); }

void setActiveFlag(Editor& editor, bool active) { EditorPrivate::setActiveFlag(editor, active); }

bool isChangingActiveState(const Editor& editor) { return internalsOf(editor).isChangingActiveState; }

void setChangingActiveState(Editor& editor, bool changing) { internalsOf(editor).isChangingActiveState = changing; }

void longPressedForPipette(Editor& editor, const LongPressGestureRecognizer& recognizer) {
    if (!recognizer.touchType) return;
    const bool began = recognizer.state() == ui::GestureRecognizer::State::began;
    // Without an active tool nothing objects and the press goes on to the preference checks.
    if (editor.activeTool() && !editor.activeTool()->isPipetteCurrentlyAllowed()) return;
    const std::shared_ptr<Preferences> preferences = editor.engine()->preferences();
    const Preferences::Gestures gestures = preferences ? preferences->gestures() : Preferences::Gestures{};
    if (*recognizer.touchType == ui::TouchType::pencil && !gestures.longPressPencilForPipetteEnabled) return;
    if (*recognizer.touchType == ui::TouchType::direct && !gestures.longPressTouchForPipetteEnabled) return;
    if (!began) return;
    // The fill tool needs its own switch on top of the one for the touch type: a pencil press
    // there requires both longPressPencilForPipetteEnabled and
    // longPressForPipetteInFillToolEnabled.
    if (editor.selectedTool() == ToolType::fill && !gestures.longPressForPipetteInFillToolEnabled) return;
    const graphics::Point p = recognizer.location(editor.canvas()->view().get());
    const std::shared_ptr<Tool> pipette = editor.getTool(ToolType::pipette);
    if (!pipette) fatalErrorMissingTool(ToolType::pipette);
    // The pipette gets the press position, in the canvas view's coordinates, before the selection
    // switches to it.
    pipette->enterViaLongPress(Float2{float(p.x), float(p.y)});
    editor.setSelectedTool(ToolType::pipette);
}

}  // namespace pemlark
