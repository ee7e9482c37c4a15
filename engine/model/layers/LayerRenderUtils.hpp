#pragma once
// Turns layers into render nodes: one content layer with its render effects (drawn alone into a
// temporary target, passed through each effect, composited with the layer's opacity and blend
// mode), and walks over layer lists that wrap each clipping-mask run in a composite group.
// Keeps no state but the frame's shared effect layers its context may hand it
// (EffectTexturesOfFrame.hpp); runs on the thread that builds the queue and takes no lock but the
// composite group id counter's.
#include "engine/core/EffectRenderQuality.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace pemlark {

class LayerRenderUtils {
public:
    LayerRenderUtils() = delete;

    // Draws a layer in place of its own render: the layer, the queue, the context and overrides.
    using OverrideRender =
        std::function<void(const BaseLayer*, RenderQueue&, LayerRenderContext&, const LayerRenderOverrideContext*)>;
    using Resolver = std::function<std::shared_ptr<BaseLayer>(const GUID&)>;
    using Draw = std::function<void(const BaseLayer&, RenderQueue&)>;

    struct ClampedSize {
        int64_t width = 0;
        int64_t height = 0;
        float factor = 1;
        bool operator==(const ClampedSize&) const = default;
    };

    // The side of the box a resolution-independent layer is fitted into when a fixed-resolution
    // effect is applied, and the largest side of any temporary target: 512, 1024, 2048, 4096.
    [[nodiscard]] static int64_t rasterizationBox(EffectRenderQuality quality);
    [[nodiscard]] static int64_t maxTargetSide(EffectRenderQuality quality);

    // The size unchanged (factor 1) when it fits maxDimension on both sides; else fitted into a
    // maxDimension square, each side truncated and capped, the factor the fitted width over the
    // width.
    [[nodiscard]] static ClampedSize clampTargetSize(int64_t width, int64_t height, int64_t maxDimension);

    // Draws the layer through the render override of the context's animation render context
    // when that replaces it, else through its own render; with its effects either way.
    static void render(const BaseLayer& contentLayer, LayerRenderContext& context,
                       const LayerRenderOverrideContext* overrides, RenderQueue& queue);
    // The layer with its active effects; without any, the layer drawn straight into the current
    // target. A hidden layer with active effects draws nothing; an effect with an empty output
    // drops the layer from the frame. Bounds that are empty, not finite or too large for a
    // target, or a render with no clip to measure in, draw the layer without effects.
    static void renderLayerAndEffects(const BaseLayer& layer, LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides, RenderQueue& queue);
    static void renderLayerAndEffects(const BaseLayer& layer, LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides, RenderQueue& queue,
                                      const OverrideRender& overrideRender);

    // Draws the layers in order; each base layer followed by clipping layers becomes one
    // composite group: BeginDefiningMask, the base, BeginMasking, the clipping layers,
    // EndMasking. An id that does not resolve is skipped and ends an open run.
    static void renderMasked(std::span<const GUID> layers, const Resolver& layerResolver, RenderQueue& queue,
                             const Draw& render);
    // The same walk through the context's layer resolver, each layer drawn by render(contentLayer:…).
    static void renderMasked(std::span<const GUID> contentLayers, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue);
    // The walk for thumbnails (through the thumbnail render's layer lookup), the fill tool's
    // reference render and merging down (through the clip's layer storage).
    static void renderForThumbnail(std::span<const GUID> layers, const Resolver& layerLookup, RenderQueue& queue,
                                   const Draw& render);
    static void renderForFillTool(std::span<const GUID> layers, const LayerStorage& storage, RenderQueue& queue,
                                  const Draw& render);
    static void renderForMergeDown(std::span<const GUID> layers, const LayerStorage& storage, RenderQueue& queue,
                                   const Draw& render);
};

}  // namespace pemlark
