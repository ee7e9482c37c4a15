/*
 * Turns a decoded record into one grey picture and hands it to storeBrushTexture, which makes the
 * library entry and its PNG file. texturePicture sends grey bytes straight to the fitting step,
 * while colour bytes are first repacked as an RGBA image for makeBrushTextureImage. Failures on
 * the way come back as pack errors.
 */
#include "engine/io/import/ABRTextures.hpp"

#include "engine/io/import/BrushTextureImport.hpp"

namespace pemlark::abr {

std::optional<image::GreyImage> texturePicture(const SampleRecord& record, BrushTextureType type) {
    const DecodedPixels& pixels = record.pixels;
    const size_t count = size_t(pixels.width * pixels.height);
    // The loops below index by count alone, so short buffers must be turned away here: a 10 x 10
    // RGB record needs 400 bytes, a grey one 100.
    if (pixels.width < 1 || pixels.height < 1 || pixels.bytes.size() < count * size_t(pixels.channels))
        return std::nullopt;
    if (pixels.channels == 1) {
        image::GreyImage grey{pixels.width, pixels.height, pixels.bytes};
        if (type == BrushTextureType::shape)
            return fittedBrushTextureImage(std::move(grey));
        // A pattern goes through the texture picture, whose limit is exclusive.
        if (std::max(grey.width, grey.height) < BRUSH_TEXTURE_MAX_SIDE)
            return grey;
        return fittedBrushTextureImage(std::move(grey), BRUSH_TEXTURE_MAX_SIDE);
    }
    image::Image colour;
    colour.width = pixels.width;
    colour.height = pixels.height;
    colour.pixelOrder = image::PixelOrder::rgba;
    colour.pixels.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        for (size_t c = 0; c < 3; ++c)
            colour.pixels[i * 4 + c] = std::byte(pixels.bytes[i * 4 + c]);
        // Full alpha keeps the picture opaque; with any other value ownGrey would refuse even a
        // pattern whose colours are all grey.
        colour.pixels[i * 4 + 3] = std::byte(255);  // the fourth byte is not read
    }
    return makeBrushTextureImage(colour);
}

Read<BrushTexture> storeTexture(const SampleRecord& record, BrushTextureType type, Atomic<BrushLibrary>& library,
                                const std::filesystem::path& texturesDir) {
    const auto picture = texturePicture(record, type);
    if (!picture)
        return failed<BrushTexture>(packError(ErrorCode::imageFailed));
    Result<BrushTexture> stored = storeBrushTexture(library, texturesDir, *picture, record.name, type);
    // A write failure keeps its own code and message; every other failure is reported as
    // imageFailed.
    if (!stored)
        return failed<BrushTexture>(stored.error().code == ErrorCode::writeFailed ? stored.error()
                                                                                 : packError(ErrorCode::imageFailed));
    return {std::move(*stored), std::nullopt};
}

}  // namespace pemlark::abr
