// The composite variants' shaders: "composite_blit_vertex" and "composite_blit_fragment" (a
// texture replacing a rectangle of the target), "batched_composite_vertex" and
// "batched_composite_fragment" (one geometry per instance matrix, blended in the fragment
// function by the blend mode of function constant 0), "clear_composite_vertex" and
// "clear_composite_fragment" (a flat colour, premultiplied, for source-over blending), and
// "mask_fragment" (the target kept in proportion to a mask's coverage, or to its complement when
// the bool constant 0 is set; drawn with "blit_vertex").
#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>

namespace pemlark::gpu {

using namespace shader;

namespace {


// Linear, clamped to the edge: a source of the rectangle's size is copied texel for texel.
const SamplerState& ownSampler() {
    // Built on first use, which C++ makes thread-safe for a local static, and kept for the rest of
    // the program, so the returned reference stays valid.
    static const SamplerState sampler([] {
        SamplerDescriptor d;
        d.minFilter = d.magFilter = SamplerMinMagFilter::linear;
        d.label = "composite variants";
        return d;
    }());
    return sampler;
}

// The message comes from the caller, so a failed check names the shader that was drawn. The
// reference points into the bound vertex buffer.
const CompositeVertex& vertexAt(const Bindings& b, uint32_t vertexId, const char* message) {
    const auto vertices = b.array<CompositeVertex>(0);
    precondition(vertexId < vertices.size(), message);
    return vertices[vertexId];
}

// The matrix is 3x3 on (x, y, 1), so its third result is the clip-space w and depth is a constant
// 0.
void place(const float3x3& mvp, const CompositeVertex& v, VertexOutput& out) {
    const float3 p = mul(mvp, v.position[0], v.position[1], 1);
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = 0;
    out.position[3] = p.z;
}

// Texture `index` along varyings 0 and 1; an unbound texture is transparent black.
void sampleVaryings(const FragmentSpan& s, const Texture* texture, const SamplerState& sampler, float* const* out) {
    if (!texture || !texture->hasMemory()) {
        for (int c = 0; c < 4; ++c) std::fill_n(out[c], s.count, 0.0f);
        return;
    }
    // On an affine span the coordinates change by a constant step, so a start and a step per axis
    // describe them all. Otherwise the per-pixel coordinates are passed.
    if (s.isAffine())
        sampler.sampleLine(*texture, s.varyingStart(0), s.varyingStart(1), s.varyingDx(0), s.varyingDx(1), s.count, out);
    else
        sampler.sample(*texture, s.varying(0), s.varying(1), s.count, out);
}

// ---- composite blit -----------------------------------------------------------------------

void compositeBlitVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const CompositeVertex& v = vertexAt(b, vertexId, "composite_blit_vertex: vertex index beyond the vertex buffer");
    place(b.value<CompositeBlitUniforms>(1).mvp, v, out);
    out.varyings[0] = v.uv[0];
    out.varyings[1] = v.uv[1];
}

void compositeBlitFragment(FragmentSpan& s) {
    // Samples straight into the target's planes without reading the destination, so alpha is
    // replaced along with the colour. An unbound texture therefore clears the rectangle.
    sampleVaryings(s, s.bindings().texture(0), ownSampler(), s.color(0).planes());
}

// ---- batched composite --------------------------------------------------------------------

void batchedCompositeVertex(const Bindings& b, uint32_t vertexId, uint32_t instanceId, VertexOutput& out) {
    const CompositeVertex& v = vertexAt(b, vertexId, "batched_composite_vertex: vertex index beyond the vertex buffer");
    const auto matrices = b.array<float3x3>(1);
    precondition(instanceId < matrices.size(), "batched_composite_vertex: instance beyond the matrix buffer");
    // Instances differ only in their matrix; all of them share the vertices and the texture
    // coordinates.
    place(matrices[instanceId], v, out);
    out.varyings[0] = v.uv[0];
    out.varyings[1] = v.uv[1];
}

void batchedCompositeFragment(FragmentSpan& s, CompositeBlendFunction blend) {
    const uint32_t n = s.count;
    const Bindings& b = s.bindings();
    alignas(64) float src[4][MAX_SPAN_LENGTH];
    alignas(64) float k[MAX_SPAN_LENGTH];
    const ColorPlanes source{src[0], src[1], src[2], src[3]};
    const SamplerState* sampler = b.sampler(0);
    // The sampler bound to the draw is preferred, and the file's own linear one stands in when
    // there is none.
    sampleVaryings(s, b.texture(0), sampler ? *sampler : ownSampler(), source.planes());
    // Coverage is the opacity alone, one value for the whole batch; there is no feather, clip or
    // mask here.
    std::fill_n(k, n, b.value<BatchedCompositeUniforms>(0).opacity);
    blend({src[0], src[1], src[2], src[3]}, k, s.destination(0), s.color(0), n);
}

// One entry per blend mode, chosen when the function is made.
constexpr int BATCHED_SLOTS = 32;
// Lets the plain function pointers below find their blend function by slot. It is filled by
// makeBatchedCompositeFragment before an entry is returned.
std::array<CompositeBlendFunction, BATCHED_SLOTS> gBatchedBlends{};

// Closes the gap between the two index ranges: 28 stays 28, 200 becomes 29 and 202 becomes 31, the
// last of the 32 slots. Other indices must be rejected before this is called.
int batchedSlotOf(int32_t blendIndex) { return blendIndex <= 28 ? blendIndex : 29 + (blendIndex - 200); }

template <int SLOT>
void batchedCompositeFragmentSlot(FragmentSpan& s) {
    batchedCompositeFragment(s, gBatchedBlends[SLOT]);
}

template <size_t... I>
constexpr std::array<FragmentFunctionPointer, sizeof...(I)> batchedEntries(std::index_sequence<I...>) {
    return {&batchedCompositeFragmentSlot<int(I)>...};
}
// One instantiation per slot, in slot order, so the same number picks the entry here and the blend
// function in gBatchedBlends.
constexpr auto BATCHED_ENTRIES = batchedEntries(std::make_index_sequence<BATCHED_SLOTS>{});

Result<FragmentFunction> makeBatchedCompositeFragment(const FunctionConstantValues& c) {
    static std::once_flag filled;
    // Runs once however many threads make pipelines. Every slot gets the variant without alpha
    // lock, which the batched composite does not offer.
    std::call_once(filled, [] {
        for (int32_t index = 0; index <= 28; ++index) gBatchedBlends[size_t(batchedSlotOf(index))] = compositeBlendFunction(index, false);
        for (int32_t index = 200; index <= 202; ++index)
            gBatchedBlends[size_t(batchedSlotOf(index))] = compositeBlendFunction(index, false);
    });
    const int32_t blendIndex = c.intOr(0, 0);
    // An absent constant means index 0. The check keeps an index from the gap, which batchedSlotOf
    // would turn into a negative slot, away from the table.
    if (!isCompositeBlendIndex(blendIndex))
        return Error::invalid("batched_composite_fragment: no blend mode has the index " + std::to_string(blendIndex));
    return FragmentFunction{.entry = BATCHED_ENTRIES[size_t(batchedSlotOf(blendIndex))], .attachments = COLOR_ATTACHMENT_0};
}

// ---- clear composite ----------------------------------------------------------------------

// Varyings 0-1: the geometry position, for the edge feather.
void clearCompositeVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const CompositeVertex& v = vertexAt(b, vertexId, "clear_composite_vertex: vertex index beyond the vertex buffer");
    place(b.value<ClearCompositeUniforms>(1).mvp, v, out);
    out.varyings[0] = v.position[0];
    out.varyings[1] = v.position[1];
}

void clearCompositeFragment(FragmentSpan& s) {
    const uint32_t n = s.count;
    const auto& u = s.bindings().value<ClearCompositeUniforms>(0);
    const ColorPlanes o = s.color(0);
    const float fx = u.featherWidth.x, fy = u.featherWidth.y;
    // A null pointer stands for an axis without feather. Its varying is then not fetched, and fx
    // or fy is never used as a divisor when it is 0 or less.
    const float* gx = fx > 0 ? s.varying(0) : nullptr;
    const float* gy = fy > 0 ? s.varying(1) : nullptr;
    // A span that lies a feather's width inside every edge takes the colour whole (each factor
    // clamps to 1): most of a large quad.
    const auto inside = [n](const float* g, float f) {
        // Every pixel is tested, with no early exit, which keeps the loop free of branches. With a
        // feather of 0.1 the span passes when all its positions lie between 0.1 and 0.9.
        bool all = true;
        for (uint32_t i = 0; i < n; ++i)
            all &= std::min(g[i], 1 - g[i]) >= f;
        return all;
    };
    if ((!gx || inside(gx, fx)) && (!gy || inside(gy, fy))) {
        // The uniform colour is straight, so it is premultiplied here once for the whole span.
        const float a = u.color.w;
        std::fill_n(o.r, n, u.color.x * a);
        std::fill_n(o.g, n, u.color.y * a);
        std::fill_n(o.b, n, u.color.z * a);
        std::fill_n(o.a, n, a);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // The feather scales alpha first and the colour is then multiplied by the result, which
        // keeps the output premultiplied: red 0.8 at alpha 0.5, halfway through the feather, gives
        // alpha 0.25 and red 0.2.
        float a = u.color.w;
        if (gx) a *= std::clamp(std::min(gx[i], 1 - gx[i]) / fx, 0.0f, 1.0f);
        if (gy) a *= std::clamp(std::min(gy[i], 1 - gy[i]) / fy, 0.0f, 1.0f);
        o.r[i] = u.color.x * a;
        o.g[i] = u.color.y * a;
        o.b[i] = u.color.z * a;
        o.a[i] = a;
    }
}

// ---- alpha mask ---------------------------------------------------------------------------

template <bool INVERTED>
void maskFragment(FragmentSpan& s) {
    const uint32_t n = s.count;
    alignas(64) float mask[4][MAX_SPAN_LENGTH];
    float* const planes[4] = {mask[0], mask[1], mask[2], mask[3]};
    // An unbound mask reads as alpha 0, so the plain form clears the target and the inverted form
    // keeps it whole. This differs from compositeFragment, where an unbound mask is skipped.
    sampleVaryings(s, s.bindings().texture(0), ownSampler(), planes);
    const ConstColorPlanes d = s.destination(0);
    const ColorPlanes o = s.color(0);
    for (uint32_t i = 0; i < n; ++i) {
        // Only the mask's alpha counts. Scaling all four channels by the same k keeps a
        // premultiplied target premultiplied.
        const float k = INVERTED ? 1 - mask[3][i] : mask[3][i];
        o.r[i] = d.r[i] * k;
        o.g[i] = d.g[i] * k;
        o.b[i] = d.b[i] * k;
        o.a[i] = d.a[i] * k;
    }
}

// The inversion is settled when the function is made, so the pixel loop does not test it.
Result<FragmentFunction> makeMaskFragment(const FunctionConstantValues& c) {
    return FragmentFunction{.entry = c.boolOr(0, false) ? &maskFragment<true> : &maskFragment<false>, .attachments = COLOR_ATTACHMENT_0};
}

// The 2 is the number of varyings the vertex function writes, and the fragment function reads the
// same two; this holds for the three vertex functions registered here.
const ShaderRegistration COMPOSITE_BLIT_VERTEX("composite_blit_vertex", VertexFunction{&compositeBlitVertex, 2});
// Its sampler is the linear quad sampler's twin, so a span reading whole texels copies them.
const ShaderRegistration COMPOSITE_BLIT_FRAGMENT("composite_blit_fragment",
                                                 FragmentFunction{.entry = &compositeBlitFragment,
                                                                  .copiesTexture = TextureCopy{.texture = 0,
                                                                                               .sampler = TextureCopy::OWN_LINEAR_SAMPLER},
                                                                  .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration BATCHED_COMPOSITE_VERTEX("batched_composite_vertex", VertexFunction{&batchedCompositeVertex, 2});
const ShaderRegistration BATCHED_COMPOSITE_FRAGMENT("batched_composite_fragment",
                                                    FragmentFactory(&makeBatchedCompositeFragment));
const ShaderRegistration CLEAR_COMPOSITE_VERTEX("clear_composite_vertex", VertexFunction{&clearCompositeVertex, 2});
const ShaderRegistration CLEAR_COMPOSITE_FRAGMENT("clear_composite_fragment", FragmentFunction{.entry = &clearCompositeFragment, .attachments = COLOR_ATTACHMENT_0});
// Registered as a factory, like the batched fragment, because a function constant selects the
// entry.
const ShaderRegistration MASK_FRAGMENT("mask_fragment", FragmentFactory(&makeMaskFragment));

}  // namespace

}  // namespace pemlark::gpu
