#pragma once
// The base of the effect kinds that change their target's pixels.
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/effects/RenderEffect.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

// The localised default name of a new image effect of the kind; empty for the other kinds.
[[nodiscard]] std::string defaultEffectLayerName(LayerType type);

// An effect kind that changes its target's pixels: its output bounds serve the bounds queries
// too. The image effects store their own keys after the base record, each only when it differs
// from its default, with no version key of their own.
template <LayerType TYPE>
class RenderEffectLayer : public KindLayer<TYPE>, public RenderEffect {
public:
    explicit RenderEffectLayer(GUID id) : KindLayer<TYPE>(std::move(id)) {
        if (std::string n = defaultEffectLayerName(TYPE); !n.empty()) this->name = std::move(n);
    }
    [[nodiscard]] Rect effectOutputBounds(const Rect& b, const EffectOutputBoundsQueryContext& context) const override {
        return outputBounds(b, context);
    }
    [[nodiscard]] std::optional<Float2> effectInputPoint(Float2 p, const Rect& b,
                                                         const EffectOutputBoundsQueryContext& context) const override {
        return inputPoint(p, b, context);
    }
    // Evaluates the effect's channels at the context's local frame into its render data (the
    // tweened value where the channel has keyframes, else the stored one) and copies its plain
    // parameters.
    void update(LayerUpdateContext& context) override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    // The localised name of each of the kind's plain channels; none for any other channel.
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // The input unchanged and no node, for kinds that draw no pass of their own here.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
};

}  // namespace pemlark
