// Bones re-parented inside one bone effect, each keeping its posed place through
// its bind pose and its pose keyframes; the bones are stored again parents first.
#include "engine/editor/commands/Hierarchy.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/HierarchyRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/values/TransformHierarchy.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

namespace pemlark {

namespace {

using BoneHierarchy = AnyTransformHierarchy<int64_t>;
using BoneMove = EditBoneHierarchyAction::Move;

// Passed with the single edits inside the command; the undo step as a whole is named by
// EditBoneHierarchyAction::localizationKey.
constexpr std::string_view EFFECT_BONES_EDIT_NAME = "action.effect_bones";

// A new local pose for one bone: its bind pose, or its pose channels at a frame.
struct BoneChange {
    // Index in the old bone order. Poses and keyframe channels are addressed by it until the bones
    // are renumbered at the end of the command.
    int64_t bone = 0;
    BonePose pose;
    // Read only when keyframes is true; a bind pose change carries 0 here.
    int64_t frame = 0;
    bool keyframes = false;
};

// Bone i under its parent when the parent comes before it, else a root: the hierarchy the rig is
// posed in, so always a forest of every bone.
BoneHierarchy boneHierarchyOf(const std::vector<Bone>& bones) {
    BoneHierarchy hierarchy;
    for (size_t index = 0; index < bones.size(); ++index) {
        const int64_t i = static_cast<int64_t>(index), parent = bones[index].parentIndex;
        // A parent index at or after the bone's own, such as 3 on bone 1, makes the bone a root,
        // so a cycle in the stored indices cannot enter the hierarchy.
        if (parent >= 0 && parent < i) hierarchy.add(i, &parent, bones.size());
        else hierarchy.add(i, nullptr, bones.size());
    }
    return hierarchy;
}

// Applies the moves that keep the hierarchy a forest of the bones (bone and parent among them,
// the parent neither the bone nor one of its descendants); the moves applied.
std::vector<BoneMove> applyBoneMoves(const std::vector<BoneMove>& moves, int64_t count, BoneHierarchy& hierarchy) {
    std::vector<BoneMove> applied;
    for (const BoneMove& move : moves) {
        if (move.bone < 0 || move.bone >= count) continue;
        if (move.intoParent) {
            const int64_t parent = *move.intoParent;
            if (parent < 0 || parent >= count || parent == move.bone) continue;
            // Looked up in the hierarchy as the earlier moves left it. In a chain 0, 1, 2 a move
            // of 0 under 2 is skipped, but it is accepted once a move before it has made 2 a root.
            const std::vector<int64_t> descendants = hierarchy.getAllChildren(move.bone);
            if (std::find(descendants.begin(), descendants.end(), parent) != descendants.end()) continue;
        }
        hierarchy.removeItemButKeepChildren(move.bone);
        // The bone is already taken out here, so toIndex counts its new siblings without it. A
        // negative index is raised to 0 first, as the cast to size_t would turn it into a huge
        // one.
        hierarchy.add(move.bone, move.intoParent ? &*move.intoParent : nullptr,
                      static_cast<size_t>(std::max<int64_t>(move.toIndex, 0)));
        applied.push_back(move);
    }
    return applied;
}

// The local pose of bone b under parent p (none: a root) that keeps its pose in the render data.
BonePose boneLocalPoseUnder(const BoneEffect::RenderData& d, const Bone& bone, int64_t b, std::optional<int64_t> p) {
    // Identity and rotation 0 stand for a root, and also for a parent index outside the pose.
    AffineTransform parentFrame = AffineTransform::identity;
    float parentRotation = 0;
    if (p && *p >= 0 && *p < static_cast<int64_t>(d.currentPose.size())) {
        parentFrame = d.boneToSkinningTransforms[static_cast<size_t>(*p)];
        parentRotation = d.currentPose[static_cast<size_t>(*p)].rotation;
    }
    const AffineTransform& own = d.boneToSkinningTransforms[static_cast<size_t>(b)];
    const BonePose& current = d.currentPose[static_cast<size_t>(b)];
    BonePose pose;
    // The bone's origin expressed in the parent's frame: with a parent that only translates by
    // (10, 0) and a bone at (14, 3), the local position is (4, 3).
    pose.position = parentFrame.inverted() * Float2{own.tx, own.ty};  // a singular frame is used as it is
    // The pose rotations are taken as accumulated, so the parent's share comes off: 50 under a
    // parent at 20 gives 30. A bone with independent rotation takes nothing from its parent and
    // keeps 50.
    pose.rotation = bone.constraints.independentRotation ? current.rotation : current.rotation - parentRotation;
    // Carried over without dividing by the parent's scale.
    pose.scale = current.scale;
    return pose;
}

// The local frames at which bone b's position or rotation is keyed.
std::set<int64_t> bonePlacementKeyframes(const KeyframeData& keyframes, int64_t b) {
    // A set, so a frame keyed on several channels is posed once: x keyed at 0 and 12 and rotation
    // at 12 and 20 give 0, 12, 20.
    std::set<int64_t> frames;
    for (const KeyframeChannel& channel :
         {BoneEffect::Channels::POSX(b), BoneEffect::Channels::POSY(b), BoneEffect::Channels::ROT(b)})
        if (const KeyframeChannelData* data = keyframes.get(channel))
            frames.insert(data->localFrames.begin(), data->localFrames.end());
    return frames;
}

}  // namespace

// Works in three stages whose order matters: new local poses are measured on the untouched effect,
// then written under the old bone indices, and last the bones and their channels are renumbered.
// Callers can use the returned map to translate bone indices they hold.
std::unordered_map<int64_t, int64_t> editBoneHierarchy(AnimationEditor& editor, const EditBoneHierarchyAction& action) {
    if (action.moves.empty()) return {};
    AnimationClip& clip = *editor.currentClip();
    const auto effect = layerAs<BoneEffect>(clip.layers[action.boneEffectId]);
    if (!effect) return {};
    const std::vector<Bone> before = effect->bones;
    const int64_t count = static_cast<int64_t>(before.size());
    BoneHierarchy hierarchy = boneHierarchyOf(before);
    const std::vector<BoneMove> moves = applyBoneMoves(action.moves, count, hierarchy);
    // Leaves before the history is opened, so an action whose moves are all skipped makes no undo
    // step.
    if (moves.empty()) return {};

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(EditBoneHierarchyAction::localizationKey);
    }
    const int64_t localFrame = clip.findLocalFrameOfLayer(editor.currentFrame(), *effect);
    BoneEffect::RenderData bindPose;
    // The last argument is false here, for the bind pose, and true below, for the pose at a keyed
    // frame.
    effect->calculateRenderData(bindPose, clip, localFrame, false);

    // Gathered in full before anything is written, because calculateRenderData reads the effect
    // that the edits change. Measuring against the old placement of a new parent holds even if
    // that parent moves too, since it keeps its place.
    std::vector<BoneChange> changes;
    for (const BoneMove& move : moves) {
        const Bone& bone = before[static_cast<size_t>(move.bone)];
        changes.push_back({move.bone, boneLocalPoseUnder(bindPose, bone, move.bone, move.intoParent), 0, false});
        if (!effect->keyframes) continue;
        for (const int64_t frame : bonePlacementKeyframes(*effect->keyframes, move.bone)) {
            BoneEffect::RenderData posed;
            effect->calculateRenderData(posed, clip, frame, true);
            changes.push_back({move.bone, boneLocalPoseUnder(posed, bone, move.bone, move.intoParent), frame, true});
        }
    }

    std::vector<Bone> edited = before;
    for (const BoneChange& change : changes) {
        if (!change.keyframes) {
            // When one bone is moved twice, both poses come from the same starting data and the
            // later one, for the final parent, overwrites the earlier.
            edited[static_cast<size_t>(change.bone)].bindPose = change.pose;
            continue;
        }
        // Scale is left out, as a new parent does not change it.
        const std::pair<KeyframeChannel, float> values[] = {{BoneEffect::Channels::POSX(change.bone), change.pose.position.x},
                                                            {BoneEffect::Channels::POSY(change.bone), change.pose.position.y},
                                                            {BoneEffect::Channels::ROT(change.bone), change.pose.rotation}};
        for (const auto& [channel, value] : values)
            if (const KeyframePropertyRefPtr property = effect->getKeyframePropertyRef(channel))
                editOnlyKeyframes(*editor.editor(), EFFECT_BONES_EDIT_NAME, *effect, change.frame, channel, property,
                                                   KeyframeSingleValue{value}, nullptr);
    }

    // Parents first: new bone i is old bone order[i].
    const std::vector<int64_t> order = hierarchy.flattenTopDown();
    // A bone missing from the order would be dropped from the stored bones, and an index pointing
    // to it would have no entry in newIndex.
    precondition(static_cast<int64_t>(order.size()) == count,
                 "AnimationEditor.editBoneHierarchy: the bone hierarchy lost a bone");
    std::unordered_map<int64_t, int64_t> newIndex;
    // With three roots 0, 1, 2 and bone 0 moved under 2, the order is 1, 2, 0, so newIndex maps 1
    // to 0, 2 to 1 and 0 to 2.
    for (size_t i = 0; i < order.size(); ++i) newIndex.emplace(order[i], static_cast<int64_t>(i));
    const std::unordered_map<int64_t, int64_t> parents = hierarchy.getParentMap();
    std::vector<Bone> reordered;
    reordered.reserve(order.size());
    for (const int64_t old : order) {
        Bone bone = edited[static_cast<size_t>(old)];
        const auto parent = parents.find(old);
        // Taken from the hierarchy, not from the old parentIndex. In the example above bone 0, now
        // at index 2, gets parent 1. A bone that was treated as a root because its stored parent
        // did not precede it is now stored with -1.
        bone.parentIndex = parent == parents.end() ? -1 : newIndex.at(parent->second);
        int64_t& target = bone.constraints.ikTargetBoneIndex;
        // A target outside the old bones becomes -1; a valid one follows its bone to the new
        // index.
        target = target >= 0 && target < count ? newIndex.at(target) : -1;
        reordered.push_back(std::move(bone));
    }
    edit(*editor.editor(), EFFECT_BONES_EDIT_NAME, *effect, boneEffectProperties().bones, std::move(reordered), before);

    if (effect->keyframes) {
        // Copied only now, so that it includes the pose keyframes just written under the old
        // indices. Renumbering before those edits would send them to the wrong bones. Scale
        // channels are renumbered as well, although their values did not change.
        KeyframeData keyframes = *effect->keyframes;
        const KeyframeData::Names names{std::string(BoneEffect::Channels::POS_X_NAME),
                                        std::string(BoneEffect::Channels::POS_Y_NAME),
                                        std::string(BoneEffect::Channels::ROT_NAME),
                                        std::string(BoneEffect::Channels::SCALE_NAME)};
        if (keyframes.reorderIndexChannel1Ds(names, newIndex))
            edit(*editor.editor(), EFFECT_BONES_EDIT_NAME, *effect, baseLayerProperties().keyframes,
                                  std::optional<KeyframeData>(std::move(keyframes)));
    }

    editor.editor()->setNeedsRefresh(RefreshFlags::changeEffect);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (history) history->endEdits();
    return newIndex;
}

}  // namespace pemlark
