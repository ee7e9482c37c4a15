#pragma once
// The modifier that spins its target.
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::spinEffect> {
    float rotationOffset = 0;
    float speed = 0;
};

class SpinEffect final : public KindLayer<LayerType::spinEffect> {
public:
    explicit SpinEffect(GUID id) : KindLayer(std::move(id)) {}
    // "sp": the speed, never below 0.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Adds the evaluated rotation offset to the target's "rot".
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;

    float speed = 1;  // turns per second
    bool clockwise = true;
};

}  // namespace pemlark
