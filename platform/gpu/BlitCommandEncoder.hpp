#pragma once
// Records copies between textures and buffers, mipmap generation and buffer fills.
// Regions must lie inside their resources (checked when encoded). One thread at a time.
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pemlark::gpu {

class Buffer;
class CommandBuffer;
class Texture;

class BlitCommandEncoder {
public:
    explicit BlitCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer);
    BlitCommandEncoder(const BlitCommandEncoder&) = delete;
    BlitCommandEncoder& operator=(const BlitCommandEncoder&) = delete;
    ~BlitCommandEncoder();

    // Texture to texture of the same pixel format and sample count.
    void copyFromTexture(std::shared_ptr<Texture> source, uint32_t sourceLevel, Origin sourceOrigin, Size size,
                         std::shared_ptr<Texture> destination, uint32_t destinationLevel, Origin destinationOrigin);
    void copyFromBuffer(std::shared_ptr<Buffer> source, size_t sourceOffset, size_t sourceBytesPerRow, Size size,
                        std::shared_ptr<Texture> destination, uint32_t destinationLevel, Origin destinationOrigin);
    void copyFromTexture(std::shared_ptr<Texture> source, uint32_t sourceLevel, Origin sourceOrigin, Size size,
                         std::shared_ptr<Buffer> destination, size_t destinationOffset, size_t destinationBytesPerRow);
    void copyFromBuffer(std::shared_ptr<Buffer> source, size_t sourceOffset, std::shared_ptr<Buffer> destination,
                        size_t destinationOffset, size_t length);
    // Fills levels 1 and up of a colour texture by 2 x 2 box filtering of the level above.
    void generateMipmaps(std::shared_ptr<Texture> texture);
    void fillBuffer(std::shared_ptr<Buffer> buffer, size_t offset, size_t length, uint8_t value);

    void endEncoding();

private:
    std::shared_ptr<CommandBuffer> mCommandBuffer;
    bool mEnded = false;
};

}  // namespace pemlark::gpu
