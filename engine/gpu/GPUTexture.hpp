#pragma once
// Everything the texture pool made for one texture: the GPU texture and what backs it.
#include "engine/gpu/TextureDescriptor.hpp"
#include "platform/gpu/Forward.hpp"

#include <any>
#include <cstddef>
#include <memory>
#include <optional>

namespace pemlark {

namespace graphics {
class BitmapContext;
}

// The heap of an aliased texture.
struct HeapWrapper {
    std::shared_ptr<gpu::Heap> heap;
    TextureDescriptor maxDescriptor;          // the largest texture the heap was sized for
    std::shared_ptr<gpu::Texture> maxTexture;  // a texture of that size placed in the heap
};

struct GPUTexture {
    // The CPU view of a buffer-backed texture's memory.
    struct BufferData {
        std::byte* ptr = nullptr;
        int64_t byteCount = 0;
        int64_t bytesPerRow = 0;
        int64_t paddingBytesPerRow = 0;
        bool operator==(const BufferData&) const = default;
    };

    // Fixed at construction: the texture (always present), the drawing context of shape
    // textures, the video-frame texture and the descriptor.
    std::shared_ptr<gpu::Texture> mtlTexture;
    // Over the buffer's rows for bgra8; of its own 8-bit memory for the other formats, whose
    // drawing is converted into the buffer.
    std::shared_ptr<graphics::BitmapContext> cgContext;
    // Any value: the pool hands this texture (with its context) out again to a caller that
    // asks with an equal key.
    std::any cgContextCacheKey;
    std::shared_ptr<gpu::CachedTexture> cvMetalTexture;
    std::shared_ptr<gpu::Buffer> buffer;
    std::optional<BufferData> bufferData;
    std::optional<HeapWrapper> heap;
    TextureDescriptor descriptor;
};

}  // namespace pemlark
