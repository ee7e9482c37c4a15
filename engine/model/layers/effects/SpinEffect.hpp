#pragma once
// The modifier that spins its target: adds to its "rot" the angle turned from frame 0 to the
// frame at a keyframable speed in turns per second, so a speed change never makes it jump.
//
// Own keys: "s" speed (when not 1), "c" clockwise (when false).
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::spinEffect> {
    float rotationOffset = 0;  // radians
    float speed = 0;           // the stored speed at the last update
};

class SpinEffect final : public KindLayer<LayerType::spinEffect> {
public:
    // Named by "layer.spin".
    explicit SpinEffect(GUID id);
    // "sp".
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // "sp": the speed, never below 0.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The angle turned by the context's local frame at the clip's frame rate.
    void update(LayerUpdateContext& context) override;
    // Adds the evaluated rotation offset to the target's "rot".
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float speed = 1;  // turns per second
    bool clockwise = true;
};

}  // namespace pemlark
