// The layer moves of a crop: from the top of the nesting (groups, drawings, the transform
// hierarchy) down, each layer's origin taken to its target from where its parents left it, then
// the layers no path reached; and the root bones of rigs that move with the content.
#include "engine/tools/crop/CropTool+Private.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"
#include "engine/effects/BoneRig.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/Path.hpp"

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

namespace crop {

namespace {

// A bone's parent comes before it in the rig: any other parent index makes the bone a root.
bool isRootBone(const Bone& bone, size_t index) { return bone.parentIndex < 0 || bone.parentIndex >= int64_t(index); }

// Adds d to every float of the channel; whether it holds floats.
bool addToFloatChannel(KeyframeData& keyframes, const KeyframeChannel& channel, float d) {
    // An absent channel, or one whose values are not floats, is left untouched and gives false, so
    // a caller can tell whether the keyframes need storing.
    KeyframeChannelData* data = keyframes.get(channel);
    std::vector<float>* values = data ? data->values.as<float>() : nullptr;
    if (!values) return false;
    for (float& v : *values) v += d;
    return true;
}

}  // namespace

// Works on copies of the bones and keyframes and stores them through the editor at the end. Only
// roots take d; every other bone keeps its values. With parent indices -1, 0, 1 and 5 at positions
// 0 to 3, bones 0 and 3 are roots, since 5 is not below 3. An effect that is not a bone effect is
// ignored.
void shiftRootBones(BaseLayer& effect, Editor& editor, Float2 d) {
    auto* rig = layerAs<BoneEffect>(&effect);
    if (!rig) return;
    std::vector<Bone> bones = rig->bones;
    std::optional<KeyframeData> keyframes = effect.keyframes;
    for (size_t i = 0; i < bones.size(); ++i) {
        if (!isRootBone(bones[i], i)) continue;
        bones[i].bindPose.position = bones[i].bindPose.position + d;
        // The channel index is the bone's position in the rig, so the keys get the same d as that
        // bone's bind pose. A bone without such keys is normal, hence the ignored results.
        if (keyframes) {
            (void)addToFloatChannel(*keyframes, KeyframeChannel::indexChannel("bx", int64_t(i)), d.x);
            (void)addToFloatChannel(*keyframes, KeyframeChannel::indexChannel("by", int64_t(i)), d.y);
        }
    }
    edit(editor, "", effect, boneEffectProperties().bones, std::move(bones));
    if (effect.keyframes) edit(editor, "", effect, baseLayerProperties().keyframes, std::move(keyframes));
}

void shiftBoneEffectOfTopLevelLayer(CropRun& run, AnimationClip& clip, BaseLayer& effect) {
    if (!effect.effectTargetId) return;
    // Only a standard layer outside any group and without a hierarchy parent qualifies. A pixel
    // layer as target is turned away too: cropPixelLayer moves the bones of the effects it lists.
    const std::shared_ptr<BaseLayer> target = clip.layers[*effect.effectTargetId];
    if (!target || target->type() != LayerType::standard || target->parentGroupId ||
        run.hierarchyParents.contains(target->id()))
        return;
    shiftRootBones(effect, *run.editorBox->editor(), run.cropShiftF);
}

// Breadth first: a layer's contents and children join the end of the queue, so those not queued
// earlier are handled after it. Each stored shift met on the way is used up, which leaves the rest
// for the last loop.
void runHierarchyWalk(CropRun& run, AnimationClip& clip) {
    std::deque<GUID> queue(run.hierarchyRoots.begin(), run.hierarchyRoots.end());
    for (const CropTool::HierarchyLayerInfo& info : run.hierarchyLayers) queue.push_back(info.layerId);
    const std::unordered_set<GUID> roots(run.hierarchyRoots.begin(), run.hierarchyRoots.end());
    // A layer comes off the queue once: a damaged clip whose nesting loops still ends.
    std::unordered_set<GUID> visited;
    while (!queue.empty()) {
        const GUID id = std::move(queue.front());
        queue.pop_front();
        if (!visited.insert(id).second) continue;
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        if (!layer) continue;
        if (const auto* group = layerAs<GroupLayer>(layer.get())) {
            // In a group without a drawing id, a hierarchy member that is not a root is passed
            // over here; it is queued through hierarchyChildren when its parent comes up.
            for (const GUID& child : group->children)
                if (group->drawingId || !run.hierarchyMembers.contains(child) || roots.contains(child))
                    queue.push_back(child);
        }
        if (const auto* standard = layerAs<StandardAnimationLayer>(layer.get())) {
            for (const GUID& drawingId : standard->drawings)
                if (const auto drawing = clip.getDrawing(drawingId))
                    for (const GUID& content : drawing->layers) queue.push_back(content);
        }
        if (const auto children = run.hierarchyChildren.find(id); children != run.hierarchyChildren.end())
            for (const GUID& child : children->second) queue.push_back(child);

        const auto entry = run.requiredShifts.find(id);
        // Contents and children are queued by now, so a layer without a shift of its own still
        // leads the walk on to them.
        if (entry == run.requiredShifts.end()) continue;
        // Taken out before the erase, which invalidates the iterator. The erase also keeps the
        // last loop from moving this layer a second time.
        const CropTool::RequiredLayerShift shift = std::move(entry->second);
        run.requiredShifts.erase(entry);
        // The layer is evaluated anew under its parents' moves.
        clip.markLayerAsUpdated(id);
        const std::shared_ptr<RenderDataSet> set = renderDataAt(*run.editorBox, clip, shift.frame, true);
        const AffineTransform parentToWorld = shift.layer->getParentToWorld(*set).value_or(AffineTransform::identity);
        const AffineTransform localToParent = shift.layer->getLocalToParent(*set);
        // The world target is taken into parent space, and the layer's present origin there is
        // subtracted. With a parent that only translates by (-10, 0), target (50, 20) becomes (60,
        // 20); an origin at (55, 20) then needs a move of (5, 0). If the parents already brought
        // the layer to its target, the move is zero.
        const Float2 move =
            parentToWorld.inverted() * shift.targetPositionInNewWorldSpace - localToParent * Float2{0, 0};
        CropTool::shiftLayer(*shift.layer, *run.editorBox, move);
    }
    // Leftovers use the shift stored in parent space, without a new evaluation. Going through the
    // order list matters because the map has no stable order.
    for (const GUID& id : run.requiredShiftOrder) {
        const auto entry = run.requiredShifts.find(id);
        if (entry == run.requiredShifts.end()) continue;
        CropTool::shiftLayer(*entry->second.layer, *run.editorBox, entry->second.shiftInParentSpace);
    }
    run.requiredShifts.clear();
    run.requiredShiftOrder.clear();
}

}  // namespace crop

// Adds d, given in the layer's parent space, to the stored position and to every position key, so
// the motion keeps its shape: x keys 0 and 40 with d.x = -10 become -10 and 30. A layer without a
// stored transform is left alone.
void CropTool::shiftLayer(BaseLayer& layer, AnimationEditor& editor, Float2 d) {
    Transform* transform = storedTransformOf(layer);
    if (!transform) return;
    Editor& ed = *editor.editor();
    const Float2 old = transform->position;
    edit<Float2>(ed,
        "", layer, [](const BaseLayer& l) { return storedTransformOf(l)->position; },
        [](BaseLayer& l, const Float2& v) {
            if (Transform* t = storedTransformOf(l)) t->position = v;
        },
        PropertyId("posX"), old + d, old);

    if (!layer.keyframes) return;
    KeyframeData moved = *layer.keyframes;
    bool changed = false;
    KeyframeChannelData* pos = moved.get(TransformChannels::POSITION());
    // Path points in the combined position channel take precedence; the separate X and Y channels
    // are touched only when there are none.
    if (auto* points = pos ? pos->values.as<PathControlPoint>() : nullptr) {
        // The points move; their control handles stay as they are.
        for (PathControlPoint& p : *points) p.position = p.position + d;
        changed = true;
    } else {
        changed = crop::addToFloatChannel(moved, TransformChannels::X(), d.x);
        // The call stands before the "or" so that Y is moved even when X already was; the other
        // way round, short-circuiting would skip it.
        changed = crop::addToFloatChannel(moved, TransformChannels::Y(), d.y) || changed;
    }
    // Keyframes that hold no position values, such as rotation alone, are not stored again.
    if (!changed) return;
    edit(ed, "", layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(moved)));
}

}  // namespace pemlark
