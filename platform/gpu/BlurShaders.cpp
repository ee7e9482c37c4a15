// The separable blurs: "blur_vertex" with "box_blur_9_fragment" and "gaussian_blur_fragment".
// Each draw is one pass along the axis its direction uniform gives; the taps are read with a
// linear sampler clamped to the edge, so texel-centred taps read whole texels and the edge
// texels repeat beyond the texture.
//
// Varyings of "blur_vertex": 0-1 texture coordinates.
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pemlark::gpu {

using namespace shader;

namespace {

// Taps on each side beyond which a gaussian pass stops adding: a kernel wider than any target.
constexpr int MAX_GAUSSIAN_TAPS = 4096;


void blurVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "blur_vertex");
}

// The span's texture coordinates moved by (du, dv), sampled into out.
void sampleShifted(const FragmentSpan& s, const Texture& texture, float du, float dv, float* const* out) {
    if (s.isAffine()) {
        linearQuadSampler().sampleLine(texture, s.varyingStart(0) + du, s.varyingStart(1) + dv, s.varyingDx(0),
                                 s.varyingDx(1), s.count, out);
        return;
    }
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH];
    const float* su = s.varying(0);
    const float* sv = s.varying(1);
    for (uint32_t i = 0; i < s.count; ++i) {
        u[i] = su[i] + du;
        v[i] = sv[i] + dv;
    }
    linearQuadSampler().sample(texture, u, v, s.count, out);
}

// out += tap * weight on four planes.
void accumulate(float* const* out, const float (&tap)[4][MAX_SPAN_LENGTH], float weight, uint32_t n) {
    for (int c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < n; ++i) out[c][i] += tap[c][i] * weight;
}

// The bound source, or none after clearing the output (an unbound source is transparent black).
const Texture* sourceOrClear(FragmentSpan& s) {
    const Texture* texture = s.bindings().texture(0);
    if (texture && texture->hasMemory()) return texture;
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c) std::fill_n(o.planes()[c], s.count, 0.0f);
    return nullptr;
}

// Nine equal taps spread evenly over -direction .. +direction.
void boxBlur9Fragment(FragmentSpan& s) {
    const Texture* texture = sourceOrClear(s);
    if (!texture) return;
    const float2 d = s.bindings().value<BlurUniforms>(0).direction;
    alignas(64) float tap[4][MAX_SPAN_LENGTH];
    float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
    alignas(64) float sum[4][MAX_SPAN_LENGTH] = {};
    float* const sumPlanes[4] = {sum[0], sum[1], sum[2], sum[3]};
    for (int k = -4; k <= 4; ++k) {
        const float t = float(k) / 4;
        sampleShifted(s, *texture, d.x * t, d.y * t, tapPlanes);
        accumulate(sumPlanes, tap, 1.0f / 9, s.count);
    }
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c) std::copy_n(sum[c], s.count, o.planes()[c]);
}

// A gaussian of sigma radius / 3 read at tapCount taps on each side of the centre, spaced
// radius / tapCount texels apart (one texel when the two agree); the weights sum to 1. A radius
// or tap count that is not positive copies the source.
void gaussianBlurFragment(FragmentSpan& s) {
    const Texture* texture = sourceOrClear(s);
    if (!texture) return;
    const auto& u = s.bindings().value<GaussianBlurUniforms>(0);
    const bool blurs = u.radius > 0 && u.tapCount > 0 && std::isfinite(u.radius) && std::isfinite(u.tapCount);
    const int taps = blurs ? int(std::min(std::ceil(u.tapCount), float(MAX_GAUSSIAN_TAPS))) : 0;
    const float spacing = blurs ? u.radius / u.tapCount : 0;
    const float sigma = u.radius / 3;

    alignas(64) float tap[4][MAX_SPAN_LENGTH];
    float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
    alignas(64) float sum[4][MAX_SPAN_LENGTH] = {};
    float* const sumPlanes[4] = {sum[0], sum[1], sum[2], sum[3]};
    float total = 0;
    for (int k = -taps; k <= taps; ++k) {
        const float x = float(k) * spacing;
        const float weight = taps == 0 ? 1.0f : std::exp(-x * x / (2 * sigma * sigma));
        sampleShifted(s, *texture, u.direction.x * x, u.direction.y * x, tapPlanes);
        accumulate(sumPlanes, tap, weight, s.count);
        total += weight;
    }
    const ColorPlanes o = s.color(0);
    const float scale = 1 / total;
    for (int c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < s.count; ++i) o.planes()[c][i] = sum[c][i] * scale;
}

const ShaderRegistration BLUR_VERTEX("blur_vertex", VertexFunction{&blurVertex, 2});
const ShaderRegistration BOX_BLUR_9_FRAGMENT("box_blur_9_fragment", FragmentFunction{&boxBlur9Fragment});
const ShaderRegistration GAUSSIAN_BLUR_FRAGMENT("gaussian_blur_fragment", FragmentFunction{&gaussianBlurFragment});

}  // namespace

}  // namespace pemlark::gpu
