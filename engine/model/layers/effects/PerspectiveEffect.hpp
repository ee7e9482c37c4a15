#pragma once
// The effect that moves its target's corners in perspective.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::perspectiveEffect> {
    PerspectiveTransformOffsets perspective;
};

class PerspectiveEffect final : public RenderEffectLayer<LayerType::perspectiveEffect> {
public:
    explicit PerspectiveEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    // Index channels "cx" and "cy" of corner 0 to 3.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The bounds of the input's grid points through the perspective; empty when not valid.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;

    PerspectiveTransformOffsets perspective;
};

}  // namespace pemlark
