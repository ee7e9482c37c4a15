#pragma once
// The modifier that moves its target by a share of the camera's movement.
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

class ParallaxEffect final : public KindLayer<LayerType::parallaxEffect> {
public:
    explicit ParallaxEffect(GUID id) : KindLayer(std::move(id)) {}

    float depth = 0;  // the share of the camera's movement the target follows
};

}  // namespace pemlark
