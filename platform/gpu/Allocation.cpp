#include "platform/gpu/Allocation.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pemlark::gpu {

namespace {
// Large blocks are mapped: the pages arrive zeroed and are touched only when used.
constexpr size_t MAP_THRESHOLD = 256 * 1024;
constexpr size_t ALIGNMENT = 64;
}  // namespace

size_t Allocation::maxSize() {
    static const size_t limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return size_t(1) << 34;
        return size_t(pages) * size_t(pageSize);
    }();
    return limit;
}

std::shared_ptr<Allocation> Allocation::make(size_t bytes) {
    if (bytes == 0 || bytes > maxSize())
        return nullptr;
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
