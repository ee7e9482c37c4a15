#pragma once
// Zero-filled, 64-byte aligned memory shared by the resources that live in it (a buffer, the
// textures over a buffer, the resources placed in a heap). Internal to the GPU layer.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace pemlark::gpu {

class AllocationRecycler;
struct RecycledMemory;

class Allocation {
public:
    // None when the size is 0, beyond the device limit or the system refuses it. A mapped block
    // (256 KB and more) comes from the recycler when it keeps one of the same size, and goes back
    // to it when the allocation ends.
    static std::shared_ptr<Allocation> make(size_t bytes, const std::shared_ptr<AllocationRecycler>& recycler = nullptr);
    ~Allocation();
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;

    [[nodiscard]] std::byte* data() const { return mData; }
    [[nodiscard]] size_t size() const { return mSize; }

    // The largest allocation the device accepts: the machine's physical memory.
    static size_t maxSize();

    struct Key {
        explicit Key() = default;
    };
    Allocation(Key, std::byte* data, size_t size, bool mapped, std::weak_ptr<AllocationRecycler> recycler)
        : mData(data), mSize(size), mMapped(mapped), mRecycler(std::move(recycler)) {}

private:
    std::byte* mData;
    size_t mSize;
    bool mMapped;
    std::weak_ptr<AllocationRecycler> mRecycler;
};

// The mapped blocks of ended allocations, kept by size for the next allocation of the same size
// (zeroed when taken), so that memory a frame frees and the next one asks again is not unmapped
// and faulted in afresh, page by page. At most `limit` bytes are kept: a block that does not fit
// pushes out the blocks kept longest, and one larger than the limit is unmapped. The device owns
// it; any thread (one mutex).
class AllocationRecycler {
public:
    explicit AllocationRecycler(size_t limit) : mLimit(limit) {}
    ~AllocationRecycler();
    AllocationRecycler(const AllocationRecycler&) = delete;
    AllocationRecycler& operator=(const AllocationRecycler&) = delete;

    // The limit a device keeps by default: 256 MB, at most a sixteenth of the physical memory.
    static size_t defaultLimit();

    // A kept block of exactly bytes, zeroed (the one kept last); null when none.
    [[nodiscard]] std::byte* take(size_t bytes);
    // Keeps the mapped block of an ended allocation, or unmaps it when it cannot be kept.
    void keep(std::byte* data, size_t bytes);
    // Unmaps every kept block.
    void releaseAll();

    [[nodiscard]] RecycledMemory kept() const;
    [[nodiscard]] size_t limit() const { return mLimit; }

private:
    struct Block {
        std::byte* data;
        size_t bytes;
    };
    const size_t mLimit;
    mutable std::mutex mLock;
    std::vector<Block> mBlocks;  // oldest first
    size_t mBytes = 0;
};

// v rounded up to a multiple of a: the offset of the next resource placed in a heap, a texture level.
inline size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

}  // namespace pemlark::gpu
