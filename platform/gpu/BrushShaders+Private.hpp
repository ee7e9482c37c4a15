#pragma once
// Shared by BrushShaders.cpp and BrushShaders+Simd.cpp: the vector kernels of the brush
// shaders. Each does a whole span.
#include "platform/gpu/Shader.hpp"

#include <cstddef>
#include <cstdint>

namespace pemlark::gpu {

// One line of samples across a level of an 8-bit four-channel texture whose 32-bit texels hold
// red in bits 16-23 and alpha in bits 24-31 (bgra8Unorm): sample i at texel coordinates
// (x + i dx, y + i dy), already moved back by half a texel for linear filtering.
struct TexelLine {
    const uint32_t* texels = nullptr;
    size_t rowPixels = 0;  // texels from one row to the next
    int32_t width = 1, height = 1;
    float x = 0, y = 0, dx = 0, dy = 0;
    uint32_t count = 0;
};

// The shape's coverage along the line: red, or alpha minus red when inverted (the atlas holds
// 1 in alpha inside each segment, so an inverted shape covers its segment outside the shape).
// Coordinates clamp to the edge. out has room for MAX_SPAN_LENGTH values.
void sampleShapeCoverage(const TexelLine& line, bool linear, bool invert, float* out);
// The red channel along the line, the texture repeating in both directions (the same room).
void sampleRepeatingRed(const TexelLine& line, bool linear, float* out);
// The red of the one texel every sample of that line reads (nearest or bilinear alike), when the
// texels about the line all hold it; false otherwise.
bool uniformRepeatingRed(const TexelLine& line, float& red);

// The stamp of colour over the destination with coverage alpha[i]: out = c alpha + d (1 - alpha)
// per channel, alpha + d.a (1 - alpha) for alpha; with the alpha lock the colour lands only on
// the destination's own alpha (c alpha d.a) and alpha stays. The colour is straight: rgb planes
// when given, else the constant. out may be the destination planes themselves.
void stampOver(const float* alpha, const float* const* rgb, const float* constantRgb, ConstColorPlanes destination,
               ColorPlanes out, uint32_t n, bool alphaLock);

// The sum of the red channels of count bgra8Unorm texels (below 2^24 of them).
uint32_t sumRed(const uint32_t* texels, uint32_t count);

}  // namespace pemlark::gpu
