/*
 * Carves a linear texture out of a buffer's own bytes. The request is checked for shape, stride
 * and range first, and a failed check gives null.
 */
#include "platform/gpu/Buffer.hpp"

#include "platform/gpu/Allocation.hpp"
#include "platform/gpu/Texture.hpp"

namespace pemlark::gpu {

Buffer::Buffer(std::shared_ptr<Allocation> memory, size_t offset, size_t length, ResourceOptions options)
    : Resource(options, length), mMemory(std::move(memory)), mContents(mMemory->data() + offset), mLength(length) {}

Buffer::~Buffer() = default;

std::shared_ptr<Texture> Buffer::makeTexture(const TextureDescriptor& d, size_t offset, size_t bytesPerRow) {
    if (textureDescriptorProblem(d) || d.textureType != TextureType::type2D || d.mipmapLevelCount != 1 ||
        d.sampleCount != 1 || !isColorFormat(d.pixelFormat) || d.storageMode == StorageMode::memoryless)
        return nullptr;
    const size_t rowLength = size_t(d.width) * bytesPerPixel(d.pixelFormat);
    if (bytesPerRow < rowLength || bytesPerRow % LINEAR_TEXTURE_ALIGNMENT != 0)
        return nullptr;
    if (offset % bytesPerPixel(d.pixelFormat) != 0 || offset > mLength)
        return nullptr;
    // The last row needs only its pixels, not a whole stride: 100 pixels of 4 bytes, stride 512
    // and 10 rows need 512 * 9 + 400 = 5008 bytes.
    const size_t needed = bytesPerRow * (d.height - 1) + rowLength;
    // The earlier offset check keeps this subtraction from wrapping.
    if (needed > mLength - offset)
        return nullptr;
    // The buffer's modes replace the caller's, because the texture lives in the buffer's memory.
    TextureDescriptor own = d;
    own.storageMode = storageMode();
    own.cpuCacheMode = cpuCacheMode();
    own.hazardTrackingMode = hazardTrackingMode();
    return std::make_shared<Texture>(own, mMemory, mContents + offset, bytesPerRow, shared_from_this(), offset);
}

}  // namespace pemlark::gpu
