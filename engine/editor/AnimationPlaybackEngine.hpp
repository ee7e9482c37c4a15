#pragma once
// What clip playback reaches of the engine: the clip cache, the render data sets, the GPU vector
// buffers, the resource manager and the preferences. The Engine implements it and outlives every
// controller, which holds it weakly.
#include "engine/core/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <memory>

namespace pemlark {

class AnimationPlaybackEngine {
public:
    virtual ~AnimationPlaybackEngine() = default;

    [[nodiscard]] virtual const std::shared_ptr<AnimationClipManager>& animationClips() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<RenderDataSetManager>& renderDataSets() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<GPUVectorBufferManager>& gpuVectorBuffers() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<ResourceManager>& resourceManager() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Preferences> preferences() const = 0;
};

}  // namespace pemlark
