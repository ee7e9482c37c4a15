// Vectorised span kernels of the tile rasteriser: premultiplied source-over (also fused with the
// load and store of a row of texels, or on texels alone) and unorm clamping. The generic blend in Blend.cpp defines
// the results.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/Blend+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/PixelConversion+Simd.hpp"
#include "platform/gpu/Rasterizer+Private.hpp"

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace {

using pixel::unit;

// One vector of premultiplied source-over; the plane and the row kernels share it, so they agree
// bit for bit.
// UNIT_DESTINATION: the destination is known to be in [0, 1] (unorm texels), so with the clamped
// source the result is at least +0 and only its upper bound needs clamping (the same bits).
template <bool CLAMP, bool UNIT_DESTINATION = false, class D, class V>
HWY_INLINE void over(D d, const float* HWY_RESTRICT sr, const float* HWY_RESTRICT sg, const float* HWY_RESTRICT sb,
                     const float* HWY_RESTRICT sa, size_t i, V& r, V& g, V& b, V& a) {
    auto alpha = hn::LoadU(d, sa + i);
    if (CLAMP)
        alpha = unit(d, alpha);
    const auto inverse = hn::Sub(hn::Set(d, 1.0f), alpha);
    auto clampResult = [&](V v) { return UNIT_DESTINATION ? hn::Min(v, hn::Set(d, 1.0f)) : unit(d, v); };
    auto blend = [&](V src, V dst) {
        if (CLAMP)
            src = unit(d, src);
        const auto result = hn::MulAdd(dst, inverse, src);
        return CLAMP ? clampResult(result) : result;
    };
    r = blend(hn::LoadU(d, sr + i), r);
    g = blend(hn::LoadU(d, sg + i), g);
    b = blend(hn::LoadU(d, sb + i), b);
    a = CLAMP ? clampResult(hn::MulAdd(a, inverse, alpha)) : hn::MulAdd(a, inverse, alpha);
}

template <bool CLAMP>
uint32_t overPlanes(const float* const* s, float* const* dst, uint32_t n) {
    const hn::ScalableTag<float> d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    const float *HWY_RESTRICT sr = s[0], *HWY_RESTRICT sg = s[1], *HWY_RESTRICT sb = s[2], *HWY_RESTRICT sa = s[3];
    float *HWY_RESTRICT dr = dst[0], *HWY_RESTRICT dg = dst[1], *HWY_RESTRICT db = dst[2], *HWY_RESTRICT da = dst[3];
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        auto r = hn::LoadU(d, dr + i), g = hn::LoadU(d, dg + i), b = hn::LoadU(d, db + i), a = hn::LoadU(d, da + i);
        over<CLAMP>(d, sr, sg, sb, sa, i, r, g, b, a);
        hn::StoreU(r, d, dr + i);
        hn::StoreU(g, d, dg + i);
        hn::StoreU(b, d, db + i);
        hn::StoreU(a, d, da + i);
    }
    return i;
}

// Source-over into texels of format F read from and written back to row, or, with FILL, onto
// the constant colour fill. Unorm formats clamp, float formats do not. Returns the pixels done
// (whole vectors).
template <PixelFormat F, bool FILL>
uint32_t overRow(const float* const* s, std::byte* row, const float* fill, uint32_t n) {
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype(d)>;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    constexpr bool EIGHT = F == PixelFormat::bgra8Unorm || F == PixelFormat::rgba8Unorm;
    constexpr bool BGRA = F == PixelFormat::bgra8Unorm;
    const float *HWY_RESTRICT sr = s[0], *HWY_RESTRICT sg = s[1], *HWY_RESTRICT sb = s[2], *HWY_RESTRICT sa = s[3];
    V fr = hn::Zero(d), fg = fr, fb = fr, fa = fr;
    if (FILL)
        fr = hn::Set(d, fill[0]), fg = hn::Set(d, fill[1]), fb = hn::Set(d, fill[2]), fa = hn::Set(d, fill[3]);
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        V r = fr, g = fg, b = fb, a = fa;
        if constexpr (!FILL) {
            if constexpr (EIGHT)
                pixel::load8888<BGRA>(d, reinterpret_cast<const uint8_t*>(row) + 4 * i, r, g, b, a);
            else
                pixel::loadHalf4(d, reinterpret_cast<const uint16_t*>(row) + 4 * i, r, g, b, a);
        }
        over<EIGHT, EIGHT && !FILL>(d, sr, sg, sb, sa, i, r, g, b, a);
        if constexpr (EIGHT)
            pixel::store8888<BGRA, true>(d, r, g, b, a, reinterpret_cast<uint8_t*>(row) + 4 * i);
        else
            pixel::storeHalf4(d, r, g, b, a, reinterpret_cast<uint16_t*>(row) + 4 * i);
    }
    return i;
}

template <PixelFormat F>
uint32_t overRowOf(const float* const* s, std::byte* row, const float* fill, uint32_t n) {
    return fill ? overRow<F, true>(s, row, fill, n) : overRow<F, false>(s, row, fill, n);
}

}  // namespace

uint32_t SourceOver(const float* const* s, float* const* dst, uint32_t n, bool clamp) {
    return clamp ? overPlanes<true>(s, dst, n) : overPlanes<false>(s, dst, n);
}

uint32_t SourceOverRow(PixelFormat format, const float* const* s, std::byte* row, const float* fill, uint32_t n,
                       bool clamp) {
    const bool unorm = format == PixelFormat::bgra8Unorm || format == PixelFormat::rgba8Unorm;
    if (clamp != unorm)
        return 0;
    switch (format) {
    case PixelFormat::bgra8Unorm: return overRowOf<PixelFormat::bgra8Unorm>(s, row, fill, n);
    case PixelFormat::rgba8Unorm: return overRowOf<PixelFormat::rgba8Unorm>(s, row, fill, n);
    case PixelFormat::rgba16Float:
        if constexpr (pixel::HALF_IN_HARDWARE)
            return overRowOf<PixelFormat::rgba16Float>(s, row, fill, n);
        return 0;
    default: return 0;
    }
}

SourceOverRowKernel SourceOverRowKernelOf(PixelFormat format, bool clamp) {
    const bool unorm = format == PixelFormat::bgra8Unorm || format == PixelFormat::rgba8Unorm;
    if (clamp != unorm)
        return nullptr;
    switch (format) {
    case PixelFormat::bgra8Unorm: return &overRow<PixelFormat::bgra8Unorm, false>;
    case PixelFormat::rgba8Unorm: return &overRow<PixelFormat::rgba8Unorm, false>;
    case PixelFormat::rgba16Float:
        if constexpr (pixel::HALF_IN_HARDWARE)
            return &overRow<PixelFormat::rgba16Float, false>;
        return nullptr;
    default: return nullptr;
    }
}

// Premultiplied source-over of 8-bit texels with four channels, alpha last, onto texels of the
// same format: d = s + d (255 - sa) / 255 per channel, the product rounded to nearest and the
// sum saturated. These are the bits of the float kernels on the same texels: s + d (255 - sa)
// / 255 is never within 1/255 of a half, so float rounding cannot move it across one. SCALED
// first scales each channel of the source by the opacity m: s m / 255, rounded the same way.
template <bool SCALED>
HWY_INLINE uint32_t overTexels8(const std::byte* src, std::byte* dst, uint32_t n, uint8_t m) {
    const uint8_t* HWY_RESTRICT s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* HWY_RESTRICT o = reinterpret_cast<uint8_t*>(dst);
    const size_t bytes = size_t(n) * 4;
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    // Each 16-bit lane holds two channels of one texel (alpha in the high byte of its second
    // lane); the low and the high channels are worked on as lanes of their own and put back
    // together, so that nothing moves across lanes or blocks.
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> d16;
    const size_t lanes = hn::Lanes(d8);
    const auto low = hn::Set(d16, uint16_t(0xFF)), bias = hn::Set(d16, uint16_t(0x80));
    const auto scale = hn::Set(d16, uint16_t(0x0101));
    // x a / 255 rounded, for 8-bit x and a in 16-bit lanes: t = x a + 128, then (t * 257) >> 16.
    auto product = [&](auto x, auto a) { return hn::MulHigh(hn::Add(hn::Mul(x, a), bias), scale); };
    // The texel's alpha byte into both its lanes, zero-extended (index bytes of 0x80 give 0).
    alignas(16) static constexpr uint8_t ALPHA[16] = {3, 0x80, 3, 0x80, 7, 0x80, 7, 0x80,
                                                      11, 0x80, 11, 0x80, 15, 0x80, 15, 0x80};
    const auto alphaIndex = hn::LoadDup128(d8, ALPHA);
    // The high channel of the texel's second lane (its alpha) into both its lanes.
    alignas(16) static constexpr uint8_t SECOND[16] = {2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15};
    [[maybe_unused]] const auto secondIndex = hn::LoadDup128(d8, SECOND);
    [[maybe_unused]] const auto opacity = hn::Set(d16, uint16_t(m));
    for (; i + lanes <= bytes; i += lanes) {
        const auto sv = hn::LoadU(d8, s + i);
        const auto dv = hn::BitCast(d16, hn::LoadU(d8, o + i));
        const auto dLow = hn::And(dv, low), dHigh = hn::ShiftRight<8>(dv);
        if constexpr (SCALED) {
            // Sums never exceed 510: clamped as the 8-bit sum saturates.
            const auto s16 = hn::BitCast(d16, sv);
            const auto sLow = product(hn::And(s16, low), opacity), sHigh = product(hn::ShiftRight<8>(s16), opacity);
            const auto inverse =
                hn::Sub(low, hn::BitCast(d16, hn::TableLookupBytes(hn::BitCast(d8, sHigh), secondIndex)));
            const auto rLow = hn::Min(hn::Add(sLow, product(dLow, inverse)), low);
            const auto rHigh = hn::Min(hn::Add(sHigh, product(dHigh, inverse)), low);
            hn::StoreU(hn::BitCast(d8, hn::Or(rLow, hn::ShiftLeft<8>(rHigh))), d8, o + i);
            continue;
        }
        const auto inverse = hn::Xor(hn::BitCast(d16, hn::TableLookupBytesOr0(sv, alphaIndex)), low);
        const auto blended = hn::Or(product(dLow, inverse), hn::ShiftLeft<8>(product(dHigh, inverse)));
        hn::StoreU(hn::SaturatedAdd(sv, hn::BitCast(d8, blended)), d8, o + i);
    }
#endif
    const auto scaled = [m](uint32_t x) {
        if constexpr (!SCALED)
            return x;
        const uint32_t t = x * m + 0x80;
        return (t + (t >> 8)) >> 8;
    };
    for (; i < bytes; i += 4) {
        const uint32_t inverse = 255u - scaled(s[i + 3]);
        for (size_t c = 0; c < 4; ++c) {
            const uint32_t t = o[i + c] * inverse + 0x80;
            const uint32_t v = scaled(s[i + c]) + ((t + (t >> 8)) >> 8);
            o[i + c] = uint8_t(v > 255 ? 255 : v);
        }
    }
    return n;
}

uint32_t OverTexels8(const std::byte* src, std::byte* dst, uint32_t n) { return overTexels8<false>(src, dst, n, 255); }

uint32_t OverTexels8Scaled(const std::byte* src, std::byte* dst, uint32_t n, uint8_t opacity) {
    return overTexels8<true>(src, dst, n, opacity);
}

// Premultiplied source-over of rgba16Float texels onto as many: the whole vectors of overRow's
// rgba16Float kernel fed with the same source values (half to float is exact). Returns the
// pixels done.
uint32_t OverTexelsHalf(const std::byte* src, std::byte* dst, uint32_t n) {
    uint32_t i = 0;
    if constexpr (pixel::HALF_IN_HARDWARE) {
        const hn::ScalableTag<float> d;
        const uint32_t lanes = uint32_t(hn::Lanes(d));
        const uint16_t* HWY_RESTRICT s = reinterpret_cast<const uint16_t*>(src);
        uint16_t* HWY_RESTRICT o = reinterpret_cast<uint16_t*>(dst);
        for (; i + lanes <= n; i += lanes) {
            hn::Vec<decltype(d)> sr, sg, sb, sa, r, g, b, a;
            pixel::loadHalf4(d, s + 4 * i, sr, sg, sb, sa);
            pixel::loadHalf4(d, o + 4 * i, r, g, b, a);
            const auto inverse = hn::Sub(hn::Set(d, 1.0f), sa);
            r = hn::MulAdd(r, inverse, sr);
            g = hn::MulAdd(g, inverse, sg);
            b = hn::MulAdd(b, inverse, sb);
            a = hn::MulAdd(a, inverse, sa);
            pixel::storeHalf4(d, r, g, b, a, o + 4 * i);
        }
    }
    return i;
}

TexelOverKernel TexelOverKernelOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba8Unorm: return &OverTexels8;
    case PixelFormat::rgba16Float:
        if constexpr (pixel::HALF_IN_HARDWARE)
            return &OverTexelsHalf;
        return nullptr;
    default: return nullptr;
    }
}

TexelOverScaledKernel TexelOverScaledKernelOf(PixelFormat format) {
    return format == PixelFormat::bgra8Unorm || format == PixelFormat::rgba8Unorm ? &OverTexels8Scaled : nullptr;
}

uint32_t ClampPlanes(float* const* p, uint32_t n) {
    const hn::ScalableTag<float> d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int c = 0; c < 4; ++c)
            hn::StoreU(unit(d, hn::LoadU(d, p[c] + i)), d, p[c] + i);
    return i;
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu {

HWY_EXPORT(SourceOver);
HWY_EXPORT(SourceOverRow);
HWY_EXPORT(ClampPlanes);
HWY_EXPORT(SourceOverRowKernelOf);
HWY_EXPORT(TexelOverKernelOf);
HWY_EXPORT(TexelOverScaledKernelOf);

namespace {
float unitScalar(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
}  // namespace

void sourceOverSpan(ColorPlanes s, ColorPlanes d, uint32_t n, bool clamp) {
    const uint32_t done = HWY_DYNAMIC_DISPATCH(SourceOver)(s.planes(), d.planes(), n, clamp);
    for (uint32_t i = done; i < n; ++i) {
        const float sa = clamp ? unitScalar(s.a[i]) : s.a[i];
        for (int c = 0; c < 4; ++c) {
            const float sc = c == 3 ? sa : clamp ? unitScalar(s.planes()[c][i]) : s.planes()[c][i];
            float r = d.planes()[c][i] * (1.0f - sa) + sc;
            d.planes()[c][i] = clamp ? unitScalar(r) : r;
        }
    }
}

uint32_t sourceOverRowVectors(PixelFormat format, const ColorPlanes& s, std::byte* row, const Rgba* fill,
                              uint32_t n, bool clamp) {
    const float constant[4] = {fill ? fill->r : 0.0f, fill ? fill->g : 0.0f, fill ? fill->b : 0.0f,
                               fill ? fill->a : 0.0f};
    return HWY_DYNAMIC_DISPATCH(SourceOverRow)(format, s.planes(), row, fill ? constant : nullptr, n, clamp);
}

SourceOverRowKernel sourceOverRowKernel(PixelFormat format, bool clamp) {
    return HWY_DYNAMIC_DISPATCH(SourceOverRowKernelOf)(format, clamp);
}

TexelOverKernel texelOverKernel(PixelFormat format) { return HWY_DYNAMIC_DISPATCH(TexelOverKernelOf)(format); }
TexelOverScaledKernel texelOverScaledKernel(PixelFormat format) {
    return HWY_DYNAMIC_DISPATCH(TexelOverScaledKernelOf)(format);
}

void clampSpan(ColorPlanes p, uint32_t n) {
    const uint32_t done = HWY_DYNAMIC_DISPATCH(ClampPlanes)(p.planes(), n);
    for (uint32_t i = done; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            p.planes()[c][i] = unitScalar(p.planes()[c][i]);
}

}  // namespace pemlark::gpu
#endif
