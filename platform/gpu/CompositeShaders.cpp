// The composite shaders: "composite_vertex" and "composite_fragment", specialised by the sixteen
// composite function constants, and the in-place premultiply passes.
//
// Varyings of the composite: 0-1 texture coordinates, 2-3 the geometry position (the unit quad's
// own coordinates, for edge feathering).
#include "platform/gpu/ColorEffects.hpp"
#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/Grain+Private.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace pemlark::gpu {

using namespace shader;

namespace {

// The count handed to VertexFunction in makeCompositeVertex. compositeVertex writes indices 0 to
// 3, so a varying added there has to be counted here too.
constexpr int COMPOSITE_VARYINGS = 4;



float component(const float4& v, int j) { return j == 0 ? v.x : j == 1 ? v.y : j == 2 ? v.z : v.w; }

// The four cubic Bernstein weights at t. They sum to 1, and at the ends only one is left: t = 0
// gives 1, 0, 0, 0, while t = 0.5 gives 0.125, 0.375, 0.375, 0.125.
void bernstein(float t, float out[4]) {
    const float s = 1 - t;
    out[0] = s * s * s;
    out[1] = 3 * s * s * t;
    out[2] = 3 * s * t * t;
    out[3] = t * t * t;
}

// ---- vertex -------------------------------------------------------------------------------

template <bool DISTORT, bool REMAP>
void compositeVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<CompositeVertex>(0);
    precondition(vertexId < vertices.size(), "composite_vertex: vertex index beyond the vertex buffer");
    const CompositeVertex& v = vertices[vertexId];
    const auto& u = b.value<CompositeUniforms>(1);
    // Without DISTORT, w stays 1 and the position goes to the matrix unchanged.
    float x = v.position[0], y = v.position[1], w = 1;
    if constexpr (DISTORT) {
        // The bicubic warp of the grid point, then the homography.
        const auto& d = b.value<DistortWarpUniforms>(2);
        // The position doubles as the patch parameter, so the warp expects vertices in the unit
        // square.
        float bu[4], bv[4];
        bernstein(v.position[0], bu);
        bernstein(v.position[1], bv);
        float dx = 0, dy = 0;
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < 4; ++j) {
                // Column k of the offset matrices runs along x and component j along y. The sums
                // are offsets added to the point, so all-zero matrices leave the grid where it
                // was.
                const float weight = bu[k] * bv[j];
                dx += weight * component(d.warpXOffsets.columns[k], j);
                dy += weight * component(d.warpYOffsets.columns[k], j);
            }
        }
        // The third result becomes w and is not divided out here. It passes through the mvp into
        // position[3], so the perspective divide happens once, after both matrices.
        const float3 p = mul(d.distortMat, x + dx, y + dy, 1);
        x = p.x;
        y = p.y;
        w = p.z;
    }
    const float3 clip = mul(u.mvp, x, y, w);
    out.position[0] = clip.x;
    out.position[1] = clip.y;
    out.position[2] = 0;
    // The matrices are 3x3 on (x, y, w), so the third component of the product is the clip-space
    // w; depth is a constant 0.
    out.position[3] = clip.z;
    float tu = v.uv[0], tv = v.uv[1];
    if constexpr (REMAP) {
        // Only x and y of the result are used, so the remapping can scale, rotate, shear and shift
        // but has no perspective term.
        const float3 r = mul(b.value<UVRemappingUniforms>(3).uvRemapping, tu, tv, 1);
        tu = r.x;
        tv = r.y;
    }
    out.varyings[0] = tu;
    out.varyings[1] = tv;
    // The position before the warp and the homography, so a feather follows the quad's own edges
    // however the quad is bent on screen.
    out.varyings[2] = v.position[0];
    out.varyings[3] = v.position[1];
}

// Picks one of four instantiations, so the distort uniforms at index 2 and the remapping at index
// 3 are read only when their constant is set. A constant that is absent counts as false.
Result<VertexFunction> makeCompositeVertex(const FunctionConstantValues& c) {
    const bool distort = c.boolOr(COMPOSITE_DISTORT, false);
    const bool remap = c.boolOr(COMPOSITE_UV_REMAPPING, false);
    VertexFunctionPointer entry = distort ? (remap ? &compositeVertex<true, true> : &compositeVertex<true, false>)
                                          : (remap ? &compositeVertex<false, true> : &compositeVertex<false, false>);
    return VertexFunction{entry, COMPOSITE_VARYINGS};
}

// ---- fragment -----------------------------------------------------------------------------

struct Features {
    // What compositeFragment branches on, decoded once from the function constants. The defaults
    // describe the plain composite and match the fallbacks in featuresOf.
    bool clipped = false, feathered = false, masked = false, tinted = false, linearBlend = false, grain = false;
    bool selectionId = false, effects = false, dualBrush = false;
    int32_t grainBlendMode = 0;  // raw BlendMode
};

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linearToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// Premultiplied planes to premultiplied planes through a transfer of the straight colour.
template <class F>
void transferPremultiplied(const float* const in[4], float* const out[4], uint32_t n, F transfer) {
    for (uint32_t i = 0; i < n; ++i) {
        const float a = in[3][i];
        // The curve is not linear, so it must see the straight colour: 0.25 at alpha 0.5 is 0.5
        // straight, becomes 0.214, and is stored as 0.107. Zero alpha gives zero colour instead of
        // a division by zero. Each element is read before it is written, so in and out may be the
        // same planes.
        for (int c = 0; c < 3; ++c) out[c][i] = a > 0 ? transfer(in[c][i] / a) * a : 0.0f;
        out[3][i] = a;
    }
}

// The source read through the inline effects that choose where it is read: pixelate moves the
// coordinates to its cells' centres, then halftone draws its dots or sharpness weighs the
// neighbours. They read the source as their passes do (linear, clamped to the edge), through the
// same functions. False when none of them is on: the plain sample is the caller's.
bool sampleThroughEffects(FragmentSpan& s, const CompositeEffectsUniforms& e, const Texture& texture,
                          const ColorPlanes& source) {
    const uint32_t n = s.count;
    const bool pixelate = e.pixelateEnabled && e.pixelate.cellSize > 0;
    // A cell size of 0 or less is a halftone before its first update: the plain composite.
    const bool halftone = e.halftoneEnabled && e.halftone.cellSize > 0;
    const bool sharpen = e.sharpnessEnabled && e.sharpness.sharpness > 0;
    // Leaves before source is written, so the caller can fill it with the plain sample.
    if (!pixelate && !halftone && !sharpen) return false;
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH];
    if (pixelate) {
        color_effects::pixelateCoordinates(e.pixelate, s.varying(0), s.varying(1), n, u, v);
    } else {
        std::copy_n(s.varying(0), n, u);
        std::copy_n(s.varying(1), n, v);
    }
    const SamplerState& linear = linearQuadSampler();
    // Halftone wins over sharpness: with both on, the function returns here and no sharpening is
    // done. Pixelate combines with either, since it only changes u and v.
    if (halftone) {
        color_effects::halftone(e.halftone, u, v, n, source.planes(),
                                [&](const float* cu, const float* cv, float* const* out) {
                                    // The halftone decides which coordinates it needs and calls
                                    // back for them, so the texture and the sampler stay on this
                                    // side.
                                    linear.sample(texture, cu, cv, n, out);
                                });
        return true;
    }
    // sharpen works on this centre sample in place and asks for its neighbours through the
    // callback.
    linear.sample(texture, u, v, n, source.planes());
    if (sharpen)
        color_effects::sharpen(e.sharpness, source.planes(), n, [&](float du, float dv, float* const* tap) {
            alignas(64) float su[MAX_SPAN_LENGTH], sv[MAX_SPAN_LENGTH];
            for (uint32_t i = 0; i < n; ++i) {
                // Neighbours are offset from the coordinates already moved by pixelate, so centre
                // and taps belong to the same place in the texture.
                su[i] = u[i] + du;
                sv[i] = v[i] + dv;
            }
            linear.sample(texture, su, sv, n, tap);
        });
    return true;
}

// Works in three stages: the source is sampled, a coverage k is built up per pixel, then one
// output path writes the span. Opacity, feather, clip, mask and grain only multiply or zero k; the
// source itself is left unscaled, because the blend function applies k. Tint and adjustments
// change the source colour afterwards, before any output path reads it.
void compositeFragment(FragmentSpan& s, CompositeBlendFunction blend, const Features& f) {
    const uint32_t n = s.count;
    const Bindings& b = s.bindings();
    alignas(64) float src[4][MAX_SPAN_LENGTH];
    alignas(64) float k[MAX_SPAN_LENGTH];
    const ColorPlanes source{src[0], src[1], src[2], src[3]};
    const Texture* texture = b.texture(COMPOSITE_TEXTURE_SOURCE);
    const SamplerState* sampler = b.sampler(0);

    const CompositeEffectsUniforms* effects = f.effects ? &b.value<CompositeEffectsUniforms>(COMPOSITE_FRAGMENT_EFFECTS) : nullptr;
    // The order of the tests matters: the texture is dereferenced only once it is known to be
    // bound and to have memory. In every other case the ordinary sample fills source.
    if (!effects || !texture || !texture->hasMemory() || !sampleThroughEffects(s, *effects, *texture, source))
        s.sampleTexture(COMPOSITE_TEXTURE_SOURCE, 0, 0, 1, source);

    const auto& uniforms = b.value<CompositeUniforms>(COMPOSITE_FRAGMENT_UNIFORMS);
    std::fill_n(k, n, uniforms.opacity);

    if (f.feathered) {
        // Coverage falls to 0 over featherWidth at the quad's edges.
        const float* gx = s.varying(2);
        const float* gy = s.varying(3);
        const float fx = uniforms.featherWidth.x, fy = uniforms.featherWidth.y;
        for (uint32_t i = 0; i < n; ++i) {
            // The distance to the nearer edge over the feather width: with a width of 0.1, a
            // position of 0.95 is 0.05 from its edge and gets 0.5. A width of 0 or less leaves
            // that axis unfeathered and avoids the division.
            const float ex = fx > 0 ? std::clamp(std::min(gx[i], 1 - gx[i]) / fx, 0.0f, 1.0f) : 1.0f;
            const float ey = fy > 0 ? std::clamp(std::min(gy[i], 1 - gy[i]) / fy, 0.0f, 1.0f) : 1.0f;
            // The axes multiply, so a corner pixel at 0.5 on both keeps a quarter of its coverage.
            k[i] *= ex * ey;
        }
    }

    if (f.clipped) {
        const auto& c = b.value<ClipAreaUniforms>(COMPOSITE_FRAGMENT_CLIP);
        // Clip and grain are evaluated at pixel centres, hence the half added to x and y.
        const float y = static_cast<float>(s.y) + 0.5f;
        for (uint32_t i = 0; i < n; ++i) {
            const float x = static_cast<float>(s.x) + static_cast<float>(i) + 0.5f;
            const float3 p = mul(c.screenToClipAreaParent, x, y, 1);
            // clipArea holds the minimum corner in x and y and the maximum corner in z and w.
            // Points exactly on a border count as inside.
            const bool inside = p.x >= c.clipArea.x && p.y >= c.clipArea.y && p.x <= c.clipArea.z && p.y <= c.clipArea.w;
            k[i] = inside ? k[i] : 0.0f;
        }
    }

    // A mask that could not be bound masks nothing.
    if (f.masked && b.texture(COMPOSITE_TEXTURE_MASK)) {
        alignas(64) float mask[4][MAX_SPAN_LENGTH];
        s.sampleTexture(COMPOSITE_TEXTURE_MASK, 0, 0, 1, {mask[0], mask[1], mask[2], mask[3]});
        const float inverted = b.value<MaskedCompositeUniforms>(COMPOSITE_FRAGMENT_MASK).maskInverted;
        // Only the mask's alpha matters: 0.25 keeps a quarter of the coverage, or three quarters
        // when inverted. The flag is a float, and anything but 0 inverts.
        for (uint32_t i = 0; i < n; ++i) k[i] *= inverted != 0 ? 1 - mask[3][i] : mask[3][i];
    }

    // Without a grain texture or a bound sampler the step is skipped and the coverage stays as it
    // is.
    if (f.grain && b.texture(COMPOSITE_TEXTURE_GRAIN) && sampler) {
        const auto& g = b.value<CompositeGrainUniforms>(COMPOSITE_FRAGMENT_GRAIN);
        const GrainUniforms& gu = g.grainUniforms;
        const Texture& grain = *b.texture(COMPOSITE_TEXTURE_GRAIN);
        alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH];
        alignas(64) float value[4][MAX_SPAN_LENGTH];
        // The lower bound keeps the divisions below finite when the size or the scale is 0.
        const float sizeX = std::max(gu.grainSize.x * gu.grainScale, 1e-6f);
        const float sizeY = std::max(gu.grainSize.y * gu.grainScale, 1e-6f);
        const float y = static_cast<float>(s.y) + 0.5f;
        for (uint32_t i = 0; i < n; ++i) {
            const float3 p = mul(g.screenToSurface, static_cast<float>(s.x) + static_cast<float>(i) + 0.5f, y, 1);
            // The grain repeats over the surface.
            u[i] = p.x / sizeX - std::floor(p.x / sizeX);
            // Subtracting the floor also wraps negative positions the right way: with a size of
            // 100, a position of 250 gives 0.5 and one of -30 gives 0.7.
            v[i] = p.y / sizeY - std::floor(p.y / sizeY);
        }
        float* const planes[4] = {value[0], value[1], value[2], value[3]};
        // Grain is read with the sampler bound to the draw, not with the linear one the inline
        // effects use. Of the four planes only the first is used from here on.
        sampler->sample(grain, u, v, n, planes);
        // The stroke's coverage is its paint level for the height modes.
        shapeGrain(value[0], src[3], n, gu, f.grainBlendMode);
        const float depth = std::clamp(gu.depth, 0.0f, 1.0f);
        // Depth mixes between no grain and full grain: a depth of 0.4 and a value of 0.5 give 1 -
        // 0.4 + 0.2 = 0.8. A depth of 0 leaves k unchanged.
        for (uint32_t i = 0; i < n; ++i) k[i] *= 1 - depth + depth * value[0][i];
    }

    if (f.tinted) {
        // The tint replaces the source colour and keeps only its alpha. It is multiplied by that
        // alpha so the planes stay premultiplied.
        const float3 t = b.value<TintUniforms>(COMPOSITE_FRAGMENT_TINT).tint;
        for (uint32_t i = 0; i < n; ++i) {
            src[0][i] = t.x * src[3][i];
            src[1][i] = t.y * src[3][i];
            src[2][i] = t.z * src[3][i];
        }
    }

    // Comes after the tint, so a tinted source has its tint adjusted. It does not depend on
    // whether sampleThroughEffects did the sampling.
    if (effects && effects->adjustmentsEnabled) color_effects::adjust(effects->adjustments, source.planes(), n);

    const ConstColorPlanes destination = s.destination(0);
    const ColorPlanes out = s.color(0);

    if (f.selectionId) {
        // Ids are colours: what the source covers takes its colour, opaque and unblended.
        for (uint32_t i = 0; i < n; ++i) {
            const float a = src[3][i] * k[i];
            // A hard threshold keeps ids from mixing at soft edges: alpha 0.8 with k 0.7 is 0.56
            // and writes the id, while with k 0.5 it is 0.4 and the destination stays.
            const bool covered = a >= 0.5f;
            // The id is stored straight, so the premultiplied source is divided by its alpha. Zero
            // alpha gets 0 here and fails the threshold anyway.
            const float inv = src[3][i] > 0 ? 1 / src[3][i] : 0.0f;
            out.r[i] = covered ? src[0][i] * inv : destination.r[i];
            out.g[i] = covered ? src[1][i] * inv : destination.g[i];
            out.b[i] = covered ? src[2][i] * inv : destination.b[i];
            out.a[i] = covered ? 1.0f : destination.a[i];
        }
        return;
    }

    if (f.dualBrush) {
        // The destination (the main stroke) is kept where the source covers it.
        for (uint32_t i = 0; i < n; ++i) {
            // The source's colour is ignored. All four destination channels take the same factor,
            // so the result stays premultiplied.
            const float a = src[3][i] * k[i];
            out.r[i] = destination.r[i] * a;
            out.g[i] = destination.g[i] * a;
            out.b[i] = destination.b[i] * a;
            out.a[i] = destination.a[i] * a;
        }
        return;
    }

    if (f.linearBlend) {
        // The destination is read-only here, so its linear form goes into a local copy; the source
        // is converted in place.
        alignas(64) float dst[4][MAX_SPAN_LENGTH];
        const float* const dIn[4] = {destination.r, destination.g, destination.b, destination.a};
        float* const dLinear[4] = {dst[0], dst[1], dst[2], dst[3]};
        transferPremultiplied(dIn, dLinear, n, srgbToLinear);
        const float* const sIn[4] = {src[0], src[1], src[2], src[3]};
        transferPremultiplied(sIn, source.planes(), n, srgbToLinear);
        // Alpha and k are not colour and pass through the transfer untouched, so coverage means
        // the same here as in the direct blend below.
        blend({src[0], src[1], src[2], src[3]}, k, {dst[0], dst[1], dst[2], dst[3]}, out, n);
        const float* const oIn[4] = {out.r, out.g, out.b, out.a};
        // The result is encoded in place, which transferPremultiplied allows.
        transferPremultiplied(oIn, out.planes(), n, linearToSrgb);
        return;
    }

    blend({src[0], src[1], src[2], src[3]}, k, destination, out, n);
}

// One fragment entry per blend function: the blend mode and alpha lock are chosen when the
// function is made; the remaining constants are read when a thread meets a pipeline's spans.
constexpr int BLEND_SLOTS = 64;
// A fragment entry is a bare function pointer and cannot carry the blend function with it, so each
// entry finds its own here by slot number. makeCompositeFragment fills the table before it hands
// out any entry. The 32 modes, each with and without alpha lock, use all 64 slots.
std::array<CompositeBlendFunction, BLEND_SLOTS> gSlotBlends{};

Features featuresOf(const FunctionConstantValues& c) {
    Features f;
    f.clipped = c.boolOr(COMPOSITE_CLIPPED, false);
    // Only the value 1 turns the feather on; any other mode draws hard edges.
    f.feathered = c.intOr(COMPOSITE_AA_MODE, 0) == 1;
    f.masked = c.boolOr(COMPOSITE_MASKED, false);
    f.tinted = c.boolOr(COMPOSITE_TINTED, false);
    f.linearBlend = c.boolOr(COMPOSITE_LINEAR_BLEND, false);
    f.grain = c.boolOr(COMPOSITE_GRAIN_BLEND, false);
    f.grainBlendMode = c.intOr(COMPOSITE_GRAIN_BLEND_MODE, 0);
    f.selectionId = c.boolOr(COMPOSITE_SELECTION_ID_RENDERING, false);
    f.effects = c.boolOr(COMPOSITE_EFFECTS, false);
    f.dualBrush = c.boolOr(COMPOSITE_DUAL_BRUSH, false);
    return f;
}

// The features of the last constants a thread met: a draw's spans share their pipeline's
// constants, so they are read once per run of spans, not once per span.
const Features& featuresFor(const FunctionConstantValues& c) {
    struct Last {
        const FunctionConstantValues* address = nullptr;
        FunctionConstantValues values;
        Features features;
    };
    thread_local Last last;
    // The address alone is not enough, since another set of constants can later live at the same
    // place, so the values are compared as well. The null address makes a thread's first call
    // always fill the cache.
    if (last.address != &c || !(last.values == c)) {
        last.features = featuresOf(c);
        last.address = &c;
        last.values = c;
    }
    // Refers to this thread's cache and holds these features only until the thread asks for other
    // constants.
    return last.features;
}

// The slot is a template argument, so each instantiation is a separate function with an address of
// its own.
template <int SLOT>
void compositeFragmentSlot(FragmentSpan& s) {
    compositeFragment(s, gSlotBlends[SLOT], featuresFor(s.bindings().constants()));
}

// Expands to the addresses of slots 0 to N - 1 in order, so that position i in the table is the
// entry for slot i.
template <size_t... I>
constexpr std::array<FragmentFunctionPointer, sizeof...(I)> slotEntries(std::index_sequence<I...>) {
    return {&compositeFragmentSlot<int(I)>...};
}
constexpr auto SLOT_ENTRIES = slotEntries(std::make_index_sequence<BLEND_SLOTS>{});

// Packs the two index ranges without a gap: 28 gives slots 56 and 57, 200 gives 58 and 59, and 202
// with alpha lock gives 63. Valid only for indices that isCompositeBlendIndex accepts.
int slotOf(int32_t blendIndex, bool alphaLock) {
    const int mode = blendIndex <= 28 ? blendIndex : 29 + (blendIndex - 200);
    return mode * 2 + (alphaLock ? 1 : 0);
}

// The opacity of a plain composite's draw; NaN where the uniforms are not bound.
float compositeOpacity(const Bindings& b) {
    // A buffer too short for the uniforms counts as not bound.
    if (b.bufferLength(COMPOSITE_FRAGMENT_UNIFORMS) < sizeof(CompositeUniforms) || !b.buffer(COMPOSITE_FRAGMENT_UNIFORMS))
        return std::numeric_limits<float>::quiet_NaN();
    return b.value<CompositeUniforms>(COMPOSITE_FRAGMENT_UNIFORMS).opacity;
}

// A normal composite without alpha lock or any of the features does nothing but lay the
// source's sample, scaled by the opacity, over the destination.
bool isPlainComposite(const FunctionConstantValues& c, int32_t blendIndex, bool alphaLock) {
    // grainBlendMode is left out of the test because it has no effect without grain. A new feature
    // has to be added to the test, or its draws would be treated as plain ones.
    const Features f = featuresOf(c);
    return blendIndex == 0 && !alphaLock && !f.clipped && !f.feathered && !f.masked && !f.tinted && !f.linearBlend &&
           !f.grain && !f.selectionId && !f.effects && !f.dualBrush;
}

Result<FragmentFunction> makeCompositeFragment(const FunctionConstantValues& c) {
    static std::once_flag filled;
    // Pipelines may be made on several threads; the first caller fills the whole table and the
    // others wait for it. The list must name every index slotOf can be given.
    std::call_once(filled, [] {
        for (int32_t index : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 200, 201, 202})
            for (bool lock : {false, true}) gSlotBlends[size_t(slotOf(index, lock))] = compositeBlendFunction(index, lock);
    });
    const int32_t blendIndex = c.intOr(COMPOSITE_BLEND_MODE, 0);
    // Has to come before slotOf: an index of 29 would give slot -284, far outside the table.
    if (!isCompositeBlendIndex(blendIndex))
        return Error::invalid("composite_fragment: no blend mode has the index " + std::to_string(blendIndex));
    const bool alphaLock = c.boolOr(COMPOSITE_ALPHA_LOCK, false);
    FragmentFunction f{.entry = SLOT_ENTRIES[size_t(slotOf(blendIndex, alphaLock))], .attachments = COLOR_ATTACHMENT_0};
    // Describes the draw as a texture laid over the target, with the same texture, sampler and
    // varyings that compositeFragment samples. The ordinary entry stays set beside it.
    if (isPlainComposite(c, blendIndex, alphaLock))
        f.blendsTextureOver = TextureOver{.copy = {.texture = COMPOSITE_TEXTURE_SOURCE, .sampler = 0, .u = 0, .v = 1},
                                          .opacity = &compositeOpacity};
    return f;
}

// ---- premultiply --------------------------------------------------------------------------

void premultiplyVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<PremultiplyVertex>(0);
    precondition(vertexId < vertices.size(), "premultiply_vertex: vertex index beyond the vertex buffer");
    // Positions are taken as clip coordinates already; there is no matrix and no varying.
    out.position[0] = vertices[vertexId].position[0];
    out.position[1] = vertices[vertexId].position[1];
    out.position[2] = 0;
    out.position[3] = 1;
}

// The target is its own input: the colour is read from the destination and written back multiplied
// by alpha. Each run multiplies again, so it must be applied once to straight colour.
void premultiplyFragment(FragmentSpan& s) {
    const ConstColorPlanes d = s.destination(0);
    const ColorPlanes o = s.color(0);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float a = d.a[i];
        o.r[i] = d.r[i] * a;
        o.g[i] = d.g[i] * a;
        o.b[i] = d.b[i] * a;
        o.a[i] = a;
    }
}

void unpremultiplyFragment(FragmentSpan& s) {
    const ConstColorPlanes d = s.destination(0);
    const ColorPlanes o = s.color(0);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float a = d.a[i];
        // The inverse of the premultiply, so 0.25 at alpha 0.5 becomes 0.5. Where alpha is 0 the
        // colour cannot be recovered and becomes 0.
        const float inv = a > 0 ? 1 / a : 0.0f;
        o.r[i] = d.r[i] * inv;
        o.g[i] = d.g[i] * inv;
        o.b[i] = d.b[i] * inv;
        o.a[i] = a;
    }
}

// These objects register the functions under their names during static initialisation. The
// composite pair goes in as factories because function constants choose the entry; the premultiply
// functions have a single form and are registered ready-made.
const ShaderRegistration COMPOSITE_VERTEX("composite_vertex", VertexFactory(&makeCompositeVertex));
const ShaderRegistration COMPOSITE_FRAGMENT("composite_fragment", FragmentFactory(&makeCompositeFragment));
const ShaderRegistration PREMULTIPLY_VERTEX("premultiply_vertex", VertexFunction{&premultiplyVertex, 0});
const ShaderRegistration PREMULTIPLY_FRAGMENT("premultiply_fragment", FragmentFunction{.entry = &premultiplyFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration UNPREMULTIPLY_FRAGMENT("unpremultiply_fragment", FragmentFunction{.entry = &unpremultiplyFragment, .attachments = COLOR_ATTACHMENT_0});

}  // namespace

}  // namespace pemlark::gpu
