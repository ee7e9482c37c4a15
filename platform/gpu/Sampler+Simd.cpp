// Vector kernels of the sampler's one-row lines; the scalar code in Sampler.cpp defines the results
// (the same float operations, each rounded on its own).
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further instruction set, so this
// path must stay that of this very file.
#define HWY_TARGET_INCLUDE "platform/gpu/Sampler+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/Sampler+Private.hpp"

#include <cstdint>

// From here to HWY_AFTER_NAMESPACE the code is compiled for the current target's instruction set.
// HWY_NAMESPACE differs per target, which keeps the copies from clashing.
HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace {

// The value rounded on its own: keeps the compiler from fusing a product with the sum it feeds.
template <class V>
HWY_INLINE V rounded(V v) {
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
    // The empty asm claims to change the register, so the compiler can no longer see that the
    // value is a product. Without it, a target with fused multiply-add could round product and sum
    // once instead of twice, and results would differ in the last bit between targets.
    asm("" : "+v"(v.raw));
#endif
    return v;
}

// Each pass stores a full vector, so the last one can write past n: with 8 lanes and n = 10,
// entries 0 to 15 are written.
void RowPositions(const sampler_detail::RowSteps& s, size_t first, size_t n, int32_t* xi, float* fx) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t lanes = hn::Lanes(df);
    const auto u0 = hn::Set(df, s.u0), du = hn::Set(df, s.du), w = hn::Set(df, s.w);
    const auto width = hn::Set(df, float(s.width)), half = hn::Set(df, 0.5f);
    const auto low = hn::Set(df, -1.0f), high = hn::Set(df, float(s.width));
    const auto below = hn::Set(di, -1), beyond = hn::Set(di, int32_t(s.width));
    // The sample indices, made once: Iota builds its vector through memory.
    auto index = hn::Iota(di, int32_t(first));
    const auto step = hn::Set(di, int32_t(lanes));
    for (size_t i = 0; i < n; i += lanes, index = hn::Add(index, step)) {
        // Each position comes from its own index instead of from adding du repeatedly, so rounding
        // errors do not build up along the line. Indices below 2^24 convert to float exactly.
        const auto k = hn::ConvertTo(df, index);
        auto u = hn::Add(u0, rounded(hn::Mul(k, du)));
        if (!s.normalized)
            u = hn::Div(u, w);
        // Texel centres lie at half positions, so the linear filter shifts by 0.5: a sample at 3.5
        // becomes 3.0 and reads texel 3 with fraction 0.
        auto xs = rounded(hn::Mul(u, width));
        if (s.linear)
            xs = hn::Sub(xs, half);
        // texelIndex: the floor inside [-1, width), -1 below (and for NaN), width beyond.
        const auto inside = hn::And(hn::Ge(xs, low), hn::Lt(xs, high));
        // Conversion truncates toward zero, which is one too high for negative non-whole
        // positions. A true mask is -1 as an integer, so adding it corrects them: -0.25 truncates
        // to 0, 0 > -0.25, and the floor is -1; 2.75 stays at 2. Lanes too large to convert hold
        // no useful value here, but the selection below drops them.
        const auto truncated = hn::ConvertTo(di, xs);
        const auto t = hn::ConvertTo(df, truncated);
        const auto floored = hn::Add(truncated, hn::VecFromMask(di, hn::RebindMask(di, hn::Gt(t, xs))));
        const auto texel = hn::IfThenElse(hn::RebindMask(di, inside), floored,
                                          hn::IfThenElse(hn::RebindMask(di, hn::Ge(xs, low)), beyond, below));
        hn::StoreU(texel, di, xi + i);
        // For -0.25 the fraction is -0.25 - (-1) = 0.75, toward texel 0. Lanes outside get 0,
        // since there the difference could be large or NaN.
        const auto fraction = s.linear ? hn::IfThenElseZero(inside, hn::Sub(xs, hn::ConvertTo(df, texel)))
                                       : hn::Zero(df);
        hn::StoreU(fraction, df, fx + i);
    }
}

#if HWY_TARGET != HWY_SCALAR
using D4 = hn::FixedTag<float, 4>;
using V4 = hn::Vec<D4>;

// Computes a + (b - a) * t with every step rounded separately; for finite inputs t = 0 gives a.
// Example: a = 2, b = 6, t = 0.25 gives 3.
HWY_INLINE V4 lerp4(V4 a, V4 b, V4 t) { return hn::Add(a, rounded(hn::Mul(hn::Sub(b, a), t))); }

// Four texels of four channels into four planes (one vector a channel).
HWY_INLINE void storeTransposed(D4 d, V4 c0, V4 c1, V4 c2, V4 c3, float* const* out, size_t i) {
    // A 4 x 4 transpose. With c0 = r0 g0 b0 a0 and so on, t0 is r0 r1 g0 g1 and t1 is r2 r3 g2 g3;
    // their lower halves join to r0 r1 r2 r3 and their upper halves to the greens. t2 and t3 do
    // the same for blue and alpha.
    const V4 t0 = hn::InterleaveLower(d, c0, c1), t1 = hn::InterleaveLower(d, c2, c3);
    const V4 t2 = hn::InterleaveUpper(d, c0, c1), t3 = hn::InterleaveUpper(d, c2, c3);
    hn::StoreU(hn::ConcatLowerLower(d, t1, t0), d, out[0] + i);
    hn::StoreU(hn::ConcatUpperUpper(d, t1, t0), d, out[1] + i);
    hn::StoreU(hn::ConcatLowerLower(d, t3, t2), d, out[2] + i);
    hn::StoreU(hn::ConcatUpperUpper(d, t3, t2), d, out[3] + i);
}

// LINEAR also reads the texel after xi[i] in both rows, so the rows must hold one texel past the
// largest index. Otherwise bottom, fx and fy are not read.
template <bool LINEAR>
void blendRowOf(const float* top, const float* bottom, const int32_t* xi, int32_t lo, const float* fx, float fy,
                size_t n, float* const* out) {
    const D4 d;
    const V4 vy = hn::Set(d, fy);
    auto one = [&](size_t i) {
        // The rows start at texel lo, four floats a texel: xi[i] = 7 with lo = 5 gives k = 8, the
        // red of the third texel stored.
        const size_t k = size_t(xi[i] - lo) * 4;
        if constexpr (LINEAR) {
            const V4 t = hn::Set(d, fx[i]);
            const V4 upper = lerp4(hn::LoadU(d, top + k), hn::LoadU(d, top + k + 4), t);
            const V4 lower = lerp4(hn::LoadU(d, bottom + k), hn::LoadU(d, bottom + k + 4), t);
            return lerp4(upper, lower, vy);
        } else {
            return hn::LoadU(d, top + k);
        }
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        storeTransposed(d, one(i), one(i + 1), one(i + 2), one(i + 3), out, i);
    // The last one to three samples go through a small array, so nothing is written past n in the
    // output planes.
    for (; i < n; ++i) {
        alignas(16) float c[4];
        hn::Store(one(i), d, c);
        out[0][i] = c[0], out[1][i] = c[1], out[2][i] = c[2], out[3][i] = c[3];
    }
}

// The linear samples of 8-bit texels whose four texels lie inside the level.
template <bool BGRA>
void blendQuadsOf(const uint8_t* base, size_t rowBytes, const int32_t* xi, const int32_t* yi, const float* fx,
                  const float* fy, size_t n, float* const* out) {
    const D4 d;
    const hn::Full128<uint8_t> d8;
    const hn::Full64<uint8_t> d8h;
    const hn::Full128<int32_t> di;
    constexpr uint8_t Z = 0x80;
    // Each table spreads one texel of a pair over four 32-bit lanes. An index with the top bit set
    // yields a zero byte, so each channel byte lands alone in the low byte of its lane and reads
    // as an integer from 0 to 255. For BGRA, indices 0 and 2 trade places, and so do 4 and 6,
    // which puts red first.
    alignas(16) static constexpr uint8_t ORDER[2][16] = {
        {BGRA ? 2 : 0, Z, Z, Z, 1, Z, Z, Z, BGRA ? 0 : 2, Z, Z, Z, 3, Z, Z, Z},
        {BGRA ? 6 : 4, Z, Z, Z, 5, Z, Z, Z, BGRA ? 4 : 6, Z, Z, Z, 7, Z, Z, Z}};
    const auto first = hn::Load(d8, ORDER[0]), second = hn::Load(d8, ORDER[1]);
    const auto scale = hn::Set(d, 1.0f / 255.0f);
    // The product is rounded here because lerp4 next subtracts and adds it, and either step could
    // otherwise be fused with it.
    auto unit = [&](auto bytes) { return rounded(hn::Mul(hn::ConvertTo(d, hn::BitCast(di, bytes)), scale)); };
    auto one = [&](size_t i) {
        // Nothing is clamped: xi and yi must be non-negative, with a next column and a next row
        // present. With rowBytes = 64, xi = 3 and yi = 2 the offset is 2 * 64 + 12 = 140, so bytes
        // 140 to 147 and 204 to 211 are read.
        const uint8_t* p = base + size_t(yi[i]) * rowBytes + size_t(xi[i]) * 4;
        // Loads just the 8 bytes of the two neighbouring texels, so a pair at the very end of the
        // level is not read past.
        const auto upperPair = hn::ZeroExtendVector(d8, hn::LoadU(d8h, p));
        const auto lowerPair = hn::ZeroExtendVector(d8, hn::LoadU(d8h, p + rowBytes));
        const V4 t = hn::Set(d, fx[i]);
        const V4 upper = lerp4(unit(hn::TableLookupBytesOr0(upperPair, first)),
                               unit(hn::TableLookupBytesOr0(upperPair, second)), t);
        const V4 lower = lerp4(unit(hn::TableLookupBytesOr0(lowerPair, first)),
                               unit(hn::TableLookupBytesOr0(lowerPair, second)), t);
        return lerp4(upper, lower, hn::Set(d, fy[i]));
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        storeTransposed(d, one(i), one(i + 1), one(i + 2), one(i + 3), out, i);
    for (; i < n; ++i) {
        alignas(16) float c[4];
        hn::Store(one(i), d, c);
        out[0][i] = c[0], out[1][i] = c[1], out[2][i] = c[2], out[3][i] = c[3];
    }
}

#endif

bool BlendQuads8(const uint8_t* base, size_t rowBytes, bool bgra, const int32_t* xi, const int32_t* yi,
                 const float* fx, const float* fy, size_t n, float* const* out) {
#if HWY_TARGET != HWY_SCALAR
    // Channel order is settled once per call, which leaves each loop with constant byte tables.
    if (bgra)
        blendQuadsOf<true>(base, rowBytes, xi, yi, fx, fy, n, out);
    else
        blendQuadsOf<false>(base, rowBytes, xi, yi, fx, fy, n, out);
    return true;
#else
    (void)base, (void)rowBytes, (void)bgra, (void)xi, (void)yi, (void)fx, (void)fy, (void)n, (void)out;
    return false;
#endif
}

// The target without vectors leaves the work to the scalar code.
bool BlendRow(const float* top, const float* bottom, const int32_t* xi, int32_t lo, const float* fx, float fy,
              size_t n, bool linear, float* const* out) {
#if HWY_TARGET != HWY_SCALAR
    if (linear)
        blendRowOf<true>(top, bottom, xi, lo, fx, fy, n, out);
    else
        blendRowOf<false>(top, bottom, xi, lo, fx, fy, n, out);
    return true;
#else
    (void)top, (void)bottom, (void)xi, (void)lo, (void)fx, (void)fy, (void)n, (void)linear, (void)out;
    return false;
#endif
}

// Four 8-bit texels at a time, each widened to four floats c / 255 in red, green, blue, alpha order.
size_t UnpackTexels8(const uint8_t* src, size_t n, bool bgra, float* out) {
#if HWY_TARGET == HWY_SCALAR
    (void)src, (void)n, (void)bgra, (void)out;
    return 0;
#else
    const hn::Full128<uint8_t> d8;
    const hn::Full128<int32_t> di;
    const D4 df;
    constexpr uint8_t Z = 0x80;
    alignas(16) static constexpr uint8_t RGBA[4][16] = {
        {0, Z, Z, Z, 1, Z, Z, Z, 2, Z, Z, Z, 3, Z, Z, Z},
        {4, Z, Z, Z, 5, Z, Z, Z, 6, Z, Z, Z, 7, Z, Z, Z},
        {8, Z, Z, Z, 9, Z, Z, Z, 10, Z, Z, Z, 11, Z, Z, Z},
        {12, Z, Z, Z, 13, Z, Z, Z, 14, Z, Z, Z, 15, Z, Z, Z}};
    alignas(16) static constexpr uint8_t BGRA[4][16] = {
        {2, Z, Z, Z, 1, Z, Z, Z, 0, Z, Z, Z, 3, Z, Z, Z},
        {6, Z, Z, Z, 5, Z, Z, Z, 4, Z, Z, Z, 7, Z, Z, Z},
        {10, Z, Z, Z, 9, Z, Z, Z, 8, Z, Z, Z, 11, Z, Z, Z},
        {14, Z, Z, Z, 13, Z, Z, Z, 12, Z, Z, Z, 15, Z, Z, Z}};
    const auto& order = bgra ? BGRA : RGBA;
    const auto i0 = hn::Load(d8, order[0]), i1 = hn::Load(d8, order[1]);
    const auto i2 = hn::Load(d8, order[2]), i3 = hn::Load(d8, order[3]);
    const auto scale = hn::Set(df, 1.0f / 255.0f);
    // No rounded() is needed here, as the product is stored directly and no sum follows that it
    // could fuse with.
    auto unit = [&](auto bytes) { return hn::Mul(hn::ConvertTo(df, hn::BitCast(di, bytes)), scale); };
    size_t i = 0;
    // Each pass reads 16 bytes and writes 16 floats, so it runs only while four whole texels
    // remain.
    for (; i + 4 <= n; i += 4) {
        const auto px = hn::LoadU(d8, src + 4 * i);
        hn::StoreU(unit(hn::TableLookupBytesOr0(px, i0)), df, out + 4 * i);
        hn::StoreU(unit(hn::TableLookupBytesOr0(px, i1)), df, out + 4 * i + 4);
        hn::StoreU(unit(hn::TableLookupBytesOr0(px, i2)), df, out + 4 * i + 8);
        hn::StoreU(unit(hn::TableLookupBytesOr0(px, i3)), df, out + 4 * i + 12);
    }
    // The count is n rounded down to a multiple of four: for n = 10 it is 8, and the caller
    // converts the last two.
    return i;
#endif
}

}  // namespace

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu::sampler_detail {

// Each export builds a table of one function's per-target copies. It belongs under HWY_ONCE, since
// this file is compiled several times and the tables may be defined only once.
HWY_EXPORT(RowPositions);
HWY_EXPORT(BlendRow);
HWY_EXPORT(UnpackTexels8);
HWY_EXPORT(BlendQuads8);

bool blendQuads8(const uint8_t* base, size_t rowBytes, bool bgra, const int32_t* xi, const int32_t* yi,
                 const float* fx, const float* fy, size_t n, float* const* out) {
    // Calls the copy for the best compiled target that the running CPU supports, so the result can
    // be false when that target is the scalar one.
    return HWY_DYNAMIC_DISPATCH(BlendQuads8)(base, rowBytes, bgra, xi, yi, fx, fy, n, out);
}

void rowPositions(const RowSteps& steps, size_t first, size_t n, int32_t* xi, float* fx) {
    HWY_DYNAMIC_DISPATCH(RowPositions)(steps, first, n, xi, fx);
}

bool blendRow(const float* top, const float* bottom, const int32_t* xi, int32_t lo, const float* fx, float fy,
              size_t n, bool linear, float* const* out) {
    return HWY_DYNAMIC_DISPATCH(BlendRow)(top, bottom, xi, lo, fx, fy, n, linear, out);
}

size_t unpackTexels8(const uint8_t* src, size_t n, bool bgra, float* out) {
    return HWY_DYNAMIC_DISPATCH(UnpackTexels8)(src, n, bgra, out);
}

}  // namespace pemlark::gpu::sampler_detail
#endif
