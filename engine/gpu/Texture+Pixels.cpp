// Region transfer between textures and CPU memory, and images of textures.
#include "engine/gpu/Texture.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/PixelFormat.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"

#include <cstring>

namespace pemlark {

namespace {

// The region, or the whole level; checked against the GPU texture's level.
IntRect levelRegion(const Texture& texture, std::optional<IntRect> region, int64_t level) {
    // The checks run on the GPU texture itself, so even a whole-level request is measured against
    // the memory that will be read or written.
    const gpu::Texture& t = *texture.mtlTexture();
    precondition(t.hasMemory() && t.sampleCount() == 1, "Texture: no pixels to transfer (memoryless or multisample)");
    // The range is tested while the level is still signed, because the uint32_t casts below would
    // turn a negative level into a huge one.
    precondition(level >= 0 && level < int64_t(t.mipmapLevelCount()), "Texture: mipmap level out of range");
    const Int2 levelSize{t.levelWidth(uint32_t(level)), t.levelHeight(uint32_t(level))};
    const IntRect r = region.value_or(IntRect{{0, 0}, levelSize});
    // Comparing the origin with side minus extent cannot overflow, as adding origin and extent
    // could. In a level 256 wide, x = 200 passes with width 56 (200 <= 200) and fails with width
    // 57. Empty regions pass, even at x = 256.
    precondition(r.x() >= 0 && r.y() >= 0 && r.width() >= 0 && r.height() >= 0 &&
                     r.x() <= levelSize.x - r.width() && r.y() <= levelSize.y - r.height(),
                 "Texture: region outside the mipmap level");
    return r;
}

// Rows carry no padding: a region 10 pixels wide in a 4-byte format has a pitch of 40. The callers
// use this one value for both their size checks and the GPU call, so the two cannot disagree.
int64_t rowBytes(const Texture& texture, const IntRect& region) {
    return region.width() * int64_t(gpu::bytesPerPixel(texture.mtlTexture()->pixelFormat()));
}

// The narrowing casts rely on levelRegion having already bounded the components to the level; pass
// only a rectangle it returned.
gpu::Region gpuRegion(const IntRect& r) {
    return gpu::Region::make2D(uint32_t(r.x()), uint32_t(r.y()), uint32_t(r.width()), uint32_t(r.height()));
}

}  // namespace

void Texture::write(std::span<const std::byte> pixelData, const Texture& texture, std::optional<IntRect> region,
                    int64_t mipmapLevel) {
    const IntRect r = levelRegion(texture, region, mipmapLevel);
    const int64_t pitch = rowBytes(texture, r);
    // More bytes than needed are accepted and the surplus is ignored. A region of 100 by 50 at 4
    // bytes per pixel needs 400 * 50 = 20000.
    precondition(int64_t(pixelData.size()) >= pitch * r.height(), "Texture::write: fewer bytes than the region");
    // An empty region is a valid request that does nothing; it leaves only after the checks above,
    // so a bad level still ends the program.
    if (r.width() == 0 || r.height() == 0)
        return;
    texture.mtlTexture()->replaceRegion(gpuRegion(r), uint32_t(mipmapLevel), pixelData.data(), size_t(pitch));
}

void Texture::getPixelData(const Texture& texture, std::optional<IntRect> region, int64_t mipmapLevel,
                           std::span<std::byte> into) {
    const IntRect r = levelRegion(texture, region, mipmapLevel);
    const int64_t pitch = rowBytes(texture, r);
    precondition(int64_t(into.size()) >= pitch * r.height(), "Texture::getPixelData: memory smaller than the region");
    if (r.width() == 0 || r.height() == 0)
        return;
    texture.mtlTexture()->getBytes(into.data(), size_t(pitch), gpuRegion(r), uint32_t(mipmapLevel));
}

std::vector<std::byte> Texture::getPixelData(const Texture& texture, std::optional<IntRect> region,
                                             int64_t mipmapLevel) {
    // The region is resolved here because the vector's size depends on it; the overload below then
    // gets the resolved rectangle, not the optional.
    const IntRect r = levelRegion(texture, region, mipmapLevel);
    std::vector<std::byte> bytes(size_t(rowBytes(texture, r) * r.height()));
    getPixelData(texture, r, mipmapLevel, bytes);
    return bytes;
}

PixelPointer<BGRAPixel> Texture::getBGRAPixelData(const Texture& texture, std::optional<IntRect> region) {
    // Rows are packed by the texture's own pixel size, so they line up with an array of BGRAPixel
    // only when the two sizes match.
    precondition(gpu::bytesPerPixel(texture.mtlTexture()->pixelFormat()) == sizeof(BGRAPixel),
                 "Texture::getBGRAPixelData: not a 4-byte pixel format");
    const IntRect r = levelRegion(texture, region, 0);
    PixelPointer<BGRAPixel> pixels(r.width(), r.height());
    getPixelData(texture, r, 0,
                 std::span<std::byte>(reinterpret_cast<std::byte*>(pixels.ptr), size_t(pixels.byteCount())));
    return pixels;
}

// The image receives its own copy of the bytes in both modes, and the caller keeps ownership of
// the pixel buffer.
std::shared_ptr<image::Image> Texture::getImage(const PixelPointer<BGRAPixel>& pixels, bool swizzlePixelsInPlace) {
    if (pixels.width < 1 || pixels.height < 1 || !pixels.ptr)
        return nullptr;
    auto out = std::make_shared<image::Image>();
    out->width = pixels.width;
    out->height = pixels.height;
    out->pixelOrder = image::PixelOrder::rgba;
    const std::span<std::byte> source(reinterpret_cast<std::byte*>(pixels.ptr), size_t(pixels.byteCount()));
    // In place, the swap comes before the copy, so the caller's buffer ends up RGBA as well.
    // Otherwise the copy is swapped and the source stays BGRA. Opaque blue, stored as 255, 0, 0,
    // 255, becomes 0, 0, 255, 255.
    if (swizzlePixelsInPlace) {
        image::swizzleRB(source);
        out->pixels.assign(source.begin(), source.end());
    } else {
        out->pixels.assign(source.begin(), source.end());
        image::swizzleRB(out->pixels);
    }
    return out;
}

std::shared_ptr<image::Image> Texture::getImage(const Texture& texture) {
    const Int2 size = texture.size();
    if (size.x < 1 || size.y < 1)
        return nullptr;
    // This buffer is private to the function, so swapping it in place disturbs nobody. It must be
    // released by hand, and only after getImage has copied from it.
    PixelPointer<BGRAPixel> pixels = getBGRAPixelData(texture, std::nullopt);
    std::shared_ptr<image::Image> out = getImage(pixels, true);
    pixels.deallocate();
    return out;
}

}  // namespace pemlark
