#pragma once
// The modifier that turns its target along its motion.
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::orientAlongMotionPathEffect> {
    float rotationOffset = 0;
};

// Turns its target to follow the direction of its motion.
class OrientAlongMotionPathEffect final : public KindLayer<LayerType::orientAlongMotionPathEffect> {
public:
    explicit OrientAlongMotionPathEffect(GUID id) : KindLayer(std::move(id)) {}
    // Adds the evaluated rotation offset to the target's "rot".
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;
};

}  // namespace pemlark
