#pragma once
// The blur's passes, shared by its files. Internal to the GPU layer.
#include "platform/foundation/Result.hpp"
#include "platform/gpu/GaussianBlur.hpp"

#include <cstddef>

namespace pemlark::gpu {

class Texture;

// Blurs source into destination with the recursive filter, on up to `parallelism` threads. The
// source is read completely before the destination is written, so they may be one texture.
// Fails when memory for the intermediate image is short.
Status blurRecursive(const blur_detail::RecursiveFilter& filter, const Texture& source, const Texture& destination,
                   size_t parallelism);

}  // namespace pemlark::gpu
