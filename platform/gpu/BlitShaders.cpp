// Full-target passes: "blit_vertex" with "blit_fragment", "fxaa_fragment" and "ssaa8_fragment",
// and "clear_vertex" with "clear_fragment" and "clear_color_fragment". The blit fragments take
// no host-side sampler: they sample with their own (linear, clamped to the edge), which copies
// a source of the target's size exactly, texel centre on texel centre.
//
// Varyings of "blit_vertex": 0-1 texture coordinates.
#include "platform/gpu/Library.hpp"
#include "platform/gpu/PixelFormat.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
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

template <class T>
bool allEqual(const std::byte* row, size_t count, const std::byte* value) {
    T first, texel;
    std::memcpy(&first, value, sizeof(T));
    bool equal = true;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&texel, row + i * sizeof(T), sizeof(T));
        equal &= texel == first;
    }
    return equal;
}

// Whether the lines from (u0, v0 + k ty) for k = -1, 0, 1 read whole texels inside the texture
// that all hold the same bytes.
bool oneTexelValue(const SamplerState& sampler, const Texture& texture, float u0, float v0, float du, float dv,
                   float ty, size_t count) {
    const size_t bpp = bytesPerPixel(texture.pixelFormat());
    if (bpp != 4 && bpp != 8)
        return false;
    // The middle line first: most spans that are not flat end there.
    const std::byte* value = nullptr;
    for (const int r : {0, -1, 1}) {
        int64_t x = 0, y = 0;
        if (!sampler.wholeTexelRow(texture, u0, v0 + float(r) * ty, du, dv, count, x, y) || x < 0 || y < 0 ||
            x + int64_t(count) > int64_t(texture.levelWidth(0)) || y >= int64_t(texture.levelHeight(0)))
            return false;
        const std::byte* row = texture.texels(0) + size_t(y) * texture.bytesPerRow(0) + size_t(x) * bpp;
        if (!value)
            value = row;
        if (!(bpp == 4 ? allEqual<uint32_t>(row, count, value) : allEqual<uint64_t>(row, count, value)))
            return false;
    }
    return true;
}

// Fast approximate anti-aliasing: where the local contrast is high, the pixel is blurred along
// the edge direction found from its diagonal neighbours. On an affine span (every full-target
// pass) the centre and its eight neighbours are rows that follow the texel grid, read as rows;
// the four taps along the edge are taken only at the pixels found on an edge. The loops over the
// span carry no branch and call nothing (no copy a sanitizer's runtime would check), so that
// they vectorise.
void fxaaFragment(FragmentSpan& s) {
    constexpr float EDGE_THRESHOLD = 0.125f, EDGE_THRESHOLD_MIN = 0.0312f;
    constexpr float REDUCE_MUL = 1.0f / 8, REDUCE_MIN = 1.0f / 128, SPAN_MAX = 8;
    const uint32_t n = s.count;
    const ColorPlanes o = s.color(0);
    float* const out[4] = {o.planes()[0], o.planes()[1], o.planes()[2], o.planes()[3]};
    const Texture* texture = s.bindings().texture(0);
    if (!texture || !texture->hasMemory()) {
        for (int c = 0; c < 4; ++c) std::fill_n(out[c], n, 0.0f);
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
    const auto lumaRow = [](const float* const* rgb, uint32_t count, float* into) {
        const float *r = rgb[0], *g = rgb[1], *b = rgb[2];
        for (uint32_t i = 0; i < count; ++i) into[i] = luma(r[i], g[i], b[i]);
    };

    // Lumas of the centre and its eight neighbours: N, S, E, W, NW, NE, SW, SE. The centre's
    // texels are the output wherever no edge is found.
    const float* lumaOf[9];
    alignas(64) float rowLuma[3][MAX_SPAN_LENGTH + 2];
    alignas(64) float neighbour[9][MAX_SPAN_LENGTH];
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    if (affine && std::fabs(du * w - 1.0f) * float(n + 2) < TEXEL_SNAP && std::fabs(dv * h) * float(n + 2) < TEXEL_SNAP) {
        // One texel a pixel along a row: the rows above, through and below the span, a texel
        // longer at each end, hold all nine.
        alignas(64) float row[4][MAX_SPAN_LENGTH + 2];
        float* const rowPlanes[4] = {row[0], row[1], row[2], row[3]};
        const auto readRow = [&](int r) {
            sampler.sampleLine(*texture, u0 - tx, v0 + float(r - 1) * ty, du, dv, n + 2, rowPlanes);
        };
        const auto centreOut = [&] {
            for (uint32_t i = 0; i < n; ++i) {
                out[0][i] = row[0][i + 1];
                out[1][i] = row[1][i + 1];
                out[2][i] = row[2][i + 1];
                out[3][i] = row[3][i + 1];
            }
        };
        // Three rows of one texel value have no edge: their output is the middle row.
        if (oneTexelValue(sampler, *texture, u0 - tx, v0, du, dv, ty, n + 2)) {
            readRow(1);
            centreOut();
            return;
        }
        for (int r = 0; r < 3; ++r) {
            readRow(r);
            lumaRow(rowPlanes, n + 2, rowLuma[r]);
            if (r == 1)
                centreOut();
        }
        const float* const shifted[9] = {rowLuma[0] + 1, rowLuma[2] + 1, rowLuma[1] + 2, rowLuma[1], rowLuma[0],
                                         rowLuma[0] + 2,  rowLuma[2],     rowLuma[2] + 2, rowLuma[1] + 1};
        for (int k = 0; k < 9; ++k) lumaOf[k] = shifted[k];
    } else {
        sampleShifted(0, 0, out);
        const float offsets[8][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        alignas(64) float tap[4][MAX_SPAN_LENGTH];
        float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
        for (int k = 0; k < 8; ++k) {
            sampleShifted(offsets[k][0], offsets[k][1], tapPlanes);
            lumaRow(tapPlanes, n, neighbour[k]);
        }
        lumaRow(out, n, neighbour[8]);
        for (int k = 0; k < 9; ++k) lumaOf[k] = neighbour[k];
    }

    // The lumas' range around each pixel (the minimum and maximum as min_element and
    // max_element take them, the centre first), and whether it is on an edge.
    alignas(64) float rangeMin[MAX_SPAN_LENGTH], rangeMax[MAX_SPAN_LENGTH];
    alignas(64) uint32_t onEdge[MAX_SPAN_LENGTH];
    {
        const float *lN = lumaOf[0], *lS = lumaOf[1], *lE = lumaOf[2], *lW = lumaOf[3];
        const float *nw = lumaOf[4], *ne = lumaOf[5], *sw = lumaOf[6], *se = lumaOf[7], *m = lumaOf[8];
        for (uint32_t i = 0; i < n; ++i) {
            float mn = m[i], mx = m[i];
            for (const float l : {lN[i], lS[i], lE[i], lW[i], nw[i], ne[i], sw[i], se[i]}) {
                mn = std::min(mn, l);
                mx = std::max(mx, l);
            }
            rangeMin[i] = mn;
            rangeMax[i] = mx;
            onEdge[i] = (mx - mn) >= std::max(EDGE_THRESHOLD_MIN, mx * EDGE_THRESHOLD) ? 1u : 0u;
        }
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) count += onEdge[i];
    if (count == 0)
        return;
    // The pixels on an edge, with their direction along it.
    alignas(64) uint32_t edges[MAX_SPAN_LENGTH];
    count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        edges[count] = i;
        count += onEdge[i];
    }
    alignas(64) float dirX[MAX_SPAN_LENGTH], dirY[MAX_SPAN_LENGTH];
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t i = edges[j];
        const float nw = lumaOf[4][i], ne = lumaOf[5][i], sw = lumaOf[6][i], se = lumaOf[7][i];
        const float dx = -((nw + ne) - (sw + se));
        const float dy = (nw + sw) - (ne + se);
        const float reduce = std::max((nw + ne + sw + se) * 0.25f * REDUCE_MUL, REDUCE_MIN);
        const float scale = 1.0f / (std::min(std::fabs(dx), std::fabs(dy)) + reduce);
        dirX[j] = std::clamp(dx * scale, -SPAN_MAX, SPAN_MAX) * tx;
        dirY[j] = std::clamp(dy * scale, -SPAN_MAX, SPAN_MAX) * ty;
    }

    // Two taps inside the edge (A) and two further out (B), each the sum of its halves from zero.
    alignas(64) float a[4][MAX_SPAN_LENGTH], bb[4][MAX_SPAN_LENGTH];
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
        float(*sum)[MAX_SPAN_LENGTH] = k < 2 ? a : bb;
        for (int c = 0; c < 4; ++c)
            for (uint32_t j = 0; j < count; ++j) sum[c][j] = (k % 2 == 0 ? 0.0f : sum[c][j]) + tap[c][j] * 0.5f;
    }
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t i = edges[j];
        float rgbaB[4];
        for (int c = 0; c < 4; ++c) rgbaB[c] = a[c][j] * 0.5f + bb[c][j] * 0.5f;
        const float lumaB = luma(rgbaB[0], rgbaB[1], rgbaB[2]);
        const bool outside = lumaB < rangeMin[i] || lumaB > rangeMax[i];
        for (int c = 0; c < 4; ++c) out[c][i] = outside ? a[c][j] : rgbaB[c];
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
