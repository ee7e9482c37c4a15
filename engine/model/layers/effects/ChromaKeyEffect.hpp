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
    // The green keyed out by a new effect: (0, 177, 64) in 8-bit components.
    static constexpr RGBColor DEFAULT_KEY_COLOR{0, 177.0f / 255, 64.0f / 255};

    explicit ChromaKeyEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    // Keys the input in place.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    RGBColor keyColor = DEFAULT_KEY_COLOR;
    float threshold = 0.12f;
    float feathering = 0.2f;
};

}  // namespace pemlark
