// Textures from PNG and JPEG images: level 0 from the upright pixels (scaled down to fit 4096 a
// side, then to the texture's size when the two differ), and every further mipmap level drawn from
// the upright image at that level's size.
#include "engine/gpu/TextureLoader.hpp"

#include "engine/core/ImageDecoding.hpp"
#include "engine/gpu/Texture.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"

#include <algorithm>

namespace pemlark {

// Returns packed rows of width × height texels. Formats other than bgra8 go row by row through
// float planes, because convertPlanesToRow takes the four channels as separate arrays. The source
// must hold width × height × 4 bytes without padding between its rows.
std::vector<std::byte> imagePixelsInTextureFormat(const image::Image& bgra, gpu::PixelFormat format) {
    if (format == gpu::PixelFormat::bgra8Unorm)
        return bgra.pixels;
    const size_t bpp = gpu::bytesPerPixel(format);
    const size_t width = size_t(bgra.width);
    std::vector<std::byte> out(width * size_t(bgra.height) * bpp);
    std::vector<float> planes(width * 4);
    // One allocation holds a single row of red, green, blue and alpha end to end and is reused for
    // each row. With a width of 100, green starts at element 100 and alpha at element 300.
    float* const channels[4] = {planes.data(), planes.data() + width, planes.data() + 2 * width,
                                planes.data() + 3 * width};
    for (int64_t y = 0; y < bgra.height; ++y) {
        const std::byte* row = bgra.pixels.data() + size_t(y) * width * 4;
        for (size_t x = 0; x < width; ++x) {
            // The source bytes lie as blue, green, red, alpha, hence offset 2 for red and 0 for
            // blue. The pixel 00 80 FF FF becomes red 1, green 128 / 255 (about 0.502), blue 0 and
            // alpha 1.
            channels[0][x] = float(uint8_t(row[x * 4 + 2])) / 255.0f;
            channels[1][x] = float(uint8_t(row[x * 4 + 1])) / 255.0f;
            channels[2][x] = float(uint8_t(row[x * 4])) / 255.0f;
            channels[3][x] = float(uint8_t(row[x * 4 + 3])) / 255.0f;
        }
        gpu::convertPlanesToRow(format, channels, width, out.data() + size_t(y) * width * bpp);
    }
    return out;
}

namespace {

// The written region is the image's own size, so the caller must already have scaled the image to
// the sides of the level.
void upload(Texture& texture, const image::Image& bgra, int64_t level) {
    const std::vector<std::byte> pixels = imagePixelsInTextureFormat(bgra, texture.mtlTexture()->pixelFormat());
    Texture::write(pixels, texture, IntRect{0, 0, bgra.width, bgra.height}, level);
}

}  // namespace

// Needs only the image's header, so the refusal costs no decoding. A side of exactly 16384 passes,
// 16385 does not.
Status TextureLoader::checkImageSize(std::span<const std::byte> data) {
    const Result<image::ImageInfo> info = image::readInfo(data);
    if (!info)
        return {};  // no image: fillFromImage leaves the texture as it was
    // 16384 × 16384 is 2^28 pixels, the decoder's pixel limit, so the sides bound the count too.
    const int64_t side = gpu::MAX_TEXTURE_DIMENSION;
    if (info->width > side || info->height > side)
        return Error::unsupported(std::string(info->format == image::FileFormat::png ? "PNG" : "JPEG") + " image of " +
                                  std::to_string(info->width) + " x " + std::to_string(info->height) +
                                  " pixels is larger than the largest texture side, " + std::to_string(side) +
                                  " pixels");
    return {};
}

// Each return of false comes before the first upload, so false means that nothing was written to
// the texture.
bool TextureLoader::fillFromImage(std::span<const std::byte> data, Texture& texture) {
    Result<image::Image> decoded = image::decode(data);
    if (!decoded)
        return false;
    const gpu::Texture& gpuTexture = *texture.mtlTexture();
    if (!gpuTexture.hasMemory() || gpuTexture.sampleCount() != 1)
        return false;
    const int64_t width = gpuTexture.width(), height = gpuTexture.height();

    // Drawn upright at the texture's size.
    std::optional<PixelPointer<BGRAPixel>> pixels =
        decodeBGRAPixelsFromImage(*decoded, {.scaleToSize = Int2{width, height}}, nullptr);
    if (!pixels) return false;
    image::Image level0;
    level0.width = pixels->width;
    level0.height = pixels->height;
    const auto* bytes = reinterpret_cast<const std::byte*>(pixels->ptr);
    // level0 takes its own copy, because the drawn buffer is released by hand right after.
    // Releasing it first would leave bytes pointing at freed memory.
    level0.pixels.assign(bytes, bytes + pixels->byteCount());
    pixels->deallocate();
    upload(texture, level0, 0);

    const int64_t levels = gpuTexture.mipmapLevelCount();
    if (levels >= 2) {
        // Made once for all further levels, and only when there are some. Each level is scaled
        // from this full image and not from the level above it, so resampling losses do not add
        // up.
        const image::Image upright = image::withPixelOrder(image::upright(*decoded), image::PixelOrder::bgra);
        for (int64_t level = 1; level < levels; ++level) {
            upload(texture,
                   image::resized(upright, gpuTexture.levelWidth(uint32_t(level)), gpuTexture.levelHeight(uint32_t(level))),
                   level);
        }
    }
    return true;
}

}  // namespace pemlark
