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

// Where a line of count samples that advances one texel per sample along a row of a width x
// height level reads (normalised coordinates): from texel x0 of row y0, blended with the next
// column and row by fx and fy (0 for whole texels). False when the line does not follow the
// grid closely enough.
inline bool fitAlongRow(int64_t width, int64_t height, SamplerMinMagFilter filter, float u0, float v0, float du,
                        float dv, size_t count, int64_t& x0, int64_t& y0, float& fx, float& fy) {
    const float w = float(width), h = float(height);
    const float drift = float(count);
    if (!(std::fabs(du * w - 1.0f) * drift < SNAP) || !(std::fabs(dv * h) * drift < SNAP))
        return false;
    float x = u0 * w, y = v0 * h;
    if (!(std::fabs(x) < 1e7f) || !(std::fabs(y) < 1e7f))
        return false;
    if (filter == SamplerMinMagFilter::nearest) {
        x0 = floorOf(x), y0 = floorOf(y);
        fx = x - float(x0), fy = y - float(y0);
        if (fx < SNAP || fx > 1.0f - SNAP || fy < SNAP || fy > 1.0f - SNAP)
            return false;
        fx = fy = 0.0f;
        return true;
    }
    x -= 0.5f, y -= 0.5f;
    x0 = floorOf(x), y0 = floorOf(y);
    fx = nearTexelFraction(x - float(x0)), fy = nearTexelFraction(y - float(y0));
    if (fx == 1.0f) ++x0, fx = 0.0f;
    if (fy == 1.0f) ++y0, fy = 0.0f;
    return true;
}

}  // namespace pemlark::gpu
