#pragma once
// The effect that moves its target's corners in perspective.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pemlark {

template <>
struct KindRenderData<LayerType::perspectiveEffect> {
    PerspectiveTransformOffsets perspective;
};

class PerspectiveEffect final : public RenderEffectLayer<LayerType::perspectiveEffect> {
public:
    // All corners at rest, named by "layer.perspective".
    explicit PerspectiveEffect(GUID id);
    // "c" on the timeline: the four corners ("c", i), each of x ("cx", i) and y ("cy", i).
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsOrGroupsIn(const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // Each corner that is not (0, 0) under "c0" … "c3", as [x, y].
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;
    // Index channels "cx" and "cy" of corner 0 to 3 (any other name of an index channel is y).
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The bounds of the input's grid points through the perspective; empty when not valid.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    [[nodiscard]] std::optional<Float2> inputPoint(Float2 point, const Rect& input,
                                                   const EffectOutputBoundsQueryContext& context) const override;
    // The input drawn through the projective map of its corners into a target of the bounds.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    // A pixel layer drawn through its corners in its own composite (nothing when they do not
    // make a quad, still handled); false for other kinds.
    [[nodiscard]] bool renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides) const override;

    PerspectiveTransformOffsets perspective;
};

}  // namespace pemlark
