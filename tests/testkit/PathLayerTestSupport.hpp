#pragma once
// A path layer "P" in a clip, evaluated through an engine's render data sets (with their
// geometry cache) and GPU vector buffers: the setting of the path layer's tests and benchmarks.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"

#include <memory>

namespace pemlark::test {

struct PathLayerScene {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("clip"));
    RenderDataSet set{clip->id(), 1, false, std::nullopt, true};
    RenderDataSetManager sets;
    std::shared_ptr<GPUVectorBufferManager> buffers = std::make_shared<GPUVectorBufferManager>();
    RenderDataServices services;
    std::shared_ptr<PathLayer> layer = std::make_shared<PathLayer>(GUID("P"));

    PathLayerScene() {
        clip->layers.add(layer);
        services.renderDataSets = &sets;
        services.gpuVectorBuffers = buffers;
    }
    // Runs body with an update context at local frame f; the render data after it.
    template <class Body>
    PathLayer::RenderData run(int64_t f, Body&& body) {
        LayerUpdateContext context(f + 1, std::nullopt, {}, 0, set, {}, std::nullopt, false, GUID("project"), clip);
        context.services = &services;
        body(context);
        return renderData();
    }
    // Evaluates local frame f.
    PathLayer::RenderData update(int64_t f = 0) {
        return run(f, [&](LayerUpdateContext& c) { layer->update(c); });
    }
    PathLayer::RenderData renderData() {
        return set.withRenderData<PathLayer::RenderData>(layer->id(), [](PathLayer::RenderData& d) { return d; });
    }
    void key(const KeyframeChannel& channel, KeyframeChannelData data) {
        if (!layer->keyframes) layer->keyframes = KeyframeData{};
        layer->keyframes->set(channel, std::move(data));
    }
    void placeUnder(AffineTransform parentToWorld) {
        set.withAllRenderData<PathLayer::RenderData>(layer->id(),
                                                     [&](auto& all) { all.transforms.parentToWorld = parentToWorld; });
    }
};

}  // namespace pemlark::test
