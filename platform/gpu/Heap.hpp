#pragma once
// A block of memory that buffers and textures are placed in. Automatic heaps place each new
// resource in free space (memory of aliasable or destroyed resources is free again); placement
// heaps put it at the offset the caller gives, so resources may overlap. Any thread.
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pemlark::gpu {

class Allocation;
class Buffer;
class Texture;
struct TextureDescriptor;

enum class HeapType : uint8_t { automatic, placement };

struct HeapDescriptor {
    size_t size = 0;
    StorageMode storageMode = StorageMode::privateStorage;
    CPUCacheMode cpuCacheMode = CPUCacheMode::defaultCache;
    HazardTrackingMode hazardTrackingMode = HazardTrackingMode::defaultTracking;
    HeapType type = HeapType::automatic;
    bool operator==(const HeapDescriptor&) const = default;
};

// Alignment of resources placed in heaps; sizes are rounded up to it.
inline constexpr size_t HEAP_TEXTURE_ALIGNMENT = 4096;
inline constexpr size_t HEAP_BUFFER_ALIGNMENT = 256;

class Heap : public std::enable_shared_from_this<Heap> {
public:
    Heap(const HeapDescriptor& descriptor, std::shared_ptr<Allocation> memory);
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    ~Heap();

    [[nodiscard]] std::string label() const;
    void setLabel(std::string label);

    [[nodiscard]] const HeapDescriptor& descriptor() const { return mDescriptor; }
    [[nodiscard]] size_t size() const { return mDescriptor.size; }
    [[nodiscard]] HeapType type() const { return mDescriptor.type; }
    [[nodiscard]] StorageMode storageMode() const { return mDescriptor.storageMode; }
    [[nodiscard]] CPUCacheMode cpuCacheMode() const { return mDescriptor.cpuCacheMode; }
    [[nodiscard]] HazardTrackingMode hazardTrackingMode() const { return mDescriptor.hazardTrackingMode; }
    [[nodiscard]] ResourceOptions resourceOptions() const;
    // Bytes held by resources that are neither aliasable nor destroyed (automatic heaps).
    [[nodiscard]] size_t usedSize() const;
    // The largest resource of that alignment that fits in the free space now.
    [[nodiscard]] size_t maxAvailableSize(size_t alignment) const;

    // Automatic heaps: none when the resource does not fit or the heap is a placement heap.
    std::shared_ptr<Buffer> makeBuffer(size_t length, ResourceOptions options);
    std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor);
    // Placement heaps: none when the offset is misaligned, the resource reaches past the end, or
    // the heap is an automatic heap.
    std::shared_ptr<Buffer> makeBuffer(size_t length, ResourceOptions options, size_t offset);
    std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor, size_t offset);

private:
    friend class Resource;
    bool allocate(size_t size, size_t alignment, size_t& offset);
    void giveBack(size_t offset, size_t size);
    bool descriptorFits(const TextureDescriptor& d) const;
    std::shared_ptr<Texture> textureAt(const TextureDescriptor& d, size_t offset, bool ownsRange);
    std::shared_ptr<Buffer> bufferAt(size_t length, size_t offset, bool ownsRange);

    const HeapDescriptor mDescriptor;
    const std::shared_ptr<Allocation> mMemory;
    mutable std::mutex mMutex;
    std::string mLabel;
    std::map<size_t, size_t> mFree;  // offset -> length
    size_t mUsed = 0;
};

}  // namespace pemlark::gpu
