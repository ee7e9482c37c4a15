// Vectorised row conversions; the scalar functions in PixelConversion.cpp define the results.
#undef HWY_TARGET_INCLUDE
// Names this very file so that foreach_target.h can include it again for every enabled instruction
// set. The path must resolve through the include search path and has to change whenever the file
// is moved or renamed.
#define HWY_TARGET_INCLUDE "platform/gpu/PixelConversion+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/PixelConversion+Simd.hpp"
#include "platform/gpu/PixelConversion.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Code between here and HWY_AFTER_NAMESPACE is compiled once per target, with that target's
// instructions enabled, into a namespace of its own. Helpers that use vectors have to stay inside
// this span.
HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace {

using pixel::HALF_IN_HARDWARE;
using pixel::unitInt;

// Returns the number of pixels converted; the caller converts the rest.
size_t toPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    // The lane count depends on the target: 4 floats for 128-bit vectors, 8 for 256-bit, 16 for
    // 512-bit. The cases below advance by n pixels, so how much of a row is left over differs
    // between CPUs.
    const size_t n = hn::Lanes(df);
    float* HWY_RESTRICT r = planes[0];
    float* HWY_RESTRICT g = planes[1];
    float* HWY_RESTRICT b = planes[2];
    float* HWY_RESTRICT a = planes[3];
    size_t i = 0;
    switch (format) {
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba8Unorm: {
        const auto* p = reinterpret_cast<const uint8_t*>(src);
        hn::Vec<decltype(df)> cr, cg, cb, ca;
        // Only whole vectors are taken here, so no load or store passes count. With n = 8 and
        // count = 19 the loop converts pixels 0 to 15 and leaves i at 16. A count of 0 skips both
        // the loop and the tail.
        for (; i + n <= count; i += n) {
            if (format == PixelFormat::bgra8Unorm)
                pixel::load8888<true>(df, p + 4 * i, cr, cg, cb, ca);
            else
                pixel::load8888<false>(df, p + 4 * i, cr, cg, cb, ca);
            hn::StoreU(cr, df, r + i);
            hn::StoreU(cg, df, g + i);
            hn::StoreU(cb, df, b + i);
            hn::StoreU(ca, df, a + i);
        }
        // With masked access the tail is finished here and the function returns count. Without it
        // the function returns a multiple of n, and the public wrapper converts what is left.
        if constexpr (pixel::SAFE_MASKED_WORDS) {
            // The short spans of small primitives: the tail as one masked vector.
            if (i < count) {
                const hn::RebindToUnsigned<decltype(df)> du;
                // Selects the first count - i lanes, for instance 3 of 8 when 19 pixels leave 3
                // over. Masked-off lanes are not read from src, so the row may end right after its
                // last pixel.
                const auto m = hn::FirstN(du, count - i);
                const auto px = hn::MaskedLoad(m, du, reinterpret_cast<const uint32_t*>(p + 4 * i));
                if (format == PixelFormat::bgra8Unorm)
                    pixel::unpack8888<true>(df, px, cr, cg, cb, ca);
                else
                    pixel::unpack8888<false>(df, px, cr, cg, cb, ca);
                // The same lanes are selected again as a float mask, because a mask is typed by
                // its lane type. The blended stores then leave the floats after index count - 1 in
                // each plane as they were.
                const auto mf = hn::RebindMask(df, m);
                hn::BlendedStore(cr, mf, df, r + i);
                hn::BlendedStore(cg, mf, df, g + i);
                hn::BlendedStore(cb, mf, df, b + i);
                hn::BlendedStore(ca, mf, df, a + i);
                i = count;
            }
        }
        return i;
    }
    case PixelFormat::r8Unorm: {
        // A byte vector with as many lanes as df, so the load below reads exactly n bytes, not a
        // full register. Each byte is widened to a 32-bit integer before the float conversion.
        const hn::Rebind<uint8_t, decltype(df)> du8;
        const auto scale = hn::Set(df, 1.0f / 255.0f);
        const auto* p = reinterpret_cast<const uint8_t*>(src);
        for (; i + n <= count; i += n) {
            const auto c = hn::LoadU(du8, p + i);
            // Multiplies by the rounded reciprocal instead of dividing by 255, which can differ in
            // the last bit. quantizeUnorm uses the same product, so both give identical floats for
            // the same level.
            hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, c)), scale), df, r + i);
            // A single-channel row still fills all four planes: green and blue become 0 and alpha
            // 1. All four plane pointers therefore need room for count floats.
            hn::StoreU(hn::Zero(df), df, g + i);
            hn::StoreU(hn::Zero(df), df, b + i);
            hn::StoreU(hn::Set(df, 1.0f), df, a + i);
        }
        return i;
    }
    // p counts 16-bit words, four to a pixel, hence 4 * i. There is no masked tail in this case,
    // so up to n - 1 pixels are left to the caller.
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
        // Returning 0 reports that nothing was converted. convertRowToPlanes then ends up in the
        // scalar reference code for the whole row.
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const auto* p = reinterpret_cast<const uint16_t*>(src);
        hn::Vec<decltype(df)> cr, cg, cb, ca;
        for (; i + n <= count; i += n) {
            pixel::loadHalf4(df, p + 4 * i, cr, cg, cb, ca);
            hn::StoreU(cr, df, r + i);
            hn::StoreU(cg, df, g + i);
            hn::StoreU(cb, df, b + i);
            hn::StoreU(ca, df, a + i);
        }
        if constexpr (pixel::SAFE_MASKED_WORDS) {
            if (i < count) {
                // The tail's 64-bit pixels through a vector's worth of local texels.
                alignas(64) uint64_t texels[hn::MaxLanes(df)];
                // loadHalf4 reads a full vector's worth of pixels, which would run past the end of
                // src. The copy brings in only count - i pixels and zeroes the others. With 8
                // lanes and 5 pixels left, one 4-word vector is copied whole, and the second takes
                // 1 word and 3 zeros.
                pixel::maskedCopyWords(p + 4 * i, texels, count - i, hn::Lanes(df));
                pixel::loadHalf4(df, reinterpret_cast<const uint16_t*>(texels), cr, cg, cb, ca);
                // The zeroed texels also come out of the conversion as floats, so this mask keeps
                // them from overwriting plane entries past count.
                const auto m = hn::FirstN(df, count - i);
                hn::BlendedStore(cr, m, df, r + i);
                hn::BlendedStore(cg, m, df, g + i);
                hn::BlendedStore(cb, m, df, b + i);
                hn::BlendedStore(ca, m, df, a + i);
                i = count;
            }
        }
        return i;
    }
    case PixelFormat::rg16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        // c0 and c1 are loaded as plain 16-bit integers. The BitCast to this tag only relabels the
        // bits as half floats, and PromoteTo does the widening, which is exact for every finite
        // half.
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

// The inverse of toPlanes with the same contract: it returns how many leading pixels were written
// to dst, and the caller converts the rest. Planes that the format has no channel for are not read
// here.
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
        auto* p = reinterpret_cast<uint8_t*>(dst);
        for (; i + n <= count; i += n) {
            const auto cr = hn::LoadU(df, r + i), cg = hn::LoadU(df, g + i);
            const auto cb = hn::LoadU(df, b + i), ca = hn::LoadU(df, a + i);
            if (format == PixelFormat::bgra8Unorm)
                pixel::store8888<true>(df, cr, cg, cb, ca, p + 4 * i);
            else
                pixel::store8888<false>(df, cr, cg, cb, ca, p + 4 * i);
        }
        if constexpr (pixel::SAFE_MASKED_WORDS) {
            if (i < count) {
                const hn::RebindToUnsigned<decltype(df)> du;
                const auto m = hn::FirstN(du, count - i);
                const auto mf = hn::RebindMask(df, m);
                // The masked loads give 0 in the lanes past count without reading the planes
                // there. Those lanes are still packed into pixels, but the blended store below
                // drops them.
                const auto cr = hn::MaskedLoad(mf, df, r + i), cg = hn::MaskedLoad(mf, df, g + i);
                const auto cb = hn::MaskedLoad(mf, df, b + i), ca = hn::MaskedLoad(mf, df, a + i);
                const auto px = format == PixelFormat::bgra8Unorm ? pixel::pack8888<true>(df, cr, cg, cb, ca)
                                                                  : pixel::pack8888<false>(df, cr, cg, cb, ca);
                hn::BlendedStore(px, m, du, reinterpret_cast<uint32_t*>(p + 4 * i));
                i = count;
            }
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
            // The scaled values lie in 0 to 65535 after the clamp, so they fit the unsigned 16-bit
            // lanes. For example, 0.5 becomes 32767.5 and rounds to the even 32768.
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
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (; i + n <= count; i += n)
            pixel::storeHalf4(df, hn::LoadU(df, r + i), hn::LoadU(df, g + i), hn::LoadU(df, b + i), hn::LoadU(df, a + i),
                              p + 4 * i);
        if constexpr (pixel::SAFE_MASKED_WORDS) {
            if (i < count) {
                const auto m = hn::FirstN(df, count - i);
                // Mirrors the tail of toPlanes: storeHalf4 writes a full vector of pixels, so it
                // goes to a local buffer first, and maskedStoreWords then copies only count - i
                // pixels to dst. The 64-byte alignment is needed because that copy reads the
                // buffer with aligned loads.
                alignas(64) uint64_t texels[hn::MaxLanes(df)];
                pixel::storeHalf4(df, hn::MaskedLoad(m, df, r + i), hn::MaskedLoad(m, df, g + i), hn::MaskedLoad(m, df, b + i),
                                  hn::MaskedLoad(m, df, a + i), reinterpret_cast<uint16_t*>(texels));
                pixel::maskedStoreWords(texels, p + 4 * i, count - i, hn::Lanes(df));
                i = count;
            }
        }
        return i;
    }
    case PixelFormat::rg16Float: {
        if constexpr (!HALF_IN_HARDWARE) return 0;
        const hn::Rebind<uint16_t, decltype(df)> du16;
        const hn::Rebind<hwy::float16_t, decltype(df)> dh;
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (; i + n <= count; i += n) {
            // No clamp is applied to half channels: negative values and values above 1 are kept,
            // and a magnitude too large for a half becomes infinity.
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

// ---- quantizing planes in place ----------------------------------------------------------

// Applies q to the first count floats of p, the tail as one vector of its own.
template <class Q>
HWY_INLINE void quantizePlane(float* HWY_RESTRICT p, size_t count, const Q& q) {
    const hn::ScalableTag<float> df;
    const size_t n = hn::Lanes(df);
    size_t i = 0;
    for (; i + n <= count; i += n)
        hn::StoreU(q(hn::LoadU(df, p + i)), df, p + i);
    // Returning here for an exact multiple of n, or for an empty plane, means the tail code below
    // has at least one float to handle.
    if (i == count)
        return;
    if constexpr (pixel::SAFE_MASKED_WORDS) {
        const auto m = hn::FirstN(df, count - i);
        // q also runs on the zeros that fill the masked-off lanes. It must therefore accept any
        // lane value and work on each lane independently, and the results for those lanes are
        // dropped.
        hn::BlendedStore(q(hn::MaskedLoad(m, df, p + i)), m, df, p + i);
    } else {
        // The padded copy keeps the vector load inside valid memory where masked access is
        // unavailable. Zero initialisation gives q defined input in the unused lanes, and the
        // alignment is required by the aligned Load and Store below.
        alignas(64) float tail[hn::MaxLanes(df)] = {};
        std::copy_n(p + i, count - i, tail);
        hn::Store(q(hn::Load(df, tail)), df, tail);
        std::copy_n(tail, count - i, p + i);
    }
}

void fillPlane(float* p, size_t count, float value) { std::fill_n(p, count, value); }

// A unorm channel of `scale` + 1 levels: clamped, rounded to nearest even, read back as the
// level times 1 / scale (the conversions' bits: float(level) * (1 / scale)).
template <int SCALE>
void quantizeUnorm(float* p, size_t count) {
    const hn::ScalableTag<float> df;
    const auto inverse = hn::Set(df, 1.0f / float(SCALE));
    quantizePlane(p, count, [&](auto v) {
        // The order matters: unit first brings the value into [0, 1] and turns NaN into 0, which
        // unitRound takes for granted. With SCALE = 255, 0.5 becomes 127.5, rounds to level 128
        // and is stored as about 0.50196.
        return hn::Mul(hn::ConvertTo(df, pixel::unitRound(df, pixel::unit(df, v), float(SCALE))), inverse);
    });
}

// A half channel: rounded to nearest even by the conversion instruction (HALF_IN_HARDWARE).
void quantizeHalf(float* p, size_t count) {
    const hn::ScalableTag<float> df;
    const hn::Rebind<hwy::float16_t, decltype(df)> dh;
    // Narrowing to half and widening again leaves the nearest half value in the float plane. For
    // example, 0.1 becomes 0.0999755859375.
    quantizePlane(p, count, [&](auto v) { return hn::PromoteTo(df, hn::DemoteTo(dh, v)); });
}

// Overwrites the planes with what they would hold after being written to a row of format F and
// read back, without building that row. Unlike the row kernels it handles the full count itself,
// tail included, so it returns nothing.
template <PixelFormat F>
void quantizePlanesOf(float* const* planes, size_t count) {
    if constexpr (F == PixelFormat::bgra8Unorm || F == PixelFormat::rgba8Unorm) {
        for (int c = 0; c < 4; ++c)
            quantizeUnorm<255>(planes[c], count);
    } else if constexpr (F == PixelFormat::r8Unorm) {
        quantizeUnorm<255>(planes[0], count);
    } else if constexpr (F == PixelFormat::rgba16Unorm) {
        for (int c = 0; c < 4; ++c)
            quantizeUnorm<65535>(planes[c], count);
    } else if constexpr (F == PixelFormat::rgba16Float) {
        for (int c = 0; c < 4; ++c)
            quantizeHalf(planes[c], count);
    } else if constexpr (F == PixelFormat::rg16Float) {
        quantizeHalf(planes[0], count);
        quantizeHalf(planes[1], count);
    } else {
        // Every format not named above lands here and is treated as one half channel.
        // QuantizePlanesKernelOf instantiates this branch for r16Float alone, so a new format
        // needs a branch of its own before it is added there.
        quantizeHalf(planes[0], count);
    }
    // The channels the format lacks read as green 0, blue 0, alpha 1.
    if constexpr (channelCount(F) < 2)
        fillPlane(planes[1], count, 0.0f);
    if constexpr (channelCount(F) < 3)
        fillPlane(planes[2], count, 0.0f);
    if constexpr (channelCount(F) < 4)
        fillPlane(planes[3], count, 1.0f);
}

}  // namespace

// The exported entry points have to carry the same name and signature in each target's namespace,
// since HWY_EXPORT collects them by name.
size_t ConvertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes) {
    return toPlanes(format, src, count, planes);
}
size_t ConvertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst) {
    return fromPlanes(format, planes, count, dst);
}

// Binds the format at compile time, which gives each format a plain function pointer and lets the
// compiler drop the switch and the per-vector format test when it inlines toPlanes.
template <PixelFormat F>
size_t toPlanesOf(const std::byte* src, size_t count, float* const* planes) {
    return toPlanes(F, src, count, planes);
}

template <PixelFormat F>
size_t fromPlanesOf(const float* const* planes, size_t count, std::byte* dst) {
    return fromPlanes(F, planes, count, dst);
}

// Picks the kernel for one format on this target. Null means there is no vector path, either
// because the format has no case or because half conversion lacks hardware support; in both
// situations fromPlanes would return 0.
PlanesToRowKernel PlanesToRowKernelOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::bgra8Unorm: return &fromPlanesOf<PixelFormat::bgra8Unorm>;
    case PixelFormat::rgba8Unorm: return &fromPlanesOf<PixelFormat::rgba8Unorm>;
    case PixelFormat::r8Unorm: return &fromPlanesOf<PixelFormat::r8Unorm>;
    case PixelFormat::rgba16Unorm: return &fromPlanesOf<PixelFormat::rgba16Unorm>;
    case PixelFormat::rgba16Float: return HALF_IN_HARDWARE ? &fromPlanesOf<PixelFormat::rgba16Float> : nullptr;
    case PixelFormat::rg16Float: return HALF_IN_HARDWARE ? &fromPlanesOf<PixelFormat::rg16Float> : nullptr;
    case PixelFormat::r16Float: return HALF_IN_HARDWARE ? &fromPlanesOf<PixelFormat::r16Float> : nullptr;
    default: return nullptr;
    }
}

RowToPlanesKernel RowToPlanesKernelOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::bgra8Unorm: return &toPlanesOf<PixelFormat::bgra8Unorm>;
    case PixelFormat::rgba8Unorm: return &toPlanesOf<PixelFormat::rgba8Unorm>;
    case PixelFormat::r8Unorm: return &toPlanesOf<PixelFormat::r8Unorm>;
    case PixelFormat::rgba16Unorm: return &toPlanesOf<PixelFormat::rgba16Unorm>;
    case PixelFormat::rgba16Float: return HALF_IN_HARDWARE ? &toPlanesOf<PixelFormat::rgba16Float> : nullptr;
    case PixelFormat::rg16Float: return HALF_IN_HARDWARE ? &toPlanesOf<PixelFormat::rg16Float> : nullptr;
    case PixelFormat::r16Float: return HALF_IN_HARDWARE ? &toPlanesOf<PixelFormat::r16Float> : nullptr;
    default: return nullptr;
    }
}

// The seven formats listed match those of the two row kernel tables. The half formats need the
// check because quantizeHalf has no fallback of its own, unlike the row conversions.
QuantizePlanesKernel QuantizePlanesKernelOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::bgra8Unorm: return &quantizePlanesOf<PixelFormat::bgra8Unorm>;
    case PixelFormat::rgba8Unorm: return &quantizePlanesOf<PixelFormat::rgba8Unorm>;
    case PixelFormat::r8Unorm: return &quantizePlanesOf<PixelFormat::r8Unorm>;
    case PixelFormat::rgba16Unorm: return &quantizePlanesOf<PixelFormat::rgba16Unorm>;
    case PixelFormat::rgba16Float: return HALF_IN_HARDWARE ? &quantizePlanesOf<PixelFormat::rgba16Float> : nullptr;
    case PixelFormat::rg16Float: return HALF_IN_HARDWARE ? &quantizePlanesOf<PixelFormat::rg16Float> : nullptr;
    case PixelFormat::r16Float: return HALF_IN_HARDWARE ? &quantizePlanesOf<PixelFormat::r16Float> : nullptr;
    default: return nullptr;
    }
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu {

// Each export builds a table with one function pointer per compiled target. HWY_DYNAMIC_DISPATCH
// indexes it by what the running CPU supports. This part sits under HWY_ONCE so that the tables
// and public functions are defined a single time.
HWY_EXPORT(ConvertRowToPlanes);
HWY_EXPORT(ConvertPlanesToRow);
HWY_EXPORT(RowToPlanesKernelOf);
HWY_EXPORT(PlanesToRowKernelOf);
HWY_EXPORT(QuantizePlanesKernelOf);

// Lets a caller look the kernel up once and reuse it for many rows. The kernel may convert fewer
// pixels than asked, so its return value has to be checked, and the pointer itself may be null.
// The padded tail and scalar fallback of convertPlanesToRow are not part of it.
PlanesToRowKernel planesToRowKernel(PixelFormat format) { return HWY_DYNAMIC_DISPATCH(PlanesToRowKernelOf)(format); }

RowToPlanesKernel rowToPlanesKernel(PixelFormat format) { return HWY_DYNAMIC_DISPATCH(RowToPlanesKernelOf)(format); }

QuantizePlanesKernel quantizePlanesKernel(PixelFormat format) {
    return HWY_DYNAMIC_DISPATCH(QuantizePlanesKernelOf)(format);
}

namespace {
// Tails shorter than a vector go through a padded block so that they stay vectorised; short
// ones through a short block.
constexpr size_t TAIL_BLOCK = 64;
// A block must be a whole number of vectors to be converted completely. Sixteen pixels are four,
// two or one vectors at 4, 8 or 16 lanes.
constexpr size_t SHORT_TAIL = 16;

// The tails' copies. Kept from seeing the copies' small bound, which would have the compiler
// inline each as a string move, slow to start; the library's copy of small sizes is not.
[[gnu::noipa]] void copyTail(void* to, const void* from, size_t bytes) { std::memcpy(to, from, bytes); }
[[gnu::noipa]] void zeroTail(void* to, size_t bytes) { std::memset(to, 0, bytes); }
}  // namespace

// Runs up to three stages: the kernel on the row itself, the kernel again on a padded copy of a
// short remainder, and the scalar reference for whatever is still unconverted. An r8Unorm row of
// 19 pixels with 8 lanes converts 16 directly, then 3 through a 16-pixel block.
void convertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes) {
    const size_t done = HWY_DYNAMIC_DISPATCH(ConvertRowToPlanes)(format, src, count, planes);
    if (done == count)
        return;
    const size_t rest = count - done, bpp = bytesPerPixel(format);
    if (rest <= TAIL_BLOCK) {
        // The larger block is chosen only for more than 16 leftover pixels, which happens when
        // vectors are wider than that or when the kernel converted nothing.
        const size_t block = rest <= SHORT_TAIL ? SHORT_TAIL : TAIL_BLOCK;
        alignas(64) std::byte texels[TAIL_BLOCK * 8];
        alignas(64) float tail[4][TAIL_BLOCK];
        float* out[4] = {tail[0], tail[1], tail[2], tail[3]};
        copyTail(texels, src + done * bpp, rest * bpp);
        // Clears just the part of the block that will be used, so the kernel does not read
        // uninitialised bytes. The pixels made from this padding are never copied out.
        zeroTail(texels + rest * bpp, (block - rest) * bpp);
        // A result other than block means the format has no vector path on this target or a vector
        // is wider than the block. Nothing has been written to the caller's planes for these
        // pixels yet, so the scalar code below can simply take over.
        if (HWY_DYNAMIC_DISPATCH(ConvertRowToPlanes)(format, texels, block, out) == block) {
            for (int c = 0; c < 4; ++c)
                copyTail(planes[c] + done, tail[c], rest * sizeof(float));
            return;
        }
    }
    // The scalar code starts at the first unconverted pixel, so the planes and src are all
    // advanced by done, src in bytes.
    float* const remaining[4] = {planes[0] + done, planes[1] + done, planes[2] + done, planes[3] + done};
    reference::convertRowToPlanes(format, src + done * bpp, rest, remaining);
}

void convertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst) {
    const size_t done = HWY_DYNAMIC_DISPATCH(ConvertPlanesToRow)(format, planes, count, dst);
    if (done == count)
        return;
    const size_t rest = count - done, bpp = bytesPerPixel(format);
    if (rest <= TAIL_BLOCK) {
        const size_t block = rest <= SHORT_TAIL ? SHORT_TAIL : TAIL_BLOCK;
        alignas(64) std::byte texels[TAIL_BLOCK * 8];
        alignas(64) float tail[4][TAIL_BLOCK];
        // All four planes are copied whatever the format, so each must hold count readable floats,
        // even for r8Unorm, where the kernel itself reads only red.
        for (int c = 0; c < 4; ++c) {
            copyTail(tail[c], planes[c] + done, rest * sizeof(float));
            zeroTail(tail[c] + rest, (block - rest) * sizeof(float));
        }
        const float* in[4] = {tail[0], tail[1], tail[2], tail[3]};
        if (HWY_DYNAMIC_DISPATCH(ConvertPlanesToRow)(format, in, block, texels) == block) {
            // Only the rest real pixels are copied back, so dst is not written past count pixels
            // even though the kernel filled the whole block.
            copyTail(dst + done * bpp, texels, rest * bpp);
            return;
        }
    }
    const float* const remaining[4] = {planes[0] + done, planes[1] + done, planes[2] + done, planes[3] + done};
    // Also the path for a remainder of more than 64 pixels, such as a long half-float row on a
    // target without hardware conversion. There done is 0 and the entire row is converted here.
    reference::convertPlanesToRow(format, remaining, rest, dst + done * bpp);
}

}  // namespace pemlark::gpu
#endif
