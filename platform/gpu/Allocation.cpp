#include "platform/gpu/Allocation.hpp"

#include "platform/foundation/AvailableMemory.hpp"
#include "platform/gpu/Device.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pemlark::gpu {

namespace {
// Large blocks are mapped: the pages arrive zeroed and are touched only when used.
constexpr size_t MAP_THRESHOLD = 256 * 1024;
constexpr size_t ALIGNMENT = 64;
// Blocks of several huge pages ask for them: tiles walk textures row by row, touching a page per
// row with small pages, which misses the TLB on large textures.
constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;
constexpr size_t HUGE_THRESHOLD = 4 * HUGE_PAGE;

// A mapping of bytes starting on a huge-page boundary (the slack around it unmapped again).
void* mapHugeAligned(size_t bytes) {
    const size_t span = bytes + HUGE_PAGE;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    const uintptr_t end = start + span, used = aligned + bytes;
    if (end > used)
        munmap(reinterpret_cast<void*>(used), end - used);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // a hint: failure keeps small pages
    return reinterpret_cast<void*>(aligned);
}
}  // namespace

size_t Allocation::maxSize() {
    const uint64_t physical = physicalMemory();
    return physical ? size_t(physical) : size_t(1) << 34;
}

std::shared_ptr<Allocation> Allocation::make(size_t bytes, const std::shared_ptr<AllocationRecycler>& recycler) {
    if (bytes == 0 || bytes > maxSize())
        return nullptr;
    if (bytes >= MAP_THRESHOLD) {
        // The size alone decides how a block is mapped, so a kept block of the size is mapped alike.
        void* p = recycler ? recycler->take(bytes) : nullptr;
        if (!p && bytes >= HUGE_THRESHOLD && bytes <= SIZE_MAX - HUGE_PAGE) {
            p = mapHugeAligned(bytes);
            if (!p)
                return nullptr;
        } else if (!p) {
            p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED)
                return nullptr;
        }
        return std::make_shared<Allocation>(Key{}, static_cast<std::byte*>(p), bytes, true, recycler);
    }
    const size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    void* p = std::aligned_alloc(ALIGNMENT, rounded);
    if (!p)
        return nullptr;
    std::memset(p, 0, rounded);
    return std::make_shared<Allocation>(Key{}, static_cast<std::byte*>(p), bytes, false,
                                        std::weak_ptr<AllocationRecycler>());
}

Allocation::~Allocation() {
    if (!mMapped) {
        std::free(mData);
    } else if (const std::shared_ptr<AllocationRecycler> recycler = mRecycler.lock()) {
        recycler->keep(mData, mSize);
    } else {
        munmap(mData, mSize);
    }
}

size_t AllocationRecycler::defaultLimit() {
    constexpr size_t MOST = size_t(256) << 20;
    const uint64_t physical = physicalMemory();
    return physical ? std::min<size_t>(MOST, size_t(physical / 16)) : MOST;
}

AllocationRecycler::~AllocationRecycler() { releaseAll(); }

std::byte* AllocationRecycler::take(size_t bytes) {
    std::byte* data = nullptr;
    {
        std::lock_guard lock(mLock);
        for (auto it = mBlocks.rbegin(); it != mBlocks.rend(); ++it) {
            if (it->bytes != bytes)
                continue;
            data = it->data;
            mBlocks.erase(std::next(it).base());
            mBytes -= bytes;
            break;
        }
    }
    // Zeroed when taken, not when kept: a block unmapped unused (pushed out, released, the device
    // gone) costs nothing, and the pages written stay mapped.
    if (data)
        std::memset(data, 0, bytes);
    return data;
}

void AllocationRecycler::keep(std::byte* data, size_t bytes) {
    if (bytes > mLimit) {
        munmap(data, bytes);
        return;
    }
    std::vector<Block> pushedOut;
    {
        std::lock_guard lock(mLock);
        size_t drop = 0;
        while (mBytes + bytes > mLimit) {
            mBytes -= mBlocks[drop].bytes;
            ++drop;
        }
        pushedOut.assign(mBlocks.begin(), mBlocks.begin() + ptrdiff_t(drop));
        mBlocks.erase(mBlocks.begin(), mBlocks.begin() + ptrdiff_t(drop));
        mBlocks.push_back({data, bytes});
        mBytes += bytes;
    }
    for (const Block& b : pushedOut)
        munmap(b.data, b.bytes);
}

void AllocationRecycler::releaseAll() {
    std::vector<Block> blocks;
    {
        std::lock_guard lock(mLock);
        blocks.swap(mBlocks);
        mBytes = 0;
    }
    for (const Block& b : blocks)
        munmap(b.data, b.bytes);
}

RecycledMemory AllocationRecycler::kept() const {
    std::lock_guard lock(mLock);
    return {mBlocks.size(), mBytes};
}

}  // namespace pemlark::gpu
