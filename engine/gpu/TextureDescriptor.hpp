#pragma once
// What a texture is made from, and the key under which the texture pool keeps its memory.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/Int2.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace pemlark {

namespace gpu {
class ImageBuffer;
}

enum class TextureStorageMode : uint8_t { gpu, shared, shape, video, memoryless, aliased };

struct TextureDescriptor {
    Int2 size;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
    TextureStorageMode storageMode = TextureStorageMode::shared;
    // The decoded video frame of a video texture, held weakly: it reads as none once the frame
    // is gone.
    std::weak_ptr<gpu::ImageBuffer> cvImageBuffer;
    bool isDrawable = false;
    int64_t mipmapLevels = 1;
    int64_t samples = 1;

    // Compares every field; image buffers are equal when both are absent or both the same one.
    bool operator==(const TextureDescriptor& other) const;
    [[nodiscard]] size_t hash() const;

    // Shared storage, no image buffer, not a drawable, one level, one sample.
    static TextureDescriptor create(Int2 size, TexturePixelFormat pixelFormat);

    // Bytes the texture counts for memory accounting: 0 when memoryless; aliased textures are
    // charged for their whole heap bucket (1024, 2048 or 4096 square) up to 4096. Levels and
    // samples do not count. An overflowing product ends the program.
    [[nodiscard]] int64_t sizeInBytes() const;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::TextureDescriptor> {
    size_t operator()(const pemlark::TextureDescriptor& d) const { return d.hash(); }
};
