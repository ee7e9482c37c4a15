#pragma once
// The effect that warps its target by a grid of control points.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pemlark {

template <>
struct KindRenderData<LayerType::warpEffect> {
    // A 4 × 4 grid of zero offsets.
    static WarpTransformOffsets defaultWarp();
    WarpTransformOffsets warp = defaultWarp();
    bool isSkinned = false;
};

class WarpEffect final : public RenderEffectLayer<LayerType::warpEffect> {
public:
    // A 4 × 4 grid at rest, named by "layer.warp".
    explicit WarpEffect(GUID id);
    // The stored grid with the offsets of its keyframed points at the local frame; not skinned.
    void update(LayerUpdateContext& context) override;
    // "c" on the timeline: the sixteen points ("c", i, j) row by row, each of x and y.
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsOrGroupsIn(const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // "w", "h" (read, then ignored: the grid stays 4 × 4), "o" the offsets, "z" and "cZ" the depths
    // and their custom marks when a depth is not 0.
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;
    // Index channels "cx" and "cy" of grid point (i, j).
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The bounds of the input's control points moved by the warp; the scale is not used.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    [[nodiscard]] std::optional<Float2> inputPoint(Float2 point, const Rect& input,
                                                   const EffectOutputBoundsQueryContext& context) const override;
    // The input drawn through the displaced grid into a target of the grid's bounds.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
    // A pixel layer drawn through the grid in its own composite; false for other kinds and for a
    // pixel layer the bones deform.
    [[nodiscard]] bool renderDirectly(const BaseLayer& layer, RenderQueue& queue, const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides) const override;
    // Moves the grid, placed on the bound layer's bounds, with the bones; marks it skinned.
    void updateSkinning(LayerUpdateContext& context, const SkinningData& skinning, const BaseLayer& layer) const override;
    // A copy of the evaluated grid, and whether bones deform it.
    [[nodiscard]] WarpTransformOffsets currentWarp(RenderDataSet& renderData) const;
    [[nodiscard]] bool isSkinned(RenderDataSet& renderData) const;

    WarpTransformOffsets warp = WarpTransformOffsets::identityGrid(4, 4);
};

}  // namespace pemlark
