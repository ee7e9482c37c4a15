// The colour effect passes: "effects_blit_vertex" with "chroma_key_fragment",
// "pixelate_fragment", "sharpness_fragment", "adjustments_fragment" and "halftone_fragment", and
// "camera_darken_fragment" (drawn with "clear_vertex"). Chroma key and adjustments rewrite the
// pixel of colour attachment 0 in place; pixelate, sharpness and halftone sample the bound
// source (linear, clamped to the edge); camera darken writes the colour outside the camera frame
// and nothing inside it.
//
// Varyings of "effects_blit_vertex": 0-1 texture coordinates.
#include "platform/gpu/ColorEffects.hpp"
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::gpu {

using namespace shader;

namespace {


void effectsBlitVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "effects_blit_vertex");
}

void clearPlanes(const ColorPlanes& o, uint32_t n) {
    for (int c = 0; c < 4; ++c) std::fill_n(o.planes()[c], n, 0.0f);
}

// The output planes holding the pixels colour attachment 0 has now (the source of the blend).
ColorPlanes destinationAsOutput(FragmentSpan& s) {
    const ConstColorPlanes d = s.destination(0);
    const ColorPlanes o = s.color(0);
    if (d.r == o.r) return o;
    std::copy_n(d.r, s.count, o.r);
    std::copy_n(d.g, s.count, o.g);
    std::copy_n(d.b, s.count, o.b);
    std::copy_n(d.a, s.count, o.a);
    return o;
}

// The bound source, or none after clearing the output (an unbound source is transparent black).
const Texture* effectSource(FragmentSpan& s) {
    const Texture* texture = s.bindings().texture(0);
    if (texture && texture->hasMemory()) return texture;
    clearPlanes(s.color(0), s.count);
    return nullptr;
}

// The span's texture coordinates moved by (du, dv).
void effectSampleShifted(FragmentSpan& s, const Texture& texture, float du, float dv, float* const* out) {
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH];
    const float* su = s.varying(0);
    const float* sv = s.varying(1);
    for (uint32_t i = 0; i < s.count; ++i) {
        u[i] = su[i] + du;
        v[i] = sv[i] + dv;
    }
    linearQuadSampler().sample(texture, u, v, s.count, out);
}

// Cb and Cr with the 128 offset on 0-1 components, the key colour's formulas.
float chromaCb(float r, float g, float b) { return 128 - 0.168736f * r - 0.331264f * g + 0.5f * b; }
float chromaCr(float r, float g, float b) { return 128 + 0.5f * r - 0.418688f * g - 0.081312f * b; }

// The pixel's opacity is scaled by how far its chroma lies from the key's: 0 up to the lower
// tolerance bound, 1 from the upper one, a smooth ramp between (a step at the upper bound when
// the two meet).
void chromaKeyFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<ChromaKeyUniforms>(0);
    const ColorPlanes o = destinationAsOutput(s);
    const float lower = u.toleranceLowerBound, upper = u.toleranceUpperBound;
    for (uint32_t i = 0; i < s.count; ++i) {
        const float a = o.a[i];
        if (a <= 0) continue;
        const float r = o.r[i] / a, g = o.g[i] / a, b = o.b[i] / a;
        const float dcb = chromaCb(r, g, b) - u.keyColorCb, dcr = chromaCr(r, g, b) - u.keyColorCr;
        const float distance = std::sqrt(dcb * dcb + dcr * dcr);
        float keep;
        if (upper > lower) {
            const float t = std::clamp((distance - lower) / (upper - lower), 0.0f, 1.0f);
            keep = t * t * (3 - 2 * t);
        } else {
            keep = distance < upper ? 0.0f : 1.0f;
        }
        o.r[i] *= keep;
        o.g[i] *= keep;
        o.b[i] *= keep;
        o.a[i] *= keep;
    }
}

void pixelateFragment(FragmentSpan& s) {
    const Texture* texture = effectSource(s);
    if (!texture) return;
    const auto& p = s.bindings().value<PixelateUniforms>(0);
    if (!(p.cellSize > 0)) {
        effectSampleShifted(s, *texture, 0, 0, s.color(0).planes());
        return;
    }
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH];
    color_effects::pixelateCoordinates(p, s.varying(0), s.varying(1), s.count, u, v);
    linearQuadSampler().sample(*texture, u, v, s.count, s.color(0).planes());
}

void sharpnessFragment(FragmentSpan& s) {
    const Texture* texture = effectSource(s);
    if (!texture) return;
    const auto& u = s.bindings().value<SharpnessUniforms>(0);
    const ColorPlanes out = s.color(0);
    effectSampleShifted(s, *texture, 0, 0, out.planes());
    color_effects::sharpen(u, out.planes(), s.count,
                           [&](float du, float dv, float* const* tap) { effectSampleShifted(s, *texture, du, dv, tap); });
}

void adjustmentsFragment(FragmentSpan& s) {
    color_effects::adjust(s.bindings().value<AdjustmentsUniforms>(0), destinationAsOutput(s).planes(), s.count);
}

void halftoneFragment(FragmentSpan& s) {
    const Texture* texture = effectSource(s);
    if (!texture) return;
    const auto& h = s.bindings().value<HalftoneUniforms>(0);
    if (!(h.cellSize > 0)) {
        effectSampleShifted(s, *texture, 0, 0, s.color(0).planes());
        return;
    }
    color_effects::halftone(h, s.varying(0), s.varying(1), s.count, s.color(0).planes(),
                            [&](const float* u, const float* v, float* const* out) {
                                linearQuadSampler().sample(*texture, u, v, s.count, out);
                            });
}

// The colour, premultiplied, where the pixel centre maps outside 0 … cameraWidth × 0 …
// cameraHeight; transparent (the target shows through) inside.
void cameraDarkenFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<CameraDarkenUniforms>(0);
    const float3x3& m = u.screenToCamera;
    const float4 c = u.color;
    const ColorPlanes o = s.color(0);
    const float y = float(s.y) + 0.5f;
    for (uint32_t i = 0; i < s.count; ++i) {
        const float x = float(s.x) + float(i) + 0.5f;
        const float cx = m.columns[0].x * x + m.columns[1].x * y + m.columns[2].x;
        const float cy = m.columns[0].y * x + m.columns[1].y * y + m.columns[2].y;
        const bool inside = cx >= 0 && cy >= 0 && cx <= u.cameraWidth && cy <= u.cameraHeight;
        const float k = inside ? 0.0f : 1.0f;
        o.r[i] = c.x * c.w * k;
        o.g[i] = c.y * c.w * k;
        o.b[i] = c.z * c.w * k;
        o.a[i] = c.w * k;
    }
}

const ShaderRegistration EFFECTS_BLIT_VERTEX("effects_blit_vertex", VertexFunction{&effectsBlitVertex, 2});
const ShaderRegistration CHROMA_KEY_FRAGMENT("chroma_key_fragment", FragmentFunction{&chromaKeyFragment});
const ShaderRegistration PIXELATE_FRAGMENT("pixelate_fragment", FragmentFunction{&pixelateFragment});
const ShaderRegistration SHARPNESS_FRAGMENT("sharpness_fragment", FragmentFunction{&sharpnessFragment});
const ShaderRegistration ADJUSTMENTS_FRAGMENT("adjustments_fragment", FragmentFunction{&adjustmentsFragment});
const ShaderRegistration HALFTONE_FRAGMENT("halftone_fragment", FragmentFunction{&halftoneFragment});
const ShaderRegistration CAMERA_DARKEN_FRAGMENT("camera_darken_fragment", FragmentFunction{&cameraDarkenFragment});

}  // namespace

}  // namespace pemlark::gpu
