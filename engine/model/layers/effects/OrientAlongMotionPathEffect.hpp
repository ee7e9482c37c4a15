#pragma once
// The modifier that turns its target along its motion: adds to its "rot" the direction of the
// step from its position at one frame to the next (the final step held after the last position
// keyframe). Stores nothing of its own.
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::orientAlongMotionPathEffect> {
    float rotationOffset = 0;  // radians
};

class OrientAlongMotionPathEffect final : public KindLayer<LayerType::orientAlongMotionPathEffect> {
public:
    // Named by "layer.orient_along_motion_path".
    explicit OrientAlongMotionPathEffect(GUID id);
    // The direction of the target's motion at the context's local frame; 0 where it cannot be
    // told (no target, no position keyframes, a hold).
    void update(LayerUpdateContext& context) override;
    // Adds the evaluated rotation offset to the target's "rot".
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;
};

}  // namespace pemlark
