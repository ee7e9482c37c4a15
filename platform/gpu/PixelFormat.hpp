#pragma once
// Pixel formats of textures and attachments. Raw values are the numbers the engine stores and
// compares (80 is bgra8Unorm, 115 rgba16Float, and so on).
#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark::gpu {

enum class PixelFormat : uint16_t {
    invalid = 0,
    r8Unorm = 10,
    r16Float = 25,
    r32Sint = 54,
    rg16Float = 65,
    rgba8Unorm = 70,
    bgra8Unorm = 80,
    rgba16Unorm = 110,
    rgba16Float = 115,
    depth32Float = 252,
    stencil8 = 253,
    depth32Float_stencil8 = 260,
};

std::optional<PixelFormat> pixelFormatFromRaw(uint16_t raw);
std::string_view toString(PixelFormat f);

// Bytes of one pixel (one sample) in texture memory; 0 for invalid.
// depth32Float_stencil8 keeps the depth float in bytes 0-3 and the stencil in byte 4.
[[nodiscard]] constexpr uint32_t bytesPerPixel(PixelFormat f) {
    switch (f) {
    case PixelFormat::invalid: return 0;
    case PixelFormat::r8Unorm: return 1;
    case PixelFormat::r16Float: return 2;
    case PixelFormat::r32Sint: return 4;
    case PixelFormat::rg16Float: return 4;
    case PixelFormat::rgba8Unorm: return 4;
    case PixelFormat::bgra8Unorm: return 4;
    case PixelFormat::rgba16Unorm: return 8;
    case PixelFormat::rgba16Float: return 8;
    case PixelFormat::depth32Float: return 4;
    case PixelFormat::stencil8: return 1;
    case PixelFormat::depth32Float_stencil8: return 8;
    }
    return 0;
}

// Colour channels stored (1 to 4); 0 for depth and stencil formats.
[[nodiscard]] constexpr uint32_t channelCount(PixelFormat f) {
    switch (f) {
    case PixelFormat::r8Unorm:
    case PixelFormat::r16Float:
    case PixelFormat::r32Sint: return 1;
    case PixelFormat::rg16Float: return 2;
    case PixelFormat::rgba8Unorm:
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba16Unorm:
    case PixelFormat::rgba16Float: return 4;
    default: return 0;
    }
}

[[nodiscard]] constexpr bool isColorFormat(PixelFormat f) { return channelCount(f) > 0; }
[[nodiscard]] constexpr bool isIntegerFormat(PixelFormat f) { return f == PixelFormat::r32Sint; }
[[nodiscard]] constexpr bool hasDepth(PixelFormat f) {
    return f == PixelFormat::depth32Float || f == PixelFormat::depth32Float_stencil8;
}
[[nodiscard]] constexpr bool hasStencil(PixelFormat f) {
    return f == PixelFormat::stencil8 || f == PixelFormat::depth32Float_stencil8;
}

}  // namespace pemlark::gpu
