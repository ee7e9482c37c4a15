#pragma once
// The effect that turns its target into square cells.
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

template <>
struct KindRenderData<LayerType::pixelateEffect> {
    int64_t cellSize = 0;
};

class PixelateEffect final : public RenderEffectLayer<LayerType::pixelateEffect> {
public:
    explicit PixelateEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Cells smaller than 2 leave the input and record nothing; otherwise the input pixelated
    // into a new texture of its size.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;

    // A pixel layer target drawn in its own composite with the effect applied.
    [[nodiscard]] bool renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    int64_t cellSize = 20;
    Float2 pivot{0.5f, 0.5f};  // the cell grid's anchor, as fractions of the input's size
};

}  // namespace pemlark
