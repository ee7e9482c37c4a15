#pragma once
// The modifier that moves its target by a share of the camera's movement. It changes no channel:
// each update registers its share for the target in the update context, and the clip places the
// target with it (the later of two effects on one target decides).
//
// Own key: "d" depth (when not 0).
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::parallaxEffect> {
    Float2 offset{0, 0};  // reset while inactive; the share acts through the context
};

class ParallaxEffect final : public KindLayer<LayerType::parallaxEffect> {
public:
    // Named by "layer.parallax".
    explicit ParallaxEffect(GUID id);
    // Registers the depth for the target, unless hidden, at depth 0, without a camera, without
    // a target or attached to the camera itself.
    void update(LayerUpdateContext& context) override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float depth = 0;  // the share of the camera's movement the target follows
};

}  // namespace pemlark
