#pragma once
// The grain curve of the brush: shared by the stamps' per-stamp grain (BrushShaders.cpp) and
// the per-stroke grain of a composite (CompositeShaders.cpp), so a stroke's grain looks the same
// whichever way it is rendered.
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>

namespace pemlark::gpu {

// Grain samples g (the red channel, 0 to 1) into the grain's value, in place:
//   g' = clamp((g − 0.5)·(1 + c)/(1 − c) + 0.5 + brightness, 0, 1)
// with c the contrast clamped to −1…0.99 (0 leaves the grain as it is, −1 flattens it to grey),
// then 1 − g' when inverted. A blend mode other than normal and multiply (raw BlendMode values)
// then lays the grain, as an opaque grey, over an opaque grey of the paint's level in that
// mode: levels[i] for the height modes (none: 1), 1 for the others.
void shapeGrain(float* g, const float* levels, uint32_t n, const shader::GrainUniforms& gu, int32_t blendMode);

}  // namespace pemlark::gpu
