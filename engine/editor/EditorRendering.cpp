/*
 * Gathers the engine services a clip render reads, turns clip frames into audio sample positions
 * and builds the layer render context from such a set of services. The services and the context
 * hold plain pointers to several engine objects, so those objects must outlive both. The two frame
 * conversions end in saturatingSampleCount, which keeps extreme rates from overflowing the
 * integer.
 */
#include "engine/editor/EditorRendering.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"

#include <cmath>
#include <limits>

namespace pemlark {

RenderDataServices editorRenderDataServices(const EditorEngine& engine, const std::shared_ptr<ProjectResources>& resources) {
    RenderDataServices services;
    services.animationClips = engine.animationClips().get();
    services.renderDataSets = engine.renderDataSets().get();
    services.audioOutputSettings = AudioManager::shared()->outputSettings();
    services.resources = engine.resourceManager().get();
    services.projectResources = resources;
    services.gpuVectorBuffers = engine.gpuVectorBuffers();
    return services;
}

int64_t saturatingSampleCount(double samples) {
    // NaN fails both limit comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(samples)) return 0;
    // 2^63 is the first double past the largest int64_t.
    constexpr double LIMIT = 9223372036854775808.0;
    if (samples >= LIMIT) return std::numeric_limits<int64_t>::max();
    if (samples <= -LIMIT) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(samples);
}

int64_t audioStartSample(double frame, double samplingRate, double fps) {
    if (!(fps > 0) || !std::isfinite(fps)) return 0;
    // Frames count from 1: at 44100 Hz and 24 fps frame 3 starts at 2 × 44100 / 24 = 3675. Adding
    // up samplesPerFrame, truncated from 1837.5 to 1837, would give 3674 and drift.
    return saturatingSampleCount((frame - 1) * samplingRate / fps);
}

int64_t samplesPerFrame(double samplingRate, double fps) {
    if (!(fps > 0) || !std::isfinite(fps)) return 0;
    return saturatingSampleCount(samplingRate / fps);
}

LayerRenderContext makeClipLayerRenderContext(const AffineTransform& viewMat, Int2 size, TexturePixelFormat pixelFormat,
                                              const LayerResolver* resolver, RenderDataSet* renderData,
                                              const GUID& projectId, AnimationRenderContext* animationContext,
                                              const RenderDataServices& services) {
    LayerRenderContext context;
    context.viewMat = viewMat;
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    // On a 200 × 100 target, pixel (0, 0) lands on (-1, 1) and (200, 100) on (1, -1). Both sides
    // must be non-zero, as they are divisors.
    context.projMat = {2 / w, 0, 0, -2 / h, -1, 1};
    context.viewProjection = context.projMat * context.viewMat;
    context.pixelFormat = pixelFormat;
    context.layerResolver = resolver;
    context.renderData = renderData;
    context.projectId = projectId;
    context.animationRenderContext = animationContext;
    context.needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
    context.animationClips = services.animationClips;
    // The lock lasts for this statement only, so the caller keeps the registry alive while the
    // context is used; null once it is gone.
    context.projectResources = services.projectResources.lock().get();
    context.resourceManager = services.resources;
    return context;
}

}  // namespace pemlark
