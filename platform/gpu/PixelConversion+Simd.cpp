// Vectorised row conversions; the scalar functions in PixelConversion.cpp define the results.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/PixelConversion+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/PixelConversion.hpp"

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace {

// Exact half conversions need hardware support (F16C); other targets use the scalar code.
constexpr bool HALF_IN_HARDWARE = HWY_TARGET <= HWY_AVX2;

template <class DF, class V>
HWY_INLINE auto unitInt(DF df, V v, float scale) {
    // Gt is false for NaN, which therefore becomes 0 as in the scalar code.
    const V positive = hn::IfThenElseZero(hn::Gt(v, hn::Zero(df)), v);
    const V clamped = hn::Min(positive, hn::Set(df, 1.0f));
    return hn::NearestInt(hn::Mul(clamped, hn::Set(df, scale)));
}

// Returns the number of pixels converted; the caller converts the rest.
size_t toPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t n = hn::Lanes(df);
    float* HWY_RESTRICT r = planes[0];
    float* HWY_RESTRICT g = planes[1];
    float* HWY_RESTRICT b = planes[2];
    float* HWY_RESTRICT a = planes[3];
    size_t i = 0;
    switch (format) {
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba8Unorm: {
        const hn::Rebind<uint8_t, decltype(df)> du8;
        const auto scale = hn::Set(df, 1.0f / 255.0f);
        const bool bgra = format == PixelFormat::bgra8Unorm;
        const auto* p = reinterpret_cast<const uint8_t*>(src);
        for (; i + n <= count; i += n) {
            hn::Vec<decltype(du8)> c0, c1, c2, c3;
            hn::LoadInterleaved4(du8, p + 4 * i, c0, c1, c2, c3);
            const auto f0 = hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c0)), scale);
            const auto f1 = hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c1)), scale);
            const auto f2 = hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c2)), scale);
            const auto f3 = hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c3)), scale);
            hn::StoreU(bgra ? f2 : f0, df, r + i);
            hn::StoreU(f1, df, g + i);
            hn::StoreU(bgra ? f0 : f2, df, b + i);
            hn::StoreU(f3, df, a + i);
        }
        return i;
    }
    case PixelFormat::r8Unorm: {
        const hn::Rebind<uint8_t, decltype(df)> du8;
        const auto scale = hn::Set(df, 1.0f / 255.0f);
        const auto* p = reinterpret_cast<const uint8_t*>(src);
        for (; i + n <= count; i += n) {
            const auto c = hn::LoadU(du8, p + i);
            hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c)), scale), df, r + i);
            hn::StoreU(hn::Zero(df), df, g + i);
            hn::StoreU(hn::Zero(df), df, b + i);
            hn::StoreU(hn::Set(df, 1.0f), df, a + i);
        }
        return i;
    }
    case PixelFormat::rgba16Unorm: {
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const auto scale = hn::Set(df, 1.0f / 65535.0f);
        const auto* p = reinterpret_cast<const uint16_t*>(src);
        for (; i + n <= count; i += n) {
            hn::Vec<decltype(du16)> c0, c1, c2, c3;
            hn::LoadInterleaved4(du16, p + 4 * i, c0, c1, c2, c3);
            hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c0)), scale), df, r + i);
            hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c1)), scale), df, g + i);
            hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c2)), scale), df, b + i);
            hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c3)), scale), df, a + i);
        }
        return i;
    }
    case PixelFormat::rgba16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const hn::Rebind<hwy::float16_t, decltype(df)> dh;
        const auto* p = reinterpret_cast<const uint16_t*>(src);
        for (; i + n <= count; i += n) {
            hn::Vec<decltype(du16)> c0, c1, c2, c3;
            hn::LoadInterleaved4(du16, p + 4 * i, c0, c1, c2, c3);
            hn::StoreU(hn::PromoteTo(df, hn::BitCast(dh, c0)), df, r + i);
            hn::StoreU(hn::PromoteTo(df, hn::BitCast(dh, c1)), df, g + i);
            hn::StoreU(hn::PromoteTo(df, hn::BitCast(dh, c2)), df, b + i);
            hn::StoreU(hn::PromoteTo(df, hn::BitCast(dh, c3)), df, a + i);
        }
        return i;
    }
    case PixelFormat::rg16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const hn::Rebind<hwy::float16_t, decltype(df)> dh;
        const auto* p = reinterpret_cast<const uint16_t*>(src);
        for (; i + n <= count; i += n) {
            hn::Vec<decltype(du16)> c0, c1;
            hn::LoadInterleaved2(du16, p + 2 * i, c0, c1);
            hn::StoreU(hn::PromoteTo(df, hn::BitCast(dh, c0)), df, r + i);
            hn::StoreU(hn::PromoteTo(df, hn::BitCast(dh, c1)), df, g + i);
            hn::StoreU(hn::Zero(df), df, b + i);
            hn::StoreU(hn::Set(df, 1.0f), df, a + i);
        }
        return i;
    }
    case PixelFormat::r16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const hn::Rebind<hwy::float16_t, decltype(df)> dh;
        const auto* p = reinterpret_cast<const uint16_t*>(src);
        for (; i + n <= count; i += n) {
            hn::StoreU(hn::PromoteTo(df, hn::BitCast(dh, hn::LoadU(du16, p + i))), df, r + i);
            hn::StoreU(hn::Zero(df), df, g + i);
            hn::StoreU(hn::Zero(df), df, b + i);
            hn::StoreU(hn::Set(df, 1.0f), df, a + i);
        }
        return i;
    }
    default:
        return 0;
    }
}

size_t fromPlanes(PixelFormat format, const float* const* planes, size_t count, std::byte* dst) {
    const hn::ScalableTag<float> df;
    const size_t n = hn::Lanes(df);
    const float* HWY_RESTRICT r = planes[0];
    const float* HWY_RESTRICT g = planes[1];
    const float* HWY_RESTRICT b = planes[2];
    const float* HWY_RESTRICT a = planes[3];
    size_t i = 0;
    switch (format) {
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba8Unorm: {
        const hn::Rebind<uint8_t, decltype(df)> du8;
        const bool bgra = format == PixelFormat::bgra8Unorm;
        auto* p = reinterpret_cast<uint8_t*>(dst);
        for (; i + n <= count; i += n) {
            const auto cr = hn::DemoteTo(du8, unitInt(df, hn::LoadU(df, r + i), 255.0f));
            const auto cg = hn::DemoteTo(du8, unitInt(df, hn::LoadU(df, g + i), 255.0f));
            const auto cb = hn::DemoteTo(du8, unitInt(df, hn::LoadU(df, b + i), 255.0f));
            const auto ca = hn::DemoteTo(du8, unitInt(df, hn::LoadU(df, a + i), 255.0f));
            if (bgra)
                hn::StoreInterleaved4(cb, cg, cr, ca, du8, p + 4 * i);
            else
                hn::StoreInterleaved4(cr, cg, cb, ca, du8, p + 4 * i);
        }
        return i;
    }
    case PixelFormat::r8Unorm: {
        const hn::Rebind<uint8_t, decltype(df)> du8;
        auto* p = reinterpret_cast<uint8_t*>(dst);
        for (; i + n <= count; i += n)
            hn::StoreU(hn::DemoteTo(du8, unitInt(df, hn::LoadU(df, r + i), 255.0f)), du8, p + i);
        return i;
    }
    case PixelFormat::rgba16Unorm: {
        const hn::Rebind<uint16_t, decltype(df)> du16;
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (; i + n <= count; i += n) {
            const auto cr = hn::DemoteTo(du16, unitInt(df, hn::LoadU(df, r + i), 65535.0f));
            const auto cg = hn::DemoteTo(du16, unitInt(df, hn::LoadU(df, g + i), 65535.0f));
            const auto cb = hn::DemoteTo(du16, unitInt(df, hn::LoadU(df, b + i), 65535.0f));
            const auto ca = hn::DemoteTo(du16, unitInt(df, hn::LoadU(df, a + i), 65535.0f));
            hn::StoreInterleaved4(cr, cg, cb, ca, du16, p + 4 * i);
        }
        return i;
    }
    case PixelFormat::rgba16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const hn::Rebind<hwy::float16_t, decltype(df)> dh;
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (; i + n <= count; i += n) {
            const auto cr = hn::BitCast(du16, hn::DemoteTo(dh, hn::LoadU(df, r + i)));
            const auto cg = hn::BitCast(du16, hn::DemoteTo(dh, hn::LoadU(df, g + i)));
            const auto cb = hn::BitCast(du16, hn::DemoteTo(dh, hn::LoadU(df, b + i)));
            const auto ca = hn::BitCast(du16, hn::DemoteTo(dh, hn::LoadU(df, a + i)));
            hn::StoreInterleaved4(cr, cg, cb, ca, du16, p + 4 * i);
        }
        return i;
    }
    case PixelFormat::rg16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const hn::Rebind<hwy::float16_t, decltype(df)> dh;
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (; i + n <= count; i += n) {
            const auto cr = hn::BitCast(du16, hn::DemoteTo(dh, hn::LoadU(df, r + i)));
            const auto cg = hn::BitCast(du16, hn::DemoteTo(dh, hn::LoadU(df, g + i)));
            hn::StoreInterleaved2(cr, cg, du16, p + 2 * i);
        }
        return i;
    }
    case PixelFormat::r16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const hn::Rebind<hwy::float16_t, decltype(df)> dh;
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (; i + n <= count; i += n)
            hn::StoreU(hn::BitCast(du16, hn::DemoteTo(dh, hn::LoadU(df, r + i))), du16, p + i);
        return i;
    }
    default:
        return 0;
    }
}

}  // namespace

size_t ConvertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes) {
    return toPlanes(format, src, count, planes);
}
size_t ConvertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst) {
    return fromPlanes(format, planes, count, dst);
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu {

HWY_EXPORT(ConvertRowToPlanes);
HWY_EXPORT(ConvertPlanesToRow);

namespace {
// Tails shorter than a vector go through a padded block so that they stay vectorised.
constexpr size_t TAIL_BLOCK = 64;
}  // namespace

void convertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes) {
    const size_t done = HWY_DYNAMIC_DISPATCH(ConvertRowToPlanes)(format, src, count, planes);
    if (done == count)
        return;
    const size_t rest = count - done, bpp = bytesPerPixel(format);
    if (rest <= TAIL_BLOCK) {
        alignas(64) std::byte block[TAIL_BLOCK * 8] = {};
        alignas(64) float tail[4][TAIL_BLOCK];
        float* out[4] = {tail[0], tail[1], tail[2], tail[3]};
        std::memcpy(block, src + done * bpp, rest * bpp);
        if (HWY_DYNAMIC_DISPATCH(ConvertRowToPlanes)(format, block, TAIL_BLOCK, out) == TAIL_BLOCK) {
            for (int c = 0; c < 4; ++c)
                std::memcpy(planes[c] + done, tail[c], rest * sizeof(float));
            return;
        }
    }
    float* const remaining[4] = {planes[0] + done, planes[1] + done, planes[2] + done, planes[3] + done};
    reference::convertRowToPlanes(format, src + done * bpp, rest, remaining);
}

void convertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst) {
    const size_t done = HWY_DYNAMIC_DISPATCH(ConvertPlanesToRow)(format, planes, count, dst);
    if (done == count)
        return;
    const size_t rest = count - done, bpp = bytesPerPixel(format);
    if (rest <= TAIL_BLOCK) {
        alignas(64) std::byte block[TAIL_BLOCK * 8];
        alignas(64) float tail[4][TAIL_BLOCK] = {};
        for (int c = 0; c < 4; ++c)
            std::memcpy(tail[c], planes[c] + done, rest * sizeof(float));
        const float* in[4] = {tail[0], tail[1], tail[2], tail[3]};
        if (HWY_DYNAMIC_DISPATCH(ConvertPlanesToRow)(format, in, TAIL_BLOCK, block) == TAIL_BLOCK) {
            std::memcpy(dst + done * bpp, block, rest * bpp);
            return;
        }
    }
    const float* const remaining[4] = {planes[0] + done, planes[1] + done, planes[2] + done, planes[3] + done};
    reference::convertPlanesToRow(format, remaining, rest, dst + done * bpp);
}

}  // namespace pemlark::gpu
#endif
