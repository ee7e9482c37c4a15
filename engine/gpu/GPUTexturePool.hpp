#pragma once
// Makes the GPU memory of every Texture and takes it back when the texture is unloaded, so that
// the next texture of an equal descriptor gets the old memory instead of a new allocation. The
// memory pool of resource type 1, owned by the texture loader. Memory moves in two steps: a
// reservation files a GPUTexture under a new pool handle, then get() hands it to the loader,
// which wraps it in a Texture. The pool never counts bytes against the budget; it reports what
// it frees.
//
// Storage modes: gpu (private), shared (over a page-aligned buffer when one level and one sample,
// so the CPU reaches the pixels in place), shape (over a buffer the CPU draws into, in the
// descriptor's pixel format), video (over a decoded frame), memoryless (render target only) and
// aliased (placed in a heap of a square bucket: 1024, 2048 or 4096 pixels a side). Any texture
// with more than one sample is memoryless. A texture placed in a heap keeps its memory until the
// last reference to it goes, so a later placement never overwrites a texture in use; the heap is
// reused once its texture is released.
//
// Any thread: one mutex serialises every operation that touches the pool's state, for its whole
// duration; device calls take the device mutex inside it. Lock order: resource manager locks, the
// pool's mutex, the device mutex.
#include "engine/core/MemoryResourcePool.hpp"
#include "engine/gpu/GPUMemoryPool.hpp"
#include "engine/gpu/GPUTexture.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "platform/gpu/Forward.hpp"

#include <any>
#include <deque>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

class GraphicsDevice;


class GPUTexturePool final : public GPUMemoryPool<GPUTexture, TextureResourceHandle> {
public:
    explicit GPUTexturePool(GraphicsDevice& device);
    ~GPUTexturePool() override;

    // The descriptor with its size replaced by its heap bucket (1024, 2048 or 4096 square; above
    // 4096 the size itself).
    static TextureDescriptor getHeapTextureDescriptor(const TextureDescriptor& descriptor);
    // A new texture of the descriptor placed in the wrapper's heap, or none when it does not fit.
    // The renderer also re-places textures of other sizes with it; a texture still alive in the
    // heap keeps its memory.
    static std::optional<GPUTexture> makeAliasedTexture(const TextureDescriptor& descriptor, const HeapWrapper& heap);

    // New memory for the descriptor; none when it cannot be made even after dropping the pool.
    std::optional<int64_t> reserve(const TextureDescriptor& descriptor);
    // Pooled memory of an equal descriptor (aliased: of the same bucket). A key, when given, must
    // hold a VectorNodeKey (anything else ends the program): a pooled texture whose key is an equal
    // node is preferred and keeps its key; otherwise the first pooled texture is taken with its key
    // cleared.
    std::optional<int64_t> tryReuseMemory(const TextureDescriptor& descriptor, const std::any& cgContextCacheKey);
    // Takes memory back. False for an aliased texture without a heap and for a video texture,
    // which is dropped (its frame belongs to the decoder).
    bool release(GPUTexture texture);

    // The descriptor of a sized handle's texture: shared storage, a full mipmap chain for a
    // mimapped TextureHandle; none for an unsized handle.
    static std::optional<TextureDescriptor> descriptorOf(const TextureResourceHandle& handle);

    // MemoryResourcePool: handles of other types get nothing.
    using TypedMemoryResourcePool::tryReserve;
    using TypedMemoryResourcePool::tryReuseMemory;
    // A TextureHandle's texture.
    std::optional<int64_t> tryReuseMemory(const TextureResourceHandle& handle) override;
    // A TextureHandle's or a sized future handle's texture.
    std::optional<int64_t> tryReserve(const TextureResourceHandle& handle) override;
    // Frees pooled textures, largest descriptors first, until bytes are freed; the bytes dropped on
    // the pool's own count.
    int64_t deallocate(int64_t bytes) override;

private:
    // With mLock held.
    std::optional<GPUTexture> makeDeviceTexture(const TextureDescriptor& d);
    std::optional<GPUTexture> makeBufferTexture(const TextureDescriptor& d);
    std::optional<GPUTexture> makeShapeTexture(const TextureDescriptor& d);
    std::optional<GPUTexture> makeVideoTexture(const TextureDescriptor& d);
    std::optional<GPUTexture> makeHeapTexture(const TextureDescriptor& d);
    std::optional<int64_t> reserveLocked(const TextureDescriptor& d);
    std::optional<int64_t> reuseLocked(const TextureDescriptor& d, const std::any& key);
    [[nodiscard]] int64_t availableBytes() const override;
    // Every pooled texture goes, and with them the memory the device keeps of ended textures.
    void dropAvailable() override;

    // First in, first reused: thousands of one size may wait, and every reuse takes the front.
    std::unordered_map<TextureDescriptor, std::deque<GPUTexture>> mAvailable;
    GraphicsDevice& mDevice;  // the process-wide device; outlives the pool
    std::shared_ptr<gpu::TextureCache> mCvTextureCache;
};

}  // namespace pemlark
