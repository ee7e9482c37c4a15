#pragma once
// The steps the layer, drawing and clip thumbnails share around a render: the picture size of
// bounds fitted into a box, the render texture, the picture read back from it, a stored PNG read
// in, and a pass's nodes made opaque and normal. Plain functions; the refreshes run the slow ones
// in background tasks.
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace pemlark {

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

}  // namespace thumbnailrender

}  // namespace pemlark
