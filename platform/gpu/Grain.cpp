/*
 * Shapes grain samples in place, first through a contrast, brightness and inversion curve, then,
 * outside normal and multiply, through a blend with grey paint done in span-sized pieces.
 */
#include "platform/gpu/Grain+Private.hpp"

#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/Shader.hpp"

#include <algorithm>

namespace pemlark::gpu {

namespace {
constexpr int32_t NORMAL_MODE = 0, MULTIPLY_MODE = 3, HEIGHT_MODE = 27, LINEAR_HEIGHT_MODE = 28;

float clampUnit(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
}  // namespace

void shapeGrain(float* g, const float* levels, uint32_t n, const shader::GrainUniforms& gu, int32_t blendMode) {
    const float contrast = std::clamp(gu.grainContrast, -1.0f, 0.99f);
    // Contrast 0.5 gives 1.5 / 0.5 = 3, taking a sample of 0.6 to 0.1 · 3 + 0.5 = 0.8; the 0.99
    // cap keeps the divisor above zero.
    const float factor = (1 + contrast) / (1 - contrast);
    const bool invert = gu.invertGrain != 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float v = clampUnit((g[i] - 0.5f) * factor + 0.5f + gu.grainBrightness);
        g[i] = invert ? 1 - v : v;
    }
    if (blendMode == NORMAL_MODE || blendMode == MULTIPLY_MODE) return;
    const CompositeBlendFunction blend = compositeBlendFunction(blendMode, false);
    if (!blend) return;
    const bool height = blendMode == HEIGHT_MODE || blendMode == LINEAR_HEIGHT_MODE;
    alignas(64) float ones[MAX_SPAN_LENGTH], paint[MAX_SPAN_LENGTH], out[4][MAX_SPAN_LENGTH];
    for (uint32_t start = 0; start < n; start += MAX_SPAN_LENGTH) {
        const uint32_t count = std::min<uint32_t>(MAX_SPAN_LENGTH, n - start);
        std::fill_n(ones, count, 1.0f);
        // Only the height modes read levels, which must then hold n entries or be null.
        for (uint32_t i = 0; i < count; ++i) paint[i] = height && levels ? clampUnit(levels[start + i]) : 1.0f;
        float* grain = g + start;
        // Red, green and blue share one plane on both inputs, so the red output alone is kept.
        blend({grain, grain, grain, ones}, ones, {paint, paint, paint, ones}, {out[0], out[1], out[2], out[3]}, count);
        for (uint32_t i = 0; i < count; ++i) grain[i] = clampUnit(out[0][i]);
    }
}

}  // namespace pemlark::gpu
