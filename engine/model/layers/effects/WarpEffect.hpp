#pragma once
// The effect that warps its target by a grid of control points.
#include "engine/model/layers/effects/RenderEffectLayer.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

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
    explicit WarpEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    // Index channels "cx" and "cy" of grid point (i, j).
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The bounds of the input's control points moved by the warp; the scale is not used.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    // A copy of the evaluated grid, and whether bones deform it.
    [[nodiscard]] WarpTransformOffsets currentWarp(RenderDataSet& renderData) const;
    [[nodiscard]] bool isSkinned(RenderDataSet& renderData) const;

    WarpTransformOffsets warp = WarpTransformOffsets::identityGrid(4, 4);
};

}  // namespace pemlark
