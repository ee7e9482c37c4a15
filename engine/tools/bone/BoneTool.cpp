/*
 * Runs the bone tool on the canvas: it attaches a tap and a drag recognizer when editing starts,
 * passes their touches on to handleTap and handlePan, and detaches them at the end. Picking works
 * on poses in skinning space, which boneRenderData supplies for the rig that is selected at that
 * moment. The selected bone and the binding context are kept as plain indices into that rig's
 * bones, so they can go stale when the bones change. Their setters ask for a refresh, and refresh
 * brings the gizmo into step and drops what no longer fits the rig.
 */
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/tools/ToolRecognizers.hpp"
#include "engine/tools/ToolSpaces.hpp"
#include "engine/tools/bone/BoneGizmo.hpp"
#include "engine/tools/bone/BoneSelectionEditAction.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Line.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

namespace pemlark {

// The gizmo is made here, so the other methods use it without a null test. It comes onto the
// canvas later, in refresh, once a rig is selected.
BoneTool::BoneTool(std::weak_ptr<Editor> editor, BoneToolState state)
    : BaseTool(std::move(editor)), mState(state), mGizmo(std::make_shared<BoneGizmo>()) {}

// Does nothing when the gizmo is not shown, so it can be called on each refresh without a rig. If
// the canvas is already gone, the view is detached directly.
void BoneTool::removeGizmo() {
    if (!mGizmo->superview()) return;
    if (Canvas* c = canvas()) {
        c->removeGizmo(*mGizmo);
        c->setNeedsRender(std::nullopt, true, true);
    } else {
        mGizmo->removeFromSuperview();
    }
}

void BoneTool::setState(BoneToolState state) {
    // Compared before storeState overwrites the old state.
    const bool modeChanged = state.editMode != mState.editMode;
    storeState(mState, std::move(state));
    if (modeChanged)
        if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// A rig without bones has nothing to transform, so selecting one switches to drawing bones. Other
// effects, and rigs that have bones, leave the mode as it is.
void BoneTool::effectWasSelected(const BaseLayer& effect) {
    const auto* rig = layerAs<BoneEffect>(&effect);
    if (!rig || !rig->bones.empty()) return;
    BoneToolState state = mState;
    state.editMode = BoneToolState::EditMode::addBones;
    setState(state);
}

// Goes back from drawing bones to transforming them, and returns false when there was no such mode
// to leave.
bool BoneTool::leaveModeHidingEffects() {
    if (mState.editMode != BoneToolState::EditMode::addBones) return false;
    BoneToolState state = mState;
    state.editMode = BoneToolState::EditMode::transform;
    setState(state);
    return true;
}

// The recognizers are made at the first start and kept for later ones; endEditing only takes them
// off the view. They are built on a weak pointer, as the tool owns them and a strong one would
// form a cycle.
void BoneTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    const std::weak_ptr<BoneTool> weak = weak_from_this();
    const std::shared_ptr<ui::View>& view = canvas.view();
    if (!mTapRec) {
        mTapRec = makeCanvasTapRecognizer(weak, &BoneTool::handleTap);
        mTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
        setUniversalDelegate(*mTapRec, mTapDelegate);
    }
    view->addGestureRecognizer(mTapRec);
    if (!mDragRec) {
        mDragRec = makeToolDragRecognizer(weak, &BoneTool::handleDrag);
        // A drag is made with one finger.
        mDragRec->maximumNumberOfTouches = 1;
        mDragDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
        setUniversalDelegate(*mDragRec, mDragDelegate);
    }
    // Done on each start and not just when the recognizer is made, since the history is asked of
    // the canvas delegate anew and may be null.
    if (const std::shared_ptr<EditHistory> history = editor().canvasDelegate()->editHistory()) mDragRec->connect(history);
    view->addGestureRecognizer(mDragRec);
    // Brings up the gizmo for a rig that was selected before the tool was started.
    refresh(RefreshFlags::changeToolState);
}

void BoneTool::endEditing(Canvas& canvas) {
    const std::shared_ptr<ui::View>& view = canvas.view();
    if (mDragRec) {
        // A drag still under way is cancelled before its recognizer leaves the view.
        pemlark::cancel(*mDragRec);
        view->removeGestureRecognizer(*mDragRec);
    }
    if (mTapRec) view->removeGestureRecognizer(*mTapRec);
    removeGizmo();
    setBoneLayerBindingContext(std::nullopt);
    BaseTool::endEditing(canvas);
}

void BoneTool::handleDrag(PanGestureRecognizer& recognizer) {
    Canvas* c = canvas();
    if (!c) return;
    const ContinuousInputState state = continuousInputState(recognizer.state());
    // The drag starts where the finger came down. The pan is recognized only after some movement,
    // and that later point could pick another bone or handle.
    const graphics::Point p = state == ContinuousInputState::began ? recognizer.firstTouchLocation
                                                                   : recognizer.location(c->view().get());
    // The pipette's long press and the tap are cancelled, so that one touch does not act twice.
    if (const std::shared_ptr<LongPressGestureRecognizer>& pipette = c->pipetteRecognizer()) pemlark::cancel(*pipette);
    if (state.isBegan() && mTapRec) pemlark::cancel(*mTapRec);
    // handlePan returns false when the drag is refused or has nothing to work on; cancelling stops
    // further movement from reaching it.
    if (!handlePan(state, Float2{float(p.x), float(p.y)})) pemlark::cancel(recognizer);
}

void BoneTool::refresh(RefreshFlags flags) {
    // Runs before the flags are looked at, so a menu whose rig has changed is closed whatever the
    // refresh was for.
    mGizmo->menus().closeStale([this] { return BoneGizmo::MenuSubject::of(selectedBoneEffect().get()); });
    if (!flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::changeToolState | RefreshFlags::changeSelection |
                           RefreshFlags::changeEffect))
        return;
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    if (!effect) {
        removeGizmo();
        // The setter asks for another refresh, so it is called only while there is a context to
        // clear. Without the test, refresh would keep calling for itself.
        if (mBindingContext) setBoneLayerBindingContext(std::nullopt);
        return;
    }
    Editor& ed = editor();
    mGizmo->setBoneEffectId(effect->id());
    mGizmo->setEditor(ed.animationEditor());
    mGizmo->setDelegate(weak_from_this());
    if (Canvas* c = canvas()) {
        mGizmo->setCanvas(c->weak_from_this());
        // Added only if it is not on a view yet, as refresh runs many times while the tool is
        // active.
        if (!mGizmo->superview()) c->addGizmo(mGizmo, false);
    }
    // The context names a rig and a bone index. It is dropped when another rig is selected or when
    // its bone has gone, for instance through an undo.
    if (mBindingContext && (mBindingContext->boneEffectId != effect->id() || mBindingContext->boneIndex < 0 ||
                            mBindingContext->boneIndex >= int64_t(effect->bones.size())))
        setBoneLayerBindingContext(std::nullopt);
    Editor& e = ed;
    if (const auto ae = e.animationEditor()) {
        const ProjectEditState& s = ae->editState();
        const std::optional<GUID>& target = effect->effectTargetId;
        // The rig stays selected only while its target is the selected animation or drawing layer.
        // Otherwise the effect is deselected, and the refresh asked for here removes the gizmo. An
        // effect without a target passes if one of the two selections is empty as well.
        if (target != s.selectedAnimationLayer && target != s.selectedDrawingLayer) {
            deselectEffects(*ae, false);
            e.setNeedsRefresh(RefreshFlags::changeEffect | RefreshFlags::changeSelection);
        }
    }
    // Undoing a drawn bone leaves the selection past the end. With 3 bones and bone 2 selected, a
    // drawn bone gets index 3; after the undo 3 is no longer below the count, and the selection
    // goes back to 2. Index 0 is left alone, and panAddBones then treats it as no parent.
    if (flags.did(RefreshFlags::undoOrRedo) && mState.editMode == BoneToolState::EditMode::addBones &&
        mSelectedBoneIndex >= 1 && mSelectedBoneIndex >= int64_t(effect->bones.size()))
        setSelectedBoneIndex(mPreviouslySelectedBoneIndex);
}

void BoneTool::registerUndoCallbacks(HistoryManager& history) {
    // The callbacks stay with the history, so they hold the tool weakly. If it is gone, the record
    // is still returned and can move on to the other stack.
    const std::weak_ptr<BoneTool> weak = weak_from_this();
    const auto type = int64_t(EditorActionType::boneSelectionEdit);
    history.register_(type, HistoryManager::wrapU<BoneSelectionEditAction>(
                                [weak](const std::shared_ptr<BoneSelectionEditAction>& edit) -> std::shared_ptr<RedoableAction> {
                                    if (const auto self = weak.lock()) self->setSelectedBoneIndex(edit->oldIndex);
                                    // The same record serves as undo and redo, because it holds
                                    // both indices.
                                    return edit;
                                }));
    history.register_(type, HistoryManager::wrapR<BoneSelectionEditAction>(
                                [weak](const std::shared_ptr<BoneSelectionEditAction>& edit) -> std::shared_ptr<UndoableAction> {
                                    if (const auto self = weak.lock()) self->setSelectedBoneIndex(edit->newIndex);
                                    return edit;
                                }));
}

void BoneTool::renderAnew(RefreshFlags flags) {
    Editor& e = editor();
    e.setNeedsRefresh(flags);
    // On the next display update: a change made outside the canvas (a row of the hierarchy page)
    // brings no canvas input that would draw it.
    if (const auto& canvas = e.canvas()) canvas->setNeedsRender(std::nullopt, true, true);
}

// Does not test the index, since -1 and an index one past the end (a bone about to be added) are
// both passed in. The refresh is asked for even when the index stays the same.
void BoneTool::setSelectedBoneIndex(int64_t index) {
    const int64_t old = mSelectedBoneIndex;
    mSelectedBoneIndex = index;
    if (index != old) {
        // Kept only on a real change, so selecting the same bone twice does not lose the bone to
        // go back to. The selected keyframe tracks are cleared with it, as they were chosen for
        // the old bone.
        mPreviouslySelectedBoneIndex = old;
        if (const auto animationEditor = editor().animationEditor())
            setSelectedTracks(*animationEditor, {});
    }
    renderAnew(RefreshFlags::changeToolState | RefreshFlags::changeEffect);
}

// Entering, changing and leaving binding mode all go through here, so the gizmo is drawn anew each
// time; nullopt leaves the mode.
void BoneTool::setBoneLayerBindingContext(std::optional<BoneLayerBindingContext> context) {
    mBindingContext = std::move(context);
    renderAnew(RefreshFlags::changeToolState);
}

// --- Geometry -------------------------------------------------------------------------------

BoneTool::BoneHandles BoneTool::boneHandles(const BonePose& pose, float tau) {
    const Float2 r = pose.position;
    const Float2 t = boneEndPoint(r, pose.rotation, pose.scale);
    // The handles sit inside the bone, tau from each end but at most a tenth of its length. With
    // tau 20, a bone of length 400 has them at 20 and 380, and one of length 100 at 10 and 90. A
    // bone of no length has both at its root.
    const float f = pose.scale > 0 ? std::min(tau / pose.scale, 0.1f) : 0.0f;
    return {r + (t - r) * f, r + (t - r) * (1 - f)};
}

// Gives the nearest bone and the part of it that was hit. A handle within reach wins over bodies
// seen so far, even nearer ones, since a handle lies on its bone and the body would otherwise
// always be as near. A later handle or body must then be nearer than that handle: after a hit at
// 8, a body at 9 changes nothing.
BoneTool::BonePick BoneTool::pickBone(Float2 p, const std::vector<BonePose>& poses, float tau,
                                      bool positionEditingEnabled, bool scaleEditingEnabled,
                                      const std::function<bool(int64_t)>& isCandidate) {
    BonePick pick;
    float bestHandle = std::numeric_limits<float>::infinity();
    float best = std::numeric_limits<float>::infinity();
    for (int64_t i = 0; i < int64_t(poses.size()); ++i) {
        if (isCandidate && !isCandidate(i)) continue;
        const BonePose& pose = poses[size_t(i)];
        const Float2 r = pose.position;
        const Float2 t = boneEndPoint(r, pose.rotation, pose.scale);
        const BoneHandles h = boneHandles(pose, tau);
        const float d = LineSegment::distance(p, r, t);
        const Float2 rt = t - r;
        const float len2 = lengthSquared(rt);
        // How far along the bone the nearest point lies, from 0 at the root to 1 at the tip. A
        // bone of no length uses its root and avoids a division by zero.
        const float u = len2 > 0 ? std::clamp(dot(p - r, rt) / len2, 0.0f, 1.0f) : 0.0f;
        const Float2 c = r + rt * u;
        // A handle must be within tau and nearer than the best handle so far.
        const float m = std::min(tau, bestHandle);
        const float dp = distance(p, h.position), ds = distance(p, h.scale);
        // The root's handle is tested first, so it wins when both handles of a bone are within
        // reach.
        if (positionEditingEnabled && dp < m) {
            pick = {i, EditableChannel::position, pose, c};
            bestHandle = best = dp;
        } else if (scaleEditingEnabled && ds < m) {
            pick = {i, EditableChannel::scale, pose, c};
            bestHandle = best = ds;
        } else if (d < best) {
            // Hitting the body means turning the bone. bestHandle is not changed, so a handle of a
            // later bone can still win.
            pick = {i, EditableChannel::rotation, pose, c};
            best = d;
        }
    }
    return pick;
}

// Counting starts at one more than the number of bones and goes on past names in use. With B1 and
// B3 there are two bones, B3 is taken, and the new name is B4.
std::string BoneTool::newBoneName(const std::vector<Bone>& bones) {
    std::unordered_set<std::string> names;
    for (const Bone& b : bones) names.insert(b.name);
    for (size_t k = bones.size() + 1;; ++k) {
        std::string name = "B" + std::to_string(k);
        if (!names.contains(name)) return name;
    }
}

// --- The effect and its pose -----------------------------------------------------------------

std::shared_ptr<BoneEffect> BoneTool::selectedBoneEffect() const {
    // Looked up by id on each call and not kept, so an undo or a change of selection is seen at
    // once. Null also when the selected effect is of another kind.
    const auto ae = editor().animationEditor();
    const std::shared_ptr<LayerResolver>& resolver = editor().layerResolver();
    if (!ae || !resolver) return nullptr;
    const std::optional<GUID>& id = ae->editState().selectedEffect;
    if (!id) return nullptr;
    return std::dynamic_pointer_cast<BoneEffect>(resolver->getLayer(*id));
}

// With effects on, this is the pose of the frame on show; with effects off, it is calculated here
// for the effect's local frame. Both ways return a copy, which callers can go on reading while
// they edit the bones.
std::optional<BoneEffect::RenderData> BoneTool::boneRenderData(const BoneEffect& effect) {
    Editor& e = editor();
    const auto ae = e.animationEditor();
    if (!ae) return std::nullopt;
    if (effectsEnabled(e))
        return ae->currentRenderData().withRenderData<BoneEffect::RenderData>(
            effect.id(), [](const BoneEffect::RenderData& d) { return d; });
    const std::shared_ptr<AnimationClip>& clip = ae->currentClip();
    if (!clip) return std::nullopt;
    BoneEffect::RenderData bindPose;
    effect.calculateRenderData(bindPose, *clip, clip->findLocalFrameOfLayer(ae->currentFrame(), effect), false);
    return bindPose;
}

// Without a transform, taps and drags are dropped before they reach a bone.
std::optional<AffineTransform> BoneTool::skinningToScreen(const BoneEffect& effect) {
    return effectTargetToScreen(*this, effect);
}

}  // namespace pemlark
