#pragma once
// Base of buffers and textures: label, storage options and, for resources placed in a heap,
// the heap, the offset and aliasing. Any thread.
#include "platform/gpu/Types.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace pemlark::gpu {

class Heap;

class Resource {
public:
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    virtual ~Resource();

    [[nodiscard]] std::string label() const;
    void setLabel(std::string label);

    [[nodiscard]] ResourceOptions resourceOptions() const { return mOptions; }
    [[nodiscard]] StorageMode storageMode() const { return storageModeOf(mOptions); }
    [[nodiscard]] CPUCacheMode cpuCacheMode() const { return cpuCacheModeOf(mOptions); }
    [[nodiscard]] HazardTrackingMode hazardTrackingMode() const { return hazardTrackingModeOf(mOptions); }
    // Bytes of memory the resource occupies (0 for memoryless textures).
    [[nodiscard]] size_t allocatedSize() const { return mAllocatedSize; }

    // The heap the resource was placed in, or none.
    [[nodiscard]] std::shared_ptr<Heap> heap() const { return mHeap; }
    [[nodiscard]] size_t heapOffset() const { return mHeapOffset; }
    // Lets later heap allocations reuse this resource's memory; the resource stays usable, but
    // its contents are undefined once another resource is placed over them.
    void makeAliasable();
    [[nodiscard]] bool isAliasable() const { return mAliasable.load(); }

protected:
    friend class Heap;
    Resource(ResourceOptions options, size_t allocatedSize) : mOptions(options), mAllocatedSize(allocatedSize) {}
    // Records heap placement; with ownsRange the range goes back to the heap's free space when
    // the resource becomes aliasable or is destroyed.
    void placeInHeap(std::shared_ptr<Heap> heap, size_t offset, bool ownsRange);

private:
    void releaseHeapRange();

    mutable std::mutex mLabelMutex;
    std::string mLabel;
    const ResourceOptions mOptions;
    const size_t mAllocatedSize;
    std::shared_ptr<Heap> mHeap;
    size_t mHeapOffset = 0;
    std::atomic<bool> mAliasable{false};
    std::atomic<bool> mOwnsRange{false};
};

}  // namespace pemlark::gpu
