// Vector kernels of the brush shaders: the atlas coverage and the repeating grain along a line
// of texels (32-bit texels gathered, or along a row looked up in two loaded vectors; bilinear or
// nearest; a short tail as one more vector, since the spans of small stamps are mostly tail; a
// grain flat about the line is its one texel), the stamp of a colour over the destination (its
// tail in scalar code of the same arithmetic), and the red sums of the atlas composite's box
// filter.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/BrushShaders+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/BrushShaders+Private.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace {

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;

constexpr float BYTE = 1.0f / 255.0f;

// What a texel contributes: red, or alpha minus red.
template <bool INVERT>
HWY_INLINE VI channel(DI di, VI texel) {
    const VI red = hn::And(hn::ShiftRight<16>(texel), hn::Set(di, 0xFF));
    if constexpr (INVERT) return hn::Sub(hn::And(hn::ShiftRight<24>(texel), hn::Set(di, 0xFF)), red);
    else return red;
}
template <bool INVERT>
inline int32_t channel(uint32_t texel) {
    const int32_t red = int32_t((texel >> 16) & 0xFF);
    if constexpr (INVERT) return int32_t(texel >> 24) - red;
    else return red;
}

// Texel coordinates of the samples: clamped to the edge, or wrapped into [0, size).
template <bool LINEAR, bool REPEAT, bool INVERT>
void sampleLine(const TexelLine& l, float* out) {
    const DF df;
    const DI di;
    const uint32_t lanes = uint32_t(hn::Lanes(df));
    const auto* base = reinterpret_cast<const int32_t*>(l.texels);
    const VI w1 = hn::Set(di, l.width - 1), h1 = hn::Set(di, l.height - 1), zero = hn::Zero(di);
    const VI row = hn::Set(di, int32_t(l.rowPixels));
    const VF fw = hn::Set(df, float(l.width)), fh = hn::Set(df, float(l.height));
    const VF invW = hn::Set(df, 1.0f / float(l.width)), invH = hn::Set(df, 1.0f / float(l.height));
    const VF step = hn::Iota(df, 0.0f);
    // Along a row every lane reads the same texel rows: where a vector's columns lie within two
    // vectors of the row, two loads and lane lookups stand in for each gather.
    const bool alongRow = l.dy == 0 && l.width >= int32_t(2 * lanes);
    const VI laneMask = hn::Set(di, int32_t(lanes - 1)), laneCount = hn::Set(di, int32_t(lanes));
    // The texels at columns x of texel row y (every lane's), from the window of the row starting
    // at column from when windowed, else gathered at the offsets rows + x.
    const auto texels = [&](bool windowed, int32_t from, VI y, VI rows, VI x) __attribute__((always_inline)) -> VI {
        if (!windowed) return hn::GatherIndex(di, base, hn::Add(rows, x));
        const int32_t* start = base + size_t(hn::GetLane(y)) * l.rowPixels + size_t(from);
        const VI k = hn::Sub(x, hn::Set(di, from));
        const auto index = hn::IndicesFromVec(di, hn::And(k, laneMask));
        const VI first = hn::TableLookupLanes(hn::LoadU(di, start), index);
        const VI second = hn::TableLookupLanes(hn::LoadU(di, start + lanes), index);
        return hn::IfThenElse(hn::Lt(k, laneCount), first, second);
    };
    // Clamped columns along a forward line at most 1.5 texels a sample apart rise from the first
    // lane's by under two vectors' width, both taps included.
    const bool forward = !REPEAT && lanes >= 2 && l.dx >= 0 && l.dx <= 1.5f;
    // Whether the columns of a vector fit the window from their least one.
    const auto window = [&](VI least, VI most, int32_t& from) __attribute__((always_inline)) {
        if (!alongRow) return false;
        if (forward) {
            from = hn::GetLane(least);
            return from + int32_t(2 * lanes) <= l.width;
        }
        from = hn::GetLane(hn::MinOfLanes(di, least));
        const int32_t to = hn::GetLane(hn::MaxOfLanes(di, most));
        return to - from < int32_t(2 * lanes) && from + int32_t(2 * lanes) <= l.width;
    };
    // Sample i of the line onwards, a whole vector (texel indices stay clamped inside the
    // texture, so lanes past the line's end read real texels). Inlined: a call per vector costs
    // as much as the gathers saved.
    const auto samples = [&](uint32_t i) __attribute__((always_inline)) -> VF {
        const VF t = hn::Add(step, hn::Set(df, float(i)));
        VF x = hn::MulAdd(t, hn::Set(df, l.dx), hn::Set(df, l.x));
        VF y = hn::MulAdd(t, hn::Set(df, l.dy), hn::Set(df, l.y));
        if constexpr (REPEAT) {
            x = hn::NegMulAdd(hn::Floor(hn::Mul(x, invW)), fw, x);
            y = hn::NegMulAdd(hn::Floor(hn::Mul(y, invH)), fh, y);
        }
        const VF fx0 = hn::Floor(x), fy0 = hn::Floor(y);
        // Far coordinates (and NaN) are clamped before the conversion.
        const VF lo = hn::Set(df, -1.0f);
        VI x0 = hn::ConvertTo(di, hn::IfThenElse(hn::Ge(fx0, lo), hn::Min(fx0, fw), lo));
        VI y0 = hn::ConvertTo(di, hn::IfThenElse(hn::Ge(fy0, lo), hn::Min(fy0, fh), lo));
        if constexpr (!LINEAR) {
            x0 = hn::Min(hn::Max(x0, zero), w1);
            y0 = hn::Min(hn::Max(y0, zero), h1);
            int32_t from = 0;
            const bool windowed = window(x0, x0, from);
            const VI texel = texels(windowed, from, y0, hn::Mul(y0, row), x0);
            return hn::Mul(hn::ConvertTo(df, channel<INVERT>(di, texel)), hn::Set(df, BYTE));
        }
        const VF fx = hn::Sub(x, fx0), fy = hn::Sub(y, fy0);
        VI x1 = hn::Add(x0, hn::Set(di, 1)), y1 = hn::Add(y0, hn::Set(di, 1));
        if constexpr (REPEAT) {
            // x0 lies in [0, size) up to rounding; the next texel wraps to 0.
            x0 = hn::Min(hn::Max(x0, zero), w1);
            y0 = hn::Min(hn::Max(y0, zero), h1);
            x1 = hn::IfThenElse(hn::Gt(x1, w1), zero, x1);
            y1 = hn::IfThenElse(hn::Gt(y1, h1), zero, y1);
        } else {
            x0 = hn::Min(hn::Max(x0, zero), w1);
            y0 = hn::Min(hn::Max(y0, zero), h1);
            x1 = hn::Min(hn::Max(x1, zero), w1);
            y1 = hn::Min(hn::Max(y1, zero), h1);
        }
        const VI r0 = hn::Mul(y0, row), r1 = hn::Mul(y1, row);
        int32_t from = 0;
        const bool windowed = window(hn::Min(x0, x1), hn::Max(x0, x1), from);
        const VF t00 = hn::ConvertTo(df, channel<INVERT>(di, texels(windowed, from, y0, r0, x0)));
        const VF t10 = hn::ConvertTo(df, channel<INVERT>(di, texels(windowed, from, y0, r0, x1)));
        const VF t01 = hn::ConvertTo(df, channel<INVERT>(di, texels(windowed, from, y1, r1, x0)));
        const VF t11 = hn::ConvertTo(df, channel<INVERT>(di, texels(windowed, from, y1, r1, x1)));
        const VF top = hn::MulAdd(hn::Sub(t10, t00), fx, t00);
        const VF bottom = hn::MulAdd(hn::Sub(t11, t01), fx, t01);
        return hn::Mul(hn::MulAdd(hn::Sub(bottom, top), fy, top), hn::Set(df, BYTE));
    };
    uint32_t i = 0;
    for (; i + lanes <= l.count; i += lanes) hn::StoreU(samples(i), df, out + i);
    if (i < l.count) {
        // The tail as one more vector, of which the line's part is kept.
        alignas(64) float tail[MAX_SPAN_LENGTH];
        hn::Store(samples(i), df, tail);
        std::copy_n(tail, l.count - i, out + i);
    }
}

template <bool LOCK, bool PLANES>
void stampOverSpan(const float* alpha, const float* const* rgb, const float* c, ConstColorPlanes d, ColorPlanes o,
                   uint32_t n) {
    const DF df;
    const uint32_t lanes = uint32_t(hn::Lanes(df));
    const VF one = hn::Set(df, 1.0f);
    const VF cr = hn::Set(df, c[0]), cg = hn::Set(df, c[1]), cb = hn::Set(df, c[2]);
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        VF a = hn::LoadU(df, alpha + i);
        const VF da = hn::LoadU(df, d.a + i);
        const VF keep = hn::Sub(one, a);
        const VF sr = PLANES ? hn::LoadU(df, rgb[0] + i) : cr;
        const VF sg = PLANES ? hn::LoadU(df, rgb[1] + i) : cg;
        const VF sb = PLANES ? hn::LoadU(df, rgb[2] + i) : cb;
        const VF weight = LOCK ? hn::Mul(a, da) : a;
        hn::StoreU(hn::MulAdd(sr, weight, hn::Mul(hn::LoadU(df, d.r + i), keep)), df, o.r + i);
        hn::StoreU(hn::MulAdd(sg, weight, hn::Mul(hn::LoadU(df, d.g + i), keep)), df, o.g + i);
        hn::StoreU(hn::MulAdd(sb, weight, hn::Mul(hn::LoadU(df, d.b + i), keep)), df, o.b + i);
        hn::StoreU(LOCK ? da : hn::MulAdd(da, keep, a), df, o.a + i);
    }
    for (; i < n; ++i) {
        const float a = alpha[i], da = d.a[i], keep = 1 - a;
        const float weight = LOCK ? a * da : a;
        const float sr = PLANES ? rgb[0][i] : c[0], sg = PLANES ? rgb[1][i] : c[1], sb = PLANES ? rgb[2][i] : c[2];
        o.r[i] = std::fma(sr, weight, d.r[i] * keep);
        o.g[i] = std::fma(sg, weight, d.g[i] * keep);
        o.b[i] = std::fma(sb, weight, d.b[i] * keep);
        o.a[i] = LOCK ? da : std::fma(da, keep, a);
    }
}

// Whether the texels [x, x + n) of a row all equal texel.
bool rowHolds(const uint32_t* row, int32_t x, int32_t n, uint32_t texel) {
    const hn::ScalableTag<uint32_t> du;
    const int32_t lanes = int32_t(hn::Lanes(du));
    const auto want = hn::Set(du, texel);
    auto other = hn::Zero(du);
    if (n < lanes) {
        for (int32_t i = 0; i < n; ++i)
            if (row[x + i] != texel) return false;
        return true;
    }
    // The last vector ends at the last texel, overlapping the one before it.
    for (int32_t i = 0; i + lanes < n; i += lanes) other = hn::Or(other, hn::Xor(hn::LoadU(du, row + x + i), want));
    other = hn::Or(other, hn::Xor(hn::LoadU(du, row + x + n - lanes), want));
    return hn::AllTrue(du, hn::Eq(other, hn::Zero(du)));
}

// v wrapped into [0, size); most already lie there, sparing the divisions.
int32_t wrappedIndex(int32_t v, int32_t size) {
    if (v >= 0 && v < size) return v;
    return ((v % size) + size) % size;
}

// The texel every sample of a line along a row of a repeating texture reads, when all the
// texels it may read hold that one texel: a flat grain. The rows and columns looked at are those
// under the line, wrapped, with two more on each side, so that rounding cannot reach another.
// Very short lines are sampled: looking costs about as much.
bool uniformRowsTexel(const TexelLine& l, uint32_t& out) {
    constexpr uint32_t SHORT_LINE = 4;
    if (l.count < SHORT_LINE) return false;
    const float reach = std::ceil(float(l.count) * std::fabs(l.dx));
    constexpr float FAR = 1e7f;  // beyond it the wrapped coordinates lose their texels
    if (l.dy != 0 || !(std::fabs(l.x) < FAR && std::fabs(l.y) < FAR && reach < FAR) || l.width <= 0 || l.height <= 0)
        return false;
    const auto wrapped = [](float v, int32_t size) {
        const float s = float(size);
        return wrappedIndex(int32_t(std::floor(v - std::floor(v / s) * s)), size);
    };
    const int32_t columns = reach + 5 < float(l.width) ? int32_t(reach) + 5 : l.width;
    const float leftmost = std::min(l.x, l.x + float(l.count) * l.dx);
    const int32_t first = columns == l.width ? 0 : wrappedIndex(wrapped(leftmost, l.width) - 2, l.width);
    const int32_t under = wrapped(l.y, l.height);
    const uint32_t texel = l.texels[size_t(under) * l.rowPixels + size_t(first)];
    const int32_t head = std::min(columns, l.width - first);
    for (int32_t k = under - 2; k <= under + 2; ++k) {
        const uint32_t* row = l.texels + size_t(wrappedIndex(k, l.height)) * l.rowPixels;
        if (!rowHolds(row, first, head, texel) || !rowHolds(row, 0, columns - head, texel)) return false;
    }
    out = texel;
    return true;
}

}  // namespace

uint32_t SumRedOf(const uint32_t* texels, uint32_t count) {
    const hn::ScalableTag<uint32_t> du;
    const uint32_t lanes = uint32_t(hn::Lanes(du));
    const auto mask = hn::Set(du, 0xFF);
    auto sum = hn::Zero(du);
    uint32_t i = 0;
    for (; i + lanes <= count; i += lanes) sum = hn::Add(sum, hn::And(hn::ShiftRight<16>(hn::LoadU(du, texels + i)), mask));
    uint32_t total = hn::GetLane(hn::SumOfLanes(du, sum));
    for (; i < count; ++i) total += (texels[i] >> 16) & 0xFF;
    return total;
}

void SampleShapeCoverageOf(const TexelLine& line, bool linear, bool invert, float* out) {
    if (linear) invert ? sampleLine<true, false, true>(line, out) : sampleLine<true, false, false>(line, out);
    else invert ? sampleLine<false, false, true>(line, out) : sampleLine<false, false, false>(line, out);
}

void SampleRepeatingRedOf(const TexelLine& line, bool linear, float* out) {
    linear ? sampleLine<true, true, false>(line, out) : sampleLine<false, true, false>(line, out);
}

bool UniformRepeatingTexelOf(const TexelLine& line, uint32_t& texel) { return uniformRowsTexel(line, texel); }

void StampOverOf(const float* alpha, const float* const* rgb, const float* constantRgb, ConstColorPlanes d,
                 ColorPlanes o, uint32_t n, bool lock) {
    if (rgb) lock ? stampOverSpan<true, true>(alpha, rgb, constantRgb, d, o, n)
                  : stampOverSpan<false, true>(alpha, rgb, constantRgb, d, o, n);
    else lock ? stampOverSpan<true, false>(alpha, rgb, constantRgb, d, o, n)
              : stampOverSpan<false, false>(alpha, rgb, constantRgb, d, o, n);
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu {

HWY_EXPORT(SampleShapeCoverageOf);
HWY_EXPORT(SampleRepeatingRedOf);
HWY_EXPORT(StampOverOf);
HWY_EXPORT(SumRedOf);
HWY_EXPORT(UniformRepeatingTexelOf);

uint32_t sumRed(const uint32_t* texels, uint32_t count) { return HWY_DYNAMIC_DISPATCH(SumRedOf)(texels, count); }

void sampleShapeCoverage(const TexelLine& line, bool linear, bool invert, float* out) {
    HWY_DYNAMIC_DISPATCH(SampleShapeCoverageOf)(line, linear, invert, out);
}

bool uniformRepeatingRed(const TexelLine& line, float& red) {
    uint32_t texel = 0;
    if (!HWY_DYNAMIC_DISPATCH(UniformRepeatingTexelOf)(line, texel)) return false;
    // Each sample of one texel, nearest or bilinear, is its red times 1/255, as the kernel gives.
    red = float((texel >> 16) & 0xFF) * (1.0f / 255.0f);
    return true;
}

void sampleRepeatingRed(const TexelLine& line, bool linear, float* out) {
    if (float red = 0; uniformRepeatingRed(line, red)) {
        std::fill_n(out, line.count, red);
        return;
    }
    HWY_DYNAMIC_DISPATCH(SampleRepeatingRedOf)(line, linear, out);
}

void stampOver(const float* alpha, const float* const* rgb, const float* constantRgb, ConstColorPlanes destination,
               ColorPlanes out, uint32_t n, bool alphaLock) {
    HWY_DYNAMIC_DISPATCH(StampOverOf)(alpha, rgb, constantRgb, destination, out, n, alphaLock);
}

}  // namespace pemlark::gpu
#endif
