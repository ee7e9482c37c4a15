#pragma once
// What the GPU memory pools share: one mutex serialising every operation on a pool's state, memory
// filed under pool handles until the loader takes it, the bytes of pooled memory a failed creation
// dropped (reported by the next deallocation), and making memory once more after emptying the
// pool. A pool supplies its own free lists through availableBytes() and dropAvailable().
#include "engine/core/MemoryResourcePool.hpp"
#include "engine/foundation/Logger.hpp"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace pemlark {

namespace gpu_memory_pool_detail {
// Ends the program with "<poolName>::get: the pool handle is not reserved".
[[noreturn]] void failNotReserved(std::string_view poolName);
}  // namespace gpu_memory_pool_detail

// Handle: the class of the handles whose memory the pool makes.
template <class Memory, TypedHandle Handle>
class GPUMemoryPool : public TypedMemoryResourcePool<Handle> {
public:
    GPUMemoryPool(const GPUMemoryPool&) = delete;
    GPUMemoryPool& operator=(const GPUMemoryPool&) = delete;

    // The reserved memory, taken out of the pool; the handle must be reserved and not yet taken.
    Memory get(int64_t reserved) {
        std::lock_guard lock(mLock);
        const auto it = mReserved.find(reserved);
        if (it == mReserved.end())
            gpu_memory_pool_detail::failNotReserved(mPoolName);
        Memory memory = std::move(it->second);
        mReserved.erase(it);
        return memory;
    }

    // MemoryResourcePool
    [[nodiscard]] ResourceType resourceType() const final { return mResourceType; }
    // Every pooled byte, with those dropped on the pool's own count.
    int64_t deallocateAll() final {
        std::lock_guard lock(mLock);
        return takeSilentlyFreedBytes() + clearAvailable();
    }
    [[nodiscard]] int64_t debug_getPooledSize() const final {
        std::lock_guard lock(mLock);
        return availableBytes();
    }

protected:
    // poolName names the pool in errors; resourceType is the type its memory is counted under.
    GPUMemoryPool(std::string_view poolName, ResourceType resourceType)
        : mPoolName(poolName), mResourceType(resourceType) {}

    // Everything below is called with mLock held.
    // The bytes of every pooled memory.
    [[nodiscard]] virtual int64_t availableBytes() const = 0;
    // Forgets every pooled memory.
    virtual void dropAvailable() = 0;

    // Drops every pooled memory; the bytes dropped.
    int64_t clearAvailable() {
        const int64_t freed = availableBytes();
        dropAvailable();
        return freed;
    }

    int64_t fileReserved(Memory memory) {
        const int64_t handle = mNextHandle++;
        mReserved.emplace(handle, std::move(memory));
        return handle;
    }
    int64_t takeSilentlyFreedBytes() { return std::exchange(mSilentlyFreedBytes, 0); }
    // make(); when it fails, the pool is emptied and make() runs once more. A second failure logs
    // failure as an error.
    template <class Make>
    auto makeRetryingAfterClearing(Make&& make, std::string_view failure) {
        auto made = make();
        if (!made) {
            mSilentlyFreedBytes += clearAvailable();
            made = make();
            if (!made)
                Logger::shared().error(failure);
        }
        return made;
    }

    mutable std::mutex mLock;

private:
    const std::string_view mPoolName;  // a literal
    const ResourceType mResourceType;
    std::unordered_map<int64_t, Memory> mReserved;  // guarded by mLock
    int64_t mNextHandle = 0;                        // guarded by mLock
    // Bytes of pooled memory dropped by a failed creation, not yet reported.
    int64_t mSilentlyFreedBytes = 0;  // guarded by mLock
};

}  // namespace pemlark
