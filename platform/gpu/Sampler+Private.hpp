#pragma once
// Where a sampled line that follows the texel grid reads, shared by the sampler and the
// rasteriser's texture copies. Internal to the GPU layer.
#include "platform/gpu/Types.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace pemlark::gpu {

// Sub-texel positions closer than this to a texel centre or boundary count as on it; filtering
// hardware resolves positions to 1/256 texel.
inline constexpr float SNAP = 1.0f / 1024.0f;

// Floor of x for |x| < 2^62, without a library call (the baseline instruction set has no
// rounding instruction).
inline int64_t floorOf(float x) {
    const auto i = int64_t(x);
    return float(i) > x ? i - 1 : i;
}

inline float nearTexelFraction(float f) { return f < SNAP ? 0.0f : f > 1.0f - SNAP ? 1.0f : f; }

// The parts of fitAlongRow. A line of count samples stepping du (dv) a sample, in normalised
// coordinates of a level width (height) texels across, advances one texel per sample along x
// (stays in its row) closely enough.
inline bool stepsOneTexel(int64_t width, float du, size_t count) {
    return std::fabs(du * float(width) - 1.0f) * float(count) < SNAP;
}
inline bool staysInRow(int64_t height, float dv, size_t count) {
    return std::fabs(dv * float(height)) * float(count) < SNAP;
}
// Along one axis, at c texels (|c| < 1e7): the texel a sample reads from and the fraction
// toward the next (0 for a whole texel); false for nearest samples too close to a texel edge.
inline bool fitAxis(SamplerMinMagFilter filter, float c, int64_t& index, float& fraction) {
    if (filter == SamplerMinMagFilter::nearest) {
        index = floorOf(c);
        fraction = c - float(index);
        if (fraction < SNAP || fraction > 1.0f - SNAP)
            return false;
        fraction = 0.0f;
        return true;
    }
    c -= 0.5f;
    index = floorOf(c);
    fraction = nearTexelFraction(c - float(index));
    if (fraction == 1.0f)
        ++index, fraction = 0.0f;
    return true;
}

// Where a line of count samples that advances one texel per sample along a row of a width x
// height level reads (normalised coordinates): from texel x0 of row y0, blended with the next
// column and row by fx and fy (0 for whole texels). False when the line does not follow the
// grid closely enough.
inline bool fitAlongRow(int64_t width, int64_t height, SamplerMinMagFilter filter, float u0, float v0, float du,
                        float dv, size_t count, int64_t& x0, int64_t& y0, float& fx, float& fy) {
    if (!stepsOneTexel(width, du, count) || !staysInRow(height, dv, count))
        return false;
    const float x = u0 * float(width), y = v0 * float(height);
    if (!(std::fabs(x) < 1e7f) || !(std::fabs(y) < 1e7f))
        return false;
    return fitAxis(filter, x, x0, fx) && fitAxis(filter, y, y0, fy);
}

namespace sampler_detail {

// A line of samples along one row, sample k at u = u0 + k du (divided by w for unnormalised
// coordinates) on a level width texels across, read with the linear filter or the nearest.
struct RowSteps {
    float u0, du, w;
    int64_t width;
    bool normalized, linear;
};

// Texel index (the floor of the position, within [-1, width]) and fraction toward the next texel
// (0 for nearest samples and outside the level) of samples first .. first + n - 1, first + n < 2^24.
// Writes whole vectors: xi and fx hold n rounded up to a multiple of 16.
void rowPositions(const RowSteps& steps, size_t first, size_t n, int32_t* xi, float* fx);

// Sample i from interleaved texels (four floats each) of one or, linear, two rows starting at
// texel lo: top[xi[i] - lo], or lerped toward the next column by fx[i] in both rows and from the
// top row to the bottom by fy. Written to four planes; false (nothing written) where the chosen
// instruction set has no vectors.
bool blendRow(const float* top, const float* bottom, const int32_t* xi, int32_t lo, const float* fx, float fy,
              size_t n, bool linear, float* const* out);

// Linear samples of a level of rgba8Unorm or bgra8Unorm texels (rows rowBytes apart from base),
// each blending texels (xi, yi) to (xi + 1, yi + 1), all inside the level, by fx across and fy
// down. Written to four planes; false (nothing written) where the chosen instruction set has no
// vectors.
bool blendQuads8(const uint8_t* base, size_t rowBytes, bool bgra, const int32_t* xi, const int32_t* yi,
                 const float* fx, const float* fy, size_t n, float* const* out);

// Interleaved floats c / 255 (red, green, blue, alpha) of the first texels of n in rgba8Unorm or
// bgra8Unorm; returns how many it converted (the rest are fewer than four).
size_t unpackTexels8(const uint8_t* src, size_t n, bool bgra, float* out);

}  // namespace sampler_detail

}  // namespace pemlark::gpu
