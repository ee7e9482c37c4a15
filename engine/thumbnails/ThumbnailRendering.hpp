#pragma once
// The steps the layer, drawing and clip thumbnails share around a render: the picture size of
// bounds fitted into a box, the render texture, the picture read back from it, a stored PNG read
// in, and a pass's nodes made opaque and normal. Plain functions; the refreshes run the slow ones
// in background tasks.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace pemlark {

class AnimationClip;
class AnimationRenderContext;
class RenderDataSet;
class RenderQueue;
class ResourceManager;
class Texture;

namespace thumbnailrender {

// The picture size of bounds fitted into box, each side truncated; none when a side of the
// bounds is zero, negative or not finite, or a fitted side is below one pixel.
[[nodiscard]] std::optional<Int2> fittedPictureSize(const Rect& bounds, Int2 box);
// A new shared BGRA texture of the size, one level, captured once for the caller, freed (not
// cached) when released. Takes both map locks; any thread.
[[nodiscard]] std::shared_ptr<Texture> captureRenderTexture(ResourceManager& resources, Int2 size);
// The texture's pixels as a picture; none when they cannot be had. Call once its render has
// completed; any thread.
[[nodiscard]] ThumbnailImage imageFromTexture(const Texture& texture);
// The picture of a PNG file; none when it cannot be read or decoded. Any thread.
[[nodiscard]] ThumbnailImage loadImage(const std::filesystem::path& file);
// Sets the opacity of every composite, composite group, vector shape and text node from index
// first on to 1 and its blend mode to normal (nested nodes are not visited).
void makeOpaqueAndNormal(RenderQueue& queue, size_t first);

// The background steps of the refreshes, as named callables (coroutine frames here hold no
// lambdas).
struct LoadImage {
    std::filesystem::path file;
    ThumbnailImage operator()() const { return loadImage(file); }
};
struct CaptureTexture {
    std::shared_ptr<ResourceManager> resources;
    Int2 size;
    std::shared_ptr<Texture> operator()() const { return captureRenderTexture(*resources, size); }
};
struct ReadBackImage {
    std::shared_ptr<Texture> texture;
    ThumbnailImage operator()() const { return imageFromTexture(*texture); }
};

// The context one pass of a thumbnail draws with: viewMat is view after the pass's jitter,
// pixel format bgra8, the clip as layer resolver, pixel layer textures captured in the queue and
// a fresh screen-space AA flag. The caller sets what else differs (visibility, …).
[[nodiscard]] LayerRenderContext passContext(const AffineTransform& view, const AffineTransform& projection,
                                             const AnimationClip& clip, RenderDataSet& set, const GUID& projectId,
                                             const RenderDataServices& services, AnimationRenderContext& animation,
                                             const TSSAContext::RenderIterationData* pass);

}  // namespace thumbnailrender

}  // namespace pemlark
