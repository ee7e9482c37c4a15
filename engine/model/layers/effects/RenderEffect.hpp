#pragma once
// The interface of the effect layers that change their target's pixels when it is rendered
// (the image effects and the perspective, warp and mesh deformations), and what they receive.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/render/Forward.hpp"

#include <memory>
#include <optional>

namespace pemlark {

// Filled by the layer renderer for each effect of a chain.
struct EffectRenderContext {
    float rasterizationScale = 1;          // target pixels per layer unit of the effect's output
    Float2 logicalInputSize{};             // the input's size in pixels times the step's downscale
    Rect inputBoundsInLayerSpace;          // what the input texture covers
    Int2 outputTargetSize;                 // the target the effect renders into
    AffineTransform layerToWorld;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
    RenderDataSet* renderData = nullptr;   // borrowed for the render
    std::shared_ptr<Shared<bool>> needsScreenSpaceAA;
    Int2 maxTargetSize;                    // (M, M)
    bool preferNearestNeighborSampling = false;
};

class RenderEffect {
public:
    virtual ~RenderEffect() = default;

    // The rectangle the effect's output covers for an input rectangle; the input by default.
    [[nodiscard]] virtual Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const;
    // The point of the input (covering `input`, in the target's space) that the effect draws at
    // a point of its output: none where it draws none of the input. The point itself by default;
    // the deformations move it.
    [[nodiscard]] virtual std::optional<Float2> inputPoint(Float2 point, const Rect& input,
                                                           const EffectOutputBoundsQueryContext& context) const;
    // Records the effect's nodes, reading input, and returns the texture that holds the result
    // (input itself when the effect works in place or changes nothing).
    [[nodiscard]] virtual std::shared_ptr<SizedFutureTextureHandle> render(
        const std::shared_ptr<SizedFutureTextureHandle>& input, RenderQueue& queue,
        const EffectRenderContext& context) const = 0;
    // Draws layer with the effect applied straight into the current target when it can, with
    // the caller's overrides of its opacity and blend mode as the chain's own composite takes
    // them; true when done. False by default.
    [[nodiscard]] virtual bool renderDirectly(const BaseLayer& layer, RenderQueue& queue,
                                              const LayerRenderContext& context,
                                              const LayerRenderOverrideContext* overrides) const;
    // True when the effect leaves its input unchanged at the set's frame; false by default.
    [[nodiscard]] virtual bool isNoOp(RenderDataSet& renderData) const;
    // Deforms target (the layer the effect is attached to) by a bone rig's skinning, for the
    // deforming effects; nothing by default.
    virtual void updateSkinning(LayerUpdateContext&, const SkinningData&, const BaseLayer&) const {}
};

}  // namespace pemlark
