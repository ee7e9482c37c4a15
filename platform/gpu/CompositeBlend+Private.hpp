#pragma once
// Shared by CompositeBlend.cpp and CompositeBlend+Simd.cpp: the vector kernels of the blend
// formulas. A kernel blends the leading whole vectors of a span and returns how
// many pixels it did; the scalar formula does the rest.
#include "platform/gpu/Shader.hpp"

#include <cstdint>

namespace pemlark::gpu {

using CompositeBlendVectors = uint32_t (*)(ConstColorPlanes source, const float* k, ConstColorPlanes destination,
                                           ColorPlanes out, uint32_t n);

// The kernel of a blend mode; none for an index that names no mode.
[[nodiscard]] CompositeBlendVectors compositeBlendVectors(int32_t blendIndex, bool alphaLock);

}  // namespace pemlark::gpu
