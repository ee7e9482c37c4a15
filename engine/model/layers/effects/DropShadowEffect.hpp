#pragma once
// The effect that casts its target's shadow.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/effects/RenderEffectLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::dropShadowEffect> {
    float radius = 0;
    RGBColor color = RGBColor::black;
    float opacity = 1;
    Float2 offset{20, 20};
};

class DropShadowEffect final : public RenderEffectLayer<LayerType::dropShadowEffect> {
public:
    explicit DropShadowEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The input joined with its copy moved by the offset and grown by the radius (both times the
    // scale; world lengths brought into layer space when inGlobalSpace).
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;

    // "os" stands for its two offset channels, "os.x" and "os.y".
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsOrGroupsIn(const KeyframeChannel& channel) const override;
    // The tinted, blurred copy beneath the content, in a texture grown to hold both.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    float radius = 20;
    RGBColor color = RGBColor::black;
    float opacity = 0.6f;
    Float2 offset{20, 20};
    bool inGlobalSpace = true;  // radius and offset are world-space lengths
};

}  // namespace pemlark
