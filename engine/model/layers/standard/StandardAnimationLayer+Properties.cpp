/*
 * Builds the set of property handles for the layer type inside a function-local static, so the
 * registrar runs on the first call only, even when threads race for it, and later calls return a
 * reference to the same object.
 */
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"

namespace pemlark {

const StandardAnimationLayerProperties& standardAnimationLayerProperties() {
    static const StandardAnimationLayerProperties properties = [] {
        const LayerPropertyRegistrar<StandardAnimationLayer> r("StandardAnimationLayer", LayerType::standard);
        return StandardAnimationLayerProperties{
            .drawings = r.field<&StandardAnimationLayer::drawings>("drawings"),
            .opacity = r.field<&StandardAnimationLayer::opacity>("opacity"),
            .blendMode = r.field<&StandardAnimationLayer::blendMode>("blendMode"),
            .onionSkinEnabled = r.field<&StandardAnimationLayer::onionSkinEnabled>("onionSkinEnabled"),
            .muted = r.field<&StandardAnimationLayer::muted>("muted"),
        };
    }();
    return properties;
}

}  // namespace pemlark
