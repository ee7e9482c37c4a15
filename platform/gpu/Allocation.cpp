#include "platform/gpu/Allocation.hpp"

#include "platform/foundation/AvailableMemory.hpp"

#include <sys/mman.h>
#include <unistd.h>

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

std::shared_ptr<Allocation> Allocation::make(size_t bytes) {
    if (bytes == 0 || bytes > maxSize())
        return nullptr;
    if (bytes >= HUGE_THRESHOLD && bytes <= SIZE_MAX - HUGE_PAGE) {
        void* p = mapHugeAligned(bytes);
        if (!p)
            return nullptr;
        return std::make_shared<Allocation>(Key{}, static_cast<std::byte*>(p), bytes, true);
    }
    if (bytes >= MAP_THRESHOLD) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        return std::make_shared<Allocation>(Key{}, static_cast<std::byte*>(p), bytes, true);
    }
    const size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    void* p = std::aligned_alloc(ALIGNMENT, rounded);
    if (!p)
        return nullptr;
    std::memset(p, 0, rounded);
    return std::make_shared<Allocation>(Key{}, static_cast<std::byte*>(p), bytes, false);
}

Allocation::~Allocation() {
    if (mMapped)
        munmap(mData, mSize);
    else
        std::free(mData);
}

}  // namespace pemlark::gpu
