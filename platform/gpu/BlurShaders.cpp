// The separable blurs: "blur_vertex" with "box_blur_9_fragment" and "gaussian_blur_fragment".
// Each draw is one pass along the axis its direction uniform gives; the taps are read with a
// linear sampler clamped to the edge, so texel-centred taps read whole texels and the edge
// texels repeat beyond the texture.
//
// Varyings of "blur_vertex": 0-1 texture coordinates.
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The weight of tap k of a gaussian read at taps taps on each side, spacing texels apart.
float gaussianTapWeight(int k, int taps, float spacing, float sigma) {
    const float x = float(k) * spacing;
    return taps == 0 ? 1.0f : std::exp(-x * x / (2 * sigma * sigma));
}

bool allEqual(const float* values, size_t n, float v) {
    uint32_t differing = 0;
    for (size_t i = 0; i < n; ++i) differing |= uint32_t(values[i] != v);
    return differing == 0;
}

// Pixels whose sums are kept in registers over all the taps.
constexpr size_t TAP_SUM_BLOCK = 16;

// out[x] = start + taps[i][x] * weights[i] for i from first to count - 1 over the pixels of one
// block from x, the sums kept in registers over all the taps.
template <size_t BLOCK>
void sumTapsBlock(float* __restrict out, const float* const* taps, const float* weights, int first, int count,
                  float start, size_t x) {
    float acc[BLOCK];
    for (size_t j = 0; j < BLOCK; ++j) acc[j] = start;
    for (int i = first; i < count; ++i) {
        const float* __restrict t = taps[i] + x;
        const float w = weights[i];
        for (size_t j = 0; j < BLOCK; ++j) acc[j] += t[j] * w;
    }
    std::copy_n(acc, BLOCK, out + x);
}

// out[x] = start + taps[i][x] * weights[i] for i from first to count - 1, added in tap order: the
// sums of adding the taps one after another, a block of pixels at a time.
void sumTaps(float* __restrict out, const float* const* taps, const float* weights, int first, int count, float start,
             size_t n) {
    size_t x = 0;
    for (; x + TAP_SUM_BLOCK <= n; x += TAP_SUM_BLOCK) sumTapsBlock<TAP_SUM_BLOCK>(out, taps, weights, first, count, start, x);
    constexpr size_t QUARTER = TAP_SUM_BLOCK / 4;
    for (; x + QUARTER <= n; x += QUARTER) sumTapsBlock<QUARTER>(out, taps, weights, first, count, start, x);
    for (; x < n; ++x) sumTapsBlock<1>(out, taps, weights, first, count, start, x);
}

// Taps on each side up to which a span whose taps all read whole texels is read row by row.
constexpr int MAX_ROW_TAPS = 64;

// The values the row conversion gives each byte of an 8-bit four-channel format, by plane, and
// the byte of a texel each plane comes from.
struct ByteValues {
    std::array<std::array<float, 256>, 4> value{};
    std::array<int, 4> offset{};
    bool distinct = true;  // each plane's values differ byte by byte: equal bytes, equal values
};

ByteValues makeByteValues(PixelFormat format) {
    ByteValues v;
    alignas(64) std::byte texels[256 * 4];
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 4; ++k) texels[4 * b + k] = std::byte(b);
    alignas(64) float planes[4][256];
    float* const out[4] = {planes[0], planes[1], planes[2], planes[3]};
    convertRowToPlanes(rowToPlanesKernel(format), format, texels, 256, out);
    for (int c = 0; c < 4; ++c) {
        std::copy_n(planes[c], 256, v.value[size_t(c)].begin());
        for (int b = 1; b < 256; ++b) v.distinct = v.distinct && planes[c][b] > planes[c][b - 1];
    }
    // One texel whose bytes differ tells which byte each plane reads.
    const std::byte marked[4] = {std::byte(1), std::byte(2), std::byte(3), std::byte(4)};
    float one[4][1];
    float* const oneOut[4] = {one[0], one[1], one[2], one[3]};
    convertRowToPlanes(format, marked, 1, oneOut);
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            if (one[c][0] == v.value[size_t(c)][size_t(k + 1)]) v.offset[size_t(c)] = k;
    return v;
}

const ByteValues* byteValuesOf(PixelFormat format) {
    static const ByteValues bgra = makeByteValues(PixelFormat::bgra8Unorm), rgba = makeByteValues(PixelFormat::rgba8Unorm);
    const ByteValues* v = format == PixelFormat::bgra8Unorm ? &bgra : format == PixelFormat::rgba8Unorm ? &rgba : nullptr;
    return v && v->distinct ? v : nullptr;
}

// Pixels of one block of the byte sums, kept in registers over all the taps.
constexpr size_t BYTE_SUM_BLOCK = 16;

template <size_t BLOCK>
void sumByteTapsBlock(float* __restrict out, const uint8_t* const* rows, const float* __restrict values,
                      const float* weights, int first, int count, float start, size_t x) {
    float acc[BLOCK];
    for (size_t j = 0; j < BLOCK; ++j) acc[j] = start;
    for (int i = first; i < count; ++i) {
        const uint8_t* __restrict r = rows[i] + 4 * x;
        const float w = weights[i];
        for (size_t j = 0; j < BLOCK; ++j) acc[j] += values[r[4 * j]] * w;
    }
    std::copy_n(acc, BLOCK, out + x);
}

// The gaussian pass of a span whose taps read n whole texels each from rows of an 8-bit
// four-channel texture inside it (the taps across rows), summed from the texels' bytes: each
// tap's value is the one the row conversion gives its byte, so the sums are those of the
// converted rows, in the same order, without converting each row once a tap. False, writing
// nothing, for another format or a tap outside the texture.
bool gaussianBlurByteRows(FragmentSpan& s, const Texture& texture, const int64_t* xs, const int64_t* ys, size_t n,
                          int count, const float* weights, float scale) {
    const ByteValues* values = byteValuesOf(texture.pixelFormat());
    if (!values || !texture.hasMemory() || n == 0) return false;
    const int64_t width = texture.width(), height = texture.height();
    const uint8_t* rows[2 * MAX_ROW_TAPS + 1];
    for (int i = 0; i < count; ++i) {
        if (ys[i] < 0 || ys[i] >= height || xs[i] < 0 || xs[i] + int64_t(n) > width) return false;
        rows[i] = reinterpret_cast<const uint8_t*>(texture.texels(0) + size_t(ys[i]) * texture.bytesPerRow(0)) +
                  4 * size_t(xs[i]);
    }
    // Each tap's bits that differ from the first tap's first texel, all channels at once.
    uint32_t texel0;
    std::memcpy(&texel0, rows[0], 4);
    uint32_t differing[2 * MAX_ROW_TAPS + 1];
    for (int i = 0; i < count; ++i) {
        uint32_t d = 0;
        for (size_t x = 0; x < n; ++x) {
            uint32_t t;
            std::memcpy(&t, rows[i] + 4 * x, 4);
            d |= t ^ texel0;
        }
        differing[i] = d;
    }
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c) {
        const int offset = values->offset[size_t(c)];
        const float* table = values->value[size_t(c)].data();
        // The taps that read the first tap's first value everywhere are summed once, as the
        // converted rows' pass does.
        const float value = table[(texel0 >> (8 * offset)) & 0xFF];
        float uniformSum = 0;
        int first = 0;
        for (; first < count && ((differing[first] >> (8 * offset)) & 0xFF) == 0; ++first)
            uniformSum += value * weights[first];
        float* out = o.planes()[c];
        if (first == count) {
            std::fill_n(out, n, uniformSum * scale);
            continue;
        }
        const uint8_t* channel[2 * MAX_ROW_TAPS + 1];
        for (int i = 0; i < count; ++i) channel[i] = rows[i] + offset;
        size_t x = 0;
        for (; x + BYTE_SUM_BLOCK <= n; x += BYTE_SUM_BLOCK)
            sumByteTapsBlock<BYTE_SUM_BLOCK>(out, channel, table, weights, first, count, uniformSum, x);
        for (; x < n; ++x) sumByteTapsBlock<1>(out, channel, table, weights, first, count, uniformSum, x);
        for (size_t i = 0; i < n; ++i) out[i] = out[i] * scale;
    }
    return true;
}

// Texels of one row read at once for the taps along it: the span and the reach on both sides.
constexpr int64_t MAX_ROW_READ = MAX_SPAN_LENGTH + 8 * MAX_ROW_TAPS;

// The gaussian pass of an affine span whose every tap reads whole texels of one row: the rows
// read once each (the taps along a row share one read) instead of once a tap, and a channel
// that reads one value at every tap summed once; the same sums in the same order. False,
// writing nothing, for any other span.
bool gaussianBlurWholeTexels(FragmentSpan& s, const Texture& texture, const GaussianBlurUniforms& u, int taps,
                             float spacing, float sigma) {
    if (!s.isAffine() || taps > MAX_ROW_TAPS) return false;
    const SamplerState& sampler = linearQuadSampler();
    const float u0 = s.varyingStart(0), v0 = s.varyingStart(1), du = s.varyingDx(0), dv = s.varyingDx(1);
    int64_t xs[2 * MAX_ROW_TAPS + 1], ys[2 * MAX_ROW_TAPS + 1];
    // The weights of the pass, worked out once for the spans a worker draws of it.
    thread_local struct {
        int taps = -1;
        float spacing = 0, sigma = 0;
        float weights[2 * MAX_ROW_TAPS + 1];
    } pass;
    if (pass.taps != taps || pass.spacing != spacing || pass.sigma != sigma) {
        for (int k = -taps; k <= taps; ++k) pass.weights[k + taps] = gaussianTapWeight(k, taps, spacing, sigma);
        pass.taps = taps, pass.spacing = spacing, pass.sigma = sigma;
    }
    // A copy on the stack: the thread-local record is reached through a call in a shared library.
    float weights[2 * MAX_ROW_TAPS + 1];
    std::copy_n(pass.weights, 2 * taps + 1, weights);
    bool oneRow = true;
    int64_t lo = 0, hi = 0;
    for (int k = -taps; k <= taps; ++k) {
        const float x = float(k) * spacing;
        const size_t i = size_t(k + taps);
        if (!sampler.wholeTexelRow(texture, u0 + u.direction.x * x, v0 + u.direction.y * x, du, dv, s.count, xs[i],
                                   ys[i]))
            return false;
        oneRow = oneRow && ys[i] == ys[0];
        lo = i == 0 ? xs[i] : std::min(lo, xs[i]);
        hi = i == 0 ? xs[i] : std::max(hi, xs[i]);
    }
    const size_t n = s.count;
    const int count = 2 * taps + 1;
    float total = 0;
    for (int i = 0; i < count; ++i) total += weights[i];
    const float scale = 1 / total;
    // Each tap's four planes: within one read of the row, or read tap by tap.
    const float* tapPlanes[4][2 * MAX_ROW_TAPS + 1];
    alignas(64) float row[4][MAX_ROW_READ];
    const bool rowRead = oneRow && hi - lo + int64_t(n) <= MAX_ROW_READ;
    if (!rowRead && gaussianBlurByteRows(s, texture, xs, ys, n, count, weights, scale)) return true;
    if (rowRead) {
        float* const rowPlanes[4] = {row[0], row[1], row[2], row[3]};
        sampler.readTexelRow(texture, lo, ys[0], size_t(hi - lo) + n, rowPlanes);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) tapPlanes[c][i] = row[c] + (xs[i] - lo);
    } else {
        thread_local std::vector<float> read;
        read.resize(size_t(count) * 4 * MAX_SPAN_LENGTH);
        for (int i = 0; i < count; ++i) {
            float* const base = read.data() + size_t(i) * 4 * MAX_SPAN_LENGTH;
            float* const planes[4] = {base, base + MAX_SPAN_LENGTH, base + 2 * MAX_SPAN_LENGTH,
                                      base + 3 * MAX_SPAN_LENGTH};
            sampler.readTexelRow(texture, xs[i], ys[i], n, planes);
            for (int c = 0; c < 4; ++c) tapPlanes[c][i] = planes[c];
        }
    }
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c) {
        // The taps that read the first tap's first value everywhere are summed once, up to the
        // first that does not: every pixel's sum is that one until then (the same products in
        // the same order).
        const float* const* planes = tapPlanes[c];
        const float value = planes[0][0];
        float uniformSum = 0;
        int first = 0;
        // One read of the row holds every tap: when it is all one value, so is every tap.
        const bool rowUniform = rowRead && allEqual(row[c], size_t(hi - lo) + n, value);
        for (; first < count && (rowUniform || allEqual(planes[first], n, value)); ++first)
            uniformSum += value * weights[first];
        float* out = o.planes()[c];
        if (first == count) {
            std::fill_n(out, n, uniformSum * scale);
            continue;
        }
        sumTaps(out, planes, weights, first, count, uniformSum, n);
        for (size_t i = 0; i < n; ++i) out[i] = out[i] * scale;
    }
    return true;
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
    if (gaussianBlurWholeTexels(s, *texture, u, taps, spacing, sigma)) return;

    alignas(64) float tap[4][MAX_SPAN_LENGTH];
    float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
    alignas(64) float sum[4][MAX_SPAN_LENGTH] = {};
    float* const sumPlanes[4] = {sum[0], sum[1], sum[2], sum[3]};
    float total = 0;
    for (int k = -taps; k <= taps; ++k) {
        const float x = float(k) * spacing;
        const float weight = gaussianTapWeight(k, taps, spacing, sigma);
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
