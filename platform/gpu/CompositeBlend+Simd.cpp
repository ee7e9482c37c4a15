// Vector kernels of the composite blend formulas: normal, passthrough and the separable modes,
// in the same compositing form as CompositeBlend.cpp, whose scalar formulas define the results
// (the two agree to float rounding) and blend the tails and the other modes.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/CompositeBlend+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/CompositeBlend+Private.hpp"

#include <cstdint>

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
};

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

}  // namespace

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
    default: return nullptr;
    }
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu {

HWY_EXPORT(CompositeBlendVectorsOf);

CompositeBlendVectors compositeBlendVectors(int32_t blendIndex, bool alphaLock) {
    return HWY_DYNAMIC_DISPATCH(CompositeBlendVectorsOf)(blendIndex, alphaLock);
}

}  // namespace pemlark::gpu
#endif
