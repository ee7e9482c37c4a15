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
[[nodiscard]] uint32_t bytesPerPixel(PixelFormat f);
// Colour channels stored (1 to 4); 0 for depth and stencil formats.
[[nodiscard]] uint32_t channelCount(PixelFormat f);
[[nodiscard]] bool isColorFormat(PixelFormat f);
[[nodiscard]] bool isIntegerFormat(PixelFormat f);
[[nodiscard]] bool hasDepth(PixelFormat f);
[[nodiscard]] bool hasStencil(PixelFormat f);

}  // namespace pemlark::gpu
