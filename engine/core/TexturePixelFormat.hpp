#pragma once
// The four pixel formats of engine textures. Raw values follow the case order (stored in files).
#include "platform/gpu/PixelFormat.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

enum class TexturePixelFormat : uint8_t { bgra8 = 0, rgba16 = 1, rg16Float = 2, r16Float = 3 };

[[nodiscard]] std::optional<TexturePixelFormat> texturePixelFormatFromRaw(int64_t raw);
[[nodiscard]] std::string_view toString(TexturePixelFormat f);

// The GPU format: bgra8Unorm, rgba16Float, rg16Float, r16Float.
[[nodiscard]] gpu::PixelFormat mtlPixelFormat(TexturePixelFormat f);
[[nodiscard]] int64_t channelCount(TexturePixelFormat f);
[[nodiscard]] int64_t bitdepth(TexturePixelFormat f);
// channelCount for bgra8, twice channelCount for the others.
[[nodiscard]] int64_t bytesPerPixel(TexturePixelFormat f);
// The engine format of a GPU format; rgba16Unorm also maps to rgba16. None for the rest.
[[nodiscard]] std::optional<TexturePixelFormat> texturePixelFormatFromMTLPixelFormat(gpu::PixelFormat f);

}  // namespace pemlark
