// The passes that serve tools:
// - "wet_mix_vertex" / "wet_mix_fragment": the unit quad through mvp; the brush's carried colour
//   (the reservoir colour, smeared towards the previous step's colour at texture 0) mixed with the
//   surface's colour at texture 1 by wetness, the step taking attack of that mix. Opaque output.
// - "seamless_texture_vertex" / "seamless_texture_fragment": the source blended with itself
//   shifted by half its size, the shifted copy weighing 1 at the edges and 0 in the middle, so
//   opposite edges meet.
// - "fill_tool_composite_vertex" / "fill_tool_composite_fragment": the fill tool's composite of a
//   coverage texture (its alpha, texture 0) into the target, steered by the function constants
//   of FillToolCompositeConstant; with onlyExpandEdge it writes the grown coverage instead.
//
// Varyings: 0-1 texture coordinates (the fill tool's remapped into its coverage texture).
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/gpu/ToolPassShaderTypes.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark::gpu {

using namespace shader;

namespace {

// The composite vertex at buffer 0 placed by mvp; its texture coordinate taken through uv.
void toolPassVertex(const Bindings& b, uint32_t vertexId, VertexOutput& out, const float3x3& mvp, const float3x3& uv,
                    const char* function) {
    const auto vertices = b.array<CompositeVertex>(0);
    if (vertexId >= vertices.size()) fatalError(std::string(function) + ": vertex index beyond the vertex buffer");
    const CompositeVertex& v = vertices[vertexId];
    const float3 t = mul(uv, v.uv[0], v.uv[1], 1);
    placedVertex(mvp, v.position[0], v.position[1], t.x, t.y, out);
}

// Samples texture `index` at the span's coordinates (moved by du, dv) with the sampler; an
// unbound texture reads transparent black.
void toolPassSample(const FragmentSpan& s, int index, const SamplerState& sampler, float du, float dv,
                    float (*out)[MAX_SPAN_LENGTH]) {
    float* const planes[4] = {out[0], out[1], out[2], out[3]};
    const Texture* texture = s.bindings().texture(index);
    if (!texture || !texture->hasMemory()) {
        for (int c = 0; c < 4; ++c) std::fill_n(planes[c], s.count, 0.0f);
        return;
    }
    alignas(64) float u[MAX_SPAN_LENGTH], v[MAX_SPAN_LENGTH];
    const float* su = s.varying(0);
    const float* sv = s.varying(1);
    for (uint32_t i = 0; i < s.count; ++i) u[i] = su[i] + du, v[i] = sv[i] + dv;
    sampler.sample(*texture, u, v, s.count, planes);
}

void wetMixVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    toolPassVertex(b, vertexId, out, b.value<WetMixUniforms>(1).mvp, float3x3{}, "wet_mix_vertex");
}

void wetMixFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<WetMixUniforms>(0);
    alignas(64) float previous[4][MAX_SPAN_LENGTH], surface[4][MAX_SPAN_LENGTH];
    toolPassSample(s, 0, linearQuadSampler(), 0, 0, previous);
    toolPassSample(s, 1, linearQuadSampler(), 0, 0, surface);
    const ColorPlanes o = s.color(0);
    const float reservoir[3] = {u.reservoirColor.x, u.reservoirColor.y, u.reservoirColor.z};
    const float smearing = std::clamp(u.smearing, 0.0f, 1.0f), wetness = std::clamp(u.wetness, 0.0f, 1.0f),
                attack = std::clamp(u.attack, 0.0f, 1.0f);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float pa = previous[3][i], sa = surface[3][i];
        const float carry = smearing * std::clamp(pa, 0.0f, 1.0f), pickup = wetness * std::clamp(sa, 0.0f, 1.0f);
        float mixed[3];
        for (int c = 0; c < 3; ++c) {
            const float prev = pa > 0 ? previous[c][i] / pa : 0;
            const float under = sa > 0 ? surface[c][i] / sa : 0;
            const float carried = reservoir[c] + (prev - reservoir[c]) * carry;
            mixed[c] = carried + (under - carried) * pickup * attack;
        }
        o.r[i] = mixed[0];
        o.g[i] = mixed[1];
        o.b[i] = mixed[2];
        o.a[i] = 1;
    }
}

void seamlessTextureVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    quadVertex(b, vertexId, out, "seamless_texture_vertex");
}

void seamlessTextureFragment(FragmentSpan& s) {
    const ColorPlanes o = s.color(0);
    const Texture* texture = s.bindings().texture(0);
    if (!texture || !texture->hasMemory()) {
        for (int c = 0; c < 4; ++c) std::fill_n(o.planes()[c], s.count, 0.0f);
        return;
    }
    const float* su = s.varying(0);
    const float* sv = s.varying(1);
    alignas(64) float u[2][MAX_SPAN_LENGTH], v[2][MAX_SPAN_LENGTH], wx[MAX_SPAN_LENGTH], wy[MAX_SPAN_LENGTH];
    alignas(64) float sample[4][MAX_SPAN_LENGTH];
    for (uint32_t i = 0; i < s.count; ++i) {
        u[0][i] = su[i], v[0][i] = sv[i];
        u[1][i] = su[i] + 0.5f - std::floor(su[i] + 0.5f);
        v[1][i] = sv[i] + 0.5f - std::floor(sv[i] + 0.5f);
        wx[i] = std::clamp(1 - std::fabs(2 * su[i] - 1), 0.0f, 1.0f);
        wy[i] = std::clamp(1 - std::fabs(2 * sv[i] - 1), 0.0f, 1.0f);
    }
    for (int c = 0; c < 4; ++c) std::fill_n(o.planes()[c], s.count, 0.0f);
    float* const planes[4] = {sample[0], sample[1], sample[2], sample[3]};
    for (int sx = 0; sx < 2; ++sx)
        for (int sy = 0; sy < 2; ++sy) {
            linearQuadSampler().sample(*texture, u[sx], v[sy], s.count, planes);
            for (uint32_t i = 0; i < s.count; ++i) {
                const float w = (sx ? 1 - wx[i] : wx[i]) * (sy ? 1 - wy[i] : wy[i]);
                for (int c = 0; c < 4; ++c) o.planes()[c][i] += sample[c][i] * w;
            }
        }
}

void fillToolCompositeVertex(const Bindings& b, uint32_t vertexId, uint32_t, VertexOutput& out) {
    const auto& u = b.value<FillToolCompositeUniforms>(1);
    toolPassVertex(b, vertexId, out, u.mvp, u.uvRemapping, "fill_tool_composite_vertex");
}

const SamplerState& fillToolCoverageSampler() {
    static const SamplerState sampler([] {
        SamplerDescriptor d;
        d.sAddressMode = d.tAddressMode = SamplerAddressMode::clampToZero;  // no coverage outside
        d.label = "fill tool coverage";
        return d;
    }());
    return sampler;
}

struct FillToolSettings {
    int blendMode = 1, thresholdMode = 0;
    bool expandEdge = false, antialias = false, onlyExpandEdge = false, blurEdge = false, alphaLock = false;
};

FillToolSettings fillToolSettings(const FunctionConstantValues& c) {
    FillToolSettings f;
    f.blendMode = c.intOr(FILL_TOOL_BLEND_MODE, 1);
    f.thresholdMode = c.intOr(FILL_TOOL_THRESHOLD_MODE, 0);
    f.expandEdge = c.boolOr(FILL_TOOL_EXPAND_EDGE, false);
    f.antialias = c.boolOr(FILL_TOOL_ANTIALIAS, false);
    f.onlyExpandEdge = c.boolOr(FILL_TOOL_ONLY_EXPAND_EDGE, false);
    f.blurEdge = c.boolOr(FILL_TOOL_BLUR_EDGE, false);
    f.alphaLock = c.boolOr(FILL_TOOL_ALPHA_LOCK, false);
    return f;
}

// The fill tool's passes map target pixels one to one onto coverage texels, so a span walks the
// texture texel by texel along a row. Its neighbourhood is then read a row at a time: for each
// dy from -radius to radius, rowFn(dy, row, w) gets the alpha of that row's texels from w
// before the span's first to w after its last (w = halfWidth(dy), at most radius), and says
// whether to go on. False, with nothing read, for any other span.
constexpr int FILL_TOOL_MAX_ROW = MAX_SPAN_LENGTH + 2 * 255;

template <class HalfWidth, class RowFn>
bool fillToolRows(const FragmentSpan& s, const Texture& texture, int radius, HalfWidth halfWidth, RowFn rowFn) {
    const float tw = float(texture.width()), th = float(texture.height());
    if (!(tw > 0) || !(th > 0) || !s.isAffine() || radius > 255) return false;
    if (std::fabs(s.varyingDx(0) * tw - 1) > 1e-3f || std::fabs(s.varyingDx(1) * th) > 1e-3f) return false;
    const auto x0 = int64_t(std::floor(s.varyingStart(0) * tw)), y0 = int64_t(std::floor(s.varyingStart(1) * th));
    alignas(64) float row[4][FILL_TOOL_MAX_ROW];
    float* const planes[4] = {row[0], row[1], row[2], row[3]};
    for (int dy = -radius; dy <= radius; ++dy) {
        const int64_t y = y0 + dy;
        const int w = halfWidth(dy);
        const int length = int(s.count) + 2 * w;
        if (y < 0 || y >= int64_t(th)) {
            std::fill_n(row[3], length, 0.0f);  // no coverage outside the texture
        } else {
            fillToolCoverageSampler().sampleLine(texture, (float(x0 - w) + 0.5f) / tw, (float(y) + 0.5f) / th, 1 / tw,
                                                 0, size_t(length), planes);
        }
        if (!rowFn(dy, row[3], w)) break;
    }
    return true;
}

// Grows the coverage by the disc of radius e: per row, the running maximum over each pixel's chord
// (van Herk / Gil-Werman blocks of the chord's length), until every pixel is covered.
bool fillToolGrowAlongRows(const FragmentSpan& s, const Texture& texture, int e, float* coverage) {
    const int n = int(s.count);
    if (std::all_of(coverage, coverage + n, [](float c) { return c >= 1; })) return true;
    alignas(64) float prefix[FILL_TOOL_MAX_ROW], suffix[FILL_TOOL_MAX_ROW];
    return fillToolRows(
        s, texture, e, [e](int dy) { return int(std::floor(std::sqrt(float(e * e - dy * dy)))); },
        [&](int, const float* r, int w) {
            const int k = 2 * w + 1, length = n + 2 * w;
            for (int i = 0; i < length; ++i) prefix[i] = (i % k == 0) ? r[i] : std::max(prefix[i - 1], r[i]);
            for (int i = length - 1; i >= 0; --i)
                suffix[i] = (i == length - 1 || (i + 1) % k == 0) ? r[i] : std::max(suffix[i + 1], r[i]);
            bool covered = true;
            for (int i = 0; i < n; ++i) {
                coverage[i] = std::max(coverage[i], std::max(suffix[i], prefix[i + k - 1]));
                covered = covered && coverage[i] >= 1;
            }
            return !covered;
        });
}

// The mean over the box of `radius` texels each side (per row, a running sum), or for the tent
// the weights (1 2 1) along both axes.
bool fillToolAverageAlongRows(const FragmentSpan& s, const Texture& texture, int radius, bool tent, float* coverage) {
    const int n = int(s.count);
    std::fill_n(coverage, n, 0.0f);
    float total = 0;
    const bool done = fillToolRows(
        s, texture, radius, [radius](int) { return radius; },
        [&](int dy, const float* r, int w) {
            if (tent) {
                const float wy = float(2 - std::abs(dy));
                for (int i = 0; i < n; ++i) coverage[i] += wy * (r[i] + 2 * r[i + 1] + r[i + 2]);
                total += wy * 4;
                return true;
            }
            float sum = 0;
            for (int i = 0; i < 2 * w + 1; ++i) sum += r[i];
            for (int i = 0; i < n; ++i) {
                coverage[i] += sum;
                if (i + 1 < n) sum += r[i + 2 * w + 1] - r[i];
            }
            total += float(2 * w + 1);
            return true;
        });
    if (!done) return false;
    for (int i = 0; i < n; ++i) coverage[i] /= total;
    return true;
}

// The coverage of the span: the source's alpha (the fill result is the opaque fill colour where
// it filled), grown by `expand` texels (the largest value within that distance), or averaged over
// a box of `blur` texels each side, or, antialiased, raised to its 3 × 3 tent's mean: the texels
// next to the fill (the fringe of the line that stopped it) take a share, the filled ones stay
// whole (a mean there would let the paper show through in a ring inside the line).
void fillToolCoverage(const FragmentSpan& s, const FillToolSettings& f, const FillToolCompositeUniforms& u,
                      float* coverage) {
    const Texture* texture = s.bindings().texture(0);
    alignas(64) float sample[4][MAX_SPAN_LENGTH];
    const float tu = texture && texture->width() > 0 ? 1.0f / float(texture->width()) : 0;
    const float tv = texture && texture->height() > 0 ? 1.0f / float(texture->height()) : 0;
    const SamplerState& sampler = fillToolCoverageSampler();
    toolPassSample(s, 0, sampler, 0, 0, sample);
    std::copy_n(sample[3], s.count, coverage);
    if ((f.expandEdge || f.onlyExpandEdge) && u.expandRadius > 0) {
        if (!(texture && texture->hasMemory() && fillToolGrowAlongRows(s, *texture, u.expandRadius, coverage))) {
            const int e = u.expandRadius;
            for (int dy = -e; dy <= e; ++dy)
                for (int dx = -e; dx <= e; ++dx) {
                    if ((dx == 0 && dy == 0) || dx * dx + dy * dy > e * e) continue;
                    if (std::all_of(coverage, coverage + s.count, [](float c) { return c >= 1; })) return;
                    toolPassSample(s, 0, sampler, float(dx) * tu, float(dy) * tv, sample);
                    for (uint32_t i = 0; i < s.count; ++i) coverage[i] = std::max(coverage[i], sample[3][i]);
                }
        }
        return;
    }
    int radius = 0;
    if (f.blurEdge && u.blurRadius > 0) radius = u.blurRadius;
    else if (f.antialias) radius = 1;
    if (radius == 0) return;
    alignas(64) float own[MAX_SPAN_LENGTH];
    std::copy_n(coverage, s.count, own);
    if (!(texture && texture->hasMemory() && fillToolAverageAlongRows(s, *texture, radius, !f.blurEdge, coverage))) {
        std::fill_n(coverage, s.count, 0.0f);
        float total = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const float w = f.blurEdge ? 1.0f : float((2 - std::abs(dx)) * (2 - std::abs(dy)));
                toolPassSample(s, 0, sampler, float(dx) * tu, float(dy) * tv, sample);
                for (uint32_t i = 0; i < s.count; ++i) coverage[i] += sample[3][i] * w;
                total += w;
            }
        for (uint32_t i = 0; i < s.count; ++i) coverage[i] /= total;
    }
    if (f.blurEdge) return;
    for (uint32_t i = 0; i < s.count; ++i) coverage[i] = std::max(coverage[i], own[i]);
}

// How much of the fill a pixel takes with smart recolouring: all of it within the threshold of
// the reference colour (of its opacity alone against a transparent reference), fading out over
// as much again.
float fillToolRecolorStrength(const FillToolSettings& f, const FillToolCompositeUniforms& u, float r, float g, float b,
                              float a) {
    float difference = std::fabs(a - u.referenceColor.w);
    if (f.thresholdMode != 1 && a > 0)
        difference = std::max({difference, std::fabs(r / a - u.referenceColor.x), std::fabs(g / a - u.referenceColor.y),
                               std::fabs(b / a - u.referenceColor.z)});
    if (difference <= u.threshold) return 1;
    const float fade = std::max(u.threshold, 1.0f / 255);
    return std::clamp(1 - (difference - u.threshold) / fade, 0.0f, 1.0f);
}

void fillToolCompositeFragment(FragmentSpan& s) {
    const auto& u = s.bindings().value<FillToolCompositeUniforms>(0);
    const FillToolSettings f = fillToolSettings(s.bindings().constants());
    alignas(64) float coverage[MAX_SPAN_LENGTH];
    fillToolCoverage(s, f, u, coverage);
    const ColorPlanes o = s.color(0);
    if (f.onlyExpandEdge) {
        for (uint32_t i = 0; i < s.count; ++i) o.r[i] = o.g[i] = o.b[i] = o.a[i] = coverage[i];
        return;
    }
    const float fr = u.fillColor.x, fg = u.fillColor.y, fb = u.fillColor.z;
    // The pixels the fill marked as its line's soft edge: clear, with green (see below).
    alignas(64) float own[4][MAX_SPAN_LENGTH];
    const bool fringe = f.antialias && !f.blurEdge && f.blendMode != 3;
    if (fringe) toolPassSample(s, 0, fillToolCoverageSampler(), 0, 0, own);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float dr = o.r[i], dg = o.g[i], db = o.b[i], da = o.a[i];
        float c = std::clamp(coverage[i], 0.0f, 1.0f);
        if (u.smartRecolor) c *= fillToolRecolorStrength(f, u, dr, dg, db, da);
        float r = dr, g = dg, b = db, a = da;
        switch (f.blendMode) {
            case 2:  // behind
                r = dr + fr * c * (1 - da), g = dg + fg * c * (1 - da), b = db + fb * c * (1 - da), a = da + c * (1 - da);
                break;
            case 3:  // erase
                r = dr * (1 - c), g = dg * (1 - c), b = db * (1 - c), a = da * (1 - c);
                break;
            default:  // in front
                r = fr * c + dr * (1 - c), g = fg * c + dg * (1 - c), b = fb * c + db * (1 - c), a = c + da * (1 - c);
                break;
        }
        // Antialiased, a pixel beside the fill or marked as the soft edge of the line that stopped
        // it, holding paint, takes the fill behind that paint over its whole uncovered part, so
        // the fill meets the line with no paper between them; a clear pixel beside it keeps the
        // softened edge.
        if (fringe && c < 1 && da > 0 && (c > 0 || (own[3][i] == 0 && own[1][i] > 0.5f))) {
            const float under = std::min(1.0f, da / std::max(u.threshold, 1.0f / 255)) * (1 - a);
            r += fr * under, g += fg * under, b += fb * under, a += under;
        }
        if (f.alphaLock) {
            const float k = a > 0 ? da / a : 0;
            r *= k, g *= k, b *= k, a = da;
        }
        o.r[i] = r, o.g[i] = g, o.b[i] = b, o.a[i] = a;
    }
}

const ShaderRegistration WET_MIX_VERTEX("wet_mix_vertex", VertexFunction{&wetMixVertex, 2});
const ShaderRegistration WET_MIX_FRAGMENT("wet_mix_fragment",
                                          FragmentFunction{.entry = &wetMixFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration SEAMLESS_TEXTURE_VERTEX("seamless_texture_vertex", VertexFunction{&seamlessTextureVertex, 2});
const ShaderRegistration SEAMLESS_TEXTURE_FRAGMENT(
    "seamless_texture_fragment", FragmentFunction{.entry = &seamlessTextureFragment, .attachments = COLOR_ATTACHMENT_0});
const ShaderRegistration FILL_TOOL_COMPOSITE_VERTEX("fill_tool_composite_vertex",
                                                    VertexFunction{&fillToolCompositeVertex, 2});
const ShaderRegistration FILL_TOOL_COMPOSITE_FRAGMENT(
    "fill_tool_composite_fragment",
    FragmentFunction{.entry = &fillToolCompositeFragment, .attachments = COLOR_ATTACHMENT_0});

}  // namespace

}  // namespace pemlark::gpu
