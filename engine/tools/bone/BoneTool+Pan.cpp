// The bone tool's drags: a new bone drawn from the touch-down point (add-bones mode), or a bone
// moved, lengthened or turned by its handles or body (transform mode).
#include "engine/tools/bone/BoneTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/foundation/Date.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace pemlark {
namespace {

constexpr std::string_view BONE_PAN_EDIT_NAME = "action.effect_bones";
constexpr float FULL_TURN = 6.283185f;  // written so: the wrap keeps stored values as they were
constexpr float SNAP_TO_PARENT_TIP = 12;  // screen points

// std::remainder gives a value between minus and plus half a turn, and negative results are lifted
// by one turn. So -1 becomes about 5.283 and 7 becomes about 0.717.
float wrapped(float angle) {
    const float r = std::remainder(angle, FULL_TURN);
    return r < 0 ? r + FULL_TURN : r;
}

// The signed shorter turn from a to b, both in [0, 2pi).
float shorterTurn(float a, float b) {
    // c is b taken forwards from a, and e is a taken forwards from b, so c - a and e - b are the
    // two ways round. From 0.1 to 6.2 they are 6.1 forwards and about 0.183 backwards, and the
    // result is about -0.183.
    const float c = a <= b ? b : b + FULL_TURN;
    const float e = a >= b ? a : a + FULL_TURN;
    return std::abs(c - a) < std::abs(e - b) ? c - a : -(e - b);
}

// A root bone has parent -1 and gets the identity, so its stored pose is already in skinning
// space. The result is a reference into the vector or to the shared identity, so the vector must
// outlive its use.
const AffineTransform& entryOr(const std::vector<AffineTransform>& transforms, int64_t i) {
    return i >= 0 && i < int64_t(transforms.size()) ? transforms[size_t(i)] : AffineTransform::identity;
}

}  // namespace

// Called for each phase of a drag. False makes handleDrag cancel the recognizer, which ends the
// gesture. The refusals stand before beginEdits, so a refused drag opens no history group.
bool BoneTool::handlePan(ContinuousInputState state, Float2 location) {
    Editor& e = editor();
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    const auto ae = e.animationEditor();
    if (!effect || !ae || !canvas()) return false;
    const std::optional<AffineTransform> toScreen = skinningToScreen(*effect);
    if (!toScreen) return false;
    // In binding mode the canvas is for choosing layers, and bones must not move under the finger.
    if (mBindingContext) return false;
    // Permission is asked once, as the drag begins, so the alert does not come up again with each
    // movement.
    if (state.isBegan() && !allowAllEditsRegardlessOfLayerLockedStateOrVisibility(e))
        if (const auto refused = disallowedEditInfo(*ae, ae->editState().selectedAnimationLayer, e.selectedLayer(), false)) {
            showDisallowedLayerEditAlert(*ae, *refused);
            return false;
        }
    if (!effect->visible) return false;
    const std::shared_ptr<HistoryManager> history = e.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(BONE_PAN_EDIT_NAME);
    }
    // The touch in skinning space, where the poses are. The screen location is passed on as well
    // for drawing bones, as snapping is measured in screen points.
    const Float2 p = toScreen->inverted() * location;
    const std::optional<BoneEffect::RenderData> data = boneRenderData(*effect);
    if (data) {
        if (mState.editMode == BoneToolState::EditMode::transform) panTransform(state, *effect, *data, p, *toScreen);
        else panAddBones(state, *effect, *data, p, location, *toScreen);
    }
    // Closed even when there was no render data and nothing was edited.
    if (history) history->endEdits();
    return data.has_value();
}

// The first phase picks the bone and channel and keeps its pose and the touch point. Later phases
// add the whole movement since then to that start, so rounding does not build up from step to
// step. Nothing is edited until the drag moves.
void BoneTool::panTransform(ContinuousInputState state, BoneEffect& effect, const BoneEffect::RenderData& data, Float2 p,
                            const AffineTransform& toScreen) {
    Editor& e = editor();
    const std::vector<Bone>& skinningBones = data.skinningData.bindPose;
    if (state.isBegan()) {
        mInitialDragTouchPositionInSkinningSpace = p;
        const int64_t only = mSelectedBoneIndex;
        const bool all = mState.selectClosestBoneWhenDragging;
        // With closest-bone selection on, all bones are candidates. Otherwise only the selected
        // one is, so a drag that starts beside another bone still acts on it, and with none
        // selected nothing is picked.
        const BonePick pick = pickBone(p, data.currentPose, toScreen.inverted().transformedLength(20.0f),
                                       mState.positionEditingEnabled, mState.scaleEditingEnabled,
                                       [all, only](int64_t i) { return all || i == only; });
        // Unlike a tap, a drag has no distance limit: the nearest candidate is taken however far
        // off it is.
        setSelectedBoneIndex(pick.index);
        mInitialEditBonePose = pick.pose;
        mEditingChannel = pick.channel;
        mInitialClosestPointOnBoneInSkinningSpace = pick.closestPoint;
        // With effects switched off the drag changes the bind pose and not keyframes, so the user
        // is told once at the start.
        if (pick.index >= 0 && pick.index < int64_t(skinningBones.size()) && !effectsEnabled(e))
            e.notifications().post(EDITOR_MESSAGE_NOTIFICATION, localized("alert.keyframes.editing_bine_pose"));
        return;
    }
    if (!state.isChanged()) return;
    const int64_t i = mSelectedBoneIndex;
    // Tested against the render data and the stored bones separately, since both are indexed below
    // and the bones may have changed since the drag began.
    if (i < 0 || i >= int64_t(skinningBones.size()) || i >= int64_t(effect.bones.size())) return;
    const Float2 delta = p - mInitialDragTouchPositionInSkinningSpace;
    const int64_t parent = skinningBones[size_t(i)].parentIndex;
    const BonePose& p0 = mInitialEditBonePose;

    // The new values, in the bone's stored (parent-relative) terms.
    std::vector<std::pair<KeyframeChannel, float>> values;
    // Starts from the stored pose, so the parts that are not dragged keep their values when the
    // bind pose is written.
    BonePose pose = effect.bones[size_t(i)].bindPose;
    switch (mEditingChannel) {
        case EditableChannel::position: {
            // The moved root is in skinning space and is brought into the parent's space. With a
            // parent that is only shifted by (10, 0), a root at (15, 0) dragged by (2, 0) is
            // stored as (7, 0).
            const Float2 xy = entryOr(data.boneToSkinningTransforms, parent).inverted() * (p0.position + delta);
            values = {{BoneEffect::Channels::POSX(i), xy.x}, {BoneEffect::Channels::POSY(i), xy.y}};
            pose.position = xy;
            break;
        }
        case EditableChannel::scale: {
            // The bone's scale is its length, so the new value is the distance from the root to
            // the dragged tip; the direction is left alone. A tip at (10, 0) dragged by (-4, 8)
            // from a root at the origin comes to (6, 8) and the length is still 10.
            const Float2 tip = boneEndPoint(p0.position, p0.rotation, p0.scale);
            const float length = distance(tip + delta, p0.position);
            values = {{BoneEffect::Channels::SCALE(i), length}};
            pose.scale = length;
            break;
        }
        case EditableChannel::rotation: {
            const std::vector<BonePose>& current = data.currentPose;
            // Rotation is stored relative to the parent's unless the bone's constraint makes it
            // independent. A root, or a parent outside the pose list, counts as 0.
            const float parentRot = parent >= 0 && parent < int64_t(current.size()) ? current[size_t(parent)].rotation : 0;
            const float own = i < int64_t(current.size()) ? current[size_t(i)].rotation : 0;
            const bool independent = effect.bones[size_t(i)].constraints.independentRotation;
            const float rel = independent ? own : own - parentRot;
            // The grabbed point on the bone is moved by the drag and seen from the root, so the
            // bone does not jump to the finger when it was grabbed from the side.
            const Float2 v = mInitialClosestPointOnBoneInSkinningSpace + delta - p0.position;
            // Both angles are brought into one turn for comparing, and the shorter way is then
            // added to the unwrapped rel. At rel 6.2 and a finger angle of 0.1 the result is about
            // 6.383, not 0.1, so a bone turned past a full turn does not spin back.
            const float a = wrapped(rel);
            const float b = wrapped(std::atan2(v.y, v.x) - (independent ? 0 : parentRot));
            const float rotation = rel + shorterTurn(a, b);
            values = {{BoneEffect::Channels::ROT(i), rotation}};
            pose.rotation = rotation;
            break;
        }
    }
    // With effects on, the drag writes keyframes at the current frame and returns before the bind
    // pose is touched.
    if (effectsEnabled(e)) {
        const auto ae = e.animationEditor();
        // Keyframes are kept in the effect's own frames, so the clip's current frame is converted
        // first.
        const int64_t localFrame =
            ae && ae->currentClip() ? ae->currentClip()->findLocalFrameOfLayer(ae->currentFrame(), effect) : 0;
        for (const auto& [channel, value] : values)
            (void)editOnlyKeyframes(e, BONE_PAN_EDIT_NAME, effect, localFrame, channel, effect.getKeyframePropertyRef(channel),
                                      KeyframeSingleValue{value});
        return;
    }
    // With effects off, the pose goes into the bind pose, as a new value for the whole list of
    // bones.
    std::vector<Bone> bones = effect.bones;
    bones[size_t(i)].bindPose = pose;
    (void)edit(e, BONE_PAN_EDIT_NAME, effect, boneEffectProperties().bones, std::move(bones));
    effect.lastModifiedDate = Date::now();
}

// The first phase adds a bone of no length at the touch, and the movement then turns and stretches
// the last bone of the list. Nothing else may be appended during the drag, or that bone would be
// changed instead.
void BoneTool::panAddBones(ContinuousInputState state, BoneEffect& effect, const BoneEffect::RenderData& data, Float2 p,
                           Float2 location, const AffineTransform& toScreen) {
    Editor& e = editor();
    std::vector<Bone> bones = effect.bones;
    if (state.isBegan()) {
        const int64_t n = int64_t(bones.size());
        // The new bone hangs on the selected one, or is a root when none is selected. An index
        // past the end is cut to the last bone: with 3 bones and index 5 the parent is 2, and with
        // no bones it is -1.
        const int64_t parent = std::min(n - 1, mSelectedBoneIndex >= 0 ? mSelectedBoneIndex : int64_t(-1));
        const AffineTransform& t = entryOr(data.boneToSkinningTransforms, parent);
        Float2 position = t.inverted() * p;
        const std::vector<Bone>& skinningBones = data.skinningData.bindPose;
        if (parent >= 0 && parent < int64_t(skinningBones.size())) {
            const BonePose& bind = skinningBones[size_t(parent)].bindPose;
            // The parent's tip in skinning space: its root is the translation part of its
            // transform.
            const Float2 tip = boneEndPoint(Float2{t.tx, t.ty}, bind.rotation, bind.scale);
            // Measured on the screen, so the snap reaches equally far at any zoom. The new root
            // then sits exactly on the tip and the bones join.
            if (distance(toScreen * tip, location) < SNAP_TO_PARENT_TIP) position = t.inverted() * tip;
        }
        Bone bone;
        bone.name = newBoneName(bones);
        bone.parentIndex = parent;
        // Rotation and length stay 0 until the finger moves.
        bone.bindPose = {position, 0, 0};
        // n is the index the bone gets from the push_back below. As it is now the selected one,
        // the next bone drawn becomes its child, and drags in a row make a chain.
        setSelectedBoneIndex(n);
        bones.push_back(std::move(bone));
    } else if (state.isChanged() && !bones.empty()) {
        Bone& bone = bones.back();
        const int64_t parent = bone.parentIndex;
        // The stored position is relative to the parent, so it is taken back to skinning space to
        // be compared with the touch.
        const Float2 root = entryOr(data.boneToSkinningTransforms, parent) * bone.bindPose.position;
        const Float2 v = p - root;
        const std::vector<BonePose>& current = data.currentPose;
        const float parentRot = parent >= 0 && parent < int64_t(current.size()) ? current[size_t(parent)].rotation : 0;
        // The parent's rotation is taken off because the stored angle is relative to it: a finger
        // at 1.5 with a parent at 0.5 gives 1.0.
        bone.bindPose.rotation = std::atan2(v.y, v.x) - parentRot;
        bone.bindPose.scale = length(v);
    }
    (void)edit(e, BONE_PAN_EDIT_NAME, effect, boneEffectProperties().bones, std::move(bones));
    effect.lastModifiedDate = Date::now();
}

}  // namespace pemlark
