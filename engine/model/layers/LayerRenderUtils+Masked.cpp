// The walk over a layer list that wraps each base layer and the clipping layers above it in one
// composite group with mask nodes.
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/LayerStorage.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/RenderQueue.hpp"

#include <optional>

namespace pemlark {

// Looks one layer ahead to find where a run begins and ends. For A, B (clips), C (clips), D: A
// opens a group, B and C draw into runQueue, C closes the group since D does not clip, and D goes
// straight to the queue. A group is opened only when the next layer is known to clip, and the last
// index has no next, so no group is left open at the end.
void LayerRenderUtils::renderMasked(std::span<const GUID> layers, const Resolver& layerResolver, RenderQueue& queue,
                                    const Draw& render) {
    std::shared_ptr<BaseLayer> ahead;  // the layer resolved for position i while looking at i - 1
    std::optional<CompositeGroupNode> group;
    RenderQueue runQueue;
    for (size_t i = 0; i < layers.size(); ++i) {
        // The layer looked up in the previous turn is used again. When that lookup gave null, the
        // id is simply resolved a second time.
        std::shared_ptr<BaseLayer> current = ahead ? std::move(ahead) : layerResolver(layers[i]);
        ahead.reset();
        if (!current) continue;
        // A missing next layer counts as not clipping, so it ends a run. Clipping layers after the
        // gap find no group and draw unmasked into the caller's queue.
        std::shared_ptr<BaseLayer> next = i + 1 < layers.size() ? layerResolver(layers[i + 1]) : nullptr;
        const bool nextClips = next && next->maskingData.clipping;
        const bool clipping = current->maskingData.clipping;
        ahead = std::move(next);

        if (nextClips && !clipping) {
            // The base of a new run.
            BlendMode blendMode = BlendMode::normal;
            if (const auto* withBlendMode = dynamic_cast<const LayerWithBlendMode*>(current.get())) {
                blendMode = withBlendMode->getBlendMode();
                // The base's blend mode becomes that of the whole group, and passthrough is
                // replaced by normal here.
                if (blendMode == BlendMode::passthrough) blendMode = BlendMode::normal;
            }
            group.emplace();  // draws the next group id
            group->blendMode = blendMode;
            runQueue.nodes.clear();
            runQueue.audioBuffer = queue.audioBuffer;
            runQueue.push(BeginDefiningMaskNode(!current->maskingData.hideMask, current->maskingData.invertMask));
            render(*current, runQueue);
            runQueue.push(BeginMaskingNode());
            continue;
        }
        // Both clipping layers inside a run and plain layers outside one pass here; the open group
        // alone decides which queue receives them.
        render(*current, group ? runQueue : queue);
        const bool last = !nextClips && clipping;
        if (last && group) {
            runQueue.push(EndMaskingNode());
            // Moving the nodes leaves the vector in an unspecified state, so it is cleared before
            // the next run can use it.
            group->children = std::move(runQueue.nodes);
            runQueue.nodes.clear();
            queue.push(std::move(*group));
            group.reset();
        }
    }
}

void LayerRenderUtils::renderMasked(std::span<const GUID> contentLayers, LayerRenderContext& context,
                                    const LayerRenderOverrideContext* overrides, RenderQueue& queue) {
    // Without a resolver the lambda answers null for each id, and the walk then draws nothing.
    const LayerResolver* resolver = context.layerResolver;
    renderMasked(
        contentLayers, [resolver](const GUID& id) { return resolver ? resolver->getLayer(id) : nullptr; }, queue,
        [&context, overrides](const BaseLayer& layer, RenderQueue& q) { render(layer, context, overrides, q); });
}

void LayerRenderUtils::renderForThumbnail(std::span<const GUID> layers, const Resolver& layerLookup, RenderQueue& queue,
                                          const Draw& render) {
    renderMasked(layers, layerLookup, queue, render);
}

void LayerRenderUtils::renderForFillTool(std::span<const GUID> layers, const LayerStorage& storage, RenderQueue& queue,
                                         const Draw& render) {
    // Ids are looked up directly in the storage, so this needs no render context or resolver.
    renderMasked(layers, [&storage](const GUID& id) { return storage[id]; }, queue, render);
}

void LayerRenderUtils::renderForMergeDown(std::span<const GUID> layers, const LayerStorage& storage, RenderQueue& queue,
                                          const Draw& render) {
    renderMasked(layers, [&storage](const GUID& id) { return storage[id]; }, queue, render);
}

}  // namespace pemlark
