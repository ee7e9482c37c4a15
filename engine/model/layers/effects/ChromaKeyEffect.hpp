#pragma once
// The effect that keys one colour of its target out.
#include "engine/foundation/Color.hpp"
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::chromaKeyEffect> {
    RGBColor keyColor = RGBColor::black;
    float threshold = 0;
    float feathering = 0;
};

class ChromaKeyEffect final : public RenderEffectLayer<LayerType::chromaKeyEffect> {
public:
    explicit ChromaKeyEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    RGBColor keyColor{0, 177.0f / 255, 64.0f / 255};
    float threshold = 0.12f;
    float feathering = 0.2f;
};

}  // namespace pemlark
