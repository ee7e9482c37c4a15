#pragma once
// What the update of a render data set reaches of the engine: the clip cache its clips come
// from, the engine's render data sets (where dependent sets and the layers' cached geometry come
// from), the GPU vector buffers (whose cache slots evaluated shapes keep) and the audio output
// format. The engine fills it; tests build one of their own.
#include "engine/media/AudioOutputSettings.hpp"

namespace pemlark {

class AnimationClipManager;
class GPUVectorBufferManager;
class RenderDataSetManager;

struct RenderDataServices {
    AnimationClipManager* animationClips = nullptr;
    RenderDataSetManager* renderDataSets = nullptr;
    AudioOutputSettings audioOutputSettings;
    GPUVectorBufferManager* gpuVectorBuffers = nullptr;  // none: shapes keep no cache slot
};

}  // namespace pemlark
