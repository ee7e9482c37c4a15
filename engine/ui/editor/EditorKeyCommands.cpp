// EditorKeyCommands: the 58 editor key commands, their priority and the tool selection they
// share with the tool toolbar and the stylus.
#include "engine/ui/editor/EditorKeyCommands.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ValueAnimator.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "engine/tools/transform/TransformToolForPanels.hpp"
#include "engine/ui/color/ColorPickerTools.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/debug/DebugPanel.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/system/Environment.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace pemlark {
namespace {

using A = KeyboardShortcutEditorAction;

// One step below the nearest single-precision value to 30 degrees.
constexpr float ROTATION_STEP = 0.52359873f;

// Zooms by factor and turns by angle about the canvas's centre; each axis keeps its mirroring.
// A step taken while the view eases starts from where the view is going, so that steps add up
// whatever the pace of the keys.
void zoomAndRotate(Canvas& canvas, float factor, float angle) {
    // Two quick zooms from scale 1 aim at 1.2 and then at 1.44, not at 1.2 times whatever scale
    // the first had reached when the second key came.
    const auto& easing = canvas.worldToCanvasTransformAnimation();
    const Transform t = easing ? easing->value.endValue : canvas.worldFlipToCanvasTransform();
    const auto& limits = canvas.transformLimits();
    // The x scale alone sets the magnitude and both axes take it, so they come out equal in size
    // whatever y was. The clamp works on the absolute value and the sign is put back after it: a
    // mirrored scale of -2 zoomed by 1.2 gives a magnitude of 2.4 and ends as -2.4, if the limits
    // allow it. At a limit, a further step the same way leaves the magnitude unchanged.
    const float magnitude = std::clamp(std::abs(t.scale.x) * factor, limits.minScale, limits.maxScale);
    // A zero scale has no sign to carry over and stays 0 instead of jumping to the magnitude.
    const auto signedScale = [&](float s) { return s == 0 ? 0.0f : std::copysign(magnitude, s); };
    Transform next = t;
    next.scale = {signedScale(t.scale.x), signedScale(t.scale.y)};
    next.rotation = t.rotation + angle;
    const Int2 size = canvas.size();
    const Float2 centre{float(size.x) / 2, float(size.y) / 2};
    // The world point that lies under the canvas's centre before the step; the lines below keep it
    // there.
    const Float2 world = t.getAffineTransform().inverted() * centre;
    // At this point next still has the old position, so the bracket is how far the point would
    // drift from the centre, and subtracting it cancels the drift. On a 1000 by 800 canvas with
    // scale 1, no rotation and position 0, scaling about the origin by 1.2 would move the point
    // from (500, 400) to (600, 480), so the position becomes (-100, -80). Scale and rotation must
    // be set before this line, or the drift would be measured for the wrong transform.
    next.position = t.position - (next.getAffineTransform() * world - centre);
    // The exact comparison with 0 holds because both zoom actions pass a literal 0 as the angle.
    canvas.setWorldFlipToCanvas(next, angle == 0, float(EditorLayout::CANVAS_FIT_ANIMATION));
}

}  // namespace

// Replaces the whole stored list, which keyCommands() reads on its next call. Until this has run,
// that call yields just the extra commands and, when enabled, the debug one.
void EditorKeyCommands::makeKeyCommands(const KeyboardShortcutMap& customShortcuts) {
    mKeyCommands = KeyboardShortcut::makeKeyCommands(customShortcuts);
}

// Builds a fresh list on each call, in a fixed order: the bindable commands, the extra ones, then
// the debug panel's. Priority is worked out once from the focus at the time of the call and copied
// into each command, so a list made before the focus changed carries the old priority and has to
// be asked for again.
std::vector<ui::KeyCommand> EditorKeyCommands::keyCommands() {
    const std::shared_ptr<ui::Window> window = mScreen.isViewLoaded() ? mScreen.view()->window() : nullptr;
    // Without a loaded view or a window nothing counts as focused, so the commands take priority.
    const bool focused = window && ui::Responder::firstResponder(*window) != nullptr;
    std::vector<ui::KeyCommand> commands;
    commands.reserve(mKeyCommands.size());
    // The handlers can outlive the screen, so they capture this weak pointer and not the object
    // itself. Each reaches the key commands through the screen it has locked, and does nothing
    // once the screen is gone.
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    for (const KeyCommand& command : mKeyCommands) {
        ui::KeyCommand made;
        made.input = command.input;
        made.modifierFlags = command.modifierFlags.rawValue;
        made.action = std::string(command.handler());
        made.wantsPriorityOverSystemBehavior = !focused;
        made.handler = [weak, action = command.action] {
            if (const auto controller = weak.lock()) controller->editorKeyCommands().perform(action);
        };
        commands.push_back(std::move(made));
    }
    // Taken by value, as the list is a shared constant and the priority and handler are filled in
    // per call.
    for (ui::KeyCommand extra : extraKeyCommands()) {
        extra.wantsPriorityOverSystemBehavior = !focused;
        // The handler captures its own copy of the action name, so moving the command into the
        // list afterwards does not disturb it.
        extra.handler = [weak, action = extra.action] {
            const auto controller = weak.lock();
            if (!controller) return;
            EditorKeyCommands& commands = controller->editorKeyCommands();
            // The name decides the effect here, and whatever is not one of the two tools zooms in.
            // A new entry in extraKeyCommands() therefore needs its own branch, or its key would
            // zoom the canvas.
            if (action == "selectCropTool")
                commands.chooseTool(ToolType::crop);
            else if (action == "selectGradientTool")
                commands.chooseTool(ToolType::gradient);
            else
                commands.perform(KeyboardShortcutEditorAction::canvasZoomIn);
        };
        commands.push_back(std::move(extra));
    }
    if (std::optional<ui::KeyCommand> debug = debugPanelKeyCommand()) {
        debug->wantsPriorityOverSystemBehavior = !focused;
        debug->handler = [weak] {
            if (const auto controller = weak.lock()) (void)controller->editorKeyCommands().presentDebugPanel();
        };
        commands.push_back(std::move(*debug));
    }
    return commands;
}

// A view that is not loaded or is in no window gives false. The loaded check comes first and the
// view is then read with viewIfLoaded(), so asking does not load it.
bool EditorKeyCommands::reachable() const {
    const std::shared_ptr<ui::Window> window = mScreen.isViewLoaded() ? mScreen.viewIfLoaded()->window() : nullptr;
    return window && window->isUncovered(mScreen);
}

std::optional<ui::KeyCommand> EditorKeyCommands::debugPanelKeyCommand() {
    // Read again on each call. Just the exact value "1" enables the command; an unset variable or
    // another value gives none.
    if (system::environmentValue("FLICKMOTH_DEBUG_UI") != "1") return std::nullopt;
    ui::KeyCommand c;
    c.input = "d";
    // Ctrl on this platform is the command modifier.
    c.modifierFlags = ui::KEY_MODIFIER_COMMAND | ui::KEY_MODIFIER_ALTERNATE | ui::KEY_MODIFIER_SHIFT;
    c.action = "showDebugUI";
    // Holding the keys down must not present one panel after another.
    c.repeats = false;
    return c;
}

// Returns null and presents nothing when no animation editor is open. The panel gets its editor
// before it is presented, so it has it by the time it appears.
std::shared_ptr<DebugViewController> EditorKeyCommands::presentDebugPanel() {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return nullptr;
    auto panel = std::make_shared<DebugViewController>();
    panel->editor = animationEditor;
    panel->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    mScreen.present(panel, true);
    return panel;
}

// Built once, on the first call, and shared from then on by keyCommands(), which adds the
// handlers, and toolTip(), which reads the keys. Both find an entry by its action name, so a
// renamed action has to change in all three places.
const std::vector<ui::KeyCommand>& EditorKeyCommands::extraKeyCommands() {
    static const std::vector<ui::KeyCommand> extras = [] {
        const auto command = [](std::string input, uint32_t modifiers, std::string action) {
            ui::KeyCommand c;
            c.input = std::move(input);
            c.modifierFlags = modifiers;
            c.action = std::move(action);
            return c;
        };
        return std::vector<ui::KeyCommand>{command("c", ui::KEY_MODIFIER_NONE, "selectCropTool"),
                                           command("g", ui::KEY_MODIFIER_SHIFT, "selectGradientTool"),
                                           command("+", ui::KEY_MODIFIER_COMMAND, "keyboardCanvasZoomIn")};
    }();
    return extras;
}

// Tools with a bindable action take their key from the user's shortcuts, so a rebound key shows up
// here; crop and gradient take theirs from the extra commands. Tools in neither group, such as
// bone and mesh, have no key and show the name without brackets. With no editor or preferences the
// lookup runs on an empty set of custom shortcuts.
std::string EditorKeyCommands::toolTip(ToolType tool) const {
    const auto editor = mScreen.editor();
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    const KeyboardShortcutMap custom = preferences ? preferences->customShortcuts() : KeyboardShortcutMap{};
    std::optional<KeyboardShortcutEditorAction> action;
    std::string titleKey;
    switch (tool) {
    case ToolType::transform: action = A::transformTool; break;
    case ToolType::selection: action = A::selectionTool; break;
    case ToolType::brush: action = A::brushTool; break;
    case ToolType::eraser: action = A::eraserTool; break;
    case ToolType::smudge: action = A::smudgeTool; break;
    case ToolType::fill: action = A::fillTool; break;
    case ToolType::pipette: action = A::pipetteTool; break;
    case ToolType::text: action = A::textTool; break;
    case ToolType::path: action = A::pathTool; break;
    default: break;
    }
    std::string key;
    if (action) {
        // The command made here is a throwaway: it exists to turn the characters and modifiers
        // into the text a menu would show. A missing or invalid shortcut leaves the key empty.
        if (const auto shortcut = KeyboardShortcut::shortcut(*action, custom); shortcut && shortcut->isValid())
            key = ui::Command::make("", nullptr, "", shortcut->charactersIgnoringModifiers,
                                    shortcut->modifiers.toUIKeyModifierFlags().rawValue)
                      ->keyEquivalentText();
    } else {
        for (const ui::KeyCommand& extra : extraKeyCommands())
            if ((tool == ToolType::crop && extra.action == "selectCropTool") ||
                (tool == ToolType::gradient && extra.action == "selectGradientTool"))
                key = ui::Command::make("", nullptr, "", extra.input, extra.modifierFlags)->keyEquivalentText();
    }
    // Crop and gradient are named from their own strings, the other tools from their description.
    const std::string name = tool == ToolType::crop       ? localized("tool.crop")
                             : tool == ToolType::gradient ? localized("tool.gradient")
                                                          : description(tool);
    std::string text = key.empty() ? name : name + " (" + key + ")";
    if (tool == ToolType::gradient) text += "\n" + localized("tool.gradient.help");
    if (tool == ToolType::bone) text += "\n" + localized("tool.bone.help");
    if (tool == ToolType::mesh) text += "\n" + localized("tool.mesh.help");
    return text;
}

// Sorts the tools into those that can be selected at any time and those that need something to
// work on. Gradient, bone and mesh explain themselves in the banner when that is missing; the rest
// go straight to selectTool().
void EditorKeyCommands::chooseTool(ToolType tool) {
    const auto editor = mScreen.editor();
    if (!editor) return;
    switch (tool) {
    case ToolType::crop: selectTool(tool, localized("tool.crop")); return;
    case ToolType::gradient: {
        // The colour panel links the tool to the gradient it edits.
        const auto picker = mScreen.panels().colorPicker();
        // An open panel is not enough: it must be showing a gradient. With a plain colour
        // selected, control goes on to the case below.
        if (picker && picker->selectedColorType() == ColorPickerViewController::SelectedColorType::gradient) {
            colorpickertools::activateGradientTool(*picker);
            mScreen.banner().showMessage(localized("tool.gradient"), 0.5);
            return;
        }
        // No gradient is edited: the tool comes on without one, so a drag paints nothing, and the
        // banner says where gradients are made. An open panel closes, as its plain colour would
        // hand the canvas back to the tool before.
        if (picker) mScreen.panels().toggleColorPicker();
        // Set on the editor directly, not through selectTool(), whose short announcement would
        // compete with the longer help message.
        editor->setSelectedTool(ToolType::gradient);
        mScreen.banner().showMessage(localized("tool.gradient.no_gradient"), HELP_MESSAGE_DURATION);
        return;
    }
    case ToolType::bone:
    case ToolType::mesh:
        // Each of the two tools checks its own mode, so being in mesh mode does not let the bone
        // tool in. Outside its mode the selected tool stays as it was.
        if (tool == ToolType::bone ? mScreen.toolbars().isInBoneMode() : mScreen.toolbars().isInMeshMode())
            selectTool(tool);
        else
            mScreen.banner().showMessage(localized(tool == ToolType::bone ? "tool.bone.help" : "tool.mesh.help"),
                                         HELP_MESSAGE_DURATION);
        return;
    default: selectTool(tool); return;
    }
}

// The step comes from the first row that covers the size, so the rows must stay in rising order of
// bound. Going up from 10 the step is 5, which gives 15; going down from 10 it is 1, which gives
// 9.
int64_t EditorKeyCommands::brushSizeStep(int64_t size, bool increase) {
    struct Row {
        int64_t bound, step;
    };
    static constexpr Row rows[] = {{10, 1}, {50, 5}, {100, 10}, {200, 25}, {300, 50},
                                   {std::numeric_limits<int64_t>::max(), 100}};
    // The comparisons differ at a bound so that steps up and down mirror each other: 50 goes up by
    // 10 to 60, and 60 comes down by 10 to 50. With the same comparison both ways, one direction
    // would use the wrong row's step at each bound.
    for (const Row& row : rows)
        if (increase ? row.bound > size : row.bound >= size) return row.step;
    // Reached when increasing from the largest 64-bit value, as no bound lies above it.
    return 100;
}

void EditorKeyCommands::adjustBrushStrength(float delta) {
    const auto editor = mScreen.editor();
    const auto brushTool = editor ? brushToolOf(editor->activeTool()) : nullptr;
    if (!brushTool) return;
    const float current = brushTool->brush() ? brushTool->brushStrength() : 0.5f;
    brushTool->setBrushStrength(std::clamp(current + delta, 0.0f, 1.0f));
    brushTool->syncSliders();
}

// An empty tool is passed on to the editor too, but without an announcement. The name, when given,
// is shown as it is; otherwise the tool's description is put into the localized sentence.
void EditorKeyCommands::selectTool(std::optional<ToolType> tool, std::optional<std::string> name) {
    const auto editor = mScreen.editor();
    if (!editor) return;
    editor->setSelectedTool(tool);
    if (!tool) return;
    const std::string text = name ? *name : formatted(localized("tools.name"), description(*tool));
    mScreen.banner().showMessage(text, 0.5);
}

// Runs one action at once against the editor open at that moment; without an editor nothing
// happens. Actions on the clip go through withAnimationEditor and are skipped when there is no
// animation editor, while those on the canvas, the tools and the panels need the editor alone. The
// switch has no default, so an action added without a case would silently do nothing.
void EditorKeyCommands::perform(KeyboardShortcutEditorAction action) {
    const auto editor = mScreen.editor();
    if (!editor) return;
    const std::shared_ptr<AnimationEditor> animationEditor = editor->animationEditor();
    // Dereferenced before the action is known, so an open editor must have a canvas even for
    // actions that do not use it.
    Canvas& canvas = *editor->canvas();
    const auto withAnimationEditor = [&](auto&& body) {
        if (animationEditor) body(*animationEditor);
    };
    const auto brushSize = [&](bool increase) {
        const auto brushTool = brushToolOf(editor->activeTool());
        if (!brushTool) return;
        // Without a brush the size counts as 1, so an increase asks for 2.
        const int64_t size = brushTool->brush() ? brushTool->brushSize() : 1;
        const int64_t step = brushSizeStep(size, increase);
        brushTool->setBrushSize(increase ? size + step : size - step);
        brushTool->syncSliders();
    };
    // Null without an animation editor, so the dialogs and the library open just when both it and
    // its delegate exist.
    const auto delegateOf = [&]() { return animationEditor ? animationEditor->delegate() : nullptr; };

    switch (action) {
    case A::undo: pemlark::undo(*editor); return;
    case A::redo: pemlark::redo(*editor); return;
    // The menu's copy: what the selection area holds when there is one.
    case A::copy: withAnimationEditor([](AnimationEditor& a) { copyWhatIsSelected(a); }); return;
    // The menu's paste: the clipboard holds one kind of copy, which the first paste that can
    // takes, so a key pastes what the menu does.
    case A::paste: withAnimationEditor([](AnimationEditor& a) { pemlark::paste(a); }); return;
    case A::copyAnimationLayer:
        withAnimationEditor([](AnimationEditor& a) {
            const ProjectEditState& state = a.editState();
            // A set, so the primary layer, added next, is copied once even if it is also among the
            // secondary ones.
            std::unordered_set<GUID> ids(state.secondarySelectedAnimationLayers.begin(),
                                         state.secondarySelectedAnimationLayers.end());
            if (state.selectedAnimationLayer) ids.insert(*state.selectedAnimationLayer);
            copyAnimationLayers(a, ids);
        });
        return;
    case A::selectAll:
        withAnimationEditor([&](AnimationEditor& a) {
            const AnimationClip& clip = *a.currentClip();
            std::unordered_set<GUID> others;
            // The primary layer keeps its role and is left out of the secondary list. With no
            // primary layer the comparison holds for each id, so all the layers listed become
            // secondary.
            for (const GUID& id : flatten(clip.data.animationLayerOrder, clip, false))
                if (id != a.editState().selectedAnimationLayer) others.insert(id);
            setSecondarySelection(a, SecondarySelectionList::animationLayers, std::move(others));
            // Both kinds of selection are marked as changed, though the primary one stays the
            // same, and the canvas is asked to render again.
            editor->setNeedsRefresh(RefreshFlags::changeSelection);
            editor->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
            canvas.setNeedsRender(std::nullopt, true, true);
        });
        return;
    case A::delete_: withAnimationEditor([](AnimationEditor& a) { quickLayerDelete(a); }); return;
    // Runs the same copy and paste as their own keys, in that order, so it goes through the
    // clipboard as they do.
    case A::duplicate:
        withAnimationEditor([](AnimationEditor& a) {
            copyWhatIsSelected(a);
            pemlark::paste(a);
        });
        return;
    case A::goToPreviousFrame:
        withAnimationEditor([](AnimationEditor& a) { a.setCurrentFrame(a.editState().currentFrame - 1); });
        return;
    case A::goToNextFrame:
        withAnimationEditor([](AnimationEditor& a) { a.setCurrentFrame(a.editState().currentFrame + 1); });
        return;
    case A::goToPreviousDrawing: withAnimationEditor([](AnimationEditor& a) { goToPreviousDrawing(a); }); return;
    case A::goToNextDrawing: withAnimationEditor([](AnimationEditor& a) { goToNextDrawing(a); }); return;
    case A::playPause:
        withAnimationEditor([](AnimationEditor& a) {
            if (a.playbackController()->isPlaying())
                stopPlayback(a);
            else
                startPlayback(a);
        });
        return;
    case A::moveLeft1Px:
    case A::moveRight1Px:
    case A::moveUp1Px:
    case A::moveDown1Px:
    case A::moveLeft10Px:
    case A::moveRight10Px:
    case A::moveUp10Px:
    case A::moveDown10Px: {
        // Arrow keys act just while the transform tool is selected and the editor is active;
        // otherwise the press is dropped.
        if (editor->selectedTool() != ToolType::transform || !editor->active()) return;
        const auto tool = transformToolOf(*editor);
        if (!tool) return;
        // Y grows downwards, so up is negative. The default stands for moveDown10Px, the one
        // action left of the eight that reach this point.
        const auto step = [&]() -> Float2 {
            switch (action) {
            case A::moveLeft1Px: return {-1, 0};
            case A::moveRight1Px: return {1, 0};
            case A::moveUp1Px: return {0, -1};
            case A::moveDown1Px: return {0, 1};
            case A::moveLeft10Px: return {-10, 0};
            case A::moveRight10Px: return {10, 0};
            case A::moveUp10Px: return {0, -10};
            default: return {0, 10};
            }
        };
        // The target moves the way the arrow points on screen, also on a flipped canvas.
        Float2 delta = step();
        // With flipX set, an arrow to the right by 10 becomes (-10, 0) in the canvas's own
        // coordinates, which the flip shows as a move to the right. The axes are corrected
        // separately, so a canvas flipped both ways reverses both.
        if (canvas.flipX()) delta.x = -delta.x;
        if (canvas.flipY()) delta.y = -delta.y;
        tool->nudge(delta);
        return;
    }
    case A::transformTool: selectTool(ToolType::transform); return;
    case A::selectionTool: selectTool(ToolType::selection); return;
    case A::brushTool: selectTool(ToolType::brush); return;
    case A::eraserTool: selectTool(ToolType::eraser); return;
    case A::smudgeTool: selectTool(ToolType::smudge); return;
    case A::fillTool: selectTool(ToolType::fill); return;
    case A::pipetteTool: selectTool(ToolType::pipette); return;
    case A::textTool: selectTool(ToolType::text); return;
    case A::pathTool: selectTool(ToolType::path); return;
    // The two factors are not inverses: one step in and one step out leave 0.96 of the starting
    // scale.
    case A::canvasZoomIn: zoomAndRotate(canvas, 1.2f, 0); return;
    case A::canvasZoomOut: zoomAndRotate(canvas, 0.8f, 0); return;
    case A::canvasZoomToFit: {
        if (!editor->options().autoFitCanvas) return;
        // Starts from the current transform and replaces position, rotation and scale, so whatever
        // else a transform holds is kept. Editors whose options turn automatic fitting off ignore
        // the key.
        Transform fitted = canvas.worldFlipToCanvasTransform();
        fitted.position = transformToFit(*editor).position;
        fitted.rotation = transformToFit(*editor).rotation;
        fitted.scale = transformToFit(*editor).scale;
        canvas.setWorldFlipToCanvas(fitted, true, float(EditorLayout::CANVAS_FIT_ANIMATION));
        return;
    }
    case A::canvasRotatePositive: zoomAndRotate(canvas, 1, ROTATION_STEP); return;
    case A::canvasRotateNegative: zoomAndRotate(canvas, 1, -ROTATION_STEP); return;
    case A::flipCanvasX: toggleCanvasFlip(*editor, true); return;
    case A::flipCanvasY: toggleCanvasFlip(*editor, false); return;
    case A::toggleFullscreen: mScreen.layout().toggleFullscreen(); return;
    case A::export_:
        if (const auto d = delegateOf()) d->openExportDialog();
        return;
    case A::settings:
        if (const auto d = delegateOf()) d->openSettings(std::nullopt);
        return;
    case A::toggleGuides: toggleDrawingGuides(*editor); return;
    case A::toggleRulers: toggleRuler(*editor); return;
    case A::editGuides: editDrawingGuideSettings(*editor); return;
    case A::openLibrary:
        if (const auto d = delegateOf()) d->openLibrary();
        return;
    case A::openColorPicker: mScreen.panels().toggleColorPicker(); return;
    case A::toggleTimeline:
        if (const auto timeline = mScreen.timeline()) timeline->toggleTimeline();
        return;
    // The first flag picks the drawing layers and the second the properties; the two actions
    // differ in nothing else.
    case A::toggleDrawingLayers: mScreen.panels().togglePanels(true, false, true); return;
    case A::toggleProperties: mScreen.panels().togglePanels(false, true, true); return;
    case A::addDrawing: withAnimationEditor([](AnimationEditor& a) { addDrawing(a); }); return;
    case A::duplicateDrawing: withAnimationEditor([](AnimationEditor& a) { duplicateDrawing(a); }); return;
    case A::extendDrawing: withAnimationEditor([](AnimationEditor& a) { extendDrawing(a); }); return;
    // Frames are counted from 1.
    case A::goToFirstFrame: withAnimationEditor([](AnimationEditor& a) { a.setCurrentFrame(1); }); return;
    case A::goToLastFrame:
        withAnimationEditor([&](AnimationEditor& a) {
            // The last frame is worked out from the clip when the key is pressed, so edits made
            // since the last press count.
            ResourceManager* resources = editor->engine()->resourceManager().get();
            a.setCurrentFrame(a.currentClip()->getLastFrames(resources).lastGloballyVisibleFrame);
        });
        return;
    case A::decreaseBrushSize: brushSize(false); return;
    case A::increaseBrushSize: brushSize(true); return;
    case A::decreaseBrushStrength: adjustBrushStrength(-0.05f); return;
    case A::increaseBrushStrength: adjustBrushStrength(0.05f); return;
    case A::back: mScreen.dismissPopoversAndKeyboard(); return;
    }
}

}  // namespace pemlark
