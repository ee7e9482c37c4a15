// Full-target passes: "blit_vertex" with "blit_fragment", "fxaa_fragment" and "ssaa8_fragment",
// and "clear_vertex" with "clear_fragment" and "clear_color_fragment". The blit fragments take
// no host-side sampler: they sample with their own (linear, clamped to the edge), which copies
// a source of the target's size exactly, texel centre on texel centre.
//
// Varyings of "blit_vertex": 0-1 texture coordinates.
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark::gpu {

using namespace shader;

void quadVertex(const Bindings& b, uint32_t vertexId, VertexOutput& out, const char* function) {
    const auto vertices = b.array<CompositeVertex>(0);
    if (vertexId >= vertices.size())
        fatalError(std::string(function) + ": vertex index beyond the vertex buffer");
    const CompositeVertex& v = vertices[vertexId];
    out.position[0] = v.position[0];
    out.position[1] = v.position[1];
    out.position[2] = 0;
    out.position[3] = 1;
    out.varyings[0] = v.uv[0];
    out.varyings[1] = v.uv[1];
}

const SamplerState& linearQuadSampler() {
    static const SamplerState sampler([] {
        SamplerDescriptor d;
        d.minFilter = d.magFilter = SamplerMinMagFilter::linear;
        d.label = "linear quad";
        return d;
    }());
    return sampler;
}

namespace {

// How far a line's step may stray from one texel a sample, over its length, and still read the
// texel grid (the sampler's own row reading snaps as closely).
constexpr float TEXEL_SNAP = 1.0f / 1024.0f;

void blitVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "blit_vertex");
}

// Samples texture `index` along the span's texture coordinates; an unbound texture is
// transparent black.
void sampleSource(const FragmentSpan& s, int index, float* const* out) {
    const Texture* texture = s.bindings().texture(index);
    if (!texture || !texture->hasMemory()) {
        for (int c = 0; c < 4; ++c) std::fill_n(out[c], s.count, 0.0f);
        return;
    }
    if (s.isAffine()) {
        linearQuadSampler().sampleLine(*texture, s.varyingStart(0), s.varyingStart(1), s.varyingDx(0), s.varyingDx(1),
                                 s.count, out);
    } else {
        linearQuadSampler().sample(*texture, s.varying(0), s.varying(1), s.count, out);
    }
}

void blitFragment(FragmentSpan& s) { sampleSource(s, 0, s.color(0).planes()); }

// The mean of the eight sources.
void ssaa8Fragment(FragmentSpan& s) {
    alignas(64) float sample[4][MAX_SPAN_LENGTH];
    float* const planes[4] = {sample[0], sample[1], sample[2], sample[3]};
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c) std::fill_n(o.planes()[c], s.count, 0.0f);
    for (int t = 0; t < 8; ++t) {
        sampleSource(s, t, planes);
        for (int c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < s.count; ++i) o.planes()[c][i] += sample[c][i] * 0.125f;
    }
}

float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// Fast approximate anti-aliasing: where the local contrast is high, the pixel is blurred along
// the edge direction found from its diagonal neighbours. On an affine span (every full-target
// pass) the centre and its eight neighbours are rows that follow the texel grid, read as rows;
// the four taps along the edge are taken only at the pixels found on an edge.
void fxaaFragment(FragmentSpan& s) {
    constexpr float EDGE_THRESHOLD = 0.125f, EDGE_THRESHOLD_MIN = 0.0312f;
    constexpr float REDUCE_MUL = 1.0f / 8, REDUCE_MIN = 1.0f / 128, SPAN_MAX = 8;
    const uint32_t n = s.count;
    const ColorPlanes o = s.color(0);
    const Texture* texture = s.bindings().texture(0);
    if (!texture || !texture->hasMemory()) {
        for (int c = 0; c < 4; ++c) std::fill_n(o.planes()[c], n, 0.0f);
        return;
    }
    const SamplerState& sampler = linearQuadSampler();
    const float tx = 1.0f / static_cast<float>(texture->width()), ty = 1.0f / static_cast<float>(texture->height());
    alignas(64) float tu[MAX_SPAN_LENGTH], tv[MAX_SPAN_LENGTH];
    const bool affine = s.isAffine();
    const float u0 = affine ? s.varyingStart(0) : 0, v0 = affine ? s.varyingStart(1) : 0;
    const float du = affine ? s.varyingDx(0) : 0, dv = affine ? s.varyingDx(1) : 0;
    // The span's texels moved by (ox, oy) texels.
    const auto sampleShifted = [&](float ox, float oy, float* const* planes) {
        if (affine) {
            sampler.sampleLine(*texture, u0 + ox * tx, v0 + oy * ty, du, dv, n, planes);
            return;
        }
        const float* u = s.varying(0);
        const float* v = s.varying(1);
        for (uint32_t i = 0; i < n; ++i) {
            tu[i] = u[i] + ox * tx;
            tv[i] = v[i] + oy * ty;
        }
        sampler.sample(*texture, tu, tv, n, planes);
    };

    alignas(64) float centre[4][MAX_SPAN_LENGTH];
    float* const centrePlanes[4] = {centre[0], centre[1], centre[2], centre[3]};
    // Lumas of the centre and its eight neighbours: N, S, E, W, NW, NE, SW, SE.
    const float* lumaOf[9];
    alignas(64) float rowLuma[3][MAX_SPAN_LENGTH + 2];
    alignas(64) float neighbour[9][MAX_SPAN_LENGTH];
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    if (affine && std::fabs(du * w - 1.0f) * float(n + 2) < TEXEL_SNAP && std::fabs(dv * h) * float(n + 2) < TEXEL_SNAP) {
        // One texel a pixel along a row: the rows above, through and below the span, a texel
        // longer at each end, hold all nine.
        alignas(64) float row[4][MAX_SPAN_LENGTH + 2];
        float* const rowPlanes[4] = {row[0], row[1], row[2], row[3]};
        for (int r = 0; r < 3; ++r) {
            sampler.sampleLine(*texture, u0 - tx, v0 + float(r - 1) * ty, du, dv, n + 2, rowPlanes);
            for (uint32_t i = 0; i < n + 2; ++i) rowLuma[r][i] = luma(row[0][i], row[1][i], row[2][i]);
            if (r == 1)
                for (int c = 0; c < 4; ++c) std::copy_n(row[c] + 1, n, centre[c]);
        }
        const float* const shifted[9] = {rowLuma[0] + 1, rowLuma[2] + 1, rowLuma[1] + 2, rowLuma[1], rowLuma[0],
                                         rowLuma[0] + 2,  rowLuma[2],     rowLuma[2] + 2, rowLuma[1] + 1};
        std::copy_n(shifted, 9, lumaOf);
    } else {
        sampleShifted(0, 0, centrePlanes);
        const float offsets[8][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        alignas(64) float tap[4][MAX_SPAN_LENGTH];
        float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
        for (int k = 0; k < 8; ++k) {
            sampleShifted(offsets[k][0], offsets[k][1], tapPlanes);
            for (uint32_t i = 0; i < n; ++i) neighbour[k][i] = luma(tap[0][i], tap[1][i], tap[2][i]);
        }
        for (uint32_t i = 0; i < n; ++i) neighbour[8][i] = luma(centre[0][i], centre[1][i], centre[2][i]);
        for (int k = 0; k < 9; ++k) lumaOf[k] = neighbour[k];
    }

    // The pixels on an edge, with their direction along it and their lumas' range.
    alignas(64) uint32_t edges[MAX_SPAN_LENGTH];
    alignas(64) float dirX[MAX_SPAN_LENGTH], dirY[MAX_SPAN_LENGTH];
    alignas(64) float lumaMin[MAX_SPAN_LENGTH], lumaMax[MAX_SPAN_LENGTH];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float m = lumaOf[8][i];
        const float lN = lumaOf[0][i], lS = lumaOf[1][i], lE = lumaOf[2][i], lW = lumaOf[3][i];
        const float nw = lumaOf[4][i], ne = lumaOf[5][i], sw = lumaOf[6][i], se = lumaOf[7][i];
        const float mn = std::min({m, lN, lS, lE, lW, nw, ne, sw, se});
        const float mx = std::max({m, lN, lS, lE, lW, nw, ne, sw, se});
        if (!((mx - mn) >= std::max(EDGE_THRESHOLD_MIN, mx * EDGE_THRESHOLD)))
            continue;
        const float dx = -((nw + ne) - (sw + se));
        const float dy = (nw + sw) - (ne + se);
        const float reduce = std::max((nw + ne + sw + se) * 0.25f * REDUCE_MUL, REDUCE_MIN);
        const float scale = 1.0f / (std::min(std::fabs(dx), std::fabs(dy)) + reduce);
        edges[count] = i;
        lumaMin[count] = mn;
        lumaMax[count] = mx;
        dirX[count] = std::clamp(dx * scale, -SPAN_MAX, SPAN_MAX) * tx;
        dirY[count] = std::clamp(dy * scale, -SPAN_MAX, SPAN_MAX) * ty;
        ++count;
    }
    for (int c = 0; c < 4; ++c) std::copy_n(centre[c], n, o.planes()[c]);
    if (count == 0)
        return;

    // Two taps inside the edge (A) and two further out (B).
    alignas(64) float a[4][MAX_SPAN_LENGTH], bb[4][MAX_SPAN_LENGTH];
    for (int c = 0; c < 4; ++c) {
        std::fill_n(a[c], count, 0.0f);
        std::fill_n(bb[c], count, 0.0f);
    }
    const float* u = s.varying(0);
    const float* v = s.varying(1);
    const float inner[2] = {1.0f / 3 - 0.5f, 2.0f / 3 - 0.5f};
    const float outer[2] = {-0.5f, 0.5f};
    alignas(64) float tap[4][MAX_SPAN_LENGTH];
    float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
    for (int k = 0; k < 4; ++k) {
        const float t = k < 2 ? inner[k] : outer[k - 2];
        for (uint32_t j = 0; j < count; ++j) {
            tu[j] = u[edges[j]] + dirX[j] * t;
            tv[j] = v[edges[j]] + dirY[j] * t;
        }
        sampler.sample(*texture, tu, tv, count, tapPlanes);
        for (int c = 0; c < 4; ++c)
            for (uint32_t j = 0; j < count; ++j) (k < 2 ? a : bb)[c][j] += tap[c][j] * 0.5f;
    }
    for (uint32_t j = 0; j < count; ++j) {
        float rgbaB[4];
        for (int c = 0; c < 4; ++c) rgbaB[c] = a[c][j] * 0.5f + bb[c][j] * 0.5f;
        const float lumaB = luma(rgbaB[0], rgbaB[1], rgbaB[2]);
        const bool outside = lumaB < lumaMin[j] || lumaB > lumaMax[j];
        for (int c = 0; c < 4; ++c) o.planes()[c][edges[j]] = outside ? a[c][j] : rgbaB[c];
    }
}

void clearVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto vertices = b.array<CompositeVertex>(0);
    precondition(vertexId < vertices.size(), "clear_vertex: vertex index beyond the vertex buffer");
    out.position[0] = vertices[vertexId].position[0];
    out.position[1] = vertices[vertexId].position[1];
    out.position[2] = 0;
    out.position[3] = 1;
}

// Transparent black everywhere.
void clearFragment(FragmentSpan& s) {
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c) std::fill_n(o.planes()[c], s.count, 0.0f);
}

void clearColorFragment(FragmentSpan& s) {
    const float4 color = s.bindings().value<ClearColorUniforms>(0).color;
    const ColorPlanes o = s.color(0);
    std::fill_n(o.r, s.count, color.x);
    std::fill_n(o.g, s.count, color.y);
    std::fill_n(o.b, s.count, color.z);
    std::fill_n(o.a, s.count, color.w);
}

const ShaderRegistration BLIT_VERTEX("blit_vertex", VertexFunction{&blitVertex, 2});
const ShaderRegistration BLIT_FRAGMENT("blit_fragment",
                                        FragmentFunction{.entry = &blitFragment,
                                                         .copiesTexture = TextureCopy{.texture = 0,
                                                                                      .sampler = TextureCopy::OWN_LINEAR_SAMPLER},
                                                         .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration FXAA_FRAGMENT("fxaa_fragment", FragmentFunction{.entry = &fxaaFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration SSAA8_FRAGMENT("ssaa8_fragment", FragmentFunction{.entry = &ssaa8Fragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration CLEAR_VERTEX("clear_vertex", VertexFunction{&clearVertex, 0});
const ShaderRegistration CLEAR_FRAGMENT("clear_fragment", FragmentFunction{.entry = &clearFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration CLEAR_COLOR_FRAGMENT("clear_color_fragment", FragmentFunction{.entry = &clearColorFragment, .attachments = COLOR_ATTACHMENT_0});

}  // namespace

}  // namespace pemlark::gpu
