// Per-target vector helpers shared by the +Simd.cpp files: loading and storing one vector of
// pixels of the common colour formats as four float vectors, and the unorm clamp. Every kernel
// that converts pixels goes through these, so fused kernels give the same bits as the row
// conversions. Include after <hwy/highway.h>; re-included once per target by foreach_target.
#if defined(PEMLARK_GPU_PIXEL_CONVERSION_SIMD_HPP) == defined(HWY_TARGET_TOGGLE)
#ifdef PEMLARK_GPU_PIXEL_CONVERSION_SIMD_HPP
#undef PEMLARK_GPU_PIXEL_CONVERSION_SIMD_HPP
#else
#define PEMLARK_GPU_PIXEL_CONVERSION_SIMD_HPP
#endif

#include <hwy/highway.h>

#include <array>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE::pixel {
namespace hn = hwy::HWY_NAMESPACE;

// Exact half conversions need hardware support (F16C); other targets use the scalar code.
constexpr bool HALF_IN_HARDWARE = HWY_TARGET <= HWY_AVX2;

// Clamp to [0, 1], NaN to 0. The x86 max returns its second operand when either is NaN (and
// +0 for max(-0, +0)), which is what the portable form spells out.
template <class DF, class V>
HWY_INLINE V unit(DF df, V v) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
    return hn::Min(hn::Max(v, hn::Zero(df)), hn::Set(df, 1.0f));
#else
    return hn::Min(hn::IfThenElseZero(hn::Gt(v, hn::Zero(df)), v), hn::Set(df, 1.0f));
#endif
}

// Clamped, scaled and rounded to the nearest integer (ties to even).
template <class DF, class V>
HWY_INLINE auto unitInt(DF df, V v, float scale) {
    return hn::NearestInt(hn::Mul(unit(df, v), hn::Set(df, scale)));
}

// Values in [0, 1] scaled and rounded to the nearest integer (ties to even). The x86
// conversion rounds by the current mode (to nearest even, as NearestInt and nearbyint);
// NearestInt adds a guard against overflow that cannot happen for these values.
template <class DF, class V>
HWY_INLINE auto unitRound(DF df, V clamped, float scale) {
    const V scaled = hn::Mul(clamped, hn::Set(df, scale));
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if constexpr (hn::MaxLanes(df) == 16)
        return hn::Vec512<int32_t>{_mm512_cvtps_epi32(scaled.raw)};
    else
        return hn::NearestInt(scaled);
#elif HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(df) == 8)
        return hn::Vec256<int32_t>{_mm256_cvtps_epi32(scaled.raw)};
    else
        return hn::NearestInt(scaled);
#elif HWY_TARGET == HWY_SSE4
    if constexpr (hn::MaxLanes(df) == 4)
        return hn::Vec128<int32_t>{_mm_cvtps_epi32(scaled.raw)};
    else
        return hn::NearestInt(scaled);
#else
    return hn::NearestInt(scaled);
#endif
}

// Lanes(df) pixels of four 8-bit channels, each pixel one 32-bit word of px.
template <bool BGRA, class DF, class V = hn::Vec<DF>>
HWY_INLINE void unpack8888(DF df, hn::Vec<hn::RebindToUnsigned<DF>> px, V& r, V& g, V& b, V& a) {
    const hn::RebindToUnsigned<DF> du;
    const hn::RebindToSigned<DF> di;
    const auto mask = hn::Set(du, 0xFFu);
    const auto scale = hn::Set(df, 1.0f / 255.0f);
#if HWY_NATIVE_FMA
    // A byte c in the low mantissa bits of 2^23 is the float 2^23 + c; one fused
    // multiply-add gives (2^23 + c) k - 2^23 k = c k with a single rounding, the bits of
    // float(c) * k. Saves the integer to float conversions.
    const auto magic = hn::Set(du, 0x4B000000u);
    const auto bias = hn::Set(df, -8388608.0f * (1.0f / 255.0f));
    auto unit8 = [&](auto bits) { return hn::MulAdd(hn::BitCast(df, bits), scale, bias); };
    const V c0 = unit8(hn::OrAnd(magic, px, mask));
    const V c1 = unit8(hn::OrAnd(magic, hn::ShiftRight<8>(px), mask));
    const V c2 = unit8(hn::OrAnd(magic, hn::ShiftRight<16>(px), mask));
    a = unit8(hn::Or(magic, hn::ShiftRight<24>(px)));
    (void)di;
#else
    auto channel = [&](auto bits) { return hn::Mul(hn::ConvertTo(df, hn::BitCast(di, hn::And(bits, mask))), scale); };
    const V c0 = channel(px), c1 = channel(hn::ShiftRight<8>(px)), c2 = channel(hn::ShiftRight<16>(px));
    a = hn::Mul(hn::ConvertTo(df, hn::BitCast(di, hn::ShiftRight<24>(px))), scale);
#endif
    g = c1;
    r = BGRA ? c2 : c0;
    b = BGRA ? c0 : c2;
}

// Lanes(df) pixels of four 8-bit channels, each pixel read as one 32-bit word.
template <bool BGRA, class DF, class V = hn::Vec<DF>>
HWY_INLINE void load8888(DF df, const uint8_t* HWY_RESTRICT p, V& r, V& g, V& b, V& a) {
    const hn::RebindToUnsigned<DF> du;
    unpack8888<BGRA>(df, hn::LoadU(du, reinterpret_cast<const uint32_t*>(p)), r, g, b, a);
}

// The 32-bit words of Lanes(df) pixels of four 8-bit channels. CLAMPED: the values are known
// to be in [0, 1] already.
template <bool BGRA, bool CLAMPED = false, class DF, class V = hn::Vec<DF>>
HWY_INLINE hn::Vec<hn::RebindToUnsigned<DF>> pack8888(DF df, V r, V g, V b, V a) {
    const hn::RebindToUnsigned<DF> du;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // Adding 2^23 to a value in [0, 255] rounds it to an integer (ties to even, as the
    // conversion instruction) in the low mantissa bits; the shifts drop the exponent bits.
    // The product is rounded on its own first: the empty asm keeps the compiler from fusing
    // the multiply and the add.
    const auto magic = hn::Set(df, 8388608.0f);
    auto q = [&](V v) {
        V scaled = hn::Mul(CLAMPED ? v : unit(df, v), hn::Set(df, 255.0f));
        asm("" : "+v"(scaled.raw));
        return hn::BitCast(du, hn::Add(scaled, magic));
    };
    const auto first = q(BGRA ? b : r), third = q(BGRA ? r : b);
    const auto px = hn::OrAnd(hn::Or3(hn::ShiftLeft<24>(q(a)), hn::ShiftLeft<16>(third), hn::ShiftLeft<8>(q(g))), first,
                              hn::Set(du, 0xFFu));
#else
    auto q = [&](V v) { return hn::BitCast(du, unitRound(df, CLAMPED ? v : unit(df, v), 255.0f)); };
    const auto first = q(BGRA ? b : r), third = q(BGRA ? r : b);
    const auto px = hn::Or(hn::Or3(hn::ShiftLeft<24>(q(a)), hn::ShiftLeft<16>(third), hn::ShiftLeft<8>(q(g))), first);
#endif
    return px;
}

template <bool BGRA, bool CLAMPED = false, class DF, class V = hn::Vec<DF>>
HWY_INLINE void store8888(DF df, V r, V g, V b, V a, uint8_t* HWY_RESTRICT p) {
    const hn::RebindToUnsigned<DF> du;
    hn::StoreU(pack8888<BGRA, CLAMPED>(df, r, g, b, a), du, reinterpret_cast<uint32_t*>(p));
}

// Masked loads and stores of 32- and 64-bit lanes that never touch the memory of masked-off
// lanes.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
inline constexpr bool SAFE_MASKED_WORDS = true;
#else
inline constexpr bool SAFE_MASKED_WORDS = false;
#endif

// The first count of the 64-bit words from, into to (room for total words, the rest zeroed).
HWY_INLINE void maskedCopyWords(const uint16_t* from, uint64_t* to, size_t count, size_t total) {
    const hn::ScalableTag<uint64_t> d;
    const size_t lanes = hn::Lanes(d);
    const auto* src = reinterpret_cast<const uint64_t*>(from);
    for (size_t k = 0; k < total; k += lanes) {
        const size_t left = count > k ? count - k : 0;
        hn::Store(hn::MaskedLoad(hn::FirstN(d, left), d, src + k), d, to + k);
    }
}
// The first count of the 64-bit words from, into to.
HWY_INLINE void maskedStoreWords(const uint64_t* from, uint16_t* to, size_t count, size_t total) {
    const hn::ScalableTag<uint64_t> d;
    const size_t lanes = hn::Lanes(d);
    auto* dst = reinterpret_cast<uint64_t*>(to);
    for (size_t k = 0; k < total && k < count; k += lanes)
        hn::BlendedStore(hn::Load(d, from + k), hn::FirstN(d, count - k), d, dst + k);
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Word indices into two vectors of 8 interleaved pixels (a 64-word table): channel c of the 16
// pixels, then channel c + 1.
template <int C>
HWY_INLINE __m512i halfGather() {
    alignas(64) static constexpr auto index = [] {
        std::array<int16_t, 32> i{};
        for (int j = 0; j < 16; ++j)
            i[size_t(j)] = int16_t(4 * j + C), i[size_t(16 + j)] = int16_t(4 * j + C + 1);
        return i;
    }();
    return _mm512_load_si512(index.data());
}
// The inverse for pixels FIRST .. FIRST + 7, from r|g and b|a vectors of 16 pixels.
template <int FIRST>
HWY_INLINE __m512i halfScatter() {
    alignas(64) static constexpr auto index = [] {
        std::array<int16_t, 32> i{};
        for (int j = 0; j < 8; ++j)
            for (int c = 0; c < 4; ++c)
                i[size_t(4 * j + c)] = int16_t(16 * c + FIRST + j);
        return i;
    }();
    return _mm512_load_si512(index.data());
}
#endif

// Lanes(df) pixels of four half-float channels (HALF_IN_HARDWARE targets only).
template <class DF, class V = hn::Vec<DF>>
HWY_INLINE void loadHalf4(DF df, const uint16_t* HWY_RESTRICT p, V& r, V& g, V& b, V& a) {
    const hn::Rebind<uint16_t, DF> du16;
    const hn::Rebind<hwy::float16_t, DF> dh;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if constexpr (hn::MaxLanes(df) == 16) {
        // Two word permutes gather the channels of 16 pixels (two vectors of 8) as r|g and b|a.
        const __m512i lo = _mm512_loadu_si512(p), hi = _mm512_loadu_si512(p + 32);
        const __m512i rg = _mm512_permutex2var_epi16(lo, halfGather<0>(), hi);
        const __m512i ba = _mm512_permutex2var_epi16(lo, halfGather<2>(), hi);
        using H = hn::Vec<decltype(dh)>;
        r = hn::PromoteTo(df, H{_mm512_castsi512_si256(rg)});
        g = hn::PromoteTo(df, H{_mm512_extracti64x4_epi64(rg, 1)});
        b = hn::PromoteTo(df, H{_mm512_castsi512_si256(ba)});
        a = hn::PromoteTo(df, H{_mm512_extracti64x4_epi64(ba, 1)});
        return;
    }
#endif
    hn::Vec<decltype(du16)> c0, c1, c2, c3;
    hn::LoadInterleaved4(du16, p, c0, c1, c2, c3);
    r = hn::PromoteTo(df, hn::BitCast(dh, c0));
    g = hn::PromoteTo(df, hn::BitCast(dh, c1));
    b = hn::PromoteTo(df, hn::BitCast(dh, c2));
    a = hn::PromoteTo(df, hn::BitCast(dh, c3));
}

template <class DF, class V = hn::Vec<DF>>
HWY_INLINE void storeHalf4(DF df, V r, V g, V b, V a, uint16_t* HWY_RESTRICT p) {
    (void)df;
    const hn::Rebind<uint16_t, DF> du16;
    const hn::Rebind<hwy::float16_t, DF> dh;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if constexpr (hn::MaxLanes(df) == 16) {
        const __m512i rg = _mm512_inserti64x4(_mm512_castsi256_si512(hn::DemoteTo(dh, r).raw), hn::DemoteTo(dh, g).raw, 1);
        const __m512i ba = _mm512_inserti64x4(_mm512_castsi256_si512(hn::DemoteTo(dh, b).raw), hn::DemoteTo(dh, a).raw, 1);
        _mm512_storeu_si512(p, _mm512_permutex2var_epi16(rg, halfScatter<0>(), ba));
        _mm512_storeu_si512(p + 32, _mm512_permutex2var_epi16(rg, halfScatter<8>(), ba));
        return;
    }
#endif
    hn::StoreInterleaved4(hn::BitCast(du16, hn::DemoteTo(dh, r)), hn::BitCast(du16, hn::DemoteTo(dh, g)),
                          hn::BitCast(du16, hn::DemoteTo(dh, b)), hn::BitCast(du16, hn::DemoteTo(dh, a)), du16, p);
}

}  // namespace pemlark::gpu::HWY_NAMESPACE::pixel
HWY_AFTER_NAMESPACE();

#endif
