// Which copied effects a layer takes, and what the clipboard's copies hold.
#include "engine/editor/clipboard/Clipboard.hpp"

#include "engine/model/layers/BaseLayer.hpp"

namespace pemlark {
namespace {

// Effects that move or drive a layer's properties rather than draw its pixels.
bool isMotionEffect(LayerType effect) {
    return effect == LayerType::propertyNoiseEffect || effect == LayerType::orientAlongMotionPathEffect ||
           effect == LayerType::spinEffect;
}

}  // namespace

// For example, a spin effect is taken by a camera but refused by an audio clip and a standard
// layer; a Gaussian blur is taken by the standard layer only, of these three.
bool CopiedEffects::accepts(LayerType target, LayerType effect) {
    // Has to come before the switch, whose default would otherwise accept an effect layer as a
    // target.
    if (isEffect(target)) return false;
    switch (target) {
        case LayerType::camera: return isMotionEffect(effect);
        case LayerType::audioClip: return effect == LayerType::propertyNoiseEffect;
        case LayerType::standard: return !isMotionEffect(effect);
        default: return true;
    }
}

bool CopiedEffects::allCopiedEffectsAccepted(const BaseLayer& target) const {
    const LayerType kind = target.type();
    // The first refused effect decides for the whole list.
    for (const LayerData& effect : effects)
        if (!accepts(kind, effect.effectType)) return false;
    return true;
}

// The pointers lead into the shared entries and own nothing, so they are valid only while some
// clipboard copy still holds those entries. Copied keyframes and easing carry no duplication
// result and add nothing.
std::vector<const DuplicationResult*> Clipboard::duplicationResults() const {
    std::vector<const DuplicationResult*> results;
    if (copiedContentLayers)
        for (const auto& layer : copiedContentLayers->layers) results.push_back(&layer.duplicationData);
    if (copiedDrawings)
        for (const auto& drawing : copiedDrawings->drawings) results.push_back(&drawing.copyData);
    if (copiedAnimationLayers)
        for (const auto& layer : copiedAnimationLayers->layers) results.push_back(&layer.copyData);
    if (copiedEffects)
        for (const auto& effect : copiedEffects->effects) results.push_back(&effect.duplicationData);
    return results;
}

std::vector<SharedTexture::Owner> Clipboard::textureOwners() const {
    std::vector<SharedTexture::Owner> owners;
    // One result can hold several textures: two drawings with three and one give four owners, in
    // the order of the results. Each owner is named by the copy's new id, not the source's.
    for (const DuplicationResult* result : duplicationResults())
        for (const auto& texture : result->textures)
            owners.push_back({SharedTexture::Owner::OwnerType::clipboard, texture.newOwnerId});
    return owners;
}

}  // namespace pemlark
