// The stroke passes, specialised by alignment (function constant 0) and antialiasing (1):
// - two separable passes: "stroke_fragment_pass1" / "stroke_fragment_pass1_single_channel"
//   write, per pixel, the horizontal distance to the nearest opaque pixel of its row (r) and to
//   the nearest clear one (g, centre strokes only; the single channel holds the one the
//   alignment needs: clear pixels for inside strokes, opaque ones otherwise, and for outside
//   strokes an opaque pixel's edge share negated), capped at the stroke's reach;
//   "stroke_fragment_pass2" takes the nearest of those over the column, which is the exact
//   distance between pixel centres, and draws the outline;
// - jump flooding: "stroke_jfa_initialize_fragment" seeds each pixel with the nearest opaque and
//   clear pixels among the content's at the step, "stroke_jfa_flood_fragment" improves the seeds
//   from the neighbours at the step, "stroke_jfa_resolve_fragment" draws the outline from the
//   seeds' distances. Seeds are pixel positions (x, y of the nearest opaque pixel in r, g; of the
//   nearest clear one in b, a); a pixel without a seed yet holds NO_SEED. Outside strokes need no
//   clear seeds: b holds the pixel's edge share instead, which the floods leave in place.
// A pixel is opaque from alpha 0.5 on; beyond the texture everything is clear. Distances run
// between pixel centres, so the shape's edge lies half a pixel from its outermost pixels.
// An outside band lies behind the content and beyond its edge: an opaque pixel keeps its colour,
// but for its edge share (the part of an edge pixel its content leaves uncovered, see
// edgeShare), which the band fills so that a soft edge meets the band without a seam.
//
// Varyings of "effects_blit_vertex": 0-1 texture coordinates (the passes address whole pixels).
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pemlark::gpu {

using namespace shader;

namespace {

constexpr float NO_SEED = 30000;
constexpr int INSIDE = 0, CENTER = 1, OUTSIDE = 2;

bool opaque(float alpha) { return alpha >= 0.5f; }

const SamplerState& strokeSampler() {
    static const SamplerState sampler([] {
        SamplerDescriptor d;
        d.label = "stroke";  // nearest, clamped to the edge
        return d;
    }());
    return sampler;
}

// Texels x0 .. x0 + count - 1 of row y, four planes (count floats each); texels beyond the
// texture read as `outside` on every channel.
void readRow(const Texture& t, int64_t x0, int64_t y, int64_t count, std::vector<float>& planes, float outside) {
    planes.assign(size_t(count) * 4, outside);
    const int64_t w = t.width(), h = t.height();
    if (y < 0 || y >= h) return;
    const int64_t begin = std::max<int64_t>(x0, 0), end = std::min<int64_t>(x0 + count, w);
    if (begin >= end) return;
    const size_t off = size_t(begin - x0);
    float* const out[4] = {planes.data() + off, planes.data() + size_t(count) + off,
                           planes.data() + 2 * size_t(count) + off, planes.data() + 3 * size_t(count) + off};
    strokeSampler().sampleLine(t, (float(begin) + 0.5f) / float(w), (float(y) + 0.5f) / float(h), 1.0f / float(w), 0,
                               size_t(end - begin), out);
}

// The part of an opaque pixel that its content leaves to an outside band: on the edge (a clear
// pixel among its eight neighbours), how far its alpha falls short of the largest alpha around
// it, so that a soft edge of opaque content meets the band without a seam while content of
// partial alpha keeps its colour right up to the band; 0 deeper inside. The pointers address the
// alpha of the pixel and of the pixels above and below it.
float edgeShare(const float* above, const float* row, const float* below) {
    float most = row[0];
    bool edge = false;
    for (const float* r : {above, row, below})
        for (int k = -1; k <= 1; ++k) {
            most = std::max(most, r[k]);
            edge = edge || !opaque(r[k]);
        }
    return edge ? 1 - row[0] / most : 0.0f;
}

// The alpha of row y from x0 over count texels (clear beyond the texture), in `planes`.
const float* readAlpha(const Texture* t, int64_t x0, int64_t y, int64_t count, std::vector<float>& planes) {
    if (t && t->hasMemory())
        readRow(*t, x0, y, count, planes, 0);
    else
        planes.assign(size_t(count) * 4, 0.0f);
    return planes.data() + 3 * size_t(count);
}

// How far the stroke reaches from the shape's edge, in whole pixels beyond which nothing draws.
int reachOf(float width, int alignment) {
    const float reach = alignment == CENTER ? width / 2 : width;
    if (!(reach > 0)) return 0;
    return int(std::min(std::ceil(reach) + 1, 4096.0f));
}

// The outline over the content from the distances to the nearest opaque (dIn) and clear (dOut)
// pixel centres and, for outside strokes, an opaque pixel's edge share.
template <int ALIGNMENT, bool ANTIALIAS>
void strokeOver(const StrokeUniforms& u, float dIn, float dOut, float share, float& r, float& g, float& b, float& a) {
    const auto coverage = [&](float reach, float d) {
        // The edge lies half a pixel from the centre of the nearest pixel across it.
        if constexpr (ANTIALIAS) return std::clamp(reach - d + 1, 0.0f, 1.0f);
        return d - 0.5f <= reach ? 1.0f : 0.0f;
    };
    const float w = u.width;
    if (!(w > 0)) return;
    const float4 c = u.color;
    if constexpr (ALIGNMENT == OUTSIDE) {
        // Behind the content, beyond its edge; on an opaque pixel only in its edge share, which
        // lies at the edge itself.
        const float s = c.w * (dIn > 0 ? coverage(w, dIn) * (1 - a) : share * coverage(w, 0.5f));
        r += c.x * s;
        g += c.y * s;
        b += c.z * s;
        a += s;
    } else if constexpr (ALIGNMENT == INSIDE) {
        // Over the content, inside its edge and within its alpha.
        const float k = dOut > 0 ? coverage(w, dOut) : 1.0f;
        const float s = c.w * k;
        r = c.x * s * a + r * (1 - s);
        g = c.y * s * a + g * (1 - s);
        b = c.z * s * a + b * (1 - s);
    } else {
        const float half = w / 2;
        const float k = dIn > 0 ? coverage(half, dIn) : coverage(half, dOut);
        const float s = c.w * k;
        r = c.x * s + r * (1 - s);
        g = c.y * s + g * (1 - s);
        b = c.z * s + b * (1 - s);
        a = s + a * (1 - s);
    }
}

// Horizontal distances to the nearest opaque (toOpaque) and clear pixel of the row, capped at
// reach + 1; for outside strokes an opaque pixel holds its edge share negated instead.
template <bool TWO_CHANNELS, bool SINGLE_TO_CLEAR>
void strokePass1(FragmentSpan& s) {
    const Texture* source = s.bindings().texture(0);
    const ColorPlanes o = s.color(0);
    const uint32_t n = s.count;
    const auto& u = s.bindings().value<StrokeUniforms>(0);
    constexpr int ALIGNMENT = TWO_CHANNELS ? CENTER : SINGLE_TO_CLEAR ? INSIDE : OUTSIDE;
    const int reach = reachOf(u.width, ALIGNMENT);
    const float cap = float(reach + 1);
    std::vector<float> row, rowAbove, rowBelow;
    const float* alpha = readAlpha(source, s.x - reach, s.y, int64_t(n) + 2 * reach, row);
    const float *above = nullptr, *below = nullptr;
    if (ALIGNMENT == OUTSIDE && reach > 0) {
        above = readAlpha(source, s.x - 1, int64_t(s.y) - 1, int64_t(n) + 2, rowAbove) + 1;
        below = readAlpha(source, s.x - 1, int64_t(s.y) + 1, int64_t(n) + 2, rowBelow) + 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const int centre = int(i) + reach;
        float toOpaque = cap, toClear = cap;
        for (int d = 0; d <= reach; ++d) {
            const float left = alpha[centre - d], right = alpha[centre + d];
            if (toOpaque == cap && (opaque(left) || opaque(right))) toOpaque = float(d);
            if (toClear == cap && (!opaque(left) || !opaque(right))) toClear = float(d);
            if (toOpaque < cap && toClear < cap) break;
        }
        if constexpr (TWO_CHANNELS) {
            o.r[i] = toOpaque;
            o.g[i] = toClear;
        } else if constexpr (SINGLE_TO_CLEAR) {
            o.r[i] = toClear;
            o.g[i] = 0;
        } else {
            o.r[i] = toOpaque > 0 || !above ? toOpaque : -edgeShare(above + i, alpha + centre, below + i);
            o.g[i] = 0;
        }
        o.b[i] = 0;
        o.a[i] = 1;
    }
}

// The column's nearest of the horizontal distances, then the outline over the target's pixel.
template <int ALIGNMENT, bool ANTIALIAS>
void strokePass2(FragmentSpan& s) {
    const Texture* distances = s.bindings().texture(0);
    const auto& u = s.bindings().value<StrokeUniforms>(0);
    const ColorPlanes o = s.color(0);
    const uint32_t n = s.count;
    const int reach = reachOf(u.width, ALIGNMENT);
    if (!distances || !distances->hasMemory() || reach == 0) return;
    const float big = float(reach + 1);
    // Beyond the texture the horizontal distances are unknown: no opaque pixel, and a clear one
    // right there.
    std::vector<float> minIn(n, big * big * 4), minOut(n, big * big * 4), share(n, 0.0f), row;
    for (int dy = -reach; dy <= reach; ++dy) {
        const int64_t y = int64_t(s.y) + dy;
        const float dy2 = float(dy * dy);
        if (y < 0 || y >= int64_t(distances->height())) {
            for (uint32_t i = 0; i < n; ++i) minOut[i] = std::min(minOut[i], dy2);
            continue;
        }
        readRow(*distances, s.x, y, n, row, big);
        const float* r = row.data();
        const float* g = row.data() + n;
        for (uint32_t i = 0; i < n; ++i) {
            if constexpr (ALIGNMENT == CENTER) {
                minIn[i] = std::min(minIn[i], r[i] * r[i] + dy2);
                minOut[i] = std::min(minOut[i], g[i] * g[i] + dy2);
            } else if constexpr (ALIGNMENT == INSIDE) {
                minOut[i] = std::min(minOut[i], r[i] * r[i] + dy2);
            } else {
                // Opaque pixels hold their edge share negated: their distance to the opaque is 0.
                const float d = std::max(r[i], 0.0f);
                minIn[i] = std::min(minIn[i], d * d + dy2);
            }
        }
        if (ALIGNMENT == OUTSIDE && dy == 0)
            for (uint32_t i = 0; i < n; ++i) share[i] = std::max(-r[i], 0.0f);
    }
    for (uint32_t i = 0; i < n; ++i) {
        float r = o.r[i], g = o.g[i], b = o.b[i], a = o.a[i];
        // The pixel's own side: opaque pixels are at distance 0 from the opaque, clear ones from the clear.
        const bool isOpaque = opaque(a);
        const float dIn = isOpaque ? 0.0f : std::sqrt(minIn[i]);
        const float dOut = isOpaque ? std::sqrt(minOut[i]) : 0.0f;
        strokeOver<ALIGNMENT, ANTIALIAS>(u, dIn, dOut, share[i], r, g, b, a);
        o.r[i] = r, o.g[i] = g, o.b[i] = b, o.a[i] = a;
    }
}

float seedDistance2(float sx, float sy, float x, float y) {
    if (sx >= NO_SEED) return 1e30f;
    return (sx - x) * (sx - x) + (sy - y) * (sy - y);
}

// Seeds of the pixel from the content at the nine positions of the step around it; with
// EDGE_SHARE (outside strokes) the opaque seed only, and the pixel's edge share in b.
template <bool EDGE_SHARE>
void strokeJfaInitialize(FragmentSpan& s) {
    const Texture* source = s.bindings().texture(0);
    const ColorPlanes o = s.color(0);
    const uint32_t n = s.count;
    const int64_t step = std::max<int64_t>(s.bindings().value<int64_t>(0), 1);
    std::vector<float> rows[3];
    for (int j = 0; j < 3; ++j) {
        if (source && source->hasMemory())
            readRow(*source, s.x - step, s.y + (j - 1) * step, int64_t(n) + 2 * step, rows[j], 0);
        else
            rows[j].assign((size_t(n) + 2 * size_t(step)) * 4, 0.0f);
    }
    const size_t count = size_t(n) + 2 * size_t(step);
    // The rows next to the pixel's for its edge share: those of the step when it is 1.
    std::vector<float> rowAbove, rowBelow;
    const float* own = rows[1].data() + 3 * count + step;
    const float *above = nullptr, *below = nullptr;
    if constexpr (EDGE_SHARE) {
        if (step == 1) {
            above = rows[0].data() + 3 * count + 1;
            below = rows[2].data() + 3 * count + 1;
        } else {
            above = readAlpha(source, s.x - 1, int64_t(s.y) - 1, int64_t(n) + 2, rowAbove) + 1;
            below = readAlpha(source, s.x - 1, int64_t(s.y) + 1, int64_t(n) + 2, rowBelow) + 1;
        }
    }
    const float y = float(s.y);
    for (uint32_t i = 0; i < n; ++i) {
        const float x = float(s.x) + float(i);
        float best[2] = {1e30f, 1e30f};
        float seed[4] = {NO_SEED, NO_SEED, NO_SEED, NO_SEED};
        for (int j = 0; j < 3; ++j)
            for (int k = -1; k <= 1; ++k) {
                const float qx = x + float(k * step), qy = y + float((j - 1) * step);
                const float alpha = rows[j][3 * count + size_t(int64_t(i) + step + k * step)];
                const int kind = opaque(alpha) ? 0 : 1;
                const float d = (qx - x) * (qx - x) + (qy - y) * (qy - y);
                if (d < best[kind]) {
                    best[kind] = d;
                    seed[2 * kind] = qx;
                    seed[2 * kind + 1] = qy;
                }
            }
        if constexpr (EDGE_SHARE) {
            seed[2] = opaque(own[i]) ? edgeShare(above + i, own + i, below + i) : 0.0f;
            seed[3] = 0;
        }
        o.r[i] = seed[0], o.g[i] = seed[1], o.b[i] = seed[2], o.a[i] = seed[3];
    }
}

// Each seed replaced by the nearest among the nine neighbours' at the step; with OPAQUE_ONLY
// (outside strokes) the opaque seed only, b and a kept.
template <bool OPAQUE_ONLY>
void strokeJfaFlood(FragmentSpan& s) {
    const Texture* seeds = s.bindings().texture(0);
    const ColorPlanes o = s.color(0);
    const uint32_t n = s.count;
    if (!seeds || !seeds->hasMemory()) return;
    const int64_t step = std::max<int64_t>(s.bindings().value<int64_t>(0), 1);
    const size_t count = size_t(n) + 2 * size_t(step);
    std::vector<float> rows[3];
    for (int j = 0; j < 3; ++j) readRow(*seeds, s.x - step, s.y + (j - 1) * step, int64_t(count), rows[j], NO_SEED);
    const float y = float(s.y);
    for (uint32_t i = 0; i < n; ++i) {
        const float x = float(s.x) + float(i);
        float best[2] = {1e30f, 1e30f};
        float seed[4] = {NO_SEED, NO_SEED, NO_SEED, NO_SEED};
        for (int j = 0; j < 3; ++j)
            for (int k = -1; k <= 1; ++k) {
                const size_t at = size_t(int64_t(i) + step + k * step);
                for (int kind = 0; kind < (OPAQUE_ONLY ? 1 : 2); ++kind) {
                    const float sx = rows[j][size_t(2 * kind) * count + at], sy = rows[j][size_t(2 * kind + 1) * count + at];
                    const float d = seedDistance2(sx, sy, x, y);
                    if (d < best[kind]) {
                        best[kind] = d;
                        seed[2 * kind] = sx;
                        seed[2 * kind + 1] = sy;
                    }
                }
            }
        if constexpr (OPAQUE_ONLY) {
            const size_t at = size_t(i) + size_t(step);
            seed[2] = rows[1][2 * count + at];
            seed[3] = rows[1][3 * count + at];
        }
        o.r[i] = seed[0], o.g[i] = seed[1], o.b[i] = seed[2], o.a[i] = seed[3];
    }
}

template <int ALIGNMENT, bool ANTIALIAS>
void strokeJfaResolve(FragmentSpan& s) {
    const Texture* seeds = s.bindings().texture(0);
    const auto& u = s.bindings().value<StrokeUniforms>(0);
    const ColorPlanes o = s.color(0);
    const uint32_t n = s.count;
    if (!seeds || !seeds->hasMemory()) return;
    std::vector<float> row;
    readRow(*seeds, s.x, s.y, n, row, NO_SEED);
    const float y = float(s.y);
    for (uint32_t i = 0; i < n; ++i) {
        const float x = float(s.x) + float(i);
        float r = o.r[i], g = o.g[i], b = o.b[i], a = o.a[i];
        const bool isOpaque = opaque(a);
        const float dIn = isOpaque ? 0.0f : std::sqrt(seedDistance2(row[i], row[n + i], x, y));
        float dOut = 0, share = 0;
        if (ALIGNMENT == OUTSIDE)
            share = isOpaque ? row[2 * n + i] : 0.0f;
        else if (isOpaque)
            dOut = std::sqrt(seedDistance2(row[2 * n + i], row[3 * n + i], x, y));
        strokeOver<ALIGNMENT, ANTIALIAS>(u, dIn, dOut, share, r, g, b, a);
        o.r[i] = r, o.g[i] = g, o.b[i] = b, o.a[i] = a;
    }
}

template <template <int, bool> class Entry>
Result<FragmentFunction> specialised(const FunctionConstantValues& c, const char* name) {
    const int32_t alignment = c.intOr(STROKE_ALIGNMENT, CENTER);
    const bool antialias = c.boolOr(STROKE_ANTIALIAS, false);
    if (alignment < INSIDE || alignment > OUTSIDE)
        return Error(ErrorCode::invalid, std::string(name) + ": alignment constant out of range");
    static constexpr FragmentFunctionPointer table[3][2] = {
        {Entry<INSIDE, false>::entry, Entry<INSIDE, true>::entry},
        {Entry<CENTER, false>::entry, Entry<CENTER, true>::entry},
        {Entry<OUTSIDE, false>::entry, Entry<OUTSIDE, true>::entry}};
    return FragmentFunction{table[alignment][antialias ? 1 : 0]};
}

template <int A, bool AA>
struct Pass2Entry {
    static constexpr FragmentFunctionPointer entry = &strokePass2<A, AA>;
};
template <int A, bool AA>
struct ResolveEntry {
    static constexpr FragmentFunctionPointer entry = &strokeJfaResolve<A, AA>;
};

const ShaderRegistration STROKE_PASS1("stroke_fragment_pass1", FragmentFunction{&strokePass1<true, false>});
const ShaderRegistration STROKE_PASS1_SINGLE(
    "stroke_fragment_pass1_single_channel", FragmentFactory([](const FunctionConstantValues& c) -> Result<FragmentFunction> {
        const bool toClear = c.intOr(STROKE_ALIGNMENT, OUTSIDE) == INSIDE;
        return FragmentFunction{toClear ? &strokePass1<false, true> : &strokePass1<false, false>};
    }));
const ShaderRegistration STROKE_PASS2("stroke_fragment_pass2", FragmentFactory([](const FunctionConstantValues& c) {
                                          return specialised<Pass2Entry>(c, "stroke_fragment_pass2");
                                      }));
const ShaderRegistration STROKE_JFA_INITIALIZE(
    "stroke_jfa_initialize_fragment", FragmentFactory([](const FunctionConstantValues& c) -> Result<FragmentFunction> {
        const bool outside = c.intOr(STROKE_ALIGNMENT, CENTER) == OUTSIDE;
        return FragmentFunction{outside ? &strokeJfaInitialize<true> : &strokeJfaInitialize<false>};
    }));
const ShaderRegistration STROKE_JFA_FLOOD(
    "stroke_jfa_flood_fragment", FragmentFactory([](const FunctionConstantValues& c) -> Result<FragmentFunction> {
        const bool outside = c.intOr(STROKE_ALIGNMENT, CENTER) == OUTSIDE;
        return FragmentFunction{outside ? &strokeJfaFlood<true> : &strokeJfaFlood<false>};
    }));
const ShaderRegistration STROKE_JFA_RESOLVE("stroke_jfa_resolve_fragment", FragmentFactory([](const FunctionConstantValues& c) {
                                                return specialised<ResolveEntry>(c, "stroke_jfa_resolve_fragment");
                                            }));

}  // namespace

}  // namespace pemlark::gpu
