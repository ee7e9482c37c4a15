/*
 * Scalar texel access: readTexel turns one texel into four floats and writeTexel does the reverse,
 * each choosing the byte layout with a switch on the format. The row functions in reference step
 * through tightly packed texels and call these two for each pixel. quantizePlanes chains them
 * through a small buffer, so its result is by construction a write followed by a read.
 */
#include "platform/gpu/PixelConversion.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Half.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pemlark::gpu {

namespace {

// Reading multiplies by this rounded reciprocal. A division by 255 can differ in the last bit,
// which matters where results are compared bit for bit.
constexpr float INV_255 = 1.0f / 255.0f;
constexpr float INV_65535 = 1.0f / 65535.0f;

// A NaN fails the first comparison and so becomes 0, which keeps the integer casts below in range.
float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
uint8_t toUnorm8(float v) { return uint8_t(std::nearbyint(clampUnit(v) * 255.0f)); }
uint16_t toUnorm16(float v) { return uint16_t(std::nearbyint(clampUnit(v) * 65535.0f)); }

// memcpy permits any alignment of p and keeps the machine's byte order.
uint16_t load16(const std::byte* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void store16(std::byte* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

Rgba readTexel(PixelFormat format, const std::byte* t) {
    const auto* u8 = reinterpret_cast<const uint8_t*>(t);
    switch (format) {
    case PixelFormat::bgra8Unorm:
        return {u8[2] * INV_255, u8[1] * INV_255, u8[0] * INV_255, u8[3] * INV_255};
    case PixelFormat::rgba8Unorm:
        return {u8[0] * INV_255, u8[1] * INV_255, u8[2] * INV_255, u8[3] * INV_255};
    case PixelFormat::r8Unorm:
        return {u8[0] * INV_255, 0, 0, 1};
    case PixelFormat::rgba16Float:
        return {floatFromHalf(load16(t)), floatFromHalf(load16(t + 2)), floatFromHalf(load16(t + 4)),
                floatFromHalf(load16(t + 6))};
    case PixelFormat::rgba16Unorm:
        return {load16(t) * INV_65535, load16(t + 2) * INV_65535, load16(t + 4) * INV_65535,
                load16(t + 6) * INV_65535};
    case PixelFormat::rg16Float:
        return {floatFromHalf(load16(t)), floatFromHalf(load16(t + 2)), 0, 1};
    case PixelFormat::r16Float:
        return {floatFromHalf(load16(t)), 0, 0, 1};
    case PixelFormat::r32Sint: {
        int32_t v;
        std::memcpy(&v, t, 4);
        // Magnitudes above 2^24 may round: 16777217 reads as 16777216.
        return {float(v), 0, 0, 1};
    }
    default:
        fatalError("readTexel: not a colour format");
    }
}

void writeTexel(PixelFormat format, Rgba v, std::byte* t) {
    auto* u8 = reinterpret_cast<uint8_t*>(t);
    switch (format) {
    case PixelFormat::bgra8Unorm:
        u8[0] = toUnorm8(v.b), u8[1] = toUnorm8(v.g), u8[2] = toUnorm8(v.r), u8[3] = toUnorm8(v.a);
        return;
    case PixelFormat::rgba8Unorm:
        u8[0] = toUnorm8(v.r), u8[1] = toUnorm8(v.g), u8[2] = toUnorm8(v.b), u8[3] = toUnorm8(v.a);
        return;
    case PixelFormat::r8Unorm:
        u8[0] = toUnorm8(v.r);
        return;
    case PixelFormat::rgba16Float:
        store16(t, halfFromFloat(v.r)), store16(t + 2, halfFromFloat(v.g));
        store16(t + 4, halfFromFloat(v.b)), store16(t + 6, halfFromFloat(v.a));
        return;
    case PixelFormat::rgba16Unorm:
        store16(t, toUnorm16(v.r)), store16(t + 2, toUnorm16(v.g));
        store16(t + 4, toUnorm16(v.b)), store16(t + 6, toUnorm16(v.a));
        return;
    case PixelFormat::rg16Float:
        store16(t, halfFromFloat(v.r)), store16(t + 2, halfFromFloat(v.g));
        return;
    case PixelFormat::r16Float:
        store16(t, halfFromFloat(v.r));
        return;
    case PixelFormat::r32Sint: {
        // Float to integer conversion of an integer attachment's value: truncation, saturated.
        const float c = std::isnan(v.r) ? 0.0f : v.r;
        // 2147483520 is the largest float below 2^31, so whatever reaches the cast fits; -1.75
        // becomes -1.
        const int32_t i = c >= 2147483520.0f ? INT32_MAX : c <= -2147483648.0f ? INT32_MIN : int32_t(c);
        std::memcpy(t, &i, 4);
        return;
    }
    default:
        fatalError("writeTexel: not a colour format");
    }
}

namespace reference {

void convertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes) {
    const size_t bpp = bytesPerPixel(format);
    for (size_t i = 0; i < count; ++i) {
        const Rgba v = readTexel(format, src + i * bpp);
        planes[0][i] = v.r, planes[1][i] = v.g, planes[2][i] = v.b, planes[3][i] = v.a;
    }
}

void convertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst) {
    const size_t bpp = bytesPerPixel(format);
    for (size_t i = 0; i < count; ++i)
        writeTexel(format, {planes[0][i], planes[1][i], planes[2][i], planes[3][i]}, dst + i * bpp);
}

void quantizePlanes(PixelFormat format, float* const* planes, size_t count) {
    // Eight bytes hold the widest colour texel, four 16-bit channels.
    std::byte texel[8];
    for (size_t i = 0; i < count; ++i) {
        // For r8Unorm, (0.5, 0.3, 0.7, 0.2) is stored as byte 128 and comes back as (128/255, 0,
        // 0, 1).
        writeTexel(format, {planes[0][i], planes[1][i], planes[2][i], planes[3][i]}, texel);
        const Rgba v = readTexel(format, texel);
        planes[0][i] = v.r, planes[1][i] = v.g, planes[2][i] = v.b, planes[3][i] = v.a;
    }
}

}  // namespace reference

}  // namespace pemlark::gpu
