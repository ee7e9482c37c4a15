// BoneEffect: its pose channels on the timeline, its stored form, the layers a binding can reach,
// and layer transforms that follow the bones.
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include "platform/json/Codec.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace pemlark {
namespace {

using Channels = BoneEffect::Channels;

// Writes a bone; keys at their defaults are left out, a non-finite rotation or length is
// written as 0 or 1.
json::Value encodeBone(const Bone& bone) {
    json::Value o = json::Value::object();
    if (!bone.name.empty()) o.set("n", json::Value(bone.name));
    if (bone.parentIndex != -1) o.set("pa", json::Value(bone.parentIndex));
    // Position, rotation and length are written even at their defaults; the tests around them
    // apply to the other keys.
    o.set("p", bone.bindPose.position.toJson());
    o.set("r", json::Value(std::isfinite(bone.bindPose.rotation) ? bone.bindPose.rotation : 0.0f));
    o.set("s", json::Value(std::isfinite(bone.bindPose.scale) ? bone.bindPose.scale : 1.0f));
    if (bone.strength != 1) o.set("st", json::Value(bone.strength));
    const Bone::Constraints& c = bone.constraints;
    // Comparing with a default-constructed value drops the whole "cs" object for an unconstrained
    // bone, so the record holds no empty object.
    if (!(c == Bone::Constraints{})) {
        json::Value cs = json::Value::object();
        if (c.rotationLimits) {
            // The two limits are written as a pair, because decodeConstraints takes them up only
            // when both are there.
            cs.set("miR", json::Value(c.rotationLimits->minRotation));
            cs.set("maR", json::Value(c.rotationLimits->maxRotation));
        }
        if (c.independentRotation) cs.set("iR", json::Value(true));
        if (c.ikTargetBoneIndex != -1) cs.set("ikT", json::Value(c.ikTargetBoneIndex));
        if (c.ignoredByIK) cs.set("igIK", json::Value(true));
        if (c.maxIKStretching != 1) cs.set("ikSt", json::Value(c.maxIKStretching));
        o.set("cs", std::move(cs));
    }
    if (!bone.boundLayers.empty()) {
        // Sorted, so that an unchanged rig writes the same record.
        std::vector<GUID> ids(bone.boundLayers.begin(), bone.boundLayers.end());
        std::sort(ids.begin(), ids.end(), [](const GUID& a, const GUID& b) { return a.text() < b.text(); });
        json::Value bl = json::Value::array();
        for (const GUID& id : ids) bl.push(id.toJson());
        o.set("bl", std::move(bl));
    }
    return o;
}

Status decodeConstraints(const json::Value& o, Bone::Constraints& c) {
    if (!o.isObject()) return Error::invalid("bone constraints: expected an object");
    // Read into optionals first, so that a record with just "miR" or just "maR" sets no limits at
    // all instead of a half-filled pair.
    std::optional<float> minRotation, maxRotation;
    PEMLARK_TRY(stored::readIfPresent(o, "miR", minRotation));
    PEMLARK_TRY(stored::readIfPresent(o, "maR", maxRotation));
    if (minRotation && maxRotation) c.rotationLimits = Bone::Constraints::RotationLimits{*minRotation, *maxRotation};
    PEMLARK_TRY(stored::readIfPresent(o, "iR", c.independentRotation));
    PEMLARK_TRY(stored::readIfPresent(o, "ikT", c.ikTargetBoneIndex));
    PEMLARK_TRY(stored::readIfPresent(o, "igIK", c.ignoredByIK));
    return stored::readIfPresent(o, "ikSt", c.maxIKStretching);
}

Result<Bone> decodeBone(const json::Value& o) {
    if (!o.isObject()) return Error::invalid("bone: expected an object");
    Bone bone;
    PEMLARK_TRY(stored::readIfPresent(o, "n", bone.name));
    PEMLARK_TRY(stored::readIfPresent(o, "pa", bone.parentIndex));
    PEMLARK_TRY(stored::readIfPresent(o, "p", bone.bindPose.position));
    PEMLARK_TRY(stored::readIfPresent(o, "r", bone.bindPose.rotation));
    PEMLARK_TRY(stored::readIfPresent(o, "s", bone.bindPose.scale));
    PEMLARK_TRY(stored::readIfPresent(o, "st", bone.strength));
    // A missing or null "cs" leaves the constraints at their defaults. An error inside it is
    // passed on with the key added, so the message tells where in the bone it arose.
    if (const json::Value* cs = o.find("cs"); cs && !cs->isNull())
        if (Status s = decodeConstraints(*cs, bone.constraints); !s) return stored::withKey(s.error(), "cs");
    // Stored as an array but held as a set: an id listed twice is bound once, and the order in the
    // record has no meaning.
    std::vector<GUID> bound;
    PEMLARK_TRY(stored::readIfPresent(o, "bl", bound));
    bone.boundLayers.insert(bound.begin(), bound.end());
    return bone;
}

bool isPoseChannelName(std::string_view name) { return Channels::ALL_BONE_CHANNEL_NAMES().contains(name); }

// Calls cb with the layer and then its mesh and warp effects.
void reportWithDeformingEffects(const AnimationClip& clip, const GUID& id, const std::function<void(const GUID&)>& cb) {
    // Reported before the lookup, so the id reaches cb even when the clip holds no such layer;
    // just the effects depend on the layer being found.
    cb(id);
    const std::shared_ptr<BaseLayer> layer = clip.layers[id];
    if (!layer || !layer->effects) return;
    for (const GUID& effectId : *layer->effects) {
        const std::shared_ptr<BaseLayer> effect = clip.layers[effectId];
        if (effect && (effect->type() == LayerType::meshEffect || effect->type() == LayerType::warpEffect)) cb(effectId);
    }
}

// The content layers of the drawing an animation layer shows at the frame, flattened.
std::vector<GUID> exposedDrawingLayers(const AnimationClip& clip, const StandardAnimationLayer& layer, int64_t frame) {
    // Relies on the drawings being in order of their start: the first one that starts after the
    // frame ends the search. Both ends are inclusive. With drawings at 0 to 4 and 10 to 14, frame
    // 4 shows the first; frame 7 skips the first, stops at the second and yields an empty list.
    for (const GUID& drawingId : layer.drawings) {
        const std::shared_ptr<AnimationDrawing> drawing = clip.drawings[drawingId];
        if (!drawing) continue;
        if (drawing->start > frame) break;
        if (drawing->end >= frame) return flatten(drawing->layers, clip, false);
    }
    return {};
}

void reportDrawingContent(const AnimationClip& clip, const BaseLayer& layer, int64_t frame,
                          const std::function<void(const GUID&)>& cb) {
    // The cast doubles as the kind test: a layer that is not a standard animation layer has no
    // drawings to report.
    const auto* animation = dynamic_cast<const StandardAnimationLayer*>(&layer);
    if (!animation) return;
    for (const GUID& id : exposedDrawingLayers(clip, *animation, frame)) reportWithDeformingEffects(clip, id, cb);
}

// Whether `group` is among the parent groups of the layer, following parentGroupId while the
// clip holds the group; a loop of parent links ends.
bool hasParentGroup(const AnimationClip& clip, const BaseLayer& layer, const GUID& group) {
    std::unordered_set<GUID> seen;
    std::optional<GUID> current = layer.parentGroupId;
    // insert gives false in second for an id met before, which is what ends a loop of parent
    // links.
    while (current && seen.insert(*current).second) {
        const std::shared_ptr<BaseLayer> parent = clip.layers[*current];
        if (!parent) return false;
        if (*current == group) return true;
        current = parent->parentGroupId;
    }
    return false;
}

}  // namespace

const std::unordered_set<std::string_view>& BoneEffect::Channels::ALL_BONE_CHANNEL_NAMES() {
    // The views point at string literals, which live as long as the program, so the set may hold
    // them without copying.
    static const std::unordered_set<std::string_view> names{POS_GROUP_NAME, POS_X_NAME, POS_Y_NAME, ROT_NAME,
                                                            SCALE_NAME};
    return names;
}

BoneEffect::BoneEffect(GUID id) : KindLayer(std::move(id)) { name = localized("layer.bones"); }

std::vector<KeyframeChannel> BoneEffect::getChannelsForTimeline() const { return getChannelsForTimeline(-1); }

std::vector<KeyframeChannel> BoneEffect::getChannelsForTimeline(int64_t selectedBoneIndex) const {
    // A selection outside the rig falls back to −1, the rows for the whole rig. With three bones,
    // 2 stays 2 and 3 becomes −1. The −1 rows are opened up by getChannelsOrGroupsIn.
    const int64_t i =
        selectedBoneIndex >= 0 && selectedBoneIndex < static_cast<int64_t>(bones.size()) ? selectedBoneIndex : -1;
    return {Channels::POS_GROUP(i), Channels::ROT(i), Channels::SCALE(i)};
}

std::vector<KeyframeChannel> BoneEffect::getChannelsOrGroupsIn(const KeyframeChannel& channel) const {
    if (channel.kind != KeyframeChannel::Kind::indexChannel) return {channel};
    // A channel of one bone: the position group splits into x and y, and other names are leaves
    // that stand for themselves.
    if (channel.i >= 0) {
        if (channel.name == Channels::POS_GROUP_NAME) return {Channels::POSX(channel.i), Channels::POSY(channel.i)};
        return {channel};
    }
    // From here on the index is negative. The expansion goes one level at a time: with two bones,
    // "bpos" of −1 gives "bpos" of 0 and 1, and each of those splits into x and y on a further
    // call. An unknown name gives an empty list, not the channel itself.
    std::vector<KeyframeChannel> out;
    if (!isPoseChannelName(channel.name)) return out;
    for (size_t k = 0; k < bones.size(); ++k) out.push_back(KeyframeChannel::indexChannel(channel.name, int64_t(k)));
    return out;
}

std::optional<std::string> BoneEffect::getChannelName(const KeyframeChannel& channel) const {
    if (channel.kind != KeyframeChannel::Kind::indexChannel) return std::nullopt;
    std::string_view key;
    if (channel.name == Channels::POS_GROUP_NAME) key = "channel.bone.position";
    else if (channel.name == Channels::POS_X_NAME) key = "channel.bone.position.x";
    else if (channel.name == Channels::POS_Y_NAME) key = "channel.bone.position.y";
    else if (channel.name == Channels::ROT_NAME) key = "channel.bone.rotation";
    else if (channel.name == Channels::SCALE_NAME) key = "channel.bone.scale";
    else return std::nullopt;
    // Tested before the index is used on the bones. The whole-rig rows carry −1 and so get their
    // format with an empty name.
    const bool known = channel.i >= 0 && channel.i < static_cast<int64_t>(bones.size());
    return formatted(localized(key), known ? bones[size_t(channel.i)].name : std::string());
}

void BoneEffect::encode(json::Value& object) const {
    BaseLayer::encode(object);
    json::Value b = json::Value::array();
    for (const Bone& bone : bones) b.push(encodeBone(bone));
    object.set("b", std::move(b));
    // The mode left out is legacySmooth, not the smooth mode a new effect starts with. decode
    // falls back to the same mode when "io" is missing, so the two must change together or records
    // without the key would change their meaning.
    if (inOutControlSkinningMode != InOutPathControlSkinningMode::legacySmooth)
        object.set("io", stored::raw(inOutControlSkinningMode));
}

Status BoneEffect::decode(const json::Value& object) {
    // Cleared first, so that decoding into an effect already in use does not mix old bones with
    // new ones. The actions go too, although a record has none to put in their place.
    bones.clear();
    actions.clear();
    inOutControlSkinningMode = InOutPathControlSkinningMode::legacySmooth;
    // A missing or null "b" is a rig without bones; another type that is not an array is an error.
    if (const json::Value* b = object.find("b"); b && !b->isNull()) {
        if (!b->isArray()) return Error::invalid("bone effect: \"b\" is not an array");
        for (const json::Value& e : b->elements()) {
            Result<Bone> bone = decodeBone(e);
            if (!bone) return stored::withKey(bone.error(), "b");
            bones.push_back(std::move(*bone));
        }
    }
    PEMLARK_TRY(stored::readRawIfPresent(object, "io", inOutPathControlSkinningModeFromRaw,
                                         "InOutPathControlSkinningMode", inOutControlSkinningMode));
    // The base keys come last. An error further up returns before them, with the bones read so far
    // still in the effect.
    return BaseLayer::decode(object);
}

void BoneEffect::forEachPotentiallyBoundLayers(const AnimationClip& clip, int64_t frame,
                                               const std::function<void(const GUID&)>& cb) const {
    if (!effectTargetId) return;
    const std::shared_ptr<BaseLayer> target = clip.layers[*effectTargetId];
    if (!target) return;
    // The target is reported whatever its kind; the branches below add what lies inside it.
    reportWithDeformingEffects(clip, *effectTargetId, cb);
    if (target->type() == LayerType::group) {
        // The type test above is what permits the static_cast.
        const auto& group = static_cast<const GroupLayer&>(*target);
        for (const GUID& id : flatten(group.children, clip, false)) {
            reportWithDeformingEffects(clip, id, cb);
            if (const std::shared_ptr<BaseLayer> layer = clip.layers[id])
                reportDrawingContent(clip, *layer, frame, cb);
        }
    } else if (target->type() == LayerType::standard) {
        reportDrawingContent(clip, *target, frame, cb);
    }
}

void BoneEffect::markPotentiallyBoundLayers(const AnimationClip& clip, int64_t frame,
                                            std::unordered_set<GUID>& into) const {
    // Adds to the set without clearing it, so one set can gather the layers of several rigs.
    forEachPotentiallyBoundLayers(clip, frame, [&](const GUID& id) { into.insert(id); });
}

bool BoneEffect::isBoundToLayer(const GUID& layerId, const AnimationClip& clip) const {
    if (!effectTargetId) return false;
    // Answered before any lookup, so the target counts as bound even if the clip does not hold it.
    if (layerId == *effectTargetId) return true;
    const std::shared_ptr<BaseLayer> target = clip.layers[*effectTargetId];
    const std::shared_ptr<BaseLayer> layer = clip.layers[layerId];
    if (!target || !layer) return false;
    // A target that sits inside a drawing cannot contain a layer that sits outside of drawings.
    if (target->drawingId && !layer->drawingId) return false;
    if (hasParentGroup(clip, *layer, *effectTargetId)) return true;
    // A layer in a drawing reaches the target through the animation layer that owns the drawing.
    // For a shape in a drawing of layer A, where A lies in group G, the test holds with A as the
    // target by the first comparison and with G by walking up from A.
    if (layer->drawingId) {
        const std::shared_ptr<AnimationDrawing> drawing = clip.drawings[*layer->drawingId];
        if (!drawing || !drawing->layerId) return false;
        if (*drawing->layerId == *effectTargetId) return true;
        const std::shared_ptr<BaseLayer> owner = clip.layers[*drawing->layerId];
        return owner && hasParentGroup(clip, *owner, *effectTargetId);
    }
    return false;
}

std::optional<AffineTransform> BoneEffect::updateLayerTransformForSkinning(const GUID& layerId,
                                                                           const LayerUpdateContext& context,
                                                                           const SkinningData& skinning,
                                                                           const std::optional<AffineTransform>& parentToWorld,
                                                                           Transform& transform) {
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return std::nullopt;
    const AffineTransform layerToWorld = parentToWorld * transform.getAffineTransform();
    const AffineTransform layerToSkinning = skinning.worldToSkinning * layerToWorld;
    // Takes skinned points back to the parent's space, which is where the transform's position and
    // rotation are expressed.
    const AffineTransform skinningToParent = (skinning.worldToSkinning * parentToWorld).inverted();
    // One bind set serves both points and the final matrix, so that they follow the same bones.
    const std::optional<BoneIndexBindSet> bound = BoneIndexBindSet::forLayer(layerId, skinning.bindPose, *clip);

    const Float2 pivot = transform.pivot.value_or(Float2{0, 0});
    const Float2 a = layerToSkinning * pivot;
    const std::optional<Float2> skinnedA = skinning.skinPoint(a, bound);
    if (!skinnedA) return std::nullopt;
    // The second point lies on the negative side for a mirrored layer, so that its image still
    // points along the rotation. With scale.x = −2 and rotation 0, the point at −1 lands at +2
    // along the parent's x axis and the angle stays 0; the point at +1 would land at −2 and turn
    // the layer by π.
    const float u = transform.scale.x < 0 ? -1.0f : 1.0f;
    const std::optional<Float2> skinnedB = skinning.skinPoint(layerToSkinning * (pivot + Float2{u, 0}), bound);
    // Both points are tested before the transform is written, so an empty result leaves it as it
    // was.
    if (!skinnedB) return std::nullopt;

    const Float2 movedA = skinningToParent * *skinnedA;
    // The pivot's shift is added instead of setting the position outright, which keeps any offset
    // between position and pivot.
    transform.position += movedA - skinningToParent * a;
    const Float2 axis = skinningToParent * *skinnedB - movedA;
    // Just the direction of the axis is used, so stretching by the bones does not reach the scale.
    // An axis of (0, 2) gives π/2.
    transform.rotation = std::atan2(axis.y, axis.x);
    // Read from right to left: parent to skinning space, the bones' matrix at the pivot, then back
    // to the parent. It is taken at the unskinned point a, because weights belong to the rest
    // position.
    return skinningToParent * skinning.skinningMatrix(a, bound) * (skinning.worldToSkinning * parentToWorld);
}

}  // namespace pemlark
