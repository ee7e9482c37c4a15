// Vectorised span kernels of the tile rasteriser: premultiplied source-over and unorm clamping.
// The generic blend in Blend.cpp defines the results.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/Blend+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/Rasterizer+Private.hpp"

HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace {
template <class D, class V>
HWY_INLINE V unit(D d, V v) {
    // Gt is false for NaN, which becomes 0 as in the scalar clamp.
    return hn::Min(hn::IfThenElseZero(hn::Gt(v, hn::Zero(d)), v), hn::Set(d, 1.0f));
}
}  // namespace

uint32_t SourceOver(const float* const* s, float* const* dst, uint32_t n, bool clamp) {
    const hn::ScalableTag<float> d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    const auto one = hn::Set(d, 1.0f);
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        auto sa = hn::LoadU(d, s[3] + i);
        if (clamp)
            sa = unit(d, sa);
        const auto inverse = hn::Sub(one, sa);
        for (int c = 0; c < 4; ++c) {
            auto sc = c == 3 ? sa : hn::LoadU(d, s[c] + i);
            if (clamp && c != 3)
                sc = unit(d, sc);
            auto r = hn::MulAdd(hn::LoadU(d, dst[c] + i), inverse, sc);
            if (clamp)
                r = unit(d, r);
            hn::StoreU(r, d, dst[c] + i);
        }
    }
    return i;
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
HWY_EXPORT(ClampPlanes);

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

void clampSpan(ColorPlanes p, uint32_t n) {
    const uint32_t done = HWY_DYNAMIC_DISPATCH(ClampPlanes)(p.planes(), n);
    for (uint32_t i = done; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            p.planes()[c][i] = unitScalar(p.planes()[c][i]);
}

}  // namespace pemlark::gpu
#endif
