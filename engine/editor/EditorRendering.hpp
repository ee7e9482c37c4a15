#pragma once
// What the editor's renders share: the engine's services for render data, the conversions of
// clip frames to audio sample positions, and the layer render context of one render of a clip
// at one frame. Main thread.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

// The engine's clip cache, sets, GPU vector buffers and resource manager, the shared audio
// manager's output format and the project's registry.
[[nodiscard]] RenderDataServices editorRenderDataServices(const EditorEngine& engine,
                                                          const std::shared_ptr<ProjectResources>& resources);

// A sample count or position as an integer: truncated towards zero, saturated at the limits of
// int64_t, 0 for NaN.
[[nodiscard]] int64_t saturatingSampleCount(double samples);
// The first sample of a clip frame: (frame − 1) × samplingRate ÷ fps, saturated; 0 for a frame
// rate that is not positive and finite.
[[nodiscard]] int64_t audioStartSample(double frame, double samplingRate, double fps);
// The samples of one clip frame: samplingRate ÷ fps, saturated; 0 for a frame rate that is not
// positive and finite.
[[nodiscard]] int64_t samplesPerFrame(double samplingRate, double fps);

// A layer render context of the view (world to canvas pixels) on a target of size pixels: the
// projection maps canvas pixels to clip space (y downwards); a new shared screen-space flag.
[[nodiscard]] LayerRenderContext makeClipLayerRenderContext(const AffineTransform& viewMat, Int2 size,
                                                            TexturePixelFormat pixelFormat, const LayerResolver* resolver,
                                                            RenderDataSet* renderData, const GUID& projectId,
                                                            AnimationRenderContext* animationContext,
                                                            const RenderDataServices& services);

}  // namespace pemlark
