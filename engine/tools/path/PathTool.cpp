/*
 * Attaches the path tool to a canvas and keeps its gizmo and colour target in step with the
 * selected layer. startEditing adds a drag, a tap and a second-touch press to the canvas view, and
 * endEditing takes them off again; the recognizers and the gizmo are made once and reused on the
 * next start. refresh looks at the selected layer, decides whether the gizmo shows and which path
 * layer receives the picked colours, and falls back to hideGizmo when there is nothing to show.
 * Recognizer and toolbar callbacks hold the tool weakly, so they don't keep it alive.
 */
#include "engine/tools/path/PathTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/ToolRecognizers.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/tools/ToolModes.hpp"

namespace pemlark {

PathTool::PathTool(std::weak_ptr<Editor> editor, PathToolState state) : BaseTool(std::move(editor)), mState(state) {}

PathTool::~PathTool() = default;

void PathTool::setState(PathToolState state) { storeState(mState, std::move(state)); }

std::shared_ptr<PathLayer> PathTool::selectedPathLayer() const { return layerAs<PathLayer>(selectedLayer()); }

// Wider than selectedPathLayer, which accepts just a path layer itself: refresh uses this one to
// find the colour target. A group with two children gives none, as there would be no single layer
// to choose.
std::shared_ptr<PathLayer> PathTool::editablePathLayer(const std::shared_ptr<BaseLayer>& layer, const Editor& editor) {
    if (!layer) return nullptr;
    if (const auto path = layerAs<PathLayer>(layer)) return path;
    if (const auto group = layerAs<GroupLayer>(layer); group && group->children.size() == 1)
        return layerAs<PathLayer>(editor.layerResolver()->getLayer(group->children.front()));
    return nullptr;
}

// Dereferences the animation editor, so callers such as startEditing and hideGizmo check that
// there is one first.
const PathControlPointIndexSet& PathTool::selectedPoints() const { return animationEditor().editState().selectedPathControlPoints; }

// --- Life -------------------------------------------------------------------------------------

void PathTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    Editor& ed = editor();
    const std::weak_ptr<PathTool> weak = weak_from_this();
    const std::shared_ptr<ui::View>& view = canvas.view();
    // Handlers and delegates are set up on the first start only; attaching to the view, the
    // history and the pinch below is repeated at each start.
    if (!mDragRec) {
        mDragRec = makeToolDragRecognizer(weak, &PathTool::handleDrag);
        // Limited to one finger so that a further finger is left to the second-touch recognizer.
        mDragRec->maximumNumberOfTouches = 1;
        mDragDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
        setUniversalDelegate(*mDragRec, mDragDelegate);
    }
    if (const std::shared_ptr<EditHistory> history = ed.canvasDelegate()->editHistory()) mDragRec->connect(history);
    view->addGestureRecognizer(mDragRec);
    // Lets the pinch controller cancel a running drag. endEditing has to remove the entry again,
    // or repeated starts would pile up duplicates.
    if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform()) pinch->recsToCancel.push_back(mDragRec);

    if (!mTapRec) {
        mTapRec = makeCanvasTapRecognizer(weak, &PathTool::handleTap);
        if (const std::shared_ptr<EditorScreen>& screen = ed.viewController()) {
            // The tap waits for the undo and redo taps to fail, so those gestures don't leave a
            // point behind on the canvas.
            if (const auto undo = screen->undoTapRec.lock()) mTapRec->requireToFail(undo);
            if (const auto redo = screen->redoTapRec.lock()) mTapRec->requireToFail(redo);
        }
        // One touch should be either a drag or a tap. If both fired, handleTap would add its own
        // began and ended touch to what the drag drew.
        mTapRec->requireToFail(mDragRec);
        mTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
        // A tap on a point or a tangent is the gizmo's: it selects the point or opens its actions,
        // and the canvas's tap, a drag of no length, would insert, append or deselect under it.
        mTapDelegate->shouldRequireFailureOf = [weak](ui::GestureRecognizer&, ui::GestureRecognizer& other) {
            const std::shared_ptr<PathTool> self = weak.lock();
            return self && self->mPathGizmo && self->mPathGizmo->isHandleTap(other);
        };
        setUniversalDelegate(*mTapRec, mTapDelegate);
    }
    view->addGestureRecognizer(mTapRec);

    if (!mSecondTouchRec) {
        // The handler is empty because nothing happens at the press itself: handleDrag reads this
        // recognizer's state to learn whether a second finger is held. For the same reason it
        // makes no history edits, and its duration of 0 makes it count at once.
        mSecondTouchRec = std::make_shared<LongPressGestureRecognizer>([](LongPressGestureRecognizer&) {});
        mSecondTouchRec->doesNotGenerateHistoryEdits();
        mSecondTouchRec->minimumPressDuration = 0;
        mSecondTouchDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
        setUniversalDelegate(*mSecondTouchRec, mSecondTouchDelegate);
    }
    view->addGestureRecognizer(mSecondTouchRec);
    // Stays off between gestures; handleTouch enables it on the first touch and endGesture
    // disables it.
    mSecondTouchRec->setEnabled(false);

    // A lone selected point left from earlier would make the first freehand tap extend its
    // subpath. A larger selection is kept.
    if (ed.animationEditor() && selectedPoints().size() == 1) setSelectedPathControlPoints(animationEditor(), {});
    refresh(RefreshFlags::changeToolState);
}

// Undoes startEditing but keeps the recognizers and the gizmo for the next start. Each is checked
// before use, so it also copes with a tool that never made them.
void PathTool::endEditing(Canvas& canvas) {
    if (mPathGizmo && mPathGizmo->superview()) {
        canvas.removeGizmo(*mPathGizmo);
        canvas.setNeedsRender(std::nullopt, true, true);
    }
    const std::shared_ptr<ui::View>& view = canvas.view();
    if (mTapRec) view->removeGestureRecognizer(*mTapRec);
    if (mDragRec) {
        view->removeGestureRecognizer(*mDragRec);
        if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform()) {
            // The list belongs to the pinch controller and may hold other recognizers, so only the
            // tool's own drag is searched for and erased.
            const auto it = std::find_if(pinch->recsToCancel.begin(), pinch->recsToCancel.end(),
                                         [&](const std::weak_ptr<ui::GestureRecognizer>& r) { return r.lock() == mDragRec; });
            if (it != pinch->recsToCancel.end()) pinch->recsToCancel.erase(it);
        }
    }
    if (mSecondTouchRec) view->removeGestureRecognizer(*mSecondTouchRec);
    setColorSelectionDelegate(editor(), nullptr);
    // Once the recognizers are off the view, a gesture in progress can't be relied on to report
    // its end, so its flag and snapping context are cleared here. A flag left on would make
    // handleTap ignore taps.
    mIsDuringTouchAndDrag = false;
    mSnappingContext.reset();
    BaseTool::endEditing(canvas);
}

// The old proxy is bound to the id of the layer being left. It is dropped before the change, and
// refresh sets one for the new layer.
void PathTool::selectedLayerWillChange() { setColorSelectionDelegate(editor(), nullptr); }

bool PathTool::isPipetteCurrentlyAllowed() const { return !(mPathGizmo && mPathGizmo->handleBeingDragged()); }

// The point selection is cleared even when no gizmo is on the canvas, since its indices refer to
// the path that was being edited. The gizmo object itself is kept for reuse.
void PathTool::hideGizmo() {
    if (mPathGizmo && mPathGizmo->superview())
        if (Canvas* c = canvas()) {
            c->removeGizmo(*mPathGizmo);
            c->setNeedsRender(std::nullopt, true, true);
        }
    if (editor().animationEditor() && !selectedPoints().empty()) setSelectedPathControlPoints(animationEditor(), {});
}

void PathTool::refresh(RefreshFlags flags) {
    const RefreshFlags relevant = RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                                  RefreshFlags::modifyLayerProperty | RefreshFlags::changeToolState |
                                  RefreshFlags::changeDrawingLayer;
    // Flags outside this set leave the gizmo and the colours as they are. The canvas check also
    // covers the unchecked canvas() call near the end.
    if (!flags.contains(relevant) || !canvas()) return;
    Editor& ed = editor();
    const std::shared_ptr<BaseLayer> layer = selectedLayer();
    if (!layer) {
        if (pemlark::colorSelectionDelegate(ed) && pemlark::colorSelectionDelegate(ed)->strongDelegate) setColorSelectionDelegate(ed, nullptr);
        hideGizmo();
        return;
    }
    bool showGizmo = false;
    std::shared_ptr<PathLayer> colourTarget;
    // A path layer can have both the gizmo and the colour redirection. Other layers get at most
    // the redirection, when they are a group around a single path layer.
    if (layer->type() == LayerType::path) {
        bool editable = true;
        if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed))
            if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor())
                if (const std::optional<DisallowedLayerEditInfo> refused = disallowedEditInfo(*ae, std::nullopt, layer->id(), true)) {
                    editable = false;
                    // The alert is tied to switching tools. Frame changes and layer edits also
                    // pass through here and would otherwise raise it again and again, and a
                    // refresh with all flags stays silent too.
                    if (flags.contains(RefreshFlags::changeTool) && flags != RefreshFlags::all) showDisallowedLayerEditAlert(*ae, *refused);
                }
        showGizmo = editable && layerAs<PathLayer>(layer);
        colourTarget = editable ? layerAs<PathLayer>(layer) : nullptr;
    } else {
        colourTarget = editablePathLayer(layer, ed);
    }
    const bool gizmoShown = mPathGizmo && mPathGizmo->superview();
    // While the gizmo is up, the proxy is replaced only after an undo, a redo or a change of
    // layer, so frame changes and path edits don't disturb the colour picker. Without a target the
    // delegate is cleared.
    if (!gizmoShown || flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::changeDrawingLayer))
        setColorSelectionDelegate(ed, colourTarget ? makeColorSelectionProxy(colourTarget->id(), ed.weak_from_this()) : nullptr);
    if (!showGizmo) {
        hideGizmo();
        return;
    }
    // The gizmo is already on the canvas, so it just takes over the current path; adding it again
    // is not needed.
    if (gizmoShown) {
        mPathGizmo->refresh();
        return;
    }
    if (!mPathGizmo) mPathGizmo = PathGizmo::make(ed.history(), graphics::Rect{});
    mPathGizmo->canvas = ed.canvas();
    canvas()->addGizmo(mPathGizmo, false);
    // Set before the refresh below, because the gizmo gets its path and selected points through
    // this delegate.
    mPathGizmo->delegate = std::static_pointer_cast<PathGizmoDelegate>(shared_from_this());
    mPathGizmo->refresh();
}

// --- Controls ---------------------------------------------------------------------------------

std::vector<ToolControls> PathTool::createControls() {
    // The closures below capture this weak pointer. Once the tool is gone, the buttons do nothing,
    // the snapping tint is off and the mode reads as freehand.
    const std::weak_ptr<PathTool> weak = weak_from_this();
    const auto snapping =
        SingleToolbarButton::create(Icon::tool_controls_snapping, localizedWithEnglishFallback("editor.snapping_enabled"), 100);
    snapping->set([weak] {
        const auto self = weak.lock();
        if (!self) return;
        Editor& ed = self->editor();
        // Snapping is a setting of the editor and not part of PathToolState, so the refresh has to
        // be requested here explicitly.
        setSnappingEnabled(ed, !snappingEnabled(ed));
        ed.setNeedsRefresh(RefreshFlags::changeToolState);
    });
    snapping->tintCondition = [weak] {
        const auto self = weak.lock();
        return self && snappingEnabled(self->editor());
    };
    using Mode = PathToolState::DrawMode;
    ActionsPopover::Options options;
    options.actionHeight = 38;
    options.separatorHeight = 1;
    options.separatorPadding = 4;
    options.width = 150;
    options.topInset = 8;
    options.bottomInset = 8;
    options.titleInset = 15;
    options.title = localizedWithEnglishFallback("tools.path.mode");
    options.showTitleSeparator = false;
    const auto mode = SingleToolbarButton::createDropdown<Mode>(
        {Mode::freehand, Mode::ellipse, Mode::rect, Mode::roundedRect},
        [weak] {
            const auto self = weak.lock();
            return self ? self->mState.mode : Mode::freehand;
        },
        [weak](const Mode& m) {
            const auto self = weak.lock();
            if (!self) return;
            // A copy is changed and handed to setState, since writing mState.mode directly would
            // skip the refresh that setState asks the editor for.
            PathToolState s = self->mState;
            s.mode = m;
            self->setState(s);
        },
        editor().viewController(), options);
    ToolControls controls;
    controls.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{snapping, mode};
    return {controls};
}

}  // namespace pemlark
