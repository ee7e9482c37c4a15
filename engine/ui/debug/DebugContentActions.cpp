/*
 * Turns the debug panel's buttons into bulk edits of the open animation, run at once, as a
 * main-thread task, or as work items spaced by a fixed delay. Each panel function locks the
 * panel's weak editor and passes copied values to the helpers, since a task or timed item goes on
 * after the panel is dismissed. Most later work locks the editor again at each pass and does
 * nothing once it has gone. Strokes enter through the recogniser's delegate, while position moves
 * and jitter write straight into the layers. Of those two, only the position moves record a
 * history edit.
 */
#include "engine/ui/debug/DebugContentActions.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformToolForPanels.hpp"
#include "engine/ui/debug/DebugPanel.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/controls/MetalView.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace pemlark::debugactions {
namespace {

constexpr std::string_view LAYER_TRANSFORM_EDIT = "action.layer_transform";
constexpr std::string_view FINISHED_DUPLICATING = "Finished Duplicating";
constexpr std::string_view EDITOR_MESSAGE = "com.vantorel.pemlark.editor.message";
constexpr std::chrono::milliseconds STROKE_SPACING{500};
constexpr int STROKE_PASSES = 100;
constexpr int UNDO_REDO_PASSES = 100;

// The stored transform of the kinds placed by one.
Transform* storedTransform(BaseLayer& layer) {
    // The pointer leads into the layer itself, so writing through it changes the layer, and it
    // must not be kept longer than the layer. A kind not tested here gives null, which callers
    // have to check.
    if (auto* l = layerAs<PixelLayer>(&layer)) return &l->transform;
    if (auto* l = layerAs<VectorLayer>(&layer)) return &l->transform;
    if (auto* l = layerAs<PathLayer>(&layer)) return &l->transform;
    if (auto* l = layerAs<TextLayer>(&layer)) return &l->transform;
    if (auto* l = layerAs<SymbolLayer>(&layer)) return &l->transform;
    if (auto* l = layerAs<GroupLayer>(&layer)) return &l->transform;
    if (auto* l = layerAs<CameraLayer>(&layer)) return &l->transform;
    if (auto* l = layerAs<TransformLayer>(&layer)) return &l->transform;
    return nullptr;
}

// The axes are drawn independently, so the offset falls in a square, not a circle: with range 500
// it can be up to about 707 long.
Float2 randomOffset(float range) { return {randomFloat(-range, range), randomFloat(-range, range)}; }

void postFinished(Editor& editor) { editor.notifications().post(EDITOR_MESSAGE, std::string(FINISHED_DUPLICATING)); }

// Any missing link gives null, which drawRandomStroke accepts. The result is shared so that timed
// work can keep the recogniser alive between its passes.
std::shared_ptr<PencilInputGestureRecognizer> recognizerOf(const AnimationEditor* editor) {
    const std::shared_ptr<Editor> ed = editor ? editor->editor() : nullptr;
    return ed && ed->canvas() ? ed->canvas()->pencilInputRecognizer() : nullptr;
}

// The panel's fields as an action starts; factor 1 and both switches off without a panel.
struct PanelSettings {
    int64_t factor = 1, factor2 = 1;
    bool offsets = false, controlPoints = false;
};

PanelSettings settingsOf(const DebugViewController& panel) {
    return {panel.factor, panel.factor2, panel.addRandomOffsets, panel.addRandomControlPointOffsets};
}

// `selected` is fixed at the start, so a factor of 3 makes three copies of the same layer, not
// copies of copies. The offset and jitter go to whichever layer is selected after each
// duplication.
dispatch::MainTask duplicateLayerRun(std::weak_ptr<AnimationEditor> weak, GUID selected, PanelSettings settings) {
    // Yielding before the first pass lets the caller go on to dismiss the panel before the heavy
    // work begins.
    co_await dispatch::yield();
    for (int64_t i = 0; i < settings.factor; ++i) {
        const std::shared_ptr<AnimationEditor> ae = weak.lock();
        if (!ae || !ae->editor()) co_return;
        duplicateLayer(*ae, DuplicateLayerAction{{selected}});
        if (settings.offsets) offsetSelectedLayerPosition(*ae, LAYER_OFFSET_RANGE);
        if (settings.controlPoints && ae->editor()->selectedLayer())
            co_await jitterControlPoints(*ae->editor()->selectedLayer(), ae->editor());
        // Posted in the last pass only: at i = 2 for a factor of 3. A factor of 0 or less skips
        // the loop, and a closed editor ends it early, so neither posts the message.
        if (i == settings.factor - 1) postFinished(*ae->editor());
        co_await dispatch::yield();
    }
}

dispatch::MainTask duplicateDrawingRun(std::weak_ptr<AnimationEditor> weak, GUID layer, PanelSettings settings) {
    co_await dispatch::yield();
    for (int64_t i = 0; i < settings.factor; ++i) {
        const std::shared_ptr<AnimationEditor> ae = weak.lock();
        if (!ae || !ae->editor() || !ae->project()) co_return;
        // The current frame is read again in each pass, so the copy goes to wherever the playhead
        // is by then, while the target layer stays the one chosen at the start.
        AddDrawingAction add(layer, ae->project()->editState().currentFrame, AddDrawingAction::ContentMode::copy());
        addDrawing(*ae, add, false);
        if (settings.controlPoints && ae->editor()->selectedLayer())
            co_await jitterControlPoints(*ae->editor()->selectedLayer(), ae->editor());
        if (i == settings.factor - 1) postFinished(*ae->editor());
        co_await dispatch::yield();
    }
}

// Unlike the other runs, this one owns the editor until the last frame is done. Both ends are
// included: starting at frame 10 with a factor of 3 visits 10, 11 and 12, and a factor of 0 puts
// `last` before `first`, so nothing happens.
dispatch::MainTask pathOffsetsRun(std::shared_ptr<AnimationEditor> ae, int64_t first, int64_t last) {
    for (int64_t frame = first; frame <= last; ++frame) {
        ae->setCurrentFrame(frame);
        if (ae->editor() && ae->editor()->selectedLayer())
            co_await jitterControlPoints(*ae->editor()->selectedLayer(), ae->editor());
        co_await dispatch::yield();
    }
}

// Duplicates the selected drawing layers, selects the brush and, half the time, draws a stroke.
void strokePass(const std::weak_ptr<AnimationEditor>& weak, PencilInputGestureRecognizer* recognizer) {
    if (const auto ae = weak.lock(); ae && ae->project()) {
        // `state` refers to the live edit state, so the set of layers is completed before
        // duplicateLayer gets a chance to change the selection.
        const ProjectEditState& state = ae->project()->editState();
        DuplicateLayerAction duplicate{state.secondarySelectedDrawingLayers};
        if (state.selectedDrawingLayer) duplicate.layers.insert(*state.selectedDrawingLayer);
        duplicateLayer(*ae, duplicate);
    }
    if (const auto ae = weak.lock(); ae && ae->editor()) ae->editor()->setSelectedTool(ToolType::brush);
    if (randomInt(0, 1) == 0) return;
    if (const auto ae = weak.lock(); ae && ae->editor()) drawRandomStroke(*ae->editor(), recognizer);
}

// Selects the transform tool and drags its gizmo's body from its centre by a random offset.
void dragTransformGizmo(AnimationEditor& ae) {
    const std::shared_ptr<Editor>& ed = ae.editor();
    if (!ed) return;
    ed->setSelectedTool(ToolType::transform);
    // The refresh comes before the gizmo is looked up, so that its bounds and matrix are read
    // after the tool change has been processed.
    ed->refresh();
    const std::shared_ptr<Tool> tool = ed->getTool(ToolType::transform);
    TransformToolForPanels* transform = tool ? tool->transformToolForPanels() : nullptr;
    const std::shared_ptr<TransformGizmo> gizmo = transform ? transform->gizmoForPanels() : nullptr;
    if (!gizmo || !ed->canvas()) return;
    const Rect bounds = gizmo->contentBounds();
    // The content bounds are in layer space but the drag takes screen points, so the centre goes
    // through the inverse of screenToLayer. Bounds at (0, 0) of size 200 × 100 give the layer
    // point (100, 50) before conversion.
    const Float2 s = gizmo->screenToLayer().inverted() * Float2{bounds.midX(), bounds.origin.y + bounds.size.y / 2};
    const float h = float(ed->canvas()->view()->bounds().size.height);
    // The view's height limits both axes, and neither component is negative, so the drag heads
    // towards larger x and y. From s = (400, 500) with t = (300, 80), the three calls get (400,
    // 500), (550, 540) and (700, 580).
    const Float2 t{randomFloat(0, h), randomFloat(0, h)};
    const std::shared_ptr<HistoryManager> history = ed->history();
    // One group spans the three drag phases. No return may be added between here and endEdits, or
    // the group would stay open.
    if (history) (void)history->beginEdits();
    gizmo->dragBody(ContinuousInputState::began, s);
    gizmo->dragBody(ContinuousInputState::changed, s + t / 2.0f);
    gizmo->dragBody(ContinuousInputState::ended, s + t);
    if (history) history->endEdits();
}

void asyncStrokeItem(const std::weak_ptr<AnimationEditor>& weak, PencilInputGestureRecognizer* recognizer) {
    // Half of the items copy the drawing at the current frame and then step on, in that order: at
    // frame 5 the copy is added for 5 and the playhead moves to 6. The step is taken even when no
    // animation layer is selected.
    if (randomInt(0, 1) == 1) {
        if (const auto ae = weak.lock(); ae && ae->project() && ae->project()->editState().selectedAnimationLayer) {
            AddDrawingAction add(*ae->project()->editState().selectedAnimationLayer, ae->project()->editState().currentFrame,
                                 AddDrawingAction::ContentMode::copy());
            addDrawing(*ae, add, false);
        }
        if (const auto ae = weak.lock(); ae && ae->project()) ae->setCurrentFrame(ae->project()->editState().currentFrame + 1);
    }
    const auto ae = weak.lock();
    if (!ae || !ae->editor()) return;
    ae->editor()->setSelectedTool(randomInt(0, 1) == 0 ? ToolType::brush : ToolType::eraser);
    // The two tosses are nested, so of eight items about four draw a stroke and about two of those
    // also drag the gizmo.
    if (randomInt(0, 1) == 0) return;
    drawRandomStroke(*ae->editor(), recognizer);
    if (randomInt(0, 1) == 0) return;
    dragTransformGizmo(*ae);
}

void setAutoShape(AnimationEditor& ae, bool enabled) {
    const std::shared_ptr<Preferences> preferences = ae.engine() ? ae.engine()->preferences() : nullptr;
    if (!preferences) return;
    // The settings are read whole, changed in one field and written back whole, which leaves the
    // other gesture settings as they were.
    Preferences::Gestures gestures = preferences->gestures();
    gestures.autoShapeEnabled = enabled;
    preferences->setGestures(gestures);
}

// Puts the auto-shape setting back when the run ends, however it ends (the preferences outlive
// the editor).
struct AutoShapeRestore {
    std::weak_ptr<Preferences> preferences;
    bool value = false;
    ~AutoShapeRestore() {
        if (const auto p = preferences.lock()) {
            // The gestures are read afresh instead of being saved at the start, so other gesture
            // settings changed during the run survive. An empty or expired pointer makes this a
            // no-op.
            Preferences::Gestures gestures = p->gestures();
            gestures.autoShapeEnabled = value;
            p->setGestures(gestures);
        }
    }
};

// `restore` is unused in the body but lives in the coroutine's frame, so its destructor runs on an
// early co_return as well as at the normal end. With factor 4 and factor2 3 the run draws 12
// strokes, steps 3 frames and waits about 6 seconds.
dispatch::MainTask strokesAndNextFrameRun(std::weak_ptr<AnimationEditor> weak,
                                          std::shared_ptr<PencilInputGestureRecognizer> recognizer,
                                          [[maybe_unused]] std::shared_ptr<AutoShapeRestore> restore, PanelSettings settings) {
    co_await dispatch::yield();
    for (int64_t frame = 0; frame < settings.factor2; ++frame) {
        for (int64_t k = 0; k < settings.factor; ++k) {
            {
                // The inner scope drops the strong reference before the wait, so the run does not
                // keep a closed editor alive for the half second between strokes.
                const auto ae = weak.lock();
                if (!ae || !ae->editor()) co_return;
                ae->editor()->setSelectedTool(ToolType::brush);
                // Set again before each stroke, so turning the setting back on during the run
                // lasts only until the next one.
                setAutoShape(*ae, false);
                drawRandomStroke(*ae->editor(), recognizer.get());
            }
            co_await dispatch::suspendFor(STROKE_SPACING);
        }
        const auto ae = weak.lock();
        if (!ae || !ae->project()) co_return;
        ae->setCurrentFrame(ae->project()->editState().currentFrame + 1);
    }
}

}  // namespace

void offsetSelectedLayerPosition(AnimationEditor& editor, float range) {
    const std::shared_ptr<Editor>& ed = editor.editor();
    const std::shared_ptr<AnimationClip>& clip = editor.currentClip();
    if (!ed || !clip || !ed->selectedLayer()) return;
    const std::shared_ptr<BaseLayer> layer = clip->layers[*ed->selectedLayer()];
    // The layer must both be transformable and be one of the kinds storedTransform knows;
    // otherwise nothing is changed and no history group is opened.
    Transform* transform = layer && dynamic_cast<TransformableLayer*>(layer.get()) ? storedTransform(*layer) : nullptr;
    if (!transform) return;
    const Float2 offset = randomOffset(range);
    const Float2 base = transform->position;
    // The group is opened only after the last early return, so it is always closed below. Without
    // a history the move still happens but cannot be undone.
    const std::shared_ptr<HistoryManager> history = ed->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(LAYER_TRANSFORM_EDIT);
    }
    const GUID& id = layer->id();
    // The key depends on the layer's id and the suffix "pos", so repeated moves of one layer carry
    // the same merge id. std::hash is only repeatable within one run of the program, so the key
    // must not be stored.
    const auto key = int64_t(std::hash<std::string>{}(id.text() + "pos"));
    const Float2 oldValue = transform->position;
    transform->position = base + offset;
    layer->lastModifiedDate = Date::now();
    // The edit keeps both values and finds the transform again from the layer it is given, so it
    // holds no pointer into this one. A move from (100, 100) by (30, -20) records (100, 100) and
    // (130, 80).
    auto edit = std::make_shared<EditAction<Float2>>(
        std::string(LAYER_TRANSFORM_EDIT), id, oldValue, transform->position,
        [](BaseLayer& l, const Float2& v) {
            if (Transform* t = storedTransform(l)) t->position = v;
        },
        MergeId::custom(key));
    ed->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    if (ed->canvas()) ed->canvas()->setNeedsRender(std::nullopt, true, true);
    if (editor.currentClip()) editor.currentClip()->markLayerAsUpdated(id);
    if (history) {
        history->addLayerEdit(edit);
        history->endEdits();
    }
}

void jitterPathLayer(PathLayer& layer, Editor& editor) {
    Path path = layer.path;
    for (Path::Subpath& subpath : path.subpaths)
        for (PathControlPoint& p : subpath.controlPoints) {
            // Each of the three gets its own offset and the controls are not carried along with
            // the point: it may move by (8, -3) while its in control moves by (-2, 4). The curve's
            // shape therefore changes, not just its place.
            p.position = p.position + randomOffset(POINT_JITTER);
            p.inControl = p.inControl + randomOffset(CONTROL_JITTER);
            p.outControl = p.outControl + randomOffset(CONTROL_JITTER);
        }
    // Only the subpaths go back into the layer, so the other fields of its path keep their values.
    layer.path.subpaths = std::move(path.subpaths);
    layer.lastModifiedDate = Date::now();
    if (const std::shared_ptr<AnimationEditor> ae = editor.animationEditor(); ae && ae->currentClip())
        ae->currentClip()->markLayerAsUpdated(layer.id());
}

// The id and editor are taken by value because the coroutine may be suspended after the caller's
// own variables have gone. Layers that are neither paths nor groups are left alone.
dispatch::MainTask jitterControlPoints(GUID layerId, std::shared_ptr<Editor> editor) {
    if (!editor || !editor->layerResolver()) co_return;
    const std::shared_ptr<BaseLayer> layer = editor->layerResolver()->getLayer(layerId);
    if (const auto path = layerAs<PathLayer>(layer)) {
        jitterPathLayer(*path, *editor);
    } else if (const auto group = layerAs<GroupLayer>(layer)) {
        // The child list is copied because the group could be edited while a child is awaited,
        // which would invalidate iteration over the original.
        for (const GUID& child : std::vector<GUID>(group->children)) co_await jitterControlPoints(child, editor);
    }
}

std::array<PencilInput, 4> randomStrokeSamples(const Editor& editor) {
    const float w = float(editor.options().pixelLayerSize.x);
    std::array<PencilInput, 4> samples;
    for (PencilInput& s : samples) {
        const Float2 p{randomFloat(0, w), randomFloat(0, w)};
        s.force = randomFloat(0.1f, 1.0f);
        // Tilt, direction, roll and time are the same in the four samples, so only position and
        // force vary along the stroke.
        s.altitude = 1;
        s.azimuth = 1;
        s.roll = 0;
        s.position = p;
        s.screenPosition = p;
        s.type = ui::TouchType::pencil;
        s.timestamp = 0;
    }
    return samples;
}

void drawRandomStroke(const Editor& editor, PencilInputGestureRecognizer* recognizer) {
    const std::array<PencilInput, 4> samples = randomStrokeSamples(editor);
    if (!recognizer) return;
    // No real touch precedes this stroke, so the mapping is brought up to date by hand, before
    // beginStroke. The callback is optional, and without it the previous mapping stays.
    if (recognizer->getInputToWorld) recognizer->inputToWorld = recognizer->getInputToWorld();
    recognizer->beginStroke();
    // The four samples arrive as one set between begin and end. With no delegate the stroke is
    // still begun and ended, so the recogniser is not left in the middle of one.
    if (const auto delegate = recognizer->pencilDelegate.lock())
        delegate->didReceive(PencilInputSet{{samples.begin(), samples.end()}, std::nullopt});
    recognizer->endStroke(false);
}

void duplicateSelectedLayer(DebugViewController& panel) {
    const PanelSettings settings = settingsOf(panel);
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    // With nothing selected the function returns before the dismissal, so the panel stays open.
    if (!ae || !ae->editor() || !ae->editor()->selectedLayer()) return;
    (void)duplicateLayerRun(ae, *ae->editor()->selectedLayer(), settings);
    panel.dismiss(true);
}

void duplicateSelectedDrawing(DebugViewController& panel) {
    const PanelSettings settings = settingsOf(panel);
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    if (!ae || !ae->project() || !ae->project()->editState().selectedAnimationLayer) return;
    (void)duplicateDrawingRun(ae, *ae->project()->editState().selectedAnimationLayer, settings);
    panel.dismiss(true);
}

void transformOffsets(DebugViewController& panel) {
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    if (!ae) return;
    // The moves run at once, up to 1 unit per axis, and each forms its own undo group: a factor of
    // 50 gives 50 groups. The panel stays open.
    for (int64_t i = 0; i < panel.factor; ++i) offsetSelectedLayerPosition(*ae, 1);
}

void addRandomPathOffsets(DebugViewController& panel) {
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    if (!ae || !ae->project()) return;
    const int64_t first = ae->project()->editState().currentFrame;
    (void)pathOffsetsRun(ae, first, first + panel.factor - 1);
}

void duplicateWithBrushStrokes(DebugViewController& panel) {
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    // A null editor is allowed here: the recogniser and the weak pointer are then empty, and the
    // passes do nothing.
    const std::shared_ptr<PencilInputGestureRecognizer> recognizer = recognizerOf(ae.get());
    const std::weak_ptr<AnimationEditor> weak = ae;
    for (int64_t i = 0; i < panel.factor; ++i) strokePass(weak, recognizer.get());
}

void duplicateAsyncWithBrushStrokes(DebugViewController& panel) {
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    const std::shared_ptr<PencilInputGestureRecognizer> recognizer = recognizerOf(ae.get());
    const std::weak_ptr<AnimationEditor> weak = ae;
    // Item k is due after k × 500 ms, so the first is due at once and the fifth after 2 seconds.
    // The items own the recogniser but not the editor, and those that fire after it has closed do
    // nothing.
    for (int64_t k = 0; k < panel.factor; ++k)
        dispatch::Queue::main().asyncAfter(STROKE_SPACING * k, [weak, recognizer] { asyncStrokeItem(weak, recognizer.get()); });
    panel.dismiss(true);
}

void strokesAndNextFrame(DebugViewController& panel) {
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    // The old value has to be saved before the run starts, because its first stroke turns the
    // setting off. Without preferences the guard stays empty and restores nothing.
    auto restore = std::make_shared<AutoShapeRestore>();
    if (ae && ae->engine() && ae->engine()->preferences()) {
        restore->preferences = ae->engine()->preferences();
        restore->value = ae->engine()->preferences()->gestures().autoShapeEnabled;
    }
    (void)strokesAndNextFrameRun(ae, recognizerOf(ae.get()), std::move(restore), settingsOf(panel));
    panel.dismiss(true);
}

void strokesThenUndoRedo(DebugViewController& panel) {
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    const std::shared_ptr<PencilInputGestureRecognizer> recognizer = recognizerOf(ae.get());
    const std::weak_ptr<AnimationEditor> weak = ae;
    // The 200 items are queued up front: strokes for k = 0 to 99, the last due at 49.5 seconds,
    // then undo or redo for k = 100 to 199, from 50 to 99.5 seconds.
    for (int k = 0; k < STROKE_PASSES + UNDO_REDO_PASSES; ++k)
        dispatch::Queue::main().asyncAfter(STROKE_SPACING * k, [weak, recognizer, k] {
            if (k < STROKE_PASSES) {
                strokePass(weak, recognizer.get());
                return;
            }
            const auto ae = weak.lock();
            if (!ae || !ae->editor()) return;
            // Both bounds are included, so 8, 9 and 10 out of eleven values choose redo, about 27
            // percent. Undo is the likelier, so the run tends to move back through the history.
            if (randomInt(0, 10) > 7) pemlark::redo(*ae->editor());
            else pemlark::undo(*ae->editor());
        });
    panel.dismiss(true);
}

}  // namespace pemlark::debugactions
