#pragma once
// Colour effects the composite applies inline and the stand-alone effect passes apply to a whole
// target: one implementation of each, on premultiplied RGBA planes of a span.
#include "platform/gpu/ShaderTypes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pemlark::gpu::color_effects {

// Hue rotation (radians), saturation and brightness offsets and contrast around mid-grey, on the
// straight colour; transparent pixels stay as they are.
inline void adjust(const shader::AdjustmentsUniforms& u, float* const p[4], uint32_t n) {
    const float cosH = std::cos(u.hue), sinH = std::sin(u.hue);
    const float s = 1 + u.saturation, contrast = 1 + u.contrast;
    for (uint32_t i = 0; i < n; ++i) {
        const float a = p[3][i];
        if (a <= 0) continue;
        float r = p[0][i] / a, g = p[1][i] / a, b = p[2][i] / a;
        // Rotation about the grey axis in YIQ.
        const float y = 0.299f * r + 0.587f * g + 0.114f * b;
        float ci = 0.596f * r - 0.274f * g - 0.322f * b;
        float cq = 0.211f * r - 0.523f * g + 0.312f * b;
        const float ri = ci * cosH - cq * sinH, rq = ci * sinH + cq * cosH;
        ci = ri * s;
        cq = rq * s;
        r = y + 0.956f * ci + 0.621f * cq;
        g = y - 0.272f * ci - 0.647f * cq;
        b = y - 1.106f * ci + 1.703f * cq;
        const auto finish = [&](float v) {
            return std::clamp((v + u.brightness - 0.5f) * contrast + 0.5f, 0.0f, 1.0f) * a;
        };
        p[0][i] = finish(r);
        p[1][i] = finish(g);
        p[2][i] = finish(b);
    }
}

// Texture coordinates (0-1 over a source of width × height) snapped to the centres of cells of
// cellSize source pixels placed around the pivot. Sizes below one pixel count as one.
inline void pixelateCoordinates(const shader::PixelateUniforms& p, const float* u, const float* v, uint32_t n,
                                float* outU, float* outV) {
    const float w = std::max(p.width, 1.0f), h = std::max(p.height, 1.0f);
    for (uint32_t i = 0; i < n; ++i) {
        const float px = u[i] * w - p.pivot.x, py = v[i] * h - p.pivot.y;
        outU[i] = ((std::floor(px / p.cellSize) + 0.5f) * p.cellSize + p.pivot.x) / w;
        outV[i] = ((std::floor(py / p.cellSize) + 0.5f) * p.cellSize + p.pivot.y) / h;
    }
}

}  // namespace pemlark::gpu::color_effects
