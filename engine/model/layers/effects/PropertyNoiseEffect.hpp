#pragma once
// The modifier that adds seeded noise to one channel of its target.
#include "engine/model/layers/KindLayer.hpp"

#include <cstdint>

namespace pemlark {

template <>
struct KindRenderData<LayerType::propertyNoiseEffect> {
    float noise = 0;
    float minValue = -100;
    float maxValue = 100;
};

class PropertyNoiseEffect final : public KindLayer<LayerType::propertyNoiseEffect> {
public:
    explicit PropertyNoiseEffect(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Combines the evaluated noise into the target's channel by the operation.
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;

    KeyframeChannel targetChannel = KeyframeChannel::channel("y");
    PropertyModificationOperation operation = PropertyModificationOperation::add;
    float minValue = -10;
    float maxValue = 10;
    uint64_t seed = 0;
};

}  // namespace pemlark
