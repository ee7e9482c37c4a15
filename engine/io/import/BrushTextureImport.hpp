#pragma once
// Brush textures made from pictures: the grey texture picture fitted into the library's size, and
// its storing as a library entry with its PNG file. A texture whose file cannot be written leaves
// no entry behind.
#include "engine/brush/BrushLibrary.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/image/GreyImage.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace pemlark {

// The side a stored texture fits within.
inline constexpr int64_t BRUSH_TEXTURE_MAX_SIDE = 1024;

// The grey texture picture of an image (white full coverage): the image's own grey when all its
// pixels are grey and opaque, its alpha when some are not opaque, else its luminance. A picture
// whose longer side is not below the smaller limit is scaled to fit the limit's square, sides
// truncated. None for an empty image.
[[nodiscard]] std::optional<image::GreyImage> makeBrushTextureImage(const image::Image& image,
                                                                    int64_t maxWidth = BRUSH_TEXTURE_MAX_SIDE,
                                                                    int64_t maxHeight = BRUSH_TEXTURE_MAX_SIDE);
// A grey picture larger than maxSide on a side scaled to fit maxSide × maxSide, sides truncated;
// a smaller one as it is.
[[nodiscard]] image::GreyImage fittedBrushTextureImage(image::GreyImage picture,
                                                       int64_t maxSide = BRUSH_TEXTURE_MAX_SIDE);

// Encodes the picture, appends a new texture (the id, else a fresh one; the name, the type and the
// picture's size) to the library's textures and writes "<id>.png" into texturesDir, creating it.
// The texture, else an error whose code is encodeFailed (the picture could not be made a PNG
// file) or writeFailed (the file could not be written; the entry was taken out again).
[[nodiscard]] Result<BrushTexture> storeBrushTexture(Atomic<BrushLibrary>& library,
                                                     const std::filesystem::path& texturesDir,
                                                     const image::GreyImage& picture, std::string name,
                                                     BrushTextureType type, std::optional<GUID> id = std::nullopt);

}  // namespace pemlark
