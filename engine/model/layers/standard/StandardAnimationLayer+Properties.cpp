#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"

namespace pemlark {

const StandardAnimationLayerProperties& standardAnimationLayerProperties() {
    static const StandardAnimationLayerProperties properties = [] {
        const LayerPropertyRegistrar<StandardAnimationLayer> r("StandardAnimationLayer", LayerType::standard);
        return StandardAnimationLayerProperties{
            .drawings = r.field<&StandardAnimationLayer::drawings>("drawings"),
        };
    }();
    return properties;
}

}  // namespace pemlark
