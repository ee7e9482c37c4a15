/*
 * Blends spans of pixels held as separate colour planes: a premultiplied source, scaled per pixel
 * by coverage, over a premultiplied destination. A caller turns a blend index and an alpha lock
 * flag into a function pointer once, then calls that function span by span. Each such function
 * lets the vector kernel of its mode do the leading pixels and finishes the rest with the scalar
 * formulas here. Mode and lock are template arguments, so the pixel loop has no run-time branch on
 * either.
 */
#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/CompositeBlend+Private.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::gpu {

namespace {

// The values are the blend indices callers pass in, and blendSpan hands the same number to
// compositeBlendVectors. They must therefore equal those of the enum beside the vector kernels, or
// one span would mix two modes.
enum Mode : int32_t {
    NORMAL = 0, ERASE = 1, DARKEN = 2, MULTIPLY = 3, COLOR_BURN = 4, LINEAR_BURN = 5, DARKER_COLOR = 6,
    LIGHTEN = 7, SCREEN = 8, COLOR_DODGE = 9, ADD = 10, LIGHTER_COLOR = 11, OVERLAY = 12, SOFT_LIGHT = 13,
    HARD_LIGHT = 14, VIVID_LIGHT = 15, LINEAR_LIGHT = 16, PIN_LIGHT = 17, HARD_MIX = 18, DIFFERENCE = 19,
    EXCLUSION = 20, SUBTRACT = 21, DIVIDE = 22, HUE = 23, SATURATION = 24, COLOR = 25, LUMINOSITY = 26,
    HEIGHT = 27, LINEAR_HEIGHT = 28, PASSTHROUGH = 200, IGNORE_ALPHA = 201, INVERTED_NORMAL = 202,
};

// Needed by linear light, where b + 2s - 1 runs from -1 to 2 for inputs in 0 to 1.
inline float clampBlendResult(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// The order of the tests matters: a black backdrop stays black even under a full source, and s = 1
// returns before the division by zero. For b = 0.3, s = 0.5 the result is 0.6.
inline float colorDodge(float b, float s) {
    if (b <= 0) return 0;
    if (s >= 1) return 1;
    return std::min(1.0f, b / (1 - s));
}

// Mirror of colorDodge: a white backdrop wins over a zero source, and s = 0 never reaches the
// division. For b = 0.8, s = 0.5 the result is 1 - 0.4 = 0.6.
inline float colorBurn(float b, float s) {
    if (b >= 1) return 1;
    if (s <= 0) return 0;
    return 1 - std::min(1.0f, (1 - b) / s);
}

// Multiply by 2s in the lower half, screen with 2s - 1 in the upper; both give b at s = 0.5, so
// there is no step. Overlay calls this with the arguments swapped, so the backdrop picks the half.
inline float hardLight(float b, float s) {
    return s <= 0.5f ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}

inline float softLight(float b, float s) {
    if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
    // The cubic replaces the square root near black, where the root is too steep; they meet at b =
    // 0.25, where both give 0.5.
    const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
}

// B(Cb, Cs) of the separable modes.
template <int32_t M>
inline float separable(float b, float s) {
    if constexpr (M == DARKEN) return std::min(b, s);
    else if constexpr (M == MULTIPLY) return b * s;
    else if constexpr (M == COLOR_BURN) return colorBurn(b, s);
    else if constexpr (M == LINEAR_BURN) return std::max(0.0f, b + s - 1);
    else if constexpr (M == LIGHTEN || M == HEIGHT) return std::max(b, s);
    else if constexpr (M == SCREEN) return b + s - b * s;
    else if constexpr (M == COLOR_DODGE) return colorDodge(b, s);
    else if constexpr (M == ADD || M == LINEAR_HEIGHT) return std::min(1.0f, b + s);
    else if constexpr (M == OVERLAY) return hardLight(s, b);
    else if constexpr (M == SOFT_LIGHT) return softLight(b, s);
    else if constexpr (M == HARD_LIGHT) return hardLight(b, s);
    else if constexpr (M == VIVID_LIGHT) return s <= 0.5f ? colorBurn(b, 2 * s) : colorDodge(b, 2 * s - 1);
    else if constexpr (M == LINEAR_LIGHT) return clampBlendResult(b + 2 * s - 1);
    else if constexpr (M == PIN_LIGHT) return s <= 0.5f ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
    else if constexpr (M == HARD_MIX) return b + s >= 1 ? 1.0f : 0.0f;
    else if constexpr (M == DIFFERENCE) return std::fabs(b - s);
    else if constexpr (M == EXCLUSION) return b + s - 2 * b * s;
    else if constexpr (M == SUBTRACT) return std::max(0.0f, b - s);
    else if constexpr (M == DIVIDE) return s <= 0 ? (b <= 0 ? 0.0f : 1.0f) : std::min(1.0f, b / s);
    else return s;
}

// Defined by exclusion: a mode added to the enum counts as separable until it is listed here.
constexpr bool isSeparable(int32_t m) {
    return m != NORMAL && m != PASSTHROUGH && m != ERASE && m != DARKER_COLOR && m != LIGHTER_COLOR && m != HUE &&
           m != SATURATION && m != COLOR && m != LUMINOSITY && m != IGNORE_ALPHA && m != INVERTED_NORMAL;
}

struct Rgb {
    float r, g, b;
};

// The weights add up to 1, so adding the same amount to each channel shifts the result by that
// amount; setLum depends on this.
inline float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
inline float sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

// Pulls channels outside 0 to 1 towards the luminosity l, which keeps l unchanged. For (1.2, 0.5,
// 0.1), l is 0.666 and f is 0.334 / 0.534, which brings red to 1.
inline Rgb clipColor(Rgb c) {
    const float l = lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
    if (n < 0 && l - n > 0) {
        const float f = l / (l - n);
        c = {l + (c.r - l) * f, l + (c.g - l) * f, l + (c.b - l) * f};
    }
    if (x > 1 && x - l > 0) {
        const float f = (1 - l) / (x - l);
        c = {l + (c.r - l) * f, l + (c.g - l) * f, l + (c.b - l) * f};
    }
    return c;
}

inline Rgb setLum(Rgb c, float l) {
    const float d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

inline Rgb setSat(Rgb c, float s) {
    // Sorting pointers into the by-value copy lets the channels be changed by rank while each
    // stays in its place. With s = 0.8, (0.2, 0.6, 0.4) becomes (0, 0.8, 0.4).
    float* ch[3] = {&c.r, &c.g, &c.b};
    std::sort(ch, ch + 3, [](const float* a, const float* b) { return *a < *b; });
    float& mn = *ch[0];
    float& mid = *ch[1];
    float& mx = *ch[2];
    if (mx > mn) {
        // The middle channel is scaled first because it needs the old extremes, which are
        // overwritten next.
        mid = (mid - mn) * s / (mx - mn);
        mx = s;
    } else {
        mid = mx = 0;
    }
    mn = 0;
    return c;
}

// B(Cb, Cs) of the non-separable modes.
template <int32_t M>
inline Rgb nonSeparable(Rgb b, Rgb s) {
    // Saturation is set before luminosity, since setSat moves the minimum to 0 and so changes the
    // luminosity.
    if constexpr (M == HUE) return setLum(setSat(s, sat(b)), lum(b));
    else if constexpr (M == SATURATION) return setLum(setSat(b, sat(s)), lum(b));
    else if constexpr (M == COLOR) return setLum(s, lum(b));
    else if constexpr (M == LUMINOSITY) return setLum(b, lum(s));
    else if constexpr (M == DARKER_COLOR) return lum(s) < lum(b) ? s : b;
    else return lum(s) > lum(b) ? s : b;  // lighter colour
}

inline float straight(float c, float a) { return a > 0 ? c / a : 0.0f; }

template <int32_t M, bool LOCK>
void blendSpan(ConstColorPlanes s, const float* k, ConstColorPlanes d, ColorPlanes o, uint32_t n) {
    uint32_t start = 0;
    {
        // Looked up once per mode and lock pair, on first use, and kept for later spans.
        static const CompositeBlendVectors vectors = compositeBlendVectors(M, LOCK);
        // The kernel returns how many pixels it did: with 4 lanes and n = 10 it returns 8, and the
        // loop does pixels 8 and 9. Without a kernel the loop starts at 0.
        if (vectors) start = vectors(s, k, d, o, n);
    }
    for (uint32_t i = start; i < n; ++i) {
        const float f = k[i];
        // Coverage scales colour and alpha alike, so the straight colour is unchanged by it.
        const float sr = s.r[i] * f, sg = s.g[i] * f, sb = s.b[i] * f, sa = s.a[i] * f;
        const float dr = d.r[i], dg = d.g[i], db = d.b[i], da = d.a[i];
        if constexpr (M == NORMAL || M == PASSTHROUGH) {
            const float keep = 1 - sa;
            // Under a lock the source is weighted by the destination's alpha, so colour stays
            // premultiplied by the alpha that is kept: opaque white over da = 0.5 gives 0.5.
            const float outside = LOCK ? da : 1.0f;
            o.r[i] = sr * outside + dr * keep;
            o.g[i] = sg * outside + dg * keep;
            o.b[i] = sb * outside + db * keep;
            o.a[i] = LOCK ? da : sa + da * keep;
        } else if constexpr (M == ERASE) {
            // A locked alpha cannot be erased: the destination stays.
            const float keep = LOCK ? 1.0f : 1 - sa;
            o.r[i] = dr * keep;
            o.g[i] = dg * keep;
            o.b[i] = db * keep;
            o.a[i] = da * keep;
        } else if constexpr (M == IGNORE_ALPHA) {
            // Divides by the alpha before coverage. A source of 0.2 at alpha 0.4 and coverage 0.5
            // adds 0.5 * 0.5 = 0.25; one with zero alpha counts as black.
            const float sa0 = s.a[i];
            const float keep = 1 - f;
            const float outside = LOCK ? da : 1.0f;
            o.r[i] = straight(s.r[i], sa0) * f * outside + dr * keep;
            o.g[i] = straight(s.g[i], sa0) * f * outside + dg * keep;
            o.b[i] = straight(s.b[i], sa0) * f * outside + db * keep;
            o.a[i] = LOCK ? da : f + da * keep;
        } else if constexpr (M == INVERTED_NORMAL) {
            // The source goes beneath, showing only where the destination is not opaque.
            const float under = 1 - da;
            o.r[i] = dr + (LOCK ? 0.0f : sr * under);
            o.g[i] = dg + (LOCK ? 0.0f : sg * under);
            o.b[i] = db + (LOCK ? 0.0f : sb * under);
            o.a[i] = LOCK ? da : da + sa * under;
        } else {
            // Splits the pixel into overlap, source alone and destination alone; only the overlap
            // takes the blended colour. With sa = da = 0.5 the overlap is 0.25 and the alpha 0.75.
            // A lock drops the source-alone part, so the remaining weights sum to da.
            const float both = sa * da;
            const float srcOnly = LOCK ? 0.0f : 1 - da;
            const float dstOnly = 1 - sa;
            const float Sr = straight(sr, sa), Sg = straight(sg, sa), Sb = straight(sb, sa);
            const float Dr = straight(dr, da), Dg = straight(dg, da), Db = straight(db, da);
            Rgb blended;
            if constexpr (isSeparable(M)) {
                blended = {separable<M>(Dr, Sr), separable<M>(Dg, Sg), separable<M>(Db, Sb)};
            } else {
                blended = nonSeparable<M>({Dr, Dg, Db}, {Sr, Sg, Sb});
            }
            o.r[i] = sr * srcOnly + dr * dstOnly + both * blended.r;
            o.g[i] = sg * srcOnly + dg * dstOnly + both * blended.g;
            o.b[i] = sb * srcOnly + db * dstOnly + both * blended.b;
            o.a[i] = LOCK ? da : sa + da - both;
        }
    }
}

template <int32_t M>
CompositeBlendFunction pick(bool lock) {
    return lock ? &blendSpan<M, true> : &blendSpan<M, false>;
}

}  // namespace

// Must accept exactly the indices that compositeBlendFunction has a case for.
bool isCompositeBlendIndex(int32_t blendIndex) {
    return (blendIndex >= 0 && blendIndex <= 28) || (blendIndex >= 200 && blendIndex <= 202);
}

// Returns null for an index outside the modes, so callers must check before calling the result.
CompositeBlendFunction compositeBlendFunction(int32_t blendIndex, bool alphaLock) {
    switch (blendIndex) {
    case NORMAL: return pick<NORMAL>(alphaLock);
    case ERASE: return pick<ERASE>(alphaLock);
    case DARKEN: return pick<DARKEN>(alphaLock);
    case MULTIPLY: return pick<MULTIPLY>(alphaLock);
    case COLOR_BURN: return pick<COLOR_BURN>(alphaLock);
    case LINEAR_BURN: return pick<LINEAR_BURN>(alphaLock);
    case DARKER_COLOR: return pick<DARKER_COLOR>(alphaLock);
    case LIGHTEN: return pick<LIGHTEN>(alphaLock);
    case SCREEN: return pick<SCREEN>(alphaLock);
    case COLOR_DODGE: return pick<COLOR_DODGE>(alphaLock);
    case ADD: return pick<ADD>(alphaLock);
    case LIGHTER_COLOR: return pick<LIGHTER_COLOR>(alphaLock);
    case OVERLAY: return pick<OVERLAY>(alphaLock);
    case SOFT_LIGHT: return pick<SOFT_LIGHT>(alphaLock);
    case HARD_LIGHT: return pick<HARD_LIGHT>(alphaLock);
    case VIVID_LIGHT: return pick<VIVID_LIGHT>(alphaLock);
    case LINEAR_LIGHT: return pick<LINEAR_LIGHT>(alphaLock);
    case PIN_LIGHT: return pick<PIN_LIGHT>(alphaLock);
    case HARD_MIX: return pick<HARD_MIX>(alphaLock);
    case DIFFERENCE: return pick<DIFFERENCE>(alphaLock);
    case EXCLUSION: return pick<EXCLUSION>(alphaLock);
    case SUBTRACT: return pick<SUBTRACT>(alphaLock);
    case DIVIDE: return pick<DIVIDE>(alphaLock);
    case HUE: return pick<HUE>(alphaLock);
    case SATURATION: return pick<SATURATION>(alphaLock);
    case COLOR: return pick<COLOR>(alphaLock);
    case LUMINOSITY: return pick<LUMINOSITY>(alphaLock);
    case HEIGHT: return pick<HEIGHT>(alphaLock);
    case LINEAR_HEIGHT: return pick<LINEAR_HEIGHT>(alphaLock);
    case PASSTHROUGH: return pick<PASSTHROUGH>(alphaLock);
    case IGNORE_ALPHA: return pick<IGNORE_ALPHA>(alphaLock);
    case INVERTED_NORMAL: return pick<INVERTED_NORMAL>(alphaLock);
    default: return nullptr;
    }
}

}  // namespace pemlark::gpu
