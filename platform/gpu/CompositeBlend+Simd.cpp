// Vector kernels of the composite blend formulas of every mode, in the same compositing form as CompositeBlend.cpp, whose scalar formulas define the results
// (the two agree to float rounding) and blend the tails and the other modes.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/CompositeBlend+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/CompositeBlend+Private.hpp"
#include "platform/gpu/PixelConversion+Simd.hpp"
#include "platform/gpu/Rasterizer+Private.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace {

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

enum Mode : int32_t {
    NORMAL = 0, DARKEN = 2, MULTIPLY = 3, COLOR_BURN = 4, LINEAR_BURN = 5, LIGHTEN = 7, SCREEN = 8,
    COLOR_DODGE = 9, ADD = 10, OVERLAY = 12, SOFT_LIGHT = 13, HARD_LIGHT = 14, VIVID_LIGHT = 15,
    LINEAR_LIGHT = 16, PIN_LIGHT = 17, HARD_MIX = 18, DIFFERENCE = 19, EXCLUSION = 20, SUBTRACT = 21,
    DIVIDE = 22, HEIGHT = 27, LINEAR_HEIGHT = 28, PASSTHROUGH = 200,
    DARKER_COLOR = 6, LIGHTER_COLOR = 11, HUE = 23, SATURATION = 24, COLOR = 25, LUMINOSITY = 26,
    ERASE = 1, IGNORE_ALPHA = 201, INVERTED_NORMAL = 202,
};

constexpr bool isNonSeparable(int32_t m) {
    return m == DARKER_COLOR || m == LIGHTER_COLOR || m == HUE || m == SATURATION || m == COLOR || m == LUMINOSITY;
}

HWY_INLINE V one(D d) { return hn::Set(d, 1.0f); }
HWY_INLINE V half(D d) { return hn::Set(d, 0.5f); }
HWY_INLINE V clamp01(D d, V v) { return hn::Min(hn::Max(v, hn::Zero(d)), one(d)); }
// c / a where a > 0, else 0 (the other lanes' quotients are dropped).
HWY_INLINE V straight(D d, V c, V a) { return hn::IfThenElseZero(hn::Gt(a, hn::Zero(d)), hn::Div(c, a)); }

HWY_INLINE V colorDodge(D d, V b, V s) {
    const V r = hn::IfThenElse(hn::Ge(s, one(d)), one(d), hn::Min(one(d), hn::Div(b, hn::Sub(one(d), s))));
    return hn::IfThenElseZero(hn::Gt(b, hn::Zero(d)), r);
}

HWY_INLINE V colorBurn(D d, V b, V s) {
    const V r = hn::IfThenElseZero(hn::Gt(s, hn::Zero(d)),
                                   hn::Sub(one(d), hn::Min(one(d), hn::Div(hn::Sub(one(d), b), s))));
    return hn::IfThenElse(hn::Ge(b, one(d)), one(d), r);
}

HWY_INLINE V hardLight(D d, V b, V s) {
    const V s2 = hn::Add(s, s);
    const V low = hn::Mul(b, s2);
    const V t = hn::Sub(s2, one(d));
    const V high = hn::Sub(hn::Add(b, t), hn::Mul(b, t));
    return hn::IfThenElse(hn::Le(s, half(d)), low, high);
}

HWY_INLINE V softLight(D d, V b, V s) {
    const V s2 = hn::Add(s, s);
    const V low = hn::Sub(b, hn::Mul(hn::Mul(hn::Sub(one(d), s2), b), hn::Sub(one(d), b)));
    const V cubic = hn::Mul(hn::MulAdd(hn::MulAdd(hn::Set(d, 16.0f), b, hn::Set(d, -12.0f)), b, hn::Set(d, 4.0f)), b);
    const V dd = hn::IfThenElse(hn::Le(b, hn::Set(d, 0.25f)), cubic, hn::Sqrt(b));
    const V high = hn::MulAdd(hn::Sub(s2, one(d)), hn::Sub(dd, b), b);
    return hn::IfThenElse(hn::Le(s, half(d)), low, high);
}

// B(Cb, Cs) of the separable modes, on straight colour.
template <int32_t M>
HWY_INLINE V separable(D d, V b, V s) {
    if constexpr (M == DARKEN) return hn::Min(b, s);
    else if constexpr (M == MULTIPLY) return hn::Mul(b, s);
    else if constexpr (M == COLOR_BURN) return colorBurn(d, b, s);
    else if constexpr (M == LINEAR_BURN) return hn::Max(hn::Zero(d), hn::Sub(hn::Add(b, s), one(d)));
    else if constexpr (M == LIGHTEN || M == HEIGHT) return hn::Max(b, s);
    else if constexpr (M == SCREEN) return hn::Sub(hn::Add(b, s), hn::Mul(b, s));
    else if constexpr (M == COLOR_DODGE) return colorDodge(d, b, s);
    else if constexpr (M == ADD || M == LINEAR_HEIGHT) return hn::Min(one(d), hn::Add(b, s));
    else if constexpr (M == OVERLAY) return hardLight(d, s, b);
    else if constexpr (M == SOFT_LIGHT) return softLight(d, b, s);
    else if constexpr (M == HARD_LIGHT) return hardLight(d, b, s);
    else if constexpr (M == VIVID_LIGHT) {
        const V s2 = hn::Add(s, s);
        return hn::IfThenElse(hn::Le(s, half(d)), colorBurn(d, b, s2), colorDodge(d, b, hn::Sub(s2, one(d))));
    } else if constexpr (M == LINEAR_LIGHT) return clamp01(d, hn::Sub(hn::Add(b, hn::Add(s, s)), one(d)));
    else if constexpr (M == PIN_LIGHT) {
        const V s2 = hn::Add(s, s);
        return hn::IfThenElse(hn::Le(s, half(d)), hn::Min(b, s2), hn::Max(b, hn::Sub(s2, one(d))));
    } else if constexpr (M == HARD_MIX) return hn::IfThenElseZero(hn::Ge(hn::Add(b, s), one(d)), one(d));
    else if constexpr (M == DIFFERENCE) return hn::Abs(hn::Sub(b, s));
    else if constexpr (M == EXCLUSION) return hn::Sub(hn::Add(b, s), hn::Mul(hn::Add(b, b), s));
    else if constexpr (M == SUBTRACT) return hn::Max(hn::Zero(d), hn::Sub(b, s));
    else {
        static_assert(M == DIVIDE);
        const V byZero = hn::IfThenElseZero(hn::Gt(b, hn::Zero(d)), one(d));
        return hn::IfThenElse(hn::Le(s, hn::Zero(d)), byZero, hn::Min(one(d), hn::Div(b, s)));
    }
}

// The non-separable modes on straight colour, three lanes at a time.
struct Rgb {
    V r, g, b;
};

HWY_INLINE V lum(D d, const Rgb& c) {
    return hn::MulAdd(hn::Set(d, 0.3f), c.r, hn::MulAdd(hn::Set(d, 0.59f), c.g, hn::Mul(hn::Set(d, 0.11f), c.b)));
}
HWY_INLINE V maxOf(const Rgb& c) { return hn::Max(hn::Max(c.r, c.g), c.b); }
HWY_INLINE V minOf(const Rgb& c) { return hn::Min(hn::Min(c.r, c.g), c.b); }

// Both corrections test the extremes of the colour as it came in.
HWY_INLINE Rgb clipColor(D d, Rgb c) {
    const V l = lum(d, c), n = minOf(c), x = maxOf(c);
    const auto towards = [&](Rgb in, V f, auto mask) {
        const auto move = [&](V v) { return hn::IfThenElse(mask, hn::MulAdd(hn::Sub(v, l), f, l), v); };
        return Rgb{move(in.r), move(in.g), move(in.b)};
    };
    const auto low = hn::And(hn::Lt(n, hn::Zero(d)), hn::Gt(hn::Sub(l, n), hn::Zero(d)));
    c = towards(c, hn::Div(l, hn::Sub(l, n)), low);
    const auto high = hn::And(hn::Gt(x, one(d)), hn::Gt(hn::Sub(x, l), hn::Zero(d)));
    return towards(c, hn::Div(hn::Sub(one(d), l), hn::Sub(x, l)), high);
}

HWY_INLINE Rgb setLum(D d, const Rgb& c, V l) {
    const V delta = hn::Sub(l, lum(d, c));
    return clipColor(d, {hn::Add(c.r, delta), hn::Add(c.g, delta), hn::Add(c.b, delta)});
}

HWY_INLINE Rgb setSat(D d, const Rgb& c, V s) {
    const V mn = minOf(c), range = hn::Sub(maxOf(c), mn);
    const auto spread = hn::Gt(range, hn::Zero(d));
    const V scale = hn::Div(s, range);
    const auto channel = [&](V v) { return hn::IfThenElseZero(spread, hn::Mul(hn::Sub(v, mn), scale)); };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

template <int32_t M>
HWY_INLINE Rgb nonSeparable(D d, const Rgb& b, const Rgb& s) {
    if constexpr (M == HUE) return setLum(d, setSat(d, s, hn::Sub(maxOf(b), minOf(b))), lum(d, b));
    else if constexpr (M == SATURATION) return setLum(d, setSat(d, b, hn::Sub(maxOf(s), minOf(s))), lum(d, b));
    else if constexpr (M == COLOR) return setLum(d, s, lum(d, b));
    else if constexpr (M == LUMINOSITY) return setLum(d, b, lum(d, s));
    else {
        const auto pickSource = M == DARKER_COLOR ? hn::Lt(lum(d, s), lum(d, b)) : hn::Gt(lum(d, s), lum(d, b));
        return {hn::IfThenElse(pickSource, s.r, b.r), hn::IfThenElse(pickSource, s.g, b.g),
                hn::IfThenElse(pickSource, s.b, b.b)};
    }
}

template <int32_t M, bool LOCK>
uint32_t blendVectors(ConstColorPlanes s, const float* k, ConstColorPlanes dst, ColorPlanes o, uint32_t n) {
    const D d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const V f = hn::LoadU(d, k + i);
        const V sr = hn::Mul(hn::LoadU(d, s.r + i), f), sg = hn::Mul(hn::LoadU(d, s.g + i), f);
        const V sb = hn::Mul(hn::LoadU(d, s.b + i), f), sa = hn::Mul(hn::LoadU(d, s.a + i), f);
        const V dr = hn::LoadU(d, dst.r + i), dg = hn::LoadU(d, dst.g + i), db = hn::LoadU(d, dst.b + i);
        const V da = hn::LoadU(d, dst.a + i);
        V r, g, b, a;
        if constexpr (M == NORMAL || M == PASSTHROUGH) {
            const V keep = hn::Sub(one(d), sa);
            const V outside = LOCK ? da : one(d);
            r = hn::MulAdd(sr, outside, hn::Mul(dr, keep));
            g = hn::MulAdd(sg, outside, hn::Mul(dg, keep));
            b = hn::MulAdd(sb, outside, hn::Mul(db, keep));
            a = LOCK ? da : hn::MulAdd(da, keep, sa);
        } else if constexpr (M == ERASE) {
            // A locked alpha cannot be erased: the destination stays.
            const V keep = LOCK ? one(d) : hn::Sub(one(d), sa);
            r = hn::Mul(dr, keep);
            g = hn::Mul(dg, keep);
            b = hn::Mul(db, keep);
            a = hn::Mul(da, keep);
        } else if constexpr (M == IGNORE_ALPHA) {
            // The source's straight colour as opaque, weighted by coverage alone.
            const V sa0 = hn::LoadU(d, s.a + i);
            const V keep = hn::Sub(one(d), f);
            const V weight = LOCK ? hn::Mul(f, da) : f;
            r = hn::MulAdd(straight(d, hn::LoadU(d, s.r + i), sa0), weight, hn::Mul(dr, keep));
            g = hn::MulAdd(straight(d, hn::LoadU(d, s.g + i), sa0), weight, hn::Mul(dg, keep));
            b = hn::MulAdd(straight(d, hn::LoadU(d, s.b + i), sa0), weight, hn::Mul(db, keep));
            a = LOCK ? da : hn::MulAdd(da, keep, f);
        } else if constexpr (M == INVERTED_NORMAL) {
            const V under = hn::Sub(one(d), da);
            r = LOCK ? dr : hn::MulAdd(sr, under, dr);
            g = LOCK ? dg : hn::MulAdd(sg, under, dg);
            b = LOCK ? db : hn::MulAdd(sb, under, db);
            a = LOCK ? da : hn::MulAdd(sa, under, da);
        } else if constexpr (isNonSeparable(M)) {
            const V both = hn::Mul(sa, da);
            const V srcOnly = LOCK ? hn::Zero(d) : hn::Sub(one(d), da);
            const V dstOnly = hn::Sub(one(d), sa);
            const Rgb blended = nonSeparable<M>(d, {straight(d, dr, da), straight(d, dg, da), straight(d, db, da)},
                                                {straight(d, sr, sa), straight(d, sg, sa), straight(d, sb, sa)});
            const auto channel = [&](V sc, V dc, V bc) {
                return hn::MulAdd(both, bc, hn::MulAdd(dc, dstOnly, hn::Mul(sc, srcOnly)));
            };
            r = channel(sr, dr, blended.r);
            g = channel(sg, dg, blended.g);
            b = channel(sb, db, blended.b);
            a = LOCK ? da : hn::Sub(hn::Add(sa, da), both);
        } else {
            const V both = hn::Mul(sa, da);
            const V srcOnly = LOCK ? hn::Zero(d) : hn::Sub(one(d), da);
            const V dstOnly = hn::Sub(one(d), sa);
            const auto channel = [&](V sc, V dc) {
                const V blended = separable<M>(d, straight(d, dc, da), straight(d, sc, sa));
                return hn::MulAdd(both, blended, hn::MulAdd(dc, dstOnly, hn::Mul(sc, srcOnly)));
            };
            r = channel(sr, dr);
            g = channel(sg, dg);
            b = channel(sb, db);
            a = LOCK ? da : hn::Sub(hn::Add(sa, da), both);
        }
        hn::StoreU(r, d, o.r + i);
        hn::StoreU(g, d, o.g + i);
        hn::StoreU(b, d, o.b + i);
        hn::StoreU(a, d, o.a + i);
    }
    return i;
}

template <int32_t M>
CompositeBlendVectors pick(bool lock) {
    return lock ? &blendVectors<M, true> : &blendVectors<M, false>;
}

// The normal composite of the premultiplied colour c at full coverage over the whole vectors of
// n texels of an 8-bit format in place, as converting them to planes, blendSpan<NORMAL> and
// converting back do (as blendVectors rounds them); the texels done.
template <bool BGRA>
uint32_t colorOverVectors8(const float* c, uint8_t* p, uint32_t n) {
    const D d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    const V sr = hn::Set(d, c[0]), sg = hn::Set(d, c[1]), sb = hn::Set(d, c[2]), sa = hn::Set(d, c[3]);
    const V keep = hn::Sub(one(d), sa);
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        V dr, dg, db, da;
        pixel::load8888<BGRA>(d, p + 4 * i, dr, dg, db, da);
        const V r = hn::MulAdd(sr, one(d), hn::Mul(dr, keep)), g = hn::MulAdd(sg, one(d), hn::Mul(dg, keep));
        const V b = hn::MulAdd(sb, one(d), hn::Mul(db, keep)), a = hn::MulAdd(da, keep, sa);
        pixel::store8888<BGRA>(d, r, g, b, a, p + 4 * i);
    }
    return i;
}

// The composite of colorOverVectors8 over n texels, fewer than a vector's lanes, as blendSpan's
// scalar loop does, which rounds the product in the alpha before adding: one masked vector.
template <bool BGRA>
HWY_INLINE void colorOverTail8(const float* c, uint8_t* p, uint32_t n) {
    const D d;
    const hn::RebindToUnsigned<D> du;
    const V sr = hn::Set(d, c[0]), sg = hn::Set(d, c[1]), sb = hn::Set(d, c[2]), sa = hn::Set(d, c[3]);
    const V keep = hn::Sub(one(d), sa);
    const auto m = hn::FirstN(du, n);
    V dr, dg, db, da;
    pixel::unpack8888<BGRA>(d, hn::MaskedLoad(m, du, reinterpret_cast<const uint32_t*>(p)), dr, dg, db, da);
    // Each product rounded on its own, as the scalar code does: the empty asm keeps the compiler
    // from fusing it with the sum.
    const auto product = [&](V x) {
        V q = hn::Mul(x, keep);
        asm("" : "+v"(q.raw));
        return q;
    };
    const V r = hn::Add(sr, product(dr)), g = hn::Add(sg, product(dg)), b = hn::Add(sb, product(db));
    const V a = hn::Add(sa, product(da));
    hn::BlendedStore(pixel::pack8888<BGRA>(d, r, g, b, a), m, du, reinterpret_cast<uint32_t*>(p));
}

// The mul and add of PreparedColorOver that give f[4 j] for every byte j, where some near the
// slope (the part of the texel kept, per byte) do: (j mul + add) >> 24 stays within 32 bits for
// every j once it gives f(j) <= 255.
bool fitColorOverByte(const uint8_t* f, float keep, uint32_t& mulOut, uint32_t& addOut) {
    constexpr int64_t ONE = int64_t(1) << 24;
    if (!(keep >= 0.0f && keep <= 1.0f))
        return false;
    const auto slope = int64_t(std::llround(double(keep) * double(ONE)));
    // The slope in 24 bits is within a unit of the real one; where none of these three fits, a
    // near-tie of the float rounding broke the line and no other does either.
    for (const int64_t mul : {slope, slope - 1, slope + 1}) {
        if (mul < 0 || mul > ONE)
            continue;
        // floor((j mul + add) / 2^24) = f(j) for every j: add within [lo, hi].
        int64_t lo = 0, hi = INT64_MAX;
        for (int64_t j = 0; j < 256 && lo <= hi; ++j) {
            const int64_t base = int64_t(f[4 * j]) * ONE - j * mul;
            lo = std::max(lo, base);
            hi = std::min(hi, base + ONE - 1);
        }
        if (lo > hi)
            continue;
        bool exact = true;
        for (uint32_t j = 0; j < 256 && exact; ++j)
            exact = ((uint64_t(j) * uint64_t(mul) + uint64_t(lo)) >> 24) == f[4 * j];
        if (!exact)
            continue;
        mulOut = uint32_t(mul);
        addOut = uint32_t(lo);
        return true;
    }
    return false;
}

// Each byte's function, read from the float kernel run over the bytes 0 to 255 and fitted.
template <bool BGRA>
PreparedColorOver prepareColorOver8(const float* c) {
    PreparedColorOver over;
    std::copy(c, c + 4, over.color);
    HWY_ALIGN uint8_t bytes[256 * 4];
    for (uint32_t j = 0; j < 256; ++j)
        std::fill_n(bytes + 4 * j, 4, uint8_t(j));
    if (colorOverVectors8<BGRA>(c, bytes, 256) != 256)
        return over;
    if constexpr (pixel::SAFE_MASKED_WORDS) {
        // The same bytes through the tail, a vector short of full at a time.
        HWY_ALIGN uint8_t tail[256 * 4];
        for (uint32_t j = 0; j < 256; ++j)
            std::fill_n(tail + 4 * j, 4, uint8_t(j));
        const uint32_t step = uint32_t(hn::Lanes(D())) - 1;
        for (uint32_t j = 0; j < 256 && step > 0; j += step)
            colorOverTail8<BGRA>(c, tail + 4 * j, std::min(step, 256 - j));
        over.uniform = step > 0 && std::memcmp(tail, bytes, sizeof tail) == 0;
    }
    for (int q = 0; q < 4; ++q) {
        for (uint32_t j = 0; j < 256; ++j)
            over.table[q][j] = bytes[4 * j + uint32_t(q)];
        if (fitColorOverByte(bytes + q, 1.0f - c[3], over.mul[q], over.add[q]))
            over.linear |= uint8_t(1u << q);
    }
    over.integer = true;
    return over;
}

// colorOverVectors8 in 32-bit integers, each byte in place in its word: by the fitted functions
// (an unfitted channel's mul and add are 0: its byte comes out 0), and by the table for the
// unfitted channels of a vector that holds one value in them; another vector goes through
// colorOverVectors8.
template <bool BGRA>
void colorOverVectorsInteger8(const PreparedColorOver& over, uint8_t* p, uint32_t texels) {
    const hn::ScalableTag<uint32_t> du;
    const size_t lanes = hn::Lanes(du);
    const auto byteMask = hn::Set(du, 0xFFu);
    const auto m0 = hn::Set(du, over.mul[0]), m1 = hn::Set(du, over.mul[1]);
    const auto m2 = hn::Set(du, over.mul[2]), m3 = hn::Set(du, over.mul[3]);
    const auto a0 = hn::Set(du, over.add[0]), a1 = hn::Set(du, over.add[1]);
    const auto a2 = hn::Set(du, over.add[2]), a3 = hn::Set(du, over.add[3]);
    const auto byte1 = hn::Set(du, 0xFF00u), byte2 = hn::Set(du, 0xFF0000u), byte3 = hn::Set(du, 0xFF000000u);
    const auto fitted = [&](hn::Vec<decltype(du)> px) {
        const auto madd = [](auto v, auto m, auto a) { return hn::Add(hn::Mul(v, m), a); };
        const auto b0 = hn::ShiftRight<24>(madd(hn::And(px, byteMask), m0, a0));
        const auto b1 = hn::And(hn::ShiftRight<16>(madd(hn::And(hn::ShiftRight<8>(px), byteMask), m1, a1)), byte1);
        const auto b2 = hn::And(hn::ShiftRight<8>(madd(hn::And(hn::ShiftRight<16>(px), byteMask), m2, a2)), byte2);
        const auto b3 = hn::And(madd(hn::ShiftRight<24>(px), m3, a3), byte3);
        return hn::Or(hn::Or(b0, b1), hn::Or(b2, b3));
    };
    auto* words = reinterpret_cast<uint32_t*>(p);
    // A vector of one texel takes that texel's result by the tables, kept while the texel repeats:
    // the layers below a fill leave long runs of one value.
    uint32_t runTexel = 0;
    auto runResult = hn::Zero(du);
    bool haveRun = false;
    const auto ofRun = [&](hn::Vec<decltype(du)> px, uint32_t texel) {
        if (!hn::AllTrue(du, hn::Eq(px, hn::Set(du, texel))))
            return false;
        if (!haveRun || texel != runTexel) {
            uint32_t word = 0;
            for (int q = 0; q < 4; ++q)
                word |= uint32_t(over.table[q][(texel >> (8 * q)) & 0xFF]) << (8 * q);
            runTexel = texel;
            runResult = hn::Set(du, word);
            haveRun = true;
        }
        return true;
    };
    if (over.linear == 0xF) {
        for (size_t i = 0; i + lanes <= texels; i += lanes) {
            const auto px = hn::LoadU(du, words + i);
            hn::StoreU(ofRun(px, hn::GetLane(px)) ? runResult : fitted(px), du, words + i);
        }
        return;
    }
    uint32_t tableBytes = 0;  // the unfitted channels' bits of a word
    for (int q = 0; q < 4; ++q)
        if (!(over.linear & (1u << q)))
            tableBytes |= 0xFFu << (8 * q);
    const auto vTableBytes = hn::Set(du, tableBytes);
    uint32_t lastKey = 0, lastWord = 0;
    bool haveLast = false;
    for (size_t i = 0; i + lanes <= texels; i += lanes) {
        const auto px = hn::LoadU(du, words + i);
        const uint32_t texel = hn::GetLane(px);
        if (ofRun(px, texel)) {
            hn::StoreU(runResult, du, words + i);
            continue;
        }
        const uint32_t key = texel & tableBytes;
        if (!hn::AllTrue(du, hn::Eq(hn::And(px, vTableBytes), hn::Set(du, key)))) {
            (void)colorOverVectors8<BGRA>(over.color, p + 4 * i, uint32_t(lanes));
            continue;
        }
        if (!haveLast || key != lastKey) {
            lastWord = 0;
            for (int q = 0; q < 4; ++q)
                if (tableBytes & (0xFFu << (8 * q)))
                    lastWord |= uint32_t(over.table[q][(key >> (8 * q)) & 0xFF]) << (8 * q);
            lastKey = key;
            haveLast = true;
        }
        hn::StoreU(hn::Or(fitted(px), hn::Set(du, lastWord)), du, words + i);
    }
}

// The composite of colorOverVectors8 over n texels: whole vectors as it rounds them (in integers
// where the colour was fitted: the same bits), the tail (one masked vector) as blendSpan's scalar
// loop does, which rounds the product in the alpha before adding.
template <bool BGRA>
void colorOverRow8(const PreparedColorOver& over, std::byte* row, uint32_t n) {
    const D d;
    const hn::RebindToUnsigned<D> du;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    auto* p = reinterpret_cast<uint8_t*>(row);
    const float* c = over.color;
    uint32_t i = 0;
    if (over.integer) {
        i = n / lanes * lanes;
        colorOverVectorsInteger8<BGRA>(over, p, i);
    } else {
        i = colorOverVectors8<BGRA>(c, p, n);
    }
    if (i < n)
        colorOverTail8<BGRA>(c, p + 4 * i, n - i);
}

PreparedColorOver prepareColorOverFallback(const float* c) {
    PreparedColorOver over;
    std::copy(c, c + 4, over.color);
    return over;
}

}  // namespace

ColorOverKernel ColorOverKernelOf(PixelFormat format) {
    if constexpr (!pixel::SAFE_MASKED_WORDS) {
        return nullptr;
    } else {
        switch (format) {
        case PixelFormat::bgra8Unorm: return &colorOverRow8<true>;
        case PixelFormat::rgba8Unorm: return &colorOverRow8<false>;
        default: return nullptr;
        }
    }
}

PreparedColorOver PrepareColorOverOf(PixelFormat format, const float* color) {
    switch (format) {
    case PixelFormat::bgra8Unorm: return prepareColorOver8<true>(color);
    case PixelFormat::rgba8Unorm: return prepareColorOver8<false>(color);
    default: return prepareColorOverFallback(color);
    }
}

CompositeBlendVectors CompositeBlendVectorsOf(int32_t blendIndex, bool lock) {
    switch (blendIndex) {
    case NORMAL: return pick<NORMAL>(lock);
    case PASSTHROUGH: return pick<PASSTHROUGH>(lock);
    case DARKEN: return pick<DARKEN>(lock);
    case MULTIPLY: return pick<MULTIPLY>(lock);
    case COLOR_BURN: return pick<COLOR_BURN>(lock);
    case LINEAR_BURN: return pick<LINEAR_BURN>(lock);
    case LIGHTEN: return pick<LIGHTEN>(lock);
    case SCREEN: return pick<SCREEN>(lock);
    case COLOR_DODGE: return pick<COLOR_DODGE>(lock);
    case ADD: return pick<ADD>(lock);
    case OVERLAY: return pick<OVERLAY>(lock);
    case SOFT_LIGHT: return pick<SOFT_LIGHT>(lock);
    case HARD_LIGHT: return pick<HARD_LIGHT>(lock);
    case VIVID_LIGHT: return pick<VIVID_LIGHT>(lock);
    case LINEAR_LIGHT: return pick<LINEAR_LIGHT>(lock);
    case PIN_LIGHT: return pick<PIN_LIGHT>(lock);
    case HARD_MIX: return pick<HARD_MIX>(lock);
    case DIFFERENCE: return pick<DIFFERENCE>(lock);
    case EXCLUSION: return pick<EXCLUSION>(lock);
    case SUBTRACT: return pick<SUBTRACT>(lock);
    case DIVIDE: return pick<DIVIDE>(lock);
    case HEIGHT: return pick<HEIGHT>(lock);
    case LINEAR_HEIGHT: return pick<LINEAR_HEIGHT>(lock);
    case DARKER_COLOR: return pick<DARKER_COLOR>(lock);
    case LIGHTER_COLOR: return pick<LIGHTER_COLOR>(lock);
    case HUE: return pick<HUE>(lock);
    case SATURATION: return pick<SATURATION>(lock);
    case COLOR: return pick<COLOR>(lock);
    case LUMINOSITY: return pick<LUMINOSITY>(lock);
    case ERASE: return pick<ERASE>(lock);
    case IGNORE_ALPHA: return pick<IGNORE_ALPHA>(lock);
    case INVERTED_NORMAL: return pick<INVERTED_NORMAL>(lock);
    default: return nullptr;
    }
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu {

HWY_EXPORT(CompositeBlendVectorsOf);
HWY_EXPORT(ColorOverKernelOf);
HWY_EXPORT(PrepareColorOverOf);

ColorOverKernel colorOverKernel(PixelFormat format) { return HWY_DYNAMIC_DISPATCH(ColorOverKernelOf)(format); }

// The colours made ready on this thread (a GPU thread making the passes' draw states), up to
// KEPT of them, then forgotten all at once: a clip's layers lay the same few dozen colours over,
// frame after frame.
PreparedColorOver prepareColorOver(PixelFormat format, const float* color) {
    struct Key {
        uint32_t bits[4] = {};
        PixelFormat format = PixelFormat::invalid;
        bool operator==(const Key& o) const { return format == o.format && std::memcmp(bits, o.bits, sizeof bits) == 0; }
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            uint64_t h = uint64_t(k.format);
            for (const uint32_t b : k.bits)
                h = (h ^ b) * 0x9E3779B97F4A7C15u;
            return size_t(h ^ (h >> 29));
        }
    };
    constexpr size_t KEPT = 256;
    thread_local std::unordered_map<Key, PreparedColorOver, Hash> kept;
    Key key;
    std::memcpy(key.bits, color, sizeof key.bits);
    key.format = format;
    if (const auto found = kept.find(key); found != kept.end())
        return found->second;
    if (kept.size() >= KEPT)
        kept.clear();
    return kept.emplace(key, HWY_DYNAMIC_DISPATCH(PrepareColorOverOf)(format, color)).first->second;
}

CompositeBlendVectors compositeBlendVectors(int32_t blendIndex, bool alphaLock) {
    return HWY_DYNAMIC_DISPATCH(CompositeBlendVectorsOf)(blendIndex, alphaLock);
}

}  // namespace pemlark::gpu
#endif
