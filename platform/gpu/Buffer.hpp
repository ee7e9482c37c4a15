#pragma once
// A block of memory the CPU and the GPU functions share. Any thread; the contents are not
// synchronised with GPU work in flight (as on a GPU: the caller orders access by completion).
#include "platform/gpu/Resource.hpp"

#include <cstddef>
#include <memory>

namespace pemlark::gpu {

class Allocation;
class Texture;
struct TextureDescriptor;

class Buffer : public Resource, public std::enable_shared_from_this<Buffer> {
public:
    Buffer(std::shared_ptr<Allocation> memory, size_t offset, size_t length, ResourceOptions options);
    ~Buffer() override;

    [[nodiscard]] void* contents() const { return mContents; }
    [[nodiscard]] size_t length() const { return mLength; }

    // A 2-D texture over this buffer's memory starting at offset, rows bytesPerRow apart. None
    // when the descriptor is not a plain single-level, single-sample colour texture, when
    // bytesPerRow is too small or not a multiple of the device's linear alignment, or when the
    // texture would reach past the buffer's end.
    std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor, size_t offset, size_t bytesPerRow);

    // Keeps the memory alive for resources that live in it.
    [[nodiscard]] const std::shared_ptr<Allocation>& memory() const { return mMemory; }

private:
    friend class Heap;
    std::shared_ptr<Allocation> mMemory;
    std::byte* mContents;
    size_t mLength;
};

}  // namespace pemlark::gpu
