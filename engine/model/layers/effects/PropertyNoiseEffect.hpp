#pragma once
// The modifier that adds seeded noise to one channel of its target: every frame draws one value
// between its bounds from a generator seeded with the frame plus its seed, so a frame gets the
// same value in every render. Each update seeds a generator of its own, so updates of one effect
// on several threads may overlap.
//
// Own keys: "t" target channel (stored form; when not "y"), "op" operation (raw; when not add),
// "min" and "max" (always), "s" seed (when not 0).
#include "engine/model/layers/KindLayer.hpp"

#include <cstdint>

namespace pemlark {

template <>
struct KindRenderData<LayerType::propertyNoiseEffect> {
    float noise = 0;
    float minValue = -100;  // the bounds in effect at the frame
    float maxValue = 100;
};

class PropertyNoiseEffect final : public KindLayer<LayerType::propertyNoiseEffect> {
public:
    // Named by "layer.noise".
    explicit PropertyNoiseEffect(GUID id);
    // "min" and "max".
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The bounds at the context's local frame (swapped when given in the wrong order) and the
    // frame's noise between them.
    void update(LayerUpdateContext& context) override;
    // Combines the evaluated noise into the target's channel by the operation.
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;
    void encode(json::Value& object) const override;
    // An "op" outside 0 to 2 or a key of the wrong type fails.
    Status decode(const json::Value& object) override;

    KeyframeChannel targetChannel = KeyframeChannel::channel("y");
    PropertyModificationOperation operation = PropertyModificationOperation::add;
    float minValue = -10;
    float maxValue = 10;
    uint64_t seed = 0;
};

}  // namespace pemlark
