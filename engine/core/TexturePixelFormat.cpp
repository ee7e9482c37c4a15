/*
 * Translates engine texture formats to and from raw integers, log names and GPU formats, and
 * derives their sizes. The functions are pure and hold no state. Unknown numbers and unmapped GPU
 * formats come back as nullopt, while an enum value outside the four cases is fatal.
 */
#include "engine/core/TexturePixelFormat.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark {

std::optional<TexturePixelFormat> texturePixelFormatFromRaw(int64_t raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    // The range check above has to match the enum: a fifth case would be refused as raw 4 until
    // the bound is raised.
    return TexturePixelFormat(raw);
}

std::string_view toString(TexturePixelFormat f) {
    switch (f) {
    case TexturePixelFormat::bgra8: return "bgra8";
    case TexturePixelFormat::rgba16: return "rgba16";
    case TexturePixelFormat::rg16Float: return "rg16Float";
    case TexturePixelFormat::r16Float: return "r16Float";
    }
    fatalError("TexturePixelFormat without a case");
}

gpu::PixelFormat mtlPixelFormat(TexturePixelFormat f) {
    switch (f) {
    case TexturePixelFormat::bgra8: return gpu::PixelFormat::bgra8Unorm;
    case TexturePixelFormat::rgba16: return gpu::PixelFormat::rgba16Float;
    case TexturePixelFormat::rg16Float: return gpu::PixelFormat::rg16Float;
    case TexturePixelFormat::r16Float: return gpu::PixelFormat::r16Float;
    }
    fatalError("TexturePixelFormat without a case");
}

int64_t channelCount(TexturePixelFormat f) {
    switch (f) {
    case TexturePixelFormat::bgra8:
    case TexturePixelFormat::rgba16: return 4;
    case TexturePixelFormat::rg16Float: return 2;
    case TexturePixelFormat::r16Float: return 1;
    }
    fatalError("TexturePixelFormat without a case");
}

// Bits of one channel, not of the pixel.
int64_t bitdepth(TexturePixelFormat f) { return f == TexturePixelFormat::bgra8 ? 8 : 16; }

int64_t bytesPerPixel(TexturePixelFormat f) {
    // One byte per channel for bgra8, two otherwise: bgra8 and rg16Float both take 4 bytes, rgba16
    // takes 8, r16Float 2.
    return f == TexturePixelFormat::bgra8 ? channelCount(f) : 2 * channelCount(f);
}

std::optional<TexturePixelFormat> texturePixelFormatFromMTLPixelFormat(gpu::PixelFormat f) {
    switch (f) {
    case gpu::PixelFormat::bgra8Unorm: return TexturePixelFormat::bgra8;
    case gpu::PixelFormat::rgba16Float:
    // Not reversible: rgba16Unorm becomes rgba16, which mtlPixelFormat turns into rgba16Float.
    case gpu::PixelFormat::rgba16Unorm: return TexturePixelFormat::rgba16;
    case gpu::PixelFormat::rg16Float: return TexturePixelFormat::rg16Float;
    case gpu::PixelFormat::r16Float: return TexturePixelFormat::r16Float;
    default: return std::nullopt;
    }
}

}  // namespace pemlark
