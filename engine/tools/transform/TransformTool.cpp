// The transform tool's life: its gizmo and sub-tools, entering and leaving with its recognisers,
// the sub-tool choice on every refresh, the commit of a sub-tool's work as one undo step and the
// undo callbacks of its temporary steps.
#include "engine/tools/transform/TransformTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/tools/text/TextTool.hpp"
#include "engine/tools/transform/MultiLayerTransformSubTool.hpp"
#include "engine/tools/transform/OutOfPegsEditTransformSubTool.hpp"
#include "engine/tools/transform/PathEditTransformSubTool.hpp"
#include "engine/tools/transform/PerspectiveWarpEffectTransformSubTool.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"
#include "engine/tools/transform/SelectionDragInputGestureRecognizer.hpp"
#include "engine/tools/transform/PathTransformToolStateEdit.hpp"
#include "engine/tools/transform/TemporaryPixelLayerTransformEdit.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

namespace {


// Works out which layers may be transformed, picks one sub-tool for them and passes it refreshes,
// rendering and temporary undo steps. The choice is made in refresh, fed by getLayersToTransform
// and subToolType, and kept in mCurrentSubTool. A running sub-tool has to go through
// endCurrentSubTool before another is made current, because that call commits its work and folds
// its temporary steps into one. The flag wereTemporaryActionsAddedSinceToolEnter decides which way
// that commit goes. startEditing must come before endEditing, which dereferences the recognisers
// made there.
bool isUntransformableKind(LayerType type) {
    return type == LayerType::placeholder || type == LayerType::audioClip || type == LayerType::standard ||
           type == LayerType::background || type == LayerType::video || isEffect(type);
}

// This list is kept apart from isUntransformableKind and is not computed as its opposite. A kind
// added to neither list would still get a sub-tool type from subToolType, yet be left out when
// getLayersToTransform walks a multiple selection, so a new kind needs a place in one of them.
bool isTransformableKind(LayerType type) {
    switch (type) {
    case LayerType::pixel:
    case LayerType::vector:
    case LayerType::text:
    case LayerType::path:
    case LayerType::symbol:
    case LayerType::group:
    case LayerType::camera:
    case LayerType::transform: return true;
    default: return false;
    }
}

// Whether the id is a root of the hierarchy or anybody's child.
bool transformHierarchyContains(const GUID& id, const TransformHierarchy& hierarchy) {
    // The keys of the children map are not tested, so a parent is found only through being a root
    // or somebody's child itself.
    if (std::find(hierarchy.roots.begin(), hierarchy.roots.end(), id) != hierarchy.roots.end()) return true;
    for (const auto& [parent, children] : hierarchy.children)
        if (std::find(children.begin(), children.end(), id) != children.end()) return true;
    return false;
}

// The colour panel's client while a single layer is edited: the path layer's colours (also those
// of a group's one path layer) or the text layer's, as the path and text tools give them; none
// (the editor's own colours) for any other layer.
std::shared_ptr<ColorPickerProxy> colorClientFor(const std::shared_ptr<BaseLayer>& layer, Editor& editor) {
    // The proxy is bound to the id of the path that was found, which for a group is the child's id
    // and not that of the layer passed in.
    if (const std::shared_ptr<PathLayer> path = PathTool::editablePathLayer(layer, editor))
        return PathTool::makeColorSelectionProxy(path->id(), editor.weak_from_this());
    if (layerAs<TextLayer>(layer)) return TextTool::colorPickerProxy(layer->id(), editor.weak_from_this());
    return nullptr;
}

}  // namespace

TransformTool::TransformTool(std::weak_ptr<Editor> editor, TransformToolState state)
    : BaseTool(std::move(editor)), mState(state) {
    // The gizmo needs the canvas delegate's edit history, so the editor must already have a
    // delegate when the tool is built. The sub-tools can't be made here too: they take
    // weak_from_this, which is still empty inside a constructor.
    const std::shared_ptr<Editor> ed = this->editor().shared_from_this();
    mTransformGizmo = TransformGizmo::make(ed->canvasDelegate()->editHistory());
}

TransformTool::~TransformTool() = default;

void TransformTool::setState(TransformToolState state) { storeState(mState, std::move(state)); }

// Selecting a perspective or warp effect switches the scaling mode to match. Any other effect
// returns before the notification, leaving the mode as it was.
void TransformTool::effectWasSelected(const BaseLayer& effect) {
    if (effect.type() == LayerType::perspectiveEffect) scalingMode = ScalingMode::perspective;
    else if (effect.type() == LayerType::warpEffect) scalingMode = ScalingMode::warp;
    else return;
    toolStateDidChange();
}

void TransformTool::ensureSubTools() {
    // One pointer stands for all six, because they are created together and none is reset on its
    // own here. A new sub-tool has to be created in this same block, or the accessors could
    // dereference null.
    if (mTransformableLayerTransformSubTool) return;
    const std::weak_ptr<TransformTool> self = weak_from_this();
    mTransformableLayerTransformSubTool = std::make_shared<TransformableLayerTransformSubTool>(self, true);
    mPixelLayerTransformSubTool = std::make_shared<PixelLayerTransformSubTool>(self, true);
    mMultiLayerTransformSubTool = std::make_shared<MultiLayerTransformSubTool>(self);
    mOutOfPegsTransformSubTool = std::make_shared<OutOfPegsEditTransformSubTool>(self, true);
    mPerspectiveWarpEffectTransformSubTool = std::make_shared<PerspectiveWarpEffectTransformSubTool>(self, true);
    mPathEditTransformSubTool = std::make_shared<PathEditTransformSubTool>(self, true);
}

TransformableLayerTransformSubTool& TransformTool::transformableLayerTransformSubTool() {
    ensureSubTools();
    return *mTransformableLayerTransformSubTool;
}

PixelLayerTransformSubTool& TransformTool::pixelLayerTransformSubTool() {
    ensureSubTools();
    return *mPixelLayerTransformSubTool;
}

MultiLayerTransformSubTool& TransformTool::multiLayerTransformSubTool() {
    ensureSubTools();
    return *mMultiLayerTransformSubTool;
}

OutOfPegsEditTransformSubTool& TransformTool::outOfPegsTransformSubTool() {
    ensureSubTools();
    return *mOutOfPegsTransformSubTool;
}

PerspectiveWarpEffectTransformSubTool& TransformTool::perspectiveWarpEffectTransformSubTool() {
    ensureSubTools();
    return *mPerspectiveWarpEffectTransformSubTool;
}

PathEditTransformSubTool& TransformTool::pathEditTransformSubTool() {
    ensureSubTools();
    return *mPathEditTransformSubTool;
}

// Creates the sub-tools when needed, so the list holds no null entries even before the tool was
// first entered.
std::vector<std::shared_ptr<TransformSubTool>> TransformTool::allSubTools() {
    ensureSubTools();
    return {mTransformableLayerTransformSubTool, mPixelLayerTransformSubTool, mMultiLayerTransformSubTool,
            mOutOfPegsTransformSubTool, mPerspectiveWarpEffectTransformSubTool, mPathEditTransformSubTool};
}

void TransformTool::redrawCanvas() {
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// --- Entering and leaving -------------------------------------------------------------------

void TransformTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    ensureSubTools();
    Editor& ed = editor();
    const std::weak_ptr<TransformTool> weak = weak_from_this();
    const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform();

    // The recogniser is made on the first entry and reused on later ones. Its callback holds the
    // tool weakly: the tool owns the recogniser, so a strong capture would form a cycle and keep
    // both alive.
    if (!mSelectionDragRec) {
        mSelectionDragRec = std::make_shared<SelectionDragInputGestureRecognizer>();
        mSelectionDragRec->onDrag = [weak](SelectionDragInputGestureRecognizer& rec) {
            if (auto self = weak.lock()) self->handleSelectionDrag(rec);
        };
    }
    // Editor, delegate and history connection are set again on each entry, outside the creation
    // block.
    mSelectionDragRec->editor = ed.shared_from_this();
    setUniversalDelegate(*mSelectionDragRec,
                         std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{}));
    if (const std::shared_ptr<EditHistory> history = ed.canvasDelegate()->editHistory()) mSelectionDragRec->connect(history);
    canvas.view()->addGestureRecognizer(mSelectionDragRec);
    // The pinch controller's list outlives this editing session, so endEditing has to take both
    // recognisers out again; otherwise every entry would add another pair.
    if (pinch) pinch->recsToCancel.push_back(mSelectionDragRec);
    if (pinch && pinch->recDelegate()) pinch->recDelegate()->viewToNotIgnore = mTransformGizmo;

    if (!mSelectionTapRec)
        mSelectionTapRec = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
            if (auto self = weak.lock()) self->handleSelectionTap(rec);
        });
    auto tapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
    tapDelegate->viewToNotIgnore = mTransformGizmo;
    setUniversalDelegate(*mSelectionTapRec, tapDelegate);
    canvas.view()->addGestureRecognizer(mSelectionTapRec);
    if (pinch) pinch->recsToCancel.push_back(mSelectionTapRec);

    // This has to be cleared before the refresh below, which may start a sub-tool whose edits then
    // count from zero.
    wereTemporaryActionsAddedSinceToolEnter = false;
    // refresh shows the alert about a refused layer only while this is false. Holding it false
    // through the first refresh and setting it afterwards ties the alert to entering the tool, so
    // later refreshes with a locked layer stay quiet.
    mHasRefreshedAfterToolEnter = false;
    refresh(RefreshFlags::changeToolState);
    mHasRefreshedAfterToolEnter = true;
}

void TransformTool::endEditing(Canvas& canvas) {
    // The sub-tool is ended first, so its edits are committed before the auto-merge runs and while
    // the recognisers and the colour delegate are still in place.
    endCurrentSubTool();
    performAutoMergeAfterEdit();
    canvas.view()->removeGestureRecognizer(*mSelectionDragRec);
    canvas.view()->removeGestureRecognizer(*mSelectionTapRec);
    if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform()) {
        // The list holds weak pointers. An entry whose recogniser has died locks to null, matches
        // neither of the two live ones and is left alone.
        std::erase_if(pinch->recsToCancel, [&](const std::weak_ptr<ui::GestureRecognizer>& r) {
            const auto rec = r.lock();
            return rec == mSelectionDragRec || rec == mSelectionTapRec;
        });
        if (pinch->recDelegate()) pinch->recDelegate()->viewToNotIgnore.reset();
    }
    setColorSelectionDelegate(editor(), nullptr);
    BaseTool::endEditing(canvas);
}

// --- Sub-tools ------------------------------------------------------------------------------

void TransformTool::makeCurrent(const std::shared_ptr<TransformSubTool>& subTool) { mCurrentSubTool = subTool; }

// Commits the running sub-tool and leaves none current. The sub-tool writes its result in its own
// endEditing; this method decides how those edits are grouped in the history. A second call in a
// row finds no sub-tool and returns at once, so callers needn't check first.
void TransformTool::endCurrentSubTool() {
    const std::shared_ptr<Editor> ed = editor().shared_from_this();
    const std::shared_ptr<HistoryManager> history = ed->history();
    if (!history || !mCurrentSubTool) return;
    // Without temporary steps the sub-tool's final edits only need one begin and end pair around
    // them. The other branch must also remove the temporary steps recorded during the gesture, or
    // undo would walk through them after the commit.
    if (!wereTemporaryActionsAddedSinceToolEnter) {
        history->beginEdits();
        mCurrentSubTool->endEditing();
        history->endEdits();
    } else {
        const std::shared_ptr<AnimationEditor> ae = ed->animationEditor();
        // Worked out before endEditing, while the multi-layer sub-tool still describes the session
        // being closed. It is true only when that sub-tool is current and holds both pixel and
        // non-pixel sub-tools.
        const bool mergeAll = mCurrentSubTool == mMultiLayerTransformSubTool &&
                              mMultiLayerTransformSubTool->hasPixelAndNonPixelSubTools();
        UndoActionGroup merged;
        merged.tag = HistoryActionTag::standard;
        merged.localizationKey = std::string(LAYER_TRANSFORM_EDIT_NAME);
        // The edit state is taken before the sub-tool writes its result, so the merged step
        // carries the state from before the commit.
        merged.editState = ae ? ae->editState() : ProjectEditState{};
        history->beginEdits();
        mCurrentSubTool->endEditing();
        // The order matters: the final edits are flushed and the group closed before the temporary
        // steps are replaced, so the replacement finds the finished edits in the history.
        history->flushCurrentEdits();
        history->endEdits();
        history->replaceToolInternalEdits({int64_t(EditorActionType::temporaryPixelLayerTransformEdit)}, mergeAll,
                                          std::move(merged));
    }
    // Reset in both branches, so the flag describes the sub-tool that runs next and not the whole
    // stay in the tool.
    wereTemporaryActionsAddedSinceToolEnter = false;
    mCurrentSubTool.reset();
}

// Collects the layers to transform, each with the frame to transform it at. The result is a filled
// list, or an empty list with the reason for a refusal, or both empty when nothing suitable is
// selected. Standard layers are not returned themselves; they are replaced by the layers of their
// drawing at the current frame.
std::pair<std::vector<TransformTool::LayerToTransform>, std::optional<DisallowedLayerEditInfo>>
TransformTool::getLayersToTransform() {
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!ae) return {};
    Editor& ed = editor();
    const ProjectEditState& state = ae->editState();
    std::unordered_set<GUID> pending = state.secondarySelectedDrawingLayers;
    pending.insert(state.secondarySelectedAnimationLayers.begin(), state.secondarySelectedAnimationLayers.end());
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    const bool checkLocks = !allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed);
    const int64_t frame = state.currentFrame;

    // A single selected layer that is not a group needs no walk: it is checked and returned with
    // the current frame. A group takes the longer way below, where it is added as one entry and
    // its children are not expanded.
    if (pending.empty() && (!selected || selected->type() != LayerType::group)) {
        if (!selected || isUntransformableKind(selected->type())) return {};
        if (checkLocks)
            if (auto info = disallowedEditInfo(*ae, std::nullopt, selected->id(), true)) return {{}, info};
        return {{{selected, frame}}, std::nullopt};
    }

    // The primary selection joins the secondary ones here; the set removes a duplicate when it is
    // in both.
    if (state.selectedDrawingLayer) pending.insert(*state.selectedDrawingLayer);
    const AnimationClip& clip = *ae->currentClip();
    std::vector<LayerToTransform> out;
    std::unordered_set<GUID> appended;
    std::optional<DisallowedLayerEditInfo> refused;
    while (!pending.empty()) {
        // The batch is moved out before the loop because the body inserts into pending. Inserting
        // into the set being iterated could rehash it and invalidate the iterators; this way new
        // ids simply wait for the next round.
        const std::unordered_set<GUID> ids = std::exchange(pending, {});
        for (const GUID& id : ids) {
            const std::shared_ptr<BaseLayer> layer = clip.layers[id];
            if (!layer) continue;
            if (checkLocks)
                if (auto info = disallowedEditInfo(*ae, std::nullopt, id, true)) {
                    // The walk goes on after a refusal, so when several layers are refused the
                    // last one met is reported. The set has no fixed order, so which one that is
                    // can vary.
                    refused = info;
                    continue;
                }
            int64_t at = frame;
            // A layer in a drawing is taken at the current frame if the drawing covers it, both
            // ends included, and otherwise at the drawing's start. For a drawing from 10 to 20,
            // frame 15 gives 15, frame 20 gives 20 and frame 25 gives 10.
            if (layer->drawingId)
                if (const auto drawing = clip.drawings[*layer->drawingId])
                    at = drawing->start <= frame && frame <= drawing->end ? frame : drawing->start;
            if (isTransformableKind(layer->type())) {
                // A layer can be reached twice, once by its own selection and once through its
                // container in a later round; appended keeps it to a single entry.
                if (appended.insert(id).second) out.push_back({layer, at});
            } else if (layer->type() == LayerType::standard) {
                if (const auto* container = dynamic_cast<const DrawingContainerLayer*>(layer.get()))
                    for (const GUID& drawingId : container->getDrawings()) {
                        const auto drawing = clip.drawings[drawingId];
                        if (!drawing) continue;
                        // Stopping here relies on getDrawings listing drawings by rising start.
                        // With drawings 1 to 5 and 8 to 12 at frame 6, the first does not cover
                        // the frame, the second starts after it, and the container adds nothing.
                        if (drawing->start > frame) break;
                        if (drawing->start <= frame && frame <= drawing->end) {
                            pending.insert(drawing->layers.begin(), drawing->layers.end());
                            break;
                        }
                    }
            }
        }
    }
    // One refused layer refuses the whole selection, even if others were collected, so a transform
    // is not applied to just a part of it.
    if (refused) return {{}, refused};
    return {std::move(out), std::nullopt};
}

// Gives the sub-tool for one layer by itself. Out-of-pegs, multi-layer and effect editing are
// never returned here, since refresh decides those from the selection and the editor state.
// Without an area selection, a pixel layer is the one kind that can get something other than the
// transformable-layer sub-tool.
std::optional<TransformSubToolType> TransformTool::subToolType(const BaseLayer& layer) {
    const LayerType type = layer.type();
    if (isUntransformableKind(type)) return std::nullopt;
    const auto pixel = [&]() -> std::optional<TransformSubToolType> {
        const auto* p = layerAs<PixelLayer>(&layer);
        return p && shouldTransformPixelContents(*p) ? TransformSubToolType::pixelLayer
                                                     : TransformSubToolType::transformableLayer;
    };
    if (selection(editor())) {
        switch (type) {
        case LayerType::pixel: return pixel();
        case LayerType::vector:
        case LayerType::path: return TransformSubToolType::pathEdit;
        case LayerType::group: {
            const auto* group = layerAs<GroupLayer>(&layer);
            if (!group || group->children.empty()) return TransformSubToolType::transformableLayer;
            // Every child that resolves has to be a path or a placeholder; an id that resolves to
            // nothing is passed over. A vector child therefore sends the group to the
            // transformable-layer sub-tool, although a vector layer selected by itself would get
            // path editing.
            for (const GUID& id : group->children) {
                const std::shared_ptr<BaseLayer> child = editor().layerResolver()->getLayer(id);
                if (child && child->type() != LayerType::path && child->type() != LayerType::placeholder)
                    return TransformSubToolType::transformableLayer;
            }
            return TransformSubToolType::pathEdit;
        }
        default: return TransformSubToolType::transformableLayer;
        }
    }
    return type == LayerType::pixel ? pixel() : TransformSubToolType::transformableLayer;
}

// Chooses between changing the pixels themselves and changing the layer's transform. The tests run
// in order and the first match decides, so an area selection means pixels even with smart
// switching off or in keyframe mode. Pixels are otherwise the answer only when no later test
// objects.
bool TransformTool::shouldTransformPixelContents(const PixelLayer& layer) {
    Editor& ed = editor();
    if (selection(ed)) return true;
    if (!mState.smartPixelEditModeSwitching) return false;
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    // Keyframe mode, or transform keyframes already on the layer, sends the change to the layer's
    // transform instead of its pixels.
    if (ae && ae->perClipEditState().timelineMode == TimelineMode::keyframes) return false;
    if (hasTransformKeyframes(layer)) return false;
    if ((scalingMode == ScalingMode::perspective &&
         TransformableLayerTransformSubTool::findEffect(layer, ed, LayerType::perspectiveEffect)) ||
        (scalingMode == ScalingMode::warp && TransformableLayerTransformSubTool::findEffect(layer, ed, LayerType::warpEffect)))
        return false;
    // The test above depends on the scaling mode; this one does not. A perspective or warp effect
    // listed on the layer rules out pixel editing in uniform and freeform mode as well.
    if (layer.effects)
        for (const GUID& id : *layer.effects)
            if (const auto e = ed.layerResolver()->getLayer(id);
                e && (e->type() == LayerType::perspectiveEffect || e->type() == LayerType::warpEffect))
                return false;
    // The hierarchy is asked about the layer that holds the drawing, not about the pixel layer
    // itself. If that container takes part in it, as a root or a child, the pixels are left alone.
    if (ae && ae->currentClip() && layer.drawingId)
        if (const auto drawing = ae->currentClip()->drawings[*layer.drawingId]; drawing && drawing->layerId)
            if (transformHierarchyContains(*drawing->layerId, ae->currentClip()->getTransformHierarchy())) return false;
    return true;
}

// Decides whether the sub-tool still fits and replaces it if not, then forwards the refresh to
// whichever is current. Flags are added to the local copy on the way, so that the final call tells
// the sub-tool about a change made during this same pass.
void TransformTool::refresh(RefreshFlags flags) {
    ensureSubTools();
    Editor& ed = editor();
    // Flags outside this list skip the whole choice and go straight to the sub-tool. The last two
    // conditions need a pair: a layer property change together with a visibility change, or an
    // onion skin change while an out-of-pegs index is set.
    const bool choose =
        flags.contains(RefreshFlags::changeFrame | RefreshFlags::changeToolState | RefreshFlags::changeSelectionArea |
                       RefreshFlags::changeDrawingLayer | RefreshFlags::changeEffect |
                       RefreshFlags::changeSecondarySelection | RefreshFlags::addLayer | RefreshFlags::changedLayerLock |
                       RefreshFlags::changeTransformHierarchy | RefreshFlags::changeKeyframingMode |
                       RefreshFlags::undoOrRedo) ||
        (flags.contains(RefreshFlags::modifyLayerProperty) && flags.contains(RefreshFlags::changedLayerVisibility)) ||
        (flags.contains(RefreshFlags::onionSkinChanged) && editOutOfPegTransformAtIndex);
    if (choose) {
        const auto [layers, refused] = getLayersToTransform();
        const std::shared_ptr<BaseLayer> selected = selectedLayer();
        std::optional<TransformSubToolType> wanted;
        const std::shared_ptr<AnimationEditor> animation = ed.animationEditor();
        // The order is a priority. Out-of-pegs editing wins over several selected layers, and
        // these win over the single layer's own type. The index alone is not enough: out of pegs
        // and the onion skin must both be enabled.
        if (editOutOfPegTransformAtIndex && animation && animation->editState().onionSkin.outOfPegsEnabled &&
            animation->perClipEditState().onionSkinEnabled)
            wanted = TransformSubToolType::outOfPegs;
        else if (layers.size() >= 2) wanted = TransformSubToolType::multiLayer;
        else if (selected) wanted = subToolType(*selected);
        std::shared_ptr<BaseLayer> selectedEffect;
        std::shared_ptr<BaseLayer> untransformableTargetEffect;
        if (const std::optional<GUID> effectId = currentEditState(ed).selectedEffect)
            if (auto effect = ed.layerResolver()->getLayer(*effectId);
                effect && (effect->type() == LayerType::perspectiveEffect || effect->type() == LayerType::warpEffect))
                if (const auto target = effect->effectTargetId ? ed.layerResolver()->getLayer(*effect->effectTargetId)
                                                                : nullptr) {
                    // The kind of the effect's target splits two cases. A target that can't be
                    // transformed makes the effect itself the thing to edit, overriding the choice
                    // above. For a transformable target the effect is only remembered, to decide
                    // later whether warp or perspective mode may stay.
                    if (!isTransformableKind(target->type())) {
                        wanted = TransformSubToolType::perspectiveWarpEffect;
                        untransformableTargetEffect = effect;
                    } else {
                        selectedEffect = effect;
                    }
                }

        if (untransformableTargetEffect) {
            const bool keep = mCurrentSubTool == mPerspectiveWarpEffectTransformSubTool &&
                              mPerspectiveWarpEffectTransformSubTool->effectId() == untransformableTargetEffect->id();
            if (!keep) {
                // The old sub-tool has to end before the new one is made current, because
                // endCurrentSubTool works on mCurrentSubTool and then clears it. The other way
                // round, the new sub-tool would be ended and the old work left uncommitted.
                endCurrentSubTool();
                makeCurrent(mPerspectiveWarpEffectTransformSubTool);
                mPerspectiveWarpEffectTransformSubTool->startEditingEffect(*untransformableTargetEffect);
                setColorSelectionDelegate(ed, nullptr);
                flags = flags | RefreshFlags::changeToolState;
            }
        } else if (wanted == TransformSubToolType::outOfPegs) {
            // The same sub-tool object serves every index, so its type alone can't show that the
            // edited index changed; moving from index 0 to index 1 ends and restarts it.
            const bool keep = mCurrentSubTool == mOutOfPegsTransformSubTool &&
                              mOutOfPegsTransformSubTool->outOfPegIndex() == *editOutOfPegTransformAtIndex;
            if (!keep) {
                endCurrentSubTool();
                makeCurrent(mOutOfPegsTransformSubTool);
                mOutOfPegsTransformSubTool->startEditing(*editOutOfPegTransformAtIndex);
                setColorSelectionDelegate(ed, nullptr);
                flags = flags | RefreshFlags::changeToolState;
            }
        } else if (wanted == TransformSubToolType::multiLayer) {
            std::unordered_set<GUID> ids;
            for (const LayerToTransform& entry : layers) ids.insert(entry.layer->id());
            // The sub-tool carries on only if the set of ids is equal, it accepts the new entries
            // and its render data matches the current effects switch. Going from layers A and B to
            // A and C commits the first pair and starts afresh; the same pair in another order
            // does not.
            const bool keep = mCurrentSubTool == mMultiLayerTransformSubTool &&
                              mMultiLayerTransformSubTool->layerIds() == ids &&
                              mMultiLayerTransformSubTool->canKeepEditing(layers) &&
                              mMultiLayerTransformSubTool->subToolRenderDataHasEffectsEnabled() ==
                                  currentEditState(ed).effectsEnabled;
            if (!keep) {
                endCurrentSubTool();
                makeCurrent(mMultiLayerTransformSubTool);
                mMultiLayerTransformSubTool->startEditing(layers);
                setColorSelectionDelegate(ed, nullptr);
            }
        } else if (mCurrentSubTool && (!wanted || mCurrentSubTool->type() != *wanted)) {
            // Ending it here leaves mCurrentSubTool empty, so the block further down can start the
            // wanted one in the same pass. Only types are compared, so a move to another layer of
            // the same type goes unnoticed here; selectedLayerWillChange ends the sub-tool for
            // that.
            endCurrentSubTool();
            flags = flags | RefreshFlags::changeToolState;
        } else if (!mCurrentSubTool && wanted) {
            flags = flags | RefreshFlags::changeToolState;
        }
        if (refused && !mHasRefreshedAfterToolEnter && !isChangingActiveState(ed))
            if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor()) showDisallowedLayerEditAlert(*ae, *refused);
        if (mCurrentSubTool && layers.empty() && !editOutOfPegTransformAtIndex) {
            endCurrentSubTool();
            flags = flags | RefreshFlags::changeToolState;
        }
        const ScalingMode modeBefore = scalingMode;
        // Uniform and freeform stay as they are, while warp and perspective need a selected effect
        // of the same kind. Warp mode with a perspective effect selected, or with none, falls back
        // to uniform. The argument says whether to extend the local flags; the start path passes
        // false because it adds the same flag itself.
        const auto keepModeForTransformable = [&](bool addFlag) {
            const bool keep = (scalingMode == ScalingMode::warp && selectedEffect &&
                               selectedEffect->type() == LayerType::warpEffect) ||
                              (scalingMode == ScalingMode::perspective && selectedEffect &&
                               selectedEffect->type() == LayerType::perspectiveEffect) ||
                              scalingMode == ScalingMode::uniform || scalingMode == ScalingMode::freeform;
            if (keep) return;
            scalingMode = ScalingMode::uniform;
            ed.setNeedsRefresh(RefreshFlags::changeToolState);
            if (addFlag) flags = flags | RefreshFlags::changeToolState;
        };
        // Starts a single-layer sub-tool, and only when none is running, so a session that is
        // still valid is not restarted by each refresh.
        if (selected && !mCurrentSubTool && !layers.empty()) {
            std::shared_ptr<TransformSubTool> next;
            if (wanted == TransformSubToolType::transformableLayer) next = mTransformableLayerTransformSubTool;
            else if (wanted == TransformSubToolType::pixelLayer) next = mPixelLayerTransformSubTool;
            else if (wanted == TransformSubToolType::pathEdit) next = mPathEditTransformSubTool;
            makeCurrent(next);
            wereTemporaryActionsAddedSinceToolEnter = false;
            // The scaling mode is settled before startEditing, so the sub-tool does not begin in a
            // mode that has no effect behind it.
            if (mCurrentSubTool && mCurrentSubTool->type() == TransformSubToolType::transformableLayer)
                keepModeForTransformable(false);
            if (mCurrentSubTool) mCurrentSubTool->startEditing(*selected);
            flags = flags | RefreshFlags::changeToolState;
            setColorSelectionDelegate(ed, colorClientFor(selected, ed));
        } else if (flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::changeEffect) && mCurrentSubTool &&
                   mCurrentSubTool->type() == TransformSubToolType::transformableLayer) {
            keepModeForTransformable(true);
        }
        if (scalingMode != modeBefore) redrawCanvas();
        // A group that no longer holds a single path layer gives the colour panel back.
        if (selected && layerAs<GroupLayer>(selected) && !PathTool::editablePathLayer(selected, ed) &&
            colorSelectionDelegate(ed)->strongDelegate)
            setColorSelectionDelegate(ed, nullptr);
        const std::shared_ptr<Preferences> preferences = ed.engine() ? ed.engine()->preferences() : nullptr;
        const bool showPivots = preferences && preferences->showTemporaryPivotsInTransformTool();
        // The pivot is updated only when its presence disagrees with the preference. Doing it on
        // each refresh would put an existing pivot back to the centre.
        if (showPivots != temporaryRelativePivot.has_value()) updateTemporaryRelativePivot();
    }
    // This runs for every refresh, including those that skipped the choice, and with any flags
    // added above.
    if (mCurrentSubTool) mCurrentSubTool->refresh(flags);
}

// Sets the pivot to 0.5, 0.5, halfway along both axes, or removes it when the preference is off or
// the sub-tool or scaling mode has no use for one. Whatever position it had before is lost.
void TransformTool::updateTemporaryRelativePivot() {
    const std::shared_ptr<Preferences> preferences = editor().engine() ? editor().engine()->preferences() : nullptr;
    if (preferences && preferences->showTemporaryPivotsInTransformTool() && isTemporaryPivotAvailable())
        temporaryRelativePivot = Float2{0.5f, 0.5f};
    else
        temporaryRelativePivot.reset();
}

// The sub-tool and the scaling mode must both allow it: a pixel sub-tool in warp mode has no
// temporary pivot, and neither has the transformable-layer sub-tool in any mode.
bool TransformTool::isTemporaryPivotAvailable() const {
    if (!mCurrentSubTool) return false;
    const TransformSubToolType t = mCurrentSubTool->type();
    return (t == TransformSubToolType::pixelLayer || t == TransformSubToolType::multiLayer ||
            t == TransformSubToolType::pathEdit) &&
           (scalingMode == ScalingMode::uniform || scalingMode == ScalingMode::freeform);
}

// --- Undo, editor questions ----------------------------------------------------------------

void TransformTool::registerUndoCallbacks(HistoryManager& history) {
    // The callbacks hold the tool weakly, so registering them does not keep it alive. If it is
    // gone they change nothing but still return the edit, which keeps the undo and redo chain
    // intact.
    const std::weak_ptr<TransformTool> weak = weak_from_this();
    const auto apply = [weak](TemporaryPixelLayerTransformEdit& edit, bool undo) {
        const auto self = weak.lock();
        if (!self) return;
        if (self->mCurrentSubTool) {
            // Each edit stores the state on both sides of the step, so undo and redo differ only
            // in which half is handed to the sub-tool.
            if (undo)
                self->mCurrentSubTool->applyTemporaryTransformState(edit.layer, edit.oldTransform,
                                                                    edit.oldPerspectiveOffsets, edit.oldWarpOffsets);
            else
                self->mCurrentSubTool->applyTemporaryTransformState(edit.layer, edit.newTransform,
                                                                    edit.newPerspectiveOffsets, edit.newWarpOffsets);
        }
        // The redraw is asked for even when no sub-tool is current, unlike the path variant below,
        // which returns early and leaves drawing to the sub-tool.
        if (const std::shared_ptr<Canvas>& canvas = self->editor().canvas()) canvas->setNeedsRender(std::nullopt, true, true);
    };
    const auto type = int64_t(EditorActionType::temporaryPixelLayerTransformEdit);
    history.register_(type, HistoryManager::wrapU<TemporaryPixelLayerTransformEdit>(
                                [apply](const std::shared_ptr<TemporaryPixelLayerTransformEdit>& edit)
                                    -> std::shared_ptr<RedoableAction> {
                                    apply(*edit, true);
                                    // The same object goes back as the redoable action, and the
                                    // redo callback returns it as the undoable one; it can travel
                                    // both ways because neither direction alters its stored
                                    // states.
                                    return edit;
                                }));
    history.register_(type, HistoryManager::wrapR<TemporaryPixelLayerTransformEdit>(
                                [apply](const std::shared_ptr<TemporaryPixelLayerTransformEdit>& edit)
                                    -> std::shared_ptr<UndoableAction> {
                                    apply(*edit, false);
                                    return edit;
                                }));

    const auto applyPathState = [weak](PathTransformToolStateEdit& edit, bool undo) {
        const auto self = weak.lock();
        if (!self || !self->mCurrentSubTool) return;
        self->mCurrentSubTool->applyPathTransformToolState(edit.layer, undo ? edit.oldState : edit.newState);
    };
    const auto pathType = int64_t(EditorActionType::temporaryPathLayerTransformEdit);
    history.register_(pathType, HistoryManager::wrapU<PathTransformToolStateEdit>(
                                    [applyPathState](const std::shared_ptr<PathTransformToolStateEdit>& edit)
                                        -> std::shared_ptr<RedoableAction> {
                                        applyPathState(*edit, true);
                                        return edit;
                                    }));
    history.register_(pathType, HistoryManager::wrapR<PathTransformToolStateEdit>(
                                    [applyPathState](const std::shared_ptr<PathTransformToolStateEdit>& edit)
                                        -> std::shared_ptr<UndoableAction> {
                                        applyPathState(*edit, false);
                                        return edit;
                                    }));
}

// Called while the old layer is still selected, so the sub-tool's work is committed and merged
// against the layer it belongs to. The requested refresh then chooses a sub-tool for the new
// selection.
void TransformTool::selectedLayerWillChange() {
    Editor& ed = editor();
    setColorSelectionDelegate(ed, nullptr);
    endCurrentSubTool();
    performAutoMergeAfterEdit();
    ed.setNeedsRefresh(RefreshFlags::changeToolState);
}

// Only the merge happens here. The sub-tool is kept, and the refresh for the changed frame decides
// whether it still fits.
void TransformTool::currentFrameWillChange() { performAutoMergeAfterEdit(); }

// Without a sub-tool there is no override, which is different from an override with an empty set.
std::optional<std::unordered_set<GUID>> TransformTool::getLayersForRenderOverride() const {
    return mCurrentSubTool ? mCurrentSubTool->getLayersForRenderOverride() : std::nullopt;
}

void TransformTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                        const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) {
    if (layer && mCurrentSubTool) mCurrentSubTool->renderSelectedLayer(layer, context, overrides, queue, editor);
}

// The layer id is ignored: the answer depends on the gizmo's area alone. The point is read in the
// coordinates of the gizmo's superview and converted to its own, so a gizmo that is hidden or not
// in a view answers false before any conversion.
bool TransformTool::isPointInsideLayerWithRenderOverride(const GUID&, Float2 pointInScreenSpace) const {
    if (!mTransformGizmo || mTransformGizmo->isHidden() || !mTransformGizmo->superview()) return false;
    const graphics::Point p{pointInScreenSpace.x, pointInScreenSpace.y};
    return mTransformGizmo->pointInside(mTransformGizmo->convertFromView(p, mTransformGizmo->superview().get()));
}

// Refuses the pipette during a gizmo edit, so one drag can't both transform a layer and pick a
// colour.
bool TransformTool::isPipetteCurrentlyAllowed() const {
    if (mTransformGizmo && mTransformGizmo->isDuringEdit()) return false;
    // Nor while a keyframe handle of the motion path is being dragged.
    if (!mTransformableLayerTransformSubTool) return true;
    // The keyframes gizmo may be null, which counts as no handle being dragged.
    const std::shared_ptr<PathGizmo>& keyframes = mTransformableLayerTransformSubTool->motionPathKeyframesGizmo();
    return !(keyframes && keyframes->handleBeingDragged());
}

// With no sub-tool to object, the editor draws the selection itself; supportsEffects below has the
// same default of true.
bool TransformTool::shouldEditorVisualizeSelection() const {
    return !mCurrentSubTool || mCurrentSubTool->shouldEditorVisualizeSelection();
}

bool TransformTool::supportsEffects() const { return !mCurrentSubTool || mCurrentSubTool->supportsEffects(); }

}  // namespace pemlark
