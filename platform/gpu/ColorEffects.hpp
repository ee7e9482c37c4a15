#pragma once
// Colour effects the composite applies inline and the stand-alone effect passes apply to a whole
// target: one implementation of each, on premultiplied RGBA planes of a span (at most
// MAX_SPAN_LENGTH pixels), so that the two paths draw alike.
#include "platform/gpu/Shader.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pemlark::gpu::color_effects {

// Hue rotation (in turns: 0 and 1 are the same hue), saturation and brightness offsets and
// contrast around mid-grey, on the straight colour; transparent pixels stay as they are.
inline void adjust(const shader::AdjustmentsUniforms& u, float* const p[4], uint32_t n) {
    const float turn = std::isfinite(u.hue) ? 6.28318531f * (u.hue - std::floor(u.hue)) : 0.0f;
    const float cosH = std::cos(turn), sinH = std::sin(turn);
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
// cellSize source units laid out from the pivot, a fraction of the source's width and height.
// Sizes below one unit count as one.
inline void pixelateCoordinates(const shader::PixelateUniforms& p, const float* u, const float* v, uint32_t n,
                                float* outU, float* outV) {
    const float w = std::max(p.width, 1.0f), h = std::max(p.height, 1.0f);
    const float ax = p.pivot.x * w, ay = p.pivot.y * h;
    for (uint32_t i = 0; i < n; ++i) {
        const float px = u[i] * w - ax, py = v[i] * h - ay;
        outU[i] = ((std::floor(px / p.cellSize) + 0.5f) * p.cellSize + ax) / w;
        outV[i] = ((std::floor(py / p.cellSize) + 0.5f) * p.cellSize + ay) / h;
    }
}

// Unsharp masking against the four direct neighbours, one invTextureSize step away: centre +
// sharpness × (centre − their mean), kept a valid premultiplied colour. p holds the centre's
// samples; sampleShifted(du, dv, out) samples the same coordinates moved by (du, dv).
template <class SampleShifted>
void sharpen(const shader::SharpnessUniforms& u, float* const p[4], uint32_t n, SampleShifted&& sampleShifted) {
    constexpr uint32_t MAX = MAX_SPAN_LENGTH;
    alignas(64) float tap[4][MAX];
    float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
    alignas(64) float mean[4][MAX] = {};
    const float offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : offsets) {
        sampleShifted(d[0] * u.invTextureSize.x, d[1] * u.invTextureSize.y, tapPlanes);
        for (int c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < n; ++i) mean[c][i] += tap[c][i] * 0.25f;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float a = std::clamp(p[3][i] + u.sharpness * (p[3][i] - mean[3][i]), 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) p[c][i] = std::clamp(p[c][i] + u.sharpness * (p[c][i] - mean[c][i]), 0.0f, a);
        p[3][i] = a;
    }
}

// The bleed the halftone draws with: 0 … 1, NaN giving 0.
inline float halftoneBleed(float bleed) { return bleed > 0 ? std::min(bleed, 1.0f) : 0.0f; }

// A screen of cells of cellSize source units turned by rotation (radians) about the source's
// origin: each cell shows a round dot in the colour of the source at its centre, whose area is the
// cell's times that colour's alpha; bleed grows the dots' radius up to twice that size, so that
// neighbouring dots run together. Edges are smoothed over one source unit. (u, v) are 0-1
// coordinates over a source of width × height; sample(cu, cv, out) samples the source. Wants a
// cell size above 0.
template <class Sample>
void halftone(const shader::HalftoneUniforms& h, const float* u, const float* v, uint32_t n, float* const out[4],
              Sample&& sample) {
    constexpr uint32_t MAX = MAX_SPAN_LENGTH;
    const float w = std::max(h.width, 1.0f), ht = std::max(h.height, 1.0f);
    const float cosR = std::cos(h.rotation), sinR = std::sin(h.rotation);
    alignas(64) float cu[MAX], cv[MAX], distance[MAX];
    for (uint32_t i = 0; i < n; ++i) {
        const float x = u[i] * w, y = v[i] * ht;
        // Into the screen's turned frame, to the cell's centre, and back.
        const float sx = x * cosR + y * sinR, sy = -x * sinR + y * cosR;
        const float centreX = (std::floor(sx / h.cellSize) + 0.5f) * h.cellSize;
        const float centreY = (std::floor(sy / h.cellSize) + 0.5f) * h.cellSize;
        distance[i] = std::hypot(sx - centreX, sy - centreY);
        cu[i] = (centreX * cosR - centreY * sinR) / w;
        cv[i] = (centreX * sinR + centreY * cosR) / ht;
    }
    sample(cu, cv, out);
    const float areaToRadius = h.cellSize / std::sqrt(3.14159265f);
    const float grow = 1 + halftoneBleed(h.bleed);
    for (uint32_t i = 0; i < n; ++i) {
        const float radius = areaToRadius * std::sqrt(std::clamp(out[3][i], 0.0f, 1.0f)) * grow;
        const float coverage = std::clamp(radius - distance[i] + 0.5f, 0.0f, 1.0f);
        for (int c = 0; c < 4; ++c) out[c][i] *= coverage;
    }
}

}  // namespace pemlark::gpu::color_effects
