#include "platform/gpu/TextureCache.hpp"

#include "platform/gpu/Allocation.hpp"
#include "platform/gpu/Texture.hpp"

namespace pemlark::gpu {

ImageBuffer::ImageBuffer(Key, std::shared_ptr<Allocation> memory, PixelFormat format, uint32_t width, uint32_t height,
                         size_t bytesPerRow)
    : mMemory(std::move(memory)), mFormat(format), mWidth(width), mHeight(height), mBytesPerRow(bytesPerRow) {}

ImageBuffer::~ImageBuffer() = default;

std::byte* ImageBuffer::data() const { return mMemory->data(); }

std::shared_ptr<ImageBuffer> ImageBuffer::make(PixelFormat format, uint32_t width, uint32_t height) {
    if (!isColorFormat(format) || width == 0 || height == 0 || width > MAX_TEXTURE_DIMENSION ||
        height > MAX_TEXTURE_DIMENSION)
        return nullptr;
    const size_t row = (size_t(width) * bytesPerPixel(format) + LINEAR_TEXTURE_ALIGNMENT - 1) /
                       LINEAR_TEXTURE_ALIGNMENT * LINEAR_TEXTURE_ALIGNMENT;
    auto memory = Allocation::make(row * height);
    if (!memory)
        return nullptr;
    return std::make_shared<ImageBuffer>(Key{}, std::move(memory), format, width, height, row);
}

std::shared_ptr<CachedTexture> TextureCache::makeTexture(const std::shared_ptr<ImageBuffer>& image, PixelFormat format,
                                                         uint32_t width, uint32_t height) {
    if (!image || bytesPerPixel(format) != bytesPerPixel(image->pixelFormat()) || !isColorFormat(format) ||
        width == 0 || height == 0 || width > image->width() || height > image->height())
        return nullptr;
    TextureDescriptor d = TextureDescriptor::texture2D(format, width, height, false);
    d.usage = TEXTURE_USAGE_SHADER_READ;
    auto texture = std::make_shared<Texture>(d, image->memory(), image->data(), image->bytesPerRow(), nullptr, 0);
    return std::make_shared<CachedTexture>(image, std::move(texture));
}

}  // namespace pemlark::gpu
