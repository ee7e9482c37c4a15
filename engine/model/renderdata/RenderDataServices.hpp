#pragma once
// What the update of a render data set reaches of the engine: the clip cache its clips come
// from, the engine's render data sets (where dependent sets and the layers' cached geometry come
// from), the GPU vector buffers (whose cache slots evaluated shapes keep), the resource manager
// (fonts), the audio output format and the open project's registry. The engine fills it; tests
// build one of their own.
#include "engine/core/Forward.hpp"
#include "engine/media/AudioOutputSettings.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <memory>

namespace pemlark {

struct RenderDataServices {
    AnimationClipManager* animationClips = nullptr;
    RenderDataSetManager* renderDataSets = nullptr;
    AudioOutputSettings audioOutputSettings;
    ResourceManager* resources = nullptr;  // fonts for text layout
    std::weak_ptr<ProjectResources> projectResources;  // the open project's registry
    // Held weakly: a handle made after the engine has gone is none.
    std::weak_ptr<GPUVectorBufferManager> gpuVectorBuffers;
};

}  // namespace pemlark
