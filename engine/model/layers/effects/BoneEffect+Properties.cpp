/*
 * Builds one shared table of bone effect properties and derives narrower ones from it, with the
 * channel lookup starting from the keyframes lookup and that one from the action list, so a
 * property spells out its whole path from the effect down.
 */
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"

namespace pemlark {

const BoneEffectProperties& boneEffectProperties() {
    // The static is filled by the first call, and later calls return the same object.
    static const BoneEffectProperties properties = [] {
        const LayerPropertyRegistrar<BoneEffect> r("BoneEffect", LayerType::boneEffect);
        return BoneEffectProperties{
            .bones = r.field<&BoneEffect::bones>("bones"),
            .inOutControlSkinningMode = r.field<&BoneEffect::inOutControlSkinningMode>("inOutControlSkinningMode"),
            .actions = r.field<&BoneEffect::actions>("actions"),
        };
    }();
    return properties;
}

LayerProperty<BoneEffect, std::optional<KeyframeData>> BoneEffectProperties::actionKeyframes(
    int64_t actionIndex, const GUID& target) const {
    return actions.at(actionIndex).then<&SmartBoneAction::keyframes>("keyframes").at(target);
}

LayerProperty<BoneEffect, std::optional<KeyframeChannelData>> BoneEffectProperties::actionKeyframeChannel(
    int64_t actionIndex, const GUID& target, const KeyframeChannel& channel) const {
    return actionKeyframes(actionIndex, target).value().then<&KeyframeData::data>("data").at(channel);
}

}  // namespace pemlark
