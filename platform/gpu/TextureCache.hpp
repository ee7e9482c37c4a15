#pragma once
// Decoded video frames as textures: an ImageBuffer holds a frame's pixels, and the texture
// cache makes textures that read the frame's memory in place. A cached texture keeps its
// image buffer alive. Any thread.
#include "platform/gpu/PixelFormat.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pemlark::gpu {

class Allocation;
class Texture;

class ImageBuffer {
public:
    struct Key {
        explicit Key() = default;
    };
    ImageBuffer(Key, std::shared_ptr<Allocation> memory, PixelFormat format, uint32_t width, uint32_t height,
                size_t bytesPerRow);
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ~ImageBuffer();

    // Zero-filled, rows aligned for textures; none for a size or format that cannot be made.
    static std::shared_ptr<ImageBuffer> make(PixelFormat format, uint32_t width, uint32_t height);

    [[nodiscard]] PixelFormat pixelFormat() const { return mFormat; }
    [[nodiscard]] uint32_t width() const { return mWidth; }
    [[nodiscard]] uint32_t height() const { return mHeight; }
    [[nodiscard]] size_t bytesPerRow() const { return mBytesPerRow; }
    [[nodiscard]] std::byte* data() const;
    [[nodiscard]] const std::shared_ptr<Allocation>& memory() const { return mMemory; }

private:
    std::shared_ptr<Allocation> mMemory;
    PixelFormat mFormat;
    uint32_t mWidth, mHeight;
    size_t mBytesPerRow;
};

// A texture over an image buffer, alive as long as this object.
class CachedTexture {
public:
    CachedTexture(std::shared_ptr<ImageBuffer> image, std::shared_ptr<Texture> texture)
        : mImage(std::move(image)), mTexture(std::move(texture)) {}
    [[nodiscard]] const std::shared_ptr<Texture>& texture() const { return mTexture; }
    [[nodiscard]] const std::shared_ptr<ImageBuffer>& imageBuffer() const { return mImage; }

private:
    std::shared_ptr<ImageBuffer> mImage;
    std::shared_ptr<Texture> mTexture;
};

class TextureCache {
public:
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // None when the format's texel size differs from the buffer's or the size exceeds it.
    [[nodiscard]] std::shared_ptr<CachedTexture> makeTexture(const std::shared_ptr<ImageBuffer>& image,
                                                             PixelFormat format, uint32_t width, uint32_t height);
};

}  // namespace pemlark::gpu
