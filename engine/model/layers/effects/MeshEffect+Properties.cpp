/*
 * Builds the mesh property table once, in a function-local static whose initialiser registers
 * three MeshEffect members under their string names; every later call returns a reference to that
 * same object.
 */
#include "engine/model/layers/effects/MeshEffect+Properties.hpp"

namespace pemlark {

const MeshEffectProperties& meshEffectProperties() {
    static const MeshEffectProperties properties = [] {
        const LayerPropertyRegistrar<MeshEffect> r("MeshEffect", LayerType::meshEffect);
        return MeshEffectProperties{
            .controlPoints = r.field<&MeshEffect::controlPoints>("controlPoints"),
            .indices = r.field<&MeshEffect::indices>("indices"),
            .deletedTriangles = r.field<&MeshEffect::deletedTriangles>("deletedTriangles"),
        };
    }();
    return properties;
}

}  // namespace pemlark
