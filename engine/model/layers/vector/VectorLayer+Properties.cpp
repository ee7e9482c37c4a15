/*
 * Builds two tables of typed field handles, one for vector layers and one for transform layers,
 * each through a registrar bound to a class name, a layer type and member pointers. Both are
 * function-local statics, so the first call builds the table, concurrent first calls are
 * serialized by the language, and callers share one instance by reference.
 */
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"

namespace pemlark {

const VectorLayerProperties& vectorLayerProperties() {
    static const VectorLayerProperties properties = [] {
        const LayerPropertyRegistrar<VectorLayer> r("VectorLayer", LayerType::vector);
        return VectorLayerProperties{
            .opacity = r.field<&VectorLayer::opacity>("opacity"),
            .blendMode = r.field<&VectorLayer::blendMode>("blendMode"),
            .transform = r.field<&VectorLayer::transform>("transform"),
            .shapes = r.field<&VectorLayer::shapes>("shapes"),
        };
    }();
    return properties;
}

const TransformLayerProperties& transformLayerProperties() {
    static const TransformLayerProperties properties = [] {
        const LayerPropertyRegistrar<TransformLayer> r("TransformLayer", LayerType::transform);
        return TransformLayerProperties{
            .transform = r.field<&TransformLayer::transform>("transform"),
            .contentBounds = r.field<&TransformLayer::contentBounds>("contentBounds"),
        };
    }();
    return properties;
}

}  // namespace pemlark
